#include "ArchiveLogic.h"
#include "BillingTables.h"
#include "Clock.h"
#include "CycleTables.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "MeterLogic.h"
#include "NetworkTables.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "PeriodLogic.h"
#include "RecordNumbers.h"
#include "RecordsTables.h"
#include "Schema.h"
#include "Statements.h"

using schema::BillLines;
using schema::ClosedCustomers;
using schema::Customers;
using schema::Districts;
using schema::Meters;
using schema::QuantityItems;
using schema::Readings;
using schema::RemovedMeters;
using schema::SplitItems;

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

bool hasPaidRows(QSqlDatabase db, const QString& prefix)
{
    if (!Schema::find(Readings::table())) return false; // no reading rows without the table
    const auto c = OrgCode::startsWith(Readings::meter.sql(), prefix);
    return Sql::exists(db,
                       Sql::text<"select 1 from {Readings} where %1 and ({Readings.state} in (?, ?) or {Readings.paid} = ?)",
                                 Readings>
                           .arg(c.sql),
                       c.binds + Sql::binds(3, 4, 1));
}

// The codes of a column chosen at run time, read under one name.
struct Codes {
    COLUMNS(Codes)
    COLUMN(code, QString, "code", Text)
};

// The key of the archive's row a copy made (the highest of the number).
struct Copied {
    COLUMNS(Copied)
    COLUMN(record, int, "copied_record", Integer)
};

// Every distinct code under `prefix` in a column of a table.
QStringList codesUnder(QSqlDatabase db, const QString& table, const Schema::ColumnInfo& column, const QString& prefix)
{
    const auto c = OrgCode::startsWith(column.sql(), prefix);
    QStringList out;
    using Code = Sql::Row<Codes::code>;
    for (const Code& r : Sql::read<Code>(
             db, Sql::text<"select distinct %1 as {Codes.code} from %2 where %3", Codes>.arg(column.sql(), table, c.sql), c.binds))
        out << r[Codes::code];
    return out;
}

// Give every code under oldPrefix the new prefix, keeping its tail.
void renumber(QSqlDatabase db, const QString& table, const Schema::ColumnInfo& column, const QString& oldPrefix,
              const QString& newPrefix)
{
    const QString update = Sql::text<"update %1 set %2 = ? where %2 = ?">.arg(table, column.sql());
    for (const QString& code : codesUnder(db, table, column, oldPrefix)) {
        const QString tail = OrgCode::ownDigits(code, oldPrefix.size());
        Sql::exec(db, update, {newPrefix + tail, code});
    }
}

// Insert a copy of a register's row into its archive with the archive's own
// columns (`stamps`) set in the same statement; returns the archive row's
// key, read by `lastCopy` (the highest key of the number). Refuses unless
// exactly one row was copied.
qlonglong copyStamped(QSqlDatabase db, const QString& table, const QString& archive, const Schema::ColumnInfo& keyColumn,
                      const QString& key, const Sql::Values& stamps, const QString& lastCopy)
{
    const int n = Sql::exec(db, ArchiveCopyStatement(table, archive, keyColumn.name(), stamps.names()),
                            stamps.values() + Sql::binds(key));
    if (n != 1) throw DbError(QStringLiteral("复制到") + archive + QStringLiteral("的记录数不是1"));
    using Copy = Sql::Row<Copied::record>;
    const auto r = Sql::readOne<Copy>(db, lastCopy, {key});
    return r ? (*r)[Copied::record] : 0;
}

} // namespace

QStringList CurrentPeriodTables()
{
    QStringList out;
    for (const QString& t : {Readings::table(), BillLines::table()})
        if (Schema::find(t)) out << t;
    return out;
}

bool CustomerHasPaidRows(QSqlDatabase db, const QString& customerNumber)
{
    const QString n = customerNumber.trimmed();
    if (n.size() != OrgCode::kCustomerWidth) return false;
    return hasPaidRows(db, n);
}

bool MeterHasPaidRows(QSqlDatabase db, const QString& meterNumber)
{
    const QString n = meterNumber.trimmed();
    if (n.size() != OrgCode::kMeterWidth) return false;
    return hasPaidRows(db, n);
}

