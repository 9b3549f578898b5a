// The statistics build, the classified build, the fee summaries and what the
// loss reports make of the statistics tables, against a real database.
#include "ClassifiedBuild.h"
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "Dialect.h"
#include "FeeSummary.h"
#include "IndustryClasses.h"
#include "LossReports.h"
#include "NumberText.h"
#include "PeriodGuard.h"
#include "RowInserter.h"
#include "StatisticsBuild.h"
#include "StatsFixture.h"
#include "Sql.h"
#include <QAtomicInt>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QThread>
#include <memory>
#include <thread>

using namespace StatsFixture;

namespace {
// Reads a whole result as texts, so a test can compare it with a literal list. A NULL becomes an
// empty string here; tests that must tell the two apart ask for "is null" in their SQL.
QList<QStringList> table(const QString& sql, const QVariantList& binds = {})
{
    QList<QStringList> out;
    QSqlQuery q = Sql::run(sql, binds);
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
        out << r;
    }
    return out;
}
// Returns the first column of the first row as a decimal's text. A query without a row gives
// "none", which cannot be mistaken for a figure of 0.
QString dec(const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q = Sql::run(sql, binds);
    return q.next() ? Sql::decimal(q, 0).toString() : QStringLiteral("none");
}
// Moves a table out of the way so that a build fails in the middle, and back again. Names cannot
// be bound as parameters, so they are put into the statement's text.
void renameTable(const QString& from, const QString& to)
{
    Sql::exec(QStringLiteral("alter table %1 rename to %2").arg(from, to));
}
}

// Each test fills a new database from a shared fixture, runs one of the builds and reads the
// result either from the tables or as the texts a report would show. Besides the figures, the
// tests hold the builds to three rules: a build that fails changes nothing, a second run replaces
// rows instead of adding to them, and a build waits for another that is still running.
class tst_stats_logic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buildWritesEveryDistrict();
    void bothLossReportsSellTheSameEnergy();
    void ratiosAreRoundedOnce();
    void aClosedMonthIsNeverBuiltAgain();
    void rebuildReplacesThePeriodOnly();
    void failedBuildLeavesTablesAsTheyWere();
    void secondWorkstationWaitsForTheBuild();
    void computedRowsGoInWhole();

    void classifiedReport();
    void classifiedReportOfAnotherLevel();
    void classifiedReportOfNoLevel();
    void lineWithoutSupplyRowShiftsNothing();
    void irrigationBandsAndSplitItems();
    void aNegativeClassSumShowsZero();

    void feeSummaries();
    void failedFeeBuildKeepsSummaries();
    void feeSummaryWithoutTypesShowsTheBillsTariffs();

    void districtLossReport();
    void chartMonths_data();
    void chartMonths();
    void assessment();
    void assessmentListsEveryDistrict_data();
    void assessmentListsEveryDistrict();
    void transformerTypes_data();
    void transformerTypes();
    void peakValley();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

// Every test gets its own database, so rows or renamed tables left by one cannot reach the next.
// cleanup() takes the two objects down in the reverse order.
void tst_stats_logic::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
}

void tst_stats_logic::cleanup()
{
    m_prompt.reset();
    m_db.reset();
}

