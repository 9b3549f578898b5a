#include "DoorToDoorLogic.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QSqlQuery>

namespace DoorToDoor {

namespace {

const QString kColumns = QStringLiteral("电表编号, 用户名称, 付款方式, 抄算标志, 记账标志, 收费日期, 收费员, 峰平谷");
constexpr int kInvoiced = 3;
// A time-of-use meter's rows in the order 平 峰 谷, whatever the collation.
const QString kSegmentOrder = QStringLiteral("case 峰平谷 when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end");

Row rowFrom(const QSqlQuery& q)
{
    Row r;
    r.meter = q.value(QStringLiteral("电表编号")).toString();
    r.customer = OrgCode::customerOf(r.meter);
    r.name = q.value(QStringLiteral("用户名称")).toString();
    r.payment = q.value(QStringLiteral("付款方式")).toString();
    r.state = q.value(QStringLiteral("抄算标志")).toInt();
    r.booked = q.value(QStringLiteral("记账标志")).toInt();
    r.collected = q.value(QStringLiteral("收费日期")).toString();
    r.collector = q.value(QStringLiteral("收费员")).toString();
    r.segment = q.value(QStringLiteral("峰平谷")).toString();
    return r;
}

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Sets the payment fields of the row and of its own bill line that stand at
// `from`; both or neither.
int setRow(QSqlDatabase db, const QString& businessPeriod, const QString& meter, const QString& segment, int from,
           const QVariantList& values)
{
    Transaction tx(db);
    PeriodGuard::hold(db, businessPeriod);
    QSqlQuery q = Sql::run(db, QStringLiteral("select 营业期 from yh_dbdf where 电表编号 = ? and 峰平谷 = ? "
                                              "and 抄算标志 = ? and 记账标志 = ?"),
                           {meter, segment, kInvoiced, from});
    if (!q.next()) return 0;
    const QString period = q.value(QStringLiteral("营业期")).toString();
    Sql::close(q);
    const QString set = QStringLiteral(" set 记账标志 = ?, 付款方式 = ?, 收费员 = ?, 收费日期 = ? ");
    QVariantList binds = values;
    binds << meter << segment << kInvoiced << from;
    int n = Sql::exec(db, QStringLiteral("update yh_dbdf") + set +
                              QStringLiteral("where 电表编号 = ? and 峰平谷 = ? and 抄算标志 = ? and 记账标志 = ?"),
                      binds);
    binds << period;
    n += Sql::exec(db, QStringLiteral("update yh_dbfp") + set +
                           QStringLiteral("where 电表编号 = ? and 峰平谷 = ? and 抄算标志 = ? and 记账标志 = ? and 营业期 = ?"),
                   binds);
    tx.commit();
    return n;
}

} // namespace

QList<Row> unpaidRows(QSqlDatabase db, const QString& district)
{
    const auto in = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), district);
    QVariantList binds = in.binds;
    binds << kInvoiced;
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select %1 from yh_dbdf where %2 and 记账标志 = 0 and 抄算标志 = ? "
                                          "order by 电表编号, %3")
                               .arg(kColumns, in.sql, kSegmentOrder),
                           binds);
    QList<Row> out;
    while (q.next()) out << rowFrom(q);
    return out;
}

Row rowOf(QSqlDatabase db, const QString& meter, const QString& segment)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(kColumns),
                           {meter, segment});
    return q.next() ? rowFrom(q) : Row{};
}

int bookRow(QSqlDatabase db, const QString& period, const QString& meter, const QString& segment, const Booking& b)
{
    return setRow(db, period, meter, segment, 0, {1, b.payment, b.operatorName, dayText(b.day)});
}

int unbookRow(QSqlDatabase db, const QString& period, const QString& meter, const QString& segment)
{
    return setRow(db, period, meter, segment, 1, {0, QString(), QString(), kNoCollectionDate});
}

int bookDistrict(QSqlDatabase db, const QString& period, const QString& district, const Booking& b)
{
    if (district.isEmpty()) return 0;
    const auto in = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), district);
    QVariantList binds{1, b.payment, b.operatorName, dayText(b.day)};
    binds << in.binds << kInvoiced;
    const QString set = QStringLiteral(" set 记账标志 = ?, 付款方式 = ?, 收费员 = ?, 收费日期 = ? where %1 "
                                       "and 记账标志 = 0 and 抄算标志 = ?")
                            .arg(in.sql);
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    const int n = Sql::exec(db, QStringLiteral("update yh_dbdf") + set, binds);
    Sql::exec(db, QStringLiteral("update yh_dbfp") + set, binds);
    tx.commit();
    return n;
}

}
