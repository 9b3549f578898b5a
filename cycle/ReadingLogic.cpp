#include "ReadingLogic.h"
#include "Period.h"
#include "Clock.h"
#include "DbErrors.h"
#include "History.h"
#include "OperationLog.h"
#include "Prompt.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Rights.h"
#include "Session.h"
#include "Sql.h"
#include <QSqlQuery>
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

Decimal ReadingDifference(Decimal previous, Decimal current)
{
    const Decimal d = current - previous;
    if (!d.isNegative()) return d.round(2);
    const auto a = Prompt::show(QStringLiteral("本月抄见小于上月电见,电表是否翻转"), QStringLiteral("提示"),
                                Prompt::Icon::None, Prompt::Buttons::OkCancel);
    if (a != Prompt::Answer::Ok) return Decimal();
    return rolledOverDifference(previous, current);
}

namespace {
const QString kSeenColumns =
    QStringLiteral("coalesce(上期抄见, 0), coalesce(本期抄见, 0), coalesce(抄算标志, 0), coalesce(审核标志, 0), "
                   "coalesce(记账标志, 0)");
}

std::optional<ReadingSeen> readingSeen(QSqlDatabase db, const QString& meter, const QString& segment)
{
    const auto r = Sql::row(db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(kSeenColumns),
                            {meter, segment});
    if (!r) return std::nullopt;
    return ReadingSeen{Decimal::fromStored(r->value(0)), Decimal::fromStored(r->value(1)), r->value(2).toInt(),
                       r->value(3).toInt(), r->value(4).toInt()};
}

bool readingAsks(const QString& meterType, const QString& parentMark, Decimal previous, Decimal current)
{
    return kindOf(meterType, parentMark) == MeterKind::Master || (current - previous).isNegative();
}

SinglePair SaveMeterReading(QSqlDatabase db, const QString& period, const QString& meter, const ReadingSeen& seen,
                            Decimal& current, Decimal adjustment, const QString& segment)
{
    // The questions first, on what the operator saw; nothing is held while
    // they wait for an answer.
    const auto kindRow = Sql::row(db, QStringLiteral("select 电表类型, 是否子母表 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?"),
                                  {meter, segment});
    if (!kindRow) throw StaleData(QStringLiteral("没有电表 %1 %2 的抄表记录，没有保存！").arg(meter, segment));
    if (kindOf(kindRow->value(0).toString(), kindRow->value(1).toString()) == MeterKind::Master) {
        const auto a = Prompt::show(QStringLiteral("这是一个总表，你确认它下属的分表都抄了吗"), QStringLiteral("重要提示"),
                                    Prompt::Icon::Question, Prompt::Buttons::OkCancel);
        if (a != Prompt::Answer::Ok) return {};
        if (!Sql::exists(db, QStringLiteral("select 1 from yh_dbdf where 母表编号 = ?"), {meter})) {
            Prompt::info(QStringLiteral("该总表下属的分表没有抄，请重试"));
            return {};
        }
    }
    const Decimal d = ReadingDifference(seen.previous, current);
    if (d.isZero() && seen.previous != current) current = Decimal();

    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // Take the row, only as the operator saw it: the update waits for a save
    // of it under way elsewhere and then finds it changed.
    Sql::execExpect(db, 1,
                    QStringLiteral("update yh_dbdf set 抄算标志 = 1 where 电表编号 = ? and 峰平谷 = ? and coalesce(上期抄见, 0) = ? "
                                   "and coalesce(本期抄见, 0) = ? and coalesce(抄算标志, 0) = ? and coalesce(审核标志, 0) = ? "
                                   "and coalesce(记账标志, 0) = ?"),
                    {meter, segment, seen.previous.toVariant(), seen.current.toVariant(), seen.state, seen.audited,
                     seen.paid});
    const std::optional<QVariantList> row =
        Sql::row(db,
                 QStringLiteral("select 电表类型, 是否子母表, 倍率, 换表电量, 变损电量, 上期抄见, "
                                "(select 抄表员 from zd_pq where 片区编号 = yh_dbdf.自编号) "
                                "from yh_dbdf where 电表编号 = ? and 峰平谷 = ?"),
                 {meter, segment});
    if (!row) throw StaleData();
    const MeterKind kind = kindOf(row->value(0).toString(), row->value(1).toString());
    const Decimal multiplier = Decimal::fromStored(row->value(2));
    const Decimal carried = Decimal::fromStored(row->value(3));
    const Decimal loss = Decimal::fromStored(row->value(4));
    const Decimal storedPrevious = Decimal::fromStored(row->value(5));
    const QString reader = row->value(6).toString(); // the reader of the meter's area
    if (kind != kindOf(kindRow->value(0).toString(), kindRow->value(1).toString())) throw StaleData();

    const Decimal consumption = (multiplier * d).round(0);
    Decimal billedAdjustment = adjustment;
    Decimal reduction;
    bool roundTotal = kind != MeterKind::Master;
    if (kind == MeterKind::Master) {
        const auto s = Sql::row(db, QStringLiteral("select sum(合计电量) from yh_dbdf where 母表编号 = ?"), {meter});
        const Decimal subTotal = s ? Decimal::fromStored(s->value(0)) : Decimal();
        billedAdjustment = (-subTotal).round(0);
    } else if (kind == MeterKind::Ordinary && segment == kFlat && !current.isZero()) {
        const auto s = Sql::row(db, QStringLiteral("select sum(合计电量) from yh_dbdf where 电表编号 = ? and 峰平谷 <> ?"),
                                {meter, kFlat});
        const Decimal others = s ? Decimal::fromStored(s->value(0)) : Decimal();
        billedAdjustment = (adjustment - others).round(0);
        reduction = adjustment - billedAdjustment;
        roundTotal = false;
    }
    Decimal total = consumption + billedAdjustment + carried + loss;
    if (roundTotal) total = total.round(0);

    const QString today = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    Sql::execExpect(db, 1,
                    QStringLiteral("update yh_dbdf set 抄算标志 = 1, 本期抄见 = ?, 用电量 = ?, 加减电量 = ?, 峰谷扣减 = ?, "
                                   "合计电量 = ?, 录入员 = ?, 录入日期 = ?, 抄表员 = ?, 抄表日期 = ? "
                                   "where 电表编号 = ? and 峰平谷 = ?"),
                    {current.toVariant(), consumption.toVariant(), billedAdjustment.toVariant(), reduction.toVariant(),
                     total.toVariant(), session().OperatorName, today, reader, today, meter, segment});

    // The meter's start reading for the next period: the new reading, or
    // the row's own start when nothing was read.
    const Decimal start = current.isZero() ? storedPrevious : current;
    const QString column = kind == MeterKind::Reactive ? QStringLiteral("电表初值") : startColumn(segment);
    const int n = Sql::exec(db, QStringLiteral("update yh_jbxx_db set %1 = ? where 电表编号 = ?").arg(Sql::quoted(column)),
                            {start.toVariant(), meter});
    if (n != 1) throw DbError(QStringLiteral("没有电表 %1 的档案").arg(meter));
    tx.commit();
    return {consumption, billedAdjustment};
}

