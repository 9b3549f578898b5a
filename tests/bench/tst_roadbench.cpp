// The road benchmark on a small office (SQLite, or PostgreSQL with
// BRELLIN_TEST_DB=postgres): the generated office has the shape it promises
// and is the same for the same seed, and the whole road runs through it:
// every row read, audited and charged, the window showing every row, every
// counter line invoiced once, the prepaid lines settled, the statistics
// written. The figures themselves are not asserted.
#include "CoreTestSupport.h"
#include "Database.h"
#include "Dialect.h"
#include "Office.h"
#include "Road.h"
#include "RoundTrip.h"
#include "Session.h"
#include "Sql.h"
#include <QScopeGuard>
#include <QSqlQuery>

using namespace Bench;

namespace {
qint64 count(const QString& statement, const QVariantList& binds = {})
{
    QSqlQuery q = Sql::run(statement, binds);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// What identifies an office: its meters, their kinds and registers.
QString fingerprint()
{
    QStringList parts;
    for (const QVariantList& r :
         Sql::rows(Sql::db(), QStringLiteral("select count(*), sum(电表初值), sum(峰表初值), sum(是否峰谷表), "
                                  "sum(case when 定比定量标志 = '2' then 1 else 0 end), "
                                  "sum(case when 子母表标志 = '子表' then 1 else 0 end) from yh_jbxx_db")))
        for (const QVariant& v : r) parts << v.toString();
    parts << QString::number(count(QStringLiteral("select count(*) from yh_jbxx_yh where 预交费余额 > 0")));
    return parts.join(u'/');
}
}

class tst_roadbench : public QObject {
    Q_OBJECT
private slots:
    void sameSeedSameOffice();
    void officeShape_data();
    void officeShape();
    void wholeRoad();
    void backupComesBackExactly();
    void comparisonNamesWhatDiffers_data();
    void comparisonNamesWhatDiffers();
    void floorWritesAndDrops();
    void onlyItsOwnSchemaIsDropped();
};

void tst_roadbench::sameSeedSameOffice()
{
    QString first, again, other;
    {
        TestDatabase t;
        generateOffice(t.db(), {400, 7});
        first = fingerprint();
    }
    {
        TestDatabase t;
        generateOffice(t.db(), {400, 7});
        again = fingerprint();
    }
    {
        TestDatabase t;
        generateOffice(t.db(), {400, 8});
        other = fingerprint();
    }
    QCOMPARE(again, first);
    QVERIFY(other != first);
}

void tst_roadbench::officeShape_data()
{
    QTest::addColumn<QString>("table"); // the whole the share is of
    QTest::addColumn<QString>("condition");
    QTest::addColumn<double>("low"); // per cent
    QTest::addColumn<double>("high");
    QTest::newRow("time-of-use") << "yh_jbxx_db" << "是否峰谷表 = 1" << 7.0 << 13.0;
    QTest::newRow("fixed ratio") << "yh_jbxx_db" << "定比定量标志 = '2'" << 1.5 << 4.5;
    QTest::newRow("fixed quantity") << "yh_jbxx_db" << "定比定量标志 = '3'" << 1.0 << 3.0;
    QTest::newRow("allowance") << "yh_jbxx_db" << "定比定量标志 = '4'" << 0.4 << 1.8;
    QTest::newRow("master meters") << "yh_jbxx_db" << "子母表标志 = '母表'" << 0.5 << 1.5;
    QTest::newRow("sub-meters of a master")
        << "yh_jbxx_db"
        << "子母表标志 = '子表' and 母表编号 in (select 电表编号 from yh_jbxx_db where 子母表标志 = '母表')" << 2.0 << 4.0;
    QTest::newRow("customers with two meters") << "yh_jbxx_yh"
                                               << "用户编号 in (select substr(电表编号, 1, 9) from yh_jbxx_db "
                                                  "where 电表编号 like '%02')"
                                               << 8.0 << 30.0;
    QTest::newRow("prepaying customers") << "yh_jbxx_yh" << "预交费余额 > 0" << 3.0 << 7.0;
}

void tst_roadbench::officeShape()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(double, low);
    QFETCH(double, high);
    TestDatabase t;
    const OfficeCounts n = generateOffice(t.db(), {2000, 21});
    QCOMPARE(n.meters, 2000);
    QCOMPARE(count("select count(*) from yh_jbxx_db"), 2000);
    QCOMPARE(count("select count(*) from zd_tq_byq"), 20);
    QCOMPARE(count("select count(distinct substr(变压器编号, 1, 2)) from zd_tq_byq"), 5);
    QCOMPARE(count("select count(*) from zd_xl"), 40);
    const double percent = 100.0 * count(QStringLiteral("select count(*) from %1 where %2").arg(table, condition)) /
                           count(QStringLiteral("select count(*) from %1").arg(table));
    QVERIFY2(percent >= low && percent <= high, qPrintable(QString::number(percent)));
}

