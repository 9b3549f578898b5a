// The monthly cycle without windows: reading differences and roll-over, the
// reading and master-meter saves, the plausibility check, the history
// tables' years, the period initialisation (also two workstations racing)
// and the one-customer re-seeding.
#include "ArchiveLogic.h"
#include "Clock.h"
#include "CycleFixture.h"
#include "History.h"
#include "PeriodLogic.h"
#include "PeriodGuard.h"
#include "ReadingLogic.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "PeriodGuard.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "Session.h"
#include "Statements.h"

using namespace fixture;
using namespace schema;

namespace {
// A closed period's row of meter 01001000101 in a history table.
void history(const QString& table, const QString& period, int total)
{
    Sql::exec("insert into " + table + " (电表编号, 峰平谷, 营业期, 合计电量) values (?, ?, ?, ?)",
              {"01001000101", "", period, Decimal(total).toVariant()});
}
}
using A = Prompt::Answer;

namespace {
// The first row's amounts, as Decimals.
QList<Decimal> figures(const QString& statement)
{
    QList<Decimal> out;
    for (const QVariant& v : Sql::rows(Sql::db(), statement).value(0)) out << Decimal::fromStored(v);
    return out;
}
}

namespace {
// Save as the reading window does: into the row as it stands now.
Cycle::ReadingSaved save(const QString& meter, const QString& segment, Decimal& current, Decimal adjustment)
{
    const auto seen = Cycle::readingSeen(Sql::db(), rowKey(meter, segment));
    return Cycle::SaveMeterReading(Sql::db(), Period::fromText("202403"), rowKey(meter, segment), seen.value_or(Cycle::ReadingSeen{}),
                                   current, adjustment, asked());
}

// A master meter's save by its number as the month rows hold it: a
// district's meter (six digits) or a feeder line's.
Cycle::MasterReadingSaved saveMaster(QSqlDatabase db, const Period& period, const QString& number, const Cycle::MasterSeen& seen,
                                     Decimal active, Decimal reactive, Decimal activeAdjustment, Decimal reactiveAdjustment,
                                     const std::function<bool()>& rolledOver)
{
    if (number.size() == OrgCode::kDistrictMeterWidth)
        return Cycle::SaveMasterMeterReading(db, period, DistrictMeterNumber::fromStored(number), seen, active, reactive,
                                             activeAdjustment, reactiveAdjustment, rolledOver);
    return Cycle::SaveMasterMeterReading(db, period, LineMeterNumber::fromStored(number), seen, active, reactive, activeAdjustment,
                                         reactiveAdjustment, rolledOver);
}
}

class tst_cycle_logic : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_prompt = std::make_unique<ScriptedPrompt>();
        Clock::set(QDateTime(QDate(2024, 4, 3), QTime(9, 0)));
        session().OperatorName = QStringLiteral("录入甲");
        office("202403");
    }
    void cleanup()
    {
        m_prompt.reset();
        m_db.reset();
    }

    void readingDifference_data();
    void readingDifference();
    void ordinarySave();
    void declinedRollOverKeepsTheStart();
    void negativeReadingsAreRefusedUnasked();
    void flatRowReducedOnlyOnce();
    void masterMeter();
    void masterMeterReadings_data();
    void masterMeterReadings();
    void plausibility();
    void historyYears_data();
    void historyYears();
    void firstMonthOfTheOffice_data();
    void firstMonthOfTheOffice();
    void initialisation();
    void decemberGoesToItsOwnYear();
    void guardAndFailureLeaveEverything();
    void twoWorkstationsRace();
    void readingSavedDuringTheMonthCloseIsRefused();
    void readingIntoAChangedRowIsRefused_data();
    void readingIntoAChangedRowIsRefused();
    void secondSaveOfOneRowIsRefused();
    void masterReadingIntoAChangedRowIsRefused();
    void reinitialisationWaitsForAReadingSave();
    void moveKeepsWhatTheMonthRead_data();
    void moveKeepsWhatTheMonthRead();
    void previousReadingCorrectedOnARowRead();
    void previousReadingCorrectionAfterASaveElsewhereIsRefused();
    void twoPlausibilityChecksOfOneRow();
    void masterReadingWaitsForASubMeterSave();
    void districtLossTypedOverAnothersIsRefused();
    void reinitialiseOneCustomer();
    void reinitialisedReadingGivesTheSameConsumption();
    void reinitialisedAfterAReplacementStartsFromTheNewMeter();
    void reinitialisedAfterReadingThenReplacementKeepsTheReadConsumption();
    void reinitialiseRefusedOnceInvoicedElsewhere();
    void reinitialiseRefusedAfterTheClose();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void tst_cycle_logic::readingDifference_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("answer"); // -1: no question
    QTest::addColumn<QString>("expected");
    QTest::newRow("rounded to cents") << "100" << "123.456" << -1 << "23.46";
    QTest::newRow("equal") << "9990" << "9990" << -1 << "0";
    QTest::newRow("rolled over") << "9990" << "10" << int(A::Ok) << "20";
    QTest::newRow("decimals count the whole part only") << "9990.5" << "10" << int(A::Ok) << "19.5";
    // 9999.6 has four digits before the point; rounded it would have five.
    QTest::newRow("whole part, not rounded") << "9999.6" << "5" << int(A::Ok) << "5.4";
    QTest::newRow("declined") << "9990" << "10" << int(A::Cancel) << "0";
}

void tst_cycle_logic::readingDifference()
{
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(int, answer);
    QFETCH(QString, expected);
    if (answer >= 0) m_prompt->answer(A(answer));
    QCOMPARE(Cycle::ReadingDifference(*Decimal::parse(previous), *Decimal::parse(current), asked().rolledOver), *Decimal::parse(expected));
    if (answer >= 0) QCOMPARE(m_prompt->lastText(), QStringLiteral("本月抄见小于上月电见,电表是否翻转"));
}

void tst_cycle_logic::ordinarySave()
{
    customer("010010001");
    meter({.number = "01001000101", .multiplier = 40});
    meter({.number = "01001000102", .timeOfUse = 1});
    row("01001000101", "", {{"倍率", 40}, {"换表电量", 3}});
    row("01001000102", "峰", {{"上期抄见", 10}});
    Decimal current = *Decimal::parse(u"112.34");
    const Cycle::ReadingSaved r = save("01001000101", "", current, 2);
    QCOMPARE(r.consumption, Decimal(494)); // 40 × 12.34 = 493.6
    QCOMPARE(r.adjustment, Decimal(2));
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = '01001000101'"), Decimal(499));
    QCOMPARE(count("select 抄算标志 from yh_dbdf where 电表编号 = '01001000101'"), 1);
    QCOMPARE(Sql::rows(m_db->db(), "select 抄表员, 录入员 from yh_dbdf where 电表编号 = '01001000101'")[0],
             (QVariantList{"张抄表", "录入甲"}));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = '01001000101'"), *Decimal::parse(u"112.34"));
    // A peak row moves the peak register only; 12.5 rounds to the even 12.
    current = *Decimal::parse(u"22.5");
    QCOMPARE(save("01001000102", "峰", current, 0).consumption, Decimal(12));
    QCOMPARE(stored("select 峰表初值 from yh_jbxx_db where 电表编号 = '01001000102'"), *Decimal::parse(u"22.5"));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = '01001000102'"), Decimal(100));
    // No row for the segment: an error, nothing written.
    QVERIFY_THROWS_EXCEPTION(DbError, save("01001000102", "谷", current, 0));
}

