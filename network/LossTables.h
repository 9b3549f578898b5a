#pragma once
// The transformer-loss quick table's queries.
#include "Dictionaries.h"
#include <optional>

namespace Dictionaries {

// The transformer-loss quick table, all rows in number order.
DictionaryQuery lossTableQuery();
// Its rows of a model and a capacity (both must match), or of the one that is
// given; nothing when both are empty. A capacity that is not a number matches
// no row.
std::optional<DictionaryQuery> lossTableFilter(const QString& model, const QString& capacity);

}
