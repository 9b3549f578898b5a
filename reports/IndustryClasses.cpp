/*
 * Counts customers, capacity and consumption per two-digit industry class, adds up the consumption
 * of the quarter and the year, and stores it all as one set of class rows per period.
 * BuildIndustryClassTable seeds the rows if the period has none, gathers the figures by class,
 * forms the groups with IndustryClassRollup and updates the rows. The ungrouped consumption is
 * stored beside the shown figures, because later builds take their quarter and year sums from it.
 * sheetRows reads the stored rows back for ClassRow::sheet().
 */
#include "IndustryClasses.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "IndustryTables.h"
#include "Keys.h"
#include "NumberText.h"
#include "PeriodGuard.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QHash>
#include <initializer_list>

namespace IndustryClasses {

namespace {

using schema::IndustryStatistics;

// Writes 7 as 07, the form that classOf reads back and that makes the text order of the rows equal
// to their number order.
QString code(int k) { return QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')); }

// The class number of a customer's industry, 0 for none of 01 to 90.
int classOf(const QString& text)
{
    // Exactly two digits are accepted after trimming: 07 gives 7, while 7, 007, A1 and 00 give 0,
    // which the callers take as no class.
    const QString t = text.trimmed();
    if (t.size() != 2 || !t[0].isDigit() || !t[1].isDigit()) return 0;
    const int k = t.toInt();
    return k >= 1 && k <= kClasses ? k : 0;
}

Decimal sumOf(const ClassFigures& v, std::initializer_list<int> classes)
{
    Decimal s;
    for (int k : classes) s += v[k];
    return s;
}

Decimal atLeastZero(Decimal d) { return d.isNegative() ? Decimal() : d; }

// The class's own consumption summed over the other periods of [first, last].
ClassFigures earlierBase(QSqlDatabase db, const Period& period, const Period& first, const Period& last)
{
    // The period itself is excluded because an earlier build may have stored its figure already,
    // and the caller adds the fresh count instead. A class without rows stays zero.
    ClassFigures v{};
    using Own = Sql::Row<IndustryStatistics::code, IndustryStatistics::own>;
    for (const Own& o : Sql::read<Own>(db,
                                       Sql::text<"select {IndustryStatistics.code}, sum({IndustryStatistics.own}) as "
                                                 "{IndustryStatistics.own} from {IndustryStatistics} where "
                                                 "{IndustryStatistics.period} >= ? and {IndustryStatistics.period} <= ? "
                                                 "and {IndustryStatistics.period} <> ? group by {IndustryStatistics.code}",
                                                 IndustryStatistics>,
                                       Sql::binds(first, last, period)))
        if (const int k = classOf(o[IndustryStatistics::code])) v[k] = o[IndustryStatistics::own];
    return v;
}

} // namespace

// Works in place, so the order of the steps matters: a subgroup must be complete before a group
// uses it, as 28 before 27 and both 27 and 38 before 24. Run it only once on the same figures:
// groups such as 6, 42 or 69 include their own value and would grow at a second run.
void IndustryClassRollup(ClassFigures& v)
{
    // With 0, 10 and 5 in classes 6, 7 and 8, class 6 becomes 15; below, 4 takes the 10, 5 takes
    // the 5 and 3 takes the 15.
    for (int k : {6, 9, 12, 15, 18, 21}) v[k] = v[k] + v[k + 1] + v[k + 2];
    v[4] = sumOf(v, {7, 10, 13, 16, 19, 22});
    v[5] = sumOf(v, {8, 11, 14, 17, 20, 23});
    v[3] = sumOf(v, {6, 9, 12, 15, 18, 21});
    // The members of 25 are also counted through 27 or 38, so 25 enters no other sum; it only
    // splits 24, with 26 as the rest.
    v[25] = sumOf(v, {34, 37, 39, 40, 41, 50, 51});
    v[28] = sumOf(v, {29, 30, 31, 32, 33, 34, 35});
    v[27] = sumOf(v, {28, 36, 37});
    v[42] = sumOf(v, {42, 43, 44});
    // The second class of each pair, such as 47, reaches 38 only through the first.
    for (int k : {46, 48, 52, 54, 58, 60, 62, 64}) v[k] = v[k] + v[k + 1];
    v[38] = sumOf(v, {39, 40, 41, 42, 45, 46, 48, 50, 51, 52, 54, 56, 57, 58, 60, 62, 64});
    v[24] = sumOf(v, {27, 38});
    v[26] = v[24] - v[25];
    v[69] = sumOf(v, {69, 70, 71});
    v[68] = sumOf(v, {68, 69, 72});
    v[75] = sumOf(v, {75, 76, 77});
    v[74] = sumOf(v, {74, 75, 78, 79, 80, 81, 82});
    v[87] = sumOf(v, {87, 88, 89});
    v[83] = sumOf(v, {83, 84, 85, 86, 87});
    // Comes after the groups it adds up. 69, 75 and 87 are not listed because 68, 74 and 83
    // already contain them.
    v[2] = sumOf(v, {3, 24, 66, 67, 68, 73, 74, 83});
    v[1] = v[2];
}

void BuildIndustryClassTable(QSqlDatabase db, const Period& period, const QString& officeName)
{
    using schema::Customers;
    using schema::IndustryKinds;
    using schema::Readings;
    Transaction t(db);
    // The period's rows are read from yh_dbdf, which holds the database's
    // period only; the month stays open until the build ends.
    PeriodGuard::hold(db, period);
    // One build at a time: a second workstation waits and then finds the
    // period seeded.
    Dialect::lockTable(db, IndustryStatistics::table());

    if (!Sql::exists(db,
                     Sql::text<"select 1 from {IndustryStatistics} where {IndustryStatistics.period} = ?", IndustryStatistics>,
                     Sql::binds(period))) {
        QHash<QString, QString> names;
        using Kind = Sql::Row<IndustryKinds::code, IndustryKinds::name>;
        for (const Kind& k : Sql::read<Kind>(db, Sql::text<"select {columns} from {IndustryKinds}", IndustryKinds, Kind>))
            names.insert(k[IndustryKinds::code].trimmed(), k[IndustryKinds::name]);
        using Seed = Sql::Row<IndustryStatistics::period, IndustryStatistics::officeName, IndustryStatistics::code,
                              IndustryStatistics::name>;
        // Every class gets a row, used or not, so the updates at the end find one to change. A
        // rebuild skips this and keeps the office and class names stored the first time.
        for (int k = 1; k <= kClasses; ++k) {
            Seed s;
            s[IndustryStatistics::period] = period;
            s[IndustryStatistics::officeName] = officeName;
            s[IndustryStatistics::code] = code(k);
            s[IndustryStatistics::name] = names.value(code(k));
            Sql::exec(db, Sql::text<"insert into {IndustryStatistics} ({columns}) values ({values})", IndustryStatistics, Seed>,
                      s.values());
        }
    }

    // Customers and capacity of the register, consumption of the period.
    ClassFigures customers{}, capacity{}, month{};
    QHash<CustomerNumber, int> classOfCustomer;
    using Registered = Sql::Row<Customers::number, Customers::industry, Customers::capacity>;
    for (const Registered& c : Sql::read<Registered>(db, Sql::text<"select {columns} from {Customers}", Customers, Registered>)) {
        const int k = classOf(c[Customers::industry]);
        if (!k) continue;
        classOfCustomer.insert(c[Customers::number], k);
        customers[k] += Decimal(1);
        capacity[k] += c[Customers::capacity];
    }
    using Used = Sql::Row<Readings::meter, Readings::total>;
    // A reading knows its customer but not the class. Customers who are not registered or have no
    // class look up as 0, and their readings are left out.
    for (const Used& r : Sql::read<Used>(db, Sql::text<"select {columns} from {Readings}", Readings, Used>))
        if (const int k = classOfCustomer.value(r[Readings::meter].customer())) month[k] += r[Readings::total];

    // Quarter and year: the classes' own consumption of every period of the
    // range (this one's as just counted), formed into groups afterwards.
    const ClassFigures quarterEarlier = earlierBase(db, period, period.firstOfQuarter(), period.lastOfQuarter());
    const ClassFigures yearEarlier = earlierBase(db, period, period.firstOfYear(), period.lastOfYear());
    // base keeps the month's plain count, before negative values are cut off and groups are
    // formed. With 100 from an earlier month and -20 now, the month shows 0 but the quarter 80.
    ClassFigures base = month, quarter{}, year{};
    for (int k = 1; k <= kClasses; ++k) {
        customers[k] = atLeastZero(customers[k]);
        capacity[k] = atLeastZero(capacity[k]);
        month[k] = atLeastZero(month[k]);
        quarter[k] = atLeastZero(quarterEarlier[k] + base[k]);
        year[k] = atLeastZero(yearEarlier[k] + base[k]);
    }
    // Negative classes are already zero at this point, so none can reduce its group.
    for (ClassFigures* v : {&customers, &capacity, &month, &quarter, &year}) IndustryClassRollup(*v);

    using Figures = Sql::Row<IndustryStatistics::customers, IndustryStatistics::capacity, IndustryStatistics::month,
                             IndustryStatistics::quarter, IndustryStatistics::year, IndustryStatistics::own>;
    for (int k = 1; k <= kClasses; ++k) {
        Figures f;
        f[IndustryStatistics::customers] = customers[k].toInt64();
        f[IndustryStatistics::capacity] = capacity[k];
        f[IndustryStatistics::month] = month[k];
        f[IndustryStatistics::quarter] = quarter[k];
        f[IndustryStatistics::year] = year[k];
        // The ungrouped count is stored here; a grouped one would be grouped again in later
        // quarter and year sums and count its members twice.
        f[IndustryStatistics::own] = base[k];
        Sql::exec(db,
                  Sql::text<"update {IndustryStatistics} set {set} where {IndustryStatistics.period} = ? and "
                            "{IndustryStatistics.code} = ?",
                            IndustryStatistics, Figures>,
                  f.values() + Sql::binds(period, code(k)));
    }
    t.commit();
}

QList<ClassRow> sheetRows(QSqlDatabase db, const Period& period)
{
    using Shown = Sql::Row<IndustryStatistics::name, IndustryStatistics::customers, IndustryStatistics::capacity,
                           IndustryStatistics::month, IndustryStatistics::quarter, IndustryStatistics::year>;
    QList<ClassRow> out;
    for (const Shown& r : Sql::read<Shown>(db,
                                           Sql::text<"select {columns} from {IndustryStatistics} where "
                                                     "{IndustryStatistics.period} = ? order by {IndustryStatistics.code}",
                                                     IndustryStatistics, Shown>,
                                           Sql::binds(period)))
        out << ClassRow{r[IndustryStatistics::name],  r[IndustryStatistics::customers], r[IndustryStatistics::capacity],
                        r[IndustryStatistics::month], r[IndustryStatistics::quarter],   r[IndustryStatistics::year]};
    return out;
}

const Sheet::Map<ClassRow>& ClassRow::sheet()
{
    using NumberText::generalOrEmpty;
    // The customer count is a plain integer and needs its own test to show blank at zero like the
    // other figures.
    static const Sheet::Map<ClassRow> map{
        {"Item0", &ClassRow::name},
        {"Item1", [](const ClassRow& r) { return r.customers == 0 ? QString() : QString::number(r.customers); }},
        {"Item2", Sheet::as(&ClassRow::capacity, generalOrEmpty)},
        {"Item3", Sheet::as(&ClassRow::month, generalOrEmpty)},
        {"Item4", Sheet::as(&ClassRow::quarter, generalOrEmpty)},
        {"Item5", Sheet::as(&ClassRow::year, generalOrEmpty)},
    };
    return map;
}

}
