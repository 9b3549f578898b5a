#include "Decimal.h"
#include "DbErrors.h"
#include "Sql.h"
#include <cmath>

namespace {
using i128 = __int128;

// Divide with rounding half to even.
i128 divHalfEven(i128 num, i128 den)
{
    if (den < 0) { num = -num; den = -den; }
    i128 q = num / den;
    i128 r = num % den;
    if (r == 0) return q;
    i128 twice = (r < 0 ? -r : r) * 2;
    bool neg = num < 0;
    if (twice > den || (twice == den && (q % 2 != 0)))
        q += neg ? -1 : 1;
    return q;
}

i128 divHalfUp(i128 num, i128 den)
{
    if (den < 0) { num = -num; den = -den; }
    i128 q = num / den;
    i128 r = num % den;
    if (r == 0) return q;
    i128 twice = (r < 0 ? -r : r) * 2;
    if (twice >= den) q += num < 0 ? -1 : 1;
    return q;
}

// A result in the range of stored millionths, or the error.
int64_t inRange(i128 v)
{
    if (v > i128(INT64_MAX) || v < i128(INT64_MIN)) throw SaveRefused(QStringLiteral("数值超出范围"));
    return int64_t(v);
}

int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The largest magnitude a count of millionths takes: INT64_MAX, and one more
// below zero.
constexpr i128 kMostPositive = i128(INT64_MAX);
constexpr i128 kMostNegative = -i128(INT64_MIN);

// Text of a number as a count of millionths, shifted `extraExponent` more
// places (-6 for text that already counts millionths). Digits beyond what
// 128 bits keep are counted, never dropped: a dropped whole digit makes the
// value larger, a dropped fraction digit that is not zero still counts when
// rounding half to even.
struct Scan {
    Decimal::Refusal refusal = Decimal::Refusal::None;
    int64_t raw = 0;
};

Scan scan(QStringView text, int extraExponent)
{
    using R = Decimal::Refusal;
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    constexpr i128 kKeep = i128(1000000000000000000LL) * 1000000000000000000LL; // 10^36
    i128 mant = 0;
    int scale = 0;        // the value is mant · 10^scale
    bool sticky = false;  // a non-zero digit was dropped below mant
    bool seenDot = false, seenDigit = false;
    auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isDigit(c)) {
            seenDigit = true;
            const int d = c.unicode() - u'0';
            if (mant < kKeep) {
                mant = mant * 10 + d;
                if (seenDot) --scale;
            } else {
                if (!seenDot) ++scale;
                if (d != 0) sticky = true;
            }
        } else if (c == u'.' && !seenDot) {
            seenDot = true;
        } else {
            break;
        }
    }
    if (!seenDigit) return {R::NotANumber, 0};
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNeg = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) expNeg = s[i++] == u'-';
        if (i >= s.size()) return {R::NotANumber, 0};
        int exponent = 0;
        for (; i < s.size(); ++i) {
            if (!isDigit(s[i])) return {R::NotANumber, 0};
            if (exponent < 100000) exponent = exponent * 10 + (s[i].unicode() - u'0');
        }
        scale += expNeg ? -exponent : exponent;
    }
    if (i != s.size()) return {R::NotANumber, 0};
    if (mant == 0) return {R::None, 0}; // nothing dropped can be other than 0 here
    const i128 limit = neg ? kMostNegative : kMostPositive;
    const int shift = scale + Decimal::Scale + extraExponent;
    i128 raw;
    if (shift >= 0) {
        raw = mant;
        for (int k = 0; k < shift; ++k) {
            if (raw > limit / 10) return {R::OutOfRange, 0};
            raw *= 10;
        }
        // A dropped digit below a whole count only adds to it: 10^shift > it.
    } else if (shift < -38) {
        raw = 0; // far below half a millionth
    } else {
        i128 den = 1;
        for (int k = 0; k < -shift; ++k) den *= 10;
        raw = mant / den;
        const i128 twice = (mant % den) * 2;
        if (twice > den || (twice == den && (sticky || raw % 2 != 0))) ++raw;
    }
    if (raw > limit) return {R::OutOfRange, 0};
    return {R::None, int64_t(neg ? -raw : raw)};
}

// What a refused value is called in its sentence: short enough to read.
QString shown(QStringView text)
{
    const QStringView t = text.trimmed();
    return t.size() > 40 ? t.left(40).toString() + QStringLiteral("…") : t.toString();
}

[[noreturn]] void refuse(Decimal::Refusal why, QStringView text)
{
    if (why == Decimal::Refusal::OutOfRange) throw SaveRefused(QStringLiteral("数值超出范围：%1").arg(shown(text)));
    throw SaveRefused(QStringLiteral("不是数值：%1").arg(shown(text)));
}

QString doubleText(double v) { return QString::number(v, 'g', 17); }

// A stored count of millionths shown in units: whole counts with the point
// put in, other text as it is.
QString inUnits(const QString& count)
{
    QString t = count;
    const bool neg = t.startsWith(u'-');
    if (neg) t.remove(0, 1);
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return count;
    t = t.rightJustified(Decimal::Scale + 1, u'0');
    t.insert(t.size() - Decimal::Scale, u'.');
    return (neg ? QStringLiteral("-") : QString()) + t;
}
} // namespace

