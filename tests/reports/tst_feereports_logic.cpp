// The fee and statistics reports over the live and the yearly history tables,
// computed against a real database (SQLite, or PostgreSQL with
// BRELLIN_TEST_DB=postgres).
#include "ArrearsList.h"
#include "CoreTestSupport.h"
#include "DailyReceipts.h"
#include "Dialect.h"
#include "FeeRecovery.h"
#include "History.h"
#include "History.h"
#include "IndustryClasses.h"
#include "NewConnections.h"
#include "SalesAnalysis.h"
#include "Sql.h"
#include "TieredTariff.h"
#include "VoltageReport.h"
#include <memory>

namespace {

// The text must be a valid decimal, because the parse result is dereferenced unchecked.
Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

// The office: its first year and current period decide which yearly tables
// exist for the readers.
void office(const QString& period, const QString& since = QStringLiteral("2000-01-01"))
{
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"01", "城关供电所", since, period});
}

// A reading row of the current period; amounts in units.
void reading(const QString& meter, const QStringList& columns, const QVariantList& values, const QString& slot = {})
{
    // Meter and slot are put in front of both lists, so callers leave them out and give the rest
    // in matching order. Two calls with the same meter and different slots make one meter with two
    // rows.
    insertRow("yh_dbdf", QStringList{"电表编号", "峰平谷"} + columns, QVariantList{meter, slot} + values);
}

// A row of a closed period in its yearly table (created on first use).
void closed(History::Kind kind, const QString& period, const QStringList& columns, const QVariantList& values)
{
    // The year of the period picks the table. Its creation is committed here, before the insert
    // below, which is not part of this transaction.
    QSqlDatabase db = Sql::db();
    Transaction t(db);
    const QString table = History::tableForWriting(db, kind, Period::fromText(period));
    t.commit();
    QVariantList stored;
    // Only a double is turned into Decimal's stored form. Callers therefore write an amount as
    // 80.0 and a flag as 1; an amount written as 80 would go in as a plain integer.
    for (const QVariant& v : values)
        stored << (v.metaType().id() == QMetaType::Double ? Decimal::fromDouble(v.toDouble()).toVariant() : v);
    insertRow(table, QStringList{"营业期"} + columns, QVariantList{period} + stored);
}

// The prepayment journal, made here when the program has not made it yet.
void prepayment(const QString& who, const QString& means, const QString& day, Decimal amount)
{
    QSqlDatabase db = Sql::db();
    if (!Dialect::tableExists(db, "yh_yjfrj")) {
        // PostgreSQL's integer has 32 bits, while SQLite's holds up to 64, so the same width needs
        // bigint there. The one arg() call fills both %1 places.
        const QString money = Dialect::isPostgres(db) ? "bigint" : "integer";
        Sql::exec(db, QString("create table yh_yjfrj (用户编号 text, 用户名称 text, 本次交费 %1, 预交费余额 %1, "
                              "交款方式 text, 交费日期 text, 收费员 text)")
                          .arg(money));
    }
    // The customer is fixed, since the receipts are told apart by operator, means and day. The
    // amount is bound in its stored form because this statement does not go through insertRow.
    Sql::exec(db, "insert into yh_yjfrj (用户编号, 本次交费, 交款方式, 交费日期, 收费员) values ('010010001', ?, ?, ?, ?)",
              {amount.toVariant(), means, day, who});
}

} // namespace

// Qt Test runs the private slots in the order declared, and a function whose name ends in _data
// supplies the rows for the test of the same name. Expected values are compared as sheet texts, so
// a blank cell and a "0" are different results.
class tst_feereports_logic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void arrearsByDistrictAndRoute();
    void routesAreThreeDigits();

    void dailyReceiptsPerOperator();
    void dailyReceiptsCountEveryYearsArrears();
    void dayOfPeriod_data();
    void dayOfPeriod();

    void voltageRowsPerLine();
    void voltageWithoutLines();

    void bands_data();
    void bands();
    void tieredTariffPerDistrict();

    void newConnectionsCountCapacityOnce();

    void industryClassesSeededOnceAndRolledUp();
    void industryQuarterDoesNotCountMembersTwice();
    void industryBuildsOneAtATime();

    void changePercent_data();
    void changePercent();
    void salesAnalysisWithAndWithoutHistory();

    void feeRecoveryPerDistrict();
    void feeRecoveryWithoutHistory();

private:
    // Replaced for every test, because the row counts and sums expected below hold only on a
    // database without another test's rows. Most helpers do not take it but reach the database
    // through Sql::db(), so it has to live as long as the test runs.
    std::unique_ptr<TestDatabase> m_db;
};

