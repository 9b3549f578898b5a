#pragma once
// How the statistics and fee reports write numbers and dates into their
// cells. Every report uses these, so the same value reads the same on every
// sheet. Sums are exact decimals; nothing here goes through a float.
#include "Decimal.h"
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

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

// part / whole × scale, rounded once from the exact quotient at `places`
// (at most 6): half to even, or half away from zero as a display format
// rounds. Nothing when the whole is zero or negative: the cell stays empty.
enum class Rounding { HalfEven, HalfUp };
std::optional<Decimal> quotient(Decimal part, Decimal whole, int places, qint64 scale = 1,
                                Rounding rounding = Rounding::HalfEven);

// A ratio in percent (part / whole * 100) rounded half to even at `places`;
// nothing when the whole is zero or negative (the cell stays empty).
std::optional<Decimal> percent(Decimal part, Decimal whole, int places = 2);
// The same as a "0.00" text rounded as a format does; empty without a ratio.
QString percentText(Decimal part, Decimal whole);

}
