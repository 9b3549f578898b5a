#pragma once
// The calculation module: tariff lookups, the bill total's rounding rule,
// transformer loss, power-factor adjustment and basic charge. Plain
// functions over a connection; the bill calculators that use them are in
// BillCalculator.h. Every amount is an exact Decimal; Round is half to even
// (Decimal::round), Fix toward zero (Decimal::fix).
#include "Decimal.h"
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

// Two values returned together: a tariff's two surcharge rates, or a
// transformer's active and reactive loss.
struct SinglePair {
    Decimal first;
    Decimal second;
};

class PreparedQuery;

namespace Count {

// Tariff codes with a meaning of their own.
inline const QString kReactiveTariff = QStringLiteral("0");
inline const QString kPumpingTariff = QStringLiteral("36");
inline const QString kPumpingTariffToo = QStringLiteral("27");

// Price of a kWh for a meter segment ('' '平' '峰' '谷') on a tariff: the
// column of the customer's supply voltage and levy state, the peak or
// valley column on a time-of-use meter, the pumping-head band of tariff 36
// for a high-lift meter on tariff 27 or 36. Throws SaveRefused when the
// customer, the tariff or the price is missing.
Decimal GetUnitPrice(QSqlDatabase db, const QString& meter, const QString& tariff, const QString& segment);

// (三峡加价费, 电建加价费) per kWh: the first two surcharge items; (0, 0) for
// tariffs beginning with "3", for "27" and for "0". Throws SaveRefused when
// fewer than two items exist.
SinglePair GetSurchargeRates(QSqlDatabase db, const QString& tariff);

// The maintenance fee rate: 0 for every tariff.
inline Decimal GetMaintenanceFeeRate(const QString&) { return Decimal(); }

// The tariff's class name (the energy item's name); "" without a tariff row.
QString GetTariffCategory(QSqlDatabase db, const QString& tariff);

// What a meter's price depends on besides its tariff: the customer's supply
// voltage and levy state (yh_jbxx_yh), the meter's time-of-use and pumping
// head (yh_jbxx_db). `read` takes them from a query's row, from field `at`.
struct PriceCustomer {
    QString voltage, levy; // 供电电压, 开征方式
    static PriceCustomer read(const QSqlQuery& q, int at);
};
struct PriceMeter {
    bool timeOfUse = false; // 是否峰谷表
    bool pumping = false;   // 是否高扬程
    Decimal head;           // 扬程高度
    static PriceMeter read(const QSqlQuery& q, int at);
};

// The tariff rows and the surcharge rates, read once and kept for a run.
class TariffBook {
public:
    explicit TariffBook(QSqlDatabase db);
    ~TariffBook();
    Decimal unitPrice(const QString& meter, const QString& tariff, const QString& segment);
    // The same from the customer's and the meter's figures read beforehand
    // (nothing: the row does not exist), for a run that reads many at once.
    Decimal unitPrice(const QString& meter, const QString& tariff, const QString& segment,
                      const std::optional<PriceCustomer>& customer, const std::optional<PriceMeter>& meterFigures);
    SinglePair surchargeRates(const QString& tariff);
    QString category(const QString& tariff);

private:
    struct Tariff;
    const Tariff* tariff(const QString& code);
    QSqlDatabase m_db;
    std::unique_ptr<PreparedQuery> m_tariff, m_customer, m_meter;
    QHash<QString, std::shared_ptr<Tariff>> m_tariffs;
    std::optional<SinglePair> m_rates;
};

// The bill total and the small change carried to the next bill.
struct ChargedTotal {
    Decimal total;  // 电费合计
    Decimal change; // 存零
};
// t = Round(total + carried, 2); with RoundCharging on the total is Fix(t)
// and the change Round(t − Fix(t), 2), otherwise t and 0.
ChargedTotal RoundChargingRule(Decimal total, Decimal carried, bool roundCharging);

// ---- Transformer loss ----
enum class LossMode { Fixed, Table }; // 固定: by rated capacity; 查表: by the quick table

QString GetTransformerModel(QSqlDatabase db, const QString& transformer);
// 额定容量 rounded to whole kVA (half to even); no upper limit.
qint64 GetTransformerCapacity(QSqlDatabase db, const QString& transformer);
// (active, reactive) loss of the first band of the transformer's model and
// capacity whose 电量范围 reaches the energy; (0, 0) when none reaches it.
// A model and capacity without any band shows "<no>变压器型号或容量有错,请核对"
// and gives (0, 0).
SinglePair LookupTransformerLoss(QSqlDatabase db, const QString& transformer, Decimal energy);
// Work out a customer transformer's (type "03") loss for the month and share
// it over the rows of the customers who take a share; carried forward when
// nobody consumed. One transaction: on failure nothing is written and the
// failure is thrown. Rows already invoiced or settled keep their figures.
void AllocateTransformerLoss(QSqlDatabase db, const QString& transformer, LossMode mode);
inline const QString kCustomerTransformer = QStringLiteral("03");

// ---- Power factor ----
// 1 / sqrt((reactive/active)² + 1) rounded to two decimals (half to even),
// worked out exactly; 0 when either energy is 0.
Decimal CalcPowerFactor(Decimal active, Decimal reactive);
// The adjustment in per cent for the factor under the standard (0.80, 0.85,
// 0.90); 0 for a factor of 0. A factor missing from the table shows
// "对不起力率因数可能有错，请核实数据。" and gives 0.
Decimal GetPowerFactorAdjustRate(QSqlDatabase db, Decimal powerFactor, Decimal standard);
// The shortest decimal text of a factor as the table keys it (0.9, 1, 0.85).
QString powerFactorText(Decimal powerFactor);

// What a customer's rows are adjusted and charged by, from its energies.
struct PowerFactorAdjustment {
    Decimal factor; // 实际因数
    Decimal rate;   // per cent of the energy charge
};
// Nothing when the customer has no reactive or no active energy (the rows
// then keep their earlier 力率电费 and 实际因数).
std::optional<PowerFactorAdjustment> powerFactorAdjustment(QSqlDatabase db, const QString& customer, Decimal standard);
// A customer's energies over its rows, as the adjustment and the basic charge
// are worked from them: 合计电量 − 变损电量 of the reactive rows (电价号 "0")
// and of the active rows (电价号 beginning with "2"), 合计电量 of the active rows.
struct CustomerEnergies {
    Decimal reactive, active, activeTotal;
};
// The adjustment table read once per standard and kept for a run: the rates
// GetPowerFactorAdjustRate gives, with the same message and failures.
class PowerFactorTable {
public:
    explicit PowerFactorTable(QSqlDatabase db);
    Decimal adjustRate(Decimal powerFactor, Decimal standard);

private:
    QSqlDatabase m_db;
    QHash<QString, QHash<QString, QVariant>> m_columns; // column → factor text → its first row's value
};
// The same from energies summed beforehand and the table kept for a run.
std::optional<PowerFactorAdjustment> powerFactorAdjustment(PowerFactorTable& table, const CustomerEnergies& e,
                                                           Decimal standard);
// Write 力率电费 = 本期电费 × rate / 100 and 实际因数 on the customer's
// active-energy rows (tariffs beginning with "2") not invoiced or settled.
void CalcPowerFactorAdjustment(QSqlDatabase db, const QString& customer, Decimal standard);
inline const Decimal kStandards[] = {Decimal::fromRaw(800000), Decimal::fromRaw(850000), Decimal::fromRaw(900000)};
bool isPowerFactorStandard(Decimal standard);

// The monthly basic charge B of a two-part customer and the active energy W
// it is spread over; nothing when W is not above 0.
struct BasicCharge {
    Decimal charge;
    Decimal energy;
};
inline const QString kByCapacity = QStringLiteral("最大容量");
inline const QString kByDemand = QStringLiteral("最大需量");
inline const Decimal kCapacityRate = 16; // per kVA
inline const Decimal kDemandRate = 25;   // per kWh
std::optional<BasicCharge> basicCharge(QSqlDatabase db, const QString& customer, const QString& method);
// The same from energies summed beforehand.
std::optional<BasicCharge> basicCharge(QSqlDatabase db, const QString& customer, const QString& method,
                                       const CustomerEnergies& e);
// Write 基本电费 = 合计电量 / W × B on the customer's active-energy rows not
// invoiced or settled.
void CalcBasicCharge(QSqlDatabase db, const QString& customer, const QString& method);

}