// Runs before every test function, and again before each row of a data-driven one.
void tst_feereports_logic::init() { m_db = std::make_unique<TestDatabase>(); }
// Releases the database before the next init(). Left to the assignment there, the new one would be
// made while the old one still stood.
void tst_feereports_logic::cleanup() { m_db.reset(); }

// ---------------------------------------------------------------- arrears list

void tst_feereports_logic::arrearsByDistrictAndRoute()
{
    // Listed columns end in the unpaid current charge, the carried arrears and their sum. A paid
    // row keeps only its arrears, so 李四 shows 0 + 20.25 and not 30 + 20.25. 王五 has the same flag 0
    // as 张三 but 抄算标志 3 and no arrears, and drops out.
    const QStringList cols{"用户名称", "用户地址", "电费合计", "累计欠费", "记账标志", "抄算标志", "抄表序号"};
    reading("01001000101", cols, {"张三", "东街1号", "12.5", "0", 0, 2, "001"});             // calculated, unpaid
    reading("01001000201", cols, {"李四", "东街2号", "30", "20.25", 1, 3, "001"}, "峰");      // paid, carries arrears
    reading("01001000301", cols, {"王五", "东街3号", "40", "0", 0, 3, "001"});               // invoiced: not listed
    reading("01002000101", cols, {"赵六", "西街1号", "7", "1234567.89", 0, 1, "002"});       // other district and route

    const QSqlDatabase db = Sql::db();
    const auto district = Sheet::texts(ArrearsList::districtRows(db, DistrictCode::fromStored(u"01001")));
    QCOMPARE(district.size(), 2);
    QCOMPARE(district[0], (QStringList{"01001000101", "张三", "东街1号", "", "12.5", "0", "12.5"}));
    QCOMPARE(district[1], (QStringList{"01001000201", "李四", "东街2号", "峰", "0", "20.25", "20.25"}));

    const auto route = Sheet::texts(ArrearsList::routeRows(db, "002"));
    QCOMPARE(route.size(), 1);
    // 7 + 1234567.89 = 1234574.89: an amount in the millions keeps its cents and gets no thousands
    // separators.
    QCOMPARE(route[0].mid(4), (QStringList{"7", "1234567.89", "1234574.89"}));
    // A route is looked up across every district.
    QCOMPARE(ArrearsList::routeRows(db, "001").size(), 2);
    // A route code that is none of the list's finds nothing, whatever it holds.
    QVERIFY(ArrearsList::routeRows(db, "001' or '1'='1").isEmpty());
    // An empty district code must select nothing, not every district.
    QVERIFY(ArrearsList::districtRows(db, DistrictCode()).isEmpty());
}

void tst_feereports_logic::routesAreThreeDigits()
{
    // The list runs from 001 to 999, hence 999 entries; 000 is not a route.
    const QStringList r = ArrearsList::routes();
    QCOMPARE(r.size(), 999);
    QCOMPARE(r.first(), QString("001"));
    QCOMPARE(r.last(), QString("999"));
    QVERIFY(ArrearsList::isRoute("042"));
    // One case each for the excluded zero, too short, too long, empty and a letter inside. The
    // text is passed on as the message, so a failure names the route that was accepted.
    for (const char* bad : {"000", "42", "1000", "", "0a1"}) QVERIFY2(!ArrearsList::isRoute(bad), bad);
}

// ---------------------------------------------------------------- daily receipts

