/*
 * Screens text before Decimal::parse sees it, so that a refusal carries its reason and only digits
 * with an optional leading minus and one point get through: "1E-05", which parse accepts, is
 * NotANumber here.
 */
#include "NumberReader.h"

namespace NumberReader {

bool isBlank(QStringView text) { return text.trimmed().isEmpty(); }

Read read(QStringView text, Sign sign)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return {std::nullopt, Refusal::Empty};
    qsizetype i = 0;
    const bool minus = t[0] == u'-';
    if (minus) ++i;
    bool point = false, digit = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9') digit = true;
        else if (c == u'.' && !point) point = true;
        else return {std::nullopt, Refusal::NotANumber};
    }
    if (!digit) return {std::nullopt, Refusal::NotANumber};
    // Tested after the shape, so "-x" is NotANumber, while "-5" and even "-0" are Negative.
    if (minus && sign == Sign::NotNegative) return {std::nullopt, Refusal::Negative};
    Decimal::Refusal why = Decimal::Refusal::None;
    const auto d = Decimal::parse(t, &why);
    if (!d) return {std::nullopt, why == Decimal::Refusal::OutOfRange ? Refusal::OutOfRange : Refusal::NotANumber};
    return {d, Refusal::None};
}

std::optional<Decimal> number(QStringView text, Sign sign) { return read(text, sign).value; }

} // namespace NumberReader
