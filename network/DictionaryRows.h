#pragma once
// The rows the dictionary windows show and edit: each dictionary's table in
// its key's order, the tariffs by kind, the fixed losses.
#include "Dictionaries.h"

namespace Dictionaries {

// The numbered dictionaries, in code order.
enum class Numbered { Surcharges, PricingModes, MeterModels, MeterKinds, TransformerModels, TransformerKinds, PowerFactors };
DictionaryQuery numberedRows(Numbered dictionary);

// The tariffs: in number order; the composite ones (numbers beginning with
// 3) or the catalogue ones (all others), in number order; all as stored.
enum class TariffRows { InOrder, Composite, Catalogue, All };
DictionaryQuery tariffRows(TariffRows which);
// The tariffs' key column, as the window names it and the log tells it.
QString tariffKey();

// The fixed monthly loss per capacity, as stored; its key column.
DictionaryQuery fixedLossRows();
QString fixedLossKey();
// The transformer-loss quick table's key column.
QString lossTableKey();

}
