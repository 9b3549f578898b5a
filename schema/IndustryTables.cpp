// Tables of the industry-class statistics.
#include "IndustryTables.h"
#include "Parts.h"

Schema::Part schema::industryTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("reports");
    p.tables << Schema::tableOf<IndustryStatistics>();
    return p;
}
