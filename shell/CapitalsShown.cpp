/*
 * Turns an amount into its words, telling the operator when there are none.
 */
#include "CapitalsShown.h"
#include "Capitals.h"
#include "Prompt.h"

QString capitalsShown(Decimal amount)
{
    if (const auto words = AmountInChineseCapitals(amount)) return *words;
    Prompt::show(kInvalidNumber);
    return {};
}