QString MoveCustomer(QSqlDatabase db, const QString& oldNumber, const QString& districtCode,
                     const CustomerWriter& writeCustomer, const Period& period)
{
    const QString old = oldNumber.trimmed();
    const QString district = districtCode.trimmed();
    if (district.size() != OrgCode::kDistrictWidth || old.size() != OrgCode::kCustomerWidth)
        throw SaveRefused(Archive::kMoveFailed);
    if (OrgCode::districtOf(old) == district) return old;

    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // The district moved into first: its numbering and its deletion wait for
    // the move. Then the customer, its meters (with the meters hung under
    // them), its reading rows and its bill lines, read under their locks.
    if (!LockDistrictForCustomers(db, district)) throw SaveRefused(Archive::kMoveFailed);
    const Cycle::CustomerMonth month = Cycle::lockCustomerMonth(db, CustomerNumber::fromStored(old), true);
    // The move drops the month's rows: not once any of them is invoiced or
    // paid, whatever the window saw when the editing began.
    if (month.charged) throw SaveRefused(Archive::kPaidRefusal);
    const QString number = NextCustomerNumber(db, district);
    // What the month has read stays to be billed under the new number: the
    // meters stand as before the month (a re-initialisation seeds the rows
    // from there and the same readings give the same consumption), and what
    // a row carried beyond its register goes with its meter, kept apart as
    // the month's, to be billed by the rows seeded next for it.
    const QList<Decimal> carries = Cycle::restoreMonthStarts(db, month);
    for (int i = 0; i < month.rows.size(); ++i) {
        if (carries[i].isZero()) continue;
        Sql::execExpect(db, 1,
                        Sql::text<"update {Meters} set %1 = coalesce(%1, 0) + ? where {Meters.number} = ?", Meters>.arg(
                            Cycle::movedCarryColumnOf(month.rows[i]).sql()),
                        Sql::binds(carries[i], month.rows[i].row.meter()));
    }
    // The meters of the customer, and where other meters name them as master.
    const QStringList meters = codesUnder(db, Meters::table(), Meters::number, old);
    // The old numbers stay used: a new customer of the district never gets
    // them, nor a meter of such a customer the old meter numbers.
    const QString today = Clock::today().toString(kDateFormat);
    Records::keepUsedNumber(db, old, number, today);
    for (const QString& m : meters)
        Records::keepUsedNumber(db, m, number + OrgCode::ownDigits(m, OrgCode::kCustomerWidth), today);
    renumber(db, Meters::table(), Meters::number, old, number);
    renumber(db, Meters::table(), Meters::parent, old, number);
    renumber(db, SplitItems::table(), SplitItems::number, old, number);
    renumber(db, QuantityItems::table(), QuantityItems::number, old, number);
    // The current period's rows of the old number are dropped; the
    // re-initialisation or the next period seeds the new number's.
    for (const QString& table : CurrentPeriodTables()) {
        // Both tables name the meter alike.
        const auto c = OrgCode::startsWith(Readings::meter.sql(), old);
        Sql::exec(db, Sql::text<"delete from %1 where %2">.arg(table, c.sql), c.binds);
    }
    if (writeCustomer) {
        writeCustomer(db, number);
    } else {
        const int n = Sql::exec(db,
                                Sql::text<"update {Customers} set {Customers.number} = ?, {Customers.district} = ? "
                                          "where {Customers.number} = ?",
                                          Customers>,
                                {number, district, old});
        if (n != 1) throw DbError(QStringLiteral("用户") + old + QStringLiteral("已不存在"));
    }
    tx.commit();
    return number;
}

