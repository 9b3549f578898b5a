/*
 * Sums Readings per feeder line and metering class and lays the sums out as two rows per line,
 * followed by a total row. For each row figures() lets the database sum by tariff and folds the
 * tariffs into groups; rows() then adds the result to the total through figuresOf(), which lists
 * the figures of both rows in the same order. A figure stays empty until a value reaches it, and
 * LineSales::sheet() shows an empty group figure as a blank cell.
 */
#include "VoltageReport.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "NumberText.h"
#include "Statements.h"

namespace VoltageReport {

namespace {

using schema::Readings;

// The groups in column order, each a catalogue tariff and its classified one.
const std::array<std::array<const char*, 2>, kGroups> kTariffs{{{"36", "27"},
                                                                 {"35", "26"},
                                                                 {"33", "23"},
                                                                 {"34", "24"},
                                                                 {"31", "21"},
                                                                 {"32", "22"}}};

// An empty value leaves the cell untouched, so nothing plus nothing stays empty, while an empty
// cell plus 0 becomes 0. That keeps "no rows" apart from "rows that sum to zero".
void add(std::optional<Decimal>& cell, const std::optional<Decimal>& value)
{
    if (value) cell = cell.value_or(Decimal()) + *value;
}

using Sums = Sql::Row<Readings::tariff, Readings::total, Readings::charges, Readings::energyCharge, Readings::maintenance,
                      Readings::powerFactorCharge, Readings::constructionSurcharge, Readings::damSurcharge, Readings::loss>;
// %1: a "?" for each metering class.
const QString& kSums()
{
    // The coalesce keeps readings whose tariff is NULL: NULL <> '0' is not true in SQL, so without
    // it they would drop out of the totals. The sums carry the names of their columns, under which
    // Sums reads them.
    return Sql::text<"select {Readings.tariff}, sum({Readings.total}) as {Readings.total}, "
                     "sum({Readings.charges}) as {Readings.charges}, "
                     "sum({Readings.energyCharge}) as {Readings.energyCharge}, "
                     "sum({Readings.maintenance}) as {Readings.maintenance}, "
                     "sum({Readings.powerFactorCharge}) as {Readings.powerFactorCharge}, "
                     "sum({Readings.constructionSurcharge}) as {Readings.constructionSurcharge}, "
                     "sum({Readings.damSurcharge}) as {Readings.damSurcharge}, sum({Readings.loss}) as {Readings.loss} "
                     "from {Readings} where {Readings.line} = ? and {Readings.metering} in (%1) "
                     "and coalesce({Readings.tariff}, '') <> '0' group by {Readings.tariff}",
                     Readings, Sums>;
}

// One metering class of one line.
LineSales figures(QSqlDatabase db, const QString& line, const QStringList& metering, bool roundLoss)
{
    LineSales c;
    // Two metering classes give "?,?". The binds follow the order of the marks in the text: the
    // line first, then the classes.
    const QString sql = kSums().arg(QStringList(metering.size(), QStringLiteral("?")).join(u','));
    for (const Sums& s : Sql::read<Sums>(db, sql, QVariantList{line} + QVariantList(metering.begin(), metering.end()))) {
        const QString tariff = s[Readings::tariff];
        // Both tariffs of a pair add to one group, so "36" and "27" meet in group 0. No tariff
        // stands in two pairs. One that stands in none still counts in the sums below, so the
        // groups can come to less than the total.
        for (int g = 0; g < kGroups; ++g)
            if (tariff == QLatin1String(kTariffs[g][0]) || tariff == QLatin1String(kTariffs[g][1])) {
                add(c.energy[g], s.maybe(Readings::total));
                add(c.amount[g], s.maybe(Readings::charges));
            }
        add(c.total, s.maybe(Readings::total));
        add(c.charges, s.maybe(Readings::charges));
        add(c.energyCharge, s.maybe(Readings::energyCharge));
        add(c.maintenance, s.maybe(Readings::maintenance));
        add(c.powerFactor, s.maybe(Readings::powerFactorCharge));
        add(c.construction, s.maybe(Readings::constructionSurcharge));
        add(c.dam, s.maybe(Readings::damSurcharge));
        add(c.loss, s.maybe(Readings::loss));
    }
    // Rounded once, after all tariffs are added. The total row adds these rounded figures, so it
    // agrees with the rows above it.
    if (roundLoss && c.loss) c.loss = c.loss->round(2);
    return c;
}

// The figures of a row, for the totals.
std::array<std::optional<Decimal>*, 2 * kGroups + 8> figuresOf(LineSales& s)
{
    // Pointers into s, valid only while that very object lives. Energy and amount alternate in
    // places 0 to 11, the eight sums follow in 12 to 19.
    std::array<std::optional<Decimal>*, 2 * kGroups + 8> out{};
    for (int g = 0; g < kGroups; ++g) {
        out[2 * g] = &s.energy[g];
        out[2 * g + 1] = &s.amount[g];
    }
    // This list must match the 8 in the array's size: a missing entry would leave a null pointer
    // that rows() dereferences, an extra one would be written past the end.
    int k = 2 * kGroups;
    for (std::optional<Decimal>* f : {&s.total, &s.charges, &s.energyCharge, &s.maintenance, &s.powerFactor,
                                      &s.construction, &s.dam, &s.loss})
        out[k++] = f;
    return out;
}

} // namespace

QList<LineSales> rows(QSqlDatabase db)
{
    using schema::Lines;
    using Line = Sql::Row<Lines::code, Lines::name>;
    const QList<Line> lines =
        Sql::read<Line>(db, Sql::text<"select {Lines.code}, {Lines.name} from {Lines} order by {Lines.code}", Lines>);

    // 高供低计, supplied high but metered low, belongs to the high-voltage row. Readings of a class in
    // neither list enter no row and so not the total either.
    const QStringList high{QStringLiteral("高供低计"), QStringLiteral("高供高计")};
    const QStringList low{QStringLiteral("低供低计")};
    QList<LineSales> out;
    LineSales total;
    total.name = QStringLiteral("合计");
    // The total starts at 0 in every figure, because the adding below dereferences it unchecked; a
    // line's empty figure counts as 0 there.
    for (std::optional<Decimal>* f : figuresOf(total)) *f = Decimal();
    for (const Line& l : lines) {
        for (bool isHigh : {true, false}) {
            LineSales s = figures(db, l[Lines::code], isHigh ? high : low, isHigh);
            s.name = l[Lines::name].trimmed() + (isHigh ? QStringLiteral("高压") : QStringLiteral("低压"));
            const auto theirs = figuresOf(s);
            const auto sums = figuresOf(total);
            for (size_t k = 0; k < sums.size(); ++k) **sums[k] += theirs[k]->value_or(Decimal());
            out << s;
        }
    }
    out << total;
    return out;
}

const Sheet::Map<LineSales>& LineSales::sheet()
{
    using NumberText::general;
    // Both arrays are indexed by group, as kTariffs is: group 1 has its energy in Item14 and its
    // amount in Item15. The item numbers do not follow the column order, so a change of groups has
    // to be made in all three tables alike.
    static const Sheet::Map<LineSales> map = [] {
        // The groups' energy and amount, in column order.
        const char* const energy[kGroups] = {"Item2", "Item14", "Item7", "Item17", "Item26", "Item23"};
        const char* const amount[kGroups] = {"Item9", "Item15", "Item8", "Item16", "Item25", "Item22"};
        QList<Sheet::Cell<LineSales>> cells{{"Item11", &LineSales::name}};
        for (int g = 0; g < kGroups; ++g) {
            cells << Sheet::Cell<LineSales>{energy[g], [g](const LineSales& s) { return s.energy[g] ? general(*s.energy[g]) : QString(); }};
            cells << Sheet::Cell<LineSales>{amount[g], [g](const LineSales& s) { return s.amount[g] ? general(*s.amount[g]) : QString(); }};
        }
        cells << Sheet::Cell<LineSales>{"Item41", Sheet::as(&LineSales::total, general)}
              << Sheet::Cell<LineSales>{"Item42", Sheet::as(&LineSales::charges, general)}
              << Sheet::Cell<LineSales>{"Item0", Sheet::as(&LineSales::energyCharge, general)}
              << Sheet::Cell<LineSales>{"Item3", Sheet::as(&LineSales::maintenance, general)}
              << Sheet::Cell<LineSales>{"Item43", Sheet::as(&LineSales::powerFactor, general)}
              << Sheet::Cell<LineSales>{"Item4", Sheet::as(&LineSales::construction, general)}
              << Sheet::Cell<LineSales>{"Item10", Sheet::as(&LineSales::dam, general)}
              << Sheet::Cell<LineSales>{"Item12", Sheet::as(&LineSales::loss, general)};
        return Sheet::Map<LineSales>(cells);
    }();
    return map;
}

QString title(const QString& officeName, const QDate& today)
{
    // The arguments are filled in before the office name is put in front, so a percent sign in the
    // name is left alone. May 2024 gives "2024年5月", without a leading zero.
    return officeName + QStringLiteral("%1年%2月高低压电量电费统计报表").arg(today.year()).arg(today.month());
}

QString periodCaption(const Period& period) { return QStringLiteral("营业期： ") + period.caption(); }

}