void tst_feereports_logic::dailyReceiptsPerOperator()
{
    office("200312");
    insertRow("czy", {"名称"}, {"张三"});
    insertRow("czy", {"名称"}, {"李四"});
    // The two bills of 张三 with a known means give 100.5 + 200 = 300.5. The third, without a means
    // of payment, raises his count to 3 but adds its 999 to no sum.
    const QStringList bill{"电表编号", "营业期", "收费员", "付款方式", "记账标志", "收费日期", "合计金额"};
    insertRow("yh_dbfp", bill, {"01001000101", "200312", "张三", "现金", 1, "2003-12-05", "100.5"});
    insertRow("yh_dbfp", bill, {"01001000201", "200312", "张三", "支票", 1, "2003-12-05", "200"});
    insertRow("yh_dbfp", bill, {"01001000301", "200312", "张三", "", 1, "2003-12-05", "999"});    // counted, no money column
    insertRow("yh_dbfp", bill, {"01001000401", "200312", "张三", "现金", 1, "2003-12-06", "50"});  // another day
    insertRow("yh_dbfp", bill, {"01001000501", "200312", "张三", "现金", 0, "2003-12-05", "50"});  // not paid
    // A bill of an earlier period paid on this day counts as arrears: it fills the second group of
    // columns, with its late fee of 1.6 in a column of its own.
    closed(History::Kind::Bills, "200311", {"电表编号", "收费员", "付款方式", "记账标志", "收费日期", "合计金额", "滞纳金"},
           {"01001000101", "李四", "现金", 1, "2003-12-05", 80.0, 1.6});
    prepayment("李四", "现金", "2003-12-05", d("300"));
    // 汇款 has no column of its own, yet it is in the prepayment total: 300 + 10 = 310. This differs
    // from the bill without a means above, which is left out of the total as well.
    prepayment("李四", "汇款", "2003-12-05", d("10"));
    prepayment("李四", "现金", "2003-12-06", d("77")); // another day: not in this day's receipts
    prepayment("李四", "现金", "2003-11-05", d("88"));

    const auto rows = Sheet::texts(DailyReceipts::rows(Sql::db(), QDate(2003, 12, 5)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"张三", "3", "100.5", "200", "300.5", "0", "0", "0", "0", "0", "0", "0", "0", "300.5"}));
    // The last column is 80 + 1.6 + 310 = 391.6; with the 300.5 of 张三 it makes the 692.1 of the
    // totals row.
    QCOMPARE(rows[1], (QStringList{"李四", "0", "0", "0", "0", "1", "80", "0", "80", "1.6", "300", "0", "310", "391.6"}));
    QCOMPARE(rows[2], (QStringList{"合  计", "3", "100.5", "200", "300.5", "1", "80", "0", "80", "1.6", "300", "0", "310",
                                   "692.1"}));

    // The rows are built from the operator list, so without operators even the totals row is gone,
    // although the bills and prepayments are still there.
    Sql::exec("delete from czy");
    QVERIFY(DailyReceipts::rows(Sql::db(), QDate(2003, 12, 5)).isEmpty());
}

void tst_feereports_logic::dailyReceiptsCountEveryYearsArrears()
{
    office("200401");
    insertRow("czy", {"名称"}, {"王五"});
    const QStringList cols{"电表编号", "收费员", "付款方式", "记账标志", "收费日期", "合计金额"};
    // Arrears of 2002 and 2003 collected on the day; this year's table does not exist.
    closed(History::Kind::Bills, "200211", cols, {"01001000101", "王五", "现金", 1, "2004-01-09", 40.0});
    // The same meter owes for two periods in two yearly tables, and both bills count: 2 bills, 40
    // in cash and 60 by cheque, 100 in all. Reading only the latest history table would lose the
    // 40.
    closed(History::Kind::Bills, "200312", cols, {"01001000101", "王五", "支票", 1, "2004-01-09", 60.0});
    const auto rows = Sheet::texts(DailyReceipts::rows(Sql::db(), QDate(2004, 1, 9)));
    QCOMPARE(rows[0].mid(5, 4), (QStringList{"2", "40", "60", "100"}));
    QCOMPARE(rows[0][13], QString("100"));
}

// An invalid QDate stands for "no such day". 31 November must give that and not roll over to 1
// December, and 29 February depends on the year of the period.
void tst_feereports_logic::dayOfPeriod_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("fifth of December") << "200312" << 5 << QDate(2003, 12, 5);
    QTest::newRow("31 November") << "200311" << 31 << QDate();
    QTest::newRow("29 February, leap year") << "200402" << 29 << QDate(2004, 2, 29);
    QTest::newRow("29 February") << "200302" << 29 << QDate();
    QTest::newRow("no period") << "" << 5 << QDate();
}

void tst_feereports_logic::dayOfPeriod()
{
    QFETCH(QString, period);
    QFETCH(int, day);
    QFETCH(QDate, expected);
    // value_or turns a missing result into the invalid date of the data rows, so one comparison
    // serves both outcomes.
    QCOMPARE(DailyReceipts::dayOfPeriod(Period::fromText(period), day).value_or(QDate()), expected);
}

// ---------------------------------------------------------------- high and low voltage

