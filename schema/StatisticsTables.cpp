// Tables of the statistics build and the loss and fee reports.
#include "StatisticsTables.h"
#include "Parts.h"

// Each pair follows rowColumns: code, then level.
QList<QVariantList> schema::VoltageLevels::rows() { return {{"1", "1KV"}, {"2", "10KV"}, {"3", "35KV"}, {"4", "110KV"}}; }

Schema::Part schema::statisticsTables()
{
    using Schema::tableOf;
    Schema::Part p;
    p.owner = QStringLiteral("reports");
    // FeeSummaryRows is not listed because it only lends its columns to ReceivableFees and
    // CollectedFees and names no table of its own.
    p.tables << tableOf<DistrictLosses>() << tableOf<DistrictSales>() << tableOf<PeakValley>()
             << tableOf<ClassifiedRows>() << tableOf<VoltageLevels>() << tableOf<StatisticalTariffs>()
             << tableOf<ReceivableFees>() << tableOf<CollectedFees>();
    return p;
}
