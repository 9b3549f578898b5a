// The customer papers' logic against a real database (SQLite, or PostgreSQL
// with BRELLIN_TEST_DB=postgres): the single notice's figures and its printed
// lines, the district notice's rows and totals, the settlement list's blocks.
#include "CoreTestSupport.h"
#include "Clock.h"
#include "History.h"
#include "LateFee.h"
#include "NoticeLogic.h"
#include "Sql.h"
#include "SystemParameters.h"
#include <memory>

using namespace Notices;

// Exercises the notice and settlement functions end to end: each test writes rows into a fresh
// database, calls the function and compares the returned text and figures with literal expected
// values. Qt Test runs init() before and cleanup() after each test function and each of its data
// rows, so no test sees rows left by another. Rows go into the current tables through readingRow
// and billLine; archive then moves a past period into its year's table, and whatever is inserted
// after that call stays in the current table. The history tests depend on that order.
class tst_notice_logic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_db.reset(); }

    // A slot ending in _data fills the table of cases for the slot named without the suffix; Qt
    // runs the test once per newRow, and QFETCH picks up the columns by name and type.
    void cells_data();
    void cells();
    void numberFields_data();
    void numberFields();
    void noticeLinesAsPrinted();
    void secondCopyStandsFortyCellsRight_data();
    void secondCopyStandsFortyCellsRight();
    void figuresSumEveryRowOfTheCustomer();
    void theQuoteIsTheRateTheFeeIsChargedAt_data();
    void theQuoteIsTheRateTheFeeIsChargedAt();
    void aRateOutOfRangeIsNotQuoted();
    void yearsRunFromTheOfficeStart();

    void districtRowsAndTotals();
    void districtHistoryAndMissingYear();

    void settlementBlocksOfATimeOfUseMeter();
    void settlementByNameAndHistory();

private:
    // Owned here and replaced by init(); it is null between tests, so m_db->db() may be called
    // only inside a test.
    std::unique_ptr<TestDatabase> m_db;
};

