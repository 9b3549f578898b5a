#pragma once
// The keys of the office's structure as values: a district, a customer, a
// meter, a district's or a line's master meter, and a meter's segment row. Each is made from its text where the
// text comes in (a column read, a number typed) and gives its text only
// where it goes out: text() for the column it is stored in or bound to,
// caption() where it is shown. The parts a key is made of (the customer of
// a meter, the district of a customer) are asked of the key; nobody cuts
// its text by position. Widths: core/OrgCode.h.
//
//   const MeterNumber m = MeterNumber::fromStored(row[Readings::meter]);
//   customers[m.customer()] += ...;                 // hashable, ordered
//   if (auto typed = CustomerNumber::fromText(box->text())) ...  // nine digits or nothing
#include "OrgCode.h"
#include <QHash>
#include <QString>
#include <compare>
#include <optional>

namespace Keys {

// What the four keys share: the text as the column holds it (blanks around
// dropped), its shape, comparison and hash. Width: the characters of a
// whole code of the kind.
template <class Key, int Width> class Code {
public:
    static constexpr int kWidth = Width;

    // The code as a column holds it, blanks around dropped, whatever its
    // shape: a row keeps the number it was written with.
    static Key fromStored(QStringView text)
    {
        Key k;
        k.m_text = text.trimmed().toString();
        return k;
    }
    // A code given from outside (typed, from a file): exactly kWidth digits,
    // blanks around ignored; nothing otherwise.
    static std::optional<Key> fromText(QStringView text)
    {
        const Key k = fromStored(text);
        if (!k.isValid()) return std::nullopt;
        return k;
    }

    // Empty: no code (a column left empty, a key not given).
    bool isEmpty() const { return m_text.isEmpty(); }
    // Whether the code has its kind's shape: kWidth digits.
    bool isValid() const
    {
        if (m_text.size() != Width) return false;
        for (QChar c : m_text)
            if (c < u'0' || c > u'9') return false;
        return true;
    }
    // For the column it is stored in, or a statement's bound value.
    const QString& text() const { return m_text; }
    // As it is shown to the operator.
    QString caption() const { return m_text; }

    friend bool operator==(const Key& a, const Key& b) { return a.m_text == b.m_text; }
    friend std::strong_ordering operator<=>(const Key& a, const Key& b)
    {
        const int c = a.m_text.compare(b.m_text);
        return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    friend size_t qHash(const Key& k, size_t seed = 0) { return qHash(k.m_text, seed); }

protected:
    // The first `width` characters: the code of what this one belongs to.
    template <class Parent> Parent leading(int width) const { return Parent::fromStored(QStringView(m_text).left(width)); }

private:
    QString m_text;
};

} // namespace Keys

// A transformer district (变压器编号, 台区编号): the business office and three digits.
class DistrictCode : public Keys::Code<DistrictCode, OrgCode::kDistrictWidth> {
public:
    // The district a code under it belongs to: its district meter
    // (台区电表编号), a customer, a meter or a split item.
    static DistrictCode ofCode(QStringView code) { return fromStored(code.trimmed().left(kWidth)); }
};

// A customer (用户编号): the district and four digits.
class CustomerNumber : public Keys::Code<CustomerNumber, OrgCode::kCustomerWidth> {
public:
    DistrictCode district() const { return leading<DistrictCode>(OrgCode::kDistrictWidth); }
};

// A meter (电表编号): the customer and two digits.
class MeterNumber : public Keys::Code<MeterNumber, OrgCode::kMeterWidth> {
public:
    CustomerNumber customer() const { return leading<CustomerNumber>(OrgCode::kCustomerWidth); }
    DistrictCode district() const { return leading<DistrictCode>(OrgCode::kDistrictWidth); }
    // The meter a split item (定比编号, 定量编号: the meter and a row digit) belongs to.
    static MeterNumber ofSplitItem(QStringView item) { return fromStored(item.trimmed().left(kWidth)); }
};

// A district's master meter (台区电表编号): the district and one digit.
class DistrictMeterNumber : public Keys::Code<DistrictMeterNumber, OrgCode::kDistrictMeterWidth> {
public:
    DistrictCode district() const { return leading<DistrictCode>(OrgCode::kDistrictWidth); }
};

// A feeder line's master meter (线路电表编号): the line and one digit.
class LineMeterNumber : public Keys::Code<LineMeterNumber, OrgCode::kLineMeterWidth> {};

// One row of a meter in the month's tables: the meter and its segment
// (峰平谷: "峰", "平", "谷" or empty for a meter without time of use). The
// reading rows are keyed so, and so is a bill line within its period.
class MeterSegment {
public:
    MeterSegment() = default;
    MeterSegment(MeterNumber meter, QStringView segment) : m_meter(std::move(meter)), m_segment(segment.trimmed().toString()) {}

    const MeterNumber& meter() const { return m_meter; }
    // The segment's text, for its column (峰平谷).
    const QString& segment() const { return m_segment; }
    // "01001000101(峰)", or the meter alone for a meter without segments.
    QString caption() const
    {
        return m_segment.isEmpty() ? m_meter.caption() : m_meter.caption() + u'(' + m_segment + u')';
    }

    friend bool operator==(const MeterSegment&, const MeterSegment&) = default;
    friend std::strong_ordering operator<=>(const MeterSegment& a, const MeterSegment& b)
    {
        if (const auto c = a.m_meter <=> b.m_meter; c != 0) return c;
        const int s = a.m_segment.compare(b.m_segment);
        return s < 0 ? std::strong_ordering::less : (s > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    friend size_t qHash(const MeterSegment& k, size_t seed = 0) { return qHashMulti(seed, k.m_meter, k.m_segment); }

private:
    MeterNumber m_meter;
    QString m_segment;
};
