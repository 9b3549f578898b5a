/*
 * Formats decimals, dates and periods as report text and computes rounded ratios. The percentage
 * functions go through quotient, which works on the stored integers and gives no value for a
 * divisor of zero or less.
 */
#include "NumberText.h"
#include "Period.h"

namespace NumberText {

QString general(Decimal v)
{
    return v.toString();
}

QString generalOrEmpty(Decimal v)
{
    return v.isZero() ? QString() : v.toString();
}

QString twoDecimals(Decimal v)
{
    return v.toFixed(2);
}

QString pointTwoDecimals(Decimal v)
{
    QString text = v.toFixed(2);
    // Drops only a lone leading zero: "0.50" becomes ".50" and "-0.50" becomes "-.50", while
    // "10.50" stays.
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}

QString yearMonth(const QDate& d)
{
    return d.isValid() ? QStringLiteral("%1年%2月").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'))
                       : QString();
}

QString yearMonthDay(const QDate& d)
{
    return d.isValid() ? yearMonth(d) + QStringLiteral("%1日").arg(d.day(), 2, 10, QLatin1Char('0')) : QString();
}

QString periodText(const QString& period)
{
    const Period p = Period::fromText(period);
    // Text that does not survive the round trip through Period unchanged is returned as given.
    return p.isValid() && p.text() == period ? p.caption() : period;
}

std::optional<Decimal> quotient(Decimal part, Decimal whole, int places, qint64 scale, Rounding rounding)
{
    if (whole <= Decimal() || places < 0 || places > 6) return std::nullopt;
    __int128 unit = 1;
    for (int i = 0; i < places; ++i) unit *= 10;
    // The stored millionths cancel: part / whole = part.raw / whole.raw.
    const __int128 num = __int128(part.stored()) * scale * unit, den = whole.stored();
    __int128 q = num / den;
    const __int128 r = num % den;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // For 1 / 8 at two places and scale 1, q is 12 with exactly half left over: HalfUp gives 0.13,
    // the other mode keeps the even 0.12.
    const bool up = rounding == Rounding::HalfUp ? twice >= den : (twice > den || (twice == den && q % 2 != 0));
    // Division truncates toward zero, so rounding steps away from it.
    if (r != 0 && up) q += num < 0 ? -1 : 1;
    __int128 toMillionths = 1;
    for (int i = places; i < 6; ++i) toMillionths *= 10;
    return Decimal::fromRaw(static_cast<int64_t>(q * toMillionths));
}

std::optional<Decimal> percent(Decimal part, Decimal whole, int places) { return quotient(part, whole, places, 100); }

QString percentText(Decimal part, Decimal whole)
{
    const std::optional<Decimal> p = quotient(part, whole, 2, 100, Rounding::HalfUp);
    return p ? twoDecimals(*p) : QString();
}

}