// A declined roll-over was a slip of the keys: the row keeps the reading
// it had (never 0), with its consumption and the meter's start.
void tst_cycle_logic::declinedRollOverKeepsTheStart()
{
    customer("010010001");
    meter({.number = "01001000101", .start = 9995});
    row("01001000101", "", {{"上期抄见", 9990}, {"本期抄见", 9995}, {"用电量", 5}});
    m_prompt->answer(A::Cancel);
    Decimal current = 10;
    const Cycle::ReadingSaved r = save("01001000101", "", current, 0);
    QCOMPARE(r.consumption, Decimal());
    QCOMPARE(current, Decimal(9995));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf"), Decimal(9995));
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(5));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(9995));

    // The same for a master meter's month row.
    insertRow<DistrictMonths>({{DistrictMonths::period, "202403"}, {DistrictMonths::meter, "010011"},
                               {DistrictMonths::activePrevious, 1000}, {DistrictMonths::reactivePrevious, 200},
                               {DistrictMonths::activeCurrent, 1062}, {DistrictMonths::activeUsed, 62},
                               {DistrictMonths::multiplier, 1}});
    m_prompt->answer(A::Cancel);
    const Cycle::MasterReadingSaved m = saveMaster(m_db->db(), Period::fromText("202403"), "010011", {1000, 200},
                                                   7, 0, 0, 0, asked().rolledOver);
    QVERIFY(!m.written);
    QCOMPARE(stored("select 有功本期抄见 from tq_db_ds"), Decimal(1062));
    QCOMPARE(stored("select 有功用电量 from tq_db_ds"), Decimal(62));
    QCOMPARE(stored("select 有功初值 from zd_tq_db"), Decimal(1000));
}

// A register never reads below zero: a negative reading is refused before
// the roll-over question, by every save of a typed reading, and nothing is
// written.
void tst_cycle_logic::negativeReadingsAreRefusedUnasked()
{
    QSqlDatabase db = m_db->db();
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"上期抄见", 100}});
    insertRow<DistrictMonths>({{DistrictMonths::period, "202403"}, {DistrictMonths::meter, "010011"},
                               {DistrictMonths::activePrevious, 1000}, {DistrictMonths::reactivePrevious, 500},
                               {DistrictMonths::multiplier, 30}});
    auto snapshot = [db] {
        QStringList out;
        for (const char* t : {"yh_dbdf", "yh_jbxx_db", "tq_db_ds", "zd_tq_db", "czrz"})
            for (const QVariantList& r : Sql::rows(db, QString("select * from %1").arg(t))) {
                QStringList values;
                for (const QVariant& v : r) values << v.toString();
                out << QString(t) + ": " + values.join('|');
            }
        return out;
    };
    const QStringList stored = snapshot();
    auto refused = [](const QString& field, const std::function<void()>& save) {
        try {
            save();
            QTest::qFail(qPrintable("a negative " + field + " was saved"), __FILE__, __LINE__);
        } catch (const SaveRefused& e) {
            QCOMPARE(e.message(), Cycle::negativeReading(field));
        }
    };
    Decimal minusFive = -5;
    refused("本期抄见", [&] { save("01001000101", "", minusFive, 0); });
    refused("上期抄见", [&] {
        Cycle::correctPreviousReading(db, Period::fromText("202403"), rowKey("01001000101"),
                                      *Cycle::readingSeen(db, rowKey("01001000101")), -5, "一号机", "甲");
    });
    refused("有功本期抄见", [&] { saveMaster(db, Period::fromText("202403"), "010011", {1000, 500}, -5, 0, 0, 0, asked().rolledOver); });
    refused("无功本期抄见", [&] { saveMaster(db, Period::fromText("202403"), "010011", {1000, 500}, 1100, -5, 0, 0, asked().rolledOver); });
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText())); // no roll-over was asked
    QCOMPARE(snapshot(), stored);
    // A lower reading that is not negative is still the roll-over's question.
    m_prompt->answer(A::Cancel);
    Decimal zero = 0;
    save("01001000101", "", zero, 0);
    QCOMPARE(m_prompt->lastText(), Cycle::kRolledOverQuestion);
}

void tst_cycle_logic::flatRowReducedOnlyOnce()
{
    customer("010010001");
    meter({.number = "01001000101", .timeOfUse = 1});
    row("01001000101", "平");
    row("01001000101", "峰", {{"合计电量", 30}});
    row("01001000101", "谷", {{"合计电量", 20}});
    for (int again = 0; again < 2; ++again) {
        Decimal current = 200; // 100 used, of which 50 in the peak and valley
        const Cycle::ReadingSaved r = save("01001000101", "平", current, 5);
        QCOMPARE(r.adjustment, Decimal(-45));
        QCOMPARE(stored("select 合计电量 from yh_dbdf where 峰平谷 = '平'"), Decimal(55));
        QCOMPARE(stored("select 加减电量 + 峰谷扣减 from yh_dbdf where 峰平谷 = '平'"), Decimal(5));
    }
    // A lower reading whose roll-over is declined leaves the flat row as it
    // stood, reduced once.
    Decimal none = 0;
    m_prompt->answer(A::Cancel); // lower than the previous reading
    QCOMPARE(save("01001000101", "平", none, 5).adjustment, Decimal());
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 峰平谷 = '平'"), Decimal(55));
}

void tst_cycle_logic::masterMeter()
{
    customer("010010001");
    meter({.number = "01001000101", .parent = "母表"});
    row("01001000101", "", {{"是否子母表", "母表"}});
    // Cancel at the question: nothing written.
    m_prompt->answer(A::Cancel);
    Decimal current = 2000;
    QCOMPARE(save("01001000101", "", current, 0).consumption, Decimal());
    QCOMPARE(count("select 抄算标志 from yh_dbdf"), 0);
    // No sub-meter rows: the message, nothing written.
    m_prompt->answer(A::Ok);
    QCOMPARE(save("01001000101", "", current, 0).consumption, Decimal());
    QCOMPARE(m_prompt->lastText(), QStringLiteral("该总表下属的分表没有抄，请重试"));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf"), Decimal());
    // Sub-meters totalling 1500: the master's adjustment is −1500 whatever was typed.
    row("01001000102", "", {{"母表编号", "01001000101"}, {"合计电量", 1000}});
    row("01001000103", "", {{"母表编号", "01001000101"}, {"合计电量", 500}});
    m_prompt->answer(A::Ok);
    const Cycle::ReadingSaved r = save("01001000101", "", current, 7);
    QCOMPARE(r.consumption, Decimal(1900));
    QCOMPARE(r.adjustment, Decimal(-1500));
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = '01001000101'"), Decimal(400));
}