namespace {

// init() stores this as the office's period too. Tests that pass it both as the period asked for
// and as the current one expect the rows of the current tables; an earlier period is expected from
// its year's table.
const QString kPeriod = QStringLiteral("202403");

// A reading row of the current period (or of `table`) with its charges.
void readingRow(const QString& table, const QString& meter, const QString& segment, const QString& period,
                const QStringList& columns, const QVariantList& values)
{
    QStringList cols{"电表编号", "用户名称", "峰平谷", "营业期"};
    QVariantList vals{meter, "张三", segment, period};
    if (!columns.contains("台区电表编号")) {
        // Unless the caller lists this column, it gets the first five digits of the meter number
        // plus "1": 01001000101 gives 010011. The check keeps the column from appearing twice in
        // one insert.
        cols << "台区电表编号";
        vals << meter.left(5) + "1";
    }
    // Columns and values are paired by position, so the caller's two lists must have the same
    // length and order.
    insertRow(table, cols + columns, vals + values);
}

// A bill line with the given slots (name, quantity, price, amount per slot).
void billLine(const QString& table, const QString& meter, const QString& segment, const QString& period,
              const QList<QVariantList>& items, const QVariant& total, const QString& name = "张三")
{
    // The readings are the same for every line: 160 - 100 = 60, times 2 is 120. The -5 is stored
    // beside the 120 without being worked into it, so a printed row shows which column each cell
    // was taken from.
    QStringList cols{"电表编号", "用户名称", "用户地址", "上期抄见", "本期抄见", "差数", "倍率", "加减电量", "合计电量",
                     "峰平谷", "营业期", "合计金额", "本月欠费", "抄算标志"};
    QVariantList vals{meter, name, "东街1号", 100, 160, 60, 2, -5, 120, segment, period, total, "0.3", 3};
    for (int k = 0; k < items.size(); ++k) {
        if (items[k].isEmpty()) continue;
        // Item k goes into the columns numbered k + 1. An empty list leaves its four columns out
        // of the insert but still uses up its number, so {{}, a} puts a into slot 2 and not slot
        // 1.
        cols << QString("项目%1").arg(k + 1) << QString("电量%1").arg(k + 1) << QString("单价%1").arg(k + 1)
             << QString("金额%1").arg(k + 1);
        // This appends the item's four values one by one, not as a nested list, so a non-empty
        // item needs exactly four to stay in step with the columns above.
        vals << items[k];
    }
    insertRow(table, cols, vals);
}

// Move the current rows of a past period into their year's table, as the
// period initialisation does.
void archive(History::Kind kind, const QString& period)
{
    QSqlDatabase db = Sql::db();
    const QString table = History::tableForWriting(db, kind, Period::fromText(period));
    const QString current = History::currentTable(kind);
    // The copy has to come before the delete, or there would be nothing left to copy. SELECT *
    // matches columns by position, so both tables must have the same columns in the same order.
    Sql::exec(db, QString("INSERT INTO %1 SELECT * FROM %2 WHERE 营业期 = ?").arg(table, current), {period});
    Sql::exec(db, QString("DELETE FROM %1 WHERE 营业期 = ?").arg(current), {period});
}

// The parse result is dereferenced unchecked, so pass only literals that are valid numbers.
Decimal dec(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

QStringList row(std::initializer_list<const char*> cells)
{
    QStringList out;
    for (const char* c : cells) out << QString::fromUtf8(c);
    return out;
}

} // namespace

void tst_notice_logic::init()
{
    m_db = std::make_unique<TestDatabase>();
    // The start date matters to the history tests: with 2022-05-01, November 2021 lies before the
    // office began and November 2022 after it.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"01", "城关供电所", "2022-05-01", kPeriod});
}

// ------------------------------------------------------------ text cells

void tst_notice_logic::cells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cells");
    QTest::newRow("empty") << "" << 0;
    // Blanks at either end count as cells; nothing is trimmed.
    QTest::newRow("digits and blanks") << " 12.5 " << 6;
    QTest::newRow("chinese") << "用户名称" << 8;
    QTest::newRow("full-width punctuation") << "用户：，。" << 10;
    // ASCII takes one cell and a Chinese character two: 0, 1, ( and ) make 4, the two characters
    // make 4 more, 8 in all.
    QTest::newRow("mixed") << "01表(峰)" << 8;
}

void tst_notice_logic::cells()
{
    QFETCH(QString, text);
    QFETCH(int, cells);
    QCOMPARE(cellWidth(text), cells);
}

void tst_notice_logic::numberFields_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("field");
    // A number that is not negative gets a blank where the sign would stand, and the rest of the
    // width is filled on the right: 1 + 4 + 5 = 10.
    QTest::newRow("padded") << "12.3" << 10 << " 12.3     ";
    QTest::newRow("negative takes the sign") << "-5" << 6 << "-5    ";
    QTest::newRow("zero") << "0" << 4 << " 0  ";
    // The width is a minimum. The number is never cut, so this field is 13 characters long
    // although 6 were asked for, and the text after it moves right.
    QTest::newRow("longer than the width") << "1234567890.5" << 6 << " 1234567890.5";
}

void tst_notice_logic::numberFields()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(QString, field);
    QCOMPARE(numberField(*Decimal::parse(value), width), field);
    // A count of zero or less yields an empty string, so a caller may subtract widths without
    // checking the sign of the result.
    QCOMPARE(Spaces(0), QString());
    QCOMPARE(Spaces(-3), QString());
}

// ------------------------------------------------------------ single notice

void tst_notice_logic::noticeLinesAsPrinted()
{
    const QStringList lines = noticeLines({"某县供电局电费通知单", "欧阳某某某", dec("1234"),
                                           dec("567.8"), dec("0.001"), QDate(2024, 3, 5)});
    // Trailing blanks are part of the comparison: the third line consists of blanks only, and
    // several others end with them. An editor that strips blanks inside string literals would
    // break this test.
    const QStringList expected{
        "     某县供电局电费通知单               某县供电局电费通知单",
        "",
        "                                     ",
        "用户：欧阳某某某                        用户：欧阳某某某",
        "",
        "    你户本月实用电 1234     千瓦            你户本月实用电 1234     千瓦",
        "",
        "时，电费 567.8     元。请接通知后       时，电费 567.8     元。请接通知后",
        "",
        "三日内交清电费，如按期不交，每日        三日内交清电费，如按期不交，每日 ",
        "",
        "加收违约金 0.001     元。               加收违约金 0.001     元。        ",
        "",
        "    交费地点                            交费地点           ",
        "", "", "",
        "                 2024年3月5日                    2024年3月5日",
        "", "", "", ""};
    // The size is checked first because a failed QCOMPARE leaves the function, which keeps the
    // loop from indexing past the end of a shorter list.
    QCOMPARE(lines.size(), kNoticeLines);
    for (int i = 0; i < kNoticeLines; ++i) QCOMPARE(lines[i], expected[i]);
}

