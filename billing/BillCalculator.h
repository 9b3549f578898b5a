#pragma once
// The bill calculators: each chargeable reading row (yh_dbdf) of a meter
// gets its bill line (yh_dbfp) of the period. A BillCalculator holds its
// prepared statements and the tariffs it has read, so that a whole office is
// calculated with one object; create it once per run.
//
// Order of one row: the energy is priced (本期电费 and the energy items),
// then the customer's power-factor adjustment and basic charge are applied
// to the row from that very energy charge, then the row is totalled and the
// line written. So a run gives at once what a repeated run gives.
//
// Each meter's rows and lines are written whole or not at all. A run over
// many meters (a customer, the office) commits them in batches of a few
// hundred; a meter that fails leaves the others of its batch written. Rows
// invoiced or settled (抄算标志 3, 4) are never touched.
//
// Every transaction of a run (a row, a meter, a batch, a transformer's loss)
// holds the calculator's period first: when the month has moved on the run
// stops with PeriodChanged, and what it committed before stays.
#include "Count.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace Count {

// The billing mode of a meter (定比定量标志): '2' fixed ratio, '3' fixed
// quantity, '4' residential allowance, anything else ordinary.
enum class MeterKind { Ordinary, FixedRatio, FixedQuantity, Preferential };
MeterKind meterKindOf(const QString& flag);

// One charge item of a bill line: the four columns of a slot.
struct BillItem {
    QString name;
    Decimal quantity;
    Decimal price;
    Decimal amount;
};
inline constexpr int kSlots = 7;
// Ordinal of the first column of slot k in yh_dbfp.
inline constexpr int slotOrdinal(int k) { return 4 * k + 9; }
// The name of the allowance tiers' items.
inline const QString kAllowanceItem = QStringLiteral("居民优待");

// A meter (or transformer) that could not be calculated, and why.
struct Failure {
    QString code;
    QString reason;
};
struct RunResult {
    int rows = 0;  // rows charged
    QList<Failure> failures;
    int retriedBatches = 0; // batches taken back and run again meter by meter
};

class BillCalculator {
public:
    // Period and the rounding rule from the session.
    explicit BillCalculator(QSqlDatabase db);
    BillCalculator(QSqlDatabase db, const QString& period, bool roundCharging);
    ~BillCalculator();

    // Charge one row with the calculator its 定比定量标志 names (or the one
    // given), whatever its audit state. False when the row is not charged:
    // a reactive row (电价号 "0"), a row invoiced or settled. Throws DbError
    // (SaveRefused for missing data); nothing is written then.
    bool calculateRow(const QString& meter, const QString& segment, std::optional<MeterKind> kind = std::nullopt);
    // Charge the rows of a meter that a run charges (合计电量 > 0, audited,
    // no money received, not invoiced or settled). Returns the rows charged.
    int calculateMeter(const QString& meter);
    // One customer: its 9-character number, or the 7 characters an operator
    // types (the number without the business office). No loss allocation.
    RunResult calculateCustomer(const QString& customer);
    // The whole office: every transformer's loss, then every chargeable row.
    using Progress = std::function<void(int done, int total, const QString& meter)>;
    RunResult calculateOffice(LossMode mode, const Progress& progress = {});

    // The rows a run charges.
    static QString chargeableCondition();

private:
    struct Statements;
    struct Row;
    struct Line;
    struct CustomerFactors;
    struct Batch;
    bool charge(const QString& meter, const QString& segment, std::optional<MeterKind> kind);
    // One row read beforehand; with a batch, every other figure comes from
    // the batch and the writes are gathered there.
    bool chargeRow(Row& row, std::optional<MeterKind> kind, Batch* batch);
    const CustomerFactors& factorsOf(const QString& customer, const Batch* batch);
    void priceOrdinary(Row& row, Line& line, Decimal price);
    void priceFixedRatio(Row& row, Line& line, const Batch* batch);
    void priceFixedQuantity(Row& row, Line& line, const Batch* batch);
    void pricePreferential(Row& row, Line& line, Batch* batch);
    // Many meters in batches; see chargeBatch.
    void chargeMeters(const QStringList& meters, RunResult& result, const Progress& progress);
    // The meters' chargeable rows in the open transaction, read and written
    // with a few statements for all of them; `told` hears of each meter
    // before it is charged. A meter that fails is left out and its index
    // put in `failed`; a failing statement throws.
    int chargeBatch(const QStringList& meters, const std::function<void(int)>& told, QList<int>& failed);
    void readBatch(Batch& b, const QStringList& meters);
    void writeBatch(const Batch& b);
    PreparedQuery& bulk(const QString& statement);
    // Runs `statement`, whose %1 stands for a table `v` of the rows (columns
    // column1, column2 ...; `types` has T for a text, N for a number), with
    // the `leading` values bound before them; each row of the result to `each`.
    void eachRowOf(const QString& statement, const QVariantList& leading, const QString& types,
                   const QList<QVariantList>& rows, const std::function<void(const QSqlQuery&)>& each);
    // The same for a list of keys: %1 stands for the condition that `column`
    // is one of them.
    void eachRowOfKeys(const QString& statement, const QVariantList& leading, const QString& column,
                       const QStringList& keys, const std::function<void(const QSqlQuery&)>& each);
    void beginCall();
    void endCall();

    QSqlDatabase m_db;
    QString m_period;
    bool m_round;
    std::unique_ptr<Statements> m_q;
    std::unique_ptr<TariffBook> m_tariffs;
    std::unique_ptr<PowerFactorTable> m_powerFactors;
    QHash<QString, std::shared_ptr<CustomerFactors>> m_factors;
    QHash<QString, std::shared_ptr<PreparedQuery>> m_bulk;
    int m_depth = 0;
};

// The four calculators, each for one row in a transaction of its own.
bool BillOrdinaryMeter(QSqlDatabase db, const QString& meter, const QString& segment);
bool BillFixedRatioMeter(QSqlDatabase db, const QString& meter, const QString& segment);
bool BillFixedQuantityMeter(QSqlDatabase db, const QString& meter, const QString& segment);
bool BillPreferentialMeter(QSqlDatabase db, const QString& meter, const QString& segment);

}