void tst_cycle_logic::masterMeterReadings_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("consumption");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("multiplier");
    QTest::newRow("district 1250 against 1000 × 30") << "010011" << 1250 << -1 << 7500 << 1250 << 30;
    QTest::newRow("equal reading") << "010011" << 1000 << -1 << 0 << 1000 << 30;
    QTest::newRow("line 5 against 9990 rolled over × 2") << "011" << 5 << int(A::Ok) << 30 << 5 << 2;
    // No consumption, yet the meter has moved on: the next month starts at 1250.
    QTest::newRow("multiplier 0") << "010011" << 1250 << -1 << 0 << 1250 << 0;
}

void tst_cycle_logic::masterMeterReadings()
{
    QFETCH(QString, number);
    QFETCH(int, active);
    QFETCH(int, answer);
    QFETCH(int, consumption);
    QFETCH(int, start);
    QFETCH(int, multiplier);
    const bool district = number.size() == 6;
    if (district)
        insertRow<DistrictMonths>({{DistrictMonths::period, "202403"}, {DistrictMonths::meter, number},
                                   {DistrictMonths::activePrevious, 1000}, {DistrictMonths::reactivePrevious, 200},
                                   {DistrictMonths::multiplier, multiplier}, {DistrictMonths::activeCarried, 4}});
    else
        insertRow<LineMonths>({{LineMonths::period, "202403"}, {LineMonths::meter, number},
                               {LineMonths::activePrevious, 9990}, {LineMonths::multiplier, multiplier},
                               {LineMonths::activeCarried, 4}});
    if (answer >= 0) m_prompt->answer(A(answer));
    const Cycle::MasterReadingSaved r = saveMaster(m_db->db(), Period::fromText("202403"), number, {district ? 1000 : 9990, district ? 200 : 0},
                                                        active, 0, 1, 0, asked().rolledOver);
    QCOMPARE(r.active, Decimal(consumption + 1));
    const QString months = district ? "tq_db_ds" : "xl_db_ds", meters = district ? "zd_tq_db" : "zd_xl_db";
    QCOMPARE(stored("select 有功初值 from " + meters), Decimal(start));
    QCOMPARE(stored("select 有功本期抄见 from " + months), Decimal(start));
    QCOMPARE(stored("select 有功用电量 from " + months), Decimal(consumption + 1 + 4));
    QCOMPARE(stored("select 无功初值 from " + meters), Decimal(district ? 200 : 0)); // reactive 0: left alone
    // Another period has no month row: refused, nothing written.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, saveMaster(m_db->db(), Period::fromText("202402"), number, {}, 7777, 0, 0, 0, asked().rolledOver));
    QCOMPARE(stored("select 有功初值 from " + meters), Decimal(start));
}

void tst_cycle_logic::plausibility()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"合计电量", 120}});
    const Cycle::ReadingLimits limits{15, 50, 50, 50};
    // No history at all: nothing compared.
    QVERIFY(!Cycle::PlausibilityCheck(m_db->db(), rowKey("01001000101"), Period::fromText("202403"), limits, "甲", asked().plausible));
    // Last month 100 (in the 2024 table), same month last year within limits.
    QString table, lastYear;
    {
        Transaction tx(m_db->db());
        table = History::tableForWriting(m_db->db(), History::Kind::Readings, Period(2024, 2));
        lastYear = History::tableForWriting(m_db->db(), History::Kind::Readings, Period(2023, 3));
        tx.commit();
    }
    history(table, "202402", 100);
    m_prompt->answer(A::Yes);
    QVERIFY(Cycle::PlausibilityCheck(m_db->db(), rowKey("01001000101"), Period::fromText("202403"), limits, "甲", asked().plausible));
    QCOMPARE(m_prompt->lastText(), QStringLiteral("本月电量是120已经超过了上月上限值,电量是否正常"));
    QCOMPARE(Sql::rows(m_db->db(), "select 结论, 日期, 操作员 from hmd").value(0),
             (QVariantList{"正常", "2024-04", "甲"}));
    // A limit of 20 asks nothing.
    QVERIFY(!Cycle::PlausibilityCheck(m_db->db(), rowKey("01001000101"), Period::fromText("202403"), {20, 50, 50, 50}, "甲", asked().plausible));
    // Last year's month within its limits replaces the earlier question: no row.
    history(lastYear, "202303", 110);
    Sql::exec("delete from hmd");
    m_prompt->answer(A::No);
    QVERIFY(!Cycle::PlausibilityCheck(m_db->db(), rowKey("01001000101"), Period::fromText("202403"), limits, "甲", asked().plausible));
    QCOMPARE(count("select count(*) from hmd"), 0);
    // A January compares with December in the table of December's own year.
    Sql::exec("update zd_gds set 营业期 = '202401'");
    history(lastYear, "202312", 10);
    m_prompt->answer(A::No);
    QVERIFY(Cycle::PlausibilityCheck(m_db->db(), rowKey("01001000101"), Period::fromText("202401"), {15, 50, 5000, 5000}, "甲", asked().plausible));
    QCOMPARE(count("select count(*) from hmd where 结论 = '异常'"), 1);
}

void tst_cycle_logic::historyYears_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<int>("year"); // 0: refused
    QTest::newRow("current year") << "202403" << 2024;
    QTest::newRow("start year") << "202001" << 2020;
    QTest::newRow("before the office started") << "201912" << 0;
    QTest::newRow("after the current period") << "202501" << 0;
    QTest::newRow("not six digits") << "20241" << 0;
    QTest::newRow("a name in the year") << "2024;x" << 0;
    QTest::newRow("month 13") << "202313" << 0;
}

void tst_cycle_logic::historyYears()
{
    QFETCH(QString, period);
    QFETCH(int, year);
    QCOMPARE(History::periodYear(m_db->db(), Period::fromText(period)).value_or(0), year);
    // A year without a table reads as empty; the writer creates it.
    QCOMPARE(History::tableForReading(m_db->db(), History::Kind::Readings, Period::fromText(period)), QString());
    if (year) {
        Transaction tx(m_db->db());
        QCOMPARE(History::tableForWriting(m_db->db(), History::Kind::Bills, Period::fromText(period)), QStringLiteral("dbfp%1").arg(year));
        tx.commit();
        QCOMPARE(History::tableForReading(m_db->db(), History::Kind::Bills, Period::fromText(period)), QStringLiteral("dbfp%1").arg(year));
    } else {
        QVERIFY_THROWS_EXCEPTION(DbError, History::tableForWriting(m_db->db(), History::Kind::Bills, Period::fromText(period)));
    }
}

