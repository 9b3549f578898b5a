#pragma once
// The late fee (滞纳金, "违约金" on the invoice) of a bill collected after its
// grace days: the fee of one meter for one period, from that period's
// unpaid, audited reading rows. Only reads. Days run from the row's audit
// date to the day money is counted to (Clock::moneyToday): the database
// server's date on PostgreSQL, so that two counters charge one bill alike,
// and inside a write's transaction the day that transaction began.
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace LateFee {

// The four system parameters of the fee, read once by a window when it
// opens and passed to every computation. A missing parameter reads as 0; a
// value out of its range (SystemParameters::rangeOf) is refused
// (SystemParameters::OutOfRange, naming the parameter), when it is read
// and again by every computation that is given it.
struct Parameters {
    int graceDays = 0;      // 起收滞纳金天数
    Decimal lightingRate;   // 照明户滞纳金标准: tariffs 21 and 31, per yuan and day
    Decimal powerRate;      // 动力户滞纳金标准: every other tariff
    Decimal overYearRate;   // 一年以上滞纳金标准: any tariff, more than 365 days overdue
};
Parameters loadParameters(QSqlDatabase db);

// Overdue days past which the over-a-year rate applies to every overdue day.
inline constexpr int kOneYear = 365;

// 1 when the meter's tariff is neither "21" nor "31" (the power rate
// applies); 0 when it is one of them or the meter is not registered.
int IsNotTariff21Or31(QSqlDatabase db, const MeterNumber& meter);

// The rate per yuan and overdue day of the meter's bill within its first
// year overdue: the power rate when IsNotTariff21Or31 gives 1, the lighting
// rate otherwise. The fee charged and the payment notice's quote both take
// it from here.
Decimal dailyRate(QSqlDatabase db, const MeterNumber& meter, const Parameters& p);

// The fee of the meter's unpaid (记账标志 0), audited (审核标志 ≠ 0) rows of
// the period in `readingTable`, which must be the period's own table:
// "yh_dbdf" for the business period or the year's history table of the
// period (History::tableForReading); any other name throws DbError before a
// statement is built.
//
// The fee belongs to the meter's bill of the period, all its time-of-use
// segments together: the row audited last decides whether any fee is due
// (within the grace days the fee is 0); otherwise each row adds
// Round(amount × overdue days × rate, 2); a positive total below 1 becomes
// 1, once for the bill; the result has two decimals. A summed row whose
// audit date cannot be read throws DbError; parameters out of their range
// throw SystemParameters::OutOfRange before anything is read.
Decimal CalcLateFee(QSqlDatabase db, const MeterNumber& meter, const Period& period, const Parameters& p,
                    const QString& readingTable);

// Throws SystemParameters::OutOfRange for the first parameter out of its range.
void checkParameters(const Parameters& p);

}