void tst_feereports_logic::voltageRowsPerLine()
{
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"02", " 城西线 "});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "城东线"});
    const QStringList cols{"线路编号", "计量方式", "电价号", "合计电量", "电费合计", "本期电费", "维管费", "变损电量"};
    // The losses are chosen for the rounding. 1.125 lies exactly between 1.12 and 1.13 and goes to
    // the even 1.12, and 1.12 + 1.14 = 2.26; rounding halves up would give 2.27.
    reading("01001000101", cols, {"01", "高供高计", "36", "100", "50", "45", "5", "1.125"});
    reading("01001000201", cols, {"01", "高供低计", "24", "200", "120", "110", "10", "1.14"});
    reading("01001000301", cols, {"01", "高供低计", "25", "10", "6", "6", "0", "0"});   // totals only
    reading("01001000401", cols, {"01", "高供低计", "0", "999", "0", "0", "0", "0"});   // reactive: nowhere
    reading("01001000501", cols, {"01", "低供低计", "21", "30", "15", "15", "0", "0.005"});
    reading("01001000601", cols, {"01", "其他", "21", "999", "999", "999", "0", "0"});   // counts nowhere

    const auto rows = Sheet::texts(VoltageReport::rows(Sql::db()));
    // Two lines with a high and a low voltage row each, and the totals row.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0][0], QString("城东线高压"));
    // Tariffs 36 and 24 have their own column pairs, which here also differ by metering. The row
    // of tariff 25 has none and shows only in the sums: 100 + 200 + 10 = 310 and 50 + 120 + 6 =
    // 176.
    QCOMPARE(rows[0].mid(1, 8), (QStringList{"100", "50", "", "", "", "", "200", "120"}));
    // 合计电量 电费合计 本期电费 维管费 力率 电建 三峡 变损 (rounded half to even)
    QCOMPARE(rows[0].mid(13), (QStringList{"310", "176", "161", "15", "0", "0", "0", "2.26"}));
    QCOMPARE(rows[1][0], QString("城东线低压"));
    QCOMPARE(rows[1].mid(9, 2), (QStringList{"30", "15"}));
    QCOMPARE(rows[1][20], QString("0.005")); // unrounded on the low-voltage row
    // A line without customers: only its name.
    QCOMPARE(rows[2], QStringList{"城西线高压"} + QStringList(20, QString()));
    QCOMPARE(rows[4][0], QString("合计"));
    QCOMPARE(rows[4][1], QString("100"));
    // Where a line's row leaves an unused column blank, the totals row writes 0.
    QCOMPARE(rows[4][3], QString("0"));
    QCOMPARE(rows[4][13], QString("340"));
    // The totals add the rows as shown: 2.26 + 0.005 = 2.265. Adding the unrounded losses would
    // give 2.27.
    QCOMPARE(rows[4][20], QString("2.265"));
}

void tst_feereports_logic::voltageWithoutLines()
{
    const auto rows = Sheet::texts(VoltageReport::rows(Sql::db()));
    // A totals row of 21 cells stands even without any line.
    QCOMPARE(rows, (QList<QStringList>{QStringList{"合计"} + QStringList(20, "0")}));
    // The title takes year and month from the date and writes the month without a leading zero,
    // while the caption takes them from the period and pads the month to 04.
    QCOMPARE(VoltageReport::title("城关供电所", QDate(2003, 5, 2)), QString("城关供电所2003年5月高低压电量电费统计报表"));
    QCOMPARE(VoltageReport::periodCaption(Period(2003, 4)), QString("营业期： 2003年04月"));
}

// ---------------------------------------------------------------- tiered tariff

void tst_feereports_logic::bands_data()
{
    // The upper limits belong to their band, and there is no gap between bands: 50 is still band 0
    // and 50.5 is already band 1, although the captions name whole numbers. A band of -1 stands
    // for no band.
    QTest::addColumn<QString>("use");
    QTest::addColumn<int>("band");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("49") << "49" << 0;
    QTest::newRow("exactly 50 under 0-50") << "50" << 0;
    QTest::newRow("50.5") << "50.5" << 1;
    QTest::newRow("51") << "51" << 1;
    QTest::newRow("100") << "100" << 1;
    QTest::newRow("150") << "150" << 2;
    QTest::newRow("200") << "200" << 3;
    QTest::newRow("201") << "201" << 4;
    QTest::newRow("negative") << "-1" << -1;
}

void tst_feereports_logic::bands()
{
    QFETCH(QString, use);
    QFETCH(int, band);
    QCOMPARE(TieredTariff::band(*Decimal::parse(use)).value_or(-1), band);
    // The caption names the consumption.
    if (band >= 0 && use == "50") QCOMPARE(TieredTariff::bandCaption(band), QString("0-50"));
    // 200 is the last value of band 3, and its caption must end there.
    if (band >= 0 && use == "200") QCOMPARE(TieredTariff::bandCaption(band), QString("151-200"));
}