void tst_cycle_logic::firstMonthOfTheOffice_data()
{
    QTest::addColumn<QString>("started");
    QTest::addColumn<bool>("first");
    QTest::newRow("started this month") << "2024-03-01" << true;
    QTest::newRow("its last day") << "2024-03-31" << true;
    QTest::newRow("with spaces") << " 2024-03-15 " << true;
    QTest::newRow("the month before") << "2024-02-29" << false;
    QTest::newRow("a year before") << "2023-03-01" << false;
    QTest::newRow("not a date") << "2024-3-1" << false;
    QTest::newRow("empty") << "" << false;
}

// The office's first month is the one its start date falls in (the period is 202403).
void tst_cycle_logic::firstMonthOfTheOffice()
{
    QFETCH(QString, started);
    QFETCH(bool, first);
    Sql::execExpect(m_db->db(), 1, Sql::text<"update {SupplyOffices} set {SupplyOffices.startDate} = ?", SupplyOffices>,
                    {started});
    QCOMPARE(Cycle::officeStartedInItsPeriod(m_db->db()), first);
}

void tst_cycle_logic::initialisation()
{
    customer("010010001", "甲");
    customer("010010002", "乙");
    meter({.number = "01001000101", .timeOfUse = 1, .start = 500, .arrears = 10, .change = "0.3"});
    meter({.number = "01001000201", .removal = "1", .start = 50, .used = 7, .change = "0.2"});
    meter({.number = "01001000202", .removal = "2"});
    meter({.number = "01001000203", .state = "停用"});
    // The time-of-use meter's three unpaid rows; billed with no change left.
    for (const QString seg : {"平", "峰", "谷"})
        row("01001000101", seg, {{"电费合计", "1.5"}, {"抄算标志", 2}, {"本期抄见", 120}, {"抄表日期", "2024-03-28"}});
    row("01001000201", "", {{"电费合计", 9}, {"记账标志", 1}});
    insertRow<BillLines>({{BillLines::meter, "01001000101"}, {BillLines::segment, QStringLiteral("平")},
                          {BillLines::period, "202403"}});
    // Read last month, not this one.
    Sql::exec("update yh_jbxx_db set 抄表日期 = '2024-02-27' where 电表编号 = '01001000201'");
    QStringList stages;
    const auto r = Cycle::InitialisePeriod(m_db->db(), [&](int, int, const QString& t) { stages << t; });
    QCOMPARE(int(r.outcome), int(Cycle::InitOutcome::Done));
    QCOMPARE(stages.size(), 9);
    QCOMPARE(stored("select 欠费 from yh_jbxx_db where 电表编号 = '01001000101'"), *Decimal::parse(u"14.5"));
    // A paid bill is no arrears.
    QCOMPARE(stored("select 欠费 from yh_jbxx_db where 电表编号 = '01001000201'"), Decimal());
    // An unread meter keeps the day it was last read.
    QCOMPARE(Sql::rows(m_db->db(), "select 抄表日期 from yh_jbxx_db where 电表编号 = '01001000201'")[0][0].toString(),
             QStringLiteral("2024-02-27"));
    QCOMPARE(stored("select 存零 from yh_jbxx_db where 电表编号 = '01001000101'"), Decimal()); // replaced by this bill's 0
    // A meter not billed this period keeps its change for the next bill.
    QCOMPARE(stored("select 存零 from yh_jbxx_db where 电表编号 = '01001000201'"), *Decimal::parse(u"0.2"));
    QCOMPARE(Sql::rows(m_db->db(), "select 抄表日期 from yh_jbxx_db where 电表编号 = '01001000101'")[0][0].toString(),
             QStringLiteral("2024-03-28"));
    QCOMPARE(count("select count(*) from dbdf2024 where 营业期 = '202403'"), 4);
    QCOMPARE(count("select count(*) from dbfp2024"), 1);
    QCOMPARE(count("select count(*) from yh_dbfp"), 0);
    // New rows: three for the time-of-use meter, one for the removed one with its carry.
    QCOMPARE(Sql::rows(m_db->db(), "select 峰平谷, 上期抄见 from yh_dbdf where 电表编号 = '01001000101' order by 上期抄见"),
             (QList<QVariantList>{{"峰", Decimal(10).stored()}, {"谷", Decimal(20).stored()}, {"平", Decimal(500).stored()}}));
    QCOMPARE(stored("select 换表电量 from yh_dbdf where 电表编号 = '01001000201'"), Decimal(7));
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = '202404' and 抄算标志 = 0"), 4);
    // The meter stage: retired out, removed to '2', carries cleared.
    QCOMPARE(count("select count(*) from yh_xh_db where 电表编号 = '01001000202' and 拆表标志 = '2'"), 1);
    QCOMPARE(count("select count(*) from yh_jbxx_db where 电表编号 = '01001000202'"), 0);
    QCOMPARE(Sql::rows(m_db->db(), "select 拆表标志 from yh_jbxx_db where 电表编号 = '01001000201'")[0][0].toString(), "2");
    QCOMPARE(stored("select 用电量 from yh_jbxx_db where 电表编号 = '01001000201'"), Decimal());
    // The office, the flags and the master meters' month.
    QCOMPARE(Sql::rows(m_db->db(), "select 营业期, 预交费冲账 from zd_gds")[0], (QVariantList{"202404", 0}));
    QCOMPARE(Sql::rows(m_db->db(), "select 累加标志 from zd_tq_byq")[0][0].toInt(), 0);
    QCOMPARE(stored("select 结余变损 from zd_tq_byq"), Decimal());
    QCOMPARE(stored("select 有功上期抄见 from tq_db_ds where 年月 = '202404'"), Decimal(1000));
    QCOMPARE(stored("select 有功上期抄见 from xl_db_ds where 年月 = '202404'"), Decimal(9990));
}

void tst_cycle_logic::decemberGoesToItsOwnYear()
{
    Sql::exec("update zd_gds set 营业期 = '202312'");
    Clock::set(QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"营业期", "202312"}, {"合计电量", 42}});
    QCOMPARE(int(Cycle::InitialisePeriod(m_db->db()).outcome), int(Cycle::InitOutcome::Done));
    QCOMPARE(History::tableForReading(m_db->db(), History::Kind::Readings, Period(2023, 12)), QStringLiteral("dbdf2023"));
    QCOMPARE(count("select count(*) from dbdf2023 where 营业期 = '202312'"), 1);
    QCOMPARE(History::tableForReading(m_db->db(), History::Kind::Readings, Period(2024, 1)), QString());
}

