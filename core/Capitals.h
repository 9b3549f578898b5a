#pragma once
// An amount of yuan written in Chinese capital figures (大写), as receipts,
// invoices and bill lines show it a second time.
#include "Decimal.h"
#include <QString>

// The amount is first rounded half to even to whole 分; then the yuan are
// spelled with 拾佰仟 inside groups of four and 万/亿/兆 between groups, one 零
// for a run of zeros inside a group, followed by 元 and the 角/分 or 整.
// A negative amount shows "无效的数字" and gives an empty text.
QString AmountInChineseCapitals(Decimal amount);
