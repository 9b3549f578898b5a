// Tables of prepayment: the journal of the payments taken at the counter.
#include "PrepaymentTables.h"
#include "Parts.h"

Schema::Part schema::prepaymentTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("prepayment");
    p.tables << Schema::tableOf<PrepaymentJournal>();
    return p;
}
