#include "ArchiveLogic.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "MeterLogic.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "PeriodLogic.h"
#include "RecordNumbers.h"
#include "Schema.h"
#include <QSqlQuery>

namespace {
const QString kReadings = QStringLiteral("yh_dbdf");
const QString kBillLines = QStringLiteral("yh_dbfp");
const QString kMeterCol = QStringLiteral("电表编号");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// A flag value typed as its column stores it, so that the comparison holds on
// both engines whatever the column's type.
QVariant flagValue(const QString& table, const QString& column, int value)
{
    const Schema::Table* t = Schema::find(table);
    const Schema::Column* c = t ? t->column(column) : nullptr;
    if (c && c->type == Schema::Type::Text) return QString::number(value);
    return value;
}

bool hasPaidRows(QSqlDatabase db, const QString& prefix)
{
    if (!Schema::find(kReadings)) return false; // no reading rows without the table
    const auto c = OrgCode::startsWith(Sql::quoted(kMeterCol), prefix);
    QVariantList binds = c.binds;
    binds << flagValue(kReadings, QStringLiteral("抄算标志"), 3) << flagValue(kReadings, QStringLiteral("抄算标志"), 4)
          << flagValue(kReadings, QStringLiteral("记账标志"), 1);
    return Sql::exists(db,
                       QStringLiteral("select 1 from yh_dbdf where %1 and (抄算标志 in (?,?) or 记账标志=?)").arg(c.sql),
                       binds);
}

// Every distinct code under `prefix` in a column.
QStringList codesUnder(QSqlDatabase db, const QString& table, const QString& column, const QString& prefix)
{
    const auto c = OrgCode::startsWith(Sql::quoted(column), prefix);
    QStringList out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select distinct %1 from %2 where %3").arg(Sql::quoted(column), table, c.sql),
                           c.binds);
    while (q.next()) out << q.value(0).toString();
    return out;
}

// Give every code under oldPrefix the new prefix, keeping its tail.
void renumber(QSqlDatabase db, const QString& table, const QString& column, const QString& oldPrefix,
              const QString& newPrefix)
{
    for (const QString& code : codesUnder(db, table, column, oldPrefix)) {
        const QString tail = OrgCode::ownDigits(code, oldPrefix.size());
        Sql::exec(db, QStringLiteral("update %1 set %2=? where %2=?").arg(table, Sql::quoted(column)),
                  {newPrefix + tail, code});
    }
}