void tst_feereports_logic::tieredTariffPerDistrict()
{
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "西村"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "东村"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01003", "北村"});
    // Only rows with 定比定量标志 4 take part. Each row is placed by its own consumption: meter
    // 01001000201 has 50 and 20, both in band 0, whereas their sum of 70 would lie in band 1.
    const QStringList cols{"定比定量标志", "用电量", "本期电费"};
    reading("01001000101", cols, {"4", "30", "15"});
    reading("01001000201", cols, {"4", "50", "25"});
    reading("01001000201", cols, {"4", "20", "10"}, "峰"); // same meter, same band: counted once
    reading("01001000301", cols, {"4", "250", "140"});
    reading("01001000401", cols, {"1", "70", "35"});       // not preferential
    reading("01002000101", cols, {"4", "120", "60"});
    reading("01002000201", cols, {"4", "-10", "-5"});      // below zero: in no band

    QList<int> progress;
    const auto rows = Sheet::texts(TieredTariff::rows(Sql::db(), [&](int done, int) { progress << done; }));
    // Progress is reported once per district, and the totals row is not reported.
    QCOMPARE(progress, (QList<int>{1, 2, 3}));
    QCOMPARE(rows.size(), 4);
    // Three meters: band 0 holds 30 + 50 + 20 = 100 kWh for 15 + 25 + 10 = 50, and the last band
    // holds the 250. The final pair adds the bands: 350 and 190.
    QCOMPARE(rows[0], (QStringList{"01001", "东村", "3", "100", "50", "", "", "", "", "", "", "250", "140", "350", "190"}));
    // The meter with -10 is in neither the count nor the sums, so 1 meter and 120 remain.
    QCOMPARE(rows[1], (QStringList{"01002", "西村", "1", "", "", "", "", "120", "60", "", "", "", "", "120", "60"}));
    QCOMPARE(rows[2], (QStringList{"01003", "北村", "0", "", "", "", "", "", "", "", "", "", "", "0", "0"}));
    // The totals row writes 0 for an empty band where the district rows stay blank. Its count is 3
    // + 1 + 0 = 4.
    QCOMPARE(rows[3], (QStringList{"", "合    计", "4", "100", "50", "0", "0", "120", "60", "0", "0", "250", "140", "470",
                                   "250"}));
}

// ---------------------------------------------------------------- new connections

