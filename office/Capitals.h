#pragma once
// An amount of yuan written in Chinese capital figures (大写), as receipts,
// invoices and bill lines show it a second time.
#include "Decimal.h"
#include <QString>
#include <optional>

// What the window shows for an amount that has no capitals.
inline const QString kInvalidNumber = QStringLiteral("无效的数字");

// The amount is first rounded half to even to whole 分; then the yuan are
// spelled with 拾佰仟 inside groups of four and 万/亿/兆 between groups, one 零
// for a run of zeros inside a group, followed by 元 and the 角/分 or 整.
// A negative amount has none: nothing is given, and the window that asked
// shows kInvalidNumber.
std::optional<QString> AmountInChineseCapitals(Decimal amount);

// The same with the sign: a negative amount (a correction of an earlier
// payment) is 负 followed by the capitals of its size ("负伍拾元整").
QString SignedAmountInChineseCapitals(Decimal amount);
