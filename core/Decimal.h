#pragma once
// Exact money and energy arithmetic. Values are held as a 64-bit count of
// millionths; nothing in the program uses binary floating point for a yuan
// or a kWh. Rounding happens only where a caller asks for it:
//   round(n)  half to even at n decimals (the business rule "Round")
//   fix()     toward zero to a whole number (the business rule "Fix")
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

class Decimal {
public:
    static constexpr int Scale = 6;
    static constexpr int64_t Unit = 1000000;

    constexpr Decimal() = default;
    constexpr Decimal(int v) : m_raw(int64_t(v) * Unit) {}
    constexpr Decimal(long long v) : m_raw(scaled(v)) {}
    constexpr Decimal(long v) : m_raw(scaled(v)) {}

    static constexpr Decimal fromRaw(int64_t raw) { Decimal d; d.m_raw = raw; return d; }

    // Every way in refuses what it cannot hold: a value beyond the range of
    // millionths is never wrapped and an unreadable one never taken as 0.
    // Digits below a millionth round half to even. The refusals are
    // SaveRefused (a DbError) with the program's sentence naming the value:
    // "数值超出范围：…" or "不是数值：…".
    enum class Refusal { None, NotANumber, OutOfRange };

    // Text such as "12", "-3.5", ".25", " 7.10 "; an exponent ("1E-05") is
    // accepted. Nothing for text that is not a number or lies beyond the
    // range; `why` tells which.
    static std::optional<Decimal> parse(QStringView text, Refusal* why = nullptr);
    // The same, refusing with the sentence.
    static Decimal fromText(QStringView text);
    // Nearest value at six decimals (half to even); used for values that come
    // back from the database engine as binary doubles. Infinity, NaN and
    // values beyond the range are refused.
    static Decimal fromDouble(double v);
    // A value in units (text "12.5", a number, a Decimal). Null and empty
    // text read as 0; anything else that is not a number in range is
    // refused. Not for values read from the database: those are stored
    // millionths, read with fromStored().
    static Decimal fromVariant(const QVariant& v);
    // A value as the database keeps it: a 64-bit count of millionths (or a
    // sum or average of such counts, which an engine may give as numeric
    // text or a double; a fraction of a millionth rounds half to even).
    // Null and empty text read as 0; fromStoredOrNull keeps them apart.
    // A count beyond 64 bits (a REAL of the file, an engine's sum) and
    // text that is not a number are refused.
    static Decimal fromStored(const QVariant& v);
    static std::optional<Decimal> fromStoredOrNull(const QVariant& v);

    bool isZero() const { return m_raw == 0; }
    bool isNegative() const { return m_raw < 0; }

    Decimal round(int places) const;   // half to even
    Decimal roundHalfUp(int places) const; // half away from zero (display formats)
    Decimal fix() const;               // toward zero, whole number
    Decimal floor() const;
    qint64 toInt64() const { return m_raw / Unit; } // toward zero
    double toDouble() const { return double(m_raw) / double(Unit); }

    // Plain text: no exponent, trailing zeros dropped, at least minDecimals places.
    QString toString(int minDecimals = 0) const;
    // Exactly `decimals` places, rounded half away from zero as display formats do.
    QString toFixed(int decimals) const;
    // The value to bind into SQL: the database layer binds it as its stored
    // millionths (see Sql::run). toString() of the variant gives the text.
    QVariant toVariant() const { return QVariant::fromValue(*this); }
    // The stored form: the count of millionths.
    constexpr qint64 stored() const { return m_raw; }

    // Arithmetic never wraps: a result beyond the 64-bit range of millionths
    // (about ±9.2 million million) and a division by zero throw SaveRefused
    // ("数值超出范围" / "除数为零"), never a wrong value.
    Decimal operator-() const { return fromRaw(checkedSub(0, m_raw)); }
    Decimal operator+(Decimal o) const { return fromRaw(checkedAdd(m_raw, o.m_raw)); }
    Decimal operator-(Decimal o) const { return fromRaw(checkedSub(m_raw, o.m_raw)); }
    Decimal operator*(Decimal o) const;  // exact to six places, half to even below
    Decimal operator/(Decimal o) const;  // six places, half to even
    Decimal& operator+=(Decimal o) { m_raw = checkedAdd(m_raw, o.m_raw); return *this; }
    Decimal& operator-=(Decimal o) { m_raw = checkedSub(m_raw, o.m_raw); return *this; }
    Decimal& operator*=(Decimal o) { return *this = *this * o; }
    Decimal& operator/=(Decimal o) { return *this = *this / o; }
    auto operator<=>(const Decimal&) const = default;
    bool operator==(const Decimal&) const = default;

private:
    static constexpr int64_t scaled(long long v)
    {
        if (v > INT64_MAX / Unit || v < INT64_MIN / Unit) overflow();
        return int64_t(v) * Unit;
    }
    static int64_t checkedAdd(int64_t a, int64_t b)
    {
        int64_t r;
        if (__builtin_add_overflow(a, b, &r)) overflow();
        return r;
    }
    static int64_t checkedSub(int64_t a, int64_t b)
    {
        int64_t r;
        if (__builtin_sub_overflow(a, b, &r)) overflow();
        return r;
    }
    [[noreturn]] static void overflow();
    int64_t m_raw = 0;
};

Q_DECLARE_METATYPE(Decimal)
