// Amounts in Chinese capitals: the receipt's and the invoice's line in words.
#include "Capitals.h"
#include "CoreTestSupport.h"
#include <QTest>

class tst_capitals : public QObject {
    Q_OBJECT
private slots:
    void spelled_data();
    void spelled();
    void negativeIsRefused();
};

void tst_capitals::spelled_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("words");
    const char* const cases[][2] = {
        {"0", "零元整"},
        {"0.45", "零元肆角伍分"},
        {"12.5", "壹拾贰元伍角整"},
        {"12.05", "壹拾贰元零伍分"},
        {"110", "壹佰壹拾元整"},
        {"1050", "壹仟零伍拾元整"},
        {"1001.01", "壹仟零壹元零壹分"},
        {"1234.56", "壹仟贰佰叁拾肆元伍角陆分"},
        {"10005", "壹万零伍元整"},
        {"100000", "壹拾万元整"},
        {"100000000", "壹亿元整"},
        {"10", "壹拾元整"},
        {"350", "叁佰伍拾元整"},
        // whole 分 first, half to even: the fraction may carry into the yuan
        {"12.996", "壹拾叁元整"},
        {"0.995", "壹元整"},
        {"0.125", "零元壹角贰分"},
        {"0.135", "零元壹角肆分"},
        {"0.3", "零元叁角整"},
        {"0.07", "零元零柒分"},
        {"0.00001", "零元整"},
        // a million yuan and more keep every digit
        {"1234567.89", "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
        {"1000000", "壹佰万元整"},
        {"100010000", "壹亿零壹万元整"},
        {"100000001", "壹亿零壹元整"},
        {"3004005006.7", "叁拾亿零肆佰万伍仟零陆元柒角整"},
    };
    for (const auto& c : cases) QTest::newRow(c[0]) << QString::fromUtf8(c[0]) << QString::fromUtf8(c[1]);
}

void tst_capitals::spelled()
{
    QFETCH(QString, amount);
    QFETCH(QString, words);
    ScriptedPrompt prompt;
    QCOMPARE(AmountInChineseCapitals(*Decimal::parse(amount)).value_or(QStringLiteral("（无）")), words);
    QVERIFY(prompt.shown.isEmpty());
}

void tst_capitals::negativeIsRefused()
{
    // Nothing to spell, and nothing shown from here: the window that asked
    // shows the box (tests/shell, capitalsShown).
    ScriptedPrompt prompt;
    QVERIFY(!AmountInChineseCapitals(Decimal(-5)));
    QVERIFY(!AmountInChineseCapitals(*Decimal::parse(QStringLiteral("-0.01"))));
    QVERIFY(prompt.shown.isEmpty());
    QCOMPARE(kInvalidNumber, QString("无效的数字"));
}

QTEST_GUILESS_MAIN(tst_capitals)
#include "tst_capitals.moc"