void tst_notice_logic::secondCopyStandsFortyCellsRight_data()
{
    QTest::addColumn<QString>("name");
    // The names differ in cells, not only in characters: 10, 4 and 8. After the 6 cells of the
    // label, the gap before the second copy must therefore be 24, 30 and 26 blanks to reach cell
    // 40.
    QTest::newRow("five characters") << "欧阳某某某";
    QTest::newRow("two characters") << "张三";
    QTest::newRow("latin") << "ACME Ltd";
}

// Whatever the name and the figures, each figure line's second copy begins
// at cell 40 (or, for the first three, 4 cells later with its indent).
void tst_notice_logic::secondCopyStandsFortyCellsRight()
{
    QFETCH(QString, name);
    const QStringList l = noticeLines({"局电费通知单", name, dec("8"), dec("12345.67"),
                                       dec("0.5"), QDate(2024, 12, 31)});
    // Takes the line number counted from 1. The search runs from the right because the same words
    // also open the first copy, and the width of everything left of the match is the cell where
    // the second copy starts.
    auto secondAt = [&](int line, const QString& start) {
        const int at = l[line - 1].lastIndexOf(start);
        return cellWidth(l[line - 1].left(at));
    };
    QCOMPARE(secondAt(4, "用户："), 40);
    QCOMPARE(secondAt(6, "你户本月实用电"), 44);
    QCOMPARE(secondAt(8, "时，电费"), 40);
    QCOMPARE(secondAt(10, "三日内"), 40);
    QCOMPARE(secondAt(12, "加收违约金"), 40);
}

void tst_notice_logic::figuresSumEveryRowOfTheCustomer()
{
    // The blanks around the stored name are deliberate: the figures must return it trimmed.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010001", " 张三 "});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010002", "李四"});
    // Two meters, one of them time-of-use; paid, unpaid and uncalculated alike.
    readingRow("yh_dbdf", "01001000101", "", kPeriod, {"合计电量", "电费合计", "记账标志"}, {100, "50.5", 1});
    readingRow("yh_dbdf", "01001000102", "平", kPeriod, {"合计电量", "电费合计"}, {30, "15"});
    readingRow("yh_dbdf", "01001000102", "峰", kPeriod, {"合计电量", "电费合计", "抄算标志"}, {20, "12.25", 0});
    // The first nine digits of a meter number are the customer's number, so this meter belongs to
    // 010010003 and its 999 must stay out of both sums.
    readingRow("yh_dbdf", "01001000301", "", kPeriod, {"合计电量", "电费合计"}, {999, "999"}); // another customer

    const NoticeFigures f = noticeFigures(m_db->db(), CustomerNumber::fromStored(u"010010001"));
    QCOMPARE(f.name, "张三");
    // 100 + 30 + 20 = 150, and for the amount 50.5 + 15 + 12.25 = 77.75. The differing flags on
    // the three rows have no influence.
    QCOMPARE(f.energy.toString(), "150");
    QCOMPARE(f.amount.toString(), "77.75");
    QVERIFY(f.hasBill());

    // This customer has a master record but no reading row, so the name is still found while
    // hasBill() is false.
    const NoticeFigures none = noticeFigures(m_db->db(), CustomerNumber::fromStored(u"010010002"));
    QCOMPARE(none.name, "李四");
    QVERIFY(!none.hasBill());
}

