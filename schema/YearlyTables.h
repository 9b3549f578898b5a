#pragma once
// The yearly history tables: a closed year's reading rows and bill lines,
// made from the month tables' declarations.
#include "Schema.h"
#include <optional>

namespace schema {
// The form of a yearly history table (dbdf<yyyy> of yh_dbdf, dbfp<yyyy> of
// yh_dbfp): the month table's columns, none of them written with room for
// updates; the reading rows keyed by period, meter and segment, the bill
// lines without a key; both looked up by meter and period, the bill lines
// also by invoice number. Nothing for another name. The names themselves
// are History's.
std::optional<Schema::Table> yearlyTable(const QString& name);
}
