// The keys of the office's structure as values: made from text where it
// comes in, their parts asked of them, compared and hashed. No database.
#include "Keys.h"
#include <QSet>
#include <QTest>

// Checks the key types as plain values, through the two ways a code comes in. fromText answers
// with an optional that stays empty when the text lacks the type's shape, while fromStored takes
// text of other shapes too and only trims it. The first test runs once for each row of its _data
// slot, matched by name. The others build keys from literals and check their parts, order, hashing
// and captions, sharing no state.
class tst_keys : public QObject {
    Q_OBJECT
private slots:
    void typedCodesHaveTheirShape_data();
    void typedCodesHaveTheirShape();
    void storedCodesKeepTheirText();
    void partsOfACode();
    void orderAndHash();
    void meterSegments();
};

// Each flag says whether that one type accepts the text. The shapes differ in length (5, 9, 11, 6
// and 3 digits), so a row has one true flag at most. The values must follow the order of the
// columns.
void tst_keys::typedCodesHaveTheirShape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("district");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<bool>("meter");
    QTest::addColumn<bool>("districtMeter");
    QTest::addColumn<bool>("lineMeter");
    QTest::newRow("district") << "01001" << true << false << false << false << false;
    QTest::newRow("customer") << "010010001" << false << true << false << false << false;
    QTest::newRow("meter") << "01001000101" << false << false << true << false << false;
    QTest::newRow("district meter") << "010011" << false << false << false << true << false;
    // Three digits once trimmed, but five characters with the blanks, the length of a district
    // code: trimming has to come before the length is judged.
    QTest::newRow("line meter") << " 011 " << false << false << false << false << true;
    QTest::newRow("blanks around") << "  010010001 " << false << true << false << false << false;
    QTest::newRow("a letter") << "01001000A" << false << false << false << false << false;
    QTest::newRow("a letter in a master meter") << "01001A" << false << false << false << false << false;
    // Nine characters, as long as a customer number, so only the inner blank can rule it out.
    QTest::newRow("a blank inside") << "0100 0001" << false << false << false << false << false;
    QTest::newRow("a sign") << "-1001" << false << false << false << false << false;
    // Five characters that Unicode counts as digits; QChar::isDigit would let them through, so the
    // shape must ask for ASCII 0 to 9.
    QTest::newRow("full-width digits") << "０１００１" << false << false << false << false << false;
    QTest::newRow("empty") << "" << false << false << false << false << false;
}

void tst_keys::typedCodesHaveTheirShape()
{
    QFETCH(QString, text);
    QFETCH(bool, district);
    QFETCH(bool, customer);
    QFETCH(bool, meter);
    QFETCH(bool, districtMeter);
    QFETCH(bool, lineMeter);
    QCOMPARE(DistrictCode::fromText(text).has_value(), district);
    QCOMPARE(CustomerNumber::fromText(text).has_value(), customer);
    QCOMPARE(MeterNumber::fromText(text).has_value(), meter);
    QCOMPARE(DistrictMeterNumber::fromText(text).has_value(), districtMeter);
    QCOMPARE(LineMeterNumber::fromText(text).has_value(), lineMeter);
    // A failed QCOMPARE leaves the test, so by here the optional is known to hold a value and may
    // be dereferenced.
    if (customer) QCOMPARE(CustomerNumber::fromText(text)->text(), text.trimmed());
}

// A row keeps the number it was written with, whatever its shape: two
// different odd numbers stay two keys.
void tst_keys::storedCodesKeepTheirText()
{
    // Ten digits fall between a customer's nine and a meter's eleven, so the key is invalid yet
    // keeps its text.
    const MeterNumber odd = MeterNumber::fromStored(u" 0100100010 ");
    QCOMPARE(odd.text(), QString("0100100010"));
    QVERIFY(!odd.isValid());
    QVERIFY(odd != MeterNumber::fromStored(u"0100100011"));
    QVERIFY(MeterNumber::fromStored(u"").isEmpty());
    QVERIFY(MeterNumber().isEmpty());
    QCOMPARE(MeterNumber::fromStored(u"01001000101").caption(), QString("01001000101"));
}

void tst_keys::partsOfACode()
{
    // The optionals here are dereferenced unchecked, so the literals must have the full shape.
    // 01001000102 splits into customer 010010001 plus 02, and its first five digits are district
    // 01001.
    const MeterNumber m = *MeterNumber::fromText(u"01001000102");
    QCOMPARE(m.customer(), *CustomerNumber::fromText(u"010010001"));
    QCOMPARE(m.district(), *DistrictCode::fromText(u"01001"));
    QCOMPARE(m.customer().district(), m.district());
    // A split item is one character longer than a meter number: the closing 3 is dropped and
    // 01001000102 remains.
    QCOMPARE(MeterNumber::ofSplitItem(u"010010001023"), m);
    QCOMPARE(DistrictCode::ofCode(u"010011"), *DistrictCode::fromText(u"01001"));
    // Trimming precedes the cut to five characters; otherwise the leading blank would give "
    // 0100".
    QCOMPARE(DistrictCode::ofCode(u" 010010001 "), *DistrictCode::fromText(u"01001"));
    QCOMPARE(DistrictMeterNumber::fromStored(u" 010012").district(), m.district());
}

void tst_keys::orderAndHash()
{
    const CustomerNumber a = CustomerNumber::fromStored(u"010010001"), b = CustomerNumber::fromStored(u"010010002"),
                         c = CustomerNumber::fromStored(u"020010001");
    QVERIFY(a < b && b < c);
    QVERIFY(CustomerNumber::fromStored(u" 010010001") == a);
    // The third key equals the first once trimmed, so two remain. This holds only while equal keys
    // also hash equally.
    QSet<CustomerNumber> seen{a, b, CustomerNumber::fromStored(u"010010001 ")};
    QCOMPARE(seen.size(), 2);
    QHash<MeterNumber, int> counts;
    // operator[] starts a new key at zero, so a count of 2 proves both spellings reached the same
    // entry.
    ++counts[MeterNumber::fromStored(u"01001000101")];
    ++counts[MeterNumber::fromStored(u"01001000101 ")];
    QCOMPARE(counts.value(MeterNumber::fromStored(u"01001000101")), 2);
}

void tst_keys::meterSegments()
{
    const MeterNumber m = MeterNumber::fromStored(u"01001000101");
    // The empty segment stands for the meter as a whole: its caption has no brackets and it sorts
    // before the named segments of the same meter.
    const MeterSegment flat(m, u""), peak(m, u" 峰 "), valley(m, u"谷");
    QCOMPARE(peak.segment(), QString("峰"));
    QCOMPARE(peak.caption(), QString("01001000101(峰)"));
    QCOMPARE(flat.caption(), QString("01001000101"));
    QVERIFY(peak != valley && flat < peak);
    QVERIFY(MeterSegment(MeterNumber::fromStored(u"01001000101"), u"峰") == peak);
    QVERIFY(MeterSegment(MeterNumber::fromStored(u"01001000102"), u"") > valley); // the meter orders first
    // The fourth entry equals peak, whose blanks went when it was built, so three rows remain.
    QSet<MeterSegment> rows{flat, peak, valley, MeterSegment(m, u"峰")};
    QCOMPARE(rows.size(), 3);
}

QTEST_MAIN(tst_keys)
#include "tst_keys.moc"