void tst_feereports_logic::newConnectionsCountCapacityOnce()
{
    const QStringList yh{"用户编号", "开户日期", "用户容量"};
    insertRow("yh_jbxx_yh", yh, {"010010001", "2003-03-10", "8"});   // two residential meters
    insertRow("yh_jbxx_yh", yh, {"010010002", "2003-03-20", "50"});  // residential and industrial
    insertRow("yh_jbxx_yh", yh, {"010010003", "2003-11-02", "5"});   // tariff 25 only: nowhere
    insertRow("yh_jbxx_yh", yh, {"010010004", "2002-12-31", "7"});   // last year
    insertRow("yh_jbxx_yh", yh, {"010010005", "2003-12-01", "4.5"}); // no meter: nowhere
    // A meter belongs to the customer whose number is its first nine digits, so 01001000101 and
    // 01001000102 are two meters of one customer.
    for (const auto& [meter, tariff] : QList<std::pair<QString, QString>>{{"01001000101", "21"},
                                                                            {"01001000102", "31"},
                                                                            {"01001000201", "21"},
                                                                            {"01001000202", "34"},
                                                                            {"01001000301", "25"},
                                                                            {"01001000401", "21"}})
        insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {meter, tariff});

    const auto rows = Sheet::texts(NewConnections::rows(Sql::db(), 2003));
    QCOMPARE(rows.size(), 13);
    // March: residential has 2 customers with 8 + 50 = 58, the 8 taken once despite two meters,
    // and industrial has 1 with 50. The last pair adds the classes, so customer 010010002 is in it
    // twice: 3 and 108.
    QCOMPARE(rows[2], (QStringList{"3", "2", "58", "0", "0", "0", "0", "1", "50", "0", "0", "0", "0", "3", "108"}));
    QCOMPARE(rows[0], (QStringList{"1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    QCOMPARE(rows[10][13], QString("0"));
    // December is 0 for two reasons: one customer opened in December 2002, and the one of December
    // 2003 has no meter.
    QCOMPARE(rows[11][13], QString("0"));
    // Twelve months are followed by a blank row of the same width, with no totals in it.
    QCOMPARE(rows[12], QStringList(15, QString()));
}

// ---------------------------------------------------------------- industry classes

void tst_feereports_logic::industryClassesSeededOnceAndRolledUp()
{
    QSqlDatabase db = Sql::db();
    // The classes are put in anew so that the names are 类1 to 类90, whatever the table held before.
    // The codes are padded to two digits, as in 07.
    Sql::exec("delete from zd_hyfl");
    for (int k = 1; k <= 90; ++k) insertRow("zd_hyfl", {"编号", "行业分类名称"}, {QString("%1").arg(k, 2, 10, QChar('0')), QString("类%1").arg(k)});
    const QStringList yh{"用户编号", "行业类型", "用户容量"};
    insertRow("yh_jbxx_yh", yh, {"010010001", "29", "100"});
    // The blanks around 39 must be trimmed, or this customer would miss classes 39, 38, 25, 24, 2
    // and 1.
    insertRow("yh_jbxx_yh", yh, {"010010002", " 39 ", "30"});
    insertRow("yh_jbxx_yh", yh, {"010010003", "34", "20"});  // in 25 and 28
    insertRow("yh_jbxx_yh", yh, {"010010004", "90", "5"});   // in no rule
    insertRow("yh_jbxx_yh", yh, {"010010005", "", "9"});     // no class
    reading("01001000101", {"合计电量"}, {"1000"});
    reading("01001000101", {"合计电量"}, {"200"}, "峰");
    reading("01001000201", {"合计电量"}, {"300"});
    reading("01001000301", {"合计电量"}, {"50"});

    office("200305");
    IndustryClasses::BuildIndustryClassTable(db, Period::fromText("200305"), "城关供电所");
    // The second build of the same period must reuse its rows; seeding again would leave 180
    // instead of 90.
    IndustryClasses::BuildIndustryClassTable(db, Period::fromText("200305"), "城关供电所");
    QCOMPARE(GetScalar(db, "select count(*) from tj_hyfl where 营业期 = '200305'").toInt(), 90);
    QCOMPARE(GetScalar(db, "select 供电所名称 from tj_hyfl where 行业编号 = '07'").toString(), QString("城关供电所"));

    const auto rows = Sheet::texts(IndustryClasses::sheetRows(db, Period::fromText("200305")));
    QCOMPARE(rows.size(), 90);
    // Classes count from 1 and the list from 0.
    auto row = [&](int k) { return rows[k - 1]; };
    // 28 = 29 + … + 35; 27 = 28 + 36 + 37; 38 = 39 + …; 24 = 27 + 38; 25 = 34 + 37 + 39 …; 26 = 24 − 25
    QCOMPARE(row(29), (QStringList{"类29", "1", "100", "1200", "1200", "1200"}));
    // Class 29 with 1000 + 200 = 1200 and class 34 with 50 make 1250, and the capacities make 100
    // + 20 = 120.
    QCOMPARE(row(28), (QStringList{"类28", "2", "120", "1250", "1250", "1250"}));
    QCOMPARE(row(38).mid(1), (QStringList{"1", "30", "300", "300", "300"}));
    QCOMPARE(row(24).mid(1), (QStringList{"3", "150", "1550", "1550", "1550"}));
    QCOMPARE(row(25).mid(1), (QStringList{"2", "50", "350", "350", "350"}));
    // The difference holds for every column: 3 - 2 customers, 150 - 50 capacity, 1550 - 350 kWh.
    QCOMPARE(row(26).mid(1), (QStringList{"1", "100", "1200", "1200", "1200"}));
    QCOMPARE(row(1).mid(1), row(2).mid(1));
    // The customer of class 90 is not in here, so the top classes stop at 3 customers and a
    // capacity of 150.
    QCOMPARE(row(2).mid(1), (QStringList{"3", "150", "1550", "1550", "1550"}));
    // A class with a customer but no reading shows count and capacity and leaves the consumption
    // blank.
    QCOMPARE(row(90).mid(1), (QStringList{"1", "5", "", "", ""}));
    QCOMPARE(row(10), (QStringList{"类10", "", "", "", "", ""}));
}

void tst_feereports_logic::industryQuarterDoesNotCountMembersTwice()
{
    QSqlDatabase db = Sql::db();
    insertRow("yh_jbxx_yh", {"用户编号", "行业类型"}, {"010010001", "43"}); // member of 42 (42 = 42 + 43 + 44)
    reading("01001000101", {"合计电量"}, {"100"});
    office("200304");
    // April is built first, so that its stored rows are there for May to cumulate.
    IndustryClasses::BuildIndustryClassTable(db, Period::fromText("200304"), "所");
    // The next month: the period's rows are renewed with its own consumption.
    Sql::exec("update yh_dbdf set 合计电量 = ?", {d("40").toVariant()});
    Sql::exec("update zd_gds set 营业期 = '200305'");
    IndustryClasses::BuildIndustryClassTable(db, Period::fromText("200305"), "所");
    // Another period of the year leaves April as it was.
    QCOMPARE(Decimal::fromStored(GetScalar(db, "select 本月用电量 from tj_hyfl where 营业期 = '200304' and 行业编号 = '42'")),
             d("100"));

    const auto may = Sheet::texts(IndustryClasses::sheetRows(db, Period::fromText("200305")));
    QCOMPARE(may[43 - 1].mid(3), (QStringList{"40", "140", "140"}));
    // Class 42 stored 100 for April with member 43 already inside. May must add that once: 100 +
    // 40 = 140. Adding the April rows of both 42 and 43 would give 240.
    QCOMPARE(may[42 - 1].mid(3), (QStringList{"40", "140", "140"}));
    QCOMPARE(may[38 - 1].mid(3), (QStringList{"40", "140", "140"}));
    QCOMPARE(may[2 - 1].mid(3), (QStringList{"40", "140", "140"}));
    // July starts a new quarter.
    Sql::exec("update zd_gds set 营业期 = '200307'");
    IndustryClasses::BuildIndustryClassTable(db, Period::fromText("200307"), "所");
    // The quarter begins again with July's 40, while the year runs on: 100 + 40 + 40 = 180. June
    // was not built and adds nothing.
    QCOMPARE(Sheet::texts(IndustryClasses::sheetRows(db, Period::fromText("200307")))[42 - 1].mid(3), (QStringList{"40", "40", "180"}));
}

// Two workstations build the same period at once: the second waits for the
// first and finds the period seeded, so the classes stand once.
void tst_feereports_logic::industryBuildsOneAtATime()
{
    QSqlDatabase db = Sql::db();
    office("200305");
    // Opened before the build and kept open after it, so that the other build meets unfinished
    // work.
    Transaction mine(db);
    IndustryClasses::BuildIndustryClassTable(db, Period::fromText("200305"), "所");
    WorkstationThread other(*m_db, [](QSqlDatabase odb) { IndustryClasses::BuildIndustryClassTable(odb, Period::fromText("200305"), "所"); });
    // This is true in either state, waiting or done, so the next check is needed to tell that the
    // other build really waits.
    QVERIFY(other.untilWaitingOrDone());
    QVERIFY(!other.isDone()); // it waits for this build
    // Must come before finish(): the other build waits for this transaction, and finishing first
    // would mean waiting for it in turn.
    mine.commit();
    const QString failure = other.finish();
    QCOMPARE(failure, QString());
    // Two seedings would have left 180 rows.
    QCOMPARE(GetScalar(db, "select count(*) from tj_hyfl").toInt(), 90);
}

// ---------------------------------------------------------------- sales analysis

void tst_feereports_logic::changePercent_data()
{
    // The change is measured against the current value, not last year's: (30 - 40) / 30 = -33.33,
    // where dividing by 40 would give -25.00. A current value of zero therefore gives a blank, and
    // a negative one a plain 0.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing last year") << "50" << "0" << "100.00";
    QTest::newRow("fell") << "30" << "40" << "-33.33";
    QTest::newRow("this year negative") << "-5" << "10" << "0";
    QTest::newRow("this year nothing") << "0" << "10" << "";
}

void tst_feereports_logic::changePercent()
{
    QFETCH(QString, current);
    QFETCH(QString, last);
    QFETCH(QString, text);
    QCOMPARE(SalesAnalysis::ChangePercent(*Decimal::parse(current), *Decimal::parse(last)), text);
}

void tst_feereports_logic::salesAnalysisWithAndWithoutHistory()
{
    office("200305");
    const QStringList cols{"电价号", "电表类型", "合计电量"};
    // Tariffs 21 and 31 both fall into 居民照明: 50 + 1234567.89 = 1234617.89. Each of the 999 rows
    // breaks one condition and would show in the sums if let in.
    reading("01001000101", cols, {"21", "01", "50"});
    reading("01001000201", cols, {"31", "01", "1234567.89"});
    reading("01001000301", cols, {"25", "01", "999"});  // in no class
    reading("01001000401", cols, {"24", "02", "999"});  // reactive
    reading("01001000601", cols, {"21", "04", "999"});  // meter type 04: no sale of the office
    reading("02001000101", cols, {"21", "01", "999"});  // another office
    reading("01001000501", cols, {"24", "01", "30"});

    // No history table yet: the quarter and year equal the month, last year is 0.
    QList<QStringList> rows = Sheet::texts(SalesAnalysis::rows(Sql::db(), "01", Period::fromText("200305")));
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0], (QStringList{"居民照明", "1234617.89", "1234617.89", "1234617.89", "0", "0", "0", "100.00", "100.00",
                                   "100.00"}));
    QCOMPARE(rows[1], (QStringList{"非居照明", "0", "0", "0", "0", "0", "0", "", "", ""}));
    QCOMPARE(rows[6][0], QString("合   计"));
    // 1234617.89 and the 30 of tariff 24; tariff 25, being in no class, is missing from the total
    // too.
    QCOMPARE(rows[6][1], QString("1234647.89"));

    // closed() does not add the meter column as reading() does, so it is named here.
    const QStringList h{"电表编号", "电价号", "电表类型", "合计电量"};
    closed(History::Kind::Readings, "200304", h, {"01001000501", "24", "01", 10.0});  // this quarter
    closed(History::Kind::Readings, "200302", h, {"01001000501", "34", "01", 5.0});   // this year
    closed(History::Kind::Readings, "200205", h, {"01001000501", "24", "01", 40.0});  // last year's month
    closed(History::Kind::Readings, "200206", h, {"01001000501", "24", "01", 5.0});   // last year's quarter
    closed(History::Kind::Readings, "200211", h, {"01001000501", "24", "01", 15.0});  // last year
    rows = Sheet::texts(SalesAnalysis::rows(Sql::db(), "01", Period::fromText("200305")));
    // This year runs up to May: 30 + 10 = 40 for the quarter and 45 with February. Last year is
    // taken whole, with the months after May: 40 + 5 = 45 for the quarter and 60 with November.
    // The changes are -10/30, -5/40 and -15/45.
    QCOMPARE(rows[3], (QStringList{"工业用电", "30", "40", "45", "40", "45", "60", "-33.33", "-12.50", "-33.33"}));
}

