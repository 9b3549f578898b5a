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
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace Cycle {

namespace {

enum class MeterKind { Reactive, Ordinary, Master };

MeterKind kindOf(const QString& meterType, const QString& parentMark)
{
    const QString t = meterType.trimmed();
    if (t == QStringLiteral("02") || t == QStringLiteral("04")) return MeterKind::Reactive;
    const QString p = parentMark.trimmed();
    if (p == QStringLiteral("非子母表") || p == QStringLiteral("子表")) return MeterKind::Ordinary;
    return MeterKind::Master;
}

// The start-reading column of the meter record a segment moves on.
QString startColumn(const QString& segment)
{
    if (segment == kPeak) return QStringLiteral("峰表初值");
    if (segment == kValley) return QStringLiteral("谷表初值");
    return QStringLiteral("电表初值");
}

// Whether a reading saved into the row is reduced by the meter's other
// segments' totals: the flat row of a time-of-use meter, when read.
bool reducedByOtherSegments(const schema::ReadingRow& row, Decimal current)
{
    return kindOf(row.meterType, row.parentMark) == MeterKind::Ordinary && row.segment == kFlat && !current.isZero();
}

Decimal pow10(int k)
{
    int64_t v = 1;
    for (int i = 0; i < k; ++i) v *= 10;
    return Decimal(static_cast<long long>(v));
}

} // namespace

Decimal rolledOverDifference(Decimal previous, Decimal current)
{
    const qint64 whole = previous.fix().toInt64();
    const int digits = QString::number(whole < 0 ? -whole : whole).size();
    return current + pow10(digits) - previous;
}

Decimal ReadingDifference(Decimal previous, Decimal current, const std::function<bool()>& rolledOver)
{
    const Decimal d = current - previous;
    if (!d.isNegative()) return d.round(2);
    if (!rolledOver || !rolledOver()) return Decimal();
    return rolledOverDifference(previous, current);
}

namespace {
const QString kSeenColumns =
    QStringLiteral("coalesce(上期抄见, 0) as 上期抄见, coalesce(本期抄见, 0) as 本期抄见, coalesce(抄算标志, 0) as 抄算标志, "
                   "coalesce(审核标志, 0) as 审核标志, coalesce(记账标志, 0) as 记账标志");

ReadingSeen seenOf(const schema::ReadingRow& r) { return {r.previous, r.current, r.state, r.audited, r.paid}; }
}

std::optional<ReadingSeen> readingSeen(QSqlDatabase db, const QString& meter, const QString& segment)
{
    const auto r = Sql::record(db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(kSeenColumns),
                               {meter, segment});
    if (!r) return std::nullopt;
    return ReadingSeen{Decimal::fromStored(r->value(QStringLiteral("上期抄见"))),
                       Decimal::fromStored(r->value(QStringLiteral("本期抄见"))), r->value(QStringLiteral("抄算标志")).toInt(),
                       r->value(QStringLiteral("审核标志")).toInt(), r->value(QStringLiteral("记账标志")).toInt()};
}

bool readingAsks(const QString& meterType, const QString& parentMark, Decimal previous, Decimal current)
{
    return kindOf(meterType, parentMark) == MeterKind::Master || (current - previous).isNegative();
}

ReadingValues readingValues(const schema::ReadingRow& row, const ReadingContext& context, Decimal current,
                            Decimal difference, Decimal adjustment, const QString& operatorName, const QString& today)
{
    const MeterKind kind = kindOf(row.meterType, row.parentMark);
    ReadingValues v;
    schema::ReadingEntry& e = v.entry;
    e.current = current;
    e.consumption = (row.multiplier * difference).round(0);
    e.adjustment = adjustment;
    bool roundTotal = kind != MeterKind::Master;
    if (kind == MeterKind::Master) {
        e.adjustment = (-context.subMeterTotal).round(0);
    } else if (reducedByOtherSegments(row, current)) {
        // The flat row carries the peak and valley rows' totals as a
        // reduction kept apart from the operator's adjustment.
        e.adjustment = (adjustment - context.otherSegments).round(0);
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
    v.startColumn = kind == MeterKind::Reactive ? QStringLiteral("电表初值") : startColumn(row.segment);
    return v;
}

void writeReading(QSqlDatabase db, const QString& meter, const QString& segment, const ReadingSeen& seen,
                  const ReadingValues& v)
{
    // The row only as it was read: a row changed meanwhile is refused.
    const QString where = QStringLiteral(
        "where 电表编号 = ? and 峰平谷 = ? and coalesce(上期抄见, 0) = ? and coalesce(本期抄见, 0) = ? "
        "and coalesce(抄算标志, 0) = ? and coalesce(审核标志, 0) = ? and coalesce(记账标志, 0) = ?");
    QVariantList binds = v.entry.binds();
    binds << meter << segment << seen.previous.toVariant() << seen.current.toVariant() << seen.state << seen.audited
          << seen.paid;
    const QString rowUpdate = QStringLiteral("update yh_dbdf set %1 %2").arg(schema::ReadingEntry::assignments(), where);
    const QString meterUpdate =
        QStringLiteral("update yh_jbxx_db set %1 = ? where 电表编号 = ?").arg(Sql::quoted(v.startColumn));
    const QString noMeter = QStringLiteral("没有电表 %1 的档案").arg(meter);
    if (Dialect::writesInOneStatement(db)) {
        // Row and meter record in one statement; the meter moves on only
        // with its row.
        binds << v.start.toVariant() << meter;
        const auto r = Sql::record(
            db,
            QStringLiteral("with saved as (%1 returning 1), moved as (%2 and exists (select 1 from saved) returning 1) "
                           "select (select count(*) from saved) as saved_rows, (select count(*) from moved) as moved_rows")
                .arg(rowUpdate, meterUpdate),
            binds);
        if (!r || r->value(QStringLiteral("saved_rows")).toInt() != 1) throw StaleData();
        if (r->value(QStringLiteral("moved_rows")).toInt() != 1) throw DbError(noMeter);
        return;
    }
    Sql::execExpect(db, 1, rowUpdate, binds);
    if (Sql::exec(db, meterUpdate, {v.start.toVariant(), meter}) != 1) throw DbError(noMeter);
}

void writeReadings(QSqlDatabase db, const QList<ReadingWrite>& writes)
{
    if (writes.isEmpty()) return;
    if (!Dialect::writesInOneStatement(db)) {
        for (const ReadingWrite& w : writes) writeReading(db, w.meter, w.segment, w.seen, w.values);
        return;
    }
    // Every row as it was read, its new figures, then its meter's start
    // readings: a meter moves on only with its rows, each start column from
    // the segment that owns it.
    const QStringList written = schema::ReadingEntry::columns();
    const int n = int(written.size());
    QString types;
    QStringList set;
    for (int i = 0; i < n; ++i) {
        types += schema::ReadingEntry::isText(i) ? u'T' : u'N';
        set << QStringLiteral("%1 = v.column%2").arg(written[i]).arg(i + 1);
    }
    types += QStringLiteral("TTNNNNNTN");
    auto col = [n](int k) { return QStringLiteral("v.column%1").arg(n + k); };
    QList<QVariantList> rows;
    rows.reserve(writes.size());
    QSet<QString> meters;
    for (const ReadingWrite& w : writes) {
        QVariantList r = w.values.entry.binds();
        r << w.meter << w.segment << w.seen.previous.toVariant() << w.seen.current.toVariant() << w.seen.state
          << w.seen.audited << w.seen.paid << w.values.startColumn << w.values.start.toVariant();
        rows << r;
        meters.insert(w.meter);
    }
    QStringList starts, sets;
    for (const char* c : {"电表初值", "峰表初值", "谷表初值"}) {
        const QString name = QString::fromUtf8(c);
        starts << QStringLiteral("max(case when 列 = '%1' then 初值 end) as %1").arg(name);
        sets << QStringLiteral("%1 = coalesce(s.%1, yh_jbxx_db.%1)").arg(name);
    }
    // The rows' source stays %1 for eachRowOf.
    const QString statement =
        QStringLiteral("with saved as (update yh_dbdf set 抄算标志 = 1, ") + set.join(QStringLiteral(", "))
        + QStringLiteral(" from %1 where yh_dbdf.电表编号 = ") + col(1) + QStringLiteral(" and yh_dbdf.峰平谷 = ") + col(2)
        + QStringLiteral(" and coalesce(yh_dbdf.上期抄见, 0) = ") + col(3)
        + QStringLiteral(" and coalesce(yh_dbdf.本期抄见, 0) = ") + col(4)
        + QStringLiteral(" and coalesce(yh_dbdf.抄算标志, 0) = ") + col(5)
        + QStringLiteral(" and coalesce(yh_dbdf.审核标志, 0) = ") + col(6)
        + QStringLiteral(" and coalesce(yh_dbdf.记账标志, 0) = ") + col(7)
        + QStringLiteral(" returning yh_dbdf.电表编号, ") + col(8) + QStringLiteral(" as 列, ") + col(9)
        + QStringLiteral(" as 初值), ")
        + QStringLiteral("moved as (update yh_jbxx_db set ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" from (select 电表编号, ") + starts.join(QStringLiteral(", "))
        + QStringLiteral(" from saved group by 电表编号) s where yh_jbxx_db.电表编号 = s.电表编号 returning 1) "
                         "select (select count(*) from saved) as saved_rows, (select count(*) from moved) as moved_rows");
    qint64 saved = -1, moved = -1;
    Dialect::eachRowOf(db, statement, {}, types, rows, [&](const QSqlQuery& q) {
        saved = q.value(QStringLiteral("saved_rows")).toLongLong();
        moved = q.value(QStringLiteral("moved_rows")).toLongLong();
    });
    if (saved != writes.size()) throw StaleData();
    if (moved != meters.size()) throw DbError(QStringLiteral("有电表没有档案，抄表数据没有保存。"));
}

namespace {

// The row with what a save of it depends on, after the period's hold: the
// period itself, the reading area's reader and whether a master meter has
// sub-meter rows. PostgreSQL locks the meter record, then the row, to the
// end of the transaction (the order every writer of a meter and its rows
// keeps); a save of another segment of the meter waits here for this one.
QString contextSelect(QSqlDatabase db)
{
    return QStringLiteral("select %1, %2 as 营业期当前, "
                          "(select 抄表员 from zd_pq where 片区编号 = yh_dbdf.自编号) as 片区抄表员, "
                          "(select count(*) from yh_dbdf s where s.母表编号 = yh_dbdf.电表编号) as 分表行数 "
                          "from yh_jbxx_db m join yh_dbdf on yh_dbdf.电表编号 = m.电表编号 "
                          "where yh_dbdf.电表编号 = ? and yh_dbdf.峰平谷 = ?%3")
        .arg(schema::ReadingRow::selectList(), PeriodGuard::periodColumn(),
             Dialect::forUpdateOf(db, QStringLiteral("m, yh_dbdf")));
}

// What a master meter's reading subtracts: its sub-meter rows' totals,
// read under their locks (a sub-meter's save under way is waited for).
Decimal subMeterTotal(QSqlDatabase db, const QString& meter)
{
    Decimal sum;
    for (const QVariantList& r :
         Sql::rows(db, QStringLiteral("select 合计电量 from yh_dbdf where 母表编号 = ? order by 电表编号, 峰平谷%1")
                           .arg(Dialect::forUpdate(db)),
                   {meter}))
        sum += Decimal::fromStored(r.value(0));
    return sum;
}

// What a flat row's reading is reduced by: the meter's other segments'
// totals. Read after the meter's lock, which their saves take too.
Decimal otherSegmentsTotal(QSqlDatabase db, const QString& meter)
{
    return Decimal::fromStored(
        GetScalar(db, QStringLiteral("select sum(合计电量) from yh_dbdf where 电表编号 = ? and 峰平谷 <> ?"), {meter, kFlat}));
}

bool said(const std::function<bool()>& answer) { return answer && answer(); }

} // namespace

ReadingSaved SaveMeterReading(QSqlDatabase db, const QString& period, const QString& meter, const ReadingSeen& seen,
                              Decimal& current, Decimal adjustment, const QString& segment, const ReadingAnswers& answers)
{
    const Decimal typed = current;
    bool masterConfirmed = false;
    std::optional<Decimal> difference;
    const QString select = contextSelect(db);
    for (;;) {
        Transaction tx(db);
        PeriodGuard::takeShared(db);
        const std::optional<QSqlRecord> found = Sql::record(db, select, {meter, segment});
        if (!found) {
            if (Sql::exists(db, QStringLiteral("select 1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?"), {meter, segment}))
                throw DbError(QStringLiteral("没有电表 %1 的档案").arg(meter));
            throw StaleData(QStringLiteral("没有电表 %1 %2 的抄表记录，没有保存！").arg(meter, segment));
        }
        PeriodGuard::check(found->value(QStringLiteral("营业期当前")), period);
        const schema::ReadingRow row = schema::ReadingRow::fromRecord(*found);
        if (seenOf(row) != seen) throw StaleData();
        const bool master = kindOf(row.meterType, row.parentMark) == MeterKind::Master;

        // A question is put with nothing held: the transaction is given
        // up, and made again with the answer.
        if ((master && !masterConfirmed) || (!difference && (typed - seen.previous).isNegative())) {
            tx.rollback();
            if (master && !masterConfirmed) {
                if (!said(answers.subMetersRead)) return {};
                if (found->value(QStringLiteral("分表行数")).toLongLong() == 0) {
                    if (answers.noSubMeters) answers.noSubMeters();
                    return {};
                }
                masterConfirmed = true;
            }
            if (!difference) difference = ReadingDifference(seen.previous, typed, answers.rolledOver);
            continue;
        }
        if (!difference) difference = ReadingDifference(seen.previous, typed, {});
        if (difference->isZero() && seen.previous != typed) current = Decimal(); // a roll-over declined

        ReadingContext context{found->value(QStringLiteral("片区抄表员")).toString(), Decimal(), Decimal()};
        if (master) context.subMeterTotal = subMeterTotal(db, meter);
        else if (reducedByOtherSegments(row, current)) context.otherSegments = otherSegmentsTotal(db, meter);
        const ReadingValues v = readingValues(row, context, current, *difference, adjustment, session().OperatorName,
                                              Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
        writeReading(db, meter, segment, seen, v);
        tx.commit();
        return {v.entry.consumption, v.entry.adjustment};
    }
}

MasterReadingSaved SaveMasterMeterReading(QSqlDatabase db, const QString& period, const QString& number,
                                          const MasterSeen& seen, Decimal active, Decimal reactive,
                                          Decimal activeAdjustment, Decimal reactiveAdjustment,
                                          const std::function<bool()>& rolledOver)
{
    const bool district = number.size() == OrgCode::kDistrictMeterWidth;
    const QString meters = district ? QStringLiteral("zd_tq_db") : QStringLiteral("zd_xl_db");
    const QString months = district ? QStringLiteral("tq_db_ds") : QStringLiteral("xl_db_ds");
    const QString key = district ? QStringLiteral("台区电表编号") : QStringLiteral("线路电表编号");
    const QString missing = QStringLiteral("没有总表 %1 本期的抄表记录！").arg(number);
    if (!Sql::exists(db, QStringLiteral("select 1 from %1 where %2 = ?").arg(meters, key), {number}) ||
        !Sql::exists(db, QStringLiteral("select 1 from %1 where 年月 = ? and %2 = ?").arg(months, key), {period, number}))
        throw SaveRefused(missing);

    // Both registers' questions come before anything is held or written,
    // on the previous readings the operator saw.
    std::optional<Decimal> activeDifference, reactiveDifference;
    if (active > Decimal()) activeDifference = ReadingDifference(seen.activePrevious, active, rolledOver);
    if (reactive > Decimal()) reactiveDifference = ReadingDifference(seen.reactivePrevious, reactive, rolledOver);

    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // Take the month row as the operator saw it.
    Sql::execExpect(db, 1,
                    QStringLiteral("update %1 set 有功上期抄见 = 有功上期抄见 where 年月 = ? and %2 = ? "
                                   "and coalesce(有功上期抄见, 0) = ? and coalesce(无功上期抄见, 0) = ?")
                        .arg(months, key),
                    {period, number, seen.activePrevious.toVariant(), seen.reactivePrevious.toVariant()});
    const auto m = Sql::record(db, QStringLiteral("select 有功初值, 无功初值 from %1 where %2 = ?").arg(meters, key), {number});
    const auto row = Sql::record(db,
                                 QStringLiteral("select 有功上期抄见, 无功上期抄见, 倍率, 有功换表电量, 无功换表电量 "
                                                "from %1 where 年月 = ? and %2 = ?")
                                     .arg(months, key),
                                 {period, number});
    if (!m || !row) throw SaveRefused(missing);
    const auto decimal = [](const QSqlRecord& r, const char16_t* column) {
        return Decimal::fromStored(r.value(QString::fromUtf16(column)));
    };
    Decimal activeStart = decimal(*m, u"有功初值"), reactiveStart = decimal(*m, u"无功初值");
    const Decimal activePrevious = decimal(*row, u"有功上期抄见"), reactivePrevious = decimal(*row, u"无功上期抄见");
    const Decimal multiplier = decimal(*row, u"倍率");
    const Decimal activeCarried = decimal(*row, u"有功换表电量"), reactiveCarried = decimal(*row, u"无功换表电量");

    Decimal a, r;
    const Decimal cent = Decimal::fromRaw(Decimal::Unit / 100);
    if (activeDifference) {
        a = *activeDifference * multiplier;
        activeStart = a.isZero() && (active - activePrevious) < cent ? activePrevious : active;
    }
    if (reactiveDifference) {
        r = *reactiveDifference * multiplier;
        reactiveStart = r.isZero() && (reactive - reactivePrevious) < cent ? reactivePrevious : reactive;
    }

    Sql::execExpect(db, 1, QStringLiteral("update %1 set 有功初值 = ?, 无功初值 = ? where %2 = ?").arg(meters, key),
                    {activeStart.toVariant(), reactiveStart.toVariant(), number}, missing);
    Sql::execExpect(db, 1,
                    QStringLiteral("update %1 set 有功本期抄见 = ?, 无功本期抄见 = ?, 有功用电量 = ?, 无功用电量 = ?, "
                                   "有功加减电量 = ?, 无功加减电量 = ? where 年月 = ? and %2 = ?")
                        .arg(months, key),
                    {activeStart.toVariant(), reactiveStart.toVariant(), (activeCarried + a + activeAdjustment).toVariant(),
                     (reactiveCarried + r + reactiveAdjustment).toVariant(), activeAdjustment.toVariant(),
                     reactiveAdjustment.toVariant(), period, number});
    tx.commit();
    return {a + activeAdjustment, r + reactiveAdjustment};
}

void saveDistrictLoss(QSqlDatabase db, const QString& period, const QString& number, const DistrictLoss& seen,
                      const DistrictLoss& typed)
{
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // Only over the loss the operator saw: one typed meanwhile on another
    // workstation is not overwritten.
    Sql::execExpect(db, 1,
                    QStringLiteral("update tq_db_ds set 有功变损 = ?, 无功变损 = ? where 年月 = ? and 台区电表编号 = ? "
                                   "and coalesce(有功变损, 0) = ? and coalesce(无功变损, 0) = ?"),
                    {typed.active.toVariant(), typed.reactive.toVariant(), period, number, seen.active.toVariant(),
                     seen.reactive.toVariant()});
    tx.commit();
}


namespace {

// The consumption of a meter segment in a closed period: nothing when the
// period has no rows of it (or no table).
std::optional<Decimal> closedConsumption(QSqlDatabase db, const QString& meter, const QString& segment,
                                         const QString& period)
{
    // Known once per load of the office: the save looks up no table per reading.
    const QString table = SessionPeriod::historyTableOf(db, History::Kind::Readings, period);
    if (table.isEmpty()) return std::nullopt;
    const auto q = Sql::record(db,
                               QStringLiteral("select count(*) as 行数, sum(合计电量) as 电量 from %1 "
                                              "where 电表编号 = ? and 峰平谷 = ? and 营业期 = ?")
                                   .arg(table),
                               {meter, segment, period});
    if (!q || q->value(QStringLiteral("行数")).toLongLong() == 0) return std::nullopt;
    return Decimal::fromStored(q->value(QStringLiteral("电量")));
}

struct Verdict {
    bool asked = false;
    bool normal = false;
};

// Ask when the change from `earlier` to `now` passes a limit.
Verdict compare(Decimal now, Decimal earlier, Decimal upper, Decimal lower, const QString& upperText,
                const QString& lowerText, const std::function<bool(const QString&)>& plausible)
{
    const Decimal x = (now - earlier) / (earlier + Decimal(1)) * Decimal(100);
    QString text;
    if (x > Decimal()) {
        if (x > upper) text = upperText;
    } else if (-x > lower) {
        text = lowerText;
    }
    if (text.isEmpty()) return {};
    const QString question = QStringLiteral("本月电量是%1%2,电量是否正常").arg(now.toString(), text);
    return {true, plausible && plausible(question)};
}

} // namespace

bool PlausibilityCheck(QSqlDatabase db, const QString& meter, const QString& segment, const QString& period,
                       const ReadingLimits& limits, const QString& operatorName,
                       const std::function<bool(const QString& question)>& plausible)
{
    const auto q = Sql::record(db,
                               QStringLiteral("select max(用户名称) as 用户名称, count(*) as 行数, sum(合计电量) as 电量 "
                                              "from yh_dbdf where 电表编号 = ? and 峰平谷 = ?"),
                               {meter, segment});
    if (!q || q->value(QStringLiteral("行数")).toLongLong() == 0) return false;
    const QString name = q->value(QStringLiteral("用户名称")).toString();
    const Decimal now = Decimal::fromStored(q->value(QStringLiteral("电量")));

    Verdict verdict;
    const auto last = closedConsumption(db, meter, segment, Period::fromText(period).previous().text());
    std::optional<Decimal> lastYear;
    if (last) {
        verdict = compare(now, *last, limits.upperLastMonth, limits.lowerLastMonth,
                          QStringLiteral("已经超过了上月上限值"), QStringLiteral("已经小于了上月下限值"), plausible);
        lastYear = closedConsumption(db, meter, segment, Period::fromText(period).sameMonthLastYear().text());
        if (lastYear)
            verdict = compare(now, *lastYear, limits.upperLastYear, limits.lowerLastYear,
                              QStringLiteral("已经超过了上年同期上限值"), QStringLiteral("已经小于了上年同期下限值"),
                              plausible);
    }
    if (!verdict.asked) return false;

    const QString month = Clock::today().toString(QStringLiteral("yyyy-MM"));
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // One verdict per meter, segment and month: the latest takes the place of
    // an earlier one, also of one another workstation is writing this moment
    // (it is waited for, not met as a second row).
    Sql::exec(db,
              Dialect::upsert(db, QStringLiteral("hmd"),
                              {QStringLiteral("电表编号"), QStringLiteral("用户名称"), QStringLiteral("本月电量"),
                               QStringLiteral("上月电量"), QStringLiteral("上年同期电量"), QStringLiteral("操作员"),
                               QStringLiteral("日期"), QStringLiteral("峰平谷"), QStringLiteral("结论")},
                              {QStringLiteral("电表编号"), QStringLiteral("峰平谷"), QStringLiteral("日期")}),
              {meter, name, now.toVariant(), last.value_or(Decimal()).toVariant(),
               lastYear.value_or(Decimal()).toVariant(), operatorName, month, segment,
               verdict.normal ? QStringLiteral("正常") : QStringLiteral("异常")});
    tx.commit();
    return true;
}

bool mayEditPreviousReading(QSqlDatabase db, const QString& role)
{
    const QString column = Rights::roleColumn(role);
    if (column.isEmpty()) return false;
    const auto r = Sql::record(db, QStringLiteral("select %1 as 可以 from czyqx where 菜单标题 = ?").arg(Sql::quoted(column)),
                               {kPreviousReadingRight});
    return r && !r->value(QStringLiteral("可以")).isNull() && r->value(QStringLiteral("可以")).toInt() != 0;
}

void correctPreviousReading(QSqlDatabase db, const QString& period, const QString& meter, const QString& segment,
                            const ReadingSeen& seen, Decimal reading, const QString& workstation,
                            const QString& operatorName)
{
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    const auto found = Sql::record(db,
                                   QStringLiteral("select %1, coalesce(用电量, 0) as 用电量 from yh_dbdf "
                                                  "where 电表编号 = ? and 峰平谷 = ?%2")
                                       .arg(schema::ReadingRow::selectList(), Dialect::forUpdate(db)),
                                   {meter, segment});
    if (!found) throw StaleData(QStringLiteral("没有电表 %1 %2 的抄表记录，没有保存！").arg(meter, segment));
    const schema::ReadingRow row = schema::ReadingRow::fromRecord(*found);
    if (seenOf(row) != seen) throw StaleData();
    if (row.current.isZero()) {
        Sql::execExpect(db, 1, QStringLiteral("update yh_dbdf set 上期抄见 = ? where 电表编号 = ? and 峰平谷 = ?"),
                        {reading.toVariant(), meter, segment});
    } else {
        // A row read already: its consumption is the reading's difference
        // from the corrected previous reading, and its total follows.
        const Decimal difference = row.current - reading;
        if (difference.isNegative()) throw SaveRefused(kPreviousAboveCurrent);
        const Decimal before = Decimal::fromStored(found->value(QStringLiteral("用电量")));
        const Decimal consumption = (row.multiplier * difference.round(2)).round(0);
        Sql::execExpect(db, 1,
                        QStringLiteral("update yh_dbdf set 上期抄见 = ?, 用电量 = ?, 合计电量 = ? "
                                       "where 电表编号 = ? and 峰平谷 = ?"),
                        {reading.toVariant(), consumption.toVariant(), (row.total - before + consumption).toVariant(),
                         meter, segment});
    }
    OperationLog::append(db, workstation, operatorName, Clock::now(),
                         QStringLiteral("%1：%2%3 %4 → %5")
                             .arg(kPreviousReadingRight, meter, segment, row.previous.toString(), reading.toString()));
    tx.commit();
}

} // namespace Cycle
