#pragma once
// 电费回收统计: per transformer district of one business office, the fees due
// and received this period and cumulated over the year, the arrears and the
// recovery rates, with a totals row.
#include "SheetRows.h"
#include <QSqlDatabase>
#include <functional>

namespace FeeRecovery {

// One row per district of the office (by 变压器编号), nine texts: name, due
// this month, due cumulated, received this month, received cumulated, the
// two arrears and the two rates in percent ("##0.00", empty when nothing is
// due); then "合    计" with the sums, its arrears with two decimals and its
// rates from the sums. The cumulated figures add the closed periods of the
// period's year (history table of that year; none: nothing). An empty
// office code takes every district. Throws DbError.
SheetRows rows(QSqlDatabase db, const QString& station, const QString& period,
                const std::function<void(int done, int count)>& progress = {});

}
