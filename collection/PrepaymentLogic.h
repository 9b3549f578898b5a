#pragma once
// Prepaid balances: a customer's balance is yh_jbxx_yh.预交费余额, and each of
// its current reading rows (yh_dbdf) carries a copy. A payment at the counter
// raises the master and every copy, takes a receipt number and writes the
// journal row yh_yjfrj, all in one transaction. Once a month the settlement
// pays the charged, unpaid bills of the customers whose balance covers them.
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include "Sql.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace Prepayment {

// The amount as typed: a number of yuan (a negative one is a correction),
// rounded to whole 分 as the balances keep it. Nothing for a text that is not
// a number or lies beyond any amount paid at a counter.
std::optional<Decimal> parseAmount(const QString& text);

struct Payment {
    CustomerNumber customer; // 用户编号
    Decimal amount;    // as parseAmount gave it
    QString means;     // 现金 / 支票
    QString operatorName;
    QDate day;
    Period period; // the business period the window was opened for (none: any)
};

struct Recorded {
    qint64 receiptNumber = 0; // 预交费编号 taken for this payment
    QString customerName;     // 用户名称 as stored
    Decimal balance;          // the master balance after the payment
};

// Raises the master balance and every copy by the amount, takes the next
// receipt number and writes the journal row, in one transaction: either all
// of it is stored or nothing. Throws SaveRefused for an unknown customer,
// PeriodChanged when the business period is no longer the payment's, and
// DbError for a failing step.
Recorded RecordPrepayment(QSqlDatabase db, const Payment& payment);

// The receipt number as printed: "№" and at least eight digits.
QString receiptNumberText(qint64 number);

enum class Settlement {
    Done,           // bills paid, flag set
    AlreadyDone,    // the flag was set: nothing written
    NotCalculated,  // audited rows still wait for the calculation: nothing written
};

// Called once per customer looked at: the meter and name shown, and the
// percentage of the customers to settle done so far. It may throw to stop
// the run (the batch under way is then taken back).
using SettlementProgress = std::function<void(const QString& meter, const QString& name, int percent)>;

// The run stopped at a failure: the batches before it are kept, the one
// under way was taken back, and the flag stays unset, so the run can be
// repeated and goes on with the customers left.
class SettlementInterrupted : public DbError {
public:
    SettlementInterrupted(const DbError& cause, int settled, int customers);
    int settled() const { return m_settled; }     // customers settled and kept
    int customers() const { return m_customers; } // customers the run set out to settle
    bool periodChanged() const { return m_periodChanged; }

private:
    int m_settled, m_customers;
    bool m_periodChanged;
};

// A batch of the settlement: so many customers per transaction, so that a
// counter serving one of them waits a moment at most.
constexpr int kSettlementBatch = 200;

// The month's prepayment settlement, for the business period `period` (the
// one the window was opened for; empty: any). Refused while audited rows of
// the period have no bill yet, and when the office flag zd_gds.预交费冲账 is
// set. For every customer whose balance exceeds the sum of its charged,
// unpaid bills (抄算标志 2 or 3, 记账标志 0) it marks those rows and their
// bill lines paid from prepayment (抄算标志 4, 记账标志 1) and takes the sum
// from the master balance and every copy that is not 0. A customer whose
// balance does not exceed its bills is not paid. The balance that decides is
// the customer's own, read under its lock; the copies of a customer the
// batch takes are written as that balance (less the bill when paid), so a
// copy that disagreed with it is set right in the same transaction.
//
// The customers are settled in batches of `batchSize`, one transaction each,
// guarded by the period and reading each customer's balance and bills again
// under lock, so a customer is never settled twice, also by two runs at
// once. The flag is set when the last batch is done. A failure throws
// SettlementInterrupted.
Settlement OffsetPrepayments(QSqlDatabase db, const Period& period, const QString& operatorName, const QDate& day,
                             const SettlementProgress& progress = {}, int batchSize = kSettlementBatch);

// Whether this period's settlement has run (any value but 0 counts).
bool settlementDone(QSqlDatabase db);

// The alarm value of the low-balance report: xtcs '预交费余额不足报警值（元）';
// nothing when the parameter is missing; a value out of its range is
// refused (SystemParameters::OutOfRange).
std::optional<Decimal> balanceAlarmValue(QSqlDatabase db);

struct LowBalance {
    CustomerNumber customer; // 用户编号
    QString name;
    Decimal bill;     // sum of 电费合计 of its current rows
    Decimal balance;  // 预交费余额
};

// The statement of a window's list, with its binds.
struct Listing {
    QString sql;
    QVariantList binds;
};
// The customers of a district with their balances (用户编号, 用户名称, 用户性质,
// 预交费余额), by number: those whose district meter (台区电表编号) lies in
// the district, or, `byNumber`, whose number begins with the district's.
// No district lists nobody.
Listing customerList(const DistrictCode& district, bool byNumber);

// The name of the business office a customer belongs to; empty when the
// office is not registered.
QString officeName(QSqlDatabase db, const CustomerNumber& customer);
// The name of the office's first business office, by code.
QString firstOfficeName(QSqlDatabase db);

// The customers whose balance is above 0 and not above the alarm value, by
// customer number.
QList<LowBalance> lowBalances(QSqlDatabase db, Decimal alarm);

}
