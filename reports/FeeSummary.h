#pragma once
// The fee summaries of the current period: per statistical tariff type
// (zd_tjdjlx) its price, energy, charges, transformer-loss charges and bill
// totals, receivable (every bill line) into tj_ysdfhz and collected (lines
// whose money was received) into tj_ssdfhz, each closed by "合 计".
// Without any statistical type, each tariff price the period's bills carry
// is a type of its own, named by the bills' energy item.
#include "Decimal.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace FeeSummary {

using Progress = std::function<void(int)>;

// Empty and refill both summaries from zd_tjdjlx and yh_dbfp in one
// transaction that first takes their write lock; a failure leaves them as
// they were. Throws DbError.
void BuildFeeSummary(QSqlDatabase db, const Progress& progress = {});

// A row of a summary: the type (or "合 计"), its price (none on the total
// row or for a type without one) and its four sums; an empty or zero
// figure shows nothing.
struct TypeSums {
    QString kind;
    std::optional<Decimal> price, energy, charges, lossCharges, total;
    static const Sheet::Map<TypeSums>& sheet();
};
// A summary in build order: tj_ysdfhz when `receivable`, else tj_ssdfhz.
QList<TypeSums> summaryRows(QSqlDatabase db, bool receivable);

}
