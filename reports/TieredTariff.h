#pragma once
// 居民生活用电阶梯电价执行情况: per transformer district, the residential
// preferential meters of the current period (Readings::splitMode 4) spread over five
// consumption bands of 50 kWh: meters, energy and charge per band, the
// district's totals, and a total row.
#include "Decimal.h"
#include "Keys.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <array>
#include <functional>
#include <optional>

namespace TieredTariff {

inline constexpr int kBands = 5;

// The band of a month's consumption, as the captions name them: 0 "0-50"
// (up to 50 kWh, 50 included), 1 "51-100", 2 "101-150", 3 "151-200",
// 4 "201以上" (above 200). Nothing for a negative consumption.
std::optional<int> band(Decimal consumption);
// The caption of a band.
QString bandCaption(int band);

// A district's bands: its meters, and each band's energy and charge (none
// for a band without rows), the district's energy and charge. On the total
// row ("合    计", no code) a band's energy or charge adds only where the
// district's is above 0.
struct DistrictBands {
    DistrictCode code;
    QString name;
    qint64 meters = 0;
    std::array<std::optional<Decimal>, kBands> energy{}, charge{};
    Decimal totalEnergy, totalCharge;
    static const Sheet::Map<DistrictBands>& sheet();
};

// One row per district (by code), then the total row. `progress` is
// told each finished district (1 .. count). Throws DbError.
QList<DistrictBands> rows(QSqlDatabase db, const std::function<void(int done, int count)>& progress = {});

}