// ---------------------------------------------------------------- fee recovery

void tst_feereports_logic::feeRecoveryPerDistrict()
{
    office("200305");
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "东村"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "西村"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"02001", "他站"});
    const QStringList cols{"电费合计", "记账标志"};
    // The flag separates charged from received: 400 + 100 = 500 is due and only the 400 is paid.
    reading("01001000101", cols, {"400", 1});
    reading("01001000201", cols, {"100", 0});
    reading("02001000101", cols, {"77", 1});
    const QStringList h{"电表编号", "电费合计", "记账标志"};
    closed(History::Kind::Readings, "200301", h, {"01001000101", 600.0, 1});
    closed(History::Kind::Readings, "200304", h, {"01001000201", 400.0, 1});

    QList<int> progress;
    const auto rows = Sheet::texts(FeeRecovery::rows(Sql::db(), "01", Period::fromText("200305"), [&](int done, int) { progress << done; }));
    QCOMPARE(progress, (QList<int>{1, 2}));
    QCOMPARE(rows.size(), 3); // the office's two districts and the totals
    // Each measure comes as month and cumulative: due 500 and 500 + 600 + 400 = 1500, received 400
    // and 1400, open 100 and 100. The rates are 400/500 = 80.00 and 1400/1500 = 93.33.
    QCOMPARE(rows[0], (QStringList{"东村", "500", "1500", "400", "1400", "100", "100", "80.00", "93.33"}));
    // With nothing due there is no rate to divide out, so both cells stay blank.
    QCOMPARE(rows[1], (QStringList{"西村", "0", "0", "0", "0", "0", "0", "", ""}));
    // The open amounts have two decimals in the totals row but not in the district rows.
    QCOMPARE(rows[2], (QStringList{"合    计", "500", "1500", "400", "1400", "100.00", "100.00", "80.00", "93.33"}));
}

