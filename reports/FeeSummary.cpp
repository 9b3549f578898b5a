/*
 * Sorts the current bill lines into tariff types by price and writes each type's sums into two
 * tables, one for all lines and one for the paid ones. BuildFeeSummary loads the lines into memory
 * first, because the type list may have to be derived from them and each type then goes through
 * all of them. Nothing but an equal price links a line to a type. Each type gives one numbered row
 * in both tables, a total row follows, and summaryRows reads either table back in that numbering
 * for TypeSums::sheet().
 */
#include "FeeSummary.h"
#include "BillLine.h"
#include "BillingTables.h"
#include "Dialect.h"
#include "NumberText.h"
#include "Statements.h"
#include "StatisticsTables.h"
#include <algorithm>
#include <array>

namespace FeeSummary {

namespace {

using namespace BillItemNames;

// The common items of a bill line are no energy of a tariff type: the power
// factor item carries the factor in its price column and the basic charge
// its own rate, which may equal a type's price by chance.
bool isEnergyItem(const QString& name)
{
    // Names are compared exactly, so they must arrive trimmed. Any name not listed here counts as
    // energy, which means a new common item has to be added to the list.
    static const QStringList common{kPowerFactor, kBasicCharge, kThreeGorges, kConstruction, kMaintenance, kLossCharge};
    return !common.contains(name);
}

struct Slot {
    QString name;
    Decimal quantity, price, amount;
};
// Two prices are kept because they decide different sums: energyPrice places the loss charge,
// linePrice the bill total. linePriced tells a missing price from a real zero.
struct LineFigures {
    Slot items[6];
    Decimal energyPrice; // the first item's price: the type of the line's loss charge
    Decimal linePrice;   // BillLines::typePrice: the type of the line's total
    bool linePriced = false;
    Decimal total;
    bool collected = false;
};
struct Sums {
    Decimal energy, charges, loss, totals;
    void add(const Sums& o)
    {
        energy += o.energy;
        charges += o.charges;
        loss += o.loss;
        totals += o.totals;
    }
};

// A statistical tariff type: its name and price (none: the type takes no line).
struct Type {
    QString name;
    std::optional<Decimal> price;
};

// An office that has entered no statistical types of its own gets one per
// tariff its bills carry: the price of the line's tariff, named as the bill
// names its energy item, in the order of the prices.
QList<Type> tariffsOfBills(const QList<LineFigures>& lines)
{
    QList<Type> out;
    // Each price is taken once: types are matched by price alone, so a repeated one would count
    // its lines twice in the total row. Lines priced 0.8, 0.5 and 0.8 give the types 0.5 and 0.8.
    QList<Decimal> prices;
    for (const LineFigures& l : lines) {
        // A line without an energy item was never priced.
        if (!l.linePriced || l.items[0].name.isEmpty() || prices.contains(l.linePrice)) continue;
        prices << l.linePrice;
    }
    std::sort(prices.begin(), prices.end());
    for (const Decimal& price : prices) {
        QString name;
        // The first line whose own first item has the tariff's price gives the name. A line whose
        // first item has another price is passed over, as its name would belong to that price.
        // Without a match the name stays empty.
        for (const LineFigures& l : lines)
            if (l.linePrice == price && l.items[0].price == price && !l.items[0].name.isEmpty()) {
                name = l.items[0].name;
                break;
            }
        out << Type{name, price};
    }
    return out;
}

} // namespace

void BuildFeeSummary(QSqlDatabase db, const Progress& progress)
{
    using schema::BillLines;
    using schema::CollectedFees;
    using schema::FeeSummaryRows;
    using schema::ReceivableFees;
    using schema::StatisticalTariffs;
    if (progress) progress(0);
    Transaction t(db);
    // Both locks are taken before anything is deleted, so two builds wait for each other instead
    // of mixing their rows.
    Dialect::lockTable(db, ReceivableFees::table());
    Dialect::lockTable(db, CollectedFees::table());
    Sql::exec(db, Sql::text<"delete from {ReceivableFees}", ReceivableFees>);
    Sql::exec(db, Sql::text<"delete from {CollectedFees}", CollectedFees>);

    // The first six charge items; the seventh is not summed.
    QList<LineFigures> lines;
    using Figures = Sql::Row<BillLines::item1, BillLines::quantity1, BillLines::price1, BillLines::amount1,
                             BillLines::item2, BillLines::quantity2, BillLines::price2, BillLines::amount2,
                             BillLines::item3, BillLines::quantity3, BillLines::price3, BillLines::amount3,
                             BillLines::item4, BillLines::quantity4, BillLines::price4, BillLines::amount4,
                             BillLines::item5, BillLines::quantity5, BillLines::price5, BillLines::amount5,
                             BillLines::item6, BillLines::quantity6, BillLines::price6, BillLines::amount6,
                             BillLines::total, BillLines::paid, BillLines::typePrice>;
    Sql::eachRow<Figures>(db,
                          Sql::text<"select {columns} from {BillLines}", BillLines, Figures>,
                          {}, [&](const Figures& r) {
                              LineFigures l;
                              // Trimming matters: the names are compared with the common items and
                              // tested for emptiness, and a name of blanks must count as no item.
                              for (int k = 0; k < 6; ++k)
                                  l.items[k] = Slot{r.get(*BillLines::items[k]).trimmed(), r.get(*BillLines::quantities[k]),
                                                    r.get(*BillLines::prices[k]), r.get(*BillLines::amounts[k])};
                              l.energyPrice = l.items[0].price;
                              // A missing price is stored as zero but remembered as missing, so
                              // that tariffsOfBills does not make a type of price zero out of it.
                              const std::optional<Decimal> linePrice = r.maybe(BillLines::typePrice);
                              l.linePrice = linePrice.value_or(Decimal());
                              l.linePriced = linePrice.has_value();
                              l.total = r[BillLines::total];
                              l.collected = r[BillLines::paid] != 0;
                              lines << l;
                          });

    QList<Type> types;
    using TypeRow = Sql::Row<StatisticalTariffs::name, StatisticalTariffs::price>;
    for (const TypeRow& r : Sql::read<TypeRow>(db, Sql::text<"select {StatisticalTariffs.name}, {StatisticalTariffs.price} "
                                                             "from {StatisticalTariffs} order by {StatisticalTariffs.code}",
                                                             StatisticalTariffs>))
        types << Type{r[StatisticalTariffs::name], r.maybe(StatisticalTariffs::price)};
    // The fallback applies only when the type table has no rows at all; a single type, even one
    // without a price, prevents it.
    if (types.isEmpty()) types = tariffsOfBills(lines);

    using Written = Sql::Row<FeeSummaryRows::kind, FeeSummaryRows::price, FeeSummaryRows::energy, FeeSummaryRows::charges,
                             FeeSummaryRows::lossCharges, FeeSummaryRows::total, FeeSummaryRows::order>;
    auto write = [&](const QString& insert, const QString& name, const std::optional<Decimal>& price, const Sums& s, int order) {
        Written w;
        w[FeeSummaryRows::kind] = name;
        w.setMaybe(FeeSummaryRows::price, price);
        w[FeeSummaryRows::energy] = s.energy;
        w[FeeSummaryRows::charges] = s.charges;
        w[FeeSummaryRows::lossCharges] = s.loss;
        w[FeeSummaryRows::total] = s.totals;
        w[FeeSummaryRows::order] = order;
        Sql::exec(db, insert, w.values());
    };
    const QString& receivableInsert = Sql::text<"insert into {ReceivableFees} ({columns}) values ({values})", ReceivableFees, Written>;
    const QString& collectedInsert = Sql::text<"insert into {CollectedFees} ({columns}) values ({values})", CollectedFees, Written>;
    Sums receivableTotal, collectedTotal;
    int order = 0;
    for (const Type& type : types) {
        // A type without a price gets zero here, so the comparisons below also need priced. Such a
        // type still writes its rows, with zero sums.
        const Decimal price = type.price.value_or(Decimal());
        const bool priced = type.price.has_value();
        Sums receivable, collected;
        for (const LineFigures& l : lines) {
            Sums s;
            // Say a paid line has 100 of energy at 0.5 for 50, a loss charge of 3, a typePrice of
            // 0.5 and a total of 55. The type priced 0.5 gets energy 100, charges 50, loss 3 and
            // totals 55, in both tables; a type at another price gets nothing from it.
            for (const Slot& item : l.items) {
                if (item.name.isEmpty() || !priced) continue;
                if (isEnergyItem(item.name) && item.price == price) {
                    s.energy += item.quantity;
                    s.charges += item.amount;
                } else if (item.name == kLossCharge && l.energyPrice == price) {
                    // The loss item's own price plays no part; the price of the line's first item
                    // decides the type.
                    s.loss += item.amount;
                }
            }
            // The bill total is added once per line, outside the item loop, and by the line's
            // tariff price, so it can land in another type than the energy does.
            if (priced && l.linePrice == price) s.totals += l.total;
            receivable.add(s);
            if (l.collected) collected.add(s);
        }
        ++order;
        write(receivableInsert, type.name, type.price, receivable, order);
        write(collectedInsert, type.name, type.price, collected, order);
        receivableTotal.add(receivable);
        collectedTotal.add(collected);
        // Three types report 33, 66 and 100. Without any type the loop does not run, so nothing is
        // divided by zero, and only the total rows are written.
        if (progress) progress(std::min(100, order * 100 / int(types.size())));
    }
    ++order;
    write(receivableInsert, QStringLiteral("合 计"), std::nullopt, receivableTotal, order);
    write(collectedInsert, QStringLiteral("合 计"), std::nullopt, collectedTotal, order);
    t.commit();
    if (progress) progress(100);
}

QList<TypeSums> summaryRows(QSqlDatabase db, bool receivable)
{
    using schema::FeeSummaryRows;
    using Shown = Sql::Row<FeeSummaryRows::kind, FeeSummaryRows::price, FeeSummaryRows::energy, FeeSummaryRows::charges,
                           FeeSummaryRows::lossCharges, FeeSummaryRows::total>;
    // Both tables share the columns of FeeSummaryRows, so one row type reads either. The total row
    // comes last because the build gave it the highest order number.
    const QString& statement =
        receivable ? Sql::text<"select {columns} from {ReceivableFees} order by {ReceivableFees.order}", schema::ReceivableFees, Shown>
                   : Sql::text<"select {columns} from {CollectedFees} order by {CollectedFees.order}", schema::CollectedFees, Shown>;
    QList<TypeSums> out;
    for (const Shown& r : Sql::read<Shown>(db, statement))
        out << TypeSums{r[FeeSummaryRows::kind],           r.maybe(FeeSummaryRows::price),
                        r.maybe(FeeSummaryRows::energy),   r.maybe(FeeSummaryRows::charges),
                        r.maybe(FeeSummaryRows::lossCharges), r.maybe(FeeSummaryRows::total)};
    return out;
}

const Sheet::Map<TypeSums>& TypeSums::sheet()
{
    using NumberText::generalOrEmpty;
    constexpr auto centre = Sheet::Align::Centre;
    static const Sheet::Map<TypeSums> map{
        {"Item0", &TypeSums::kind, centre},
        {"Item1", Sheet::as(&TypeSums::price, generalOrEmpty), centre},
        {"Item2", Sheet::as(&TypeSums::energy, generalOrEmpty), centre},
        {"Item3", Sheet::as(&TypeSums::charges, generalOrEmpty), centre},
        {"Item4", Sheet::as(&TypeSums::lossCharges, generalOrEmpty), centre},
        {"Item5", Sheet::as(&TypeSums::total, generalOrEmpty), centre},
    };
    return map;
}

}
