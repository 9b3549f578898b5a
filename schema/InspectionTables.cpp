// The metering registers and the inspection record books.
#include "InspectionTables.h"
#include "Parts.h"

Schema::Part schema::inspectionTables()
{
    using Schema::tableOf;
    Schema::Part p;
    p.owner = QStringLiteral("inspection");
    // The metering registers (jl_) come first and the inspection record books (jc_) in the second
    // statement, five tables each, all in one part under the same owner.
    p.tables << tableOf<CurrentTransformers>() << tableOf<VoltageTransformers>() << tableOf<MeterBenches>()
             << tableOf<TransformerBenches>() << tableOf<MeteringStaff>();
    p.tables << tableOf<Violations>() << tableOf<EnergyErrors>() << tableOf<SafetyChecks>() << tableOf<Accidents>()
             << tableOf<Faults>();
    return p;
}