// The notice quotes what a day of delay adds to each meter's bill at the
// rate that meter's late fee is charged at: ten days overdue charge ten
// times the quote. A bill of 200.00, rates 0.001 (lighting) and 0.002.
void tst_notice_logic::theQuoteIsTheRateTheFeeIsChargedAt_data()
{
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<QString>("quote");
    // Tariffs 21 and 31 take the lighting rate: 200 x 0.001 = 0.20.
    QTest::newRow("lighting 21") << "21" << "0.20";
    QTest::newRow("lighting 31") << "31" << "0.20";
    // Tariffs 24, 25 and 23 take the other rate: 200 x 0.002 = 0.40.
    QTest::newRow("industry 24") << "24" << "0.40";
    QTest::newRow("industry 25") << "25" << "0.40";
    QTest::newRow("commerce 23") << "23" << "0.40";
}

void tst_notice_logic::theQuoteIsTheRateTheFeeIsChargedAt()
{
    QFETCH(QString, tariff);
    QFETCH(QString, quote);
    QSqlDatabase db = m_db->db();
    // Both rates must be written before loadParameters reads them, since the same p serves the
    // quote and the late fee. An UPDATE that matches no row changes nothing and raises no error,
    // so the two parameters have to exist already.
    Sql::exec(db, "UPDATE xtcs SET 值 = ? WHERE 名称 = '照明户滞纳金标准'", {dec("0.001").toVariant()});
    Sql::exec(db, "UPDATE xtcs SET 值 = ? WHERE 名称 = '动力户滞纳金标准'", {dec("0.002").toVariant()});
    const LateFee::Parameters p = LateFee::loadParameters(db);
    // Going back the grace days plus ten leaves exactly ten chargeable days, whatever the grace
    // period is set to.
    const QString audited = Clock::moneyToday(db).addDays(-(p.graceDays + 10)).toString("yyyy-MM-dd");
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {"01001000101", tariff});
    readingRow("yh_dbdf", "01001000101", "", kPeriod, {"电价号", "合计电量", "电费合计", "审核标志", "审核日期"},
               {tariff, 400, "200", 1, audited});
    const CustomerNumber customer = CustomerNumber::fromStored(u"010010001");
    const Decimal perDay = customerFeePerDay(db, customer, p);
    QCOMPARE(perDay.toFixed(2), quote);
    // For the lighting tariffs this means 0.20 x 10 = 2.00, for the others 0.40 x 10 = 4.00.
    QCOMPARE(LateFee::CalcLateFee(db, MeterNumber::fromStored(u"01001000101"), Period::fromText(kPeriod), p, "yh_dbdf"),
             perDay * Decimal(10));

    // A second meter of another class: each meter at its own rate.
    const QString other = tariff == "21" ? "24" : "21";
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {"01001000102", other});
    readingRow("yh_dbdf", "01001000102", "", kPeriod, {"电价号", "合计电量", "电费合计"}, {other, 100, "50.5"});
    // 50.5 x 0.001 = 0.0505 or 50.5 x 0.002 = 0.101, whichever class the first meter does not
    // have.
    const Decimal second = dec(other == "21" ? "0.0505" : "0.101");
    // The sums are 0.20 + 0.101 = 0.301, so 0.30, and 0.40 + 0.0505 = 0.4505, so 0.45. Charging
    // the whole 250.50 at a single rate would give about 0.25 or 0.50 and fail here.
    QCOMPARE(customerFeePerDay(db, customer, p), (perDay + second).round(2));
    // The bill of 1251.36 at 0.001 a day: 1.25 a day.
    QCOMPARE(feePerDay(dec("1251.36"), dec("0.001")).toFixed(2), "1.25");
}

