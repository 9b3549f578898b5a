#pragma once
// 居民生活用电阶梯电价执行情况: per transformer district, the residential
// preferential meters of the current period (定比定量标志 4) spread over five
// consumption bands of 50 kWh: meters, energy and charge per band, the
// district's totals, and a total row.
#include "Decimal.h"
#include "SheetRows.h"
#include <QSqlDatabase>
#include <functional>
#include <optional>

namespace TieredTariff {

// The band of a month's consumption, as the captions name them: 0 "0-50"
// (up to 50 kWh, 50 included), 1 "51-100", 2 "101-150", 3 "151-200",
// 4 "201以上" (above 200). Nothing for a negative consumption.
std::optional<int> band(Decimal consumption);
// The caption of a band.
QString bandCaption(int band);

// One row per district (by 变压器编号), 15 texts: code, name, meters, then
// energy and charge of bands 0 to 4 (empty for a band without rows), the
// district's energy and charge; then the total row ("合    计" in column 1),
// where a band's energy or charge adds only when the district's is above 0.
// `progress` is told each finished district (1 .. count). Throws DbError.
SheetRows rows(QSqlDatabase db, const std::function<void(int done, int count)>& progress = {});

}
