#include "Decimal.h"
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
    if (v > i128(INT64_MAX) || v < i128(INT64_MIN)) throw DbError(QStringLiteral("数值超出范围"));
    return int64_t(v);
}

int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
} // namespace

std::optional<Decimal> Decimal::parse(QStringView text)
{
    QStringView s = text.trimmed();
    if (s.isEmpty()) return std::nullopt;
    bool neg = false;
    qsizetype i = 0;
    if (s[0] == u'+' || s[0] == u'-') { neg = s[0] == u'-'; ++i; }
    i128 mant = 0;
    int fracDigits = 0;
    bool seenDot = false, seenDigit = false;
    int exponent = 0;
    for (; i < s.size(); ++i) {
        QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            seenDigit = true;
            if (mant < (i128(1) << 100)) {
                mant = mant * 10 + (c.unicode() - '0');
                if (seenDot) ++fracDigits;
            } else if (!seenDot) {
                return std::nullopt; // far beyond any amount the program keeps
            }
        } else if (c == u'.' && !seenDot) {
            seenDot = true;
        } else if ((c == u'e' || c == u'E') && seenDigit) {
            bool ok = false;
            exponent = s.mid(i + 1).toInt(&ok);
            if (!ok || exponent > 18 || exponent < -30) return std::nullopt;
            i = s.size();
            break;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit) return std::nullopt;
    int shift = Scale - fracDigits + exponent; // multiply mant by 10^shift
    i128 raw;
    if (shift >= 0) {
        raw = mant;
        for (int k = 0; k < shift; ++k) raw *= 10;
    } else {
        i128 den = 1;
        for (int k = 0; k < -shift; ++k) den *= 10;
        raw = divHalfEven(mant, den);
    }
    if (raw > i128(INT64_MAX)) return std::nullopt;
    return fromRaw(int64_t(neg ? -raw : raw));
}

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v)) return Decimal();
    // Through the shortest round-trip text so that 1234.56 stays 1234.56.
    auto d = parse(QString::number(v, 'g', 17));
    auto shortest = parse(QString::number(v, 'g', 15));
    if (shortest) return *shortest;
    return d.value_or(Decimal());
}

Decimal Decimal::fromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return Decimal();
    if (v.canConvert<Decimal>() && v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return fromRaw(v.toLongLong() * Unit);
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    default:
        return parse(v.toString()).value_or(Decimal());
    }
}

std::optional<Decimal> Decimal::fromStoredOrNull(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Decimal>()) return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return fromRaw(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return Decimal();
        return fromRaw(int64_t(std::nearbyint(d))); // the default rounding is half to even
    }
    default: {
        // Numeric text of a count of millionths, e.g. PostgreSQL's sum():
        // read it as units shifted six places.
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return std::nullopt;
        bool ok = false;
        const qlonglong whole = t.toLongLong(&ok);
        if (ok) return fromRaw(whole);
        if (t.contains(u'e') || t.contains(u'E')) return fromRaw(int64_t(std::nearbyint(t.toDouble())));
        return parse(QString(t + QStringLiteral("e-6"))).value_or(Decimal());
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

void Decimal::overflow() { throw DbError(QStringLiteral("数值超出范围")); }

Decimal Decimal::operator*(Decimal o) const
{
    // |a·b| < 2^126: the product itself fits in 128 bits.
    return fromRaw(inRange(divHalfEven(i128(m_raw) * o.m_raw, Unit)));
}

Decimal Decimal::operator/(Decimal o) const
{
    if (o.m_raw == 0) throw DbError(QStringLiteral("除数为零"));
    return fromRaw(inRange(divHalfEven(i128(m_raw) * Unit, o.m_raw)));
}

QString Decimal::toString(int minDecimals) const
{
    int64_t a = m_raw < 0 ? -m_raw : m_raw;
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
