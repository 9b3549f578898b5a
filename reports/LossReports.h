#pragma once
// What the reports over the statistics tables show: the district line-loss
// report, the loss chart's twelve months, the per-transformer assessment and
// the peak and valley report. Each gives typed rows and their sheet.
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include "SheetMap.h"
#include "StatisticsTables.h"
#include "Statements.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace LossReports {

// The periods of the district loss table (tj_tqxsb) and of the class sales
// table (tj_dldftjb), oldest first.
QList<Period> lossPeriods(QSqlDatabase db);
QList<Period> salesPeriods(QSqlDatabase db);

// The district name for a cell: Districts::name, "0" when the district is unknown.
QString districtName(QSqlDatabase db, const DistrictCode& district);

// District line loss of one office and period: per district its name,
// energies and rates, then "合计" with the rates over the sums (whole
// percent; none when the divisor is 0). Districts that supplied nothing or
// lost nothing are left out. Empty when no district qualifies. The rates are
// fractions, shown in percent ("5.23%").
struct DistrictLoss {
    QString name;
    Decimal supplied, sold, loss, lost;
    std::optional<Decimal> lineRate, lineAndLossRate;
    static const Sheet::Map<DistrictLoss>& sheet();
};
QList<DistrictLoss> districtLossRows(QSqlDatabase db, const QString& office, const Period& period);

// The loss chart of a district: per calendar month (0 = January) its supplied,
// sold and lost energy. The district's rows are taken by period; each
// month shows its latest year that a pass of months reached (a month missing
// from the latest year within a pass shows 0). Nothing when the district has
// no row.
using ChartValues = std::array<std::array<Decimal, 3>, 12>;
std::optional<ChartValues> chartValues(QSqlDatabase db, const DistrictCode& district);

// The transformer type code of a type name: 农建 "04", 农改 "01", 未改 "02",
// 专变 "03"; empty for any other text.
QString transformerTypeCode(const QString& name);

// The per-transformer assessment of one period and type: the districts whose
// total meter was read (zero figures shown empty), then the total row over
// every district of the period and type, those whose total meter was not
// read too (zeros shown). The lost energy is the total meter's less the
// sold; its rate in percent is none without a total meter.
using AssessmentFigures =
    Sql::Row<schema::DistrictSales::customers, schema::DistrictSales::irrigationEnergy,
             schema::DistrictSales::irrigationAmount, schema::DistrictSales::farmingEnergy,
             schema::DistrictSales::farmingAmount, schema::DistrictSales::commerceEnergy,
             schema::DistrictSales::commerceAmount, schema::DistrictSales::industryEnergy,
             schema::DistrictSales::industryAmount, schema::DistrictSales::lightingEnergy,
             schema::DistrictSales::lightingAmount, schema::DistrictSales::otherLightingEnergy,
             schema::DistrictSales::otherLightingAmount, schema::DistrictSales::energy, schema::DistrictSales::amount,
             schema::DistrictSales::metered>;
struct Assessment {
    DistrictCode district; // empty on the total row
    QString name;          // "合计" on the total row
    AssessmentFigures figures;
    bool total = false;
    Decimal lost() const;
    std::optional<Decimal> rate() const;
    static const Sheet::Map<Assessment>& sheet();
};
// Empty when no district's total meter was read.
QList<Assessment> assessmentRows(QSqlDatabase db, const Period& period, const QString& typeCode);

// Peak and valley report of one office: the customers' rows, then "合计"
// with the sums. Empty when the office has no row.
using PeakValleyFigures =
    Sql::Row<schema::PeakValley::farmingValleyEnergy, schema::PeakValley::farmingValleyAmount,
             schema::PeakValley::farmingPeakEnergy, schema::PeakValley::farmingPeakAmount,
             schema::PeakValley::farmingFlatEnergy, schema::PeakValley::farmingFlatAmount,
             schema::PeakValley::industryValleyEnergy, schema::PeakValley::industryValleyAmount,
             schema::PeakValley::industryPeakEnergy, schema::PeakValley::industryPeakAmount,
             schema::PeakValley::industryFlatEnergy, schema::PeakValley::industryFlatAmount,
             schema::PeakValley::otherLightingValleyEnergy, schema::PeakValley::otherLightingValleyAmount,
             schema::PeakValley::otherLightingPeakEnergy, schema::PeakValley::otherLightingPeakAmount,
             schema::PeakValley::otherLightingFlatEnergy, schema::PeakValley::otherLightingFlatAmount,
             schema::PeakValley::commerceValleyEnergy, schema::PeakValley::commerceValleyAmount,
             schema::PeakValley::commercePeakEnergy, schema::PeakValley::commercePeakAmount,
             schema::PeakValley::commerceFlatEnergy, schema::PeakValley::commerceFlatAmount,
             schema::PeakValley::energy, schema::PeakValley::amount, schema::PeakValley::powerFactor>;
struct PeakValleyRow {
    QString customer; // number and name, or "合计"
    PeakValleyFigures figures;
    static const Sheet::Map<PeakValleyRow>& sheet();
};
QList<PeakValleyRow> peakValleyRows(QSqlDatabase db, const QString& office);

}