// Insert a copy of a row into its archive with the archive's own columns set
// in the same statement; returns the archive row's key. Refuses unless
// exactly one row was copied.
qlonglong copyStamped(QSqlDatabase db, const QString& table, const QString& archive, const QString& keyColumn,
                      const QString& key, const QStringList& stampColumns, const QVariantList& stamps)
{
    QVariantList binds = stamps;
    binds << key;
    const int n = Sql::exec(db, ArchiveCopyStatement(table, archive, keyColumn, stampColumns), binds);
    if (n != 1) throw DbError(QStringLiteral("复制到") + archive + QStringLiteral("的记录数不是1"));
    // The copy just made has the highest key of its number.
    QSqlQuery q = Sql::run(db, QStringLiteral("select max(记录号) from %1 where %2=?").arg(archive, Sql::quoted(keyColumn)),
                           {key});
    return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

QStringList CurrentPeriodTables()
{
    QStringList out;
    for (const QString& t : {kReadings, kBillLines})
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
                     const CustomerWriter& writeCustomer, const QString& period)
{
    const QString old = oldNumber.trimmed();
    const QString district = districtCode.trimmed();
    if (district.size() != OrgCode::kDistrictWidth || old.size() != OrgCode::kCustomerWidth)
        throw SaveRefused(Archive::kMoveFailed);
    if (OrgCode::districtOf(old) == district) return old;

    Transaction tx(db);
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
    // a row carried beyond its register goes with its meter to be billed.
    const QList<Decimal> carries = Cycle::restoreMonthStarts(db, month);
    for (int i = 0; i < month.rows.size(); ++i) {
        if (carries[i].isZero()) continue;
        const QString start = Cycle::startColumnOf(month.rows[i]);
        const QString used = start == QStringLiteral("峰表初值")   ? QStringLiteral("峰用电量")
                             : start == QStringLiteral("谷表初值") ? QStringLiteral("谷用电量")
                                                                   : QStringLiteral("用电量");
        Sql::execExpect(db, 1,
                        QStringLiteral("update yh_jbxx_db set %1 = coalesce(%1, 0) + ? where 电表编号 = ?").arg(Sql::quoted(used)),
                        {carries[i].toVariant(), month.rows[i].meter});
    }
    // The meters of the customer, and where other meters name them as master.
    const QStringList meters = codesUnder(db, Meter::kTable, Meter::kNumber, old);
    // The old numbers stay used: a new customer of the district never gets
    // them, nor a meter of such a customer the old meter numbers.
    const QString today = Clock::today().toString(kDateFormat);
    Records::keepUsedNumber(db, old, number, today);
    for (const QString& m : meters)
        Records::keepUsedNumber(db, m, number + OrgCode::ownDigits(m, OrgCode::kCustomerWidth), today);
    renumber(db, Meter::kTable, Meter::kNumber, old, number);
    renumber(db, Meter::kTable, QStringLiteral("母表编号"), old, number);
    renumber(db, Meter::kRatioItems, QStringLiteral("定比编号"), old, number);
    renumber(db, Meter::kQuantityItems, QStringLiteral("定量编号"), old, number);
    // The current period's rows of the old number are dropped; the
    // re-initialisation or the next period seeds the new number's.
    for (const QString& table : CurrentPeriodTables()) {
        const auto c = OrgCode::startsWith(Sql::quoted(kMeterCol), old);
        Sql::exec(db, QStringLiteral("delete from %1 where %2").arg(table, c.sql), c.binds);
    }
    if (writeCustomer) {
        writeCustomer(db, number);
    } else {
        const int n = Sql::exec(db, QStringLiteral("update yh_jbxx_yh set 用户编号=?, 台区编号=? where 用户编号=?"),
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
    MeterState m;
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 是否峰谷表, 拆表标志, 电表初值, 峰表初值, 谷表初值, "
                                          "用电量, 峰用电量, 谷用电量 from yh_jbxx_db where 电表编号=?%1")
                               .arg(lock ? Dialect::forUpdate(db) : QString()),
                           {meterNumber.trimmed()});
    if (!q.next()) return m;
    m.exists = true;
    // Only an explicit 0 is an ordinary meter; an empty flag asks for three readings.
    m.timeOfUse = q.value(0).isNull() || q.value(0).toLongLong() != 0;
    m.removalFlag = q.value(1).toString().trimmed();
    m.start = Sql::decimal(q, 2);
    m.peakStart = Sql::decimal(q, 3);
    m.valleyStart = Sql::decimal(q, 4);
    m.used = Sql::decimal(q, 5);
    m.peakUsed = Sql::decimal(q, 6);
    m.valleyUsed = Sql::decimal(q, 7);
    Sql::close(q);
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

QList<QPair<QString, QVariant>> FinalReadingValues(const MeterState& m, const FinalReadings& r, bool withEarlier)
{
    // The consumption adds to what an earlier replacement of the period left.
    const auto earlier = [withEarlier](Decimal used) { return withEarlier ? used : Decimal(); };
    QList<QPair<QString, QVariant>> out{{QStringLiteral("电表终值"), r.total.toVariant()},
                                        {QStringLiteral("用电量"), (earlier(m.used) + r.total - m.start).toVariant()}};
    auto register_ = [&](const char* final_, const char* use, const std::optional<Decimal>& reading, Decimal start,
                         Decimal used) {
        const bool has = m.timeOfUse && reading.has_value();
        out << QPair<QString, QVariant>{QString::fromUtf8(final_), has ? reading->toVariant() : QVariant()}
            << QPair<QString, QVariant>{QString::fromUtf8(use),
                                        (earlier(used) + (has ? *reading - start : Decimal())).toVariant()};
    };
    register_("峰表终值", "峰用电量", r.peak, m.peakStart, m.peakUsed);
    register_("谷表终值", "谷用电量", r.valley, m.valleyStart, m.valleyUsed);
    return out;
}

namespace {
void writeFinalReadings(QSqlDatabase db, const QString& meter, const MeterState& m, const FinalReadings& r,
                        bool withEarlier, const QList<QPair<QString, QVariant>>& extra = {})
{
    QStringList sets;
    QVariantList binds;
    for (const auto& [column, value] : FinalReadingValues(m, r, withEarlier) + extra) {
        sets << Sql::quoted(column) + QStringLiteral("=?");
        binds << value;
    }
    binds << meter;
    if (Sql::exec(db, QStringLiteral("update yh_jbxx_db set %1 where 电表编号=?").arg(sets.join(u',')), binds) != 1)
        throw SaveRefused(Archive::kNoSuchMeter);
}
} // namespace

bool HasSubMeters(QSqlDatabase db, const QString& meterNumber)
{
    return Sql::exists(db, QStringLiteral("select 1 from yh_jbxx_db where 母表编号=?"), {meterNumber.trimmed()});
}

void RemoveMeter(QSqlDatabase db, const QString& meterNumber, const FinalReadings& readings, const QString& period)
{
    const QString meter = meterNumber.trimmed();
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // The meter's row first, as every writer of a meter takes it; then no
    // sub-meter can be hung under it between the check and the write.
    const MeterState m = meterState(db, meter, true);
    Dialect::lockTable(db, Meter::kTable);
    if (!m.exists) throw SaveRefused(Archive::kNoSuchMeter);
    if (m.removalFlag != Meter::kInService) throw SaveRefused(Archive::kAlreadyRemoved);
    if (HasSubMeters(db, meter)) throw SaveRefused(Archive::kHasSubMeters);
    writeFinalReadings(db, meter, m, readings, true, {{QStringLiteral("拆表标志"), Archive::kRemoved}});
    tx.commit();
}

qlonglong ReplaceMeter(QSqlDatabase db, const QString& meterNumber, const FinalReadings& readings,
                       const QString& operatorName, const std::function<void(QSqlDatabase)>& writeMeter,
                       const QString& period)
{
    const QString meter = meterNumber.trimmed();
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // The meter as it stands under its lock: a reading saved since the
    // operator typed the final readings moved its start reading on, and
    // the consumption is counted from there.
    const MeterState m = meterState(db, meter, true);
    if (!m.exists) throw SaveRefused(Archive::kNoSuchMeter);
    // The archive keeps the replaced meter's own final readings and
    // consumption; the register row goes on with everything the period left.
    writeFinalReadings(db, meter, m, readings, false);
    const qlonglong key = copyStamped(db, Meter::kTable, Meter::kArchive, Meter::kNumber, meter,
                                      {QStringLiteral("拆换日期"), QStringLiteral("拆换原因"), QStringLiteral("拆换人")},
                                      {Clock::today().toString(kDateFormat), Archive::kReplaceReason, operatorName});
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
    const auto c = OrgCode::startsWith(Sql::quoted(Meter::kNumber), customerNumber.trimmed());
    return Sql::exists(db, QStringLiteral("select 1 from yh_jbxx_db where ") + c.sql, c.binds);
}

qlonglong CloseAccount(QSqlDatabase db, const QString& customerNumber, const QString& operatorName,
                       const QString& period)
{
    const QString number = customerNumber.trimmed();
    if (number.size() != OrgCode::kCustomerWidth) throw SaveRefused(Customer::kNumber + QStringLiteral("有误"));
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // The customer's row first, as every writer of a customer takes it; then
    // no meter can be added to the customer between the check and the delete.
    Sql::rows(db, QStringLiteral("select 用户编号 from yh_jbxx_yh where 用户编号=?%1").arg(Dialect::forUpdate(db)), {number});
    Dialect::lockTable(db, Meter::kTable);
    if (CustomerHasMeters(db, number)) throw SaveRefused(Archive::kMetersLeft);
    const qlonglong key =
        copyStamped(db, Customer::kTable, Customer::kClosed, Customer::kNumber, number,
                    {QStringLiteral("销户日期"), QStringLiteral("销户原因"), QStringLiteral("经办人")},
                    {Clock::today().toString(kDateFormat), Archive::kCloseReason, operatorName});
    if (Sql::exec(db, QStringLiteral("delete from yh_jbxx_yh where 用户编号=?"), {number}) != 1)
        throw DbError(QStringLiteral("删除用户") + number + QStringLiteral("失败"));
    tx.commit();
    return key;
}

QList<StationEntry> DistrictsOfLine(QSqlDatabase db, const QString& lineCode)
{
    QList<StationEntry> out;
    QSqlQuery q = Sql::run(
        db, QStringLiteral("select 变压器编号, 变压器名称 from zd_tq_byq where 线路编号=? order by 变压器编号"),
        {lineCode.trimmed()});
    while (q.next()) out << StationEntry{q.value(0).toString(), q.value(1).toString().trimmed(), QStringLiteral("tq")};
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
