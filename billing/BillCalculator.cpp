#include "BillCalculator.h"
#include "Capitals.h"
#include "DbErrors.h"
#include "OrgCode.h"
#include "PreparedQuery.h"
#include "Session.h"
#include "Sql.h"
#include <QSqlQuery>

namespace Count {

namespace {
bool frozen(int state) { return state == 3 || state == 4; } // invoiced, settled
const QString kCapacityItemPrice = QStringLiteral("14");
const QString kDemandItemPrice = QStringLiteral("21");

// "col >= ? and col < ?" for one code prefix.
QString under(const QString& column) { return OrgCode::startsWith(Sql::quoted(column), QStringLiteral("0")).sql; }
QVariantList underBinds(const QString& column, const QString& code)
{
    return OrgCode::startsWith(Sql::quoted(column), code).binds;
}
// GetScalar's reading of a missing value: the text "0".
QString orZero(const QVariant& v) { return v.isNull() ? QStringLiteral("0") : v.toString(); }
}

MeterKind meterKindOf(const QString& flag)
{
    const QString f = flag.trimmed();
    if (f == u"2") return MeterKind::FixedRatio;
    if (f == u"3") return MeterKind::FixedQuantity;
    if (f == u"4") return MeterKind::Preferential;
    return MeterKind::Ordinary;
}

QString BillCalculator::chargeableCondition()
{
    return QStringLiteral("合计电量 > 0 and 审核标志 = 1 and 记账标志 = 0 and 抄算标志 not in (3, 4)");
}

// ------------------------------------------------------------------ state

struct BillCalculator::Statements {
    explicit Statements(QSqlDatabase db)
        : row(db, QStringLiteral("select 电表编号, 用户名称, 用户地址, 电价号, 上期抄见, 本期抄见, 换表电量, 倍率, 加减电量, "
                                 "用电量, 抄表员, 收费员, 抄表日期, 合计电量, 变损电量, 力率电费, 基本电费, 实际因数, "
                                 "计费类型, 定比定量标志, 抄算标志 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?")),
          meter(db, QStringLiteral("select 欠费, 存零, 抄表日期, 抄算周期 from yh_jbxx_db where 电表编号 = ?")),
          customer(db, QStringLiteral("select 开户银行, 银行账号, 力率标准, 计费方式 from yh_jbxx_yh where 用户编号 = ?")),
          lock(db, QStringLiteral("update yh_dbdf set 抄算标志 = 抄算标志 where 电表编号 = ?")),
          segments(db, QStringLiteral("select 峰平谷, 定比定量标志 from yh_dbdf where 电表编号 = ? and %1 order by 峰平谷")
                           .arg(chargeableCondition())),
          carryTaken(db, QStringLiteral("select count(*) from yh_dbfp where 营业期 = ? and 电表编号 = ? and 峰平谷 <> ? "
                                        "and 所用存零 <> 0")),
          deleteLine(db, QStringLiteral("delete from yh_dbfp where 营业期 = ? and 电表编号 = ? and 峰平谷 = ?")),
          insertLine(db, insertStatement()),
          updateRow(db, QStringLiteral("update yh_dbdf set 本期电费 = ?, 变损电费 = ?, 维管费 = ?, 三峡加价费 = ?, 电建加价费 = ?, "
                                       "力率电费 = ?, 实际因数 = ?, 基本电费 = ?, 电费合计 = ?, 存零 = ?, 累计欠费 = ?, "
                                       "抄算标志 = 2 where 电表编号 = ? and 峰平谷 = ?")),
          ratioItems(db, QStringLiteral("select 电价, 电价号, 定比值 from yh_jbxx_dbi where %1 order by 定比编号")
                             .arg(under(QStringLiteral("定比编号")))),
          quantityItems(db, QStringLiteral("select 电价, 电价号, 电量 from yh_jbxx_dl where %1 order by 定量编号")
                                .arg(under(QStringLiteral("定量编号")))),
          tiers(db, QStringLiteral("select 电价 from yh_jbxx_dl where rtrim(定量编号) = ? order by 电量"))
    {
    }
    static QString insertStatement()
    {
        QStringList cols{"电表编号", "用户名称", "用户地址", "上期抄见", "本期抄见", "差数", "倍率", "加减电量", "合计电量"};
        for (int k = 1; k <= kSlots; ++k)
            cols << QStringLiteral("项目%1").arg(k) << QStringLiteral("电量%1").arg(k) << QStringLiteral("单价%1").arg(k)
                 << QStringLiteral("金额%1").arg(k);
        cols << "抄表员" << "收费员" << "营业期" << "峰平谷" << "抄算标志" << "起始日期" << "截止日期" << "累计欠费"
             << "合计金额" << "本月欠费" << "大写" << "开户行" << "账号" << "所用存零";
        QStringList marks;
        for (QString& c : cols) {
            c = Sql::quoted(c);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("insert into yh_dbfp (%1) values (%2)").arg(cols.join(u','), marks.join(u','));
    }
    PreparedQuery row, meter, customer, lock, segments, carryTaken, deleteLine, insertLine, updateRow, ratioItems,
        quantityItems, tiers;
};

struct BillCalculator::Row {
    QString meter, segment, fullNumber, name, address, tariff, reader, cashier, readDate, billingType, flag;
    Decimal previous, current, change, multiplier, adjustment, used, total, loss, powerFactorCharge, basic, factor;
    Decimal energyCharge; // 本期电费, set by the calculator
    int state = 0;
    Decimal energy() const { return total - loss; } // E
};

struct BillCalculator::Line {
    std::array<std::optional<BillItem>, kSlots> slotted;
    int j = 0; // the slot counter
    // The item goes into slot j while j is below the limit; j grows either way.
    void put(const BillItem& item, int limit = kSlots)
    {
        if (j < limit && j < kSlots) slotted[j] = item;
        ++j;
    }
    // An energy item that found no price: slot j stays empty.
    void skip() { ++j; }
};

struct BillCalculator::CustomerFactors {
    QVariant bank, account;
    std::optional<PowerFactorAdjustment> powerFactor;
    std::optional<BasicCharge> basic;
};

BillCalculator::BillCalculator(QSqlDatabase db)
    : BillCalculator(db, session().BusinessPeriod, session().RoundCharging != 0)
{
}

BillCalculator::BillCalculator(QSqlDatabase db, const QString& period, bool roundCharging)
    : m_db(db), m_period(period), m_round(roundCharging), m_q(std::make_unique<Statements>(db)),
      m_tariffs(std::make_unique<TariffBook>(db))
{
}

BillCalculator::~BillCalculator() = default;

void BillCalculator::beginCall()
{
    // Figures read in an earlier call may have changed since.
    if (m_depth++ == 0) {
        m_factors.clear();
        m_tariffs = std::make_unique<TariffBook>(m_db);
    }
}

void BillCalculator::endCall() { --m_depth; }

namespace {
struct CallScope {
    std::function<void()> end;
    ~CallScope() { end(); }
};
}

const BillCalculator::CustomerFactors& BillCalculator::factorsOf(const QString& customer)
{
    if (auto it = m_factors.constFind(customer); it != m_factors.constEnd()) return **it;
    auto f = std::make_shared<CustomerFactors>();
    QSqlQuery& c = m_q->customer.run({customer});
    QVariant standard, method;
    if (c.next()) {
        f->bank = c.value(0);
        f->account = c.value(1);
        standard = c.value(2);
        method = c.value(3);
    }
    c.finish();
    const Decimal s = Decimal::fromStored(standard);
    if (isPowerFactorStandard(s)) f->powerFactor = powerFactorAdjustment(m_db, customer, s);
    const QString m = method.toString().trimmed();
    if (m == kByCapacity || m == kByDemand) f->basic = basicCharge(m_db, customer, m);
    m_factors.insert(customer, f);
    return *f;
}

// ------------------------------------------------------------------ calculators

void BillCalculator::priceOrdinary(Row& row, Line& line, Decimal price)
{
    const Decimal e = row.energy();
    if (row.total > Decimal())
        line.put({m_tariffs->category(row.tariff), e.round(0), price, (e.round(2) * price).round(2)});
    row.energyCharge = (e * price).round(2);
}

void BillCalculator::priceFixedRatio(Row& row, Line& line)
{
    const auto items = [&] {
        QList<QVariantList> out;
        QSqlQuery& q = m_q->ratioItems.run(underBinds(QStringLiteral("定比编号"), row.meter));
        while (q.next()) out << QVariantList{q.value(0), q.value(1), q.value(2)};
        return out;
    }();
    const Decimal e = row.energy();
    Decimal taken, sum; // the rounded shares of the items so far, their amounts
    for (int i = 0; i < items.size(); ++i) {
        const auto price = Decimal::fromStoredOrNull(items[i][0]);
        const auto ratio = Decimal::fromStoredOrNull(items[i][2]);
        if (!price || !ratio)
            throw SaveRefused(QStringLiteral("电表%1的定比电价或定比值为空。").arg(row.meter));
        Decimal quantity, amount;
        if (i + 1 < items.size()) {
            quantity = (e * *ratio).round(0);
            amount = (e * *ratio * *price).round(2);
        } else { // the last item takes what the others leave
            quantity = (e - taken).round(0);
            amount = ((e - taken) * *price).round(2);
        }
        line.put({m_tariffs->category(items[i][1].toString()), quantity, *price, amount});
        sum += amount;
        taken += (e * *ratio).round(0);
    }
    row.energyCharge = sum.round(2);
}

void BillCalculator::priceFixedQuantity(Row& row, Line& line)
{
    const auto items = [&] {
        QList<QVariantList> out;
        QSqlQuery& q = m_q->quantityItems.run(underBinds(QStringLiteral("定量编号"), row.meter));
        while (q.next()) out << QVariantList{q.value(0), q.value(1), q.value(2)};
        return out;
    }();
    Decimal rest = row.energy(), sum;
    for (int i = 0; i < items.size(); ++i) {
        const auto price = Decimal::fromStoredOrNull(items[i][0]);
        if (!price) throw SaveRefused(QStringLiteral("电表%1的定量电价为空。").arg(row.meter));
        if (price->isZero()) {
            line.skip();
        } else {
            const auto quantity = Decimal::fromStoredOrNull(items[i][2]);
            Decimal q;
            if (quantity && rest > *quantity && i + 1 < items.size()) {
                q = *quantity;
                rest -= q;
            } else { // the rest fits, or the last item takes all that is left
                q = rest;
                rest = Decimal();
            }
            const Decimal amount = q * *price;
            line.put({m_tariffs->category(items[i][1].toString()), q, *price, amount});
            sum += amount;
        }
        if (rest.isZero()) break;
    }
    row.energyCharge = sum.round(2);
}

void BillCalculator::pricePreferential(Row& row, Line& line)
{
    QSqlQuery& m = m_q->meter.run({row.meter});
    const QString cycleText = m.next() ? m.value(3).toString().trimmed() : QString();
    m.finish();
    bool ok = false;
    const int cycle = cycleText.toInt(&ok);
    if (!ok || cycle <= 0) throw SaveRefused(QStringLiteral("电表%1的抄算周期不对，不能计算居民优待电费。").arg(row.meter));
    QList<std::optional<Decimal>> tiers;
    QSqlQuery& q = m_q->tiers.run({QStringLiteral("优待%1").arg(cycle)});
    while (q.next()) tiers << Decimal::fromStoredOrNull(q.value(0));
    if (tiers.isEmpty()) throw SaveRefused(QStringLiteral("没有抄算周期为%1的居民优待电价。").arg(cycle));

    const Decimal width = Decimal(50 * cycle);
    Decimal rest = row.energy().round(0), sum;
    for (int k = 0; k < tiers.size(); ++k) {
        if (!tiers[k]) throw SaveRefused(QStringLiteral("居民优待电价为空。"));
        const Decimal price = *tiers[k];
        // The last row of the set prices everything above the tiers before it.
        const bool last = k + 1 == tiers.size();
        Decimal quantity;
        if (k < 3 && rest > width && !last) {
            quantity = width;
            rest -= width;
        } else {
            quantity = rest;
            rest = Decimal();
        }
        line.put({kAllowanceItem, quantity, price, quantity * price});
        sum += quantity * price;
        if (rest.isZero()) break;
    }
    row.energyCharge = sum.round(2);
}

// ------------------------------------------------------------------ one row

bool BillCalculator::charge(const QString& meter, const QString& segment, std::optional<MeterKind> kind)
{
    QSqlQuery& q = m_q->row.run({meter, segment});
    if (!q.next()) throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(meter, segment));
    Row row;
    row.meter = meter;
    row.segment = segment;
    row.fullNumber = q.value(0).toString();
    row.name = q.value(1).toString();
    row.address = q.value(2).toString();
    row.tariff = q.value(3).toString();
    row.previous = Sql::decimal(q, 4);
    row.current = Sql::decimal(q, 5);
    row.change = Sql::decimal(q, 6);
    row.multiplier = Sql::decimal(q, 7);
    row.adjustment = Sql::decimal(q, 8);
    row.used = Sql::decimal(q, 9);
    row.reader = q.value(10).toString();
    row.cashier = q.value(11).toString();
    row.readDate = q.value(12).toString();
    row.total = Sql::decimal(q, 13);
    row.loss = Sql::decimal(q, 14);
    row.powerFactorCharge = Sql::decimal(q, 15);
    row.basic = Sql::decimal(q, 16);
    row.factor = Sql::decimal(q, 17);
    row.billingType = q.value(18).toString().trimmed();
    row.flag = q.value(19).toString();
    row.state = q.value(20).toInt();
    q.finish();

