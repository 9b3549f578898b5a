// The supply office, its business offices, lines, districts and areas, the
// staff cards, and the dictionaries the bill calculation reads.
#include "NetworkTables.h"
#include "Parts.h"

namespace schema {
// Values stand in the order of rowColumns: number, name, rate. A column added there needs a value
// at the same place in each row.
QList<QVariantList> Surcharges::rows() { return {{"01", "三峡加价费", 0}, {"02", "电建加价费", 0}}; }
// The codes are texts, so the leading zero counts: "01" and "1" would be two different keys.
QList<QVariantList> MeterKinds::rows()
{
    return {{"01", "三相四线有功表"}, {"02", "三相四线无功表"}, {"03", "三相三线有功表"},
            {"04", "三相三线无功表"}, {"05", "单相单线有功表"}, {"06", "电子式单线有功表"}};
}
QList<QVariantList> TransformerModels::rows() { return {{"01", "S7"}}; }
QList<QVariantList> TransformerKinds::rows() { return {{"01", "农改"}, {"02", "未改"}, {"03", "专用变"}, {"04", "农建"}}; }
}

Schema::Part schema::networkTables()
{
    using Schema::tableOf;
    Schema::Part p;
    p.owner = QStringLiteral("network");
    // A table struct declared in the header belongs to the part only once it is listed here;
    // declaring it alone does not register it.
    p.tables << tableOf<SupplyOffices>() << tableOf<BusinessOffices>() << tableOf<Lines>() << tableOf<LineMeters>()
             << tableOf<Districts>() << tableOf<DistrictMeters>() << tableOf<Areas>() << tableOf<StaffCards>()
             << tableOf<ElectricianCards>();
    // Dictionaries.
    p.tables << tableOf<Tariffs>() << tableOf<Surcharges>() << tableOf<PricingModes>() << tableOf<MeterModels>()
             << tableOf<MeterKinds>() << tableOf<TransformerModels>() << tableOf<TransformerKinds>()
             << tableOf<PowerFactorRates>() << tableOf<TransformerLosses>() << tableOf<FixedLosses>();
    return p;
}
