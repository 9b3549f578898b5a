#pragma once
// Capitals (大写) on a window's face: the amount's words, or the box
// saying the amount has none.
#include "Decimal.h"
#include <QString>

// AmountInChineseCapitals; for a negative amount the box "无效的数字" is shown
// and the text is empty.
QString capitalsShown(Decimal amount);
