#include "BillCalculator.h"
#include "PeriodGuard.h"
#include "Capitals.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PreparedQuery.h"
#include "ReadingLogic.h"
#include "Session.h"
#include "Sql.h"
#include <QSet>
#include <QSqlQuery>

namespace Count {

namespace {
// Why a meter was not calculated, as the operator reads it: the program's
// own refusal as it is; a failure of the database in the program's words,
// its report to the log.
QString failureReason(const DbError& e)
{
    if (dynamic_cast<const SaveRefused*>(&e)) return e.message();
    DbErrors::logFailure(e, QStringLiteral("电费计算"));
    return DbErrors::detail(e);
}
} // namespace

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
        : row(db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(rowColumns())),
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
    // The columns a bill line is written with, in the order of its values;
    // true for a number (Decimal millionths, flags), false for a text.
    static const QList<QPair<QString, bool>>& lineColumns()
    {
        static const QList<QPair<QString, bool>> cols = [] {
            QList<QPair<QString, bool>> c;
            for (const char* t : {"电表编号", "用户名称", "用户地址"}) c << qMakePair(QString::fromUtf8(t), false);
            for (const char* n : {"上期抄见", "本期抄见", "差数", "倍率", "加减电量", "合计电量"})
                c << qMakePair(QString::fromUtf8(n), true);
            for (int k = 1; k <= kSlots; ++k)
                c << qMakePair(QStringLiteral("项目%1").arg(k), false) << qMakePair(QStringLiteral("电量%1").arg(k), true)
                  << qMakePair(QStringLiteral("单价%1").arg(k), true) << qMakePair(QStringLiteral("金额%1").arg(k), true);
            for (const char* t : {"抄表员", "收费员", "营业期", "峰平谷"}) c << qMakePair(QString::fromUtf8(t), false);
            c << qMakePair(QStringLiteral("抄算标志"), true);
            for (const char* t : {"起始日期", "截止日期"}) c << qMakePair(QString::fromUtf8(t), false);
            for (const char* n : {"累计欠费", "合计金额", "本月欠费"}) c << qMakePair(QString::fromUtf8(n), true);
            for (const char* t : {"大写", "开户行", "账号"}) c << qMakePair(QString::fromUtf8(t), false);
            c << qMakePair(QStringLiteral("所用存零"), true);
            c << qMakePair(QStringLiteral("电价a"), true); // the tariff's price: the line's statistical type
            return c;
        }();
        return cols;
    }
    static QString lineColumnList()
    {
        QStringList cols;
        for (const auto& c : lineColumns()) cols << Sql::quoted(c.first);
        return cols.join(u',');
    }
    static QString insertStatement()
    {
        return QStringLiteral("insert into yh_dbfp (%1) values (%2)")
            .arg(lineColumnList(), QStringList(int(lineColumns().size()), QStringLiteral("?")).join(u','));
    }
    // The first 21 fields of a reading row as `row` reads them.
    static QString rowColumns()
    {
        return QStringLiteral("电表编号, 用户名称, 用户地址, 电价号, 上期抄见, 本期抄见, 换表电量, 倍率, 加减电量, "
                              "用电量, 抄表员, 收费员, 抄表日期, 合计电量, 变损电量, 力率电费, 基本电费, 实际因数, "
                              "计费类型, 定比定量标志, 抄算标志");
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

namespace {
// A row of the meter's segment from the 21 fields Statements::rowColumns names.
template <class Row> Row readRow(const QSqlQuery& q, const QString& meter, const QString& segment)
{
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
    return row;
}
}

// What a batch of meters is charged from, read with a few statements for
// all of them, and what it writes, gathered to be written the same way.
struct BillCalculator::Batch {
    struct MeterFigures {
        Decimal arrears, carry; // 欠费, 存零
        QVariant lastReadDate;  // 抄表日期
        QString cycle;          // 抄算周期
        PriceMeter price;
    };
    struct CustomerFigures {
        PriceCustomer price;
        QVariant bank, account, standard, method;
    };
    QHash<QString, QList<Row>> rows; // a meter's chargeable rows, by 峰平谷
    QHash<QString, MeterFigures> meters;
    QHash<QString, CustomerFigures> customers;
    QHash<QString, CustomerEnergies> energies;
    QHash<QString, QList<QVariantList>> ratioItems, quantityItems; // (电价, 电价号, 定比值 / 电量)
    // The segments of a meter whose line of the period took the carried change.
    QHash<QString, QSet<QString>> carried;
    QHash<int, QList<std::optional<Decimal>>> tiers; // by 抄算周期
    // The writes: each row's new figures, the lines replaced, the new lines.
    QList<QVariantList> updates, replaced, lines;

    std::optional<PriceCustomer> customerPrice(const QString& customer) const
    {
        auto it = customers.constFind(customer);
        return it == customers.constEnd() ? std::nullopt : std::optional<PriceCustomer>(it->price);
    }
    std::optional<PriceMeter> meterPrice(const QString& meter) const
    {
        auto it = meters.constFind(meter);
        return it == meters.constEnd() ? std::nullopt : std::optional<PriceMeter>(it->price);
    }
};

BillCalculator::BillCalculator(QSqlDatabase db)
    : BillCalculator(db, session().BusinessPeriod, session().RoundCharging != 0)
{
}

BillCalculator::BillCalculator(QSqlDatabase db, const QString& period, bool roundCharging)
    : m_db(db), m_period(period), m_round(roundCharging), m_q(std::make_unique<Statements>(db)),
      m_tariffs(std::make_unique<TariffBook>(db)), m_powerFactors(std::make_unique<PowerFactorTable>(db))
{
}

BillCalculator::~BillCalculator() = default;

void BillCalculator::beginCall()
{
    // Figures read in an earlier call may have changed since.
    if (m_depth++ == 0) {
        m_factors.clear();
        m_tariffs = std::make_unique<TariffBook>(m_db);
        m_powerFactors = std::make_unique<PowerFactorTable>(m_db);
    }
}

void BillCalculator::endCall() { --m_depth; }

namespace {
struct CallScope {
    std::function<void()> end;
    ~CallScope() { end(); }
};
}

const BillCalculator::CustomerFactors& BillCalculator::factorsOf(const QString& customer, const Batch* batch)
{
    if (auto it = m_factors.constFind(customer); it != m_factors.constEnd()) return **it;
    auto f = std::make_shared<CustomerFactors>();
    QVariant standard, method;
    if (batch) {
        if (auto c = batch->customers.constFind(customer); c != batch->customers.constEnd()) {
            f->bank = c->bank;
            f->account = c->account;
            standard = c->standard;
            method = c->method;
        }
    } else {
        QSqlQuery& c = m_q->customer.run({customer});
        if (c.next()) {
            f->bank = c.value(0);
            f->account = c.value(1);
            standard = c.value(2);
            method = c.value(3);
        }
        Sql::close(c);
    }
    const Decimal s = Decimal::fromStored(standard);
    const QString m = method.toString().trimmed();
    const bool basic = m == kByCapacity || m == kByDemand;
    if (batch) {
        const CustomerEnergies e = batch->energies.value(customer);
        if (isPowerFactorStandard(s)) f->powerFactor = powerFactorAdjustment(*m_powerFactors, e, s);
        if (basic) f->basic = basicCharge(m_db, customer, m, e);
    } else {
        if (isPowerFactorStandard(s)) f->powerFactor = powerFactorAdjustment(m_db, customer, s);
        if (basic) f->basic = basicCharge(m_db, customer, m);
    }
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

void BillCalculator::priceFixedRatio(Row& row, Line& line, const Batch* batch)
{
    const auto items = [&] {
        if (batch) return batch->ratioItems.value(row.meter);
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

void BillCalculator::priceFixedQuantity(Row& row, Line& line, const Batch* batch)
{
    const auto items = [&] {
        if (batch) return batch->quantityItems.value(row.meter);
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

void BillCalculator::pricePreferential(Row& row, Line& line, Batch* batch)
{
    QString cycleText;
    if (batch) {
        cycleText = batch->meters.value(row.meter).cycle.trimmed();
    } else {
        QSqlQuery& m = m_q->meter.run({row.meter});
        cycleText = m.next() ? m.value(3).toString().trimmed() : QString();
        Sql::close(m);
    }
    bool ok = false;
    const int cycle = cycleText.toInt(&ok);
    if (!ok || cycle <= 0) throw SaveRefused(QStringLiteral("电表%1的抄算周期不对，不能计算居民优待电费。").arg(row.meter));
    QList<std::optional<Decimal>> tiers;
    if (batch && batch->tiers.contains(cycle)) {
        tiers = batch->tiers.value(cycle);
    } else {
        QSqlQuery& q = m_q->tiers.run({QStringLiteral("优待%1").arg(cycle)});
        while (q.next()) tiers << Decimal::fromStoredOrNull(q.value(0));
        Sql::close(q);
        if (batch) batch->tiers.insert(cycle, tiers);
    }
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
    Row row = readRow<Row>(q, meter, segment);
    Sql::close(q);
    return chargeRow(row, kind, nullptr);
}

bool BillCalculator::chargeRow(Row& row, std::optional<MeterKind> kind, Batch* batch)
{
    const QString meter = row.meter, segment = row.segment;
    const QString tariff = row.tariff.trimmed();
    if (tariff == kReactiveTariff || frozen(row.state)) return false;
    const MeterKind k = kind.value_or(meterKindOf(row.flag));
    const QString customer = OrgCode::customerOf(meter);
    const Decimal price = batch ? m_tariffs->unitPrice(meter, tariff, segment, batch->customerPrice(customer),
                                                       batch->meterPrice(meter))
                                : m_tariffs->unitPrice(meter, tariff, segment);

    Decimal arrears, carry;
    QVariant lastReadDate;
    if (batch) {
        if (auto m = batch->meters.constFind(meter); m != batch->meters.constEnd()) {
            arrears = m->arrears;
            carry = m->carry;
            lastReadDate = m->lastReadDate;
        }
    } else {
        QSqlQuery& m = m_q->meter.run({meter});
        if (m.next()) {
            arrears = Sql::decimal(m, 0);
            carry = Sql::decimal(m, 1);
            lastReadDate = m.value(2);
        }
        Sql::close(m);
    }

    Line line;
    switch (k) {
    case MeterKind::Ordinary: priceOrdinary(row, line, price); break;
    case MeterKind::FixedRatio: priceFixedRatio(row, line, batch); break;
    case MeterKind::FixedQuantity: priceFixedQuantity(row, line, batch); break;
    case MeterKind::Preferential: pricePreferential(row, line, batch); break;
    }

    // The customer's adjustment and basic charge, from this energy charge.
    const CustomerFactors& f = factorsOf(customer, batch);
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
    if (!carry.isZero()) {
        bool taken = false;
        if (batch) {
            for (const QString& s : batch->carried.value(row.fullNumber)) taken = taken || s != segment;
        } else {
            taken = m_q->carryTaken.scalar({m_period, row.fullNumber, segment}).value_or(0).toLongLong() > 0;
        }
        if (taken) carry = Decimal();
    }
    const ChargedTotal total = RoundChargingRule(sum, carry, m_round);

    const QVariantList figures{row.energyCharge.toVariant(), lossCharge.toVariant(), maintenance.toVariant(),
                               levy1.toVariant(), levy2.toVariant(), row.powerFactorCharge.toVariant(),
                               row.factor.toVariant(), row.basic.toVariant(), total.total.toVariant(),
                               total.change.toVariant(), arrears.toVariant(), row.fullNumber, segment};
    if (batch) batch->updates << figures;
    else m_q->updateRow.run(figures);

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
      << orZero(f.account) << carry.toVariant() << price.toVariant();
    if (batch) {
        batch->replaced << QVariantList{row.fullNumber, segment};
        batch->lines << v;
        // The new line stands in for the old one of the segment.
        QSet<QString>& taken = batch->carried[row.fullNumber];
        taken.remove(segment);
        if (!carry.isZero()) taken.insert(segment);
    } else {
        m_q->deleteLine.run({m_period, row.fullNumber, segment});
        m_q->insertLine.run(v);
    }
    return true;
}

// ------------------------------------------------------------------ entries

bool BillCalculator::calculateRow(const QString& meter, const QString& segment, std::optional<MeterKind> kind)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db);
    PeriodGuard::hold(m_db, m_period);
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
    PeriodGuard::hold(m_db, m_period);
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
constexpr int kBatch = 200;

// On SQLite a list of tuples is a VALUES list of bound values, cut into
// statements of at most this many values: far below SQLite's limit (32766),
// and small, since binding grows slower per value as a statement grows.
constexpr int kValuesPerStatement = 200;

// A PostgreSQL array of the column's values as one bound text: numbers as
// their stored millionths, texts quoted, null as NULL.
QString arrayOf(const QList<QVariantList>& rows, int column, bool number)
{
    QString out = QStringLiteral("{");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r) out += u',';
        const QVariant& v = rows[r][column];
        if (number) {
            if (!v.isValid() || v.isNull()) out += QStringLiteral("NULL");
            else if (v.metaType() == QMetaType::fromType<Decimal>()) out += QString::number(v.value<Decimal>().stored());
            else out += QString::number(v.toLongLong());
        } else if (!v.isValid() || (v.isNull() && v.typeId() != QMetaType::QString)) {
            out += QStringLiteral("NULL");
        } else { // a null text is written as empty text, as a single bound text is
            QString t = v.toString();
            t.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            out += u'"' + t + u'"';
        }
    }
    return out + u'}';
}
}

PreparedQuery& BillCalculator::bulk(const QString& statement)
{
    auto it = m_bulk.find(statement);
    if (it == m_bulk.end()) it = m_bulk.insert(statement, std::make_shared<PreparedQuery>(m_db, statement));
    return **it;
}

void BillCalculator::eachRowOf(const QString& statement, const QVariantList& leading, const QString& types,
                               const QList<QVariantList>& rows, const std::function<void(const QSqlQuery&)>& each)
{
    if (rows.isEmpty()) return;
    const int width = int(types.size());
    auto consume = [&](QSqlQuery& q) {
        if (each)
            while (q.next()) each(q);
        Sql::close(q);
    };
    if (Dialect::isPostgres(m_db)) {
        // All rows at once: one array per column, unnested into the tuples.
        QStringList arrays, names;
        QVariantList binds = leading;
        for (int c = 0; c < width; ++c) {
            const bool number = types[c] == u'N';
            arrays << (number ? QStringLiteral("cast(? as bigint[])") : QStringLiteral("cast(? as text[])"));
            names << QStringLiteral("column%1").arg(c + 1);
            binds << arrayOf(rows, c, number);
        }
        const QString source = QStringLiteral("unnest(%1) as v(%2)").arg(arrays.join(QStringLiteral(", ")),
                                                                           names.join(QStringLiteral(", ")));
        consume(bulk(statement.arg(source)).run(binds));
        return;
    }
    const QString tuple = u'(' + QStringList(width, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    const int most = qMax(1, (kValuesPerStatement - int(leading.size())) / width);
    for (qsizetype at = 0; at < rows.size(); at += most) {
        const int n = int(qMin<qsizetype>(most, rows.size() - at));
        QVariantList binds = leading;
        for (int i = 0; i < n; ++i) binds << rows[at + i];
        const QString source =
            QStringLiteral("(values %1) as v").arg(QStringList(n, tuple).join(QStringLiteral(", ")));
        // A full statement comes again; a shorter one is the batch's last.
        if (n == most) {
            consume(bulk(statement.arg(source)).run(binds));
        } else {
            PreparedQuery once(m_db, statement.arg(source));
            consume(once.run(binds));
        }
    }
}

void BillCalculator::eachRowOfKeys(const QString& statement, const QVariantList& leading, const QString& column,
                                   const QStringList& keys, const std::function<void(const QSqlQuery&)>& each)
{
    if (keys.isEmpty()) return;
    auto consume = [&](QSqlQuery& q) {
        if (each)
            while (q.next()) each(q);
        Sql::close(q);
    };
    if (Dialect::isPostgres(m_db)) {
        // One array: the engine looks the keys up in its index, in the order
        // of the table.
        QList<QVariantList> rows;
        for (const QString& k : keys) rows << QVariantList{k};
        QVariantList binds = leading;
        binds << arrayOf(rows, 0, false);
        consume(bulk(statement.arg(column + QStringLiteral(" = any(cast(? as text[]))"))).run(binds));
        return;
    }
    const int most = kValuesPerStatement - int(leading.size());
    for (qsizetype at = 0; at < keys.size(); at += most) {
        const int n = int(qMin<qsizetype>(most, keys.size() - at));
        QVariantList binds = leading;
        for (int i = 0; i < n; ++i) binds << keys[at + i];
        const QString condition =
            QStringLiteral("%1 in (%2)").arg(column, QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")));
        if (n == most) {
            consume(bulk(statement.arg(condition)).run(binds));
        } else {
            PreparedQuery once(m_db, statement.arg(condition));
            consume(once.run(binds));
        }
    }
}

namespace {
// (code, first code after it, first code after its range): the codes that begin with it.
QList<QVariantList> rangesOf(const QStringList& codes)
{
    QList<QVariantList> out;
    out.reserve(codes.size());
    for (const QString& c : codes) out << QVariantList{c, c, OrgCode::prefixEnd(c)};
    return out;
}
}

void BillCalculator::readBatch(Batch& b, const QStringList& meters)
{
    const QString meter = QStringLiteral("电表编号");
    // Another workstation calculating any of these meters waits here.
    eachRowOfKeys(Dialect::isPostgres(m_db) ? QStringLiteral("select 电表编号 from yh_dbdf where %1 for update")
                                            : QStringLiteral("update yh_dbdf set 抄算标志 = 抄算标志 where %1"),
                  {}, meter, meters, {});

    // The chargeable rows, each with its meter's and its customer's figures.
    const QString rowsOfBatch = QStringLiteral("select %1, 峰平谷 from yh_dbdf where %2 and %3")
                                    .arg(Statements::rowColumns(), QStringLiteral("%1"), chargeableCondition());
    QStringList customers;
    eachRowOfKeys(QStringLiteral("select d.*, m.电表编号, m.欠费, m.存零, m.抄表日期, m.抄算周期, m.是否峰谷表, m.是否高扬程, m.扬程高度, "
                             "c.用户编号, c.供电电压, c.开征方式, c.开户银行, c.银行账号, c.力率标准, c.计费方式 "
                             "from (%1) d left join yh_jbxx_db m on m.电表编号 = d.电表编号 "
                             "left join yh_jbxx_yh c on c.用户编号 = substr(d.电表编号, 1, %2) order by d.电表编号, d.峰平谷")
                  .arg(rowsOfBatch, QString::number(OrgCode::kCustomerWidth)),
              {}, meter, meters, [&](const QSqlQuery& q) {
                  const QString meter = q.value(0).toString(), stored = q.value(21).toString();
                  // A segment with spaces is not found by its trimmed name: the
                  // meter fails, as it does on its own.
                  if (stored != stored.trimmed())
                      throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(meter, stored.trimmed()));
                  b.rows[meter] << readRow<Row>(q, meter, stored);
                  if (!q.value(22).isNull() && q.value(22).toString() == meter && !b.meters.contains(meter))
                      b.meters.insert(meter, {Sql::decimal(q, 23), Sql::decimal(q, 24), q.value(25), q.value(26).toString(),
                                              PriceMeter::read(q, 27)});
                  const QString customer = OrgCode::customerOf(meter);
                  if (!q.value(30).isNull() && q.value(30).toString() == customer && !b.customers.contains(customer)) {
                      b.customers.insert(customer, {PriceCustomer::read(q, 31), q.value(33), q.value(34), q.value(35),
                                                    q.value(36)});
                      customers << customer;
                  }
              });

    // The lines of the period that took a meter's carried change, where a
    // meter has change to carry.
    QStringList carrying;
    for (const QString& m : meters)
        if (auto f = b.meters.constFind(m); f != b.meters.constEnd() && !f->carry.isZero()) carrying << m;
    eachRowOfKeys(QStringLiteral("select 电表编号, 峰平谷 from yh_dbfp where 营业期 = ? and 所用存零 <> 0 and %1"),
              {m_period}, meter, carrying,
              [&](const QSqlQuery& q) { b.carried[q.value(0).toString()].insert(q.value(1).toString()); });

    // The energies of the customers whose power factor or basic charge is
    // still to be worked out: each sum over the customer's own rows.
    QStringList factored;
    for (const QString& c : customers) {
        if (m_factors.contains(c) || !b.customers.contains(c)) continue;
        const Batch::CustomerFigures& f = b.customers[c];
        const QString method = f.method.toString().trimmed();
        if (isPowerFactorStandard(Decimal::fromStored(f.standard)) || method == kByCapacity || method == kByDemand)
            factored << c;
    }
    const QString sum = QStringLiteral("(select sum(%1) from yh_dbdf d where %2 and d.电表编号 >= v.column2 "
                                       "and d.电表编号 < v.column3)");
    const QString reactive = QStringLiteral("d.电价号 = '0'"), active = QStringLiteral("substr(d.电价号, 1, 1) = '2'");
    const QString withoutLoss = QStringLiteral("d.合计电量 - d.变损电量");
    eachRowOf(QStringLiteral("select v.column1, %1, %2, %3 from %4")
                  .arg(sum.arg(withoutLoss, reactive), sum.arg(withoutLoss, active),
                       sum.arg(QStringLiteral("d.合计电量"), active), QStringLiteral("%1")),
              {}, QStringLiteral("TTT"), rangesOf(factored), [&](const QSqlQuery& q) {
                  b.energies.insert(q.value(0).toString(), {Decimal::fromStored(q.value(1)), Decimal::fromStored(q.value(2)),
                                                            Decimal::fromStored(q.value(3))});
              });

    // The items of the fixed-ratio and fixed-quantity meters.
    QStringList ratio, quantity;
    for (const QString& m : meters) {
        bool r = false, qn = false;
        for (const Row& row : b.rows.value(m)) {
            r = r || meterKindOf(row.flag) == MeterKind::FixedRatio;
            qn = qn || meterKindOf(row.flag) == MeterKind::FixedQuantity;
        }
        if (r) ratio << m;
        if (qn) quantity << m;
    }
    auto items = [&](const QString& table, const QString& code, const QString& amount, const QStringList& of,
                     QHash<QString, QList<QVariantList>>& into) {
        eachRowOf(QStringLiteral("select v.column1, i.电价, i.电价号, i.%1 from %4 join %2 i "
                                 "on i.%3 >= v.column2 and i.%3 < v.column3 order by v.column1, i.%3")
                      .arg(Sql::quoted(amount), table, Sql::quoted(code), QStringLiteral("%1")),
                  {}, QStringLiteral("TTT"), rangesOf(of), [&](const QSqlQuery& q) {
                      into[q.value(0).toString()] << QVariantList{q.value(1), q.value(2), q.value(3)};
                  });
    };
    items(QStringLiteral("yh_jbxx_dbi"), QStringLiteral("定比编号"), QStringLiteral("定比值"), ratio, b.ratioItems);
    items(QStringLiteral("yh_jbxx_dl"), QStringLiteral("定量编号"), QStringLiteral("电量"), quantity, b.quantityItems);
}

void BillCalculator::writeBatch(const Batch& b)
{
    // The old lines of the rows charged, then the new ones.
    eachRowOf(QStringLiteral("delete from yh_dbfp where 营业期 = ? and (电表编号, 峰平谷) in (select column1, column2 from %1)"),
              {m_period}, QStringLiteral("TT"), b.replaced, {});
    QString types;
    for (const auto& c : Statements::lineColumns()) types += c.second ? u'N' : u'T';
    eachRowOf(QStringLiteral("insert into yh_dbfp (%1) select * from %2").arg(Statements::lineColumnList(), QStringLiteral("%1")),
              {}, types, b.lines, {});
    // The rows' figures.
    eachRowOf(QStringLiteral("update yh_dbdf set 本期电费 = v.column1, 变损电费 = v.column2, 维管费 = v.column3, "
                             "三峡加价费 = v.column4, 电建加价费 = v.column5, 力率电费 = v.column6, 实际因数 = v.column7, "
                             "基本电费 = v.column8, 电费合计 = v.column9, 存零 = v.column10, 累计欠费 = v.column11, "
                             "抄算标志 = 2 from %1 where yh_dbdf.电表编号 = v.column12 and yh_dbdf.峰平谷 = v.column13"),
              {}, QString(11, u'N') + QStringLiteral("TT"), b.updates, {});
}

int BillCalculator::chargeBatch(const QStringList& meters, const std::function<void(int)>& told, QList<int>& failed)
{
    Batch b;
    readBatch(b, meters);
    int n = 0;
    for (int i = 0; i < meters.size(); ++i) {
        told(i);
        const QString& meter = meters[i];
        const qsizetype updates = b.updates.size(), replaced = b.replaced.size(), lines = b.lines.size();
        const auto carried = b.carried.constFind(meter);
        const std::optional<QSet<QString>> taken =
            carried == b.carried.constEnd() ? std::nullopt : std::optional<QSet<QString>>(*carried);
        try {
            int rows = 0;
            for (Row& row : b.rows[meter])
                if (chargeRow(row, std::nullopt, &b)) ++rows;
            n += rows;
        } catch (const DbError&) {
            // None of the meter's rows goes with the batch: the meter is run on
            // its own afterwards, where its failure is what it is alone.
            b.updates.resize(updates);
            b.replaced.resize(replaced);
            b.lines.resize(lines);
            if (taken) b.carried.insert(meter, *taken);
            else b.carried.remove(meter);
            failed << i;
        }
    }
    writeBatch(b);
    return n;
}

void BillCalculator::chargeMeters(const QStringList& meters, RunResult& result, const Progress& progress)
{
    // Meters in batches of one transaction each, so that a run pays neither a
    // commit nor a dozen statements per meter; each meter is still whole or
    // not at all. A meter that fails is left out of its batch and run again
    // in a transaction of its own, which lists its failure; when the batch
    // itself fails, it is taken back and every meter of it is run on its
    // own. A repeated run gives what one run gives, so running a meter twice
    // changes nothing. Progress hears of each meter once, in order.
    const int count = int(meters.size());
    int told = 0;
    auto tell = [&](int i) {
        if (i < told) return;
        told = i + 1;
        if (progress) progress(i, count, meters[i]);
    };
    auto alone = [&](int i) {
        tell(i);
        try {
            result.rows += calculateMeter(meters[i]);
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError& e) {
            result.failures << Failure{meters[i], failureReason(e)};
        }
    };
    for (int start = 0; start < count; start += kBatch) {
        const int end = qMin(start + kBatch, count);
        QList<int> failed;
        bool whole = false;
        try {
            Transaction tx(m_db);
            PeriodGuard::hold(m_db, m_period);
            const int rows = chargeBatch(meters.mid(start, end - start), [&](int i) { tell(start + i); }, failed);
            tx.commit();
            Dialect::letWaitingWritersIn(m_db);
            result.rows += rows;
            whole = true;
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError&) {
            whole = false; // taken back whole: its meters are run one by one below
        }
        if (whole) {
            for (int i : failed) alone(start + i);
            continue;
        }
        ++result.retriedBatches;
        for (int i = start; i < end; ++i) alone(i);
    }
    if (progress) progress(count, count, QString());
}

namespace {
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
    chargeMeters(metersOf(m_db, where, binds), result, {});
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
            Transaction tx(m_db);
            PeriodGuard::hold(m_db, m_period);
            AllocateTransformerLoss(m_db, code, mode);
            tx.commit();
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError& e) {
            result.failures << Failure{code, QStringLiteral("变损分摊出错，") + failureReason(e)};
        }
    }
    m_factors.clear(); // the loss changed the customers' energies
    // The batches look their rows up by key lists; without figures of the
    // tables (a month's rows just written) PostgreSQL would scan them whole
    // for every batch.
    Dialect::refreshStatistics(m_db, {QStringLiteral("yh_dbdf"), QStringLiteral("yh_dbfp"), QStringLiteral("yh_jbxx_db"),
                                      QStringLiteral("yh_jbxx_yh")});
    chargeMeters(metersOf(m_db, QStringLiteral("1 = 1"), {}), result, progress);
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
