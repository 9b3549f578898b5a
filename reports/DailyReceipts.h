#pragma once
// 营业实收日报表: what each operator took in on one day, bills of the current
// period, bills of closed periods (with their late fees) and prepayments,
// each in cash and by cheque, with a total row.
#include "SheetRows.h"
#include <QDate>
#include <QSqlDatabase>
#include <optional>

namespace DailyReceipts {

// The day `day` of the period's month ("yyyymm"); nothing when the month has
// no such day or the period is no period.
std::optional<QDate> dayOfPeriod(const QString& period, int day);

// One row per operator of czy (by name), 14 texts: the name, then
//   1 current-period bill lines collected, 2 cash, 3 cheque, 4 = 2 + 3,
//   5 closed-period bill lines collected, 6 cash, 7 cheque, 8 = 6 + 7,
//   9 their late fees, 10 prepayments in cash, 11 by cheque,
//   12 all prepayments, 13 = 4 + 8 + 9 + 12;
// then the row "合  计" with the column sums. Closed periods are read from
// every yearly bill table there is, so arrears of an earlier year collected
// on the day count too. No operator: no rows. Throws DbError.
SheetRows rows(QSqlDatabase db, const QDate& day);

}
