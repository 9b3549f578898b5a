// Tables of the bill calculation: the bill lines of the current period.
#include "BillingTables.h"
#include "Parts.h"

Schema::Part schema::billingTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("billing");
    p.tables << Schema::tableOf<BillLines>();
    return p;
}
