#pragma once
// The calculation module: tariff lookups, the bill total's rounding rule,
// transformer loss, power-factor adjustment and basic charge. Plain
// functions over a connection; the bill calculators that use them are in
// BillCalculator.h. Every amount is an exact Decimal; Round is half to even
// (Decimal::round), Fix toward zero (Decimal::fix).
#include "Columns.h"
#include "Decimal.h"
#include "Keys.h"
#include "Sql.h"
#include "TariffRules.h"
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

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
Decimal GetUnitPrice(QSqlDatabase db, const MeterNumber& meter, const QString& tariff, const QString& segment);

// (三峡加价费, 电建加价费) per kWh: the first two surcharge items; (0, 0) for
// tariffs beginning with "3", for "27" and for "0". Throws SaveRefused when
// fewer than two items exist.
SurchargeRates GetSurchargeRates(QSqlDatabase db, const QString& tariff);

// The tariff's class name (the energy item's name); "" without a tariff row.
QString GetTariffCategory(QSqlDatabase db, const QString& tariff);

// What a meter's price depends on besides its tariff: the customer's supply
// voltage and levy state (yh_jbxx_yh), the meter's time-of-use and pumping
// head (yh_jbxx_db).
struct PriceCustomer {
    QString voltage, levy; // 供电电压, 开征方式
};
struct PriceMeter {
    bool timeOfUse = false; // 是否峰谷表
    bool pumping = false;   // 是否高扬程
    Decimal head;           // 扬程高度
};

// The tariff rows and the surcharge rates, read once and kept for a run.
class TariffBook {
public:
    explicit TariffBook(QSqlDatabase db);
    ~TariffBook();
    Decimal unitPrice(const MeterNumber& meter, const QString& tariff, const QString& segment);
    // The same from the customer's and the meter's figures read beforehand
    // (nothing: the row does not exist), for a run that reads many at once.
    Decimal unitPrice(const MeterNumber& meter, const QString& tariff, const QString& segment,
                      const std::optional<PriceCustomer>& customer, const std::optional<PriceMeter>& meterFigures);
    SurchargeRates surchargeRates(const QString& tariff);
    QString category(const QString& tariff);

private:
    struct Tariff;
    const Tariff* tariff(const QString& code);
    QSqlDatabase m_db;
    QHash<QString, std::shared_ptr<Tariff>> m_tariffs;
    std::optional<SurchargeRates> m_rates;
};

// ---- Transformer loss ----
enum class LossMode { Fixed, Table }; // 固定: by rated capacity; 查表: by the quick table

QString GetTransformerModel(QSqlDatabase db, const DistrictCode& transformer);
// 额定容量 rounded to whole kVA (half to even); no upper limit.
qint64 GetTransformerCapacity(QSqlDatabase db, const DistrictCode& transformer);
// A transformer's loss of the month, and the notice for the operator when
// its model and capacity have no band in the loss table.
struct TransformerLoss {
    Decimal active;
    Decimal reactive;
    QString notice; // "<no>变压器型号或容量有错,请核对", or empty
};
// (active, reactive) loss of the first band of the transformer's model and
// capacity whose 电量范围 reaches the energy; (0, 0) when none reaches it.
// A model and capacity without any band gives (0, 0) and the notice.
TransformerLoss LookupTransformerLoss(QSqlDatabase db, const DistrictCode& transformer, Decimal energy);
// Work out a customer transformer's (type "03") loss for the month and share
// it over the rows of the customers who take a share; carried forward when
// nobody consumed. One transaction: on failure nothing is written and the
// failure is thrown. Rows already invoiced or settled keep their figures.
// Gives the look-up's notice, if any, for the window to show.
QString AllocateTransformerLoss(QSqlDatabase db, const DistrictCode& transformer, LossMode mode);
// The customer transformers (type "03"), in code order: the only ones a
// run shares a loss for, and so the only transformers' rows it locks.
QList<DistrictCode> lossSharingTransformers(QSqlDatabase db);
// The same for several transformers in the caller's transaction, after its
// period's hold: every transformer's row first, in code order, then their
// districts' reading rows in meter and segment order, then each loss worked
// out and shared in a savepoint of its own. A transformer that fails is
// taken back alone and handed to `failed`; the others go on. Gives the
// look-ups' notices. A failure of the locks themselves is thrown.
QStringList AllocateTransformerLosses(QSqlDatabase db, const QList<DistrictCode>& transformers, LossMode mode,
                                      const std::function<void(const DistrictCode&, const DbError&)>& failed);