namespace {
// The meter's state; with `lock` (inside the write's transaction) its row
// is locked until the transaction ends.
MeterState meterState(QSqlDatabase db, const QString& meterNumber, bool lock)
{
    using State = Sql::Row<Meters::timeOfUse, Meters::removed, Meters::start, Meters::peakStart, Meters::valleyStart,
                           Meters::consumption, Meters::peakConsumption, Meters::valleyConsumption>;
    MeterState m;
    const auto r = Sql::readOne<State>(
        db,
        Sql::text<"select {columns} from {Meters} where {Meters.number} = ?%1", Meters, State>.arg(
            lock ? Dialect::forUpdate(db) : QString()),
        {meterNumber.trimmed()});
    if (!r) return m;
    m.exists = true;
    // Only an explicit 0 is an ordinary meter; an empty flag asks for three readings.
    m.timeOfUse = r->maybe(Meters::timeOfUse).value_or(1) != 0;
    m.removalFlag = (*r)[Meters::removed].trimmed();
    m.start = (*r)[Meters::start];
    m.peakStart = (*r)[Meters::peakStart];
    m.valleyStart = (*r)[Meters::valleyStart];
    m.used = (*r)[Meters::consumption];
    m.peakUsed = (*r)[Meters::peakConsumption];
    m.valleyUsed = (*r)[Meters::valleyConsumption];
    return m;
}
} // namespace

MeterState ReadMeterState(QSqlDatabase db, const QString& meterNumber) { return meterState(db, meterNumber, false); }

bool BelowStart(const MeterState& m, const FinalReadings& r)
{
    if (r.total < m.start) return true;
    if (m.timeOfUse && r.peak && *r.peak < m.peakStart) return true;
    if (m.timeOfUse && r.valley && *r.valley < m.valleyStart) return true;
    return false;
}

Sql::Values FinalReadingValues(const MeterState& m, const FinalReadings& r, bool withEarlier)
{
    // The consumption adds to what an earlier replacement of the period left.
    const auto earlier = [withEarlier](Decimal used) { return withEarlier ? used : Decimal(); };
    Sql::Values out;
    out.set(Meters::end, r.total).set(Meters::consumption, earlier(m.used) + r.total - m.start);
    auto register_ = [&](const Schema::ColumnOf<Decimal>& final_, const Schema::ColumnOf<Decimal>& use,
                         const std::optional<Decimal>& reading, Decimal start, Decimal used) {
        const bool has = m.timeOfUse && reading.has_value();
        out.setMaybe(final_, has ? reading : std::nullopt)
            .set(use, earlier(used) + (has ? *reading - start : Decimal()));
    };
    register_(Meters::peakEnd, Meters::peakConsumption, r.peak, m.peakStart, m.peakUsed);
    register_(Meters::valleyEnd, Meters::valleyConsumption, r.valley, m.valleyStart, m.valleyUsed);
    return out;
}

namespace {
// `removal`: also take the meter out of service.
void writeFinalReadings(QSqlDatabase db, const QString& meter, const MeterState& m, const FinalReadings& r,
                        bool withEarlier, bool removal = false)
{
    Sql::Values values = FinalReadingValues(m, r, withEarlier);
    if (removal) values.set(Meters::removed, Archive::kRemoved);
    QStringList sets;
    for (const QString& column : values.names()) sets << Sql::quoted(column) + QStringLiteral(" = ?");
    if (Sql::exec(db, Sql::text<"update {Meters} set %1 where {Meters.number} = ?", Meters>.arg(sets.join(u',')),
                  values.values() + Sql::binds(meter))
        != 1)
        throw SaveRefused(Archive::kNoSuchMeter);
}
} // namespace

bool HasSubMeters(QSqlDatabase db, const QString& meterNumber)
{
    return Sql::exists(db, Sql::text<"select 1 from {Meters} where {Meters.parent} = ?", Meters>, {meterNumber.trimmed()});
}

void RemoveMeter(QSqlDatabase db, const QString& meterNumber, const FinalReadings& readings, const Period& period)
{
    const QString meter = meterNumber.trimmed();
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // The meter's row first, as every writer of a meter takes it; then no
    // sub-meter can be hung under it between the check and the write.
    const MeterState m = meterState(db, meter, true);
    Dialect::lockTable(db, Meters::table());
    if (!m.exists) throw SaveRefused(Archive::kNoSuchMeter);
    if (m.removalFlag != Meter::kInService) throw SaveRefused(Archive::kAlreadyRemoved);
    if (HasSubMeters(db, meter)) throw SaveRefused(Archive::kHasSubMeters);
    writeFinalReadings(db, meter, m, readings, true, true);
    tx.commit();
}

