/*
 * Numbers meters and their items, supplies the defaults of a new meter, offers tariffs with their
 * prices and saves an edited meter together with its reading rows. SaveEditedMeter is the main
 * write path: it holds the period, the customer and the meter in that order, runs the caller's
 * write, and then has FollowMeterInReadingRows bring the readings into line. A meter's mode flag,
 * normalised by EffectiveMode, decides in ItemsOf which item table applies. The ratio checks at
 * the end work on text as typed, which leadingNumber turns into decimals.
 */
#include "MeterLogic.h"
#include "PeriodLogic.h"
#include "CustomerLogic.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "RecordNumbers.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Schema.h"
#include "Statements.h"
#include "TariffColumns.h"

using schema::Customers;
using schema::MeterKinds;
using schema::MeterModels;
using schema::Meters;
using schema::QuantityItems;
using schema::Readings;
using schema::RemovedMeters;
using schema::SplitItems;
using schema::Tariffs;

// Removed meters are counted as well, so the number of a removed meter is not handed out again.
// The result is only a proposal, since no lock is taken; ClaimMeterNumber settles it when the
// meter is stored.
QString NextMeterNumber(QSqlDatabase db, const QString& customerNumber)
{
    return Records::nextCode(db, {Meters::table(), RemovedMeters::table()}, Meters::number, customerNumber,
                             OrgCode::kMeterDigits);
}

QString ClaimMeterNumber(QSqlDatabase db, const QString& proposed)
{
    // Locking comes before the look-ups: without it, another workstation could store the same
    // number between the check and the caller's insert.
    Dialect::lockForNumbering(db, Meters::table());
    // A number is taken if either a present or a removed meter has it. The replacement is numbered
    // under the same customer, whose number is cut from the proposed one, so callers must use the
    // returned number and not their proposal.
    for (const QString& taken : {Sql::text<"select 1 from {Meters} where {Meters.number} = ?", Meters>,
                                 Sql::text<"select 1 from {RemovedMeters} where {RemovedMeters.number} = ?", RemovedMeters>})
        if (Sql::exists(db, taken, {proposed})) return NextMeterNumber(db, OrgCode::customerOf(proposed));
    return proposed;
}

namespace {
const Schema::ColumnInfo& itemKeyColumn(const QString& itemTable)
{
    // Any name other than the split item table gets the key of the quantity items, so only these
    // two tables may be passed in.
    if (itemTable == SplitItems::table()) return SplitItems::number;
    return QuantityItems::number;
}

// A tariff's two prices of the customer's voltage (its levied one and its
// plain one), columns chosen at run time, read under these names.
struct VoltagePrices {
    COLUMNS(VoltagePrices)
    COLUMN(levied, Decimal, "levied_price", Decimal)
    COLUMN(plain, Decimal, "plain_price", Decimal)
};
} // namespace

// Pending keys are those not yet in the database; leaving them out would give two new items the
// same key. For meter M with stored items up to M3 and a pending M5, the result is M6. The
// sequence is not padded, so M9 is followed by M10.
QString NextItemKey(QSqlDatabase db, const QString& itemTable, const QString& meterNumber,
                    const QStringList& pendingKeys)
{
    qlonglong highest = Records::highestSequence(db, {itemTable}, itemKeyColumn(itemTable), meterNumber, 0);
    for (const QString& k : pendingKeys) {
        // Keys of other meters do not count, nor do those whose remainder is empty or not a
        // number, for which ok stays false.
        if (!k.startsWith(meterNumber)) continue;
        bool ok = false;
        const qlonglong n = k.mid(meterNumber.size()).toLongLong(&ok);
        if (ok) highest = qMax(highest, n);
    }
    return meterNumber + QString::number(highest + 1);
}

bool ItemKeyTaken(QSqlDatabase db, const QString& itemTable, const QString& key)
{
    // Only stored items are seen here, not pending ones. The table name goes into the statement as
    // text, while the key is bound.
    return Sql::exists(db, Sql::text<"select 1 from %1 where %2 = ?">.arg(itemTable, itemKeyColumn(itemTable).sql()), {key});
}

// Shows just the last character of the number, whereas AddedMeterCaption reads all the digits
// behind the customer number.
QString MeterCaption(const QString& meterNumber) { return QStringLiteral("电表") + meterNumber.right(1); }

