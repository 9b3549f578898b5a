#pragma once
// 营业实收日报表: what each operator took in on one day, bills of the current
// period, bills of closed periods (with their late fees) and prepayments,
// each in cash and by cheque, with a total row.
#include "Decimal.h"
#include "Period.h"
#include "SheetMap.h"
#include <QDate>
#include <QSqlDatabase>
#include <optional>

namespace DailyReceipts {

// The day `day` of the period's month; nothing when the month has no such
// day or the period is no period.
std::optional<QDate> dayOfPeriod(const Period& period, int day);

// What one operator took in. Closed periods are read from every yearly
// bill table there is, so arrears of an earlier year collected on the day
// count too.
struct Takings {
    QString operatorName;                                   // "合  计" on the total row
    Decimal lines, cash, cheque, total;                     // current-period bill lines collected
    Decimal closedLines, closedCash, closedCheque, closedTotal, lateFees; // closed periods'
    Decimal prepaidCash, prepaidCheque, prepaid;            // prepayments
    Decimal all;                                            // total + closedTotal + lateFees + prepaid
    Takings& operator+=(const Takings& o);
    static const Sheet::Map<Takings>& sheet();
};

// One row per operator of czy (by name), then "合  计" with the sums. No
// operator: no rows. Throws DbError.
QList<Takings> rows(QSqlDatabase db, const QDate& day);


}
