#include "AuditLogic.h"
#include "Decimal.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QSqlQuery>

namespace Audit {

namespace {
const QString kCompleteTotal = QStringLiteral("合计电量 = 用电量 + 加减电量 + 换表电量 + 变损电量, 抄算标志 = 1");

OrgCode::Condition districtRows(const QString& column, const QString& district)
{
    return OrgCode::startsWith(Sql::quoted(column), district);
}
QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }
}

Outcome setAuditFlag(QSqlDatabase db, const QString& period, const QString& meter, const QString& segment, int flag,
                     const QString& auditor, const QDate& day)
{
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // The row under its lock: a calculation charging it (or an invoice) is
    // waited for, and what it leaves decides.
    const auto r = Sql::record(db,
                               QStringLiteral("select 抄算标志, 合计电量 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?%1")
                                   .arg(Dialect::forUpdate(db)),
                               {meter, segment});
    if (!r) return Outcome::NoRow;
    const int state = r->value(QStringLiteral("抄算标志")).toInt();
    const bool noTotal = Sql::decimal(*r, QStringLiteral("合计电量")).isZero();
    if (flag != 0) {
        Sql::execExpect(db, 1,
                        QStringLiteral("update yh_dbdf set 审核标志 = ?, 审核员 = ?, 审核日期 = ? where 电表编号 = ? and 峰平谷 = ?"),
                        {flag, auditor, dayText(day), meter, segment});
        if (noTotal)
            Sql::exec(db, QStringLiteral("update yh_dbdf set %1 where 电表编号 = ? and 峰平谷 = ?").arg(kCompleteTotal),
                      {meter, segment});
    } else {
        if (state != 1) return Outcome::Refused;
        if (Sql::exec(db,
                      QStringLiteral("update yh_dbdf set 审核标志 = 0, 审核员 = '', 审核日期 = ? "
                                     "where 电表编号 = ? and 峰平谷 = ? and 抄算标志 = 1"),
                      {kNoDate, meter, segment})
            != 1)
            return Outcome::Refused;
    }
    tx.commit();
    return Outcome::Done;
}

int auditAll(QSqlDatabase db, const QString& period, const QString& district, const QString& auditor, const QDate& day)
{
    const auto in = districtRows(QStringLiteral("台区电表编号"), district);
    const QString where = QStringLiteral("抄算标志 not in (3, 4) and ") + in.sql;
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    QVariantList binds{auditor, dayText(day)};
    binds << in.binds;
    const int n = Sql::exec(db, QStringLiteral("update yh_dbdf set 审核标志 = 1, 审核员 = ?, 审核日期 = ? where ") + where, binds);
    Sql::exec(db, QStringLiteral("update yh_dbdf set %1 where 合计电量 = 0 and %2").arg(kCompleteTotal, where), in.binds);
    tx.commit();
    return n;
}

int unauditAll(QSqlDatabase db, const QString& period, const QString& district)
{
    const auto in = districtRows(QStringLiteral("台区电表编号"), district);
    QVariantList binds{kNoDate};
    binds << in.binds;
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    const int n = Sql::exec(
        db, QStringLiteral("update yh_dbdf set 审核标志 = 0, 审核员 = '', 审核日期 = ? where 抄算标志 = 1 and ") + in.sql,
        binds);
    tx.commit();
    return n;
}

int unauditedRows(QSqlDatabase db, const QString& district)
{
    const auto in = districtRows(QStringLiteral("电表编号"), district);
    return GetScalar(db, QStringLiteral("select count(*) from yh_dbdf where 抄算标志 in (0, 1) and 审核标志 = 0 "
                                        "and 合计电量 > 0 and ") + in.sql, in.binds).toInt();
}

}
