#include "DbErrors.h"
#include "Period.h"
#include "PeriodLogic.h"
#include "OperationLog.h"
#include "Clock.h"
#include "Decimal.h"
#include "Dialect.h"
#include "History.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QHash>
#include <QSqlQuery>

namespace Cycle {

namespace {

using schema::BillLines;
using schema::Customers;
using schema::DistrictMeters;
using schema::DistrictMonths;
using schema::Districts;
using schema::LineMeters;
using schema::LineMonths;
using schema::Meters;
using schema::Readings;
using schema::RemovedMeters;
using schema::SupplyOffices;

// The columns a seeded reading row gets, in the order the seed selects them.
using Seeded = Sql::Row<Readings::meter, Readings::customerName, Readings::address, Readings::districtMeter,
                        Readings::multiplier, Readings::previous, Readings::parentMark, Readings::parent,
                        Readings::powerFactorStandard, Readings::tariff, Readings::splitMode, Readings::metering,
                        Readings::chargeKind, Readings::prepaid, Readings::meterType, Readings::segment,
                        Readings::carried, Readings::period, Readings::area, Readings::line, Readings::route>;

// What the closing month leaves on a meter, summed over its rows.
struct Carry {
    COLUMNS(Carry)
    COLUMN(owed, Decimal, "owed", Decimal)
    COLUMN(unpaid, int, "unpaid", Integer)
    COLUMN(change, Decimal, "change_left", Decimal)
    COLUMN(charged, int, "charged", Integer)
    COLUMN(readOn, QString, "read_on", Text)
    COLUMN(read, int, "was_read", Integer)
};

// The whole meter record's columns, for the archive of retired meters.
const QString& meterColumns()
{
    static const QString list = [] {
        QStringList out;
        for (const Schema::ColumnInfo* c : Schema::columnsOf<Meters>) out << c->sql();
        return out.join(QStringLiteral(", "));
    }();
    return list;
}

} // namespace

QString stageText(int stage)
{
    static const QStringList texts = {
        QStringLiteral("正在结转欠费"),         QStringLiteral("正在备份数据"),
        QStringLiteral("正在清理电费数据库"),   QStringLiteral("正在设置预交费初始值"),
        QStringLiteral("正在初始化电费数据表"), QStringLiteral("正在初始化电表信息表"),
        QStringLiteral("正在初始化核算单位参数"), QStringLiteral("正在初始化线路总表"),
        QStringLiteral("正在初始化台区总表")};
    return texts.value(stage - 1);
}

namespace {
// %1: a further condition (" and …") with its binds.
void seed(QSqlDatabase db, const Period& period, const QString& condition, const QVariantList& conditionBinds)
{
    // The segments a meter gets: '' for an ordinary meter, 平 峰 谷 for a
    // time-of-use meter; the 峰 and 谷 rows start from their own registers.
    // Written in meter order where the engine keeps that order, whatever
    // the register's: the month's passes take the rows by meter (a
    // district, a batch, the lock order), and so read them from pages side
    // by side.
    const QString& statement = Sql::text<
        "insert into {Readings} ({columns}) "
        "select m.{Meters.number}, c.{Customers.name}, c.{Customers.address}, c.{Customers.districtMeter}, "
        "coalesce(m.{Meters.multiplier}, 0), "
        "case s.seg when '峰' then coalesce(m.{Meters.peakStart}, 0) when '谷' then coalesce(m.{Meters.valleyStart}, 0) "
        "else coalesce(m.{Meters.start}, 0) end, "
        "m.{Meters.parentFlag}, m.{Meters.parent}, coalesce(c.{Customers.powerFactorStandard}, 0), m.{Meters.tariff}, "
        "m.{Meters.splitMode}, c.{Customers.metering}, c.{Customers.charging}, "
        "coalesce(c.{Customers.prepaid}, 0), m.{Meters.kind}, s.seg, "
        "case s.seg when '峰' then coalesce(m.{Meters.peakConsumption}, 0) + coalesce(m.{Meters.peakMovedCarry}, 0) "
        "when '谷' then coalesce(m.{Meters.valleyConsumption}, 0) + coalesce(m.{Meters.valleyMovedCarry}, 0) "
        "else coalesce(m.{Meters.consumption}, 0) + coalesce(m.{Meters.movedCarry}, 0) end, "
        "?, c.{Customers.area}, b.{Districts.line}, c.{Customers.route} "
        "from {Meters} m "
        "join {Customers} c on c.{Customers.number} = substr(m.{Meters.number}, 1, %2) "
        "left join {Districts} b on b.{Districts.code} = substr(m.{Meters.number}, 1, %3) "
        "join (select '' as seg, 0 as tou union all select '平', 1 union all select '峰', 1 "
        "union all select '谷', 1) s on s.tou = case when m.{Meters.timeOfUse} = 1 then 1 else 0 end "
        "where m.{Meters.state} = '启用' and m.{Meters.removed} in ('0', '1')%1%4",
        Readings, Meters, Customers, Districts, Seeded>;
    Sql::exec(db,
              statement.arg(condition, QString::number(OrgCode::kCustomerWidth), QString::number(OrgCode::kDistrictWidth),
                            Dialect::writtenInOrder(db, Sql::text<"m.{Meters.number}, s.seg", Meters>)),
              Sql::binds(period) + conditionBinds);
}

const QString& meterRows()
{
    return Sql::text<"select 1 from {Readings} where {Readings.meter} = ?", Readings>;
}
} // namespace

void dbinit(QSqlDatabase db, const Period& period, const CustomerNumber& customer)
{
    if (customer.isEmpty()) seed(db, period, {}, {});
    else seed(db, period, Sql::text<" and c.{Customers.number} = ?", Customers>, Sql::binds(customer));
}

namespace {
// After rows were seeded for the meters under `condition` (binds given):
// what a move kept apart for them is on their rows now.
void clearMovedCarries(QSqlDatabase db, const QString& condition, const QVariantList& binds)
{
    Sql::exec(db,
              Sql::text<"update {Meters} set {Meters.movedCarry} = 0, {Meters.peakMovedCarry} = 0, "
                        "{Meters.valleyMovedCarry} = 0 where (coalesce({Meters.movedCarry}, 0) <> 0 "
                        "or coalesce({Meters.peakMovedCarry}, 0) <> 0 or coalesce({Meters.valleyMovedCarry}, 0) <> 0) "
                        "and %1",
                        Meters>.arg(condition),
              binds);
}
} // namespace

bool seedMeter(QSqlDatabase db, const Period& period, const MeterNumber& meter)
{
    if (Sql::exists(db, meterRows(), Sql::binds(meter))) return false;
    seed(db, period, Sql::text<" and m.{Meters.number} = ?", Meters>, Sql::binds(meter));
    if (!Sql::exists(db, meterRows(), Sql::binds(meter))) return false;
    clearMovedCarries(db, Sql::text<"{Meters.number} = ?", Meters>, Sql::binds(meter));
    return true;
}

QString refusalText(InitOutcome outcome)
{
    switch (outcome) {
    case InitOutcome::AlreadyDone: return QStringLiteral("本月已经初始化了！");
    case InitOutcome::SkipsMonth: return QStringLiteral("不能跨月初始化，请检查系统当前日期！");
    default: return {};
    }
}

InitResult InitialisePeriod(QSqlDatabase db, const InitProgress& progress)
{
    InitResult result;
    const Period to(Clock::today().year(), Clock::today().month());
    result.newPeriod = to;
    auto stage = [&](int n) {
        if (progress) progress(n, n * 10, stageText(n));
    };
    try {
        Transaction tx(db);
        // The period held exclusively: the writes of the month under way on
        // other workstations end first, every later one finds the month
        // changed, and a second run here waits and then finds it done.
        const Period from = PeriodGuard::holdExclusive(db);
        result.closedPeriod = from;
        if (to != from.next()) {
            tx.commit(); // nothing written; ends the lock
            const bool done = to <= from;
            result.outcome = done ? InitOutcome::AlreadyDone : InitOutcome::SkipsMonth;
            return result;
        }

        stage(1);
        // What the closing month leaves on each of its meters, in one pass
        // over its rows: unpaid charges become arrears; the small change of
        // every meter billed this period is this period's change, 0
        // included (the bill already used the earlier one); a meter read
        // takes the date of its reading. A meter none of it applies to stays
        // as it is.
        Sql::exec(db, Sql::text<
                          "update {Meters} set "
                          "{Meters.arrears} = case when s.{Carry.unpaid} = 1 "
                          "then coalesce({Meters}.{Meters.arrears}, 0) + s.{Carry.owed} else {Meters}.{Meters.arrears} end, "
                          "{Meters.change} = case when s.{Carry.charged} = 1 then s.{Carry.change} "
                          "else {Meters}.{Meters.change} end, "
                          "{Meters.readOn} = case when s.{Carry.read} = 1 then s.{Carry.readOn} "
                          "else {Meters}.{Meters.readOn} end "
                          "from (select {Readings.meter}, "
                          "sum(case when {Readings.paid} = 0 then {Readings.charges} end) as {Carry.owed}, "
                          "max(case when {Readings.paid} = 0 then 1 else 0 end) as {Carry.unpaid}, "
                          "coalesce(sum(case when {Readings.state} in (2, 3, 4) then {Readings.change} end), 0) "
                          "as {Carry.change}, "
                          "max(case when {Readings.state} in (2, 3, 4) then 1 else 0 end) as {Carry.charged}, "
                          "max(case when {Readings.current} > 0 then {Readings.readOn} end) as {Carry.readOn}, "
                          "max(case when {Readings.current} > 0 then 1 else 0 end) as {Carry.read} "
                          "from {Readings} group by {Readings.meter}) s "
                          "where {Meters}.{Meters.number} = s.{Readings.meter} "
                          "and (s.{Carry.unpaid} = 1 or s.{Carry.charged} = 1 or s.{Carry.read} = 1)",
                          Meters, Readings, Carry>);

        stage(2);
        for (History::Kind kind : {History::Kind::Readings, History::Kind::Bills}) {
            const QString table = History::tableForWriting(db, kind, from);
            QStringList cols;
            for (const QString& c : History::columns(kind)) cols << Sql::quoted(c);
            Sql::exec(db, Sql::text<"insert into %1 (%2) select %2 from %3">.arg(table, cols.join(QStringLiteral(", ")),
                                                                                    History::currentTable(kind)));
        }

        stage(3);
        Dialect::emptyTable(db, Sql::quoted(Readings::table()));
        Dialect::emptyTable(db, Sql::quoted(BillLines::table()));

        stage(4);
        Sql::exec(db, Sql::text<"update {SupplyOffices} set {SupplyOffices.prepaymentSettles} = 0", SupplyOffices>);
        Sql::exec(db, Sql::text<"update {Districts} set {Districts.accumulates} = 0", Districts>);
        Sql::exec(db, Sql::text<"update {Districts} set {Districts.lossCarried} = 0 where {Districts.shared} = 1", Districts>);

        stage(5);
        dbinit(db, to);

        stage(6);
        Sql::exec(db, Sql::text<"update {Meters} set {Meters.consumption} = 0, {Meters.peakConsumption} = 0, "
                                "{Meters.valleyConsumption} = 0 where coalesce({Meters.consumption}, 1) <> 0 "
                                "or coalesce({Meters.peakConsumption}, 1) <> 0 or coalesce({Meters.valleyConsumption}, 1) <> 0",
                                Meters>);
        clearMovedCarries(db, QStringLiteral("1 = 1"), {});
        Sql::exec(db, Sql::text<"insert into {RemovedMeters} (%1) select %1 from {Meters} where {Meters.removed} = '2'",
                                RemovedMeters, Meters>.arg(meterColumns()));
        Sql::exec(db, Sql::text<"delete from {Meters} where {Meters.removed} = '2'", Meters>);
        Sql::exec(db, Sql::text<"update {Meters} set {Meters.removed} = '2' where {Meters.removed} = '1'", Meters>);

        stage(7);
        Sql::exec(db, Sql::text<"update {SupplyOffices} set {SupplyOffices.period} = ?", SupplyOffices>, Sql::binds(to));

        stage(8);
        using LineMonth = Sql::Row<LineMonths::meter, LineMonths::meterName, LineMonths::activePrevious,
                                   LineMonths::reactivePrevious, LineMonths::multiplier, LineMonths::tariff,
                                   LineMonths::powerFactor, LineMonths::period>;
        Sql::exec(db, Sql::text<"insert into {LineMonths} ({columns}) select {LineMeters.number}, {LineMeters.name}, "
                                "coalesce({LineMeters.activeStart}, 0), coalesce({LineMeters.reactiveStart}, 0), "
                                "coalesce({LineMeters.multiplier}, 0), {LineMeters.tariff}, "
                                "coalesce({LineMeters.powerFactor}, 0), ? from {LineMeters}",
                                LineMonths, LineMeters, LineMonth>,
                  Sql::binds(to));

        stage(9);
        using DistrictMonth = Sql::Row<DistrictMonths::meter, DistrictMonths::meterName, DistrictMonths::activePrevious,
                                       DistrictMonths::reactivePrevious, DistrictMonths::multiplier,
                                       DistrictMonths::tariff, DistrictMonths::price, DistrictMonths::powerFactor,
                                       DistrictMonths::period>;
        Sql::exec(db, Sql::text<"insert into {DistrictMonths} ({columns}) select {DistrictMeters.number}, "
                                "{DistrictMeters.name}, coalesce({DistrictMeters.activeStart}, 0), "
                                "coalesce({DistrictMeters.reactiveStart}, 0), coalesce({DistrictMeters.multiplier}, 0), "
                                "{DistrictMeters.tariff}, coalesce({DistrictMeters.price}, 0), "
                                "coalesce({DistrictMeters.powerFactor}, 0), ? from {DistrictMeters}",
                                DistrictMonths, DistrictMeters, DistrictMonth>,
                  Sql::binds(to));
        OperationLog::record(db, QStringLiteral("月初始化：营业期 %1").arg(to.text()));
        tx.commit();
    } catch (const DbError& e) {
        result.outcome = InitOutcome::Failed;
        result.error = e.message();
        result.detail = DbErrors::detail(e);
        DbErrors::logFailure(e, kInitFailed);
        return result;
    }
    result.outcome = InitOutcome::Done;
    return result;
}

namespace {
// The office's start, read as the date it is.
struct OfficeStart {
    COLUMNS(OfficeStart)
    COLUMN(started, QDate, "started", Text)
};
}

bool officeStartedInItsPeriod(QSqlDatabase db)
{
    using Office = Sql::Row<OfficeStart::started, SupplyOffices::period>;
    const auto office = Sql::readOne<Office>(
        db, Sql::text<"select {SupplyOffices.startDate} as {OfficeStart.started}, {SupplyOffices.period} "
                      "from {SupplyOffices} order by {SupplyOffices.code}",
                      SupplyOffices, OfficeStart>);
    if (!office) return false;
    const QDate started = (*office)[OfficeStart::started];
    const Period period = (*office)[SupplyOffices::period];
    return started.isValid() && period.isValid() && Period(started.year(), started.month()) == period;
}

CustomerMonth lockCustomerMonth(QSqlDatabase db, const CustomerNumber& customer, bool withSubMeters)
{
    const QString number = customer.text();
    const QString lock = Dialect::forUpdate(db);
    const OrgCode::Condition own = OrgCode::startsWith(Readings::meter.sql(), number);
    CustomerMonth month;
    // SQLite's immediate transaction holds every row already.
    if (Dialect::isPostgres(db))
        Sql::lock(db, Sql::text<"select {Customers.number} from {Customers} where {Customers.number} = ?%1", Customers>.arg(lock),
                  Sql::binds(number));
    // The meters, in number order; with the meters that name one of them as
    // their master.
    QString meters = own.sql;
    QVariantList meterBinds = own.binds;
    if (withSubMeters) {
        const OrgCode::Condition subs = OrgCode::startsWith(Meters::parent.sql(), number);
        meters = QStringLiteral("(%1 or %2)").arg(own.sql, subs.sql);
        meterBinds << subs.binds;
    }
    using Starts = Sql::Row<Meters::number, Meters::start, Meters::peakStart, Meters::valleyStart>;
    Sql::eachRow<Starts>(db,
                         Sql::text<"select {columns} from {Meters} where %1 order by {Meters.number}%2", Meters, Starts>.arg(
                             meters, lock),
                         meterBinds, [&](const Starts& r) {
                             const MeterNumber& meter = r[Meters::number];
                             if (!meter.text().startsWith(number)) return; // a sub-meter of another customer: only locked
                             month.starts.insert(meter, {{&Meters::start, r[Meters::start]},
                                                         {&Meters::peakStart, r[Meters::peakStart]},
                                                         {&Meters::valleyStart, r[Meters::valleyStart]}});
                         });
    // Then the reading rows and the bill lines: what they say is read under
    // their locks, so that an invoice, a payment or a reading another
    // workstation is making of them is waited for and seen.
    using Rows = Sql::Row<Readings::meter, Readings::segment, Readings::meterType, Readings::previous, Readings::current,
                          Readings::carried, Readings::consumption, Readings::state, Readings::paid>;
    Sql::eachRow<Rows>(db,
                       Sql::text<"select {columns} from {Readings} where %1 order by {Readings.meter}, {Readings.segment}%2",
                                 Readings, Rows>.arg(own.sql, lock),
                       own.binds, [&](const Rows& r) {
                           const int state = r[Readings::state];
                           month.charged = month.charged || state == 3 || state == 4 || r[Readings::paid] != 0;
                           month.rows << MonthRow{MeterSegment(r[Readings::meter], r[Readings::segment]),
                                                  r[Readings::meterType],
                                                  r[Readings::previous],
                                                  r[Readings::current],
                                                  r[Readings::carried],
                                                  r[Readings::consumption],
                                                  state};
                       });
    using Lines = Sql::Row<BillLines::state, BillLines::paid>;
    Sql::eachRow<Lines>(db,
                        Sql::text<"select {columns} from {BillLines} where %1 "
                                  "order by {BillLines.meter}, {BillLines.segment}, {BillLines.period}%2",
                                  BillLines, Lines>.arg(own.sql, lock),
                        own.binds, [&](const Lines& r) {
                            const int state = r[BillLines::state];
                            month.charged = month.charged || state == 3 || state == 4 || r[BillLines::paid] != 0;
                        });
    return month;
}

const Schema::ColumnOf<Decimal>& startColumnOf(const MonthRow& row)
{
    const QString type = row.type.trimmed();
    const bool reactive = type == QStringLiteral("02") || type == QStringLiteral("04");
    const QString& segment = row.row.segment();
    if (reactive) return Meters::start;
    if (segment == QStringLiteral("峰")) return Meters::peakStart;
    if (segment == QStringLiteral("谷")) return Meters::valleyStart;
    return Meters::start;
}

const Schema::ColumnOf<Decimal>& movedCarryColumnOf(const MonthRow& row)
{
    const QString& segment = row.row.segment();
    if (segment == QStringLiteral("峰")) return Meters::peakMovedCarry;
    if (segment == QStringLiteral("谷")) return Meters::valleyMovedCarry;
    return Meters::movedCarry;
}

QList<Decimal> restoreMonthStarts(QSqlDatabase db, const CustomerMonth& month)
{
    QList<Decimal> carries;
    QHash<MeterNumber, QHash<const Schema::ColumnInfo*, Decimal>> starts = month.starts;
    for (const MonthRow& k : month.rows) {
        carries << k.carried;
        if (k.state < 1 || k.current.isZero()) continue; // nothing was read
        const Schema::ColumnOf<Decimal>& column = startColumnOf(k);
        const auto meter = starts.find(k.row.meter());
        if (meter == starts.end()) continue;
        if (meter->value(&column) != k.current) {
            // The meter read here is gone (replaced since): what it gave up
            // to the reading is still to be billed and goes with the row's
            // carry; what it gave after the reading is the meter record's
            // and goes to the next month.
            carries.last() = carries.last() + k.used;
            continue;
        }
        // The reading moved the meter's start on to it; it goes back.
        Sql::execExpect(db, 1,
                        Sql::text<"update {Meters} set %1 = ? where {Meters.number} = ?", Meters>.arg(column.sql()),
                        Sql::binds(k.previous, k.row.meter()));
        meter->insert(&column, k.previous);
    }
    return carries;
}

void ReinitialiseCustomer(QSqlDatabase db, const CustomerNumber& customer, const Period& period)
{
    const QString number = customer.text();
    const OrgCode::Condition rows = OrgCode::startsWith(Readings::meter.sql(), number);
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // Whatever the window saw: invoiced, settled or paid rows refuse now.
    const CustomerMonth month = lockCustomerMonth(db, customer);
    if (month.charged) throw SaveRefused(kReinitCharged);
    // The consumption each rebuilt row carries into the month, by meter and segment.
    const QList<Decimal> carries = restoreMonthStarts(db, month);
    Sql::exec(db, Sql::text<"delete from {Readings} where %1", Readings>.arg(rows.sql), rows.binds);
    Sql::exec(db, Sql::text<"delete from {BillLines} where %1", BillLines>.arg(rows.sql), rows.binds);
    dbinit(db, period, customer);
    // Only the carry of the last period is this period's: the rows' own, and
    // what a move that renumbered the customer this month kept apart from
    // them with the meters; what removals and replacements left in the meter
    // records goes to the next one.
    Sql::exec(db,
              Sql::text<"update {Readings} set {Readings.carried} = (select case {Readings}.{Readings.segment} "
                        "when '峰' then coalesce(m.{Meters.peakMovedCarry}, 0) "
                        "when '谷' then coalesce(m.{Meters.valleyMovedCarry}, 0) else coalesce(m.{Meters.movedCarry}, 0) end "
                        "from {Meters} m where m.{Meters.number} = {Readings}.{Readings.meter}) where %1",
                        Readings, Meters>.arg(rows.sql),
              rows.binds);
    const OrgCode::Condition meters = OrgCode::startsWith(Meters::number.sql(), number);
    clearMovedCarries(db, meters.sql, meters.binds);
    for (int i = 0; i < month.rows.size(); ++i)
        Sql::exec(db,
                  Sql::text<"update {Readings} set {Readings.carried} = {Readings.carried} + ? where {Readings.meter} = ? "
                            "and {Readings.segment} = ?",
                            Readings>,
                  Sql::binds(carries[i], month.rows[i].row.meter(), month.rows[i].row.segment()));
    OperationLog::record(db, QStringLiteral("单个初始化：用户 %1").arg(number));
    tx.commit();
}

} // namespace Cycle
