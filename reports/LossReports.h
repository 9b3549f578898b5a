#pragma once
// What the reports over the statistics tables show: the district line-loss
// report, the loss chart's twelve months, the per-transformer assessment and
// the peak and valley report. Each gives its body as cell texts.
#include "Decimal.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace LossReports {

// The periods a statistics table holds, oldest first.
QStringList periods(QSqlDatabase db, const QString& table);

// The district name for a cell: 变压器名称, "0" when the district is unknown.
QString districtName(QSqlDatabase db, const QString& district);

// District line loss of one office and period: per district its name,
// energies and rates ("5.23%"), then "合计" with the rates over the sums
// (whole percent; empty when the divisor is 0). Districts that supplied
// nothing or lost nothing are left out. Empty when no district qualifies.
QList<QStringList> districtLossRows(QSqlDatabase db, const QString& office, const QString& period);

// The loss chart of a district: per calendar month (0 = January) its supplied,
// sold and lost energy. The district's rows are taken by period; each
// month shows its latest year that a pass of months reached (a month missing
// from the latest year within a pass shows 0). Nothing when the district has
// no row.
using ChartValues = std::array<std::array<Decimal, 3>, 12>;
std::optional<ChartValues> chartValues(QSqlDatabase db, const QString& district);

// The transformer type code of a type name: 农建 "04", 农改 "01", 未改 "02",
// 专变 "03"; empty for any other text.
QString transformerTypeCode(const QString& name);

// The per-transformer assessment of one period and type: the districts whose
// total meter was read, 20 cells each (zero cells empty), then the total row
// over every district of the period and type, those whose total meter was not
// read too (zeros shown). Empty when no district's total meter was read.
QList<QStringList> assessmentRows(QSqlDatabase db, const QString& period, const QString& typeCode);

// Peak and valley report of one office: the customers' 28 cells, then
// "合计" with the 27 sums. Empty when the office has no row.
QList<QStringList> peakValleyRows(QSqlDatabase db, const QString& office);

}