void tst_roadbench::wholeRoad()
{
    TestDatabase t;
    const OfficeCounts n = generateOffice(t.db(), {300, 21});
    QCOMPARE(count("select count(*) from yh_dbdf"), n.readingRows);

    RoadContext ctx;
    ctx.db = t.db();
    ctx.seed = 21;
    const QList<Timed> stages = runRoad(ctx);
    QStringList built;
    for (const Timed& s : stages)
        if (s.built) built << s.key;
    QCOMPARE(built, (QStringList{"init", "grid", "read", "typed", "audit", "calc", "invoice", "settle", "stats"}));
    QCOMPARE(ctx.period.text(), kPeriod);

    // The closing month archived, the new one seeded.
    QCOMPARE(count("select count(*) from dbdf2024 where 营业期 = ?", {kClosingPeriod}), n.readingRows);
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = ?", {kPeriod}), n.readingRows);
    // The window showed every row of the office.
    QCOMPARE(stages[1].rows, n.readingRows);
    // Every row read and audited.
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 = 0 or 抄算标志 = 0 or 审核标志 <> 1"), 0);
    // Every active row with energy charged, with its one line; none failed.
    const qint64 chargeable = count("select count(*) from yh_dbdf where 电价号 <> '0' and 合计电量 > 0");
    QVERIFY(chargeable > n.readingRows / 2);
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 in (2, 3, 4)"), chargeable); // charged, then invoiced or settled
    QCOMPARE(count("select count(*) from yh_dbfp where 营业期 = ?", {kPeriod}), chargeable);
    QVERIFY2(!stages[5].note.contains(QStringLiteral("failed")), qPrintable(stages[5].note));
    // The power factor and the basic charge reached the industrial rows.
    QVERIFY(count("select count(*) from yh_dbdf where 实际因数 > 0") > 0);
    QVERIFY(count("select count(*) from yh_dbdf where 基本电费 > 0") > 0);
    // The customer transformer's loss shared over its customers.
    QVERIFY(count("select count(*) from yh_dbdf where 变损电量 > 0") > 0);

    // Every counter customer's line invoiced and paid, each with its own number.
    const QString prepaying = QStringLiteral("substr(电表编号, 1, 9) in (select 用户编号 from yh_jbxx_yh where 预交费余额 > 0 "
                                             "or 用户编号 in (select substr(电表编号, 1, 9) from yh_dbfp where 抄算标志 = 4))");
    const qint64 counterLines = chargeable - count("select count(*) from yh_dbfp where " + prepaying);
    QVERIFY(counterLines > chargeable / 2);
    QCOMPARE(count("select count(*) from yh_dbfp where 抄算标志 = 3 and 记账标志 = 1 and 发票编号 is not null"),
             counterLines);
    QCOMPARE(count("select count(distinct 发票编号) from yh_dbfp where 抄算标志 = 3"), counterLines);
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 = 3"), counterLines);
    QCOMPARE(count("select count(*) from yh_dbfp where 抄算标志 = 3 and " + prepaying), 0);
    QCOMPARE(stages[6].rows, 3 * counterLines);
    QCOMPARE(count("select count(*) from yh_dbfp where 抄算标志 = 2 and not (" + prepaying + ")"), 0);
    // The prepaid lines settled: none left unpaid whose customer's balance covers it.
    // The reactive meters' rows, which the calculation never bills, do not
    // hold the settlement up.
    QVERIFY(count("select count(*) from yh_dbdf where 电价号 = '0' and 合计电量 > 0 and 抄算标志 = 1") > 0);
    const bool refused = stages[7].note.startsWith(QStringLiteral("refused"));
    QVERIFY2(!refused, qPrintable(stages[7].note));
    QVERIFY(count("select count(*) from yh_dbfp where 抄算标志 = 4 and 记账标志 = 1") > 0);
    QCOMPARE(count("select count(*) from yh_dbfp where 抄算标志 = 4"), count("select count(*) from yh_dbdf where 抄算标志 = 4"));
    QCOMPARE(count("select count(*) from yh_dbdf f join yh_jbxx_yh c on c.用户编号 = substr(f.电表编号, 1, 9) "
                   "where f.抄算标志 = 2 and c.预交费余额 > (select sum(电费合计) from yh_dbdf g where g.抄算标志 = 2 "
                   "and substr(g.电表编号, 1, 9) = c.用户编号)"),
             0);
    QCOMPARE(count("select count(*) from zd_gds where 预交费冲账 = 0"), 0);
    // The statistics: every district's row of the period, the classified table.
    QCOMPARE(count("select count(*) from tj_tqxsb where 日期 = ?", {kPeriod}), count("select count(*) from zd_tq_byq"));
    QVERIFY(count("select count(*) from tj_dldftjb where 日期 = ?", {kPeriod}) > 0);
    QVERIFY(count("select count(*) from tj_dldf") > 0);

    for (const Timed& s : stages)
        if (s.built && s.key != QLatin1String("settle")) QVERIFY2(s.rows > 0, qPrintable(s.key));
    for (const Timed& s : stages) QVERIFY2(!s.note.contains(QStringLiteral("failed")), qPrintable(s.note));

    // Most readings came through the terminal's files, the sample was typed.
    QVERIFY(stages[2].rows > stages[3].rows);
    QVERIFY(ctx.typedSeconds.size() > 0 && ctx.typedSeconds.size() <= kTypedSample);
    QCOMPARE(ctx.typedSeconds.size(), ctx.typedRows.size());
    // A sample invoiced at the counter one by one, the rest by district
    // print runs; a second workstation invoiced while the month's batches ran
    // and, its printer refusing, left no trace (the check below).
    QVERIFY(ctx.counterSeconds.size() > 0 && ctx.counterSeconds.size() <= kCounterSample);
    QVERIFY(ctx.counterSeconds.size() < counterLines);
    QVERIFY2(stages[6].note.contains(QStringLiteral("district print runs")), qPrintable(stages[6].note));
    QVERIFY(ctx.counterWaits.size() > 0);
    QCOMPARE(ctx.counterRefused, 0);
    for (const Timed& s : stages)
        if (s.built) QVERIFY2(s.commitSeconds > 0, qPrintable(s.key));

    // The results check holds on the road as run, and catches each fault
    // put into the tables (each taken back afterwards).
    QCOMPARE(checkRoad(ctx, stages), QStringList());
    const QString aLine = "(select min(电表编号) from yh_dbfp where 抄算标志 = 3)";
    const QString aPrepaying = "(select min(用户编号) from yh_jbxx_yh where 预交费余额 > 0)";
    const struct {
        QString fault, expected;
    } faults[] = {
        {"delete from yh_dbfp where 电表编号 = " + aLine, "without a bill line"},
        {"update yh_dbfp set 合计金额 = 合计金额 + 10000 where 电表编号 = " + aLine, "rows charge"},
        {"update yh_dbfp set 发票编号 = (select min(发票编号) from yh_dbfp where 抄算标志 = 3) "
         "where 电表编号 = (select max(电表编号) from yh_dbfp where 抄算标志 = 3)",
         "given twice"},
        {"update pjbh set 发票编号 = 发票编号 + 1", "counter at"},
        {"update yh_jbxx_yh set 预交费余额 = 预交费余额 - 1000000 where 用户编号 = " + aPrepaying, "balances differ"},
    };
    for (const auto& f : faults) {
        Transaction tx(t.db());
        QVERIFY2(Sql::exec(t.db(), f.fault) >= 1, qPrintable(f.fault));
        const QStringList failed = checkRoad(ctx, stages);
        QVERIFY2(failed.size() == 1 && failed[0].contains(f.expected), qPrintable(f.fault + ": " + failed.join("; ")));
    }
    QCOMPARE(checkRoad(ctx, stages), QStringList());
}

