/*
 * Turns one reading row and the figures gathered for it into the amounts to write back and a bill
 * line. The meter's kind picks a pricing routine, which fills item slots and the energy charge;
 * completeCharge then works the adjustment, basic charge, surcharges and total on top of that. The
 * customer-wide factor and basic charge rest on energies summed over many rows, so they are worked
 * out beforehand and come in through ChargeInputs. The slot counter runs on through both steps,
 * which puts the common items after the energy items.
 */
#include "TariffRules.h"
#include "Capitals.h"
#include "ReadingLogic.h"
#include "DbErrors.h"

namespace Count {

namespace {
const Decimal kCapacityItemPrice = 14;
const Decimal kDemandItemPrice = 21;

void priceOrdinary(const ChargeInputs& in, PricedEnergy& p)
{
    const Decimal e = in.row.energy();
    // The item's amount starts from the energy at two decimals, the charge below from the
    // unrounded energy, so they can differ by a cent: 10.004 kWh at 2 yuan gives 20.00 here and
    // 20.01 there.
    if (in.row.total > Decimal()) p.put({in.category, e.round(0), in.price, (e.round(2) * in.price).round(2)});
    p.energyCharge = (e * in.price).round(2);
}

// Shares the energy out by ratio, the last item taking the remainder so that no kWh is lost to
// rounding. With 101 kWh and ratios 0.3 and 0.7 the first item shows 30 and the last 71. The last
// item's ratio must be present, though its value is not used.
void priceFixedRatio(const ChargeInputs& in, PricedEnergy& p)
{
    const Decimal e = in.row.energy();
    Decimal taken, sum; // the rounded shares of the items so far, their amounts
    for (int i = 0; i < in.items.size(); ++i) {
        const SplitItem& item = in.items[i];
        if (!item.price || !item.amount)
            throw SaveRefused(QStringLiteral("电表%1的定比电价或定比值为空。").arg(in.meter));
        const Decimal price = *item.price, ratio = *item.amount;
        Decimal quantity, amount;
        if (i + 1 < in.items.size()) {
            quantity = (e * ratio).round(0);
            // The amount comes from the unrounded share (30.3 kWh in the example), while the
            // printed quantity and the running remainder use the whole number.
            amount = (e * ratio * price).round(2);
        } else { // the last item takes what the others leave
            quantity = (e - taken).round(0);
            amount = ((e - taken) * price).round(2);
        }
        p.put({item.category, quantity, price, amount});
        sum += amount;
        taken += (e * ratio).round(0);
    }
    p.energyCharge = sum.round(2);
}

// Fills the items in order, each up to its fixed quantity: 100 kWh over items of 30, 50 and 40
// gives 30, 50 and 20. An item without a quantity takes all that is left. Amounts are summed
// unrounded and rounded once at the end.
void priceFixedQuantity(const ChargeInputs& in, PricedEnergy& p)
{
    Decimal rest = in.row.energy(), sum;
    for (int i = 0; i < in.items.size(); ++i) {
        const SplitItem& item = in.items[i];
        if (!item.price) throw SaveRefused(QStringLiteral("电表%1的定量电价为空。").arg(in.meter));
        if (item.price->isZero()) {
            // A zero price uses up a slot, which stays empty on the line, and leaves the energy to
            // the items after it.
            p.skip();
        } else {
            Decimal q;
            if (item.amount && rest > *item.amount && i + 1 < in.items.size()) {
                q = *item.amount;
                rest -= q;
            } else { // the rest fits, or the last item takes all that is left
                q = rest;
                rest = Decimal();
            }
            const Decimal amount = q * *item.price;
            p.put({item.category, q, *item.price, amount});
            sum += amount;
        }
        // Items past this point get no slot, and their prices are not checked.
        if (rest.isZero()) break;
    }
    p.energyCharge = sum.round(2);
}

// Prices whole kWh through tiers of 50 kWh per month of the cycle. At most three tiers are filled
// to their width and the next takes the rest: with a cycle of 2 and four tiers, 330 kWh splits
// into 100, 100, 100 and 30; with only two tiers, into 100 and 230.
void pricePreferential(const ChargeInputs& in, PricedEnergy& p)
{
    if (in.tiers.isEmpty()) throw SaveRefused(QStringLiteral("没有抄算周期为%1的居民优待电价。").arg(in.cycle));
    const Decimal width = Decimal(50 * in.cycle);
    Decimal rest = in.row.energy().round(0), sum;
    for (int k = 0; k < in.tiers.size(); ++k) {
        if (!in.tiers[k]) throw SaveRefused(QStringLiteral("居民优待电价为空。"));
        const Decimal price = *in.tiers[k];
        // The last row of the set prices everything above the tiers before it.
        const bool last = k + 1 == in.tiers.size();
        Decimal quantity;
        if (k < 3 && rest > width && !last) {
            quantity = width;
            rest -= width;
        } else {
            quantity = rest;
            rest = Decimal();
        }
        p.put({kAllowanceItem, quantity, price, quantity * price});
        sum += quantity * price;
        if (rest.isZero()) break;
    }
    p.energyCharge = sum.round(2);
}
}

bool isReactiveTariff(const QString& tariff) { return tariff == u"0"; }
bool isActiveTariff(const QString& tariff) { return tariff.startsWith(u'2'); }

CustomerEnergies customerEnergies(const QList<TariffEnergy>& byTariff)
{
    CustomerEnergies e;
    for (const TariffEnergy& t : byTariff) {
        if (isReactiveTariff(t.tariff)) e.reactive += t.withoutLoss;
        if (isActiveTariff(t.tariff)) {
            e.active += t.withoutLoss;
            e.activeTotal += t.total;
        }
    }
    return e;
}

Decimal powerFactorOf(Decimal active, Decimal reactive)
{
    // Must come first: with both energies 0 the comparisons below would hold at every step and
    // give a factor of 1.
    if (active.isZero() || reactive.isZero()) return Decimal();
    // factor = P / sqrt(P² + Q²); 100·factor ≥ k exactly when 10000·P² ≥ k²·(P² + Q²).
    using Wide = __int128;
    // Signs are dropped, and working in integers avoids a square root. For P = 3 and Q = 4, k = 60
    // gives 90000 ≥ 3600 × 25 and k = 61 fails, so n stops at 60; the half-way test, 360000
    // against 121² × 25 = 366025, leaves it at 0.60.
    const Wide p = active.stored() < 0 ? -Wide(active.stored()) : Wide(active.stored());
    const Wide q = reactive.stored() < 0 ? -Wide(reactive.stored()) : Wide(reactive.stored());
    const Wide a = p * p, b = p * p + q * q;
    int n = 0;
    while (n < 100 && Wide(10000) * a >= Wide(n + 1) * (n + 1) * b) ++n;
    // Compare with the half-way point n + 0.5: ties go to the even digit.
    const Wide lhs = Wide(40000) * a, rhs = Wide(2 * n + 1) * (2 * n + 1) * b;
    if (lhs > rhs || (lhs == rhs && n % 2 == 1)) ++n;
    return Decimal::fromRaw(int64_t(n) * (Decimal::Unit / 100));
}

std::optional<Decimal> customerPowerFactor(const CustomerEnergies& e)
{
    // powerFactorOf ignores signs, so negative energies have to be turned away here.
    if (e.reactive <= Decimal() || e.active <= Decimal()) return std::nullopt;
    return powerFactorOf(e.active, e.reactive);
}

Decimal powerFactorCharge(Decimal energyCharge, const PowerFactorAdjustment& adjustment)
{
    // Left unrounded: the row's total takes it as it is, and only the printed item rounds it to
    // cents.
    return energyCharge * adjustment.rate / Decimal(100);
}

bool paysBasicCharge(const QString& method) { return method == kByCapacity || method == kByDemand; }

// Whatever is not kByCapacity is reckoned by demand, so this does not itself turn away a customer
// who pays no basic charge; paysBasicCharge answers that.
std::optional<BasicCharge> basicChargeOf(const QString& method, const CustomerEnergies& e, qint64 capacity)
{
    Decimal charge;
    if (method.trimmed() == kByCapacity) charge = kCapacityRate * Decimal(capacity);
    else if (e.activeTotal > Decimal()) charge = kDemandRate * e.activeTotal;
    // Keeps W above 0, since basicChargeOfRow divides by it.
    if (e.activeTotal <= Decimal()) return std::nullopt;
    return BasicCharge{charge, e.activeTotal};
}

// For example, 100 kVA gives B = 1600; with W = 4000 a row of 1000 kWh bears 1000 × 1600 / 4000 =
// 400.
Decimal basicChargeOfRow(Decimal rowTotal, const BasicCharge& basic) { return rowTotal * basic.charge / basic.energy; }

MeterKind meterKindOf(const QString& flag)
{
    const QString f = flag.trimmed();
    if (f == u"2") return MeterKind::FixedRatio;
    if (f == u"3") return MeterKind::FixedQuantity;
    if (f == u"4") return MeterKind::Preferential;
    return MeterKind::Ordinary;
}

ChargedTotal RoundChargingRule(Decimal total, Decimal carried, bool roundCharging)
{
    // With round charging, 123.45 plus a carried 0.80 makes 124.25: 124 is billed and 0.25 goes on
    // to the next bill.
    const Decimal t = (total + carried).round(2);
    if (!roundCharging) return {t, Decimal()};
    return {t.fix(), (t - t.fix()).round(2)};
}

void PricedEnergy::put(const BillItem& item, int limit)
{
    // An item past the limit is missing from the printed line only; its amount is summed apart
    // from the slots and is still charged.
    if (next < limit && next < BillLine::kSlots) placed[next] = item;
    ++next;
}

int allowanceCycle(const QString& meter, const QString& cycleText)
{
    bool ok = false;
    const int cycle = cycleText.trimmed().toInt(&ok);
    // pricePreferential makes its tier width from the cycle, so 0 or less would leave tiers
    // without width.
    if (!ok || cycle <= 0) throw SaveRefused(QStringLiteral("电表%1的抄算周期不对，不能计算居民优待电费。").arg(meter));
    return cycle;
}

PricedEnergy priceEnergy(const ChargeInputs& in)
{
    PricedEnergy p;
    switch (in.kind) {
    case MeterKind::Ordinary: priceOrdinary(in, p); break;
    case MeterKind::FixedRatio: priceFixedRatio(in, p); break;
    case MeterKind::FixedQuantity: priceFixedQuantity(in, p); break;
    case MeterKind::Preferential: pricePreferential(in, p); break;
    }
    return p;
}

Charged completeCharge(const ChargeInputs& in, const PricedEnergy& priced)
{
    const ChargeRow& row = in.row;
    const QString tariff = row.tariff.trimmed();
    PricedEnergy line = priced;
    RowCharges c;
    c.energyCharge = priced.energyCharge;
    // The row's standing figures are the starting point, and they survive when the tariff does not
    // begin with 2 or the customer has no new factor or basic charge.
    c.powerFactorCharge = row.powerFactorCharge;
    c.factor = row.factor;
    c.basic = row.basic;
    c.arrears = in.arrears;

    // The customer's adjustment and basic charge, from this energy charge.
    if (tariff.startsWith(u'2')) {
        if (in.powerFactor) {
            c.powerFactorCharge = powerFactorCharge(c.energyCharge, *in.powerFactor);
            c.factor = in.powerFactor->factor;
        }
        if (in.basic) c.basic = basicChargeOfRow(row.total, *in.basic);
    }

    // The common charges and the total.
    const Decimal e = row.energy();
    // energy() leaves the loss out, so charging it here at the same unit price does not bill it
    // twice.
    c.lossCharge = (row.loss * in.price).round(2);
    c.maintenance = (e * GetMaintenanceFeeRate(tariff)).round(2);
    c.threeGorges = (e * in.rates.threeGorges).round(2);
    c.construction = (e * in.rates.construction).round(2);
    // The adjustment and basic charge go in unrounded and the sum is rounded afterwards. Arrears
    // are not part of it; they are only passed along.
    const Decimal sum = c.energyCharge + c.threeGorges + c.construction + c.powerFactorCharge + c.basic + c.lossCharge
                        + c.maintenance;
    const ChargedTotal total = RoundChargingRule(sum, in.carry, in.roundCharging);
    c.total = total.total;
    c.change = total.change;

    // The common items; the split calculators keep them to the five printed slots.
    const MeterKind k = in.kind;
    const bool split = k == MeterKind::FixedRatio || k == MeterKind::FixedQuantity;
    // With four energy items on a split meter, one slot is left below 5; if both surcharges apply,
    // the first takes it and the second shows only in the total.
    const int limit = split ? 5 : BillLine::kSlots;
    if (c.threeGorges > Decimal())
        line.put({BillItemNames::kThreeGorges, k == MeterKind::Preferential ? e : e.round(0), in.rates.threeGorges,
                  c.threeGorges},
                 limit);
    if (c.construction > Decimal())
        line.put({BillItemNames::kConstruction, e.round(0), in.rates.construction, c.construction}, limit);
    // An ordinary meter also lists a negative loss, the other kinds only a positive one; the total
    // includes the loss charge either way.
    if (k == MeterKind::Ordinary ? !row.loss.isZero() : row.loss > Decimal())
        line.put({BillItemNames::kLossCharge, row.loss, in.price, c.lossCharge}, limit);
    // A negative adjustment is listed too, as a credit. The price column carries the factor, and
    // there is no quantity.
    if (!c.powerFactorCharge.isZero())
        line.put({BillItemNames::kPowerFactor, Decimal(), c.factor, c.powerFactorCharge.round(2)}, limit);
    if (c.basic > Decimal()) {
        Decimal itemPrice;
        if (row.billingType == kByCapacity) itemPrice = kCapacityItemPrice;
        else if (row.billingType == kByDemand) itemPrice = kDemandItemPrice;
        line.put({BillItemNames::kBasicCharge, Decimal(), itemPrice, c.basic.round(2)}, limit);
    }

    BillLine l;
    l.meter = row.number;
    l.customerName = row.name;
    l.address = row.address;
    l.previous = row.previous;
    l.current = row.current;
    // A reading below the previous one means either a register that rolled over, when row.change
    // is 0, or a recorded change, which is divided by the multiplier to get back to register
    // units: 600 at multiplier 20 gives 30.
    if (row.previous <= row.current) l.difference = (row.current - row.previous).round(2);
    else if (row.change.isZero()) l.difference = Cycle::rolledOverDifference(row.previous, row.current).round(2);
    else l.difference = (row.change / row.multiplier).round(2);
    l.multiplier = row.multiplier;
    l.adjustment = row.adjustment;
    l.energy = row.used;
    for (int s = 0; s < BillLine::kSlots; ++s) l.items[s] = line.placed[s].value_or(BillItem{});
    l.reader = row.reader;
    l.cashier = row.cashier;
    l.period = in.period;
    l.segment = row.segment;
    l.state = 2;
    l.fromDate = in.lastReadDate;
    l.toDate = row.readDate;
    l.arrears = in.arrears;
    l.total = c.total;
    // Despite its name this holds the small change left for the next bill, while changeTaken below
    // records the carry already used in this total.
    l.monthArrears = c.change;
    // A credit has no amount in capital figures.
    l.capitals = AmountInChineseCapitals(c.total).value_or(QString());
    l.bank = in.bank;
    l.account = in.account;
    l.changeTaken = in.carry;
    l.typePrice = in.price;
    return {c, l};
}

Charged charge(const ChargeInputs& in) { return completeCharge(in, priceEnergy(in)); }

}
