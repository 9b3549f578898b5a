/*
 * Turns typed register readings into consumption, adjustment and total, and writes them together
 * with the meter record's start reading for the next period. SaveMeterReading loads the row, gives
 * up its transaction to put a question, starts again with the answer, then goes through
 * readingValues and writeReading. answerReadingQuestions puts the same questions without saving,
 * and writeReadings stores many prepared rows at once. Saves of readings, losses and corrections
 * compare stored figures with what the operator saw and refuse when they differ. PlausibilityCheck
 * works on the stored total, so it belongs after the save.
 */
#include "ReadingLogic.h"
#include "Period.h"
#include "Clock.h"
#include "Dialect.h"
#include "DbErrors.h"
#include "History.h"
#include "OperationLog.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Rights.h"
#include "Session.h"
#include "SessionPeriod.h"
#include "Sql.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "ShellTables.h"
#include "Statements.h"
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace Cycle {

namespace {

enum class MeterKind { Reactive, Ordinary, Master };

MeterKind kindOf(const QString& meterType, const QString& parentMark)
{
    // The meter type is tested first, so a reactive meter stays Reactive whatever its parent mark.
    // Any mark other than the two named here, an empty one included, makes the row a Master.
    const QString t = meterType.trimmed();
    if (t == QStringLiteral("02") || t == QStringLiteral("04")) return MeterKind::Reactive;
    const QString p = parentMark.trimmed();
    if (p == QStringLiteral("非子母表") || p == QStringLiteral("子表")) return MeterKind::Ordinary;
    return MeterKind::Master;
}

// The start-reading column of the meter record a segment moves on.
const Schema::ColumnOf<Decimal>* startColumn(const QString& segment)
{
    // Peak and valley have a column of their own; every other segment text, the flat one included,
    // falls through to the plain start reading.
    if (segment == kPeak) return &schema::Meters::peakStart;
    if (segment == kValley) return &schema::Meters::valleyStart;
    return &schema::Meters::start;
}

// Whether a reading saved into the row is reduced by the meter's other
// segments' totals: the flat row of a time-of-use meter, when read.
bool reducedByOtherSegments(const schema::ReadingRow& row, Decimal current)
{
    // Asked twice, and the answers must agree: SaveMeterReading uses it to decide whether to read
    // the other segments' totals, readingValues whether to subtract them.
    return kindOf(row.meterType, row.parentMark) == MeterKind::Ordinary && row.segment == kFlat && !current.isZero();
}

Decimal pow10(int k)
{
    int64_t v = 1;
    for (int i = 0; i < k; ++i) v *= 10;
    return Decimal(static_cast<long long>(v));
}

} // namespace

QString negativeReading(const QString& field)
{
    return QStringLiteral("%1不能小于0，你输入的数据不合法,请重新输入!").arg(field);
}

QString emptyReading(const QString& field)
{
    return QStringLiteral("%1没有输入数值，这一行没有改动,请重新输入!").arg(field);
}

namespace {
void refuseNegative(const Schema::ColumnInfo& field, Decimal reading)
{
    // The callers run this before they open a transaction, so a refused reading has touched
    // nothing. The column's name goes into the operator's message.
    if (reading.isNegative()) throw SaveRefused(negativeReading(field.name()));
}
} // namespace

Decimal rolledOverDifference(Decimal previous, Decimal current)
{
    // The register is taken to have as many digits as the whole part of the previous reading.
    // Previous 9990 and current 15: four digits, so 15 + 10000 - 9990 = 25. A previous reading of
    // 0 counts as one digit.
    const qint64 whole = previous.fix().toInt64();
    const int digits = QString::number(whole < 0 ? -whole : whole).size();
    return current + pow10(digits) - previous;
}

Decimal ReadingDifference(Decimal previous, Decimal current, const std::function<bool()>& rolledOver)
{
    // A fall gives 0 when the roll-over is declined or there is nobody to ask. Callers rely on
    // this: a confirmed roll-over to a reading of 0 or more is above 0, because the added power of
    // ten exceeds the previous reading. A difference of 0 with a fallen reading therefore means
    // that the roll-over was not confirmed.
    const Decimal d = current - previous;
    if (!d.isNegative()) return d.round(2);
    if (!rolledOver || !rolledOver()) return Decimal();
    return rolledOverDifference(previous, current);
}

namespace {

using schema::Readings;
using schema::Meters;

// What the operator saw of a row, read as a save compares it (an empty
// figure or flag reads 0).
using SeenRow = Sql::Row<Readings::previous, Readings::current, Readings::state, Readings::audited, Readings::paid>;

ReadingSeen seenOf(const schema::ReadingRow& r) { return {r.previous, r.current, r.state, r.audited, r.paid}; }

// The counts a combined write gives back.
struct Written {
    COLUMNS(Written)
    COLUMN(saved, qint64, "saved_rows", Integer)
    COLUMN(moved, qint64, "moved_rows", Integer)
};

// The meter record's start readings, in the order a batch row names the
// one its segment moves on (startIndex).
const Schema::ColumnOf<Decimal>* const kStarts[] = {&Meters::start, &Meters::peakStart, &Meters::valleyStart};

int startIndex(const Schema::ColumnOf<Decimal>* column)
{
    for (int i = 0; i < 3; ++i)
        if (kStarts[i] == column) return i;
    return 0;
}

// The update of one start reading of a meter record.
const QString& meterUpdate(const Schema::ColumnOf<Decimal>* column)
{
    if (column == &Meters::peakStart)
        return Sql::text<"update {Meters} set {Meters.peakStart} = ? where {Meters.number} = ?", Meters>;
    if (column == &Meters::valleyStart)
        return Sql::text<"update {Meters} set {Meters.valleyStart} = ? where {Meters.number} = ?", Meters>;
    return Sql::text<"update {Meters} set {Meters.start} = ? where {Meters.number} = ?", Meters>;
}

// The update of a row as the operator saw it (a row changed meanwhile is
// refused): the save's assignments, then the row's key and what was seen.
const QString& rowUpdate()
{
    // The question marks run in the order of ReadingEntry's values, the key, then the five seen
    // values. coalesce lets a null in the table match the 0 in the operator's snapshot.
    static const QString statement =
        Sql::text<"update {Readings} set %1 where {Readings.meter} = ? and {Readings.segment} = ? "
                  "and coalesce({Readings.previous}, 0) = ? and coalesce({Readings.current}, 0) = ? "
                  "and coalesce({Readings.state}, 0) = ? and coalesce({Readings.audited}, 0) = ? "
                  "and coalesce({Readings.paid}, 0) = ?",
                  Readings>.arg(schema::ReadingEntry::assignments());
    return statement;
}

QVariantList seenBinds(const MeterSegment& row, const ReadingSeen& seen)
{
    // This order is shared: it must follow the question marks of rowUpdate and the v.column
    // numbers of the batch statement in writeReadings. A value added here needs its place in both,
    // and in the batch's string of types.
    return Sql::binds(row.meter(), row.segment(), seen.previous, seen.current, seen.state, seen.audited, seen.paid);
}
} // namespace

std::optional<ReadingSeen> readingSeen(QSqlDatabase db, const MeterSegment& row)
{
    const auto r = Sql::readOne<SeenRow>(
        db,
        Sql::text<"select coalesce({Readings.previous}, 0) as {Readings.previous}, "
                  "coalesce({Readings.current}, 0) as {Readings.current}, coalesce({Readings.state}, 0) as {Readings.state}, "
                  "coalesce({Readings.audited}, 0) as {Readings.audited}, coalesce({Readings.paid}, 0) as {Readings.paid} "
                  "from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?",
                  Readings>,
        Sql::binds(row.meter(), row.segment()));
    if (!r) return std::nullopt;
    const SeenRow& s = *r;
    return ReadingSeen{s[Readings::previous], s[Readings::current], s[Readings::state], s[Readings::audited],
                       s[Readings::paid]};
}

bool readingAsks(const QString& meterType, const QString& parentMark, Decimal previous, Decimal current)
{
    // The same conditions under which SaveMeterReading stops for an answer, so a caller can tell
    // beforehand whether the operator is needed. A reactive or ordinary row asks only when its
    // reading falls.
    return kindOf(meterType, parentMark) == MeterKind::Master || (current - previous).isNegative();
}

ReadingValues readingValues(const schema::ReadingRow& row, const ReadingContext& context, Decimal current,
                            Decimal difference, Decimal adjustment, const QString& operatorName, const QString& today)
{
    // Works only on its arguments and reads no table. The context must already hold the sub-meter
    // total for a master row, or the other segments' total for a flat row that is reduced; left at
    // 0, nothing would be taken off.
    const MeterKind kind = kindOf(row.meterType, row.parentMark);
    ReadingValues v;
    schema::ReadingEntry& e = v.entry;
    e.current = current;
    // Consumption is whole: a multiplier of 20 and a difference of 12.34 make 246.8, stored as
    // 247.
    e.consumption = (row.multiplier * difference).round(0);
    e.adjustment = adjustment;
    bool roundTotal = kind != MeterKind::Master;
    if (kind == MeterKind::Master) {
        // For a master meter the operator's adjustment is replaced, not added to: sub-meters
        // totalling 830 give an adjustment of -830. Its total is also left unrounded, so decimals
        // of the carried amount or the loss stay in it.
        e.adjustment = (-context.subMeterTotal).round(0);
    } else if (reducedByOtherSegments(row, current)) {
        // The flat row carries the peak and valley rows' totals as a
        // reduction kept apart from the operator's adjustment.
        e.adjustment = (adjustment - context.otherSegments).round(0);
        // Derived from the rounded adjustment, so adjustment plus reduction gives back exactly
        // what the operator typed. Typed 5 with other segments at 120.4: -115.4 is rounded to
        // -115, and the reduction becomes 120.
        e.reduction = adjustment - e.adjustment;
        roundTotal = false;
    }
    e.total = e.consumption + e.adjustment + row.carried + row.loss;
    if (roundTotal) e.total = e.total.round(0);
    e.enteredBy = operatorName;
    e.enteredOn = today;
    e.reader = context.reader;
    e.readOn = today;
    // The meter's start reading for the next period: the new reading, or
    // the row's own start when nothing was read.
    v.start = current.isZero() ? row.previous : current;
    v.startColumn = kind == MeterKind::Reactive ? &Meters::start : startColumn(row.segment);
    return v;
}

void writeReading(QSqlDatabase db, const MeterSegment& row, const ReadingSeen& seen, const ReadingValues& v)
{
    // No transaction is opened here. The caller needs one open, so that the row does not stay
    // changed when the meter record turns out to be missing.
    QVariantList binds = v.entry.binds() + seenBinds(row, seen);
    const QString noMeter = QStringLiteral("没有电表 %1 的档案").arg(row.meter().caption());
    if (Dialect::writesInOneStatement(db)) {
        // Row and meter record in one statement; the meter moves on only
        // with its row.
        static const std::array<QString, 3> combined = [] {
            // One statement for each start column, at the index startIndex gives, since a column's
            // name cannot be a bound value. In each, the meter update runs only if the row update
            // returned a row.
            std::array<QString, 3> out;
            for (int i = 0; i < 3; ++i)
                out[size_t(i)] = Sql::text<"with saved as (%1 returning 1), moved as (%2 and exists (select 1 from saved) "
                                           "returning 1) select (select count(*) from saved) as {Written.saved}, "
                                           "(select count(*) from moved) as {Written.moved}",
                                           Written>.arg(rowUpdate(), meterUpdate(kStarts[i]));
            return out;
        }();
        // The meter update stands after the row update in the combined text, so its two values
        // come last.
        binds << Sql::bind(v.start) << Sql::bind(row.meter());
        using Counts = Sql::Row<Written::saved, Written::moved>;
        const auto r = Sql::readOne<Counts>(db, combined[startIndex(v.startColumn)], binds);
        // This test must come first. When the row no longer matches, the meter update is skipped
        // too and both counts are 0; testing the meter first would report a missing record instead
        // of a changed row.
        if (!r || (*r)[Written::saved] != 1) throw StaleData();
        if ((*r)[Written::moved] != 1) throw DbError(noMeter);
        return;
    }
    Sql::execExpect(db, 1, rowUpdate(), binds);
    if (Sql::exec(db, meterUpdate(v.startColumn), Sql::binds(v.start, row.meter())) != 1) throw DbError(noMeter);
}

void writeReadings(QSqlDatabase db, const QList<ReadingWrite>& writes)
{
    if (writes.isEmpty()) return;
    if (!Dialect::writesInOneStatement(db)) {
        // Row by row, a throw midway leaves the earlier rows already written inside the caller's
        // transaction, so the caller must not commit after one.
        for (const ReadingWrite& w : writes) writeReading(db, w.row, w.seen, w.values);
        return;
    }
    // Every row as it was read, its new figures, then its meter's start
    // readings: a meter moves on only with its rows, each start column from
    // the segment that owns it. The rows' columns: the save's written
    // values (v.column1 …), then the key, what was seen, which start
    // reading moves (its place in kStarts) and its new value.
    static const int n = int(schema::ReadingEntry::columns().size());
    // One letter for each value of a batch row, T for text and N for number. After the entry's own
    // columns come two T for meter and segment, then seven N: five seen values, the start
    // reading's index and its value.
    static const QString types = [] {
        QString t;
        for (int i = 0; i < n; ++i) t += schema::ReadingEntry::isText(i) ? u'T' : u'N';
        return t + QStringLiteral("TTNNNNNNN");
    }();
    // The rows' source stays %1 for eachRowOf.
    static const QString statement = [] {
        const QStringList written = schema::ReadingEntry::columns();
        QStringList set;
        for (int i = 0; i < n; ++i) set << QStringLiteral("%1 = v.column%2").arg(Sql::quoted(written[i])).arg(i + 1);
        // Nine columns follow the n written ones. With n = 10, v.column11 would be the meter,
        // v.column12 the segment, v.column13 to v.column17 the seen values, v.column18 the start
        // reading's index and v.column19 its value.
        QStringList columns;
        for (int k = 1; k <= 9; ++k) columns << QStringLiteral("v.column%1").arg(n + k);
        // The inner select folds a meter's rows into one, because an update from a joined source
        // uses only one source row for each target. Flat, peak and valley rows of one meter thus
        // give one row with three start values; a segment absent from the batch leaves a null
        // there, and coalesce keeps the record's own reading. The arg call fills all places in one
        // pass, so the %1 it puts back is not taken for a place again.
        return Sql::text<"with saved as (update {Readings} set {Readings.state} = 1, %2 from %1 "
                         "where {Readings}.{Readings.meter} = %3 and {Readings}.{Readings.segment} = %4 "
                         "and coalesce({Readings}.{Readings.previous}, 0) = %5 "
                         "and coalesce({Readings}.{Readings.current}, 0) = %6 "
                         "and coalesce({Readings}.{Readings.state}, 0) = %7 "
                         "and coalesce({Readings}.{Readings.audited}, 0) = %8 "
                         "and coalesce({Readings}.{Readings.paid}, 0) = %9 "
                         "returning {Readings}.{Readings.meter}, %10 as start_column, %11 as start_value), "
                         "moved as (update {Meters} set "
                         "{Meters.start} = coalesce(s.{Meters.start}, {Meters}.{Meters.start}), "
                         "{Meters.peakStart} = coalesce(s.{Meters.peakStart}, {Meters}.{Meters.peakStart}), "
                         "{Meters.valleyStart} = coalesce(s.{Meters.valleyStart}, {Meters}.{Meters.valleyStart}) "
                         "from (select {Readings.meter}, "
                         "max(case when start_column = 0 then start_value end) as {Meters.start}, "
                         "max(case when start_column = 1 then start_value end) as {Meters.peakStart}, "
                         "max(case when start_column = 2 then start_value end) as {Meters.valleyStart} "
                         "from saved group by {Readings.meter}) s where {Meters}.{Meters.number} = s.{Readings.meter} "
                         "returning 1) "
                         "select (select count(*) from saved) as {Written.saved}, "
                         "(select count(*) from moved) as {Written.moved}",
                         Readings, Meters, Written>
            .arg(QStringLiteral("%1"), set.join(QStringLiteral(", ")), columns[0], columns[1], columns[2], columns[3],
                 columns[4], columns[5], columns[6], columns[7], columns[8]);
    }();
    QList<QVariantList> rows;
    rows.reserve(writes.size());
    // Distinct meters, since the statement moves each meter record once: three segments of one
    // meter make three saved rows but one moved record.
    QSet<MeterNumber> meters;
    for (const ReadingWrite& w : writes) {
        rows << w.values.entry.binds() + seenBinds(w.row, w.seen)
                    + QVariantList{startIndex(w.values.startColumn), Sql::bind(w.values.start)};
        meters.insert(w.row.meter());
    }
    qint64 saved = -1, moved = -1;
    Dialect::eachRowOf(db, statement, {}, types, rows, [&](const QSqlQuery& q) {
        const QSqlRecord counts = q.record();
        saved = Sql::get(counts, Written::saved);
        moved = Sql::get(counts, Written::moved);
    });
    // One changed or vanished row refuses the whole batch. The rows that did match are updated by
    // then, so the caller's transaction must be given up.
    if (saved != writes.size()) throw StaleData();
    if (moved != meters.size()) throw DbError(QStringLiteral("有电表没有档案，抄表数据没有保存。"));
}

namespace {

using schema::Areas;

// What a save reads beside the row: the period, the reading area's reader
// and how many sub-meter rows a master meter has.
struct Context {
    COLUMNS(Context)
    COLUMN(period, QString, "current_period", Text)
    COLUMN(reader, QString, "area_reader", Text)
    COLUMN(subMeterRows, qint64, "sub_meter_rows", Integer)
};

// The row with what a save of it depends on, after the period's hold: the
// period itself, the reading area's reader and whether a master meter has
// sub-meter rows. PostgreSQL locks the meter record, then the row, to the
// end of the transaction (the order every writer of a meter and its rows
// keeps); a save of another segment of the meter waits here for this one.
QString contextSelect(QSqlDatabase db)
{
    // The join gives no row when either the meter record or the reading row is missing. Reader and
    // sub-meter count are subqueries, so an area without a reader does not lose the row.
    return Sql::text<"select %1, %2 as {Context.period}, "
                     "(select {Areas.reader} from {Areas} where {Areas.code} = {Readings}.{Readings.area}) as {Context.reader}, "
                     "(select count(*) from {Readings} s where s.{Readings.parent} = {Readings}.{Readings.meter}) "
                     "as {Context.subMeterRows} "
                     "from {Meters} m join {Readings} on {Readings}.{Readings.meter} = m.{Meters.number} "
                     "where {Readings}.{Readings.meter} = ? and {Readings}.{Readings.segment} = ?%3",
                     Readings, Meters, Areas, Context>
        .arg(schema::ReadingRow::selectList(), PeriodGuard::periodColumn(),
             Dialect::forUpdateOf(db, QStringLiteral("m, ") + Readings::table()));
}

// What a master meter's reading subtracts: its sub-meter rows' totals,
// read under their locks (a sub-meter's save under way is waited for).
Decimal subMeterTotal(QSqlDatabase db, const MeterNumber& meter)
{
    using Total = Sql::Row<Readings::total>;
    // Added up here and not with sum(), as PostgreSQL refuses row locks on an aggregate. The fixed
    // order of meter and segment makes two transactions take these locks in the same sequence, so
    // that one waits for the other instead of a deadlock between them.
    Decimal sum;
    for (const Total& r : Sql::read<Total>(db,
                                           Sql::text<"select {Readings.total} from {Readings} where {Readings.parent} = ? "
                                                     "order by {Readings.meter}, {Readings.segment}%1",
                                                     Readings>.arg(Dialect::forUpdate(db)),
                                           Sql::binds(meter)))
        sum += r[Readings::total];
    return sum;
}

// What a flat row's reading is reduced by: the meter's other segments'
// totals. Read after the meter's lock, which their saves take too.
Decimal otherSegmentsTotal(QSqlDatabase db, const MeterNumber& meter)
{
    using Total = Sql::Row<Readings::total>;
    const auto r = Sql::readOne<Total>(db,
                                       Sql::text<"select sum({Readings.total}) as {Readings.total} from {Readings} "
                                                 "where {Readings.meter} = ? and {Readings.segment} <> ?",
                                                 Readings>,
                                       Sql::binds(meter, kFlat));
    return r ? (*r)[Readings::total] : Decimal();
}

// A question nobody can answer counts as answered no, so a save without callbacks gives up.
bool said(const std::function<bool()>& answer) { return answer && answer(); }

// A master meter's register and its month rows: a district's total meter
// (zd_tq_db, tq_db_ds) or a feeder line's (zd_xl_db, xl_db_ds), under one
// name each so that one set of statements serves both.
template <class Register, class Months> struct MasterTables {
    struct Meter : Register {
        static constexpr std::string_view member_ = "Meter";
    };
    struct Month : Months {
        static constexpr std::string_view member_ = "Month";
    };
};

// Refusals and questions come first, then one transaction writes the meter record and the month
// row. The differences are worked out before that transaction, so they hold only because the month
// row is accepted solely with the previous readings in `seen`.
template <class Register, class Months, class Number>
MasterReadingSaved saveMaster(QSqlDatabase db, const Period& period, const Number& number, const MasterSeen& seen,
                              Decimal active, Decimal reactive, Decimal activeAdjustment, Decimal reactiveAdjustment,
                              const std::function<bool()>& rolledOver)
{
    using Meter = typename MasterTables<Register, Months>::Meter;
    using Month = typename MasterTables<Register, Months>::Month;
    refuseNegative(Month::activeCurrent, active);
    refuseNegative(Month::reactiveCurrent, reactive);
    const QString missing = QStringLiteral("没有总表 %1 本期的抄表记录！").arg(number.caption());
    // An early look outside the transaction, so that the operator is not asked about a meter
    // without a row. Both rows are read again under the period's hold.
    if (!Sql::exists(db, Sql::text<"select 1 from {Meter} where {Meter.number} = ?", Meter>, Sql::binds(number)) ||
        !Sql::exists(db, Sql::text<"select 1 from {Month} where {Month.period} = ? and {Month.meter} = ?", Month>,
                     Sql::binds(period, number)))
        throw SaveRefused(missing);

    // Both registers' questions come before anything is held or written,
    // on the previous readings the operator saw.
    std::optional<Decimal> activeDifference, reactiveDifference;
    // A reading of 0 means the register was not read: it gets no difference and no question, and
    // its start reading stays.
    if (active > Decimal()) activeDifference = ReadingDifference(seen.activePrevious, active, rolledOver);
    if (reactive > Decimal()) reactiveDifference = ReadingDifference(seen.reactivePrevious, reactive, rolledOver);
    // A roll-over declined: the lower reading was a slip, and the month row
    // keeps what it had.
    const auto declined = [](std::optional<Decimal> difference, Decimal previous, Decimal typed) {
        return difference && difference->isZero() && (typed - previous).isNegative();
    };
    // One declined register ends the save for both, even when the other was accepted. Nothing has
    // been opened or written by then.
    if (declined(activeDifference, seen.activePrevious, active) ||
        declined(reactiveDifference, seen.reactivePrevious, reactive))
        return {Decimal(), Decimal(), false};

    // The first update below sets a column to itself. It changes no figure, but it locks the month
    // row until the commit and matches only while both previous readings are those the operator
    // saw, so the differences found above still apply.
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // Take the month row as the operator saw it.
    Sql::execExpect(db, 1,
                    Sql::text<"update {Month} set {Month.activePrevious} = {Month.activePrevious} "
                              "where {Month.period} = ? and {Month.meter} = ? "
                              "and coalesce({Month.activePrevious}, 0) = ? and coalesce({Month.reactivePrevious}, 0) = ?",
                              Month>,
                    Sql::binds(period, number, seen.activePrevious, seen.reactivePrevious));
    using Starts = Sql::Row<Meter::activeStart, Meter::reactiveStart>;
    using Figures = Sql::Row<Month::activePrevious, Month::reactivePrevious, Month::multiplier, Month::activeCarried,
                             Month::reactiveCarried>;
    const auto m = Sql::readOne<Starts>(db, Sql::text<"select {columns} from {Meter} where {Meter.number} = ?", Meter, Starts>,
                                        Sql::binds(number));
    const auto row = Sql::readOne<Figures>(
        db, Sql::text<"select {columns} from {Month} where {Month.period} = ? and {Month.meter} = ?", Month, Figures>,
        Sql::binds(period, number));
    if (!m || !row) throw SaveRefused(missing);
    // These begin as the stored start readings, so a register that was not read is written back
    // unchanged.
    Decimal activeStart = (*m)[Meter::activeStart], reactiveStart = (*m)[Meter::reactiveStart];
    const Decimal activePrevious = (*row)[Month::activePrevious], reactivePrevious = (*row)[Month::reactivePrevious];
    const Decimal multiplier = (*row)[Month::multiplier];
    const Decimal activeCarried = (*row)[Month::activeCarried], reactiveCarried = (*row)[Month::reactiveCarried];

    Decimal a, r;
    const Decimal cent = Decimal::fromRaw(Decimal::Unit / 100);
    if (activeDifference) {
        a = *activeDifference * multiplier;
        // A movement too small to count is left for the next period. Previous 100 and typed
        // 100.004: the difference rounds to 0 and is below 0.01, so the start stays 100 and the
        // 0.004 is not lost. With a multiplier of 0, a reading higher by 0.01 or more still moves
        // the start.
        activeStart = a.isZero() && (active - activePrevious) < cent ? activePrevious : active;
    }
    if (reactiveDifference) {
        r = *reactiveDifference * multiplier;
        reactiveStart = r.isZero() && (reactive - reactivePrevious) < cent ? reactivePrevious : reactive;
    }

    Sql::execExpect(db, 1,
                    Sql::text<"update {Meter} set {Meter.activeStart} = ?, {Meter.reactiveStart} = ? "
                              "where {Meter.number} = ?",
                              Meter>,
                    Sql::binds(activeStart, reactiveStart, number), missing);
    using Read = Sql::Row<Month::activeCurrent, Month::reactiveCurrent, Month::activeUsed, Month::reactiveUsed,
                          Month::activeAdjustment, Month::reactiveAdjustment>;
    Read read;
    // The month's current reading takes the start value, not the typed one, so the month row and
    // the meter record agree, also for a register left unread.
    read[Month::activeCurrent] = activeStart;
    read[Month::reactiveCurrent] = reactiveStart;
    // Carried 50, a difference of 12.5 at a multiplier of 40 and an adjustment of -20 make 50 +
    // 500 - 20 = 530. The caller gets 480 back, without the carried amount.
    read[Month::activeUsed] = activeCarried + a + activeAdjustment;
    read[Month::reactiveUsed] = reactiveCarried + r + reactiveAdjustment;
    read[Month::activeAdjustment] = activeAdjustment;
    read[Month::reactiveAdjustment] = reactiveAdjustment;
    Sql::execExpect(db, 1,
                    Sql::text<"update {Month} set {set} where {Month.period} = ? and {Month.meter} = ?", Month, Read>,
                    read.values() + Sql::binds(period, number));
    tx.commit();
    return {a + activeAdjustment, r + reactiveAdjustment};
}

} // namespace

// `current` goes both ways: when a roll-over is declined it is set back to the reading the
// operator saw in the row. A save stopped by an answer returns givenUp; a row changed or missing
// ends in an exception.
ReadingSaved SaveMeterReading(QSqlDatabase db, const Period& period, const MeterSegment& key, const ReadingSeen& seen,
                              Decimal& current, Decimal adjustment, const ReadingAnswers& answers)
{
    refuseNegative(Readings::current, current);
    const MeterNumber& meter = key.meter();
    // `typed` keeps the entered reading apart from `current`, which may be reset. The two answers
    // below live outside the loop, so that a second pass does not ask again.
    const Decimal typed = current;
    bool masterConfirmed = false;
    std::optional<Decimal> difference;
    const QString select = contextSelect(db);
    for (;;) {
        Transaction tx(db, Transaction::Begin::WithNextStatement);
        PeriodGuard::takeShared(db);
        const std::optional<QSqlRecord> found = Sql::record(db, select, Sql::binds(meter, key.segment()));
        if (!found) {
            // The join finds nothing in two cases: a reading row without a meter record, and no
            // reading row at all. This second look gives each its own message.
            if (Sql::exists(db,
                            Sql::text<"select 1 from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?",
                                      Readings>,
                            Sql::binds(meter, key.segment())))
                throw DbError(QStringLiteral("没有电表 %1 的档案").arg(meter.caption()));
            throw StaleData(QStringLiteral("没有电表 %1 %2 的抄表记录，没有保存！").arg(meter.caption(), key.segment()));
        }
        PeriodGuard::check(Sql::get(*found, Context::period), period);
        const schema::ReadingRow row = schema::ReadingRow::fromRecord(*found);
        // Compared on each pass, like the period above, so an answer is not applied to figures
        // that changed while the question stood open.
        if (seenOf(row) != seen) throw StaleData();
        const bool master = kindOf(row.meterType, row.parentMark) == MeterKind::Master;

        // A question is put with nothing held: the transaction is given
        // up, and made again with the answer.
        if ((master && !masterConfirmed) || (!difference && (typed - seen.previous).isNegative())) {
            // The rollback must come before the callbacks: they may wait for the operator, and
            // locks kept that long would hold up other saves. `found` is a copy and stays
            // readable.
            tx.rollback();
            if (master && !masterConfirmed) {
                if (!said(answers.subMetersRead)) return {.givenUp = true};
                if (Sql::get(*found, Context::subMeterRows) == 0) {
                    if (answers.noSubMeters) answers.noSubMeters();
                    return {.givenUp = true};
                }
                masterConfirmed = true;
            }
            if (!difference) {
                difference = ReadingDifference(seen.previous, typed, answers.rolledOver);
                if (difference->isZero() && (typed - seen.previous).isNegative()) {
                    // A roll-over declined: the reading typed was a slip, and
                    // the row keeps the reading it had.
                    current = seen.current;
                    return {.givenUp = true};
                }
            }
            continue;
        }
        if (!difference) difference = ReadingDifference(seen.previous, typed, {});

        ReadingContext context{Sql::get(*found, Context::reader), Decimal(), Decimal()};
        // Read in the same transaction as the write and not before a question, since sub-meters or
        // other segments may be saved while the operator answers.
        if (master) context.subMeterTotal = subMeterTotal(db, meter);
        else if (reducedByOtherSegments(row, current)) context.otherSegments = otherSegmentsTotal(db, meter);
        const ReadingValues v = readingValues(row, context, current, *difference, adjustment, session().OperatorName,
                                              Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
        writeReading(db, key, seen, v);
        tx.commit();
        // These are the stored figures: for a flat row that was read, the adjustment already has
        // the other segments taken off, and for a master it is the negative sub-meter total, not
        // what was typed.
        return {v.entry.consumption, v.entry.adjustment};
    }
}

// The type of the meter number picks the pair of tables, so a district's meter cannot be saved
// against a line's rows; the rules themselves are all in saveMaster.
MasterReadingSaved SaveMasterMeterReading(QSqlDatabase db, const Period& period, const DistrictMeterNumber& number,
                                          const MasterSeen& seen, Decimal active, Decimal reactive,
                                          Decimal activeAdjustment, Decimal reactiveAdjustment,
                                          const std::function<bool()>& rolledOver)
{
    return saveMaster<schema::DistrictMeters, schema::DistrictMonths>(db, period, number, seen, active, reactive,
                                                                      activeAdjustment, reactiveAdjustment, rolledOver);
}

MasterReadingSaved SaveMasterMeterReading(QSqlDatabase db, const Period& period, const LineMeterNumber& number,
                                          const MasterSeen& seen, Decimal active, Decimal reactive,
                                          Decimal activeAdjustment, Decimal reactiveAdjustment,
                                          const std::function<bool()>& rolledOver)
{
    return saveMaster<schema::LineMeters, schema::LineMonths>(db, period, number, seen, active, reactive,
                                                              activeAdjustment, reactiveAdjustment, rolledOver);
}

namespace {
template <class Row> MasterMonthList listed(const QList<Row>& rows)
{
    MasterMonthList out;
    out.titles = Row::names();
    for (const Schema::ColumnInfo* c : Row::columns_) out.decimal << (c->type == Schema::Type::Decimal);
    for (const Row& r : rows) out.rows << r.values();
    return out;
}
} // namespace

MasterMonthList masterMonths(QSqlDatabase db, const Period& period, bool districts)
{
    using schema::DistrictMonths;
    using schema::LineMonths;
    // Only the district list carries the two loss columns. They are also kept by meter, as the
    // pair of figures that saveDistrictLoss compares before it writes.
    if (districts) {
        using D = DistrictMonths;
        using Row = Sql::Row<D::meter, D::meterName, D::multiplier, D::tariff, D::activePrevious, D::activeCurrent,
                             D::reactivePrevious, D::reactiveCurrent, D::activeUsed, D::reactiveUsed, D::activeAdjustment,
                             D::reactiveAdjustment, D::activeLoss, D::reactiveLoss>;
        const QList<Row> rows = Sql::read<Row>(
            db, Sql::text<"select {columns} from {DistrictMonths} where {DistrictMonths.period} = ? order by {DistrictMonths.meter}",
                          DistrictMonths, Row>,
            Sql::binds(period));
        MasterMonthList out = listed(rows);
        for (const Row& r : rows)
            out.losses.insert(r[D::meter], {r[D::activeLoss], r[D::reactiveLoss]});
        return out;
    }
    using L = LineMonths;
    using Row = Sql::Row<L::meter, L::meterName, L::multiplier, L::tariff, L::activePrevious, L::activeCurrent,
                         L::reactivePrevious, L::reactiveCurrent, L::activeUsed, L::reactiveUsed, L::activeAdjustment,
                         L::reactiveAdjustment>;
    return listed(Sql::read<Row>(
        db, Sql::text<"select {columns} from {LineMonths} where {LineMonths.period} = ? order by {LineMonths.meter}", LineMonths,
                      Row>,
        Sql::binds(period)));
}

void saveDistrictLoss(QSqlDatabase db, const Period& period, const DistrictMeterNumber& number, const DistrictLoss& seen,
                      const DistrictLoss& typed)
{
    using schema::DistrictMonths;
    // Values are bound in the order new losses, key, seen losses. coalesce makes a loss that was
    // never entered match a seen loss of 0. When nothing matches, the expectation of one row fails
    // and the commit is not reached.
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // Only over the loss the operator saw: one typed meanwhile on another
    // workstation is not overwritten.
    Sql::execExpect(db, 1,
                    Sql::text<"update {DistrictMonths} set {DistrictMonths.activeLoss} = ?, "
                              "{DistrictMonths.reactiveLoss} = ? where {DistrictMonths.period} = ? "
                              "and {DistrictMonths.meter} = ? and coalesce({DistrictMonths.activeLoss}, 0) = ? "
                              "and coalesce({DistrictMonths.reactiveLoss}, 0) = ?",
                              DistrictMonths>,
                    Sql::binds(typed.active, typed.reactive, period, number, seen.active, seen.reactive));
    tx.commit();
}


namespace {

// A meter segment's consumption over some rows, and how many rows there are.
struct Consumption {
    // The row count is needed beside the sum: no rows at all and rows that add up to 0 must not
    // look the same.
    COLUMNS(Consumption)
    COLUMN(rows, qint64, "row_count", Integer)
    COLUMN(energy, Decimal, "energy", Decimal)
};

// The consumption of a meter segment in a closed period: nothing when the
// period has no rows of it (or no table).
std::optional<Decimal> closedConsumption(QSqlDatabase db, const MeterSegment& row, const Period& period)
{
    // Known once per load of the office: the save looks up no table per reading.
    const QString table = SessionPeriod::historyTableOf(db, History::Kind::Readings, period);
    if (table.isEmpty()) return std::nullopt;
    using Sum = Sql::Row<Consumption::rows, Consumption::energy>;
    const auto q = Sql::readOne<Sum>(db,
                                     Sql::text<"select count(*) as {Consumption.rows}, "
                                               "sum({Readings.total}) as {Consumption.energy} from %1 "
                                               "where {Readings.meter} = ? and {Readings.segment} = ? "
                                               "and {Readings.period} = ?",
                                               Readings, Consumption>.arg(table),
                                     Sql::binds(row.meter(), row.segment(), period));
    if (!q || (*q)[Consumption::rows] == 0) return std::nullopt;
    return (*q)[Consumption::energy];
}

struct Verdict {
    bool asked = false;
    bool normal = false;
};

// Ask when the change from `earlier` to `now` passes a limit.
Verdict compare(Decimal now, Decimal earlier, Decimal upper, Decimal lower, const QString& upperText,
                const QString& lowerText, const std::function<bool(const QString&)>& plausible)
{
    // The change in percent. The 1 added to the divisor keeps an earlier consumption of 0 from
    // dividing by zero and shifts other results slightly: 150 now against 99 earlier gives 51 /
    // 100 * 100 = 51.
    const Decimal x = (now - earlier) / (earlier + Decimal(1)) * Decimal(100);
    QString text;
    if (x > Decimal()) {
        // A change exactly at a limit raises no question: with an upper limit of 50, 50 is quiet
        // and 51 asks. The lower limit is measured against the size of the fall, so a change of
        // -60 goes beyond a lower limit of 50.
        if (x > upper) text = upperText;
    } else if (-x > lower) {
        text = lowerText;
    }
    if (text.isEmpty()) return {};
    const QString question = QStringLiteral("本月电量是%1%2,电量是否正常").arg(now.toString(), text);
    // Without a callback the question counts as asked and answered no.
    return {true, plausible && plausible(question)};
}

} // namespace

// True means that a verdict was written to the log, not that the consumption is normal. The total
// is taken from the stored row, so the reading has to be saved before this is called.
bool PlausibilityCheck(QSqlDatabase db, const MeterSegment& row, const Period& period, const ReadingLimits& limits,
                       const QString& operatorName, const std::function<bool(const QString& question)>& plausible)
{
    using Now = Sql::Row<Readings::customerName, Consumption::rows, Consumption::energy>;
    const auto q = Sql::readOne<Now>(db,
                                     Sql::text<"select max({Readings.customerName}) as {Readings.customerName}, "
                                               "count(*) as {Consumption.rows}, sum({Readings.total}) as {Consumption.energy} "
                                               "from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?",
                                               Readings, Consumption>,
                                     Sql::binds(row.meter(), row.segment()));
    if (!q || (*q)[Consumption::rows] == 0) return false;
    const QString name = (*q)[Readings::customerName];
    const Decimal now = (*q)[Consumption::energy];

    Verdict verdict;
    const auto last = closedConsumption(db, row, period.previous());
    std::optional<Decimal> lastYear;
    if (last) {
        verdict = compare(now, *last, limits.upperLastMonth, limits.lowerLastMonth,
                          QStringLiteral("已经超过了上月上限值"), QStringLiteral("已经小于了上月下限值"), plausible);
        lastYear = closedConsumption(db, row, period.sameMonthLastYear());
        if (lastYear)
            verdict = compare(now, *lastYear, limits.upperLastYear, limits.lowerLastYear,
                              QStringLiteral("已经超过了上年同期上限值"), QStringLiteral("已经小于了上年同期下限值"),
                              plausible);
    }
    if (!verdict.asked) return false;

    using schema::PlausibilityLog;
    using Logged = Sql::Row<PlausibilityLog::meter, PlausibilityLog::customerName, PlausibilityLog::thisMonth,
                            PlausibilityLog::lastMonth, PlausibilityLog::lastYear, PlausibilityLog::operatorName,
                            PlausibilityLog::date, PlausibilityLog::segment, PlausibilityLog::verdict>;
    Logged logged;
    logged[PlausibilityLog::meter] = row.meter();
    logged[PlausibilityLog::customerName] = name;
    logged[PlausibilityLog::thisMonth] = now;
    logged[PlausibilityLog::lastMonth] = last.value_or(Decimal());
    logged[PlausibilityLog::lastYear] = lastYear.value_or(Decimal());
    logged[PlausibilityLog::operatorName] = operatorName;
    logged[PlausibilityLog::date] = Clock::today().toString(QStringLiteral("yyyy-MM"));
    logged[PlausibilityLog::segment] = row.segment();
    logged[PlausibilityLog::verdict] = verdict.normal ? QStringLiteral("正常") : QStringLiteral("异常");
    // Opened only now, when the operator has answered, so that no question waits while the period
    // is held.
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // One verdict per meter, segment and month: the latest takes the place of
    // an earlier one, also of one another workstation is writing this moment
    // (it is waited for, not met as a second row).
    Sql::exec(db, Dialect::upsert(db, PlausibilityLog::table(), Logged::names(), PlausibilityLog::key.names()),
              logged.values());
    tx.commit();
    return true;
}

bool mayEditPreviousReading(QSqlDatabase db, const QString& role)
{
    using schema::MenuRights;
    // Each doubt ends in no: a role without a column, a missing menu row, and a null or 0 in the
    // cell.
    const QString column = Rights::roleColumn(role);
    if (column.isEmpty()) return false;
    const auto r = Sql::record(db,
                               Sql::text<"select %1 from {MenuRights} where {MenuRights.menuTitle} = ?", MenuRights>.arg(
                                   Sql::quoted(column)),
                               Sql::binds(kPreviousReadingRight));
    if (!r) return false;
    const QVariant may = r->value(column);
    return !may.isNull() && may.toInt() != 0;
}

// Changes the previous reading under the period's hold. An unread row gets only the new figure; a
// row read already has its consumption and total worked out again.
void correctPreviousReading(QSqlDatabase db, const Period& period, const MeterSegment& key, const ReadingSeen& seen,
                            Decimal reading, const QString& workstation, const QString& operatorName)
{
    refuseNegative(Readings::previous, reading);
    const MeterNumber& meter = key.meter();
    const QString& segment = key.segment();
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    const auto found = Sql::record(db,
                                   Sql::text<"select %1, coalesce({Readings.consumption}, 0) as {Readings.consumption} "
                                             "from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?%2",
                                             Readings>.arg(schema::ReadingRow::selectList(), Dialect::forUpdate(db)),
                                   Sql::binds(meter, segment));
    if (!found) throw StaleData(QStringLiteral("没有电表 %1 %2 的抄表记录，没有保存！").arg(meter.caption(), segment));
    const schema::ReadingRow row = schema::ReadingRow::fromRecord(*found);
    // The updates below name only the key, so this comparison is what refuses a row changed since
    // the operator saw it.
    if (seenOf(row) != seen) throw StaleData();
    if (row.current.isZero()) {
        Sql::execExpect(db, 1,
                        Sql::text<"update {Readings} set {Readings.previous} = ? "
                                  "where {Readings.meter} = ? and {Readings.segment} = ?",
                                  Readings>,
                        Sql::binds(reading, meter, segment));
    } else {
        // A row read already: its consumption is the reading's difference
        // from the corrected previous reading, and its total follows.
        const Decimal difference = row.current - reading;
        // No roll-over is offered here, unlike in a save: a previous reading above the current one
        // is refused.
        if (difference.isNegative()) throw SaveRefused(kPreviousAboveCurrent);
        const Decimal before = Sql::get(*found, Readings::consumption);
        const Decimal consumption = (row.multiplier * difference.round(2)).round(0);
        using Corrected = Sql::Row<Readings::previous, Readings::consumption, Readings::total>;
        Corrected c;
        c[Readings::previous] = reading;
        c[Readings::consumption] = consumption;
        // Only the consumption inside the total is exchanged; adjustment, carried amount and loss
        // stay in it. Current 150, multiplier 10, previous corrected from 100 to 110: consumption
        // falls from 500 to 400, and a total of 520 becomes 420.
        c[Readings::total] = row.total - before + consumption;
        Sql::execExpect(db, 1,
                        Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ?",
                                  Readings, Corrected>,
                        c.values() + Sql::binds(meter, segment));
    }
    // Logged on the same connection before the commit, so that the correction and its entry are
    // stored together.
    OperationLog::append(db, workstation, operatorName, Clock::now(),
                         QStringLiteral("%1：%2%3 %4 → %5")
                             .arg(kPreviousReadingRight, meter.caption(), segment, row.previous.toString(), reading.toString()));
    tx.commit();
}

// Puts the questions of SaveMeterReading in the same order but saves nothing. The difference it
// returns is the one readingValues takes, so a caller can gather answered rows and hand them to
// writeReadings in one batch.
ReadingAnswered answerReadingQuestions(QSqlDatabase db, const schema::ReadingRow& row, Decimal current,
                                       const ReadingAnswers& answers)
{
    ReadingAnswered out;
    out.current = current;
    if (kindOf(row.meterType, row.parentMark) == MeterKind::Master) {
        if (!said(answers.subMetersRead)) {
            out.goesAhead = false;
            return out;
        }
        const qint64 subRows = Sql::count(db,
                                          Sql::text<"select count(*) as {Counted.rows} from {Readings} "
                                                    "where {Readings.parent} = ?", Readings, Sql::Counted>,
                                          Sql::binds(MeterNumber::fromStored(row.meter)));
        if (subRows == 0) {
            if (answers.noSubMeters) answers.noSubMeters();
            out.goesAhead = false;
            return out;
        }
    }
    out.difference = ReadingDifference(row.previous, current, answers.rolledOver);
    // A roll-over declined: the reading was a slip, and the row stays as it
    // stood, its reading kept (never 0).
    if (out.difference.isZero() && (current - row.previous).isNegative()) out.goesAhead = false;
    return out;
}

// On PostgreSQL the rows stay locked until the caller's transaction ends, so one should be open
// here and last until the master's row is written.
Decimal masterSubMeterTotal(QSqlDatabase db, const MeterNumber& meter) { return subMeterTotal(db, meter); }

bool isMasterReading(const QString& meterType, const QString& parentMark)
{
    return kindOf(meterType, parentMark) == MeterKind::Master;
}

} // namespace Cycle
