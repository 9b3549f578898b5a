// Tables of notices, collection and prepayment.
#include "CollectionTables.h"
#include "Parts.h"

// One row of three zeros, matching rowColumns in order: the invoice, fee and receipt counters
// stand at 0.
QList<QVariantList> schema::DocumentCounters::rows() { return {{0, 0, 0}}; }

Schema::Part schema::collectionTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("collection");
    p.tables << Schema::tableOf<DocumentCounters>() << Schema::tableOf<VoidedLines>();
    return p;
}
