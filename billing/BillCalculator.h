#pragma once
// The bill calculators: each chargeable reading row (yh_dbdf) of a meter
// gets its bill line (yh_dbfp) of the period. A BillCalculator holds its
// prepared statements and the tariffs it has read, so that a whole office is
// calculated with one object; create it once per run.
//
// A row is charged by the tariff rules (TariffRules.h) from figures the
// calculator reads, by one row or for a batch of meters at once. So a run
// gives at once what a repeated run gives.
//
// Each meter's rows and lines are written whole or not at all. A run over
// many meters (a customer, the office) commits them in batches of a few
// hundred; a meter that fails leaves the others of its batch written. Rows
// invoiced or settled (抄算标志 3, 4) are never touched.
//
// Every transaction of a run (a row, a meter, a batch of meters, a batch of
// transformers' losses) holds the calculator's period first: when the month has moved on the run
// stops with PeriodChanged, and what it committed before stays.
#include "Count.h"
#include "CustomerNumbers.h"
#include "Keys.h"
#include "Period.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace Count {

// A meter (or transformer) that could not be calculated, and why.
struct Failure {
    QString code;
    QString reason;
};
struct RunResult {
    int rows = 0;  // rows charged
    QList<Failure> failures;
    int retriedBatches = 0; // batches taken back and run again meter by meter
    // What the operator is told after the run: a transformer without loss
    // bands, a power factor the adjustment table lacks; each text once.
    QStringList notices;
};

class BillCalculator {
public:
    // Period and the rounding rule from the session.
    explicit BillCalculator(QSqlDatabase db);
    BillCalculator(QSqlDatabase db, const Period& period, bool roundCharging);
    ~BillCalculator();

    // Charge one row with the calculator its 定比定量标志 names (or the one
    // given), whatever its audit state. False when the row is not charged:
    // a reactive row (电价号 "0"), a row invoiced or settled. Throws DbError
    // (SaveRefused for missing data); nothing is written then.
    bool calculateRow(const MeterSegment& row, std::optional<MeterKind> kind = std::nullopt);
    // Charge the rows of a meter that a run charges (合计电量 > 0, audited,
    // no money received, not invoiced or settled). Returns the rows charged.
    int calculateMeter(const MeterNumber& meter);
    // One customer: its 9-character number, or the 7 characters an operator
    // types (the number without the business office). No loss allocation.
    RunResult calculateCustomer(const QString& customer);
    // The whole office: the loss of every transformer that shares one (a few
    // transformers per transaction), then every chargeable row.
    using Progress = std::function<void(int done, int total, const QString& meter)>;
    RunResult calculateOffice(LossMode mode, const Progress& progress = {});

    // The rows a run charges.
    static QString chargeableCondition();

    // The notices of the calls so far (a power factor the table lacks),
    // each text once; a run's are in its RunResult too.
    QStringList notices() const;

private:
    class Source;
    class SingleRow;
    class Batch;
    struct CustomerFactors;
    // One reading row through the rules: its figures from `source`, its
    // results to `source`. False when the row is not charged.
    bool chargeRow(const QString& meter, ChargeRow& row, std::optional<MeterKind> kind, Source& source);
    const CustomerFactors& factorsOf(const QString& customer, Source& source);
    // Many meters in batches; see chargeBatch.
    void chargeMeters(const QStringList& meters, RunResult& result, const Progress& progress);
    // The meters' chargeable rows in the open transaction, read and written
    // with a few statements for all of them; `told` hears of each meter
    // before it is charged. A meter that fails is left out and its index
    // put in `failed`; a failing statement throws.
    int chargeBatch(const QStringList& meters, const std::function<void(int)>& told, QList<int>& failed);
    // Meters [start, end) as one batch in its own transaction; a meter that
    // fails runs again alone, all of them when the batch itself fails.
    void chargeRange(const QStringList& meters, int start, int end, RunResult& result,
                     const std::function<void(int)>& tell);
    void beginCall();
    void endCall();
    void notice(const QString& text);
    // The run's notices (each text once) into its result.
    void tellRun(RunResult& result);

    QSqlDatabase m_db;
    Period m_period;
    bool m_round;
    std::unique_ptr<TariffBook> m_tariffs;
    std::unique_ptr<PowerFactorTable> m_powerFactors;
    QHash<QString, std::shared_ptr<CustomerFactors>> m_factors;
    QStringList m_notices;
    QStringList m_callNotices; // the outermost call's
    int m_depth = 0;
};

// What the calculation window reads around a run.
// A customer's candidates among the reading rows for a number as typed.
QList<CustomerNumbers::Candidate> customerCandidates(QSqlDatabase db, const QString& typed);
// A customer's rows a run charges, and whether any of its rows is invoiced or settled.
struct CustomerRows {
    int chargeable = 0;
    bool invoiced = false;
};
CustomerRows customerRows(QSqlDatabase db, const CustomerNumber& customer);
// The names a run's progress shows: the districts' by code, the customers'
// of the rows a run charges by meter; blanks around dropped.
struct RunNames {
    QHash<QString, QString> districts, customers;
};
RunNames runNames(QSqlDatabase db);
// The name a failure is told by: its transformer's, or its meter's
// customer's; empty without one.
QString failureName(QSqlDatabase db, const Failure& failure);

// The bill lines of the period of a customer as typed after a run (its
// whole number, or the number without its business office), in meter and
// segment order: a statement and its binds, for the record set the bill
// face browses.
struct LinesQuery {
    QString statement;
    QVariantList binds;
};
LinesQuery customerLines(const QString& typed);

// The four calculators, each for one row in a transaction of its own.
bool BillOrdinaryMeter(QSqlDatabase db, const MeterSegment& row);
bool BillFixedRatioMeter(QSqlDatabase db, const MeterSegment& row);
bool BillFixedQuantityMeter(QSqlDatabase db, const MeterSegment& row);
bool BillPreferentialMeter(QSqlDatabase db, const MeterSegment& row);

}
