#pragma once
// How the statistics and fee reports write numbers and dates into their
// cells. Every report uses these, so the same value reads the same on every
// sheet. Sums are exact decimals; nothing here goes through a float.
#include "Decimal.h"
#include <QDate>
#include <QString>
#include <QVariant>

namespace NumberText {

// The value's own text: no fixed decimals, no grouping ("12.5", "1234567.89").
QString general(Decimal v);
// General form, empty for zero (most report cells stay empty then).
QString generalOrEmpty(Decimal v);

// "##0.00" / "#0.00" / "0.00": two decimals, at least one digit before the
// point (0.5 -> "0.50"), rounded half away from zero as a format does.
QString twoDecimals(Decimal v);
// ".00": two decimals, no digit before the point below 1 (0.0523 -> ".05",
// -0.5 -> "-.50").
QString pointTwoDecimals(Decimal v);

// "YYYY年MM月" and "YYYY年MM月DD日".
QString yearMonth(const QDate& d);
QString yearMonthDay(const QDate& d);
// A period "yyyymm" as "YYYY年MM月"; the text itself when it is no period.
QString periodText(const QString& period);

// A ratio in percent (part / whole * 100) rounded half to even at `places`;
// nothing when the whole is zero (the cell stays empty, nothing divides by 0).
std::optional<Decimal> percent(Decimal part, Decimal whole, int places = 2);

}