inline const QString kCustomerTransformer = QStringLiteral("03");

// ---- Power factor and basic charge ----
// The rules are TariffRules' (customerPowerFactor, basicChargeOf); here the
// figures they are worked from are read.

// The energies of each customer named, summed by tariff over its rows (the
// rows of its meters); a customer without rows has none.
QHash<CustomerNumber, CustomerEnergies> customerEnergies(QSqlDatabase db, const QList<CustomerNumber>& customers);

// powerFactorOf: 1 / sqrt((reactive/active)² + 1) to two decimals.
Decimal CalcPowerFactor(Decimal active, Decimal reactive);
// The notice for a factor the adjustment table does not hold.
inline const QString kFactorNotInTable = QStringLiteral("对不起力率因数可能有错，请核实数据。");
// The adjustment in per cent for the factor under the standard (0.80, 0.85,
// 0.90); 0 for a factor of 0. A factor missing from the table gives 0 and
// adds kFactorNotInTable to `notices` (when given).
Decimal GetPowerFactorAdjustRate(QSqlDatabase db, Decimal powerFactor, Decimal standard,
                                 QStringList* notices = nullptr);
// The shortest decimal text of a factor as the table keys it (0.9, 1, 0.85).
QString powerFactorText(Decimal powerFactor);

// The adjustment table read once per standard and kept for a run: the rates
// GetPowerFactorAdjustRate gives, with the same notice and failures.
class PowerFactorTable {
public:
    explicit PowerFactorTable(QSqlDatabase db);
    Decimal adjustRate(Decimal powerFactor, Decimal standard);
    // The customer's adjustment from its energies; nothing without reactive
    // or active energy.
    std::optional<PowerFactorAdjustment> adjustment(const CustomerEnergies& e, Decimal standard);
    // The notices of the look-ups so far, in order.
    QStringList notices;

private:
    QSqlDatabase m_db;
    // standard's column → factor text → its first row's rate (none: empty)
    QHash<const Schema::ColumnOf<Decimal>*, QHash<QString, std::optional<Decimal>>> m_columns;
};
// The customer's adjustment, its energies read (nothing when the rows then
// keep their earlier 力率电费 and 实际因数).
std::optional<PowerFactorAdjustment> powerFactorAdjustment(QSqlDatabase db, const CustomerNumber& customer, Decimal standard,
                                                           QStringList* notices = nullptr);
// Write 力率电费 = 本期电费 × rate / 100 and 实际因数 on the customer's
// active-energy rows (tariffs beginning with "2") not invoiced or settled.
// Gives the look-up's notices for the window to show.
QStringList CalcPowerFactorAdjustment(QSqlDatabase db, const CustomerNumber& customer, Decimal standard);
inline const Decimal kStandards[] = {Decimal::fromRaw(800000), Decimal::fromRaw(850000), Decimal::fromRaw(900000)};
bool isPowerFactorStandard(Decimal standard);

// The district transformer's capacity a customer's basic charge is
// reckoned by (by capacity only, 0 otherwise); refuses a customer or a
// transformer that does not exist.
qint64 basicChargeCapacity(QSqlDatabase db, const CustomerNumber& customer, const QString& method);
// The capacities of the districts of `customers` (customers that exist),
// read at once for a batch: by each customer's number, 0 for a customer
// not charged by capacity. Refuses a transformer that does not exist, as
// basicChargeCapacity does, when its customer is asked for.
class BasicChargeCapacities {
public:
    void read(QSqlDatabase db, const QList<CustomerNumber>& customers);
    qint64 of(const CustomerNumber& customer, const QString& method) const;

private:
    QHash<QString, qint64> m_byDistrict;
};
// The monthly basic charge of a two-part customer (BasicCharge), its
// energies read; nothing when the energy is not above 0.
std::optional<BasicCharge> basicCharge(QSqlDatabase db, const CustomerNumber& customer, const QString& method);
// Write 基本电费 = 合计电量 / W × B on the customer's active-energy rows not
// invoiced or settled.
void CalcBasicCharge(QSqlDatabase db, const CustomerNumber& customer, const QString& method);

}