    const QString tariff = row.tariff.trimmed();
    if (tariff == kReactiveTariff || frozen(row.state)) return false;
    const MeterKind k = kind.value_or(meterKindOf(row.flag));
    const Decimal price = m_tariffs->unitPrice(meter, tariff, segment);

    QSqlQuery& m = m_q->meter.run({meter});
    Decimal arrears, carry;
    QVariant lastReadDate;
    if (m.next()) {
        arrears = Sql::decimal(m, 0);
        carry = Sql::decimal(m, 1);
        lastReadDate = m.value(2);
    }
    m.finish();

    Line line;
    switch (k) {
    case MeterKind::Ordinary: priceOrdinary(row, line, price); break;
    case MeterKind::FixedRatio: priceFixedRatio(row, line); break;
    case MeterKind::FixedQuantity: priceFixedQuantity(row, line); break;
    case MeterKind::Preferential: pricePreferential(row, line); break;
    }

    // The customer's adjustment and basic charge, from this energy charge.
    const QString customer = OrgCode::customerOf(meter);
    const CustomerFactors& f = factorsOf(customer);
    if (tariff.startsWith(u'2')) {
        if (f.powerFactor) {
            row.powerFactorCharge = row.energyCharge * f.powerFactor->rate / Decimal(100);
            row.factor = f.powerFactor->factor;
        }
        if (f.basic) row.basic = row.total * f.basic->charge / f.basic->energy;
    }