// A rate no bill can bear is refused, naming the parameter, not quoted; a
// missing one quotes nothing.
void tst_notice_logic::aRateOutOfRangeIsNotQuoted()
{
    QSqlDatabase db = m_db->db();
    readingRow("yh_dbdf", "01001000101", "", kPeriod, {"合计电量", "电费合计"}, {100, "50"});
    const CustomerNumber customer = CustomerNumber::fromStored(u"010010001");
    const QString lighting = QStringLiteral("照明户滞纳金标准");
    Sql::exec(db, "UPDATE xtcs SET 值 = ? WHERE 名称 = ?", {Decimal(12).toVariant(), lighting});
    try {
        // Loading and quoting both stand inside the try, so the test holds whichever of the two
        // throws. QFAIL is reached only if neither does.
        customerFeePerDay(db, customer, LateFee::loadParameters(db));
        QFAIL("a rate of 12 a day was quoted");
    } catch (const SystemParameters::OutOfRange& e) {
        QVERIFY2(e.message().contains(lighting), qPrintable(e.message()));
    }
    Sql::exec(db, "DELETE FROM xtcs WHERE 名称 = ?", {lighting});
    // The bill of 50 is still there, so the zero comes from the missing parameter and not from a
    // missing bill.
    QCOMPARE(customerFeePerDay(db, customer, LateFee::loadParameters(db)), Decimal());
}

void tst_notice_logic::yearsRunFromTheOfficeStart()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, "UPDATE zd_gds SET 启用日期 = '2001-06-01', 营业期 = '200310'");
    // Both ends are included: the year of the start date and the year of the given period.
    QCOMPARE(History::officeYears(db, Period(2003, 10)), (QList<int>{2001, 2002, 2003}));
    // Without a start date only the period's own year remains; without a valid period, as in the
    // last check, there is no year at all.
    Sql::exec(db, "UPDATE zd_gds SET 启用日期 = ''");
    QCOMPARE(History::officeYears(db, Period(2003, 10)), (QList<int>{2003}));
    QVERIFY(History::officeYears(db, Period()).isEmpty());
}

// ------------------------------------------------------------ district notice