void tst_cycle_logic::guardAndFailureLeaveEverything()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"电费合计", 5}});
    auto snapshot = [] {
        return QStringList{QString::number(count("select count(*) from yh_dbdf")),
                           Sql::rows(Sql::db(), "select 营业期 from zd_gds")[0][0].toString(),
                           stored("select 欠费 from yh_jbxx_db").toString(),
                           QString::number(Dialect::tableExists(Sql::db(), "dbdf2024"))};
    };
    const QStringList before = snapshot();
    // The same month, two months ahead: refused, nothing shown here (the
    // window tells the operator).
    Clock::set(QDateTime(QDate(2024, 3, 30), QTime(8, 0)));
    QCOMPARE(int(Cycle::InitialisePeriod(m_db->db()).outcome), int(Cycle::InitOutcome::AlreadyDone));
    Clock::set(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    QCOMPARE(int(Cycle::InitialisePeriod(m_db->db()).outcome), int(Cycle::InitOutcome::SkipsMonth));
    QCOMPARE(snapshot(), before);
    // The last stage fails (the district month row is there already): all rolled back.
    Clock::set(QDateTime(QDate(2024, 4, 2), QTime(8, 0)));
    insertRow<DistrictMonths>({{DistrictMonths::period, "202404"}, {DistrictMonths::meter, "010011"}});
    const auto r = Cycle::InitialisePeriod(m_db->db());
    QCOMPARE(int(r.outcome), int(Cycle::InitOutcome::Failed));
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.detail.isEmpty());
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(snapshot(), before);
    QCOMPARE(count("select count(*) from xl_db_ds"), 0);
}

void tst_cycle_logic::twoWorkstationsRace()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"电费合计", 5}});
    // The other workstation starts while this run holds the office's lock;
    // it waits, then reads the new period and refuses.
    Cycle::InitOutcome other = Cycle::InitOutcome::Declined;
    std::optional<WorkstationThread> second;
    bool waited = false;
    const auto r = Cycle::InitialisePeriod(m_db->db(), [&](int stage, int, const QString&) {
        if (stage != 2) return;
        second.emplace(*m_db, [&](QSqlDatabase db) { other = Cycle::InitialisePeriod(db).outcome; });
        waited = second->untilWaitingOrDone() && !second->isDone();
    });
    QVERIFY(second);
    QCOMPARE(second->finish(), QString());
    QVERIFY(waited);
    QCOMPARE(int(r.outcome), int(Cycle::InitOutcome::Done));
    QCOMPARE(int(other), int(Cycle::InitOutcome::AlreadyDone));
    QCOMPARE(stored("select 欠费 from yh_jbxx_db"), Decimal(5));
    QCOMPARE(count("select count(*) from dbdf2024"), 1);
    QCOMPARE(count("select count(*) from yh_dbdf"), 1);
}

void tst_cycle_logic::reinitialiseOneCustomer()
{
    customer("010010001", "甲");
    customer("020010001", "南甲"); // another office, same last seven
    meter({.number = "01001000101", .start = 1000, .used = 9});
    meter({.number = "01001000102", .timeOfUse = 1});
    meter({.number = "01001000103", .removal = "2"});
    meter({.number = "02001000101"});
    row("01001000101", "", {{"上期抄见", 1000}, {"换表电量", 5}, {"抄算标志", 2}, {"用户名称", "旧名"}});
    row("02001000101", "", {{"抄算标志", 1}});
    insertRow<BillLines>({{BillLines::meter, "01001000101"}, {BillLines::segment, QStringLiteral("")}});
    Cycle::ReinitialiseCustomer(m_db->db(), CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 like '01001%'"), 4); // one ordinary, three time-of-use
    QCOMPARE(count("select count(*) from yh_dbfp"), 0);
    QCOMPARE(Sql::rows(m_db->db(), "select 用户名称, 抄算标志, 营业期 from yh_dbdf where 电表编号 = '01001000101'")[0],
             (QVariantList{"甲", 0, "202403"}));
    QCOMPARE(stored("select 上期抄见 from yh_dbdf where 电表编号 = '01001000101'"), Decimal(1000));
    // The carry of the last period stays; the meter's own leftover is the next period's.
    QCOMPARE(stored("select 换表电量 from yh_dbdf where 电表编号 = '01001000101'"), Decimal(5));
    QCOMPARE(stored("select 换表电量 from yh_dbdf where 峰平谷 = '平'"), Decimal());
    // The other office's customer of the same short number is untouched.
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 = '02001000101' and 抄算标志 = 1"), 1);
    // A paid row refuses, nothing changed.
    Sql::exec("update yh_dbdf set 记账标志 = 1 where 峰平谷 = '峰'");
    try {
        Cycle::ReinitialiseCustomer(m_db->db(), CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
        QFAIL("a paid customer re-initialised");
    } catch (const SaveRefused& e) {
        QCOMPARE(e.message(), Cycle::kReinitCharged);
    }
    QCOMPARE(count("select count(*) from yh_dbdf where 记账标志 = 1"), 1);
}

void tst_cycle_logic::reinitialisedReadingGivesTheSameConsumption()
{
    customer("010010001");
    meter({.number = "01001000101", .start = "7870.35"});
    row("01001000101", "", {{"上期抄见", "7870.35"}});
    Decimal reading = *Decimal::parse(u"7970.35");
    Cycle::SaveMeterReading(m_db->db(), Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(m_db->db(), rowKey("01001000101")),
                            reading, Decimal(), asked());
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(100));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), *Decimal::parse(u"7970.35"));

    Cycle::ReinitialiseCustomer(m_db->db(), CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
    // As the period initialisation left it: the start before the month, no reading.
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), *Decimal::parse(u"7870.35"));
    QCOMPARE(stored("select 上期抄见 from yh_dbdf"), *Decimal::parse(u"7870.35"));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf"), Decimal());
    QCOMPARE(count("select 抄算标志 from yh_dbdf"), 0);
    // The same reading again: the same 100 kWh, once.
    reading = *Decimal::parse(u"7970.35");
    Cycle::SaveMeterReading(m_db->db(), Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(m_db->db(), rowKey("01001000101")),
                            reading, Decimal(), asked());
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(100));
    QCOMPARE(stored("select 合计电量 from yh_dbdf"), Decimal(100));
    QCOMPARE(m_prompt->shown.size(), 0); // no roll-over question
}

void tst_cycle_logic::reinitialisedAfterAReplacementStartsFromTheNewMeter()
{
    customer("010010001");
    // Seeded from the old meter at 1000; replaced at 9030 by a meter
    // starting at 0, 8030 kWh left for the next period.
    meter({.number = "01001000101", .start = 0, .used = 8030});
    row("01001000101", "", {{"上期抄见", 1000}, {"换表电量", 0}});
    Cycle::ReinitialiseCustomer(m_db->db(), CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
    QCOMPARE(stored("select 上期抄见 from yh_dbdf"), Decimal(0));
    QCOMPARE(stored("select 换表电量 from yh_dbdf"), Decimal(0));
    Decimal reading(30);
    Cycle::SaveMeterReading(m_db->db(), Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(m_db->db(), rowKey("01001000101")),
                            reading, Decimal(), asked());
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(30));
    QCOMPARE(m_prompt->shown.size(), 0); // no roll-over question
    QCOMPARE(stored("select 用电量 from yh_jbxx_db"), Decimal(8030));
}

