#pragma once
// 电费回收统计: per transformer district of one business office, the fees due
// and received this period and cumulated over the year, the arrears and the
// recovery rates, with a totals row.
#include "Decimal.h"
#include "Period.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <functional>

namespace FeeRecovery {

// A district's fees (or "合    计"): due and received this month and
// cumulated over the year; the sheet shows the arrears (due less
// received) and the recovery rates in percent ("##0.00", empty when
// nothing is due). The total row shows its arrears with two decimals.
struct Recovery {
    QString name;
    Decimal due, dueYear, received, receivedYear;
    bool total = false;
    static const Sheet::Map<Recovery>& sheet();
};

// One row per district of the office (by code), then the totals.
// The cumulated figures add the closed periods of the period's year (history
// table of that year; none: nothing). An empty office code takes every
// district. Throws DbError.
QList<Recovery> rows(QSqlDatabase db, const QString& station, const Period& period,
                     const std::function<void(int done, int count)>& progress = {});

}
