/*
 * Registers ten table sets with Schema and then the upgrades; a static flag, set before the work,
 * makes later calls return at once.
 */
#include "AllSchemas.h"
#include "Parts.h"

void schema::registerAll()
{
    static bool done = false;
    if (done) return;
    done = true;
    Schema::add(shellTables());
    Schema::add(networkTables());
    Schema::add(recordsTables());
    Schema::add(collectionTables());
    Schema::add(prepaymentTables());
    Schema::add(cycleTables());
    Schema::add(billingTables());
    Schema::add(inspectionTables());
    Schema::add(industryTables());
    Schema::add(statisticsTables());
    Schema::setUpgrades(upgrades());
}