// The meter was read in the month, then replaced: what the old meter gave
// up to the reading stays in the month, what it gave after it stays with
// the next month, and the rebuilt row starts from the new meter.
void tst_cycle_logic::reinitialisedAfterReadingThenReplacementKeepsTheReadConsumption()
{
    QSqlDatabase db = m_db->db();
    customer("010010001");
    meter({.number = "01001000101", .start = 1000, .multiplier = 2});
    row("01001000101", "", {{"上期抄见", 1000}, {"倍率", 2}, {"换表电量", 5}});
    Decimal reading(1100);
    Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(db, rowKey("01001000101")), reading, Decimal(), asked());
    QCOMPARE(stored("select 合计电量 from yh_dbdf"), Decimal(205));
    // Replaced at 1150 by a meter that starts at 20.
    ReplaceMeter(db, "01001000101", {Decimal(1150), {}, {}}, "甲", [](QSqlDatabase d) {
        Sql::exec(d, "update yh_jbxx_db set 电表初值 = ? where 电表编号 = '01001000101'", {Decimal(20).toVariant()});
    }, Period::fromText("202403"));
    QCOMPARE(stored("select 用电量 from yh_jbxx_db"), Decimal(50));

    Cycle::ReinitialiseCustomer(db, CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 = 0"), 1);
    QCOMPARE(stored("select 上期抄见 from yh_dbdf"), Decimal(20));
    QCOMPARE(stored("select 换表电量 from yh_dbdf"), Decimal(205));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(20));
    QCOMPARE(stored("select 用电量 from yh_jbxx_db"), Decimal(50)); // the next month's

    // The new meter read where it started: the month bills what it billed before.
    reading = Decimal(20);
    Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(db, rowKey("01001000101")), reading, Decimal(), asked());
    QCOMPARE(stored("select 合计电量 from yh_dbdf"), Decimal(205));
    // Re-initialised once more, then read at 35: the same carry, the new meter's 30 on top.
    Cycle::ReinitialiseCustomer(db, CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
    QCOMPARE(stored("select 换表电量 from yh_dbdf"), Decimal(205));
    QCOMPARE(stored("select 上期抄见 from yh_dbdf"), Decimal(20));
    reading = Decimal(35);
    Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(db, rowKey("01001000101")), reading, Decimal(), asked());
    QCOMPARE(stored("select 合计电量 from yh_dbdf"), Decimal(235));
    QCOMPARE(stored("select 用电量 from yh_jbxx_db"), Decimal(50));
    QCOMPARE(m_prompt->shown.size(), 0);
}

void tst_cycle_logic::reinitialiseRefusedOnceInvoicedElsewhere()
{
    customer("010010001");
    meter({.number = "01001000101", .start = 1100});
    row("01001000101", "", {{"上期抄见", 1000}, {"本期抄见", 1100}, {"抄算标志", 2}});
    insertRow<BillLines>({{BillLines::meter, "01001000101"}, {BillLines::segment, QStringLiteral("")}, {BillLines::state, 2}});
    // The window asked its question; meanwhile another workstation invoices.
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_dbfp set 抄算标志 = 3");
    }
    const auto before = Sql::rows(m_db->db(), "select * from yh_dbdf");
    QVERIFY_THROWS_EXCEPTION(SaveRefused, Cycle::ReinitialiseCustomer(m_db->db(), CustomerNumber::fromStored(u"010010001"), Period::fromText("202403")));
    QCOMPARE(Sql::rows(m_db->db(), "select * from yh_dbdf"), before);
    QCOMPARE(count("select count(*) from yh_dbfp"), 1);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(1100));
}

void tst_cycle_logic::reinitialiseRefusedAfterTheClose()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"抄算标志", 1}, {"本期抄见", 150}});
    // Opened in 202402; the office is in 202403 now.
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, Cycle::ReinitialiseCustomer(m_db->db(), CustomerNumber::fromStored(u"010010001"), Period::fromText("202402")));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 = 1"), 1);
}

// A reading saved on another workstation while the month is being closed
// waits for the close and is then refused: it lands in neither month, and
// the meter's start reading (the next month's previous reading) stays.
void tst_cycle_logic::readingSavedDuringTheMonthCloseIsRefused()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "");
    const Cycle::ReadingSeen seen = *Cycle::readingSeen(m_db->db(), rowKey("01001000101"));
    std::optional<WorkstationThread> second;
    bool waited = false;
    const auto r = Cycle::InitialisePeriod(m_db->db(), [&](int stage, int, const QString&) {
        if (stage != 2) return;
        second.emplace(*m_db, [&](QSqlDatabase db) {
            Decimal current = 200;
            Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000101"), seen, current, 0, asked());
        });
        waited = second->untilWaitingOrDone() && !second->isDone();
    });
    QVERIFY(second);
    const QString failure = second->finish();
    QVERIFY(waited);
    QCOMPARE(int(r.outcome), int(Cycle::InitOutcome::Done));
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QCOMPARE(stored("select 本期抄见 from dbdf2024"), Decimal());
    QCOMPARE(stored("select 用电量 from dbdf2024"), Decimal());
    QCOMPARE(stored("select 上期抄见 from yh_dbdf"), Decimal(100));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf"), Decimal());
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(100));
    // The same save into the new month's row, as it now stands, goes through.
    Decimal current = 200;
    const auto seenNow = *Cycle::readingSeen(m_db->db(), rowKey("01001000101"));
    QCOMPARE(Cycle::SaveMeterReading(m_db->db(), Period::fromText("202404"), rowKey("01001000101"), seenNow, current, 0, asked()).consumption, Decimal(100));
}

void tst_cycle_logic::readingIntoAChangedRowIsRefused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("read on the other workstation") << "update yh_dbdf set 本期抄见 = ?, 抄算标志 = 1" << Decimal(150).toVariant();
    QTest::newRow("previous reading corrected") << "update yh_dbdf set 上期抄见 = ?" << Decimal(90).toVariant();
    QTest::newRow("audited") << "update yh_dbdf set 审核标志 = ?" << QVariant(1);
    QTest::newRow("paid") << "update yh_dbdf set 记账标志 = ?" << QVariant(1);
    QTest::newRow("deleted") << "delete from yh_dbdf where 倍率 = ?" << Decimal(1).toVariant();
}

