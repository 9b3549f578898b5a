/*
 * Checks how a Period is read from text or built from numbers, how it moves to neighbouring
 * months, quarters and years, and how it turns back into text. Each function ending in _data fills
 * a table, and QtTest runs the function of the same name without that ending once per row. The
 * tests share no state, so their order does not matter. Invalid input runs through many of them:
 * it must give an invalid Period with empty texts, not an error.
 */
#include "Period.h"
#include <QTest>

// The billing period as a value: reading "yyyymm", its neighbours and the
// texts made of it. No database.
class tst_period : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyYearAndMonth_data();
    void readsOnlyYearAndMonth();
    void neighbours_data();
    void neighbours();
    void quarterAndYear_data();
    void quarterAndYear();
    void textsAndDays();
    void ordersByTime();
    void leadingYear_data();
    void leadingYear();
};

void tst_period::readsOnlyYearAndMonth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month"); // 0: not a period
    QTest::newRow("plain") << "202403" << 2024 << 3;
    QTest::newRow("December") << "202312" << 2023 << 12;
    QTest::newRow("blanks around") << " 202401 " << 2024 << 1;
    QTest::newRow("month 13") << "202413" << 0 << 0;
    QTest::newRow("month 00") << "202400" << 0 << 0;
    // The month is fine here; the year alone makes it invalid.
    QTest::newRow("year 0000") << "000001" << 0 << 0;
    QTest::newRow("five digits") << "20241" << 0 << 0;
    QTest::newRow("seven digits") << "2024011" << 0 << 0;
    QTest::newRow("a letter") << "2024x3" << 0 << 0;
    // Six characters long, like the row with the letter, so a check of the length alone would let
    // both through.
    QTest::newRow("a sign") << "2024-1" << 0 << 0;
    QTest::newRow("a date") << "2024-03" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
}

void tst_period::readsOnlyYearAndMonth()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    QFETCH(int, month);
    const Period p = Period::fromText(text);
    // The 0 in the month column does double duty: it marks the row as invalid and is also what
    // month() must return then, as year() returns 0.
    QCOMPARE(p.isValid(), month != 0);
    QCOMPARE(p.year(), year);
    QCOMPARE(p.month(), month);
    // Blanks around are dropped, not kept: " 202401 " comes back as "202401".
    QCOMPARE(p.text(), month ? text.trimmed() : QString());
}

void tst_period::neighbours_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("lastYear");
    QTest::newRow("mid-year") << "202406" << "202405" << "202407" << "202306";
    QTest::newRow("January") << "202401" << "202312" << "202402" << "202301";
    QTest::newRow("December") << "202312" << "202311" << "202401" << "202212";
    // The year stays padded to four digits. As "99912" the previous month would have five digits
    // and could not be read back.
    QTest::newRow("year 1000") << "100001" << "099912" << "100002" << "099901";
    QTest::newRow("not a period") << "2024" << "" << "" << "";
}

void tst_period::neighbours()
{
    QFETCH(QString, period);
    const Period p = Period::fromText(period);
    // QTEST compares with the named column of the current row, so the expected texts need no
    // QFETCH.
    QTEST(p.previous().text(), "previous");
    QTEST(p.next().text(), "next");
    QTEST(p.sameMonthLastYear().text(), "lastYear");
    if (p.isValid()) {
        // There and back must also hold across the turn of the year: 202401 to 202312 to 202401.
        QCOMPARE(p.previous().next(), p);
        QCOMPARE(p.next().previous(), p);
    }
}

void tst_period::quarterAndYear_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("quarterFirst");
    QTest::addColumn<QString>("quarterLast");
    QTest::newRow("first month of a quarter") << "202401" << "202401" << "202403";
    // Quarters start in months 1, 4, 7 and 10, so month 5 lies in 04 to 06.
    QTest::newRow("middle") << "202405" << "202404" << "202406";
    QTest::newRow("last month of a quarter") << "202409" << "202407" << "202409";
    QTest::newRow("December") << "202412" << "202410" << "202412";
}

void tst_period::quarterAndYear()
{
    QFETCH(QString, period);
    const Period p = Period::fromText(period);
    QTEST(p.firstOfQuarter().text(), "quarterFirst");
    QTEST(p.lastOfQuarter().text(), "quarterLast");
    QCOMPARE(p.firstOfYear().text(), p.yearText() + "01");
    QCOMPARE(p.lastOfYear().text(), p.yearText() + "12");
}

void tst_period::textsAndDays()
{
    const Period p(2024, 2);
    QCOMPARE(p.yearText(), QStringLiteral("2024"));
    QCOMPARE(p.monthText(), QStringLiteral("02"));
    QCOMPARE(p.caption(), QStringLiteral("2024年02月"));
    QCOMPARE(p.day(29), QDate(2024, 2, 29));
    // A day the month does not have gives an invalid date; it does not roll over to 1 March.
    QVERIFY(!Period(2023, 2).day(29).isValid());
    // The constructor refuses month 13 just as fromText() does.
    QVERIFY(!Period(2024, 13).isValid());
    const Period none;
    QVERIFY(none.caption().isEmpty() && none.yearText().isEmpty() && none.monthText().isEmpty());
    QVERIFY(!none.day(1).isValid());
}

void tst_period::ordersByTime()
{
    QVERIFY(Period(2023, 12) < Period(2024, 1));
    QVERIFY(Period(2024, 2) > Period(2024, 1));
    QVERIFY(Period() < Period(1, 1)); // what is not a period comes first
    QCOMPARE(Period::fromText("202401"), Period(2024, 1));
}

void tst_period::leadingYear_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::newRow("period") << "202406" << 2024;
    // Unlike fromText(), leadingYear() accepts a full date, since only the first four digits after
    // any blanks count. "203-01" gives 0 because its fourth character is no digit.
    QTest::newRow("date") << "2001-06-01" << 2001;
    QTest::newRow("blanks") << "  2003 " << 2003;
    QTest::newRow("three digits") << "203-01" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("words") << "今年" << 0;
}

void tst_period::leadingYear()
{
    QFETCH(QString, text);
    QTEST(Period::leadingYear(text), "year");
}

// Starts no application object, which these plain value tests can do without.
QTEST_APPLESS_MAIN(tst_period)
#include "tst_period.moc"