// The stage run only when named: the office backed up and brought back by
// the program into a fresh database, every table and row come back, nothing
// of the fresh database left behind.
void tst_roadbench::backupComesBackExactly()
{
    TestDatabase t;
    const OfficeCounts n = generateOffice(t.db(), {200, 21});
    RoadContext ctx;
    ctx.db = t.db();
    const QList<Timed> stages = runRoad(ctx, {"backup"});
    QCOMPARE(stages.size(), 1);
    QCOMPARE(stages[0].key, QString("backup"));
    QVERIFY(stages[0].apart);
    const RoundTrip& r = ctx.roundTrip;
    QVERIFY2(r.made, qPrintable(r.refused));
    QCOMPARE(r.differences, QStringList());
    QCOMPARE(r.tables, int(Dialect::tableNames(t.db()).size()));
    QVERIFY(r.tables > 50);
    QVERIFY(r.rows > 2 * qint64(n.readingRows));
    QCOMPARE(stages[0].rows, r.rows);
    QVERIFY(r.backupSeconds > 0 && r.restoreSeconds > 0);
    QVERIFY2(stages[0].note.endsWith(": exact"), qPrintable(stages[0].note));
    if (t.isPostgres())
        QVERIFY(!Sql::exists(t.db(), "select 1 from pg_namespace where nspname = ?", {Db::config().schema + "_restored"}));
    // The office itself untouched: its own operation log holds no restore.
    QCOMPARE(count("select count(*) from czrz where 操作内容 like '数据恢复%'"), 0);
}

