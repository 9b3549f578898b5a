#pragma once
// 高低压电量电费报表: per feeder line two rows, the customers metered at high
// voltage and those metered at low voltage, with six consumption groups and
// the line's totals; then the row "合计".
#include "Decimal.h"
#include "Period.h"
#include "SheetMap.h"
#include <QDate>
#include <QSqlDatabase>
#include <array>
#include <optional>

namespace VoltageReport {

// The consumption groups in column order: 农灌, 农业, 商业, 工业, 照明, 非照明.
inline constexpr int kGroups = 6;

// One row: the line's name + "高压"/"低压" (or "合计"); each group's energy
// and amount; the sums of the rows' total energy, charges, energy charge,
// maintenance, power-factor charge, the two surcharges and the transformer
// loss (rounded to two places on the high-voltage row). A figure without any row behind it is none and its
// cell stays empty; the totals row adds the line rows (0 for nothing).
struct LineSales {
    QString name;
    std::array<std::optional<Decimal>, kGroups> energy{}, amount{};
    std::optional<Decimal> total, charges, energyCharge, maintenance, powerFactor, construction, dam, loss;
    static const Sheet::Map<LineSales>& sheet();
};

// Throws DbError.
QList<LineSales> rows(QSqlDatabase db);


// The head texts: the title of the calendar month and the business period.
QString title(const QString& officeName, const QDate& today);
QString periodCaption(const Period& period);

}
