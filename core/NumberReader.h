#pragma once
// The number reader: what staff type as a number, and the numbers of files
// that come from outside (the terminal's exchange file), are read here and
// nowhere else. A number is written as digits with at most one decimal point
// ("12", "12.5", ".5", "12."), a leading minus only where the value may be
// negative; blanks around it are no part of it. Nothing else is a number:
// no exponent ("1e3"), no hexadecimal ("0x10"), no thousands separator
// ("1,000"), no plus sign, no full-width digit ("１２") and no Chinese
// punctuation ("1。5"). A refused text is never read as another number.
// Decimal::parse stays the reader of the program's own texts (a double's
// shortest text may carry an exponent); typed text never goes through it.
#include "Decimal.h"
#include <QStringView>
#include <optional>

namespace NumberReader {

// Whether the value may be negative: the column's domain says (a column
// whose least value is 0 or more takes no minus).
enum class Sign { NotNegative, MayBeNegative };

enum class Refusal {
    None,
    Empty,       // nothing but blanks: no number (never 0)
    NotANumber,  // any other character, two points, no digit
    Negative,    // a minus where the value may not be negative
    OutOfRange,  // beyond what a Decimal holds
};

struct Read {
    std::optional<Decimal> value;
    Refusal refusal = Refusal::None;
    explicit operator bool() const { return value.has_value(); }
};

// The text read as a number, or why it is none.
Read read(QStringView text, Sign sign = Sign::MayBeNegative);
// The number, or nothing.
std::optional<Decimal> number(QStringView text, Sign sign = Sign::MayBeNegative);
// Whether the text is blank (an emptied box).
bool isBlank(QStringView text);

} // namespace NumberReader