QString AddedMeterCaption(const QString& meterNumber)
{
    // Converting to a number drops leading zeros, so own digits 03 are shown as 3; digits that
    // cannot be read give 0.
    return QStringLiteral("电表") + QString::number(OrgCode::ownDigits(meterNumber, OrgCode::kCustomerWidth).toInt());
}

QString MeterPicture(const QString& removalFlag, const QString& state, bool archive)
{
    const bool inService = removalFlag.trimmed() == Meter::kInService;
    // Outside the archive view only the removal flag counts. In the archive view a removed meter
    // gets "cc", and one in service is judged by its state: "db" for the first of kStates, "ty"
    // for any other.
    if (!archive) return inService ? QStringLiteral("db") : QStringLiteral("ty");
    if (!inService) return QStringLiteral("cc");
    return state.trimmed() == Meter::kStates.first() ? QStringLiteral("db") : QStringLiteral("ty");
}

QList<MeterEntry> MetersOfCustomer(QSqlDatabase db, const QString& customerNumber)
{
    using Listed = Sql::Row<Meters::number, Meters::removed, Meters::state>;
    QList<MeterEntry> out;
    const auto c = OrgCode::startsWith(Meters::number.sql(), customerNumber);
    // The removal flag and the state are passed on untrimmed; MeterPicture trims them itself.
    for (const Listed& l : Sql::read<Listed>(
             db, Sql::text<"select {columns} from {Meters} where %1 order by {Meters.number}", Meters, Listed>.arg(c.sql),
             c.binds))
        out << MeterEntry{l[Meters::number].text(), l[Meters::removed], l[Meters::state]};
    return out;
}

// Stores nothing: it returns the column values for the caller to insert. Kind and model are the
// lowest codes in their tables, and an empty table leaves that field without a value.
Sql::Values NewMeterValues(QSqlDatabase db, const QString& meterNumber)
{
    using Kind = Sql::Row<MeterKinds::code>;
    using Model = Sql::Row<MeterModels::code>;
    const auto kind = Sql::readOne<Kind>(db, Sql::text<"select {columns} from {MeterKinds} order by {MeterKinds.code}",
                                                       MeterKinds, Kind>);
    const auto model = Sql::readOne<Model>(db, Sql::text<"select {columns} from {MeterModels} order by {MeterModels.code}",
                                                         MeterModels, Model>);
    Sql::Values v;
    v.set(Meters::number, MeterNumber::fromStored(meterNumber))
        .setMaybe(Meters::kind, kind ? kind->maybe(MeterKinds::code) : std::nullopt)
        .setMaybe(Meters::model, model ? model->maybe(MeterModels::code) : std::nullopt)
        .set(Meters::state, Meter::kStates.first())
        .set(Meters::ctRatio, Meter::kCtRatios.first())
        .set(Meters::parentFlag, Meter::kParentFlags.first())
        .set(Meters::cycle, Meter::kCycles.first())
        .set(Meters::multiplier, Decimal(1))
        .set(Meters::digits, 6)
        .set(Meters::start, Decimal())
        .set(Meters::use, 0)
        .set(Meters::removed, Meter::kInService)
        .set(Meters::tariff, Meter::kDefaultTariff)
        .set(Meters::timeOfUse, 0)
        .set(Meters::highHead, 0)
        .set(Meters::peakStart, Decimal())
        .set(Meters::valleyStart, Decimal())
        .set(Meters::head, Decimal())
        .set(Meters::arrears, Decimal())
        .set(Meters::change, Decimal());
    return v;
}

bool IsReactiveMeterType(const QString& typeCode)
{
    // The comparison is made on text, so the leading zero matters: "02" padded with blanks
    // matches, "2" does not.
    const QString t = typeCode.trimmed();
    return t == QLatin1String("02") || t == QLatin1String("04");
}

QString EffectiveMode(const QString& flag)
{
    const QString f = flag.trimmed();
    for (const QString& m : {Meter::kOrdinary, Meter::kFixedRatio, Meter::kFixedQuantity, Meter::kPreferential})
        if (f == m) return m;
    // A blank or unknown flag counts as ordinary. Callers can therefore compare the result with
    // the constants directly, without trimming or a further default.
    return Meter::kOrdinary;
}

