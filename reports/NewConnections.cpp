/*
 * Counts a year's newly connected customers by month and tariff class and lays the result out as
 * sheet cells. Customers opened in the year are read first and kept by number; the meters are then
 * read and matched to them in memory, giving each customer a set of classes. The counts and
 * capacities are added up from those sets, so a customer without a meter in one of the six classes
 * appears nowhere.
 */
#include "NewConnections.h"
#include "Keys.h"
#include "NumberText.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QDate>
#include <QHash>
#include <QSet>

namespace NewConnections {

namespace {

// The class of a tariff code: 21/31, 22/32, 23/33, 24/34, 26/35, 27/36.
int classOf(const QString& tariff)
{
    // The position of a pair is the class index used in the Month arrays and in the sheet's cell
    // list, so the three must keep the same order.
    static const std::array<std::array<const char*, 2>, kClasses> pairs{
        {{"21", "31"}, {"22", "32"}, {"23", "33"}, {"24", "34"}, {"26", "35"}, {"27", "36"}}};
    const QString t = tariff.trimmed();
    for (int k = 0; k < kClasses; ++k)
        if (t == QLatin1String(pairs[k][0]) || t == QLatin1String(pairs[k][1])) return k;
    // Any other code, such as "25", belongs to no class, and the caller skips the meter.
    return -1;
}

// Only the first ten characters are parsed, so "2023-05-04 00:00:00" is read by its date part.
// Text that fits none of the forms gives an invalid date, which rows() leaves out.
QDate connectionDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t.left(10), QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    return {};
}

} // namespace

QList<Month> rows(QSqlDatabase db, int year)
{
    using schema::Customers;
    using schema::Meters;
    struct Customer {
        int month = 0;
        Decimal capacity;
    };
    // The customers opened in the year: the text starts with the year.
    const QString from = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    // The bounds are compared as text: for 2023, "2023-05-04" lies from "2023" up to but not
    // including "2024". Padding to four digits keeps text order equal to year order.
    const QString to = QStringLiteral("%1").arg(year + 1, 4, 10, QLatin1Char('0'));
    QHash<CustomerNumber, Customer> customers;
    using Opened = Sql::Row<Customers::number, Customers::openedOn, Customers::capacity>;
    for (const Opened& c : Sql::read<Opened>(db,
                                             Sql::text<"select {columns} from {Customers} where {Customers.openedOn} >= ? "
                                                       "and {Customers.openedOn} < ?",
                                                       Customers, Opened>,
                                             {from, to})) {
        const QDate d = connectionDate(c[Customers::openedOn]);
        // The text range is only a first selection. This check also ensures that a stored month
        // lies between 1 and 12, which the indexing below relies on.
        if (!d.isValid() || d.year() != year) continue;
        customers.insert(c[Customers::number], Customer{d.month(), c[Customers::capacity]});
    }

    // Each customer's classes, from its meters.
    QHash<CustomerNumber, QSet<int>> classes;
    using Tariff = Sql::Row<Meters::number, Meters::tariff>;
    for (const Tariff& m : Sql::read<Tariff>(db, Sql::text<"select {columns} from {Meters}", Meters, Tariff>)) {
        const CustomerNumber customer = m[Meters::number].customer();
        // Keeps the keys of classes within those of customers. Otherwise the lookup below would
        // create an entry with month 0 and index before the first row.
        if (!customers.contains(customer)) continue;
        // The set absorbs repeats: meters with tariffs "21" and "31" both give class 0, and the
        // customer counts once there.
        if (const int k = classOf(m[Meters::tariff]); k >= 0) classes[customer].insert(k);
    }

    QList<Month> out;
    for (int month = 1; month <= 12; ++month) out << Month{month};
    for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
        const Customer& who = customers[it.key()];
        for (int k : it.value()) {
            // A customer of May with capacity 100 and classes 0 and 3 adds 1 and 100 to each of
            // them in out[4].
            ++out[who.month - 1].customers[k];
            out[who.month - 1].capacity[k] += who.capacity;
        }
    }
    for (Month& m : out)
        for (int k = 0; k < kClasses; ++k) {
            // Totals add up the classes, so that customer counts as 2 with capacity 200 here.
            m.allCustomers += m.customers[k];
            m.allCapacity += m.capacity[k];
        }
    out << Month{};
    return out;
}

const Sheet::Map<Month>& Month::sheet()
{
    static const Sheet::Map<Month> map = [] {
        constexpr auto right = Sheet::Align::Right;
        // The empty row shows nothing.
        QList<Sheet::Cell<Month>> cells{
            {"Item0", [](const Month& m) { return m.month ? QString::number(m.month) : QString(); }}};
        // Each class's customers and capacity, in column order.
        const std::array<std::pair<const char*, const char*>, kClasses> classCells{
            {{"Item1", "Item2"}, {"Item3", "Item4"}, {"Item5", "Item6"}, {"Item7", "Item8"}, {"Item9", "Item10"}, {"Item11", "Item12"}}};
        // Each function copies k, since it is called long after the loop has ended.
        for (int k = 0; k < kClasses; ++k) {
            cells << Sheet::Cell<Month>{classCells[k].first,
                                        [k](const Month& m) { return m.month ? QString::number(m.customers[k]) : QString(); },
                                        right};
            cells << Sheet::Cell<Month>{classCells[k].second,
                                        [k](const Month& m) {
                                            return m.month ? NumberText::general(m.capacity[k]) : QString();
                                        },
                                        right};
        }
        cells << Sheet::Cell<Month>{"Item13", [](const Month& m) { return m.month ? QString::number(m.allCustomers) : QString(); }, right}
              << Sheet::Cell<Month>{"Item14", [](const Month& m) { return m.month ? NumberText::general(m.allCapacity) : QString(); }, right};
        return Sheet::Map<Month>(cells);
    }();
    return map;
}

}
