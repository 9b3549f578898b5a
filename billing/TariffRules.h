#pragma once
// The tariff rules: how one reading row of a meter is charged and what bill
// line it gets, from figures read beforehand. No database and no questions:
// the calculators (BillCalculator.h) read the figures and write the results.
//
// Order of one row: the energy is priced (本期电费 and the energy items),
// then the customer's power-factor adjustment and basic charge are applied
// from that very energy charge, then the row is totalled and the line made.
#include "BillLine.h"
#include "Decimal.h"
#include "Period.h"
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace Count {

// The billing mode of a meter (定比定量标志): '2' fixed ratio, '3' fixed
// quantity, '4' residential allowance, anything else ordinary.
enum class MeterKind { Ordinary, FixedRatio, FixedQuantity, Preferential };
MeterKind meterKindOf(const QString& flag);

// The name of the allowance tiers' items.
inline const QString kAllowanceItem = QStringLiteral("居民优待");

// (三峡加价费, 电建加价费) per kWh.
struct SurchargeRates {
    Decimal threeGorges;
    Decimal construction;
};
// What a customer's rows are adjusted and charged by, from its energies.
struct PowerFactorAdjustment {
    Decimal factor; // 实际因数
    Decimal rate;   // per cent of the energy charge
};
// The monthly basic charge B of a two-part customer and the active energy W
// it is spread over.
struct BasicCharge {
    Decimal charge;
    Decimal energy;
};

// ---- A customer's power factor and basic charge ----
// Worked from the customer's energies over all its rows, whatever meter
// and segment: the calculators sum them by tariff and hand them here.

// The reactive rows (电价号 "0") and the active rows (电价号 beginning with "2").
bool isReactiveTariff(const QString& tariff);
bool isActiveTariff(const QString& tariff);
// A customer's rows of one tariff, summed: 合计电量 − 变损电量 and 合计电量.
struct TariffEnergy {
    QString tariff;
    Decimal withoutLoss;
    Decimal total;
};
// What the adjustment and the basic charge are worked from: 合计电量 −
// 变损电量 of the reactive and of the active rows, 合计电量 of the active rows.
struct CustomerEnergies {
    Decimal reactive, active, activeTotal;
};
CustomerEnergies customerEnergies(const QList<TariffEnergy>& byTariff);

// 1 / sqrt((reactive/active)² + 1) rounded to two decimals (half to even),
// worked out exactly; 0 when either energy is 0.
Decimal powerFactorOf(Decimal active, Decimal reactive);
// The customer's factor; nothing when it has no reactive or no active
// energy (its rows then keep their earlier 力率电费 and 实际因数).
std::optional<Decimal> customerPowerFactor(const CustomerEnergies& e);
// 力率电费 of a row: its energy charge × rate / 100.
Decimal powerFactorCharge(Decimal energyCharge, const PowerFactorAdjustment& adjustment);

// How a two-part customer's basic charge is reckoned (计费方式), and the rates.
inline const QString kByCapacity = QStringLiteral("最大容量");
inline const QString kByDemand = QStringLiteral("最大需量");
inline const Decimal kCapacityRate = 16; // per kVA
inline const Decimal kDemandRate = 25;   // per kWh
bool paysBasicCharge(const QString& method);
// The monthly basic charge (BasicCharge): by capacity the district
// transformer's whole kVA (`capacity`, asked only then) at kCapacityRate,
// otherwise the active energy at kDemandRate; nothing when the active
// energy is not above 0.
std::optional<BasicCharge> basicChargeOf(const QString& method, const CustomerEnergies& e, qint64 capacity);
// 基本电费 of a row: 合计电量 / W × B.
Decimal basicChargeOfRow(Decimal rowTotal, const BasicCharge& basic);

// The fields of a reading row (yh_dbdf) the rules charge from.
struct ChargeRow {
    QString number;        // 电表编号 as stored
    QString segment;       // 峰平谷
    QString name, address; // 用户名称, 用户地址
    QString tariff;        // 电价号
    QString reader, cashier, readDate; // 抄表员, 收费员, 抄表日期
    QString billingType;   // 计费类型
    QString flag;          // 定比定量标志
    Decimal previous, current, change, multiplier, adjustment, used; // 上期抄见 … 用电量
    Decimal total, loss;   // 合计电量, 变损电量
    Decimal powerFactorCharge, basic, factor; // 力率电费, 基本电费, 实际因数 as they stand
    int state = 0;         // 抄算标志
    Decimal energy() const { return total - loss; } // E
};

// The maintenance fee rate: 0 for every tariff.
inline Decimal GetMaintenanceFeeRate(const QString&) { return Decimal(); }

// The bill total and the small change carried to the next bill.
struct ChargedTotal {
    Decimal total;  // 电费合计
    Decimal change; // 存零
};
// t = Round(total + carried, 2); with RoundCharging on the total is Fix(t)
// and the change Round(t − Fix(t), 2), otherwise t and 0.
ChargedTotal RoundChargingRule(Decimal total, Decimal carried, bool roundCharging);

// One item of a fixed-ratio (定比值) or fixed-quantity (电量) meter.
struct SplitItem {
    QString category;              // the class name of the item's tariff
    std::optional<Decimal> price;  // 电价
    std::optional<Decimal> amount; // 定比值 or 电量
};

// Everything one row is charged from.
struct ChargeInputs {
    QString meter; // the meter as asked for (messages)
    ChargeRow row;
    MeterKind kind = MeterKind::Ordinary;
    Decimal price;        // the unit price of the row's tariff and segment
    QString category;     // the class name of the row's tariff
    SurchargeRates rates; // of the row's tariff
    QList<SplitItem> items;                 // fixed ratio, fixed quantity
    int cycle = 0;                          // allowance: 抄算周期
    QList<std::optional<Decimal>> tiers;    // allowance: the tier prices
    std::optional<PowerFactorAdjustment> powerFactor;
    std::optional<BasicCharge> basic;
    Decimal arrears;      // the meter's 欠费
    Decimal carry;        // the meter's 存零, 0 when another line took it
    QString lastReadDate; // the meter's 抄表日期 ("0" without one)
    QString bank, account; // the customer's ("0" without)
    Period period;
    bool roundCharging = false;
};

// The figures written back to the reading row.
struct RowCharges {
    Decimal energyCharge;      // 本期电费
    Decimal lossCharge;        // 变损电费
    Decimal maintenance;       // 维管费
    Decimal threeGorges;       // 三峡加价费
    Decimal construction;      // 电建加价费
    Decimal powerFactorCharge; // 力率电费
    Decimal factor;            // 实际因数
    Decimal basic;             // 基本电费
    Decimal total;             // 电费合计
    Decimal change;            // 存零
    Decimal arrears;           // 累计欠费
};

struct Charged {
    RowCharges row;
    BillLine line;
};

// The energy priced: the energy items in their slots and 本期电费.
struct PricedEnergy {
    std::array<std::optional<BillItem>, BillLine::kSlots> placed;
    int next = 0; // the slot counter
    Decimal energyCharge;
    // The item goes into the next slot while it is below the limit; the
    // counter grows either way.
    void put(const BillItem& item, int limit = BillLine::kSlots);
    void skip() { ++next; } // an item that found no price
};

// The allowance cycle of a meter from its 抄算周期; refuses a cycle that is not a whole number above 0.
int allowanceCycle(const QString& meter, const QString& cycleText);

// Pricing alone (throws SaveRefused for items without price), then the rest.
PricedEnergy priceEnergy(const ChargeInputs& in);
Charged completeCharge(const ChargeInputs& in, const PricedEnergy& priced);
// Both at once.
Charged charge(const ChargeInputs& in);

}