void tst_stats_logic::buildWritesEveryDistrict()
{
    districts();
    // A row whose meter number begins with no district counts nowhere.
    insertRow("yh_dbdf", {"电表编号", "电价号", "峰平谷", "合计电量", "电费合计"}, {"09009000101", "21", "", 70, 35});
    Statistics::buildStatistics(m_db->db());
    QCOMPARE(table("select 台区编号, 日期 from tj_tqxsb order by 台区编号").size(), 4);
    QCOMPARE(GetScalar("select count(*) from tj_dldftjb").toInt(), 4);
    // 01001: 1000 supplied; sold 790 + 110; transformer loss 10.
    QCOMPARE(dec("select 售电量 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("900"));
    QCOMPARE(dec("select 损失电量 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("100"));
    // The first rate is the loss over the supply, 100 / 1000 = 0.1. The second takes the
    // transformer loss off the divisor: 100 / (1000 - 10) = 0.10101, stored as 0.101.
    QCOMPARE(dec("select 线损 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("0.1"));
    QCOMPARE(dec("select 线变损 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("0.101"));
    QCOMPARE(dec("select 供电量 from tj_tqxsb where 台区编号='01002'"), QStringLiteral("520"));
    // A district whose total meter was not read: no rates (no divisor), the
    // build goes on.
    QCOMPARE(GetScalar("select count(*) from tj_tqxsb where 台区编号='01003' and 线损 is null and 线变损 is null").toInt(),
             1);
    QCOMPARE(dec("select 总表电量 from tj_dldftjb where 台区编号='01003'"), QStringLiteral("0"));

    // One row for the district, with the transformer type 04 and its 2 customers. The energies
    // checked next, 790 for lighting and 110 for industry, add up to the 900 sold.
    QCOMPARE(table("select 变压器类型, 户数 from tj_dldftjb where 台区编号='01001'"),
             (QList<QStringList>{{"04", "2"}}));
    QCOMPARE(dec("select 电量照明 from tj_dldftjb where 台区编号='01001'"), QStringLiteral("790"));
    QCOMPARE(dec("select 电量工业 from tj_dldftjb where 台区编号='01001'"), QStringLiteral("110"));
    QCOMPARE(dec("select 电费合计 from tj_dldftjb where 台区编号='01001'"), QStringLiteral("455"));
    QCOMPARE(dec("select 电量农灌 from tj_dldftjb where 台区编号='01002'"), QStringLiteral("450"));

    // Only the time-of-use customer has a peak and valley row.
    QCOMPARE(table("select 用户, 日期 from tj_fgdjtj"), (QList<QStringList>{{"010010002 红星厂", kPeriod}}));
    QCOMPARE(dec("select 金额工业高峰 from tj_fgdjtj"), QStringLiteral("20"));
    QCOMPARE(dec("select 电量工业低谷 from tj_fgdjtj"), QStringLiteral("20"));
    QCOMPARE(dec("select 电量工业正常 from tj_fgdjtj"), QStringLiteral("60"));
    QCOMPARE(dec("select 力率 from tj_fgdjtj"), QStringLiteral("2"));
}

// One fixture, both reports: tj_tqxsb.售电量 and tj_dldftjb.电量合计 are the
// same figure, total-meter readings of another month and reactive rows left
// out.
void tst_stats_logic::bothLossReportsSellTheSameEnergy()
{
    districts();
    // A reading of the same total meter for another month. If it were counted, the supply of 01001
    // would be 1777 instead of 1000.
    insertRow("tq_db_ds", {"年月", "台区电表编号", "有功用电量"}, {"200308", "010011", 777});
    // A reactive row, with tariff 0. If it were counted, the district would have sold 1200 instead
    // of 900, and its transformer loss would be 40 instead of 10.
    insertRow("yh_dbdf", {"电表编号", "电价号", "峰平谷", "合计电量", "变损电量", "电费合计"},
              {"01001000102", "0", "", 300, 30, 0});
    Statistics::buildStatistics(m_db->db());
    QCOMPARE(dec("select 供电量 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("1000"));
    QCOMPARE(dec("select 总表电量 from tj_dldftjb where 台区编号='01001'"), QStringLiteral("1000"));
    QCOMPARE(dec("select 售电量 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("900"));
    QCOMPARE(dec("select 变损 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("10"));
    // District 01003, whose total meter was not read, is compared too: the energy sold does not
    // depend on a reading of the supply.
    for (const QString& district : {QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("01003")})
        QCOMPARE(dec(QStringLiteral("select 电量合计 from tj_dldftjb where 台区编号='%1'").arg(district)),
                 dec(QStringLiteral("select 售电量 from tj_tqxsb where 台区编号='%1'").arg(district)));
    // So the two reports name the same loss: 100 kWh, 10 %.
    QCOMPARE(Sheet::texts(LossReports::districtLossRows(m_db->db(), "01", Period::fromText(kPeriod))).first().mid(4, 2),
             (QStringList{"100", "10%"}));
    // The assessment row has 20 cells; from index 18 on stand the lost energy and its rate. Here
    // the rate is 10 without a percent sign, where the other report writes 10%.
    QCOMPARE(Sheet::texts(LossReports::assessmentRows(m_db->db(), Period::fromText(kPeriod), "04")).first().mid(18), (QStringList{"100", "10"}));
}

void tst_stats_logic::ratiosAreRoundedOnce()
{
    // 3,312 / 42,272 = 0.078349…: 7.83 %, not 0.078350 → 0.0784.
    QCOMPARE(Statistics::ratio(Decimal(3312), Decimal(42272))->toString(), QStringLiteral("0.0783"));
    // The percentage is worked out from the two energies, not from the ratio already rounded to
    // four places, so rounding happens once.
    QCOMPARE(NumberText::percentText(Decimal(3312), Decimal(42272)), QStringLiteral("7.83"));
    QCOMPARE(NumberText::percent(Decimal(3312), Decimal(42272), 2)->toString(), QStringLiteral("7.83"));
    // No divisor, or a negative one: no figure.
    QVERIFY(!Statistics::ratio(Decimal(290), Decimal(0) - Decimal(235)));
    QVERIFY(!Statistics::ratio(Decimal(290), Decimal()));
    QCOMPARE(NumberText::percentText(Decimal(5), Decimal(-3)), QString());
    // Built: the district's rate from its own energies.
    districts();
    // The rate is now made by a build. The changed meter sells 42,272 - 3,312 - 110 = 38,850 and
    // the other one 110, together 38,960. That leaves 3,312 of 42,272 lost, the same pair of
    // figures as above.
    Sql::exec("update tq_db_ds set 有功用电量 = ? where 台区电表编号 = '010011'", {Decimal(42272).toVariant()});
    Sql::exec("update yh_dbdf set 合计电量 = ?, 变损电量 = 0 where 电表编号 = '01001000101'",
              {Decimal(42272 - 3312 - 110).toVariant()});
    Statistics::buildStatistics(m_db->db());
    QCOMPARE(dec("select 线损 from tj_tqxsb where 台区编号='01001'"), QStringLiteral("0.0783"));
    // The report shows 7.83%, which agrees with the stored 0.0783.
    QCOMPARE(Sheet::texts(LossReports::districtLossRows(m_db->db(), "01", Period::fromText(kPeriod))).first()[5], QStringLiteral("7.83%"));
}

// A session opened before another workstation's month close builds nothing:
// the closed month's figures stay, and the build names the change.
void tst_stats_logic::aClosedMonthIsNeverBuiltAgain()
{
    districts();
    // A figure that no build would compute from the fixture, so an overwritten or deleted row is
    // easy to notice.
    insertRow("tj_hyfl", {"营业期", "行业编号", "本月用电量", "分类用电量"}, {kPeriod, "07", 1234, 1234});
    // The database's month moves on while the caller below still passes the old period. The build
    // compares the two and throws PeriodChanged before it touches the old rows.
    Sql::exec("update zd_gds set 营业期 = '200310'");
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, IndustryClasses::BuildIndustryClassTable(m_db->db(), Period::fromText(kPeriod), "城关"));
    QCOMPARE(dec(QStringLiteral("select 本月用电量 from tj_hyfl where 营业期='%1' and 行业编号='07'").arg(kPeriod)),
             QStringLiteral("1234"));
    // The statistics build takes the database's month, never the closed one.
    Statistics::buildStatistics(m_db->db());
    QCOMPARE(table("select distinct 日期 from tj_tqxsb"), (QList<QStringList>{{"200310"}}));
}

void tst_stats_logic::rebuildReplacesThePeriodOnly()
{
    districts();
    // Rows of an earlier month in two tables that the build treats differently; the checks after
    // the second build show which of them survives.
    insertRow("tj_tqxsb", {"台区编号", "供电量", "日期"}, {"01001", 77, "200308"});
    insertRow("tj_fgdjtj", {"用户", "日期"}, {"010099999旧户", "200308"});
    Statistics::buildStatistics(m_db->db());
    // The reading changes between the builds, so the second one has to replace the 1000 with 1100.
    // Keeping the first build's rows would not pass.
    Sql::exec("update tq_db_ds set 有功用电量=? where 台区电表编号='010011'", {Decimal(1100).toVariant()});
    Statistics::buildStatistics(m_db->db());
    // Four rows for the period after two builds, not eight, and the row of 200308 is still there.
    QCOMPARE(table("select 日期, count(*) from tj_tqxsb group by 日期 order by 日期"),
             (QList<QStringList>{{"200308", "1"}, {kPeriod, "4"}}));
    QCOMPARE(dec("select 供电量 from tj_tqxsb where 台区编号='01001' and 日期=?", {kPeriod}), QStringLiteral("1100"));
    QCOMPARE(table("select count(*) from tj_dldftjb"), (QList<QStringList>{{"4"}}));
    // tj_fgdjtj keeps no earlier months: the row of 200308 is gone, unlike the one in tj_tqxsb.
    QCOMPARE(table("select 用户 from tj_fgdjtj"), (QList<QStringList>{{"010010002 红星厂"}}));
    // The periods are listed once each and the oldest comes first.
    QCOMPARE(LossReports::lossPeriods(m_db->db()), (QList<Period>{Period(2003, 8), Period::fromText(kPeriod)}));
}

void tst_stats_logic::failedBuildLeavesTablesAsTheyWere()
{
    districts();
    Statistics::buildStatistics(m_db->db());
    const auto before = table("select * from tj_tqxsb order by 台区编号");
    // With the new reading, rows written by the failing build would differ from the first build's
    // rows. Without this change, a build that was left half done could pass unnoticed.
    Sql::exec("update tq_db_ds set 有功用电量=? where 台区电表编号='010011'", {Decimal(1100).toVariant()});
    // The bills' table is missing during the second build, which therefore ends in a DbError. The
    // comparison with the rows read before then shows that nothing of it was kept.
    renameTable("yh_dbdf", "yh_dbdf_away");
    QVERIFY_THROWS_EXCEPTION(DbError, Statistics::buildStatistics(m_db->db()));
    renameTable("yh_dbdf_away", "yh_dbdf");
    QCOMPARE(table("select * from tj_tqxsb order by 台区编号"), before);
    QCOMPARE(table("select count(*) from tj_fgdjtj"), (QList<QStringList>{{"1"}}));
}

// One workstation's build holds the tables; the other's waits and then
// replaces the rows, so each district has one row.
void tst_stats_logic::secondWorkstationWaitsForTheBuild()
{
    districts();
    QSqlDatabase db = m_db->db();
    // This side plays the first workstation: it opens the transaction itself, takes the lock and
    // runs tjbb(), which leaves the commit to the caller. Until the commit below, the other build
    // has to wait for the table.
    auto mine = std::make_unique<Transaction>(db);
    Dialect::lockTable(db, QStringLiteral("tj_tqxsb"));
    Statistics::tjbb(db);
    // The flag is set in the other workstation's function and read in this one's while both are
    // under way, so it is atomic.
    QAtomicInt done;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            Statistics::buildStatistics(odb);
            done.storeRelease(1);
        },
        [&] {
            // The other build may not have finished while the lock is held. The commit releases
            // it, and only then can that build go on.
            QCOMPARE(done.loadAcquire(), 0);
            mine->commit();
        });
    // whileOtherWorkstationWaits() returns what went wrong as text, so an empty text means that
    // the second build ended without an error.
    QCOMPARE(failure, QString());
    // Both builds wrote the same four districts. Eight rows would mean that the second one did not
    // see the rows of the first when it removed the old ones.
    QCOMPARE(table("select count(*) from tj_tqxsb"), (QList<QStringList>{{"4"}}));
    QCOMPARE(table("select count(*) from tj_dldftjb"), (QList<QStringList>{{"4"}}));
}

// A build's rows, more than one statement takes on either engine, go in
// with their amounts, counts, texts and empty figures as they were given; a
// text for a number column is refused.
void tst_stats_logic::computedRowsGoInWhole()
{
    QSqlDatabase db = m_db->db();
    Sql::exec("delete from tj_tqxsb");
    const QStringList columns{"台区编号", "供电量", "售电量", "线损", "日期"};
    {
        RowInserter out(db, "tj_tqxsb", columns);
        // 2500 rows of five values. The names hold double quotes and a Chinese character to test
        // the quoting, the amounts include negative decimals, and each odd row has no 线损.
        for (int i = 0; i < 2500; ++i)
            out.add({QStringLiteral("T%1 \"引\"").arg(i, 4, 10, QLatin1Char('0')), Decimal(i).toVariant(),
                     (*Decimal::parse(u"-0.125") * Decimal(i)).toVariant(), i % 2 ? QVariant() : Decimal(i % 7).toVariant(),
                     QStringLiteral("202404")});
        // flush() writes the rows still waiting in the inserter, so it has to come before the
        // table is counted.
        out.flush();
    }
    QCOMPARE(GetScalar("select count(*) from tj_tqxsb").toInt(), 2500);
    // One row from the middle is checked: 2222 × -0.125 = -277.75, and 2222 % 7 = 3. Its number is
    // even, so it has a 线损.
    const auto row = Sql::rows(db, "select 供电量, 售电量, 线损 from tj_tqxsb where 台区编号 = ?", {QStringLiteral("T2222 \"引\"")});
    QCOMPARE(row.size(), 1);
    QCOMPARE(Decimal::fromStored(row[0][0]), Decimal(2222));
    QCOMPARE(Decimal::fromStored(row[0][1]), *Decimal::parse(u"-277.75"));
    QCOMPARE(Decimal::fromStored(row[0][2]), Decimal(2222 % 7));
    // Half of the rows were given no 线损. They must be stored as NULL, not as 0, which some of the
    // even rows really have.
    QCOMPARE(GetScalar("select count(*) from tj_tqxsb where 线损 is null").toInt(), 1250);

    RowInserter refused(db, "tj_tqxsb", columns);
    // The text "12" looks like a number but is passed as a string for the number column 供电量. The
    // refusal comes from add(), before anything is flushed.
    QVERIFY_THROWS_EXCEPTION(DbError, refused.add({"T9", "12", Decimal(1).toVariant(), QVariant(), "202404"}));
}

void tst_stats_logic::classifiedReport()
{
    lines();
    // Starts at -1, so the later comparison with 100 also shows that the progress function was
    // called at all.
    int last = -1;
    // The level is given once with spaces around it and once without. Together the two builds must
    // leave a single set of six rows.
    Classified::BuildClassifiedTable(m_db->db(), " 0.4KV ", [&](int p) { last = p; });
    Classified::BuildClassifiedTable(m_db->db(), "0.4KV");
    QCOMPARE(last, 100);
    const auto rows = Sheet::texts(Classified::classifiedRows(m_db->db(), "0.4KV"));
    const QList<QStringList> expected{
        {"本月", "一线", "1000", "400", "160", "", "", "", "", "100", "", "", "700", "30", "340", "10", "350", "0.5"},
        {"本月", "二线", "500", "", "", "", "", "", "", "", "200", "", "200", "60", "60", "", "60", "0.3"},
        {"本月", "合  计", "1500", "400", "160", "", "", "", "", "100", "200", "", "900", "40", "400", "10", "410", "0.46"},
        {"累计", "一线", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
        {"累计", "二线", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
        {"累计", "合  计", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}};
    QCOMPARE(rows, expected);
}

// The result table holds one level at a time: after the build for 10KV, asking for 0.4KV gives no
// rows at all, not even a total.
void tst_stats_logic::classifiedReportOfAnotherLevel()
{
    lines();
    Classified::BuildClassifiedTable(m_db->db(), "0.4KV");
    Classified::BuildClassifiedTable(m_db->db(), "10KV");
    QVERIFY(Sheet::texts(Classified::classifiedRows(m_db->db(), "0.4KV")).isEmpty());
    const auto rows = Sheet::texts(Classified::classifiedRows(m_db->db(), "10KV"));
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0].mid(6, 1), QStringList{"300"}); // 工业用电d
    QCOMPARE(rows[0][12], QStringLiteral("300"));
}

// The empty level holds the rows of customers without a level and those
// whose customer is missing; a level's build never counts them.
void tst_stats_logic::classifiedReportOfNoLevel()
{
    lines();
    // An empty QVariant is stored as NULL, so this customer exists but has no voltage level. The
    // first nine digits of the meter number 01001000601 below are the customer's number.
    insertRow("yh_jbxx_yh", {"用户编号", "供电电压"}, {"010010006", QVariant()});
    const QStringList cols{"电表编号", "线路编号", "电价号", "定比定量标志", "用电量", "合计电量", "峰平谷"};
    insertRow("yh_dbdf", cols, {"01001000601", "02", "25", "1", 40, 40, ""});
    insertRow("yh_dbdf", cols, {"01001000701", "02", "25", "1", 5, 5, ""}); // no customer 010010007
    Classified::BuildClassifiedTable(m_db->db(), "");
    const auto rows = Sheet::texts(Classified::classifiedRows(m_db->db(), ""));
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0][12], QString());                        // 一线: none of them
    // 40 from the customer without a level and 5 from the meter without a customer.
    QCOMPARE(rows[1][6], QStringLiteral("45"));              // 二线, 工业用电
    QCOMPARE(rows[1][12], QStringLiteral("45"));
    Classified::BuildClassifiedTable(m_db->db(), "0.4KV");
    // The same 200 as in classifiedReport(): the extra 45 kWh stay out of a named level.
    QCOMPARE(Sheet::texts(Classified::classifiedRows(m_db->db(), "0.4KV"))[1][12], QStringLiteral("200"));
}

// Lines and their supply rows pair by meter number, not by position.
void tst_stats_logic::lineWithoutSupplyRowShiftsNothing()
{
    lines();
    // Takes away the supply of the first line only. If lines and supplies were paired by position,
    // the 500 of the second line would move up to the first.
    Sql::exec("delete from xl_db_ds where 线路电表编号='011'");
    Classified::BuildClassifiedTable(m_db->db(), "0.4KV");
    const auto rows = Sheet::texts(Classified::classifiedRows(m_db->db(), "0.4KV"));
    QCOMPARE(rows[0][2], QString());  // 一线: no supply
    QCOMPARE(rows[0][13], QString()); // and no loss rate
    QCOMPARE(rows[1][2], QStringLiteral("500"));
    QCOMPARE(rows[1][13], QStringLiteral("60"));
}

void tst_stats_logic::irrigationBandsAndSplitItems()
{
    lines();
    const QStringList cols{"电表编号", "线路编号", "电价号", "定比定量标志", "用电量", "合计电量", "峰平谷"};
    int n = 6;
    // Heads on both sides of a band's limit: 100 still counts in the lower band, 101 in the next.
    // The energies, 1000 and 1010, differ so that a swap would show.
    for (int head : {100, 101}) {
        const QString meter = QStringLiteral("010010001%1").arg(n++, 2, 10, QLatin1Char('0'));
        insertRow("yh_jbxx_db", {"电表编号", "扬程高度"}, {meter, head});
        insertRow("yh_dbdf", cols, {meter, "02", "36", "3", 10 * head, 10 * head, ""});
    }
    // A fixed-quantity meter of tariff 21 counts in the total only.
    insertRow("yh_dbdf", cols, {"01001000108", "02", "21", "3", 70, 70, ""});
    Classified::BuildClassifiedTable(m_db->db(), "0.4KV");
    const auto rows = Sheet::texts(Classified::classifiedRows(m_db->db(), "0.4KV"));
    // The lower band is the fixture's 200 + 1000 = 1200, the upper one 1010. The total is 200 +
    // 1000 + 1010 + 70 = 2280, with the fixed-quantity meter in it.
    QCOMPARE(rows[1].mid(9, 4), (QStringList{"", "1200", "1010", "2280"}));
    // The 70 kWh have the lighting tariff 21 but do not appear in the lighting class.
    QCOMPARE(rows[1][3], QString());
    QCOMPARE(rows[0][4], QStringLiteral("160")); // 0.3 + 0.5 of 200
}

// Customers of class 居民照明 whose adjustments take more than they used:
// the class shows 0 while the line's total keeps the negative figure.
void tst_stats_logic::aNegativeClassSumShowsZero()
{
    lines();
    // The customer used nothing and has an adjustment of -500, which is more than the 400 kWh of
    // the others in the class. A class figure of 0 appears as an empty text, as elsewhere on this
    // sheet.
    insertRow("yh_dbdf", {"电表编号", "线路编号", "电价号", "定比定量标志", "用电量", "加减电量", "合计电量", "峰平谷"},
              {"01001000102", "01", "21", "1", 0, -500, -500, ""});
    Classified::BuildClassifiedTable(m_db->db(), "0.4KV");
    const auto rows = Sheet::texts(Classified::classifiedRows(m_db->db(), "0.4KV"));
    QCOMPARE(rows[0][3], QString()); // 居民照明d: 400 − 500 below 0
    QCOMPARE(rows[0][12], QStringLiteral("200")); // 700 − 500
}

void tst_stats_logic::feeSummaries()
{
    feeFixture();
    FeeSummary::BuildFeeSummary(m_db->db());
    // A second build in a row: had it added to the first, every figure below would be doubled.
    FeeSummary::BuildFeeSummary(m_db->db());
    // 工业 and 工业二 have the same price, 0.6, so both show the same 200 kWh. The total adds the rows
    // as they stand: 100 + 200 + 200 = 500.
    QCOMPARE(Sheet::texts(FeeSummary::summaryRows(m_db->db(), true)),
             (QList<QStringList>{{"居民生活", "0.5", "100", "50", "3", "53"},
                                 {"工业", "0.6", "200", "120", "", "120"},
                                 {"工业二", "0.6", "200", "120", "", "120"},
                                 {"合 计", "", "500", "290", "3", "293"}}));
    // A power-factor item carries the factor where a price stands: when it
    // equals a type's price it is still no energy of that type.
    Sql::exec("update yh_dbfp set 项目2 = '力率电费', 电量2 = 0, 单价2 = ?, 金额2 = ? where 电表编号 = '01001000101'",
              {Decimal::parse(QStringLiteral("0.5"))->toVariant(), Decimal(7).toVariant()});
    FeeSummary::BuildFeeSummary(m_db->db());
    QCOMPARE(Sheet::texts(FeeSummary::summaryRows(m_db->db(), true)).first(), (QStringList{"居民生活", "0.5", "100", "50", "3", "53"}));
    // With false the types are still listed, but only one of them has figures, so the total
    // repeats that row.
    QCOMPARE(Sheet::texts(FeeSummary::summaryRows(m_db->db(), false)),
             (QList<QStringList>{{"居民生活", "0.5", "100", "50", "3", "53"},
                                 {"工业", "0.6", "", "", "", ""},
                                 {"工业二", "0.6", "", "", "", ""},
                                 {"合 计", "", "100", "50", "3", "53"}}));
}

// A new office has no statistical types: its bills are summed under the
// tariffs they carry, and the total counts every bill once.
void tst_stats_logic::feeSummaryWithoutTypesShowsTheBillsTariffs()
{
    feeFixture();
    Sql::exec("delete from zd_tjdjlx");
    // A bill whose 记账标志 is 0. With true it is counted, 100 + 120 = 220 kWh at 0.5; with false it
    // is left out and the total stays at 100.
    insertRow("yh_dbfp", {"电表编号", "项目1", "电量1", "单价1", "金额1", "合计金额", "记账标志", "电价a"},
              {"01001000301", "居民照明", 120, "0.5", 60, 60, 0, "0.5"});
    // A line that was never priced adds to no type.
    insertRow("yh_dbfp", {"电表编号", "合计金额"}, {"01001000401", 0});
    FeeSummary::BuildFeeSummary(m_db->db());
    // Without types there is one row for each price. The 200 kWh at 0.6 now appear once, so the
    // total is 420, where the two industrial types would have counted them twice.
    QCOMPARE(Sheet::texts(FeeSummary::summaryRows(m_db->db(), true)),
             (QList<QStringList>{{"电度电费", "0.5", "220", "110", "3", "113"},
                                 {"电度电费", "0.6", "200", "120", "", "120"},
                                 {"合 计", "", "420", "230", "3", "233"}}));
    QCOMPARE(Sheet::texts(FeeSummary::summaryRows(m_db->db(), false)).last(), (QStringList{"合 计", "", "100", "50", "3", "53"}));
}

// The summaries are read before and after a build that cannot find the bills. Equal rows show that
// the old summaries were not cleared before the failure.
void tst_stats_logic::failedFeeBuildKeepsSummaries()
{
    feeFixture();
    FeeSummary::BuildFeeSummary(m_db->db());
    const auto before = Sheet::texts(FeeSummary::summaryRows(m_db->db(), true));
    renameTable("yh_dbfp", "yh_dbfp_away");
    QVERIFY_THROWS_EXCEPTION(DbError, FeeSummary::BuildFeeSummary(m_db->db()));
    renameTable("yh_dbfp_away", "yh_dbfp");
    QCOMPARE(Sheet::texts(FeeSummary::summaryRows(m_db->db(), true)), before);
}

void tst_stats_logic::districtLossReport()
{
    office();
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号台区"});
    const QStringList cols{"台区编号", "供电量", "售电量", "变损", "损失电量", "线损", "线变损", "日期"};
    // Besides two ordinary districts there is one row for each reason to be left out: 01004 has no
    // supply, 01005 no loss, 02001 belongs to another office, and the last row to another month.
    for (const QVariantList& r : QList<QVariantList>{{"01001", 1000, 900, 10, 100, "0.1", "0.101", kPeriod},
                                                     {"01009", 520, 450, 0, 70, "0.0523", "0.0523", kPeriod},
                                                     {"01004", 0, 0, 0, 0, 0, 0, kPeriod},
                                                     {"01005", 300, 300, 0, 0, 0, 0, kPeriod},
                                                     {"02001", 100, 50, 0, 50, "0.5", "0.5", kPeriod},
                                                     {"01001", 800, 700, 0, 100, "0.125", "0.125", "200308"}})
        insertRow("tj_tqxsb", cols, r);
    // 01009 has no name in zd_tq_byq and shows 0 in its place. The total covers just the two
    // listed districts: 170 / 1520 is 11.18 %, written as a whole 11%, and 170 / 1510 also rounds
    // to 11%.
    QCOMPARE(Sheet::texts(LossReports::districtLossRows(m_db->db(), "01", Period::fromText(kPeriod))),
             (QList<QStringList>{{"一号台区", "1000", "900", "10", "100", "10%", "10.1%"},
                                 {"0", "520", "450", "0", "70", "5.23%", "5.23%"},
                                 {"合计", "1520", "1350", "10", "170", "11%", "11%"}}));
    // All supply lost in transformers: the total rate over nothing stays empty.
    Sql::exec("update tj_tqxsb set 变损=供电量 where 日期=?", {kPeriod});
    QCOMPARE(Sheet::texts(LossReports::districtLossRows(m_db->db(), "01", Period::fromText(kPeriod))).last().mid(5), (QStringList{"11%", ""}));
    // A month without rows gives an empty list, without a total row of zeros.
    QVERIFY(LossReports::districtLossRows(m_db->db(), "01", Period(2003, 7)).isEmpty());
}

// The expected list runs from January to December, whatever year a month comes from. With 22
// months stored, January to October are from 2003, and November and December from 2002.
void tst_stats_logic::chartMonths_data()
{
    QTest::addColumn<QStringList>("periods");
    QTest::addColumn<QStringList>("expected"); // supplied energy of months 1 to 12
    QStringList twoYears;
    for (int m = 1; m <= 12; ++m) twoYears << QStringLiteral("2002%1").arg(m, 2, 10, QLatin1Char('0'));
    for (int m = 1; m <= 10; ++m) twoYears << QStringLiteral("2003%1").arg(m, 2, 10, QLatin1Char('0'));
    QTest::newRow("22 months: the latest twelve")
        << twoYears << QStringList{"2003001", "2003002", "2003003", "2003004", "2003005", "2003006",
                                   "2003007", "2003008", "2003009", "2003010", "2002011", "2002012"};
    // Without the twelve months of 2002 there is nothing for November and December, and they are
    // 0.
    QTest::newRow("one year, ten months") << twoYears.mid(12)
                                          << QStringList{"2003001", "2003002", "2003003", "2003004", "2003005", "2003006",
                                                         "2003007", "2003008", "2003009", "2003010", "0", "0"};
    QTest::newRow("September and January")
        << QStringList{"200309", "200301"}
        << QStringList{"2003001", "0", "0", "0", "0", "0", "0", "0", "2003009", "0", "0", "0"};
}

void tst_stats_logic::chartMonths()
{
    QFETCH(QStringList, periods);
    QFETCH(QStringList, expected);
    // Stored in reverse: the chart takes them by period.
    for (auto it = periods.crbegin(); it != periods.crend(); ++it) {
        // The supply spells out its own period, year × 1000 + month: 200301 becomes 2003001. A
        // value in the wrong slot or from the wrong year can thus be read straight from the
        // failure.
        const int v = it->left(4).toInt() * 1000 + it->right(2).toInt();
        insertRow("tj_tqxsb", {"台区编号", "供电量", "售电量", "损失电量", "日期"}, {"01001", v, v - 1, 1, *it});
    }
    // A later month, but of another district. It may neither fill the November slot nor move the
    // range of twelve months.
    insertRow("tj_tqxsb", {"台区编号", "供电量", "日期"}, {"01002", 5, "200311"});
    const auto values = LossReports::chartValues(m_db->db(), DistrictCode::fromStored(u"01001"));
    QVERIFY(values.has_value());
    QStringList supplied;
    for (const auto& month : *values) supplied << month[0].toString();
    QCOMPARE(supplied, expected);
    // A district without rows gives no value at all, which is different from twelve months of
    // zeros.
    QVERIFY(!LossReports::chartValues(m_db->db(), DistrictCode::fromStored(u"01003")).has_value());
}

void tst_stats_logic::assessment()
{
    districts();
    Statistics::buildStatistics(m_db->db());
    const auto rows = Sheet::texts(LossReports::assessmentRows(m_db->db(), Period::fromText(kPeriod), "04"));
    QCOMPARE(rows.size(), 2);
    // Industry 110 and lighting 790 make the 900 sold, for 55 + 400 = 455. Against a supply of
    // 1000 the loss is 100, or 10 %. Empty cells are zeros; the total row writes them as 0.
    QCOMPARE(rows[0], (QStringList{"01001", "一号台区", "2", "", "", "", "", "", "", "110", "55", "790", "400", "",
                                   "", "900", "455", "1000", "100", "10"}));
    // The total row sums the unread district 01003 too (one customer, 50 kWh
    // of lighting); its total meter adds nothing.
    QCOMPARE(rows[1], (QStringList{"合计", "", "3", "0", "0", "0", "0", "0", "0", "110", "55", "840", "425", "0", "0",
                                   "950", "480", "1000", "50", "5"}));
    // When no total meter has a reading there is no district to list, and the total row is left
    // out as well.
    Sql::exec("update tj_dldftjb set 总表电量=0");
    QVERIFY(Sheet::texts(LossReports::assessmentRows(m_db->db(), Period::fromText(kPeriod), "04")).isEmpty());
}

// However many districts the type has, each is listed with its name: the
// names are looked up after the rows are read (on PostgreSQL a lookup run
// while they were still being read ended them after the first district). As
// the program runs, without the check of open results, and with it.
void tst_stats_logic::assessmentListsEveryDistrict_data()
{
    QTest::addColumn<bool>("check");
    QTest::newRow("as the program runs") << false;
    QTest::newRow("open results checked") << true;
}

void tst_stats_logic::assessmentListsEveryDistrict()
{
    QFETCH(bool, check);
    office();
    QStringList codes, names;
    // District i has i customers, 100i kWh sold and 110i supplied, so its loss is 10i. The figures
    // differ from row to row, and a name or amount in the wrong row is noticed.
    for (int i = 1; i <= 6; ++i) {
        codes << QStringLiteral("01%1").arg(i, 3, 10, QLatin1Char('0'));
        names << QStringLiteral("%1号台区").arg(i);
        insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {codes.last(), names.last(), "04"});
        insertRow("tj_dldftjb", {"台区编号", "日期", "变压器类型", "户数", "电量照明", "金额照明", "电量合计", "电费合计", "总表电量"},
                  {codes.last(), kPeriod, "04", i, 100 * i, 50 * i, 100 * i, 50 * i, 110 * i});
    }
    // The check is a setting for the whole program. Its old value is kept, and the guard puts it
    // back even when a failed comparison leaves the test early.
    const bool checking = Sql::openResultCheck();
    Sql::setOpenResultCheck(check);
    const auto restore = qScopeGuard([checking] { Sql::setOpenResultCheck(checking); });
    const auto rows = Sheet::texts(LossReports::assessmentRows(m_db->db(), Period::fromText(kPeriod), "04"));
    QCOMPARE(rows.size(), 7);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(rows[i].value(0), codes[i]);
        QCOMPARE(rows[i].value(1), names[i]);
        QCOMPARE(rows[i].value(18), QString::number(10 * (i + 1)));
    }
    QCOMPARE(rows[6].mid(0, 3), (QStringList{"合计", "", "21"}));
    // The sums of 1 to 6, which are 21: 2100 sold and 2310 supplied. The loss is 210, and 210 /
    // 2310 = 9.09 %.
    QCOMPARE(rows[6].mid(15), (QStringList{"2100", "1050", "2310", "210", "9.09"}));
}

void tst_stats_logic::transformerTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("农建") << "农建" << "04";
    QTest::newRow("农改") << "农改" << "01";
    QTest::newRow("未改") << "未改" << "02";
    // The name here ends in a space, which must not keep it from being recognised.
    QTest::newRow("专变") << "专变 " << "03";
    // A name that is not known gives an empty code, not one of the four others.
    QTest::newRow("other") << "农村" << "";
}

void tst_stats_logic::transformerTypes()
{
    QFETCH(QString, name);
    QTEST(LossReports::transformerTypeCode(name), "code");
}

void tst_stats_logic::peakValley()
{
    // Columns not named here stay without a value. The row is wide, so two figures far apart, at
    // index 1 and index 24, stand for the rest in the checks.
    QStringList cols{"用户", "电量农业低谷", "金额商业正常", "电量合计", "电费合计", "力率", "日期"};
    insertRow("tj_fgdjtj", cols, {"010010002红星厂", 10, "2.5", 100, "52.5", 1, kPeriod});
    insertRow("tj_fgdjtj", cols, {"010020001王五", 5, "0.25", 50, 20, 0, kPeriod});
    // A customer of office 02 with 7 in each figure. Any 7 that got into the totals of office 01
    // would change them.
    insertRow("tj_fgdjtj", cols, {"020010001李四", 7, 7, 7, 7, 7, kPeriod});
    const auto rows = Sheet::texts(LossReports::peakValleyRows(m_db->db(), "01"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].size(), 28);
    QCOMPARE(rows[0].first(), QStringLiteral("010010002红星厂"));
    QCOMPARE(rows[2].size(), 28);
    QCOMPARE(rows[2].first(), QStringLiteral("合计"));
    // 10 + 5 = 15, and further on 2.5 + 0.25 = 2.75. The last three cells are 100 + 50, 52.5 + 20
    // and 1 + 0.
    QCOMPARE(rows[2][1], QStringLiteral("15"));
    QCOMPARE(rows[2][24], QStringLiteral("2.75"));
    QCOMPARE(rows[2].mid(25), (QStringList{"150", "72.5", "1"}));
    // An office without customers in the table gets no rows, and no total row either.
    QVERIFY(LossReports::peakValleyRows(m_db->db(), "03").isEmpty());
}

// No widgets are created here, so the main function without a graphical application is enough and
// the tests run without a display.
QTEST_GUILESS_MAIN(tst_stats_logic)
#include "tst_stats_logic.moc"