std::optional<Decimal> Decimal::parse(QStringView text, Refusal* why)
{
    const Scan r = scan(text, 0);
    if (why) *why = r.refusal;
    if (r.refusal != Refusal::None) return std::nullopt;
    return fromRaw(r.raw);
}

Decimal Decimal::fromText(QStringView text)
{
    Refusal why = Refusal::None;
    const auto d = parse(text, &why);
    if (!d) refuse(why, text);
    return *d;
}

Decimal Decimal::fromDouble(double v)
{
    if (std::isnan(v)) refuse(Refusal::NotANumber, doubleText(v));
    if (!std::isfinite(v)) refuse(Refusal::OutOfRange, doubleText(v));
    // Through the shortest round-trip text so that 1234.56 stays 1234.56.
    Refusal why = Refusal::None;
    if (auto shortest = parse(QString::number(v, 'g', 15), &why)) return *shortest;
    refuse(why == Refusal::None ? Refusal::OutOfRange : why, doubleText(v));
}

Decimal Decimal::fromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>()) return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qlonglong n = v.toLongLong();
        if (n > INT64_MAX / Unit || n < INT64_MIN / Unit) refuse(Refusal::OutOfRange, QString::number(n));
        return fromRaw(n * Unit);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        if (n > qulonglong(INT64_MAX / Unit)) refuse(Refusal::OutOfRange, QString::number(n));
        return fromRaw(qlonglong(n) * Unit);
    }
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    default: {
        const QString t = v.toString();
        if (t.trimmed().isEmpty()) return Decimal();
        return fromText(t);
    }
    }
}

std::optional<Decimal> Decimal::fromStoredOrNull(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Decimal>()) return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return fromRaw(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        if (n > qulonglong(INT64_MAX)) refuse(Refusal::OutOfRange, inUnits(QString::number(n)));
        return fromRaw(qlonglong(n));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d)) refuse(Refusal::NotANumber, doubleText(d));
        // The default rounding is half to even. 2^63 itself is beyond the range.
        const double r = std::nearbyint(d);
        if (!(r < 9223372036854775808.0 && r >= -9223372036854775808.0))
            refuse(Refusal::OutOfRange, doubleText(d / double(Unit)));
        return fromRaw(int64_t(r));
    }
    default: {
        // Numeric text of a count of millionths, e.g. PostgreSQL's sum().
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return std::nullopt;
        bool ok = false;
        const qlonglong whole = t.toLongLong(&ok);
        if (ok) return fromRaw(whole);
        const Scan r = scan(t, -Scale);
        if (r.refusal != Refusal::None) refuse(r.refusal, inUnits(t));
        return fromRaw(r.raw);
    }
    }
}

Decimal Decimal::fromStored(const QVariant& v) { return fromStoredOrNull(v).value_or(Decimal()); }

namespace {
// A Decimal held in a QVariant reads as its text.
const bool kTextConverter = QMetaType::registerConverter<Decimal, QString>([](const Decimal& d) { return d.toString(); });
}

Decimal Decimal::round(int places) const
{
    if (places >= Scale) return *this;
    int64_t den = pow10(Scale - places);
    return fromRaw(inRange(divHalfEven(m_raw, den) * den));
}

Decimal Decimal::roundHalfUp(int places) const
{
    if (places >= Scale) return *this;
    int64_t den = pow10(Scale - places);
    return fromRaw(inRange(divHalfUp(m_raw, den) * den));
}

Decimal Decimal::fix() const
{
    return fromRaw((m_raw / Unit) * Unit);
}

Decimal Decimal::floor() const
{
    int64_t q = m_raw / Unit;
    if (m_raw < 0 && m_raw % Unit != 0) --q;
    return fromRaw(q * Unit);
}

void Decimal::overflow() { throw SaveRefused(QStringLiteral("数值超出范围")); }

Decimal Decimal::operator*(Decimal o) const
{
    // |a·b| < 2^126: the product itself fits in 128 bits.
    return fromRaw(inRange(divHalfEven(i128(m_raw) * o.m_raw, Unit)));
}

Decimal Decimal::operator/(Decimal o) const
{
    if (o.m_raw == 0) throw SaveRefused(QStringLiteral("除数为零"));
    return fromRaw(inRange(divHalfEven(i128(m_raw) * Unit, o.m_raw)));
}

QString Decimal::toString(int minDecimals) const
{
    const uint64_t a = m_raw < 0 ? 0 - uint64_t(m_raw) : uint64_t(m_raw);
    QString whole = QString::number(a / Unit);
    QString frac = QString::number(a % Unit).rightJustified(Scale, u'0');
    while (frac.size() > minDecimals && frac.endsWith(u'0')) frac.chop(1);
    QString s = (m_raw < 0 ? QStringLiteral("-") : QString()) + whole;
    if (!frac.isEmpty()) s += u'.' + frac;
    return s;
}

QString Decimal::toFixed(int decimals) const
{
    Decimal r = roundHalfUp(decimals);
    QString s = r.toString(decimals);
    if (decimals < Scale) {
        int dot = s.indexOf(u'.');
        if (dot >= 0) s.truncate(decimals == 0 ? dot : dot + 1 + decimals);
    }
    if (s == QLatin1String("-0") || (s.startsWith(u'-') && r.isZero())) s.remove(0, 1);
    return s;
}
