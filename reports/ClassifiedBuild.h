#pragma once
// The classified quantity and fee build: per feeder line the energy supplied,
// the energy sold at one supply-voltage level by consumption class, the sales
// total, the line-loss rate, the fees and the average price, written into
// the working table tj_dldf (month rows, month total, cumulative rows,
// cumulative total) for the report 电量电费统计报表.
#include "Decimal.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace Classified {

// Progress of a build, 0 to 100.
using Progress = std::function<void(int)>;

// Rebuild tj_dldf for `level` (blanks around it are ignored) from the current
// period's rows, in one transaction that first takes the table's write lock:
// a failure leaves the table as it was. Throws DbError.
void BuildClassifiedTable(QSqlDatabase db, const QString& level, const Progress& progress = {});

// A row of tj_dldf as the report shows it: 本月 or 累计, the line (or
// "合  计"), and the sixteen figures of ClassifiedRows::figures (supplied,
// the nine classes, sold, loss rate, energy, loss and total charges,
// average price), none where the build wrote none.
struct Line {
    QString term, lineName;
    std::array<std::optional<Decimal>, 16> figures{};
    static const Sheet::Map<Line>& sheet();
};
// The rows for `level`, in build order.
QList<Line> classifiedRows(QSqlDatabase db, const QString& level);

}