// The row the operator typed into changed on another workstation: the save
// is refused and writes nothing, whatever it changed.
void tst_cycle_logic::readingIntoAChangedRowIsRefused()
{
    QFETCH(QString, statement);
    QFETCH(QVariant, value);
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "");
    const Cycle::ReadingSeen seen = *Cycle::readingSeen(m_db->db(), rowKey("01001000101"));
    OtherWorkstation other;
    Sql::exec(other.db(), statement, {value});
    Decimal current = 200;
    QVERIFY_THROWS_EXCEPTION(StaleData, Cycle::SaveMeterReading(m_db->db(), Period::fromText("202403"), rowKey("01001000101"), seen, current, 0, asked()));
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 = ? or 用电量 <> 0", {Decimal(200).toVariant()}), 0);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(100));
}

// Two workstations save the same row from the same screen: the second waits
// for the first and is refused, so the row is counted once.
void tst_cycle_logic::secondSaveOfOneRowIsRefused()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "");
    const Cycle::ReadingSeen seen = *Cycle::readingSeen(m_db->db(), rowKey("01001000101"));
    Transaction mine(m_db->db());
    Decimal current = 150;
    QCOMPARE(Cycle::SaveMeterReading(m_db->db(), Period::fromText("202403"), rowKey("01001000101"), seen, current, 0, asked()).consumption, Decimal(50));
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            Decimal theirs = 300;
            Cycle::SaveMeterReading(odb, Period::fromText("202403"), rowKey("01001000101"), seen, theirs, 0, asked());
        },
        [&] { mine.commit(); });
    QCOMPARE(failure, StaleData::defaultSentence());
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(50));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(150));
}

// The master meter's month row: changed elsewhere, or the month moved on.
void tst_cycle_logic::masterReadingIntoAChangedRowIsRefused()
{
    insertRow<DistrictMonths>({{DistrictMonths::period, "202403"}, {DistrictMonths::meter, "010011"},
                               {DistrictMonths::activePrevious, 1000}, {DistrictMonths::reactivePrevious, 200},
                               {DistrictMonths::multiplier, 30}});
    OtherWorkstation other;
    Sql::exec(other.db(), "update tq_db_ds set 有功上期抄见 = ?", {Decimal(1100).toVariant()});
    QVERIFY_THROWS_EXCEPTION(StaleData,
                             Cycle::SaveMasterMeterReading(m_db->db(), Period::fromText("202403"), DistrictMeterNumber::fromStored(u"010011"), {1000, 200}, 1250, 0, 0, 0, asked().rolledOver));
    QCOMPARE(stored("select 有功初值 from zd_tq_db"), Decimal(1000));
    QCOMPARE(stored("select 有功本期抄见 from tq_db_ds"), Decimal());
    Sql::exec(other.db(), "update zd_gds set 营业期 = ?", {"202404"});
    QVERIFY_THROWS_EXCEPTION(PeriodChanged,
                             Cycle::SaveMasterMeterReading(m_db->db(), Period::fromText("202403"), DistrictMeterNumber::fromStored(u"010011"), {1100, 200}, 1250, 0, 0, 0, asked().rolledOver));
    QCOMPARE(stored("select 有功初值 from zd_tq_db"), Decimal(1000));
}

// ------------------------------------------------------------ two workstations, one customer's month

// A reading saved on this workstation, not yet committed, when another
// re-initialises the customer: it waits for the save and then sees it, so
// the meter goes back to where the month began and the same reading bills
// the same 50 kWh again.
void tst_cycle_logic::reinitialisationWaitsForAReadingSave()
{
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "");
    QSqlDatabase db = m_db->db();
    std::optional<Transaction> mine(std::in_place, db);
    Decimal reading = 150;
    Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(db, rowKey("01001000101")), reading, 0,
                            asked());
    const QString failure = whileOtherWorkstationWaits(
        *m_db, [](QSqlDatabase odb) { Cycle::ReinitialiseCustomer(odb, CustomerNumber::fromStored(u"010010001"), Period::fromText("202403")); },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(100));
    QCOMPARE(stored("select 上期抄见 from yh_dbdf"), Decimal(100));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 = 0"), 1);
    reading = 150;
    QCOMPARE(save("01001000101", "", reading, 0).consumption, Decimal(50));
    QCOMPARE(stored("select 合计电量 from yh_dbdf"), Decimal(50));
}

void tst_cycle_logic::moveKeepsWhatTheMonthRead_data()
{
    QTest::addColumn<int>("carried");         // the row's 换表电量 from the last period
    QTest::addColumn<bool>("read");           // read at 150 (from 100) before the move
    QTest::addColumn<bool>("replaced");       // the meter replaced after the reading (at 170, new start 0)
    QTest::addColumn<bool>("reinitialised");  // the new number re-initialised in the month
    QTest::addColumn<int>("retyped");         // the reading typed again then
    QTest::addColumn<int>("billed");          // the month's total then
    QTest::addColumn<int>("nextMonth");       // the 换表电量 of the next period's row
    QTest::newRow("read") << 0 << true << false << true << 150 << 50 << 0;
    QTest::newRow("read, with last month's carry") << 7 << true << false << true << 150 << 57 << 0;
    QTest::newRow("read, then replaced") << 0 << true << true << true << 0 << 50 << 20;
    QTest::newRow("last month's carry, not read") << 30 << false << false << true << 100 << 30 << 0;
    QTest::newRow("last month's carry, no re-initialisation") << 30 << false << false << false << 0 << 0 << 30;
}

// The month's reading and carry are billed under the number the customer
// moves to: the move leaves the meter where the month began and keeps what
// the rows carried beyond the register apart with the meter, so a
// re-initialisation of the new number bills it this month (the same reading
// giving the same consumption) and the next period nothing of it again;
// without one, the next period bills it.
void tst_cycle_logic::moveKeepsWhatTheMonthRead()
{
    QFETCH(int, carried);
    QFETCH(bool, read);
    QFETCH(bool, replaced);
    QFETCH(bool, reinitialised);
    QFETCH(int, retyped);
    QFETCH(int, billed);
    QFETCH(int, nextMonth);
    QSqlDatabase db = m_db->db();
    insertRow<Districts>({{Districts::code, "01002"}, {Districts::name, QStringLiteral("二台区")},
                          {Districts::line, QStringLiteral("01")}});
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"换表电量", carried}});
    Decimal reading = 150;
    if (read) QCOMPARE(save("01001000101", "", reading, 0).consumption, Decimal(50));
    if (replaced)
        ReplaceMeter(db, "01001000101", {Decimal(170), {}, {}}, "甲", [](QSqlDatabase d) {
            Sql::exec(d, "update yh_jbxx_db set 电表初值 = 0");
        }, Period::fromText("202403"));
    QCOMPARE(MoveCustomer(db, "010010001", "01002", {}, Period::fromText("202403")), QStringLiteral("010020001"));
    QCOMPARE(count("select count(*) from yh_dbdf"), 0);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = '01002000101'"), Decimal(replaced ? 0 : 100));

    if (reinitialised) {
        Cycle::ReinitialiseCustomer(db, CustomerNumber::fromStored(u"010020001"), Period::fromText("202403"));
        reading = retyped;
        save("01002000101", "", reading, 0);
        QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = '01002000101'"), Decimal(billed));
    }
    // The next period seeds the new number's row from the meter record.
    QCOMPARE(int(Cycle::InitialisePeriod(db).outcome), int(Cycle::InitOutcome::Done));
    QCOMPARE(stored("select 换表电量 from yh_dbdf where 电表编号 = '01002000101'"), Decimal(nextMonth));
    QCOMPARE(figures("select 用电量, 移户电量 from yh_jbxx_db"), (QList<Decimal>{0, 0}));
}