    // The common charges and the total.
    const Decimal e = row.energy();
    const Decimal lossCharge = (row.loss * price).round(2);
    const Decimal maintenance = (e * GetMaintenanceFeeRate(tariff)).round(2);
    const SinglePair rates = m_tariffs->surchargeRates(tariff);
    const Decimal levy1 = (e * rates.first).round(2), levy2 = (e * rates.second).round(2);
    const Decimal sum = row.energyCharge + levy1 + levy2 + row.powerFactorCharge + row.basic + lossCharge + maintenance;
    // The carried change goes into one bill of the meter only.
    if (!carry.isZero() && m_q->carryTaken.scalar({m_period, row.fullNumber, segment}).value_or(0).toLongLong() > 0)
        carry = Decimal();
    const ChargedTotal total = RoundChargingRule(sum, carry, m_round);

    m_q->updateRow.run({row.energyCharge.toVariant(), lossCharge.toVariant(), maintenance.toVariant(), levy1.toVariant(),
                        levy2.toVariant(), row.powerFactorCharge.toVariant(), row.factor.toVariant(), row.basic.toVariant(),
                        total.total.toVariant(), total.change.toVariant(), arrears.toVariant(), row.fullNumber, segment});

    // The common items; the split calculators keep them to the five printed slots.
    const bool split = k == MeterKind::FixedRatio || k == MeterKind::FixedQuantity;
    const int limit = split ? 5 : kSlots;
    if (levy1 > Decimal())
        line.put({QStringLiteral("三峡加价费"), k == MeterKind::Preferential ? e : e.round(0), rates.first, levy1}, limit);
    if (levy2 > Decimal()) line.put({QStringLiteral("电建加价费"), e.round(0), rates.second, levy2}, limit);
    if (k == MeterKind::Ordinary ? !row.loss.isZero() : row.loss > Decimal())
        line.put({QStringLiteral("变损电费"), row.loss, price, lossCharge}, limit);
    if (!row.powerFactorCharge.isZero())
        line.put({QStringLiteral("力率电费"), Decimal(), row.factor, row.powerFactorCharge.round(2)}, limit);
    if (row.basic > Decimal()) {
        Decimal itemPrice;
        if (row.billingType == kByCapacity) itemPrice = *Decimal::parse(kCapacityItemPrice);
        else if (row.billingType == kByDemand) itemPrice = *Decimal::parse(kDemandItemPrice);
        line.put({QStringLiteral("基本电费"), Decimal(), itemPrice, row.basic.round(2)}, limit);
    }