// Two databases compared: the same rows in another order are the same; a
// value changed, a row more or gone, a table gone are named.
void tst_roadbench::comparisonNamesWhatDiffers_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("named"); // empty: no difference
    QTest::newRow("rows in another order") << "delete from zd_xl where 线路编号 = (select min(线路编号) from zd_xl); "
                                              "insert into zd_xl select * from zd_xl_kept"
                                           << "";
    QTest::newRow("a value changed") << "update yh_jbxx_db set 倍率 = 倍率 + 1 where 电表编号 = (select min(电表编号) from yh_jbxx_db)"
                                     << "yh_jbxx_db: 200 rows, their values differ";
    QTest::newRow("NULL in place of empty text") << "update zd_xl set 线路终点 = NULL where 线路编号 = (select min(线路编号) from zd_xl)"
                                                  << "zd_xl: 40 rows, their values differ";
    QTest::newRow("a row gone") << "delete from yh_jbxx_db where 电表编号 = (select max(电表编号) from yh_jbxx_db)"
                                << "yh_jbxx_db: 200 rows, 199 after";
    QTest::newRow("a table gone") << "drop table tj_dldf" << "tj_dldf: missing after";
    QTest::newRow("the operation log grown") << "insert into czrz (工作站名, 操作员名, 访问时间, 操作内容, 打开窗口) "
                                                "values ('w', 'o', '2026-12-28 18:00:00', '数据恢复：x', 0)"
                                             << "czrz: 1 rows, 2 after";
}

void tst_roadbench::comparisonNamesWhatDiffers()
{
    QFETCH(QString, change);
    QFETCH(QString, named);
    TestDatabase t;
    generateOffice(t.db(), {200, 21});
    Sql::exec(t.db(), "update zd_xl set 线路终点 = ''");
    Sql::exec(t.db(), "create table zd_xl_kept as select * from zd_xl where 线路编号 = (select min(线路编号) from zd_xl)");
    const QMap<QString, TableDigest> before = digestTables(t.db(), {"czrz"});
    for (const QString& step : change.split("; ")) Sql::exec(t.db(), step);
    const QMap<QString, TableDigest> after = digestTables(t.db(), {"czrz"});
    QCOMPARE(tableDifferences(before, after), named.isEmpty() ? QStringList() : QStringList{named});
    QCOMPARE(tableDifferences(before, before), QStringList());
    // Only rows that record the restore are the restore's own.
    if (named.startsWith("czrz")) QCOMPARE(tableDifferences(before, after, "数据恢复：x"), QStringList());
}

void tst_roadbench::floorWritesAndDrops()
{
    TestDatabase t;
    generateOffice(t.db(), {200, 21});
    QVERIFY(bulkWriteSeconds(t.db(), 1234) > 0);
    QVERIFY(!Dialect::tableExists(t.db(), QStringLiteral("bench_floor")));
    QVERIFY(bulkWriteSeconds(t.db(), 10) > 0);
    qint64 rows = 0;
    bareSelectSeconds(t.db(), rows);
    QCOMPARE(rows, 0); // nothing of the road's month seeded yet: last month's rows are settled
}

// roadbench on PostgreSQL makes, marks and drops a schema of its own; one of
// the same name that it did not make is left as it is.
void tst_roadbench::onlyItsOwnSchemaIsDropped()
{
    TestDatabase t;
    if (!t.isPostgres()) QSKIP("schemas are PostgreSQL's");
    DbConfig c = Db::config();
    c.schema += QStringLiteral("_bench");
    const QString schema = Sql::quoted(c.schema);
    const auto dropped = qScopeGuard([&] { Sql::exec(QStringLiteral("drop schema if exists %1 cascade").arg(schema)); });
    auto has = [&](const QString& table) {
        return Sql::exists(t.db(), QStringLiteral("select 1 from pg_tables where schemaname = ? and tablename = ?"),
                           {c.schema, table});
    };
    Sql::exec(QStringLiteral("create schema %1").arg(schema));
    Sql::exec(QStringLiteral("create table %1.kept (k integer)").arg(schema));
    QVERIFY(!Bench::ownSchema(c, true));
    QVERIFY(!Bench::ownSchema(c, false));
    QVERIFY(has(QStringLiteral("kept")));

    Sql::exec(QStringLiteral("drop schema %1 cascade").arg(schema));
    QVERIFY(Bench::ownSchema(c, false)); // made and marked
    Sql::exec(QStringLiteral("create table %1.made (k integer)").arg(schema));
    QVERIFY(Bench::ownSchema(c, false));
    QVERIFY(has(QStringLiteral("made")));
    QVERIFY(Bench::ownSchema(c, true)); // a full run: made anew
    QVERIFY(!has(QStringLiteral("made")));
}

QTEST_MAIN(tst_roadbench)
#include "tst_roadbench.moc"
