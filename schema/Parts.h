#pragma once
// Each subsystem's tables, in its own file: the declarations in its header
// (ShellTables.h …), the part registered at start here.
#include "Schema.h"

namespace schema {
Schema::Part shellTables();      // operators, rights, log, parameters
Schema::Part networkTables();    // office, lines, districts, areas, dictionaries
Schema::Part recordsTables();    // customers and meters
Schema::Part collectionTables(); // document numbers
Schema::Part prepaymentTables(); // prepayment journal
Schema::Part cycleTables();      // reading rows, master-meter months, plausibility log
Schema::Part billingTables();    // bill lines
Schema::Part inspectionTables(); // metering registers and inspection books
Schema::Part industryTables();   // industry-class statistics
Schema::Part statisticsTables(); // statistics build, loss and fee reports

// The steps from each earlier version of the tables to this one (Upgrades.cpp).
QList<Schema::Upgrade> upgrades();
}
