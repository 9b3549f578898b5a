#include "SalesAnalysis.h"
#include "Period.h"
#include "History.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QSqlQuery>
#include <array>

namespace SalesAnalysis {

namespace {

constexpr int kClasses = 6;
const std::array<const char*, kClasses> kLabels{"居民照明", "非居照明", "商业用电", "工业用电", "农业生产", "农业灌溉"};
const std::array<std::array<const char*, 2>, kClasses> kTariffs{
    {{"21", "31"}, {"22", "32"}, {"23", "33"}, {"24", "34"}, {"26", "35"}, {"27", "36"}}};

using ByClass = std::array<Decimal, kClasses>;

// Energy of the office's active meters by class, from one table, within
// the periods [first, last] (none: every row).
ByClass energy(QSqlDatabase db, const QString& table, const QString& station, const QString& first = {},
               const QString& last = {})
{
    ByClass out{};
    if (table.isEmpty()) return out;
    const OrgCode::Condition c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), station);
    QString sql = QStringLiteral("select 电价号, sum(合计电量) as 合计电量 from %1 where %2 "
                                 "and coalesce(电表类型, '') not in ('02', '04')")
                      .arg(table, c.sql);
    QVariantList binds = c.binds;
    if (!first.isEmpty()) {
        sql += QStringLiteral(" and 营业期 >= ? and 营业期 <= ?");
        binds << first << last;
    }
    QSqlQuery q = Sql::run(db, sql + QStringLiteral(" group by 电价号"), binds);
    while (q.next()) {
        const QString t = q.value(QStringLiteral("电价号")).toString().trimmed();
        for (int k = 0; k < kClasses; ++k)
            if (t == QLatin1String(kTariffs[k][0]) || t == QLatin1String(kTariffs[k][1])) out[k] += Decimal::fromStored(q.value(QStringLiteral("合计电量")));
    }
    return out;
}


QStringList row(const QString& label, const std::array<Decimal, 6>& f)
{
    // f: m, q, y of this year (current period included), lm, lq, ly
    QStringList r{label};
    for (Decimal v : f) r << NumberText::general(v);
    r << ChangePercent(f[0], f[3]) << ChangePercent(f[1], f[4]) << ChangePercent(f[2], f[5]);
    return r;
}

} // namespace

QString ChangePercent(Decimal current, Decimal last)
{
    if (current.isZero()) return {};
    if (current.isNegative()) return QStringLiteral("0");
    return NumberText::percentText(current - last, current);
}

SheetRows rows(QSqlDatabase db, const QString& station, const QString& period)
{
    const Period now = Period::fromText(period), then = now.sameMonthLastYear();
    const QString thisTable = History::tableOfYear(db, History::Kind::Readings, now.year());
    const QString lastTable = History::tableOfYear(db, History::Kind::Readings, then.year());

    const ByClass m = energy(db, QStringLiteral("yh_dbdf"), station);
    const ByClass q = energy(db, thisTable, station, now.firstOfQuarter().text(), now.lastOfQuarter().text());
    const ByClass yr = energy(db, thisTable, station, now.firstOfYear().text(), now.lastOfYear().text());
    const ByClass lm = energy(db, lastTable, station, then.text(), then.text());
    const ByClass lq = energy(db, lastTable, station, then.firstOfQuarter().text(), then.lastOfQuarter().text());
    const ByClass lyr = energy(db, lastTable, station, then.firstOfYear().text(), then.lastOfYear().text());

    SheetRows out;
    std::array<Decimal, 6> total{};
    for (int k = 0; k < kClasses; ++k) {
        const std::array<Decimal, 6> f{m[k], q[k] + m[k], yr[k] + m[k], lm[k], lq[k], lyr[k]};
        for (int i = 0; i < 6; ++i) total[i] += f[i];
        out << row(QString::fromUtf8(kLabels[k]), f);
    }
    out << row(QStringLiteral("合   计"), total);
    return out;
}

QString title(const QString& officeName, const QDate& today)
{
    return officeName + QStringLiteral("%1年%2月售电量分类统计报表").arg(today.year()).arg(today.month());
}

QString periodCaption(const QString& period)
{
    return QStringLiteral("营业期： ") + Period::fromText(period).caption();
}

}