void tst_feereports_logic::feeRecoveryWithoutHistory()
{
    office("200301");
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "东村"});
    reading("01001000101", {"电费合计", "记账标志"}, {"300", 0});
    // The previous December is in last year's table: January cumulates the month alone.
    closed(History::Kind::Readings, "200212", {"电表编号", "电费合计", "记账标志"}, {"01001000101", 900.0, 1});
    const auto rows = Sheet::texts(FeeRecovery::rows(Sql::db(), "01", Period::fromText("200301")));
    // With 300 due and nothing received the rate is 0.00, not blank. Taking in December would have
    // made the cumulative amount 1200.
    QCOMPARE(rows[0], (QStringList{"东村", "300", "300", "0", "0", "300", "300", "0.00", "0.00"}));
    QCOMPARE(rows[1][7], QString("0.00"));
    // No district: only the totals.
    Sql::exec("delete from zd_tq_byq");
    // The reading is still in the table, yet the totals are 0, because they add up the district
    // rows.
    QCOMPARE(Sheet::texts(FeeRecovery::rows(Sql::db(), "01", Period::fromText("200301"))),
             (QList<QStringList>{{"合    计", "0", "0", "0", "0", "0.00", "0.00", "", ""}}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The include after it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_feereports_logic)
#include "tst_feereports_logic.moc"