SinglePair SaveMasterMeterReading(QSqlDatabase db, const QString& period, const QString& number, const MasterSeen& seen,
                                  Decimal active, Decimal reactive, Decimal activeAdjustment,
                                  Decimal reactiveAdjustment)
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
    if (active > Decimal()) activeDifference = ReadingDifference(seen.activePrevious, active);
    if (reactive > Decimal()) reactiveDifference = ReadingDifference(seen.reactivePrevious, reactive);

    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // Take the month row as the operator saw it.
    Sql::execExpect(db, 1,
                    QStringLiteral("update %1 set 有功上期抄见 = 有功上期抄见 where 年月 = ? and %2 = ? "
                                   "and coalesce(有功上期抄见, 0) = ? and coalesce(无功上期抄见, 0) = ?")
                        .arg(months, key),
                    {period, number, seen.activePrevious.toVariant(), seen.reactivePrevious.toVariant()});
    const auto m = Sql::row(db, QStringLiteral("select 有功初值, 无功初值 from %1 where %2 = ?").arg(meters, key), {number});
    const auto row = Sql::row(db,
                              QStringLiteral("select 有功上期抄见, 无功上期抄见, 倍率, 有功换表电量, 无功换表电量 "
                                             "from %1 where 年月 = ? and %2 = ?")
                                  .arg(months, key),
                              {period, number});
    if (!m || !row) throw SaveRefused(missing);
    Decimal activeStart = Decimal::fromStored(m->value(0)), reactiveStart = Decimal::fromStored(m->value(1));
    const Decimal activePrevious = Decimal::fromStored(row->value(0)), reactivePrevious = Decimal::fromStored(row->value(1));
    const Decimal multiplier = Decimal::fromStored(row->value(2));
    const Decimal activeCarried = Decimal::fromStored(row->value(3)), reactiveCarried = Decimal::fromStored(row->value(4));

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