    // The line.
    Decimal difference;
    if (row.previous <= row.current) difference = (row.current - row.previous).round(2);
    else if (row.change.isZero()) difference = Cycle::rolledOverDifference(row.previous, row.current).round(2);
    else difference = (row.change / row.multiplier).round(2);

    QVariantList v{row.fullNumber, row.name, row.address, row.previous.toVariant(), row.current.toVariant(),
                   difference.toVariant(), row.multiplier.toVariant(), row.adjustment.toVariant(), row.used.toVariant()};
    for (const auto& slot : line.slotted) {
        const BillItem item = slot.value_or(BillItem{});
        v << item.name << item.quantity.toVariant() << item.price.toVariant() << item.amount.toVariant();
    }
    // A credit has no amount in capital figures.
    const QString capitals = total.total.isNegative() ? QString() : AmountInChineseCapitals(total.total);
    v << row.reader << row.cashier << m_period << segment << 2 << orZero(lastReadDate) << row.readDate
      << arrears.toVariant() << total.total.toVariant() << total.change.toVariant() << capitals << orZero(f.bank)
      << orZero(f.account) << carry.toVariant();
    m_q->deleteLine.run({m_period, row.fullNumber, segment});
    m_q->insertLine.run(v);
    return true;
}

// ------------------------------------------------------------------ entries

bool BillCalculator::calculateRow(const QString& meter, const QString& segment, std::optional<MeterKind> kind)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db);
    m_q->lock.run({meter});
    const bool charged = charge(meter, segment.trimmed(), kind);
    tx.commit();
    return charged;
}

