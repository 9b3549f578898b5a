#pragma once
// 售电量累计分析表: one business office's energy sold in six consumption
// classes, this period, this quarter and this year so far, beside the same
// figures of last year and the change in percent.
#include "Decimal.h"
#include "Period.h"
#include "SheetMap.h"
#include <QDate>
#include <QSqlDatabase>
#include <array>

namespace SalesAnalysis {

// The change cell: (this − last) / this × 100 with two decimals when this
// year's figure is above 0, "0" when it is below, empty when it is 0.
QString ChangePercent(Decimal current, Decimal last);

// One class's energy: this year's month, quarter and year (the current
// period in yh_dbdf added to the closed months of this year's history
// table), last year's month, quarter and year; the sheet shows the three
// changes beside them.
struct ClassSales {
    QString label;
    Decimal month, quarter, year, lastMonth, lastQuarter, lastYear;
    static const Sheet::Map<ClassSales>& sheet();
};
// Seven rows: 居民照明, 非居照明, 商业用电, 工业用电, 农业生产, 农业灌溉 and
// "合   计". A year without a history table counts as empty. Reactive
// meters (Readings::meterType 02, 04) and tariffs outside the classes count nowhere.
// Throws DbError.
QList<ClassSales> rows(QSqlDatabase db, const QString& station, const Period& period);

// The head texts.
QString title(const QString& officeName, const QDate& today);
QString periodCaption(const Period& period);

}
