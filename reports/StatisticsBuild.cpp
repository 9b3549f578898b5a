#include "StatisticsBuild.h"
#include "CycleTables.h"
#include "Decimal.h"
#include "Dialect.h"
#include "Keys.h"
#include "NetworkTables.h"
#include "NumberText.h"
#include "PeriodGuard.h"
#include "RecordsTables.h"
#include "RowInserter.h"
#include "Session.h"
#include "Statements.h"
#include "StatisticsTables.h"
#include <QHash>
#include <QMap>
#include <array>

namespace Statistics {

namespace {

using schema::Customers;
using schema::DistrictLosses;
using schema::DistrictMonths;
using schema::Districts;
using schema::DistrictSales;
using schema::PeakValley;
using schema::Readings;

// Classes of tj_dldftjb by tariff number, in its column order.
enum DistrictClass { Irrigation, Agriculture, Commerce, Industry, Lighting, OtherLighting, DistrictClasses };
int districtClass(const QString& tariff)
{
    static const QHash<QString, int> classes{
        {"27", Irrigation}, {"36", Irrigation}, {"26", Agriculture}, {"35", Agriculture}, {"23", Commerce},
        {"33", Commerce},   {"24", Industry},   {"34", Industry},    {"25", Industry},    {"21", Lighting},
        {"31", Lighting},   {"22", OtherLighting}, {"32", OtherLighting}};
    return classes.value(tariff.trimmed(), -1);
}

// Classes of tj_fgdjtj, in its column order.
int peakClass(const QString& tariff)
{
    static const QHash<QString, int> classes{{"26", 0}, {"35", 0}, {"27", 0}, {"36", 0}, {"24", 1}, {"34", 1},
                                             {"25", 1}, {"22", 2}, {"32", 2}, {"23", 3}, {"33", 3}};
    return classes.value(tariff.trimmed(), -1);
}
// Slot of a time-of-use row: 低谷, 高峰, 正常.
int slotOf(const QString& segment)
{
    const QString s = segment.trimmed();
    if (s == QStringLiteral("谷")) return 0;
    if (s == QStringLiteral("峰")) return 1;
    return 2;
}

// Reactive rows carry no kWh of the period's sales.
bool isReactive(const QString& tariff) { return tariff.trimmed() == QStringLiteral("0"); }

Decimal kwh(Decimal v) { return v.round(0); }
Decimal yuan(Decimal v) { return v.round(2); }

struct District {
    QString type;
    Decimal supplied;             // total meter, active energy
    Decimal sold, loss;           // customers' energy less transformer loss; transformer loss
    std::array<Decimal, DistrictClasses> energy{}, amount{};
    Decimal amountTotal;
    int customers = 0;
};

struct Customer {
    QString name;
    std::array<Decimal, 24> cells{}; // class × slot × (energy, amount), as PeakValley::classSlots
    Decimal energy, amount, powerFactor;
    bool timeOfUse = false;
};

// What the build's statements give under names of their own.
struct Grouped {
    COLUMNS(Grouped)
    COLUMN(district, DistrictCode, "district", Text)
    COLUMN(customer, CustomerNumber, "customer", Text)
    COLUMN(customers, int, "customers", Integer)
};

} // namespace

std::optional<Decimal> ratio(const Decimal& part, const Decimal& whole, int places)
{
    return NumberText::quotient(part, whole, places);
}

Period currentPeriod(QSqlDatabase db)
{
    using schema::SupplyOffices;
    using Office = Sql::Row<SupplyOffices::period>;
    const auto office = Sql::readOne<Office>(
        db, Sql::text<"select {SupplyOffices.period} from {SupplyOffices} order by {SupplyOffices.code}", SupplyOffices>);
    const Period period = office ? (*office)[SupplyOffices::period] : Period();
    return period.isValid() ? period : session().period();
}

void tjbb(QSqlDatabase db)
{
    const Period period = currentPeriod(db);

    // The period's rows go first: what follows writes them anew.
    Sql::exec(db, Sql::text<"delete from {DistrictLosses} where {DistrictLosses.period} = ?", DistrictLosses>,
              Sql::binds(period));
    Sql::exec(db, Sql::text<"delete from {DistrictSales} where {DistrictSales.period} = ?", DistrictSales>,
              Sql::binds(period));
    Sql::exec(db, Sql::text<"delete from {PeakValley}", PeakValley>);

    QMap<DistrictCode, District> districts; // in code order
    using DistrictRow = Sql::Row<Districts::code, Districts::kind>;
    for (const DistrictRow& r : Sql::read<DistrictRow>(
             db, Sql::text<"select {Districts.code}, {Districts.kind} from {Districts} order by {Districts.code}", Districts>))
        districts[r[Districts::code]].type = r[Districts::kind].trimmed();

    // Total meters: active energy of the period, by district. The reading's
    // save stores 有功用电量 with the carried energy and the adjustment in it
    // already: it is the supply as it stands.
    using TotalMeter = Sql::Row<DistrictMonths::meter, DistrictMonths::activeUsed>;
    for (const TotalMeter& m : Sql::read<TotalMeter>(db,
                                                     Sql::text<"select {columns} from {DistrictMonths} "
                                                               "where {DistrictMonths.period} = ?",
                                                               DistrictMonths, TotalMeter>,
                                                     Sql::binds(period))) {
        auto it = districts.find(m[DistrictMonths::meter].district());
        if (it == districts.end()) continue;
        it->supplied += m[DistrictMonths::activeUsed];
    }

    // The customers of each district, counted in the database.
    using Count = Sql::Row<Grouped::district, Grouped::customers>;
    for (const Count& c : Sql::read<Count>(db, Sql::text<"select {Customers.district} as {Grouped.district}, "
                                                         "count(*) as {Grouped.customers} from {Customers} "
                                                         "group by {Customers.district}",
                                                         Customers, Grouped>)) {
        auto it = districts.find(c[Grouped::district]);
        if (it != districts.end()) it->customers += c[Grouped::customers];
    }

    // The period's rows summed in the database by what the figures are
    // divided by (every figure below is a sum of the rows' own, so a group's
    // sums count as its rows one after the other did): a district's by
    // tariff number, ... The keys are stored as they are given, without
    // blanks, so a row's district is the beginning of its meter's number,
    // summed in one pass without sorting the rows; a beginning that is no
    // district is left out here, as the figures below leave it.
    Dialect::groupByHashing(db);
    using DistrictSums = Sql::Row<Grouped::district, Readings::tariff, Readings::total, Readings::loss, Readings::charges>;
    Sql::eachRow<DistrictSums>(
        db,
        Sql::text<"select substr({Readings.meter}, 1, %1) as {Grouped.district}, {Readings.tariff}, "
                  "sum({Readings.total}) as {Readings.total}, sum({Readings.loss}) as {Readings.loss}, "
                  "sum({Readings.charges}) as {Readings.charges} from {Readings} "
                  "group by substr({Readings.meter}, 1, %1), {Readings.tariff}",
                  Readings, Grouped>
            .arg(DistrictCode::kWidth),
        {}, [&](const DistrictSums& s) {
            auto d = districts.find(s[Grouped::district]);
            if (d == districts.end()) return;
            const QString tariff = s[Readings::tariff];
            const Decimal total = s[Readings::total], loss = s[Readings::loss], amount = s[Readings::charges];
            // Sold: what the customers' meters took, the transformer loss
            // counted apart; both loss reports use this one figure.
            const Decimal sold = isReactive(tariff) ? Decimal() : total - loss;
            if (!isReactive(tariff)) d->loss += loss;
            d->sold += sold;
            if (const int c = districtClass(tariff); c >= 0) {
                d->energy[c] += sold;
                d->amount[c] += amount;
            }
            d->amountTotal += amount;
        });

    // ... and a time-of-use customer's (one with a row of the peak or the
    // valley) by tariff number and segment. Those are a fifth of the rows,
    // found through the key: sorted, they are grouped sooner than hashed.
    Dialect::groupAsPlanned(db);
    QMap<CustomerNumber, Customer> customers;
    using CustomerSums = Sql::Row<Grouped::customer, Readings::tariff, Readings::segment, Readings::total,
                                  Readings::charges, Readings::powerFactorCharge>;
    Sql::eachRow<CustomerSums>(
        db,
        Sql::text<"select substr({Readings.meter}, 1, %1) as {Grouped.customer}, {Readings.tariff}, "
                  "{Readings.segment}, sum({Readings.total}) as {Readings.total}, "
                  "sum({Readings.charges}) as {Readings.charges}, "
                  "sum({Readings.powerFactorCharge}) as {Readings.powerFactorCharge} from {Readings} "
                  "where substr({Readings.meter}, 1, %1) in (select substr({Readings.meter}, 1, %1) "
                  "from {Readings} where {Readings.segment} in ('峰', '谷')) "
                  "group by substr({Readings.meter}, 1, %1), {Readings.tariff}, {Readings.segment}",
                  Readings, Grouped>
            .arg(CustomerNumber::kWidth),
        {}, [&](const CustomerSums& s) {
            const QString tariff = s[Readings::tariff];
            const QString segment = s[Readings::segment];
            const Decimal amount = s[Readings::charges];
            const Decimal energy = isReactive(tariff) ? Decimal() : s[Readings::total];
            Customer& c = customers[s[Grouped::customer]];
            c.energy += energy;
            c.amount += amount;
            c.powerFactor += s[Readings::powerFactorCharge];
            if (segment == QStringLiteral("峰") || segment == QStringLiteral("谷")) c.timeOfUse = true;
            if (const int cls = peakClass(tariff); cls >= 0) {
                const int cell = cls * 6 + slotOf(segment) * 2;
                c.cells[cell] += energy;
                c.cells[cell + 1] += amount;
            }
        });

    // Their names.
    QStringList numbers;
    for (auto it = customers.cbegin(); it != customers.cend(); ++it)
        if (it->timeOfUse) numbers << it.key().text();
    using Name = Sql::Row<Grouped::customer, Customers::name>;
    const QString names = Sql::text<"select {Customers.number} as {Grouped.customer}, trim({Customers.name}) as "
                                    "{Customers.name} from {Customers} where %1",
                                    Customers, Grouped>;
    for (const Name& n : Sql::read<Name>(db, names.arg(Dialect::inBoundList(db, Customers::number.sql())),
                                         {Dialect::boundList(db, numbers)}))
        if (auto c = customers.find(n[Grouped::customer]); c != customers.end()) c->name = n[Customers::name];

    RowInserter lossRows(db, DistrictLosses::table());
    RowInserter classRows(db, DistrictSales::table());
    for (auto it = districts.cbegin(); it != districts.cend(); ++it) {
        const District& d = *it;
        const Decimal supplied = kwh(d.supplied), sold = kwh(d.sold), loss = kwh(d.loss);
        const Decimal lost = supplied - sold;
        lossRows.add(Sql::Values()
                         .set(DistrictLosses::district, it.key())
                         .set(DistrictLosses::supplied, supplied)
                         .set(DistrictLosses::sold, sold)
                         .set(DistrictLosses::loss, loss)
                         .set(DistrictLosses::lost, lost)
                         .setMaybe(DistrictLosses::lineRate, ratio(lost, supplied))
                         .setMaybe(DistrictLosses::lineAndLossRate, ratio(lost, supplied - loss))
                         .set(DistrictLosses::period, period));
        Sql::Values sales;
        sales.set(DistrictSales::period, period)
            .set(DistrictSales::district, it.key())
            .set(DistrictSales::kind, d.type)
            .set(DistrictSales::customers, d.customers);
        for (int c = 0; c < DistrictClasses; ++c)
            sales.set(*DistrictSales::classEnergy[c], kwh(d.energy[c])).set(*DistrictSales::classAmount[c], yuan(d.amount[c]));
        sales.set(DistrictSales::energy, sold).set(DistrictSales::amount, yuan(d.amountTotal)).set(DistrictSales::metered, supplied);
        classRows.add(sales);
    }
    lossRows.flush();
    classRows.flush();

    RowInserter timeOfUseRows(db, PeakValley::table());
    for (auto it = customers.cbegin(); it != customers.cend(); ++it) {
        if (!it->timeOfUse) continue;
        // The customer's number and name, a blank between them.
        Sql::Values row;
        row.set(PeakValley::customer, it.key().text() + QStringLiteral(" ") + it->name);
        for (int i = 0; i < 24; ++i) row.set(*PeakValley::classSlots[i], i % 2 ? yuan(it->cells[i]) : kwh(it->cells[i]));
        row.set(PeakValley::energy, kwh(it->energy))
            .set(PeakValley::amount, yuan(it->amount))
            .set(PeakValley::powerFactor, yuan(it->powerFactor))
            .set(PeakValley::period, period);
        timeOfUseRows.add(row);
    }
    timeOfUseRows.flush();
}

void buildStatistics(QSqlDatabase db)
{
    Transaction t(db);
    // The database's period, held until the build ends: a month close waits,
    // and a closed month is never built again.
    PeriodGuard::hold(db, Period());
    // The write lock first: a second build waits here for this one to end.
    Dialect::lockTable(db, DistrictLosses::table());
    tjbb(db);
    t.commit();
}

}