qlonglong ReplaceMeter(QSqlDatabase db, const QString& meterNumber, const FinalReadings& readings,
                       const QString& operatorName, const std::function<void(QSqlDatabase)>& writeMeter,
                       const Period& period)
{
    const QString meter = meterNumber.trimmed();
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // The meter as it stands under its lock: a reading saved since the
    // operator typed the final readings moved its start reading on, and
    // the consumption is counted from there.
    const MeterState m = meterState(db, meter, true);
    if (!m.exists) throw SaveRefused(Archive::kNoSuchMeter);
    // The archive keeps the replaced meter's own final readings and
    // consumption; the register row goes on with everything the period left.
    writeFinalReadings(db, meter, m, readings, false);
    Sql::Values stamps;
    stamps.set(RemovedMeters::removedOn, Clock::today().toString(kDateFormat))
        .set(RemovedMeters::reason, Archive::kReplaceReason)
        .set(RemovedMeters::removedBy, operatorName);
    const qlonglong key = copyStamped(db, Meters::table(), RemovedMeters::table(), Meters::number, meter, stamps,
                                      Sql::text<"select max({RemovedMeters.record}) as {Copied.record} "
                                                "from {RemovedMeters} where {RemovedMeters.number} = ?",
                                                RemovedMeters, Copied>);
    // The new meter's data as the operator edited it, then what this
    // replacement computed: the final readings and the consumption left are
    // never the window's.
    if (writeMeter) writeMeter(db);
    writeFinalReadings(db, meter, m, readings, true);
    tx.commit();
    return key;
}

bool CustomerHasMeters(QSqlDatabase db, const QString& customerNumber)
{
    const auto c = OrgCode::startsWith(Meters::number.sql(), customerNumber.trimmed());
    return Sql::exists(db, Sql::text<"select 1 from {Meters} where %1", Meters>.arg(c.sql), c.binds);
}

qlonglong CloseAccount(QSqlDatabase db, const QString& customerNumber, const QString& operatorName,
                       const Period& period)
{
    const QString number = customerNumber.trimmed();
    if (number.size() != OrgCode::kCustomerWidth) throw SaveRefused(Customers::number.name() + QStringLiteral("有误"));
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // The customer's row first, as every writer of a customer takes it; then
    // no meter can be added to the customer between the check and the delete.
    Sql::lock(db, Sql::text<"select {Customers.number} from {Customers} where {Customers.number} = ?%1", Customers>.arg(
                      Dialect::forUpdate(db)),
              {number});
    Dialect::lockTable(db, Meters::table());
    if (CustomerHasMeters(db, number)) throw SaveRefused(Archive::kMetersLeft);
    Sql::Values stamps;
    stamps.set(ClosedCustomers::closedOn, Clock::today().toString(kDateFormat))
        .set(ClosedCustomers::reason, Archive::kCloseReason)
        .set(ClosedCustomers::handledBy, operatorName);
    const qlonglong key = copyStamped(db, Customers::table(), ClosedCustomers::table(), Customers::number, number, stamps,
                                      Sql::text<"select max({ClosedCustomers.record}) as {Copied.record} "
                                                "from {ClosedCustomers} where {ClosedCustomers.number} = ?",
                                                ClosedCustomers, Copied>);
    if (Sql::exec(db, Sql::text<"delete from {Customers} where {Customers.number} = ?", Customers>, {number}) != 1)
        throw DbError(QStringLiteral("删除用户") + number + QStringLiteral("失败"));
    tx.commit();
    return key;
}

QList<StationEntry> DistrictsOfLine(QSqlDatabase db, const QString& lineCode)
{
    using District = Sql::Row<Districts::code, Districts::name>;
    QList<StationEntry> out;
    for (const District& d : Sql::read<District>(db,
                                                 Sql::text<"select {columns} from {Districts} where {Districts.line} = ? "
                                                           "order by {Districts.code}",
                                                           Districts, District>,
                                                 {lineCode.trimmed()}))
        out << StationEntry{d[Districts::code].text(), d[Districts::name].trimmed(), QStringLiteral("tq")};
    return out;
}

std::optional<QString> ShortCustomerNumber(const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.size() != Archive::kShortNumberWidth) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    return t;
}
