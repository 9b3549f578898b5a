// The reports' number and date texts, and the builds against a real database.
#include "CoreTestSupport.h"
#include "NumberText.h"
#include "ReportLayout.h"
#include "SheetMap.h"
#include <memory>

namespace {
// Decimal::parse() returns an optional, which is dereferenced here unchecked, so the helper is
// meant for literals known to be numbers.
Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }
}

// Checks plain functions on literal input, without a window: how numbers, dates and percentages
// become text, and how Sheet::place() matches the cell names of a sheet to the columns of a layout
// given as JSON. The data functions name their expected columns, and the tests compare with them
// through QTEST.
class tst_reports_logic : public QObject {
    Q_OBJECT
private slots:
    void numberTexts_data();
    void numberTexts();
    void dateTexts();
    void percentGuardsItsDivisor();
    void sheetCellsArePlacedByName_data();
    void sheetCellsArePlacedByName();
};

void tst_reports_logic::numberTexts_data()
{
    // One value and its text in three forms: general keeps the digits as they are, twoDecimals
    // rounds to two places, and pointTwo does the same but drops the zero before the point.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("twoDecimals");
    QTest::addColumn<QString>("pointTwo");
    QTest::newRow("cents of a large sum") << "1234567.89" << "1234567.89" << "1234567.89" << "1234567.89";
    QTest::newRow("half") << "0.5" << "0.5" << "0.50" << ".50";
    QTest::newRow("small rate") << "0.0523" << "0.0523" << "0.05" << ".05";
    // 2.345 is halfway between 2.34 and 2.35 and moves away from zero. The general form does not
    // round it.
    QTest::newRow("format rounds half away") << "2.345" << "2.345" << "2.35" << "2.35";
    QTest::newRow("negative below one") << "-0.5" << "-0.5" << "-0.50" << "-.50";
    QTest::newRow("whole") << "120" << "120" << "120.00" << "120.00";
    QTest::newRow("zero") << "0" << "0" << "0.00" << ".00";
}

void tst_reports_logic::numberTexts()
{
    QFETCH(QString, value);
    const Decimal v = *Decimal::parse(value);
    QTEST(NumberText::general(v), "general");
    QTEST(NumberText::twoDecimals(v), "twoDecimals");
    QTEST(NumberText::pointTwoDecimals(v), "pointTwo");
    // generalOrEmpty() must be empty for zero and for no other value in the table; 0.0523 may not
    // vanish.
    QCOMPARE(NumberText::generalOrEmpty(v).isEmpty(), v.isZero());
}

void tst_reports_logic::dateTexts()
{
    QCOMPARE(NumberText::yearMonth(QDate(2024, 3, 9)), QStringLiteral("2024年03月"));
    QCOMPARE(NumberText::yearMonthDay(QDate(2024, 3, 9)), QStringLiteral("2024年03月09日"));
    QCOMPARE(NumberText::periodText("202412"), QStringLiteral("2024年12月"));
    // 13 is no month, so the text comes back unchanged instead of being made into a date.
    QCOMPARE(NumberText::periodText("202413"), QStringLiteral("202413"));
}

void tst_reports_logic::percentGuardsItsDivisor()
{
    // A zero divisor gives no value rather than 0 or an error, so callers have to test the result.
    QVERIFY(!NumberText::percent(d("5"), d("0")).has_value());
    // Without a third argument the percentage has two decimals: 1 / 3 is 33.33. With 1 given, 1 /
    // 8 is 12.5.
    QCOMPARE(NumberText::percent(d("1"), d("3"))->toString(), QStringLiteral("33.33"));
    QCOMPARE(NumberText::percent(d("1"), d("8"), 1)->toString(), QStringLiteral("12.5"));
}

// A layout of three body columns A, B and C under a title, A and C
// swapped on the page (C stands left); and the same with two columns named B.
void tst_reports_logic::sheetCellsArePlacedByName_data()
{
    // A rect holds left, top, right and bottom. C, B and A reach the bottom of the head at 60 and
    // are body columns 0, 1 and 2 from the left; the title T ends at 30 and is none.
    const QByteArray layout = R"({"head": {"height": 60, "cells": [
        {"name": "T", "caption": "标题", "rect": [0, 0, 300, 30]},
        {"name": "C", "caption": "三", "rect": [0, 30, 100, 60]},
        {"name": "B", "caption": "二", "rect": [100, 30, 200, 60]},
        {"name": "A", "caption": "一", "rect": [200, 30, 300, 60]}]}})";
    QByteArray twoBs = layout;
    // The key is part of the replaced text, so only the cell's name changes and its caption stays.
    twoBs.replace("\"name\": \"C\"", "\"name\": \"B\"");
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QStringList>("names");
    // The entry at a position is the column for the name at the same position: A, B, C gives 2, 1,
    // 0. The list is empty as soon as there is one problem.
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<int>("problems");
    QTest::newRow("in the layout's order") << layout << QStringList{"C", "B", "A"} << QList<int>{0, 1, 2} << 0;
    QTest::newRow("in another order") << layout << QStringList{"A", "B", "C"} << QList<int>{2, 1, 0} << 0;
    QTest::newRow("a head cell above the body") << layout << QStringList{"A", "B", "C", "T"} << QList<int>{} << 1;
    // Two problems from one wrong name: D is not in the layout, and column C is left without
    // content.
    QTest::newRow("a name the layout lacks") << layout << QStringList{"A", "B", "D"} << QList<int>{} << 2;
    QTest::newRow("a column left without content") << layout << QStringList{"A", "B"} << QList<int>{} << 1;
    QTest::newRow("a column named twice") << layout << QStringList{"A", "B", "C", "A"} << QList<int>{} << 1;
    QTest::newRow("two columns of one name") << twoBs << QStringList{"A", "B"} << QList<int>{} << 2;
}

void tst_reports_logic::sheetCellsArePlacedByName()
{
    QFETCH(QByteArray, layout);
    QFETCH(QStringList, names);
    const ReportLayout l = parseReportLayout(layout);
    const Sheet::Placement p = Sheet::place(l, names);
    QTEST(p.columns, "columns");
    // QTEST reads the expected value in the type of the first argument, so the size is cast to the
    // int of the data column.
    QTEST(int(p.problems.size()), "problems");
}

QTEST_GUILESS_MAIN(tst_reports_logic)
#include "tst_reports_logic.moc"