ItemQuery ItemsOf(const QString& mode, const QString& meterNumber)
{
    // The grid addresses the first four columns by place: the key, the
    // price, the tariff and the ratio or the energy.
    using Ratio = Sql::Row<SplitItems::number, SplitItems::price, SplitItems::tariff, SplitItems::ratio>;
    using Quantity = Sql::Row<QuantityItems::number, QuantityItems::price, QuantityItems::tariff, QuantityItems::energy,
                              QuantityItems::record>;
    const QString m = EffectiveMode(mode);
    // A fixed ratio or fixed quantity meter owns its items: their keys begin with the meter
    // number, the form NextItemKey produces.
    if (m == Meter::kFixedRatio) {
        const auto c = OrgCode::startsWith(SplitItems::number.sql(), meterNumber);
        return {SplitItems::table(),
                Sql::text<"select {columns} from {SplitItems} where %1 order by {SplitItems.number}", SplitItems, Ratio>.arg(
                    c.sql),
                c.binds, true};
    }
    if (m == Meter::kFixedQuantity) {
        const auto c = OrgCode::startsWith(QuantityItems::number.sql(), meterNumber);
        // The record column stands fifth, behind the four the grid addresses by place, and gives
        // rows with the same key a steady order.
        return {QuantityItems::table(),
                Sql::text<"select {columns} from {QuantityItems} where %1 "
                          "order by {QuantityItems.number}, {QuantityItems.record}",
                          QuantityItems, Quantity>
                    .arg(c.sql),
                c.binds, true};
    }
    if (m == Meter::kPreferential) {
        // The allowance tiers are shared by every preferential meter.
        return {QuantityItems::table(),
                Sql::text<"select {columns} from {QuantityItems} where {QuantityItems.number} like ? "
                          "order by {QuantityItems.number}, {QuantityItems.energy}, {QuantityItems.record}",
                          QuantityItems, Quantity>,
                {QStringLiteral("%") + Meter::kPreferentialKey + QStringLiteral("%")}, true};
    }
    // An ordinary meter has no items. The condition 1 = 2 yields no rows but still the columns of
    // the ratio query, so the grid keeps its layout; only this case sets the last member to false.
    return {SplitItems::table(), Sql::text<"select {columns} from {SplitItems} where 1 = 2", SplitItems, Ratio>, {}, false};
}

const Schema::ColumnOf<Decimal>* TariffPriceColumn(const QString& voltage, const QString& levy)
{
    // The column the bill of a meter without time of use reads.
    return TariffColumns::priceColumn(voltage, levy, QString());
}

QList<TariffChoice> LoadTariffChoices(QSqlDatabase db, const QString& customerNumber)
{
    using Supply = Sql::Row<Customers::voltage, Customers::levy>;
    QList<TariffChoice> out;
    const auto c = Sql::readOne<Supply>(
        db, Sql::text<"select {columns} from {Customers} where {Customers.number} = ?", Customers, Supply>, {customerNumber});
    // An unknown customer, or a voltage and levy without a price column, gives an empty list and
    // not an error.
    if (!c) return out;
    const QString voltage = (*c)[Customers::voltage];
    const auto* column = TariffPriceColumn(voltage, (*c)[Customers::levy]);
    if (!column) return out;
    // For a customer who is not levied, both look-ups name the same column, which is why the query
    // gives each its own alias.
    const auto* plain = TariffPriceColumn(voltage, Customer::kNotLevied);
    // The two price columns are the voltage's, chosen here; they are read by their handles.
    using Tariff = Sql::Row<Tariffs::number, Tariffs::kind, VoltagePrices::levied, VoltagePrices::plain>;
    for (const Tariff& r :
         Sql::read<Tariff>(db, Sql::text<"select {Tariffs.number}, {Tariffs.kind}, %1 as {VoltagePrices.levied}, "
                                         "%2 as {VoltagePrices.plain} from {Tariffs} order by {Tariffs.number}",
                                         Tariffs, VoltagePrices>
                                   .arg(column->sql(), plain->sql()))) {
        // Only a missing price falls back to the plain one; a stored zero is a price and stays.
        // With no levied price and a plain price of 0.52, the choice is 0.52; with neither, the
        // tariff is not offered.
        std::optional<Decimal> chosen = r.maybe(VoltagePrices::levied);
        if (!chosen) chosen = r.maybe(VoltagePrices::plain);
        if (!chosen) continue;
        const Decimal price = *chosen;
        const QString code = r[Tariffs::number].trimmed();
        const QString name = r[Tariffs::kind].trimmed();
        // All parts are filled in by one arg call, so a percent sign followed by a digit in a
        // tariff name is not taken for a placeholder.
        out << TariffChoice{code, price, price.toString(),
                            name.isEmpty() ? QStringLiteral("%1  %2").arg(code, price.toString())
                                           : QStringLiteral("%1 %2  %3").arg(code, name, price.toString())};
    }
    return out;
}