void tst_notice_logic::districtRowsAndTotals()
{
    // These fourteen columns follow the meter number and the name in each sheet row, so the column
    // at index i is cell i + 2: 用电量 is cell 5 and 电费合计 cell 13.
    const QStringList charges{"上期抄见", "本期抄见", "倍率", "用电量", "加减电量", "本期电费", "三峡加价费", "电建加价费",
                              "力率电费", "变损电费", "基本电费", "电费合计", "存零", "预交费余额"};
    // The charges add up to the bill: 60 + 1.2 + 0.6 + 0 + 0.5 + 0 = 62.3. In the next row the
    // negative power-factor charge counts too: 10 + 0.2 + 0.1 - 1.01 + 0 + 3 = 12.29.
    readingRow("yh_dbdf", "01001000101", "", kPeriod, charges,
               {100, 220, 1, 120, "-2.5", "60", "1.2", "0.6", "0", "0.5", "0", "62.3", "0.05", "100"});
    readingRow("yh_dbdf", "01001000201", "", kPeriod, charges,
               {5, 15, 2, 20, 0, "10", "0.2", "0.1", "-1.01", "0", "3", "12.29", "0", "0"});
    // Not listed: no positive bill, another period, another district.
    readingRow("yh_dbdf", "01001000301", "", kPeriod, charges, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    readingRow("yh_dbdf", "01001000302", "", kPeriod, charges, {0, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, "-3", 0, 0});
    readingRow("yh_dbdf", "01001000401", "", "202402", charges, {0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, "7", 0, 0});
    readingRow("yh_dbdf", "01002000101", "", kPeriod, charges, {0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, "7", 0, 0});
    // A meter of another district whose district meter number names this
    // one is neither listed nor totalled.
    readingRow("yh_dbdf", "01002000201", "", kPeriod, charges + QStringList{"台区电表编号"},
               {0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0, "9", 0, 0, "010011"});

    const auto sheet = districtNotice(m_db->db(), DistrictCode::fromStored(u"01001"), Period::fromText(kPeriod), Period::fromText(kPeriod));
    QVERIFY(sheet);
    QCOMPARE(sheet->rows.size(), 2);
    // In the rows money has two decimals, while readings, multiplier and energy stand as plain
    // numbers.
    QCOMPARE(sheet->rows[0], row({"01001000101", "张三", "100", "220", "1", "120", "-2.5", "60.00", "1.20", "0.60",
                                  "0.00", "0.50", "0.00", "62.30", "0.05", "100.00"}));
    QCOMPARE(sheet->rows[1], row({"01001000201", "张三", "5", "15", "2", "20", "0", "10.00", "0.20", "0.10", "-1.01",
                                  "0.00", "3.00", "12.29", "0.00", "0.00"}));
    // The totals are plain numbers without padding zeros: 60 + 10 prints as 70, 62.3 + 12.29 as
    // 74.59. Readings and multiplier have no meaningful sum, so their cells are blank.
    QCOMPARE(sheet->totals, row({"合计", "", "", "", "", "140", "-2.5", "70", "1.4", "0.7", "-1.01", "0.5", "3",
                                 "74.59", "0.05", "100"}));

    // A district without readings in a readable period yields a sheet with no rows. A null result
    // is a different answer, expected when the period itself cannot be read.
    const auto empty = districtNotice(m_db->db(), DistrictCode::fromStored(u"01003"), Period::fromText(kPeriod), Period::fromText(kPeriod));
    QVERIFY(empty);
    QVERIFY(empty->rows.isEmpty());
}

void tst_notice_logic::districtHistoryAndMissingYear()
{
    QSqlDatabase db = m_db->db();
    readingRow("yh_dbdf", "01001000101", "", "202311", {"用电量", "电费合计"}, {40, "20"});
    archive(History::Kind::Readings, "202311");
    // October goes into the same 2023 table as November, so choosing the right table is not
    // enough: the period must be filtered as well.
    readingRow("yh_dbdf", "01001000101", "", "202310", {"用电量", "电费合计"}, {70, "35"});
    archive(History::Kind::Readings, "202310");
    // The current table's rows of the same meter stay out of a past month.
    readingRow("yh_dbdf", "01001000101", "", "202311", {"用电量", "电费合计"}, {1, "1"});

    const auto past = districtNotice(db, DistrictCode::fromStored(u"01001"), Period::fromText(QStringLiteral("202311")), Period::fromText(kPeriod));
    QVERIFY(past);
    QCOMPARE(past->rows.size(), 1);
    // Only November's archived 20 may appear. Adding October's 35 or the current table's 1 would
    // change this cell, the row count or the totals.
    QCOMPARE(past->rows[0][13], "20.00");
    QCOMPARE(past->totals[5], "40");
    QCOMPARE(past->totals[13], "20");

    // November 2022 is after the office's start date, so this null is due to the absent year table
    // alone.
    QVERIFY(!districtNotice(db, DistrictCode::fromStored(u"01001"), Period::fromText(QStringLiteral("202211")), Period::fromText(kPeriod))); // no table for 2022
    QVERIFY(!districtNotice(db, DistrictCode::fromStored(u"01001"), Period::fromText(QStringLiteral("202111")), Period::fromText(kPeriod))); // before the office started
    QVERIFY(!districtNotice(db, DistrictCode::fromStored(u"01001"), Period::fromText(QStringLiteral("2023x1")), Period::fromText(kPeriod))); // no period
}

// ------------------------------------------------------------ settlement list

void tst_notice_logic::settlementBlocksOfATimeOfUseMeter()
{
    const QVariantList energy{"峰段电费", 60, "0.8", "48"};
    const QVariantList levy{"三峡加价费", 60, "0.004", "0.24"};
    // 平: energy and a levy; 峰: the energy item missing (an empty slot 0),
    // a named slot with amount 0 skipped, then a levy; 谷: six items and a
    // seventh that is never shown.
    billLine("yh_dbfp", "01001000101", "平", kPeriod, {energy, levy}, "48.24");
    billLine("yh_dbfp", "01001000101", "峰", kPeriod, {{}, {"电建加价费", 0, "0.002", "0"}, levy}, "0.24");
    QList<QVariantList> six;
    // The items amount to 1 up to 7. The first six make the 21 passed as this line's total; the
    // seventh would raise it to 28.
    for (int k = 1; k <= 7; ++k) six << QVariantList{QString("项%1").arg(k), k, "1", k};
    billLine("yh_dbfp", "01001000101", "谷", kPeriod, six, "21");
    billLine("yh_dbfp", "01001000201", "", kPeriod, {energy}, "48"); // another customer

    // The seven digits typed in become customer 010010001, with 01 in front, which is also the
    // office number that init() stores.
    const auto list = settlementList(m_db->db(), "0010001", "", Period::fromText(kPeriod), Period::fromText(kPeriod));
    QVERIFY(list);
    QCOMPARE(list->customer, "010010001");
    QCOMPARE(list->name, "张三");
    QCOMPARE(list->address, "东街1号");
    // A block's first row carries the label and the readings even when slot 0 is empty, as for 峰;
    // further items leave those seven cells blank. The label is the meter number's last two
    // digits, then 表 and the segment in brackets. The total is 48.24 + 0.24 + 21 = 69.48.
    const QList<QStringList> expected{
        row({"01表(平)", "100", "160", "60", "2", "120", "-5", "峰段电费", "60", "0.8", "48"}),
        row({"", "", "", "", "", "", "", "三峡加价费", "60", "0.004", "0.24"}),
        row({"01表(峰)", "100", "160", "60", "2", "120", "-5", "", "", "", ""}),
        row({"", "", "", "", "", "", "", "三峡加价费", "60", "0.004", "0.24"}),
        row({"01表(谷)", "100", "160", "60", "2", "120", "-5", "项1", "1", "1", "1"}),
        row({"", "", "", "", "", "", "", "项2", "2", "1", "2"}),
        row({"", "", "", "", "", "", "", "项3", "3", "1", "3"}),
        row({"", "", "", "", "", "", "", "项4", "4", "1", "4"}),
        row({"", "", "", "", "", "", "", "项5", "5", "1", "5"}),
        row({"", "", "", "", "", "", "", "项6", "6", "1", "6"}),
        row({"合计", "", "", "", "", "", "", "", "", "", "69.48"}),
    };
    QCOMPARE(list->rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(list->rows[i], expected[i]);
    QCOMPARE(list->total.toString(), "69.48");

    // A customer without a bill line gives null here, unlike the district notice, which returns an
    // empty sheet.
    QVERIFY(!settlementList(m_db->db(), "0010009", "", Period::fromText(kPeriod), Period::fromText(kPeriod)));
}

void tst_notice_logic::settlementByNameAndHistory()
{
    QSqlDatabase db = m_db->db();
    billLine("yh_dbfp", "01001000101", "", kPeriod, {{"电费", 10, "0.5", "5"}}, "5");
    billLine("yh_dbfp", "01002000701", "", kPeriod, {{"电费", 20, "0.5", "10"}}, "10");
    billLine("yh_dbfp", "01002000801", "", kPeriod, {{"电费", 20, "0.5", "10"}}, "10", "李四");
    // The name decides when the number box is blank: both customers named 张三.
    const auto byName = settlementList(db, "  ", "张三", Period::fromText(kPeriod), Period::fromText(kPeriod));
    QVERIFY(byName);
    // One row for each of the two matching customers plus the total row. The total is 5 + 10 = 15,
    // so the third customer's 10 is left out.
    QCOMPARE(byName->rows.size(), 3);
    QCOMPARE(byName->total.toString(), "15");

    // A past month of the current year is read from the year's table only.
    billLine("yh_dbfp", "01001000101", "", "202401", {{"电费", 4, "0.5", "2"}}, "2");
    archive(History::Kind::Bills, "202401");
    // Inserted after the archiving, so it stays in the current table under the past period. Its
    // different amount, 4 against 2, reveals which table was read.
    billLine("yh_dbfp", "01001000101", "", "202401", {{"电费", 8, "0.5", "4"}}, "4");
    const auto past = settlementList(db, "0010001", "", Period::fromText(QStringLiteral("202401")), Period::fromText(kPeriod));
    QVERIFY(past);
    // One bill line and the total row; reading both tables would give a third row.
    QCOMPARE(past->rows.size(), 2);
    QCOMPARE(past->rows[0][10], "2");
    QVERIFY(!settlementList(db, "0010001", "", Period::fromText(QStringLiteral("202301")), Period::fromText(kPeriod))); // 2023 has no table
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_notice_logic)
#include "tst_notice_logic.moc"
