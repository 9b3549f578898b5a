#pragma once
// 高低压电量电费报表: per feeder line two rows, the customers metered at high
// voltage and those metered at low voltage, with six consumption groups and
// the line's totals; then the row "合计".
#include "SheetRows.h"
#include <QDate>
#include <QSqlDatabase>

namespace VoltageReport {

// 21 texts per row: the line's name + "高压"/"低压"; 农灌, 农业, 商业,
// 工业, 照明, 非照明 each with energy and amount; then 合计电量,
// 电费合计, 本期电费, 维管费, 力率电费, 电建加价费, 三峡加价费 and 变损电量
// (rounded to two places on the high-voltage row). A cell without any row
// behind it stays empty. The totals row adds the line rows ("0" for
// nothing). Throws DbError.
SheetRows rows(QSqlDatabase db);

// The head texts: the title of the calendar month and the business period.
QString title(const QString& officeName, const QDate& today);
QString periodCaption(const QString& period);

}
