#pragma once
// Each subsystem's tables, in its own file.
#include "Schema.h"

namespace schema {
Schema::Part shellTables();      // operators, rights, log, parameters
Schema::Part networkTables();    // office, lines, districts, areas, dictionaries
Schema::Part recordsTables();    // customers and meters
Schema::Part collectionTables(); // document numbers
Schema::Part prepaymentTables(); // prepayment journal
Schema::Part cycleTables();      // reading rows, master-meter months, plausibility log
Schema::Part billingTables();    // bill lines
// The two current-period tables whose rows the yearly history tables keep.
Schema::Table readingRowsTable(); // yh_dbdf
Schema::Table billLinesTable();   // yh_dbfp
Schema::Part inspectionTables(); // metering registers and inspection books
Schema::Part industryTables();   // industry-class statistics
Schema::Part statisticsTables(); // statistics build, loss and fee reports
}
