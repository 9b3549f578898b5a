#pragma once
// The classified quantity and fee build: per feeder line the energy supplied,
// the energy sold at one supply-voltage level by consumption class, the sales
// total, the line-loss rate, the fees and the average price, written into
// the working table tj_dldf (month rows, month total, cumulative rows,
// cumulative total) for the report 电量电费统计报表.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace Classified {

// Progress of a build, 0 to 100.
using Progress = std::function<void(int)>;

// Rebuild tj_dldf for `level` (blanks around it are ignored) from the current
// period's rows, in one transaction that first takes the table's write lock:
// a failure leaves the table as it was. Throws DbError.
void BuildClassifiedTable(QSqlDatabase db, const QString& level, const Progress& progress = {});

// The rows of tj_dldf for `level` as the report shows them: the 18 shown
// columns as cell texts (empty for an empty or zero value), in build order.
QList<QStringList> classifiedRows(QSqlDatabase db, const QString& level);

}
