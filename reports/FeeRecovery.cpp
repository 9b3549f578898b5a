#include "FeeRecovery.h"
#include "Period.h"
#include "Decimal.h"
#include "History.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QSqlQuery>

namespace FeeRecovery {

namespace {

struct DueAndPaid {
    Decimal due, paid;
};

Decimal positive(Decimal d) { return d > Decimal() ? d : Decimal(); }

// Over the whole table, or only the periods of `inYear`'s year when given.
DueAndPaid sums(QSqlDatabase db, const QString& table, const QString& district, const Period& inYear = {})
{
    if (table.isEmpty()) return {};
    const OrgCode::Condition c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), district);
    QString sql = QStringLiteral("select sum(电费合计) as 应收, sum(case when 记账标志 = 1 then 电费合计 else 0 end) as 实收 "
                                 "from %1 where %2")
                      .arg(table, c.sql);
    QVariantList binds = c.binds;
    if (inYear.isValid()) {
        sql += QStringLiteral(" and 营业期 >= ? and 营业期 <= ?");
        binds << inYear.firstOfYear().text() << inYear.lastOfYear().text();
    }
    QSqlQuery q = Sql::run(db, sql, binds);
    if (!q.next()) return {};
    return {positive(Decimal::fromStored(q.value(QStringLiteral("应收")))),
            positive(Decimal::fromStored(q.value(QStringLiteral("实收"))))};
}

QString rate(Decimal part, Decimal whole)
{
    return NumberText::percentText(part, whole);
}

} // namespace

SheetRows rows(QSqlDatabase db, const QString& station, const QString& period,
                const std::function<void(int, int)>& progress)
{
    const Period chosen = Period::fromText(period);
    const QString history = History::tableOfYear(db, History::Kind::Readings, chosen.year());

    QList<std::pair<QString, QString>> districts;
    const OrgCode::Condition c = OrgCode::startsWith(Sql::quoted(QStringLiteral("变压器编号")), station);
    QSqlQuery q = Sql::run(
        db, QStringLiteral("select 变压器编号, 变压器名称 from zd_tq_byq where %1 order by 变压器编号").arg(c.sql), c.binds);
    while (q.next())
        districts.append({q.value(QStringLiteral("变压器编号")).toString(), q.value(QStringLiteral("变压器名称")).toString()});

    SheetRows out;
    Decimal t1, t2, t3, t4;
    int done = 0;
    for (const auto& [code, name] : districts) {
        const DueAndPaid m = sums(db, QStringLiteral("yh_dbdf"), code);
        const DueAndPaid h = sums(db, history, code, chosen);
        const Decimal md = m.due, mp = m.paid, cd = m.due + h.due, cp = m.paid + h.paid;
        out << QStringList{name,
                           NumberText::general(md),
                           NumberText::general(cd),
                           NumberText::general(mp),
                           NumberText::general(cp),
                           NumberText::general(md - mp),
                           NumberText::general(cd - cp),
                           rate(mp, md),
                           rate(cp, cd)};
        t1 += md;
        t2 += cd;
        t3 += mp;
        t4 += cp;
        if (progress) progress(++done, districts.size());
    }
    out << QStringList{QStringLiteral("合    计"),
                       NumberText::general(t1),
                       NumberText::general(t2),
                       NumberText::general(t3),
                       NumberText::general(t4),
                       NumberText::twoDecimals(t1 - t3),
                       NumberText::twoDecimals(t2 - t4),
                       rate(t3, t1),
                       rate(t4, t2)};
    return out;
}

}
