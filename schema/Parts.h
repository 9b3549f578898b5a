#pragma once
// Each subsystem's tables, in its own file.
#include "Schema.h"

namespace schema {
Schema::Part shellTables();      // operators, rights, log, parameters
Schema::Part networkTables();    // office, lines, districts, areas, dictionaries
Schema::Part recordsTables();    // customers and meters
Schema::Part collectionTables(); // document numbers
Schema::Part inspectionTables(); // metering registers and inspection books
}