int BillCalculator::calculateMeter(const QString& meter)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db);
    // Another workstation calculating the same meter waits here.
    m_q->lock.run({meter});
    QStringList segments;
    QSqlQuery& q = m_q->segments.run({meter});
    while (q.next()) segments << q.value(0).toString();
    int n = 0;
    for (const QString& s : segments)
        if (charge(meter, s.trimmed(), std::nullopt)) ++n;
    tx.commit();
    return n;
}

namespace {
// Work on many meters in batches of one transaction each, so that a run does
// not pay a commit per meter: each item is still whole or not at all (its own
// transaction nests as a savepoint). When an item fails, its batch is taken
// back and run again one transaction per item, so that every other item is
// still written and only the failing one is listed; a repeated run gives what
// one run gives, so doing a batch twice changes nothing. `before` is told once
// per item.
constexpr int kBatch = 200;
void inBatches(QSqlDatabase db, int count, const std::function<void(int)>& before,
               const std::function<int(int)>& work, const std::function<void(int, const DbError&)>& failed, int& done)
{
    int told = 0;
    auto tell = [&](int i) {
        if (i < told) return;
        told = i + 1;
        if (before) before(i);
    };
    for (int start = 0; start < count; start += kBatch) {
        const int end = qMin(start + kBatch, count);
        int rows = 0;
        bool whole = true;
        try {
            Transaction batch(db);
            for (int i = start; i < end && whole; ++i) {
                tell(i);
                try {
                    rows += work(i);
                } catch (const DbError&) {
                    whole = false;
                }
            }
            if (whole) batch.commit();
        } catch (const DbError&) {
            whole = false;
        }
        if (whole) {
            done += rows;
            continue;
        }
        for (int i = start; i < end; ++i) {
            tell(i);
            try {
                done += work(i);
            } catch (const DbError& e) {
                failed(i, e);
            }
        }
    }
}

void chargeMeters(QSqlDatabase db, BillCalculator& calc, const QStringList& meters, RunResult& result,
                  const BillCalculator::Progress& progress)
{
    inBatches(
        db, int(meters.size()),
        [&](int i) {
            if (progress) progress(i, int(meters.size()), meters[i]);
        },
        [&](int i) { return calc.calculateMeter(meters[i]); },
        [&](int i, const DbError& e) { result.failures << Failure{meters[i], e.message()}; }, result.rows);
    if (progress) progress(int(meters.size()), int(meters.size()), QString());
}

QStringList metersOf(QSqlDatabase db, const QString& where, const QVariantList& binds)
{
    QStringList out;
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select distinct 电表编号 from yh_dbdf where %1 and %2 "
                                                              "order by 电表编号")
                                                   .arg(BillCalculator::chargeableCondition(), where),
                                           binds))
        out << r.value(0).toString();
    return out;
}
}

