#pragma once
// 售电量累计分析表: one business office's energy sold in six consumption
// classes, this period, this quarter and this year so far, beside the same
// figures of last year and the change in percent.
#include "Decimal.h"
#include "SheetRows.h"
#include <QDate>
#include <QSqlDatabase>

namespace SalesAnalysis {

// The change cell: (this − last) / this × 100 with two decimals when this
// year's figure is above 0, "0" when it is below, empty when it is 0.
QString ChangePercent(Decimal current, Decimal last);

// Seven rows of ten texts: 居民照明, 非居照明, 商业用电, 工业用电, 农业生产,
// 农业灌溉 and "合   计"; columns: label, this year's month, quarter and
// year (the current period in yh_dbdf added to the closed months of this
// year's history table), last year's month, quarter and year, and the three
// changes. A year without a history table counts as empty. Reactive meters
// (电表类型 02, 04) and tariffs outside the classes count nowhere. Throws
// DbError.
SheetRows rows(QSqlDatabase db, const QString& station, const QString& period);

// The head texts.
QString title(const QString& officeName, const QDate& today);
QString periodCaption(const QString& period);

}
