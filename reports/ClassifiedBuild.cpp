#include "ClassifiedBuild.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "Dictionaries.h"
#include "Keys.h"
#include "NetworkTables.h"
#include "NumberText.h"
#include "PeriodGuard.h"
#include "RecordsTables.h"
#include "RowInserter.h"
#include "Statements.h"
#include "StatisticsTables.h"
#include <QHash>
#include <algorithm>

namespace Classified {

namespace {

using schema::ClassifiedRows;
using schema::Readings;

// The class columns, in table order after the supplied energy.
enum Column { Residential, OtherLighting, NonIndustrial, Industry, Commerce, Agriculture, Head1, Head2, Head3, Columns };
// The figures of a row, after the supplied energy and the classes.
enum Figure { Supplied = 0, Sold = 1 + Columns, LossRate, EnergyCharges, LossCharges, Charges, AveragePrice, Figures };

// The classes are the statistics classes of the tariff numbers, irrigation
// apart: it is split by pumping head.
int ordinaryClass(const QString& tariff)
{
    static const QHash<QString, int> columns{{"居民照明", Residential}, {"非居照明", OtherLighting},
                                             {"商业用电", Commerce},    {"非普工业", NonIndustrial},
                                             {"工业用电", Industry},    {"农业生产", Agriculture}};
    return columns.value(Dictionaries::statisticsClass(tariff), -1);
}
bool isIrrigation(const QString& tariff) { return Dictionaries::statisticsClass(tariff) == QStringLiteral("农业灌溉"); }

struct FeederLine {
    QString code, name;
    std::array<Decimal, Columns> ordinary{}, split{};
    Decimal sold, charges, energyCharges, lossCharges;
    bool hasRows = false;
};

struct SplitItem {
    QString tariff;
    Decimal ratio;
};

// The rows of the chosen level's customers summed by what divides their
// figures; a split meter's rows stay one by one (the meter only for them).
// %1: a "?" for each irrigation tariff; %2: the join that keeps the
// level's rows (kOfLevel, kOfNoLevel, their %1 the customer's width in a
// meter number), its level bound last.
using Sums = Sql::Row<Readings::line, Readings::tariff, Readings::splitMode, Readings::meter, schema::Meters::head,
                      Readings::consumption, Readings::adjustment, Readings::total, Readings::loss,
                      Readings::energyCharge, Readings::lossCharge, Readings::charges>;
const QString& kSums()
{
    return Sql::text<
        "select {Readings.line}, {Readings.tariff}, {Readings.splitMode}, {Readings.meter}, {Meters.head}, "
        "sum({Readings.consumption}) as {Readings.consumption}, sum({Readings.adjustment}) as {Readings.adjustment}, "
        "sum({Readings.total}) as {Readings.total}, sum({Readings.loss}) as {Readings.loss}, "
        "sum({Readings.energyCharge}) as {Readings.energyCharge}, sum({Readings.lossCharge}) as {Readings.lossCharge}, "
        "sum({Readings.charges}) as {Readings.charges} "
        "from (select trim(d.{Readings.line}) as {Readings.line}, d.{Readings.tariff}, "
        "trim(d.{Readings.splitMode}) as {Readings.splitMode}, "
        "case when trim(d.{Readings.splitMode}) = '2' then d.{Readings.meter} end as {Readings.meter}, "
        "case when trim(d.{Readings.splitMode}) = '2' then d.{Readings.segment} end as {Readings.segment}, "
        "case when trim(d.{Readings.tariff}) in (%1) then "
        "(select m.{Meters.head} from {Meters} m where m.{Meters.number} = d.{Readings.meter}) end as {Meters.head}, "
        "d.{Readings.consumption}, d.{Readings.adjustment}, d.{Readings.total}, d.{Readings.loss}, "
        "d.{Readings.energyCharge}, d.{Readings.lossCharge}, d.{Readings.charges} "
        "from {Readings} d %2) r "
        "group by {Readings.line}, {Readings.tariff}, {Readings.splitMode}, {Readings.meter}, {Readings.segment}, "
        "{Meters.head}",
        Readings, schema::Meters, Sums>;
}

// A level's rows are its customers' (only they are looked for); the empty
// level's are those of customers without a level and those whose customer
// is missing.
const QString& kOfLevel()
{
    return Sql::text<"join {Customers} c on c.{Customers.number} = substr(d.{Readings.meter}, 1, %1) "
                     "and trim(c.{Customers.voltage}) = ?",
                     Readings, schema::Customers>;
}
const QString& kOfNoLevel()
{
    return Sql::text<"left join {Customers} c on c.{Customers.number} = substr(d.{Readings.meter}, 1, %1) "
                     "where coalesce(trim(c.{Customers.voltage}), '') = ?",
                     Readings, schema::Customers>;
}

} // namespace

void BuildClassifiedTable(QSqlDatabase db, const QString& chosenLevel, const Progress& progress)
{
    using schema::LineMonths;
    using schema::Lines;
    using schema::SplitItems;
    const QString level = chosenLevel.trimmed();
    if (progress) progress(0);

    Transaction t(db);
    // The database's period, held until the build ends.
    const Period period = PeriodGuard::hold(db, Period());
    Dialect::lockTable(db, ClassifiedRows::table());
    Sql::exec(db, Sql::text<"delete from {ClassifiedRows}", ClassifiedRows>);

    QList<FeederLine> lines;
    QHash<QString, int> lineIndex;
    using LineRow = Sql::Row<Lines::code, Lines::name>;
    for (const LineRow& r :
         Sql::read<LineRow>(db, Sql::text<"select {Lines.code}, {Lines.name} from {Lines} order by {Lines.code}", Lines>)) {
        FeederLine l;
        l.code = r[Lines::code].trimmed();
        l.name = r[Lines::name];
        lineIndex.insert(l.code, int(lines.size()));
        lines << l;
    }

    // Each line's supply row: its meter is the line's code followed by "1".
    QHash<QString, Decimal> supply;
    using Supply = Sql::Row<LineMonths::meter, LineMonths::activeUsed>;
    for (const Supply& s : Sql::read<Supply>(
             db, Sql::text<"select {columns} from {LineMonths} where {LineMonths.period} = ?", LineMonths, Supply>,
             Sql::binds(period)))
        supply.insert(s[LineMonths::meter].text(), s[LineMonths::activeUsed]);

    QHash<MeterNumber, QList<SplitItem>> splits;
    using Item = Sql::Row<SplitItems::number, SplitItems::tariff, SplitItems::ratio>;
    for (const Item& i : Sql::read<Item>(db, Sql::text<"select {columns} from {SplitItems}", SplitItems, Item>))
        splits[MeterNumber::ofSplitItem(i[SplitItems::number])] << SplitItem{i[SplitItems::tariff], i[SplitItems::ratio]};

    // The rows of the chosen level's customers (a row whose customer is
    // missing or has no level counts as of the empty level), with their
    // meters' pumping heads: the customer and the meter found as the
    // calculation finds them, by the row's meter number. The rows are summed
    // in the database by what divides their figures (line, tariff number,
    // kind, head); a split meter's rows stay one by one, each its own share
    // of its items. Only an irrigation row's meter is looked up for its head.
    const QStringList irrigation = Dictionaries::tariffsOfClass(QStringLiteral("农业灌溉"));
    QVariantList binds;
    for (const QString& tariff : irrigation) binds << tariff;
    binds << level;
    const QString ofLevel = (level.isEmpty() ? kOfNoLevel() : kOfLevel()).arg(CustomerNumber::kWidth);
    const QString sums = kSums().arg(QStringList(irrigation.size(), QStringLiteral("?")).join(u','), ofLevel);
    Dialect::groupByHashing(db);
    Sql::eachRow<Sums>(db, sums, binds, [&](const Sums& s) {
        const auto li = lineIndex.find(s[Readings::line]);
        if (li == lineIndex.end()) return;
        FeederLine& l = lines[*li];
        const QString tariff = s[Readings::tariff];
        const QString mode = s[Readings::splitMode];
        const Decimal used = s[Readings::consumption] + s[Readings::adjustment];
        const Decimal total = s[Readings::total], loss = s[Readings::loss];
        l.hasRows = true;
        l.sold += total;
        l.energyCharges += s[Readings::energyCharge];
        l.lossCharges += s[Readings::lossCharge];
        l.charges += s[Readings::charges];
        if (mode == QStringLiteral("1")) {
            if (const int k = ordinaryClass(tariff); k >= 0) l.ordinary[k] += used;
        } else if (mode == QStringLiteral("2")) {
            for (const SplitItem& item : splits.value(s[Readings::meter]))
                if (const int k = ordinaryClass(item.tariff); k >= 0) l.split[k] += (total - loss) * item.ratio;
        }
        if (isIrrigation(tariff)) {
            const std::optional<Decimal> h = s.maybe(schema::Meters::head);
            if (!h) return; // a meter without a head falls in no band
            const int band = *h < Decimal(50) ? Head1 : (*h <= Decimal(100) ? Head2 : Head3);
            l.ordinary[band] += used;
        }
    });

    RowInserter out(db, ClassifiedRows::table());
    int order = 0;
    auto write = [&](const QString& term, const QString& name, const std::array<std::optional<Decimal>, Figures>& row) {
        Sql::Values v;
        v.set(ClassifiedRows::term, term).set(ClassifiedRows::lineName, name);
        for (int k = 0; k < Figures; ++k) v.setMaybe(*ClassifiedRows::figures[k], row[k]);
        v.set(ClassifiedRows::order, ++order).set(ClassifiedRows::level, level);
        out.add(v);
    };
    std::array<std::optional<Decimal>, Figures> totals{};
    auto addTotal = [&](int k, const std::optional<Decimal>& v) {
        if (v) totals[k] = totals[k].value_or(Decimal()) + *v;
    };
    for (int n = 0; n < lines.size(); ++n) {
        const FeederLine& l = lines[n];
        std::array<std::optional<Decimal>, Figures> row{};
        const auto sup = supply.find(l.code + QStringLiteral("1"));
        if (sup != supply.end()) row[Supplied] = *sup;
        for (int k = 0; k < Columns; ++k) {
            const Decimal ordinary = l.ordinary[k] > Decimal() ? l.ordinary[k] : Decimal();
            row[1 + k] = ordinary + l.split[k];
        }
        if (l.hasRows) {
            row[Sold] = l.sold;
            row[EnergyCharges] = l.energyCharges;
            row[LossCharges] = l.lossCharges;
            row[Charges] = l.charges;
            // Rates from the exact quotients, rounded once to the two shown
            // decimals; no figure over a divisor of 0 or below.
            if (row[Supplied]) row[LossRate] = NumberText::quotient(*row[Supplied] - l.sold, *row[Supplied], 2, 100);
            row[AveragePrice] = NumberText::quotient(l.charges, l.sold, 2);
        }
        write(QStringLiteral("本月"), l.name, row);
        for (int k = 0; k < Figures; ++k)
            if (k != LossRate && k != AveragePrice) addTotal(k, row[k]);
        if (progress) progress(std::min(100, (n + 1) * 100 / int(lines.size())) * 9 / 10);
    }

    // The month total: sums of the lines, its rates over the sums (empty
    // when nothing was supplied or sold).
    const Decimal supplied = totals[Supplied].value_or(Decimal()), sold = totals[Sold].value_or(Decimal());
    using NumberText::Rounding;
    totals[LossRate] = NumberText::quotient(supplied - sold, supplied, 2, 100, Rounding::HalfUp);
    totals[AveragePrice] = NumberText::quotient(totals[Charges].value_or(Decimal()), sold, 2, 1, Rounding::HalfUp);
    write(QStringLiteral("本月"), QStringLiteral("合  计"), totals);
    out.flush();

    // The cumulative rows: names only.
    RowInserter names(db, ClassifiedRows::table());
    auto name = [&](const QString& line) {
        names.add(Sql::Values()
                      .set(ClassifiedRows::term, QStringLiteral("累计"))
                      .set(ClassifiedRows::lineName, line)
                      .set(ClassifiedRows::order, ++order)
                      .set(ClassifiedRows::level, level));
    };
    for (const FeederLine& l : lines) name(l.name);
    name(QStringLiteral("合  计"));
    names.flush();
    t.commit();
    if (progress) progress(100);
}

QList<Line> classifiedRows(QSqlDatabase db, const QString& level)
{
    QList<Line> out;
    using Figures = Sql::Row<ClassifiedRows::term, ClassifiedRows::lineName, ClassifiedRows::supplied,
                             ClassifiedRows::residential, ClassifiedRows::otherLighting, ClassifiedRows::nonIndustrial,
                             ClassifiedRows::industry, ClassifiedRows::commerce, ClassifiedRows::farming,
                             ClassifiedRows::irrigationBelow50, ClassifiedRows::irrigation50To100,
                             ClassifiedRows::irrigationAbove100, ClassifiedRows::sold, ClassifiedRows::lossRate,
                             ClassifiedRows::energyCharges, ClassifiedRows::lossCharges, ClassifiedRows::charges,
                             ClassifiedRows::averagePrice>;
    Sql::eachRow<Figures>(db,
                          Sql::text<"select {columns} from {ClassifiedRows} where {ClassifiedRows.level} = ? "
                                    "order by {ClassifiedRows.order}",
                                    ClassifiedRows, Figures>,
                          {level.trimmed()}, [&](const Figures& r) {
                              Line l{r[ClassifiedRows::term], r[ClassifiedRows::lineName]};
                              for (int k = 0; k < 16; ++k) l.figures[k] = r.maybe(*ClassifiedRows::figures[k]);
                              out << l;
                          });
    return out;
}

const Sheet::Map<Line>& Line::sheet()
{
    static const Sheet::Map<Line> map = [] {
        // The figures' cells, in the order of the figures.
        const char* const cells[16] = {"Item17", "Item3",  "Item5", "Item7",  "Item9",  "Item11", "Item13", "Item15",
                                       "Item16", "Item34", "Item36", "Item2", "Item32", "Item29", "Item20", "Item21"};
        constexpr auto centre = Sheet::Align::Centre;
        QList<Sheet::Cell<Line>> out{{"Item0", &Line::term, centre}, {"Item1", &Line::lineName, centre}};
        for (int k = 0; k < 16; ++k)
            out << Sheet::Cell<Line>{cells[k],
                                     [k](const Line& l) {
                                         return l.figures[k] ? NumberText::generalOrEmpty(*l.figures[k]) : QString();
                                     },
                                     centre};
        return Sheet::Map<Line>(out);
    }();
    return map;
}

}