// A row already read: the corrected previous reading gives its consumption
// anew (the multiplier and the carry as the save counts them); one above
// the reading is refused.
void tst_cycle_logic::previousReadingCorrectedOnARowRead()
{
    QSqlDatabase db = m_db->db();
    customer("010010001");
    meter({.number = "01001000101", .multiplier = 2});
    row("01001000101", "", {{"倍率", 2}, {"换表电量", 3}});
    Decimal reading = 130;
    QCOMPARE(save("01001000101", "", reading, 0).consumption, Decimal(60));
    Cycle::correctPreviousReading(db, Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(db, rowKey("01001000101")), 120,
                                  "一号机", "甲");
    QCOMPARE(figures("select 上期抄见, 本期抄见, 用电量, 合计电量 from yh_dbdf"),
             (QList<Decimal>{120, 130, 20, 23}));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(130));
    try {
        Cycle::correctPreviousReading(db, Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(db, rowKey("01001000101")), 140,
                                      "一号机", "甲");
        QFAIL("a previous reading above the reading stored");
    } catch (const SaveRefused& e) {
        QCOMPARE(e.message(), Cycle::kPreviousAboveCurrent);
    }
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(20));
    QCOMPARE(count("select count(*) from czrz where 操作内容 like '修改上期抄见%'"), 1);
}

// The operator corrects the previous reading of a row seen unread while
// another workstation saves its reading: the correction waits and is
// refused, the saved reading keeps its consumption.
void tst_cycle_logic::previousReadingCorrectionAfterASaveElsewhereIsRefused()
{
    QSqlDatabase db = m_db->db();
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "");
    const Cycle::ReadingSeen seen = *Cycle::readingSeen(db, rowKey("01001000101"));
    std::optional<Transaction> mine(std::in_place, db);
    Decimal reading = 130;
    Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000101"), seen, reading, 0, asked());
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) { Cycle::correctPreviousReading(odb, Period::fromText("202403"), rowKey("01001000101"), seen, 120, "二号机", "乙"); },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, StaleData::defaultSentence());
    QCOMPARE(figures("select 上期抄见, 本期抄见, 用电量 from yh_dbdf"), (QList<Decimal>{100, 130, 30}));
}

// Two workstations log a verdict on one row at once: the second waits for
// the first and takes its place; the month keeps one verdict, the latest.
void tst_cycle_logic::twoPlausibilityChecksOfOneRow()
{
    QSqlDatabase db = m_db->db();
    customer("010010001");
    meter({.number = "01001000101"});
    row("01001000101", "", {{"合计电量", 120}});
    {
        Transaction tx(db);
        history(History::tableForWriting(db, History::Kind::Readings, Period(2024, 2)), "202402", 100);
        tx.commit();
    }
    const Cycle::ReadingLimits limits{15, 50, 50, 50};
    std::optional<Transaction> mine(std::in_place, db);
    QVERIFY(Cycle::PlausibilityCheck(db, rowKey("01001000101"), Period::fromText("202403"), limits, "甲", [](const QString&) { return true; }));
    bool questioned = false;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            questioned = Cycle::PlausibilityCheck(odb, rowKey("01001000101"), Period::fromText("202403"), limits, "乙",
                                             [](const QString&) { return false; });
        },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, QString());
    QVERIFY(questioned);
    QCOMPARE(Sql::rows(db, "select 结论, 操作员 from hmd"), (QList<QVariantList>{{"异常", "乙"}}));
}

// A sub-meter's reading saved, not yet committed, while the master meter's
// reading is saved elsewhere: the master waits for it and subtracts it.
void tst_cycle_logic::masterReadingWaitsForASubMeterSave()
{
    QSqlDatabase db = m_db->db();
    customer("010010001");
    meter({.number = "01001000101", .parent = "母表"});
    meter({.number = "01001000102", .parent = "子表"});
    row("01001000101", "", {{"是否子母表", "母表"}, {"上期抄见", 1000}});
    row("01001000102", "", {{"是否子母表", "子表"}, {"母表编号", "01001000101"}});
    const Cycle::ReadingSeen masterSeen = *Cycle::readingSeen(db, rowKey("01001000101"));
    std::optional<Transaction> mine(std::in_place, db);
    Decimal reading = 140;
    Cycle::SaveMeterReading(db, Period::fromText("202403"), rowKey("01001000102"), *Cycle::readingSeen(db, rowKey("01001000102")), reading, 0,
                            asked());
    Cycle::ReadingSaved master;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            Cycle::ReadingAnswers yes;
            yes.subMetersRead = [] { return true; };
            Decimal typed = 1100;
            master = Cycle::SaveMeterReading(odb, Period::fromText("202403"), rowKey("01001000101"), masterSeen, typed, 0, yes);
        },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(master.consumption, Decimal(100));
    QCOMPARE(master.adjustment, Decimal(-40));
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = '01001000101'"), Decimal(60));
}

// Two workstations type a district's transformer loss over the same figures:
// the second is refused, the first stays.
void tst_cycle_logic::districtLossTypedOverAnothersIsRefused()
{
    QSqlDatabase db = m_db->db();
    insertRow<DistrictMonths>({{DistrictMonths::period, "202403"}, {DistrictMonths::meter, "010011"},
                               {DistrictMonths::activeLoss, 0}, {DistrictMonths::reactiveLoss, 0}});
    std::optional<Transaction> mine(std::in_place, db);
    Cycle::saveDistrictLoss(db, Period::fromText("202403"), DistrictMeterNumber::fromStored(u"010011"), {}, {5, 1});
    const QString failure = whileOtherWorkstationWaits(
        *m_db, [](QSqlDatabase odb) { Cycle::saveDistrictLoss(odb, Period::fromText("202403"), DistrictMeterNumber::fromStored(u"010011"), {}, {7, 2}); },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, StaleData::defaultSentence());
    QCOMPARE(figures("select 有功变损, 无功变损 from tq_db_ds"), (QList<Decimal>{5, 1}));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tst_cycle_logic t;
    try {
        return QTest::qExec(&t, argc, argv);
    } catch (const DbError& e) {
        qCritical("%s", qPrintable(e.message() + " | " + e.statement()));
        return 1;
    }
}
#include "tst_cycle_logic.moc"
