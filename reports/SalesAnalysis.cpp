/*
 * Computes the sales analysis of one office. rows() calls energy() six times, once on the current
 * readings and five times on yearly history tables, and combines the sums into one row per class
 * plus a total. The sheet map then turns each row into cell texts, working out the changes through
 * ChangePercent() at that moment.
 */
#include "SalesAnalysis.h"
#include "CycleTables.h"
#include "History.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Statements.h"

namespace SalesAnalysis {

namespace {

using schema::Readings;

constexpr int kClasses = 6;
const std::array<const char*, kClasses> kLabels{"居民照明", "非居照明", "商业用电", "工业用电", "农业生产", "农业灌溉"};
// Each pair belongs to the label at the same index in kLabels. No code stands in two pairs, so a
// tariff counts once.
const std::array<std::array<const char*, 2>, kClasses> kTariffs{
    {{"21", "31"}, {"22", "32"}, {"23", "33"}, {"24", "34"}, {"26", "35"}, {"27", "36"}}};

using ByClass = std::array<Decimal, kClasses>;

// Energy of the office's active meters by class, from one table, within
// the periods [first, last] (none: every row).
ByClass energy(QSqlDatabase db, const QString& table, const QString& station, const Period& first = {},
               const Period& last = {})
{
    ByClass out{};
    // No table name means no history for that year: every class stays zero and no query runs.
    if (table.isEmpty()) return out;
    const OrgCode::Condition c = OrgCode::startsWith(Readings::meter.sql(), station);
    // %1: the table, %2: the office's condition, %3: the periods' condition.
    QString sql = Sql::text<"select {Readings.tariff}, sum({Readings.total}) as {Readings.total} from %1 where %2 "
                            "and coalesce({Readings.meterType}, '') not in ('02', '04')%3 group by {Readings.tariff}",
                            Readings>
                      .arg(table, c.sql);
    // The two-text arg() above fills %1 and %2 in one pass and leaves %3 for the branches below.
    // The office's values come first because its condition precedes the periods' in the statement.
    QVariantList binds = c.binds;
    if (first.isValid()) {
        sql = sql.arg(Sql::text<" and {Readings.period} >= ? and {Readings.period} <= ?", Readings>);
        binds << Sql::binds(first, last);
    } else {
        // %3 has to be filled even without periods, or the marker would stay in the SQL.
        sql = sql.arg(QString());
    }
    using Sums = Sql::Row<Readings::tariff, Readings::total>;
    // A class adds up its two tariffs: 100 under 21 and 50 under 31 give 150 for the first class.
    // Other tariffs match nothing and drop out.
    for (const Sums& s : Sql::read<Sums>(db, sql, binds)) {
        const QString t = s[Readings::tariff].trimmed();
        for (int k = 0; k < kClasses; ++k)
            if (t == QLatin1String(kTariffs[k][0]) || t == QLatin1String(kTariffs[k][1])) out[k] += s[Readings::total];
    }
    return out;
}

} // namespace

QString ChangePercent(Decimal current, Decimal last)
{
    // The base is the current figure, not last year's: 120 against 100 gives 20 / 120, so "16.67".
    // Zero and negative figures leave early because percentText() gives an empty text for both,
    // and a negative one must show "0".
    if (current.isZero()) return {};
    if (current.isNegative()) return QStringLiteral("0");
    return NumberText::percentText(current - last, current);
}

QList<ClassSales> rows(QSqlDatabase db, const QString& station, const Period& now)
{
    const Period then = now.sameMonthLastYear();
    const QString thisTable = History::tableOfYear(db, History::Kind::Readings, now.year());
    const QString lastTable = History::tableOfYear(db, History::Kind::Readings, then.year());

    // Without periods every row of the current table counts, whatever its period.
    const ByClass m = energy(db, Readings::table(), station);
    const ByClass q = energy(db, thisTable, station, now.firstOfQuarter(), now.lastOfQuarter());
    const ByClass yr = energy(db, thisTable, station, now.firstOfYear(), now.lastOfYear());
    const ByClass lm = energy(db, lastTable, station, then, then);
    const ByClass lq = energy(db, lastTable, station, then.firstOfQuarter(), then.lastOfQuarter());
    const ByClass lyr = energy(db, lastTable, station, then.firstOfYear(), then.lastOfYear());

    QList<ClassSales> out;
    ClassSales total{QStringLiteral("合   计")};
    for (int k = 0; k < kClasses; ++k) {
        // The current month is added to this year's history sums: a month of 10 with 50 in the
        // quarter's history and 200 in the year's shows 10, 60 and 210. Last year's figures come
        // from history alone.
        const ClassSales c{QString::fromUtf8(kLabels[k]), m[k], q[k] + m[k], yr[k] + m[k], lm[k], lq[k], lyr[k]};
        total.month += c.month;
        total.quarter += c.quarter;
        total.year += c.year;
        total.lastMonth += c.lastMonth;
        total.lastQuarter += c.lastQuarter;
        total.lastYear += c.lastYear;
        out << c;
    }
    // The total goes last. Its changes are worked out from the summed energies, not from the
    // percentages of the classes.
    out << total;
    return out;
}

const Sheet::Map<ClassSales>& ClassSales::sheet()
{
    using NumberText::general;
    constexpr auto right = Sheet::Align::Right;
    // Built once and returned by reference. The Item names must match head cells of the layout;
    // their numbers are not column positions.
    static const Sheet::Map<ClassSales> map{
        {"Item0", &ClassSales::label},
        {"Item1", Sheet::as(&ClassSales::month, general), right},
        {"Item2", Sheet::as(&ClassSales::quarter, general), right},
        {"Item3", Sheet::as(&ClassSales::year, general), right},
        {"Item4", Sheet::as(&ClassSales::lastMonth, general), right},
        {"Item5", Sheet::as(&ClassSales::lastQuarter, general), right},
        {"Item8", Sheet::as(&ClassSales::lastYear, general), right},
        {"Item12", [](const ClassSales& c) { return ChangePercent(c.month, c.lastMonth); }, right},
        {"Item13", [](const ClassSales& c) { return ChangePercent(c.quarter, c.lastQuarter); }, right},
        {"Item15", [](const ClassSales& c) { return ChangePercent(c.year, c.lastYear); }, right},
    };
    return map;
}

QString title(const QString& officeName, const QDate& today)
{
    return officeName + QStringLiteral("%1年%2月售电量分类统计报表").arg(today.year()).arg(today.month());
}

QString periodCaption(const Period& period) { return QStringLiteral("营业期： ") + period.caption(); }

}