// Has an effect only on PostgreSQL, where the row lock lasts until the surrounding transaction
// ends. A meter that does not exist is not reported.
void LockMeter(QSqlDatabase db, const QString& meter)
{
    if (Dialect::isPostgres(db))
        Sql::lock(db, Sql::text<"select {Meters.number} from {Meters} where {Meters.number} = ? for update", Meters>, {meter});
}

void FollowMeterInReadingRows(QSqlDatabase db, const QString& meter, const Period& period)
{
    // When seedMeter returns true there is nothing left to bring into line; the update below is
    // for the other case.
    if (Cycle::seedMeter(db, period, MeterNumber::fromStored(meter))) return;
    // The meter's rows by segment, before the update takes them in its own order.
    if (Dialect::isPostgres(db))
        Sql::lock(db,
                  Sql::text<"select {Readings.segment} from {Readings} where {Readings.meter} = ? and {Readings.state} in (0, 1) "
                            "order by {Readings.segment} for update",
                            Readings>,
                  {meter});
    // The values are read back from the meter's own row, so this must run after that row is
    // written. Rows in states other than 0 and 1 keep the tariff, mode and type they had.
    Sql::exec(db,
              Sql::text<"update {Readings} set "
                        "{Readings.tariff} = (select m.{Meters.tariff} from {Meters} m where m.{Meters.number} = {Readings}.{Readings.meter}), "
                        "{Readings.splitMode} = (select m.{Meters.splitMode} from {Meters} m where m.{Meters.number} = {Readings}.{Readings.meter}), "
                        "{Readings.meterType} = (select m.{Meters.kind} from {Meters} m where m.{Meters.number} = {Readings}.{Readings.meter}) "
                        "where {Readings.meter} = ? and {Readings.state} in (0, 1)",
                        Readings, Meters>,
              {meter});
}

void SaveEditedMeter(QSqlDatabase db, const Period& period, const QString& customer, const QString& lockedMeter,
                     const std::function<QString(QSqlDatabase)>& write)
{
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    // The meter's reading rows of the month follow it, so the month is held first.
    if (period.isValid()) PeriodGuard::hold(db, period);
    // Then the customer, whose balance a seeded row copies (SQLite's
    // transaction holds the file's write lock already).
    if (Dialect::isPostgres(db))
        Sql::lock(db,
                  Sql::text<"select {Customers.number} from {Customers} where {Customers.number} = ? for update", Customers>,
                  {customer});
    // Then the meter, before its items and its rows: the order every
    // writer of a meter keeps (a reading save, a move).
    if (!lockedMeter.isEmpty()) LockMeter(db, lockedMeter);
    // The callback returns the number it stored, which need not be lockedMeter: that one is empty
    // when there is no meter to lock. The reading rows therefore follow the returned number. If
    // the callback throws, the commit is not reached.
    const QString written = write(db);
    if (period.isValid()) FollowMeterInReadingRows(db, written, period);
    tx.commit();
}

// Reads an optional sign, digits and at most one decimal point from the start and ignores the
// rest: "0.25x" gives 0.25, "1.2.3" gives 1.2 and "1,5" gives 1. Text without a number at its
// start, blank included, gives zero.
Decimal leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    const int digitsStart = i;
    while (i < t.size() && t[i].isDigit()) ++i;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit()) ++i;
    }
    const QString number = t.left(i);
    // A lone sign or point has no digits to parse and counts as zero.
    if (i == digitsStart || number.endsWith(u'-') || number.endsWith(u'+') || number == QLatin1String(".")) return {};
    return Decimal::parse(number).value_or(Decimal());
}

bool RatiosSumToOne(const QStringList& ratioTexts)
{
    Decimal sum;
    for (const QString& t : ratioTexts) sum += leadingNumber(t);
    return sum == Decimal(1);
}

// Returns the index of the first ratio below 0 or above 1, or -1 when there is none. Both limits
// are allowed: "0", "1" and "1.5" give 2. Unreadable text counts as zero and so is within range.
int RatioOutOfRange(const QStringList& ratioTexts)
{
    for (int i = 0; i < ratioTexts.size(); ++i) {
        const Decimal ratio = leadingNumber(ratioTexts[i]);
        if (ratio < Decimal() || ratio > Decimal(1)) return i;
    }
    return -1;
}