void saveDistrictLoss(QSqlDatabase db, const QString& period, const QString& number, Decimal active, Decimal reactive)
{
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    Sql::execExpect(db, 1, QStringLiteral("update tq_db_ds set 有功变损 = ?, 无功变损 = ? where 年月 = ? and 台区电表编号 = ?"),
                    {active.toVariant(), reactive.toVariant(), period, number});
    tx.commit();
}


namespace {

// The consumption of a meter segment in a closed period: nothing when the
// period has no rows of it (or no table).
std::optional<Decimal> closedConsumption(QSqlDatabase db, const QString& meter, const QString& segment,
                                         const QString& period)
{
    const QString table = History::tableForReading(db, History::Kind::Readings, period);
    if (table.isEmpty()) return std::nullopt;
    const auto q = Sql::row(db,
                            QStringLiteral("select count(*), sum(合计电量) from %1 "
                                           "where 电表编号 = ? and 峰平谷 = ? and 营业期 = ?")
                                .arg(table),
                            {meter, segment, period});
    if (!q || q->value(0).toLongLong() == 0) return std::nullopt;
    return Decimal::fromStored(q->value(1));
}

struct Verdict {
    bool asked = false;
    bool normal = false;
};

// Ask when the change from `earlier` to `now` passes a limit.
Verdict compare(Decimal now, Decimal earlier, Decimal upper, Decimal lower, const QString& upperText,
                const QString& lowerText)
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
    const bool yes = Prompt::show(question, QStringLiteral("提示"), Prompt::Icon::None, Prompt::Buttons::YesNo) ==
                     Prompt::Answer::Yes;
    return {true, yes};
}

} // namespace

bool PlausibilityCheck(QSqlDatabase db, const QString& meter, const QString& segment, const QString& period,
                       const ReadingLimits& limits, const QString& operatorName)
{
    const auto q = Sql::row(db,
                            QStringLiteral("select max(用户名称), count(*), sum(合计电量) from yh_dbdf "
                                           "where 电表编号 = ? and 峰平谷 = ?"),
                            {meter, segment});
    if (!q || q->value(1).toLongLong() == 0) return false;
    const QString name = q->value(0).toString();
    const Decimal now = Decimal::fromStored(q->value(2));

    Verdict verdict;
    const auto last = closedConsumption(db, meter, segment, Period::fromText(period).previous().text());
    std::optional<Decimal> lastYear;
    if (last) {
        verdict = compare(now, *last, limits.upperLastMonth, limits.lowerLastMonth,
                          QStringLiteral("已经超过了上月上限值"), QStringLiteral("已经小于了上月下限值"));
        lastYear = closedConsumption(db, meter, segment, Period::fromText(period).sameMonthLastYear().text());
        if (lastYear)
            verdict = compare(now, *lastYear, limits.upperLastYear, limits.lowerLastYear,
                              QStringLiteral("已经超过了上年同期上限值"), QStringLiteral("已经小于了上年同期下限值"));
    }
    if (!verdict.asked) return false;

    const QString month = Clock::today().toString(QStringLiteral("yyyy-MM"));
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    Sql::exec(db, QStringLiteral("delete from hmd where 电表编号 = ? and 峰平谷 = ? and 日期 = ?"), {meter, segment, month});
    Sql::exec(db,
              QStringLiteral("insert into hmd (电表编号, 用户名称, 本月电量, 上月电量, 上年同期电量, 操作员, 日期, 峰平谷, 结论) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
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
    QSqlQuery q = Sql::run(db, QStringLiteral("select %1 from czyqx where 菜单标题 = ?").arg(Sql::quoted(column)),
                           {kPreviousReadingRight});
    return q.next() && !q.value(0).isNull() && q.value(0).toInt() != 0;
}

void correctPreviousReading(QSqlDatabase db, const QString& period, const QString& meter, const QString& segment,
                            Decimal reading, const QString& workstation, const QString& operatorName)
{
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    QSqlQuery q = Sql::run(db, QStringLiteral("select 上期抄见 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?"),
                           {meter, segment});
    if (!q.next()) throw DbError(QStringLiteral("没有电表 %1 %2 的抄表记录").arg(meter, segment));
    const Decimal before = Sql::decimal(q, 0);
    Sql::close(q);
    Sql::execExpect(db, 1, QStringLiteral("update yh_dbdf set 上期抄见 = ? where 电表编号 = ? and 峰平谷 = ?"),
                    {reading.toVariant(), meter, segment});
    OperationLog::append(db, workstation, operatorName, Clock::now(),
                         QStringLiteral("%1：%2%3 %4 → %5")
                             .arg(kPreviousReadingRight, meter, segment, before.toString(), reading.toString()));
    tx.commit();
}

} // namespace Cycle
