/*
 * Builds an invented electricity supply office in a database: dictionaries, business offices,
 * lines, districts, customers and meters, then one closed month of readings. Customers and meters
 * come from a seeded generator whose draws must keep their order, while monthly usage is a pure
 * function of meter, seed and month, so it can be worked out again at each step instead of being
 * stored. The meters must be written before the month's reading rows are seeded, and those rows
 * are then updated to look read, billed and paid. The functions at the end create, mark and drop a
 * PostgreSQL schema, and leave alone an existing one that does not carry the mark.
 */
#include "Office.h"
#include "Database.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "Operators.h"
#include "Password.h"
#include "PeriodLogic.h"
#include "ReadingLogic.h"
#include "Schema.h"
#include "Sql.h"
#include "Statements.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "StatisticsTables.h"
#include <QHash>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <optional>

namespace Bench {

using namespace schema;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid number; the callers here
// pass literals written in this file.
Decimal dec(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

// A prepared insert into one declared table, run once per row; its columns
// are those the first row sets, by handle.
template <class T> class Inserter {
public:
    // The counter is held by reference and must outlive the inserter. The inserters of
    // generateOffice all add to the same one, n.rowsWritten.
    Inserter(QSqlDatabase db, qint64& written) : m_db(db), m_written(written) {}
    void add(const Sql::Values& row)
    {
        // The column list is fixed by the first row, and later rows are bound by position without
        // a look at their names. Every row must therefore set the same columns in the same order,
        // which is why the callers set a column to an empty Decimal() rather than leave it out.
        if (m_statement.isEmpty()) {
            QStringList cols, marks;
            for (const QString& c : row.names()) {
                cols << Sql::quoted(c);
                marks << QStringLiteral("?");
            }
            m_statement = QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(T::table(), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        Sql::exec(m_db, m_statement, row.values());
        ++m_written;
    }

private:
    QSqlDatabase m_db;
    QString m_statement;
    qint64& m_written;
};

// FNV-1a over the meter number and the seed: the same on every machine.
quint32 meterHash(const QString& meter, quint32 seed)
{
    // The seed goes into the starting value, so another seed gives another set of meters from the
    // same numbers. Whole UTF-16 units are mixed in, not bytes, and the multiplication is meant to
    // wrap at 32 bits, which unsigned arithmetic defines.
    quint32 h = 2166136261u ^ seed;
    for (QChar c : meter) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// Two is the least width, not a limit: 7 gives "07", but 100 would give "100" and upset the codes
// built from it. The callers stay within 1 to 99.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// What sets one generated meter apart from another. The switch in generateOffice turns a kind into
// column values and a count; Ordinary keeps the defaults and is not counted apart.
enum class Kind { Ordinary, TimeOfUse, FixedRatio, FixedQuantity, Allowance, Reactive, Master, Sub };

// A tariff's prices by supply voltage: catalogue, levied, peak and valley.
constexpr std::array<const Schema::ColumnOf<Decimal>*, 16> kVoltagePrices{
    &Tariffs::price1kV,  &Tariffs::price10kV,  &Tariffs::price35kV,  &Tariffs::price110kV,
    &Tariffs::levied1kV, &Tariffs::levied10kV, &Tariffs::levied35kV, &Tariffs::levied110kV,
    &Tariffs::peak1kV,   &Tariffs::peak10kV,   &Tariffs::peak35kV,   &Tariffs::peak110kV,
    &Tariffs::valley1kV, &Tariffs::valley10kV, &Tariffs::valley35kV, &Tariffs::valley110kV};
// Its pumping-head bands.
constexpr std::array<const Schema::ColumnOf<Decimal>*, 4> kHeadBands{&Tariffs::head50To100, &Tariffs::head101To200,
                                                                    &Tariffs::head201To300, &Tariffs::headAbove300};
// The standards of the power-factor table.
constexpr std::array<const Schema::ColumnOf<Decimal>*, 3> kFactorStandards{
    &PowerFactorRates::standard80, &PowerFactorRates::standard85, &PowerFactorRates::standard90};

} // namespace

// What a register moves in one month, before the meter's multiplier. It depends on the arguments
// alone, and generateOffice relies on that: it calls this for the starting register, for the usage
// and for the closing update, and the three must agree. With a base of 100 and 105 per cent, the
// whole register moves 105 kWh and the peak register 31.5.
Decimal monthAdvance(const QString& meter, const QString& segment, const QString& parentMark, quint32 seed, int month)
{
    // This hash leaves the month out, so a meter keeps its base size from month to month; the
    // month enters only the percentage below.
    const quint32 h = meterHash(meter, seed);
    // 20 to 300 kWh a month, 0.9 to 1.1 of it from month to month.
    const qint64 base = 20 + qint64(h % 281);
    const qint64 percent = 90 + qint64(meterHash(meter + QString::number(month), seed) % 21);
    // Staying in integers keeps the figure exact: 100 × 105 is 10500 hundredths, or 105 kWh. The
    // range is 1800 to 33000, so 18 to 330 kWh.
    qint64 hundredths = base * percent; // base × percent / 100, in hundredths
    // A master meter gets a fixed base of 3000, so 2700 to 3300 kWh. Its three sub-meters reach at
    // most 330 each, 990 together, so its own usage stays positive once theirs is taken off.
    if (parentMark.trimmed() == QStringLiteral("母表")) hundredths = 3000 * percent;
    // Peak and valley move three tenths each of what the flat register moves. The flat register
    // counts the whole, so four tenths remain when the closing step subtracts the other two.
    if (segment == Cycle::kPeak || segment == Cycle::kValley) hundredths = hundredths * 3 / 10;
    return Decimal::fromRaw(hundredths * (Decimal::Unit / 100));
}

// Writes the whole office in one transaction and returns the counts of what it made. An exception
// on the way leaves before the commit. The dictionaries come first, then the network, then the
// customers with their meters, and last the month that is built from those meters.
OfficeCounts generateOffice(QSqlDatabase db, const OfficeShape& shape)
{
    OfficeCounts n;
    qint64& w = n.rowsWritten;
    // The same shape gives the same customers and meters, because every random choice about them
    // is drawn from here in a fixed order. A draw that is added, dropped or moved changes
    // everything generated after it.
    QRandomGenerator rng(shape.seed);
    // True for `percent` draws out of a hundred: chance(8) holds for 0 to 7. Each evaluation uses
    // up a draw, so where it stands behind && a false left side draws nothing.
    auto chance = [&](int percent) { return int(rng.bounded(100u)) < percent; };
    // Both ends are included: between(100, 500) draws 0 to 400 and adds 100.
    auto between = [&](int low, int high) { return low + int(rng.bounded(quint32(high - low + 1))); };

    Transaction tx(db);
    // The database is to describe a single office, so any office row already there gives way to
    // the one below. The deleted rows are not counted as written.
    Sql::exec(db, Sql::text<"delete from {SupplyOffices}", SupplyOffices>);
    Inserter<SupplyOffices>(db, w).add(Sql::Values()
                                           .set(SupplyOffices::code, "01")
                                           .set(SupplyOffices::name, "基准供电所")
                                           .set(SupplyOffices::startDate, "2020-01-01")
                                           .set(SupplyOffices::period, Period::fromText(kClosingPeriod))
                                           .set(SupplyOffices::prepaymentSettles, 1));
    // Its administrator, made as the first start makes one (an office has
    // one from its first day, and a copy without one is refused); no one
    // knows the password.
    if (Operators::createFirstAdministrator(
            db, kOperator, Password::hash(QString::number(QRandomGenerator::system()->generate64(), 36))))
        w += 2;

    // Dictionaries: tariffs, surcharges, power-factor table, fixed loss, allowance tiers.
    {
        Inserter<Tariffs> tariffs(db, w);
        struct T {
            const char* code;
            const char* name;
            int base; // price of 1KV in thousandths
        };
        for (const T& t : {T{"21", "非普工业", 520}, T{"22", "商业", 700}, T{"31", "居民生活", 450},
                           T{"27", "排灌", 400}, T{"36", "高扬程", 300}}) {
            Sql::Values v;
            v.set(Tariffs::number, QString::fromUtf8(t.code)).set(Tariffs::kind, QString::fromUtf8(t.name));
            for (int prefix = 0; prefix < 4; ++prefix)
                for (int volt = 0; volt < 4; ++volt) {
                    // Each step up in voltage takes 20 thousandths off, and the prefix then picks
                    // the price: 0 catalogue, 1 levied, 2 peak, 3 valley. Tariff 21 at 10 kV
                    // starts from 520 - 20 = 500, giving 0.500, 0.530, 0.750 and 0.250.
                    int p = t.base - 20 * volt;
                    if (prefix == 1) p += 30;
                    if (prefix == 2) p = p * 3 / 2;
                    if (prefix == 3) p = p / 2;
                    // The index relies on kVoltagePrices holding four voltages for each prefix in
                    // that same order: peak at 10 kV is 2 × 4 + 1 = 9. A thousandth is 1000 raw
                    // units.
                    v.set(*kVoltagePrices[size_t(prefix * 4 + volt)], Decimal::fromRaw(qint64(p) * 1000));
                }
            // Every tariff gets the same pumping-head prices, 0.21 to 0.24, so that each row sets
            // the same columns.
            for (int band = 0; band < 4; ++band)
                v.set(*kHeadBands[size_t(band)], Decimal::fromRaw(qint64(210 + 10 * band) * 1000));
            tariffs.add(v);
        }
        // These are updates, so surcharges 01 and 02 must already be in the table; nothing here
        // inserts them.
        const QString& surcharge =
            Sql::text<"update {Surcharges} set {Surcharges.rate} = ? where {Surcharges.number} = ?", Surcharges>;
        w += Sql::exec(db, surcharge, Sql::binds(dec("0.004"), u"01"));
        w += Sql::exec(db, surcharge, Sql::binds(dec("0.002"), u"02"));

        Inserter<PowerFactorRates> factors(db, w);
        // One row for each hundredth from 0.01 to 1.00, numbered "001" to "100".
        for (int f = 1; f <= 100; ++f) {
            Sql::Values v;
            v.set(PowerFactorRates::number, QStringLiteral("%1").arg(f, 3, 10, QLatin1Char('0')))
                .set(PowerFactorRates::powerFactor, Decimal::fromRaw(qint64(f) * 10000).toString());
            // Steps through kFactorStandards alongside the list 80, 85, 90, so the two must keep
            // the same order. Against standard 90, a factor of 80 gives 10 × 0.5 = 5, 91 gives
            // -0.5, and 95 would give -2.5 but is held at -0.75.
            int at = 0;
            for (int standard : {80, 85, 90}) // half a per cent per hundredth off the standard, at most 0.75 back
                v.set(*kFactorStandards[size_t(at++)], Decimal::fromRaw(qMax<qint64>(-750000, qint64(standard - f) * 500000)));
            factors.add(v);
        }
        Inserter<FixedLosses> fixedLoss(db, w);
        // These are the capacities the districts below are given, so each district finds its row
        // here. The loss is twice the capacity plus 100: 315 gives 730.
        for (int c : {100, 200, 315, 400})
            fixedLoss.add(Sql::Values().set(FixedLosses::ratedCapacity, Decimal(c)).set(FixedLosses::monthlyLoss, Decimal(c * 2 + 100)));

        // Four tiers share the number 优待1 and differ in price, 0.45 to 0.60, and in energy, 1 to
        // 4. They sit in the same table as the items of the fixed-quantity meters, which are told
        // apart by numbers made from the meter's own.
        Inserter<QuantityItems> tiers(db, w);
        for (int k = 1; k <= 4; ++k)
            tiers.add(Sql::Values()
                          .set(QuantityItems::number, "优待1")
                          .set(QuantityItems::price, Decimal::fromRaw(qint64(400 + 50 * k) * 1000))
                          .set(QuantityItems::tariff, "31")
                          .set(QuantityItems::energy, Decimal(k)));
    }

    // Districts of about 100 meters, spread over the business offices: five,
    // and more for a larger office, about a hundred districts each (a
    // district's code has three digits after its office's two).
    const int districtCount = qMax(1, (shape.meters + 50) / 100);
    // The limits follow from the digits of the code: 001 to 999 within an office, and offices 01
    // to 99.
    const int mostDistricts = 999, mostOffices = 99;
    // Beyond 999 × 99 = 98901 districts the codes would outgrow their five digits, so the run
    // stops here rather than write them.
    if (districtCount > mostDistricts * mostOffices)
        throw DbError(QStringLiteral("%1 块电表放不进 %2 个营业站的台区编号").arg(shape.meters).arg(mostOffices));
    // 500,000 meters make 5000 districts and so 50 offices; a single district still gets five
    // offices. After the check above the result cannot pass 99, which twoDigits needs.
    const int officeCount = qMax(qBound(5, (districtCount + 99) / 100, mostOffices),
                                 (districtCount + mostDistricts - 1) / mostDistricts);

    // Business offices, their areas, lines and line meters.
    Inserter<BusinessOffices> offices(db, w);
    Inserter<Areas> areas(db, w);
    for (int o = 1; o <= officeCount; ++o) {
        offices.add(Sql::Values()
                        .set(BusinessOffices::code, twoDigits(o))
                        .set(BusinessOffices::name, QStringLiteral("第%1营业站").arg(o)));
        // Each office has one area, under the same code. The customers below rely on this when
        // they put their office's code in the area column.
        areas.add(Sql::Values()
                      .set(Areas::code, twoDigits(o))
                      .set(Areas::name, QStringLiteral("第%1片区").arg(o))
                      .set(Areas::reader, QStringLiteral("抄表员%1").arg(o)));
        ++n.offices;
    }
    Inserter<Lines> lines(db, w);
    Inserter<LineMeters> lineMeters(db, w);
    for (int l = 1; l <= 40; ++l) {
        lines.add(Sql::Values()
                      .set(Lines::code, twoDigits(l))
                      .set(Lines::name, QStringLiteral("%1号线").arg(l))
                      .set(Lines::voltage, "10KV"));
        lineMeters.add(Sql::Values()
                           .set(LineMeters::number, LineMeterNumber::fromStored(twoDigits(l) + u'1'))
                           .set(LineMeters::name, QStringLiteral("%1号线总表").arg(l))
                           .set(LineMeters::activeStart, Decimal(10000))
                           .set(LineMeters::reactiveStart, Decimal(2000))
                           .set(LineMeters::multiplier, Decimal(100))
                           .set(LineMeters::tariff, "21"));
        ++n.lines;
    }

    // Districts, customers and meters.
    Inserter<Districts> districts(db, w);
    Inserter<DistrictMeters> districtMeters(db, w);
    Inserter<Customers> customers(db, w);
    Inserter<Meters> meters(db, w);
    Inserter<SplitItems> ratioItems(db, w);
    Inserter<QuantityItems> quantityItems(db, w);
    // Only the number varies from meter to meter; price, tariff and ratio come as literals, since
    // dec does not check what it parses.
    const auto splitItem = [](const QString& number, const char* price, const char* tariff, const char* ratio) {
        return Sql::Values()
            .set(SplitItems::number, number)
            .set(SplitItems::price, dec(price))
            .set(SplitItems::tariff, QString::fromUtf8(tariff))
            .set(SplitItems::ratio, dec(ratio));
    };
    const auto quantityItem = [](const QString& number, const char* price, const char* tariff, Decimal energy) {
        return Sql::Values()
            .set(QuantityItems::number, number)
            .set(QuantityItems::price, dec(price))
            .set(QuantityItems::tariff, QString::fromUtf8(tariff))
            .set(QuantityItems::energy, energy);
    };

    // Each capacity needs a row in the fixed-loss table filled above.
    const int capacities[] = {100, 200, 315, 400};
    // Districts are dealt to the offices in turn. With five offices, i = 7 falls to office 03 as
    // its second district, code "03002".
    for (int i = 0; i < districtCount; ++i) {
        const QString office = twoDigits(i % officeCount + 1);
        const int withinOffice = i / officeCount + 1;
        const QString district = office + QStringLiteral("%1").arg(withinOffice, 3, 10, QLatin1Char('0'));
        // The second district in every twenty shares out its losses. The flag sets the district's
        // kind here and the loss-sharing column of each of its customers below, so the two agree.
        const bool sharesLoss = i % 20 == 1;
        const int capacity = capacities[i % 4];
        districts.add(Sql::Values()
                          .set(Districts::code, DistrictCode::fromStored(district))
                          .set(Districts::name, QStringLiteral("%1台区").arg(district))
                          .set(Districts::kind, sharesLoss ? "03" : "01")
                          .set(Districts::model, "S9")
                          .set(Districts::ratedCapacity, Decimal(capacity))
                          .set(Districts::line, twoDigits(i % 40 + 1))
                          .set(Districts::accumulates, 0)
                          .set(Districts::shared, 0)
                          .set(Districts::lossCarried, Decimal()));
        districtMeters.add(Sql::Values()
                               .set(DistrictMeters::number, DistrictMeterNumber::fromStored(district + u'1'))
                               .set(DistrictMeters::name, QStringLiteral("%1台区总表").arg(district))
                               .set(DistrictMeters::activeStart, Decimal(50000))
                               .set(DistrictMeters::reactiveStart, Decimal(8000))
                               .set(DistrictMeters::multiplier, Decimal(50))
                               .set(DistrictMeters::tariff, "31")
                               .set(DistrictMeters::price, dec("0.5")));
        ++n.districts;
        // All customers of a district are on one route, numbered by the district's place in its
        // office. The remainder keeps the number between 001 and 999.
        const QString route = QStringLiteral("%1").arg((withinOffice - 1) % 999 + 1, 3, 10, QLatin1Char('0'));

        // The first districts take one meter more until the remainder is used up: 1234 meters in
        // 12 districts make ten of 103 and two of 102. With no meters at all there is still one
        // district, but it gets no customers.
        int left = shape.meters / districtCount + (i < shape.meters % districtCount ? 1 : 0);
        int customerNo = 0;
        // The number of this district's master meter, or empty if it has none. The first customer
        // sets it, and customers 2 to 4 name it as their parent.
        QString master;
        while (left > 0) {
            const QString customer = district + QStringLiteral("%1").arg(++customerNo, 4, 10, QLatin1Char('0'));
            // What the customer is: the district's master meter first, then
            // three sub-meters, then anyone.
            QList<Kind> kinds;
            bool industrial = false, basic = false;
            // Only a district with at least ten meters gets a master, so there are always enough
            // left for the three sub-meters that follow.
            if (customerNo == 1 && left >= 10) {
                kinds << Kind::Master;
            } else if (customerNo <= 4 && !master.isEmpty()) {
                kinds << Kind::Sub;
            } else if (left >= 2 && chance(8)) {
                // An industrial customer takes an active meter and a reactive one, hence the test
                // for two remaining meters before the draw.
                industrial = true;
                basic = chance(25);
                kinds << Kind::Ordinary << Kind::Reactive;
            } else {
                const int twoMeters = left >= 2 && chance(12) ? 2 : 1;
                for (int m = 0; m < twoMeters; ++m) {
                    // Out of 1000 draws, 110 are time-of-use, 33 fixed ratio, 22 fixed quantity,
                    // 11 allowance and the other 824 ordinary. The bounds are running sums, so
                    // widening one band means moving the bounds after it.
                    const int r = int(rng.bounded(1000u));
                    kinds << (r < 110 ? Kind::TimeOfUse : r < 143 ? Kind::FixedRatio : r < 165 ? Kind::FixedQuantity
                              : r < 176 ? Kind::Allowance : Kind::Ordinary);
                }
            }
            const bool residential = !industrial && chance(75);
            const bool prepaying = chance(5);
            n.prepaying += prepaying;
            // The draws in the order the row took them: balance, then levy.
            const Decimal prepaid = prepaying ? Decimal(between(100, 500)) : Decimal();
            // The draw is for the customers without the levy, so about one in five has it.
            const bool levied = !chance(80);
            customers.add(Sql::Values()
                              .set(Customers::number, CustomerNumber::fromStored(customer))
                              .set(Customers::name, QStringLiteral("用户%1").arg(customer))
                              .set(Customers::district, DistrictCode::fromStored(district))
                              .set(Customers::area, office)
                              .set(Customers::address, QStringLiteral("%1村%2号").arg(district).arg(customerNo))
                              .set(Customers::bank, "农行")
                              .set(Customers::account, QStringLiteral("6228%1").arg(customer))
                              .set(Customers::route, route)
                              .set(Customers::prepaid, prepaid)
                              .set(Customers::lossShare, Decimal())
                              .set(Customers::lossSharing, sharesLoss ? "分摊" : "不分摊")
                              .set(Customers::levy, levied ? "开征" : "未开征")
                              .set(Customers::districtMeter, DistrictMeterNumber::fromStored(district + u'1'))
                              .set(Customers::charging, basic ? "最大容量" : "单一制")
                              .set(Customers::powerFactorStandard, industrial ? dec("0.9") : Decimal())
                              .set(Customers::metering, industrial ? "高供低计" : "低供低计")
                              .set(Customers::voltage, industrial ? "10KV" : "1KV")
                              .set(Customers::arrears, Decimal())
                              .set(Customers::openedOn, "2020-01-01"));
            ++n.customers;

            // One meter for each kind chosen above. `left` drops by one each time and cannot go
            // below zero, because two kinds are chosen only when two meters remain.
            for (int m = 0; m < kinds.size(); ++m) {
                const Kind k = kinds[m];
                // The number grows from district to customer to meter: district 01001, customer
                // 010010001, first meter 01001000101.
                const QString meter = customer + twoDigits(m + 1);
                QString tariff = industrial ? QStringLiteral("21") : residential ? QStringLiteral("31") : QStringLiteral("22");
                QString flag = QStringLiteral("1"), type = QStringLiteral("01"), parentMark = QStringLiteral("非子母表"), parent;
                int timeOfUse = 0;
                Decimal multiplier = industrial ? Decimal(30) : Decimal(1);
                switch (k) {
                case Kind::TimeOfUse:
                    timeOfUse = 1;
                    ++n.timeOfUse;
                    break;
                case Kind::FixedRatio:
                    flag = QStringLiteral("2");
                    // The two items are numbered by the meter with a 1 or a 2 after it, and their
                    // ratios, 0.7 and 0.3, add up to the whole.
                    ratioItems.add(splitItem(meter + u'1', "0.52", "21", "0.7"));
                    ratioItems.add(splitItem(meter + u'2', "0.7", "22", "0.3"));
                    ++n.fixedRatio;
                    break;
                case Kind::FixedQuantity:
                    flag = QStringLiteral("3");
                    quantityItems.add(quantityItem(meter + u'1', "0.52", "21", Decimal(50)));
                    quantityItems.add(quantityItem(meter + u'2', "0.45", "31", Decimal()));
                    ++n.fixedQuantity;
                    break;
                case Kind::Allowance:
                    flag = QStringLiteral("4");
                    // Overrides the customer's own tariff, because the allowance tiers in the
                    // dictionary are written for tariff 31.
                    tariff = QStringLiteral("31");
                    ++n.allowance;
                    break;
                case Kind::Reactive:
                    type = QStringLiteral("02");
                    tariff = QStringLiteral("0");
                    ++n.reactive;
                    break;
                case Kind::Master:
                    parentMark = QStringLiteral("母表");
                    // Kept beyond this customer, because the next three become its sub-meters.
                    master = meter;
                    ++n.masters;
                    break;
                case Kind::Sub:
                    parentMark = QStringLiteral("子表");
                    parent = master;
                    ++n.subMeters;
                    break;
                case Kind::Ordinary: break;
                }
                // The registers stand where last month's reading left them.
                auto reg = [&](const QString& segment) {
                    // A random earlier reading plus month 0's advance. The closing update takes
                    // the same advance off again: a draw of 4000 and an advance of 105 start the
                    // register at 4105, and the closed month then runs from 4000 to 4105.
                    return Decimal(between(1000, 8000)) + monthAdvance(meter, segment, parentMark, shape.seed, 0);
                };
                // The draws in the row's order: flat (or single), peak, valley.
                const Decimal start = reg(timeOfUse ? Cycle::kFlat : QString());
                // Peak and valley are drawn for single-rate meters as well, so each meter uses
                // three draws here and the row has the same columns whatever its kind.
                const Decimal peakStart = reg(Cycle::kPeak);
                const Decimal valleyStart = reg(Cycle::kValley);
                meters.add(Sql::Values()
                               .set(Meters::number, MeterNumber::fromStored(meter))
                               .set(Meters::kind, type)
                               .set(Meters::state, "启用")
                               .set(Meters::tariff, tariff)
                               .set(Meters::parentFlag, parentMark)
                               .set(Meters::parent, parent)
                               .set(Meters::multiplier, multiplier)
                               .set(Meters::digits, 6)
                               .set(Meters::start, start)
                               .set(Meters::peakStart, peakStart)
                               .set(Meters::valleyStart, valleyStart)
                               .set(Meters::timeOfUse, timeOfUse)
                               .set(Meters::highHead, 0)
                               .set(Meters::cycle, "1")
                               .set(Meters::splitMode, flag)
                               .set(Meters::removed, "0")
                               .set(Meters::arrears, Decimal())
                               .set(Meters::change, Decimal())
                               .set(Meters::consumption, Decimal())
                               .set(Meters::peakConsumption, Decimal())
                               .set(Meters::valleyConsumption, Decimal())
                               .set(Meters::readOn, "2024-02-20"));
                ++n.meters;
                // A time-of-use meter has a reading row each for flat, peak and valley; the others
                // have one.
                n.readingRows += timeOfUse ? 3 : 1;
                --left;
            }
            if (customerNo >= 4) master.clear();
        }
    }

    // Last month: the rows seeded as the initialisation seeds them, read,
    // billed and paid. The register just written is analysed first, as an
    // office's register in use is: without figures the server planned the
    // seeding as if the tables were empty, 176 s of the 307 s it took to
    // make an office of 500,000 meters (149 s in all with them).
    Dialect::refreshStatistics(db, {Meters::table(), Customers::table(), Districts::table()});
    // Seeds the month's reading rows, so the meters, customers and districts have to be in the
    // database by now.
    Cycle::dbinit(db, Period::fromText(kClosingPeriod));
    using Seeded = Sql::Row<Readings::meter, Readings::segment, Readings::multiplier, Readings::parentMark, Readings::parent>;
    // There is no filter on the period: each row in Readings is taken and then closed. The rows
    // are held in memory because they are gone through twice, the sums being needed before the
    // first update.
    const QList<Seeded> rows = Sql::read<Seeded>(
        db, Sql::text<"select {Readings.meter}, {Readings.segment}, {Readings.multiplier}, {Readings.parentMark}, "
                      "{Readings.parent} from {Readings}",
                      Readings>);
    // The seeded rows went through no Inserter, so they are counted here. The updates that close
    // them are not counted again.
    w += rows.size();
    QHash<QString, Decimal> totals, subTotals;
    QList<Decimal> used;
    for (const Seeded& r : rows) {
        const QString meter = r[Readings::meter].text(), segment = r[Readings::segment];
        // Usage is the register's advance times the multiplier, in whole kWh: 104.03 × 30 = 3120.9
        // becomes 3121.
        const Decimal u = (r[Readings::multiplier] * monthAdvance(meter, segment, r[Readings::parentMark], shape.seed, 0)).round(0);
        used << u;
        totals[meter + u'|' + segment] = u;
        // Adds the usage of a sub-meter to its parent's sum. The parent's number is the key just
        // as it is stored, and must match the master's own number for the second pass to find the
        // sum.
        if (!r[Readings::parent].trimmed().isEmpty()) subTotals[r[Readings::parent]] += u;
    }
    // SQL evaluates the right-hand sides on the row as it was, so `current` receives the old
    // `previous` although the same statement lowers `previous`. The seven placeholders are bound
    // by position, so a change here needs the same change in the binds below.
    const QString& closeRow = Sql::text<
        "update {Readings} set {Readings.current} = {Readings.previous}, {Readings.previous} = {Readings.previous} - ?, "
        "{Readings.consumption} = ?, {Readings.total} = ?, {Readings.energyCharge} = ?, {Readings.charges} = ?, "
        "{Readings.state} = 4, {Readings.audited} = 1, {Readings.paid} = 1, {Readings.readOn} = '2024-02-20', "
        "{Readings.auditedOn} = '2024-02-22' where {Readings.meter} = ? and {Readings.segment} = ?",
        Readings>;
    // The second pass can subtract peak, valley and sub-meter usage because the first has already
    // gathered them, whatever order the rows came in.
    for (int i = 0; i < rows.size(); ++i) {
        const MeterNumber& meter = rows[i][Readings::meter];
        const QString& segment = rows[i][Readings::segment];
        const QString& parentMark = rows[i][Readings::parentMark];
        Decimal total = used[i];
        // The flat register counts the whole day, so peak and valley come off it: 100 used with 30
        // peak and 30 valley leaves 40 to bill as flat. `used` keeps the full 100 as the
        // consumption.
        if (segment == Cycle::kFlat)
            total = total - totals.value(meter.text() + u'|' + Cycle::kPeak) - totals.value(meter.text() + u'|' + Cycle::kValley);
        // A master also measures what its sub-meters use. With 3000 on the master and 100, 200 and
        // 300 on the subs, 2400 is billed here and the rest on their own rows.
        if (parentMark.trimmed() == QStringLiteral("母表")) total = total - subTotals.value(meter.text());
        // Every row is charged at a flat 0.5, whatever its tariff: 40 kWh make 20.00. The tariff
        // dictionary plays no part in this closed month.
        const Decimal charge = (total * dec("0.5")).round(2);
        // The first value is the bare advance, without the multiplier, because it moves the
        // register; the usage after it has the multiplier in it.
        Sql::exec(db, closeRow,
                  Sql::binds(monthAdvance(meter.text(), segment, parentMark, shape.seed, 0), used[i], total, charge, charge,
                             meter, segment));
    }
    // Opens the month for the district meters by copying their starting registers as the previous
    // reading, with the multiplier, tariff and price as they stand now.
    Sql::exec(db,
              Sql::text<"insert into {DistrictMonths} ({DistrictMonths.meter}, {DistrictMonths.meterName}, "
                        "{DistrictMonths.activePrevious}, {DistrictMonths.reactivePrevious}, {DistrictMonths.multiplier}, "
                        "{DistrictMonths.tariff}, {DistrictMonths.price}, {DistrictMonths.period}) "
                        "select {DistrictMeters.number}, {DistrictMeters.name}, {DistrictMeters.activeStart}, "
                        "{DistrictMeters.reactiveStart}, {DistrictMeters.multiplier}, {DistrictMeters.tariff}, "
                        "{DistrictMeters.price}, ? from {DistrictMeters}",
                        DistrictMonths, DistrictMeters>,
              Sql::binds(Period::fromText(kClosingPeriod)));
    // The statement above writes a row for each district meter, and the loop made one meter for
    // each district.
    w += n.districts;
    // Other connections see the office from here on, complete; the statistics that follow are
    // gathered outside this transaction.
    tx.commit();
    // An office's database in use has its planner statistics (the server's
    // autovacuum takes them; an SQLite file keeps what ANALYZE left). On
    // PostgreSQL only the office's own tables: the database may hold other
    // schemas, whose tables come and go meanwhile.
    if (Dialect::isPostgres(db)) {
        QStringList tables;
        for (const Schema::Table* t : Schema::tables()) tables << t->name;
        Dialect::refreshStatistics(db, tables);
    } else {
        Sql::exec(db, QStringLiteral("ANALYZE"));
    }
    return n;
}

namespace {
// A connection to the database of `config` outside any schema, for `use`.
template <class F> auto onAdminConnection(const DbConfig& config, F use)
{
    // The schema is cleared in a copy, since the one the caller names may not exist yet or may be
    // about to be dropped.
    DbConfig plain = config;
    plain.schema.clear();
    const QString name = QStringLiteral("roadbench admin");
    // Guards run in reverse order of declaration: the connection is closed first, then the `admin`
    // handle goes, and only then is the name removed, because Qt warns when a connection is
    // removed while a handle still uses it. One fixed name serves every call, so `use` must not
    // open another admin connection.
    const auto removed = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    QSqlDatabase admin = Db::connect(plain, name);
    const auto closed = qScopeGuard([&admin, &name] {
        Sql::forget(name); // its statements go while it is open
        admin.close();
    });
    return use(admin);
}

// The comment of the schema, when it exists.
std::optional<QString> schemaMark(QSqlDatabase admin, const QString& schema)
{
    // Without the coalesce, a schema that has no comment would give a null. As it is, an
    // uncommented schema still returns a value, and nullopt means that there is no such schema.
    const auto found = Sql::row(admin,
                                QStringLiteral("select coalesce(obj_description(oid, 'pg_namespace'), '') "
                                               "from pg_namespace where nspname = ?"),
                                {schema});
    if (!found) return std::nullopt;
    return found->value(0).toString();
}
} // namespace

// Makes sure that `config` names a schema bearing our mark. An absent one is created; a marked one
// is kept with its contents, or dropped and made anew if `fresh` is set; one without the mark is
// left untouched and the answer is false.
bool ownSchema(const DbConfig& config, bool fresh)
{
    return onAdminConnection(config, [&](QSqlDatabase admin) {
        const std::optional<QString> found = schemaMark(admin, config.schema);
        // This test has to stay ahead of the drop: it is what keeps a schema with other contents
        // from being deleted.
        if (found && *found != kOwnSchemaMark) return false;
        if (found && !fresh) return true;
        const QString schema = Sql::quoted(config.schema);
        // PostgreSQL can roll back schema changes, so drop, create and mark take effect together.
        // A schema left behind without its mark would be refused by the next run.
        Transaction tx(admin);
        if (found) Sql::exec(admin, QStringLiteral("drop schema %1 cascade").arg(schema));
        Sql::exec(admin, QStringLiteral("create schema %1").arg(schema));
        markOwnSchema(admin, config.schema);
        tx.commit();
        return true;
    });
}

// Drops the schema with everything in it if it carries the mark. False means that nothing was
// dropped, either because the mark is not there or because the schema does not exist.
bool dropOwnSchema(const DbConfig& config)
{
    return onAdminConnection(config, [&](QSqlDatabase admin) {
        // An empty optional compares unequal to any value, so an absent schema is caught here as
        // well.
        if (schemaMark(admin, config.schema) != kOwnSchemaMark) return false;
        Sql::exec(admin, QStringLiteral("drop schema %1 cascade").arg(Sql::quoted(config.schema)));
        return true;
    });
}

// Writes the mark that ownSchema and dropOwnSchema look for. A schema marked here may later be
// dropped by them with all its contents.
void markOwnSchema(QSqlDatabase db, const QString& schema)
{
    // PostgreSQL's COMMENT takes no bound parameters, so the mark is placed in the text itself and
    // must not contain a single quote. Passing both arguments in one arg() call keeps a %2 inside
    // the schema's name from being replaced.
    Sql::exec(db, QStringLiteral("comment on schema %1 is '%2'").arg(Sql::quoted(schema), kOwnSchemaMark));
}

}