RunResult BillCalculator::calculateCustomer(const QString& customer)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    const QString c = customer.trimmed();
    QString where;
    QVariantList binds;
    if (c.size() == OrgCode::kCustomerWidth - OrgCode::kOfficeWidth) {
        where = QStringLiteral("substr(电表编号, %1, %2) = ?").arg(OrgCode::kOfficeWidth + 1).arg(c.size());
        binds = {c};
    } else if (c.size() == OrgCode::kCustomerWidth) {
        const auto range = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), c);
        where = range.sql;
        binds = range.binds;
    } else {
        return {};
    }
    RunResult result;
    chargeMeters(m_db, *this, metersOf(m_db, where, binds), result, {});
    return result;
}

RunResult BillCalculator::calculateOffice(LossMode mode, const Progress& progress)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    RunResult result;
    // One transaction per transformer: few of them, and a message of the
    // loss look-up is shown once.
    for (const QVariantList& t : Sql::rows(m_db, QStringLiteral("select 变压器编号 from zd_tq_byq order by 变压器编号"))) {
        const QString code = t.value(0).toString();
        try {
            AllocateTransformerLoss(m_db, code, mode);
        } catch (const DbError& e) {
            result.failures << Failure{code, QStringLiteral("电费计算出错，") + e.message()};
        }
    }
    m_factors.clear(); // the loss changed the customers' energies
    chargeMeters(m_db, *this, metersOf(m_db, QStringLiteral("1 = 1"), {}), result, progress);
    return result;
}

namespace {
bool billOne(QSqlDatabase db, const QString& meter, const QString& segment, MeterKind kind)
{
    BillCalculator calc(db);
    return calc.calculateRow(meter, segment, kind);
}
}

bool BillOrdinaryMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::Ordinary);
}
bool BillFixedRatioMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::FixedRatio);
}
bool BillFixedQuantityMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::FixedQuantity);
}
bool BillPreferentialMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::Preferential);
}

}
