// The terminal's exchange file: the district list, the build (fields, code
// page, template, refusals that leave no file) and the application of a
// fetched file (stale files, locked and missing rows, the reading save and
// its reader).
#include "Clock.h"
#include "CycleFixture.h"
#include "PeriodGuard.h"
#include "DbErrors.h"
#include "DbfRows.h"
#include "ExchangeFile.h"
#include "Session.h"

using namespace fixture;
using A = Prompt::Answer;

namespace {
// A copy of the record of the meter and segment added at the file's end,
// read by the terminal as `reading`: as a file with a meter twice would
// have it.
bool appendCopy(const QString& path, const QString& meter, const QString& segment, const QString& reading)
{
    DBFHandle h = DBFOpen(path.toLocal8Bit().constData(), "rb+");
    if (!h) return false;
    QStringDecoder back("GBK");
    const int n = DBFGetRecordCount(h);
    bool found = false;
    for (int r = 0; r < n && !found; ++r) {
        if (QString::fromLatin1(DBFReadStringAttribute(h, r, 1)) != meter) continue;
        if (QString(back.decode(QByteArray(DBFReadStringAttribute(h, r, 4)))) != segment) continue;
        for (int c = 0; c < DBFGetFieldCount(h); ++c) {
            QByteArray bytes(DBFReadStringAttribute(h, r, c));
            int width = 0, decimals = 0;
            DBFGetFieldInfo(h, c, nullptr, &width, &decimals);
            if (c == 7) bytes = "1";
            if (c == 9) bytes = reading.toLatin1();
            bytes = DBFGetNativeFieldType(h, c) == 'N' || DBFGetNativeFieldType(h, c) == 'F' ? bytes.rightJustified(width)
                                                                                               : bytes.leftJustified(width);
            DBFWriteAttributeDirectly(h, n, c, bytes.data());
        }
        found = true;
    }
    DBFClose(h);
    return found;
}
}

class tst_exchange_file : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_prompt = std::make_unique<ScriptedPrompt>();
        Clock::set(QDateTime(QDate(2024, 4, 3), QTime(9, 0)));
        session().OperatorName = QStringLiteral("录入甲");
        office("202403");
        m_file = m_db->folder() + "/dian.dbf";
        m_template = m_db->folder() + "/dian_stru.dbf";
        // District 01001: an ordinary meter and a time-of-use meter; 02004:
        // one meter; 03005 stays out of every list below.
        customer("010010001", "张三");
        meter({.number = "01001000101", .multiplier = 40});
        row("01001000101", "", {{"倍率", 40}, {"上期抄见", "1234.5"}, {"用户名称", "张三"}});
        customer("010010002");
        meter({.number = "01001000201", .timeOfUse = 1});
        for (const char* s : {"平", "峰", "谷"}) row("01001000201", s, {{"电表类型", "06"}});
        customer("020040001");
        meter({.number = "02004000101"});
        row("02004000101", "", {{"电表类型", "09"}, {"用户名称", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰"}});
        customer("030050001");
        meter({.number = "03005000101"});
        row("03005000101", "");
    }
    void cleanup()
    {
        m_prompt.reset();
        m_db.reset();
    }

    void districtList_data();
    void districtList();
    void buildWritesEveryReadingRow();
    void templateIsUsed();
    void refusedBuildLeavesNoFile_data();
    void refusedBuildLeavesNoFile();
    void applyFetchedReadings();
    void rollOverAsksAsManualEntryDoes_data();
    void rollOverAsksAsManualEntryDoes();
    void importAfterTheMonthClosedElsewhere();
    void importInBatches();
    void timeOfUseMeterInOneBatch();
    void monthClosedBetweenBatches();
    void eachDistrictKeptWhole();
    void readingsThatCannotBeHeldAreRefused_data();
    void readingsThatCannotBeHeldAreRefused();
    void damagedHeaderIsRefused_data();
    void damagedHeaderIsRefused();
    void readReportsProgressAndStops();
    void rowsNotAppliedAreNamed();
    void aMasterMeterGivenUpIsNotCounted();
    void namesOutsideTheCodePageAreNamed();

private:
    // District 04001: `n` ordinary meters, each with its reading row (上期抄见
    // 100), all of them in a file read to 100 + (i % 50) + 1.
    void readFileOfManyMeters(int n, QStringList& meters)
    {
        for (int i = 1; i <= n; ++i) {
            const QString c = QStringLiteral("04001%1").arg(i, 4, 10, QLatin1Char('0'));
            customer(c);
            meter({.number = c + "01"});
            row(c + "01", "");
            meters << c + "01";
        }
        QCOMPARE(build({"04001"}), n);
        for (int i = 0; i < n; ++i) QVERIFY(dbf::markRead(m_file, meters[i], "", QString::number(101 + i % 50)));
    }
    static Decimal readingOf(int i) { return Decimal(101 + i % 50); }

    int build(const QStringList& districts)
    {
        return ExchangeFile::build(m_db->db(), districts, m_file, m_template, Clock::now()).rows;
    }
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    QString m_file, m_template;
};

void tst_exchange_file::districtList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // empty: refused
    QTest::newRow("the quoted form") << "'01003','02004'" << QStringList{"01003", "02004"};
    QTest::newRow("blanks and brackets") << " ( '01003' , 02004 ) " << QStringList{"01003", "02004"};
    QTest::newRow("double quotes, repeat dropped") << "\"01003\",01003" << QStringList{"01003"};
    QTest::newRow("empty") << "  " << QStringList{};
    QTest::newRow("four digits") << "'0100'" << QStringList{};
    QTest::newRow("letters") << "'0100a'" << QStringList{};
    QTest::newRow("empty entry") << "'01003',,'02004'" << QStringList{};
    QTest::newRow("unbalanced quote") << "'01003" << QStringList{};
    QTest::newRow("statement text") << "'01003') or 1=1 --" << QStringList{};
}

void tst_exchange_file::districtList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const auto got = ExchangeFile::parseDistricts(text);
    QCOMPARE(got.value_or(QStringList{}), expected);
    QCOMPARE(got.has_value(), !expected.isEmpty());
}

void tst_exchange_file::buildWritesEveryReadingRow()
{
    QCOMPARE(build({"01001", "02004"}), 5);
    QCOMPARE(dbf::codePageByte(m_file), 122); // GBK
    const auto rows = dbf::rows(m_file);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].mid(0, 6),
             (QStringList{"010010001", "01001000101", "张三", "三相四线有功表", "", "40.0000"}));
    QCOMPARE(rows[0][6], "2024-04-03 09:00:00");
    QCOMPARE(rows[0].mid(7), (QStringList{"0", "1234.50", "0.00"}));
    QStringList segments;
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(rows[i][1], "01001000201");
        QCOMPARE(rows[i][3], "电子式单线有功表");
        segments << rows[i][4];
    }
    segments.sort();
    QCOMPARE(segments, (QStringList{"峰", "平", "谷"}));
    // A 25-character name goes out as its first 20; an unknown type as nothing.
    QCOMPARE(rows[4][2], "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸");
    QCOMPARE(rows[4][3], "");

    // A second build replaces the file, read flags and all.
    QVERIFY(dbf::markRead(m_file, "02004000101", "", "5"));
    QCOMPARE(build({"02004"}), 1);
    const auto again = dbf::rows(m_file);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again[0][7], "0");
}

void tst_exchange_file::templateIsUsed()
{
    QVERIFY(dbf::makeTemplate(m_template));
    QCOMPARE(build({"01001"}), 4);
    const auto rows = dbf::rows(m_file);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].size(), 11);
    QCOMPARE(rows[0][5], "40.00");
    QCOMPARE(rows[0][8], "1234.500");
    QCOMPARE(rows[0][10], "");
    QVERIFY(QFile::exists(m_template)); // the template is never written
    QCOMPARE(dbf::rows(m_template).size(), 0);
}

void tst_exchange_file::refusedBuildLeavesNoFile_data()
{
    QTest::addColumn<QStringList>("districts");
    QTest::addColumn<int>("templateColumns"); // 0: no template
    QTest::addColumn<QString>("message");
    QTest::newRow("no district") << QStringList{} << 0 << "请输入台区编号";
    QTest::newRow("no reading rows") << QStringList{"09009"} << 0 << "所选台区没有抄表数据";
    QTest::newRow("template too short") << QStringList{"01001"} << 9 << "字段不足";
}

void tst_exchange_file::refusedBuildLeavesNoFile()
{
    QFETCH(QStringList, districts);
    QFETCH(int, templateColumns);
    QFETCH(QString, message);
    QCOMPARE(build({"01001"}), 4); // the file of an earlier send
    if (templateColumns) QVERIFY(dbf::makeTemplate(m_template, templateColumns));
    try {
        build(districts);
        QFAIL("the build went through");
    } catch (const SaveRefused& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(m_file));
}

void tst_exchange_file::applyFetchedReadings()
{
    // Locked rows: calculated (2), invoiced (3), audited.
    customer("010010003");
    for (const char* m : {"01001000301", "01001000302", "01001000303"}) meter({.number = m});
    row("01001000301", "", {{"抄算标志", 2}});
    row("01001000302", "", {{"抄算标志", 3}});
    row("01001000303", "", {{"审核标志", 1}});
    // A meter of another reading area, read by that area's reader.
    insertRow<schema::Areas>({{schema::Areas::code, QStringLiteral("02")}, {schema::Areas::reader, QStringLiteral("李抄表")}});
    customer("010010004");
    meter({.number = "01001000401"});
    row("01001000401", "", {{"自编号", "02"}});
    QCOMPARE(build({"01001", "02004"}), 9);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85")); // 40 × 12.35 = 494
    QVERIFY(dbf::markRead(m_file, "01001000401", "", "150"));
    QVERIFY(dbf::markRead(m_file, "01001000201", "峰", "25"));
    for (const char* m : {"01001000301", "01001000302", "01001000303"}) QVERIFY(dbf::markRead(m_file, m, "", "150"));
    // 02004000101 is not read: its flag stays "0".
    // Another workstation corrects a previous reading after the send: the
    // file's row no longer belongs to this row.
    Sql::exec("update yh_dbdf set 上期抄见 = ? where 电表编号 = ? and 峰平谷 = ?",
              {Decimal(20).toVariant(), "01001000201", "峰"});
    // A meter that left the period since the send.
    Sql::exec("delete from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {"01001000201", "谷"});
    QVERIFY(dbf::markRead(m_file, "01001000201", "谷", "30"));

    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    QCOMPARE(applied.saved, 2);
    QCOMPARE(applied.stale, QStringList{"01001000201 峰"});
    QCOMPARE(applied.missing, QStringList{"01001000201 谷"});
    QCOMPARE(applied.locked, (QStringList{"01001000301", "01001000302", "01001000303"}));
    QVERIFY(applied.failed.isEmpty());

    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"1246.85"));
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"01001000101"}), Decimal(494));
    QCOMPARE(count("select 抄算标志 from yh_dbdf where 电表编号 = ?", {"01001000101"}), 1);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"1246.85"));
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 <> 0"), 2);
    QCOMPARE(count("select 抄算标志 from yh_dbdf where 电表编号 = ?", {"01001000301"}), 2);
    // Each row takes its own reading area's reader; the operator is who imported.
    const auto readers = Sql::rows(m_db->db(), "select 电表编号, 抄表员, 录入员 from yh_dbdf where 本期抄见 <> 0 order by 电表编号");
    QCOMPARE(readers, (QList<QVariantList>{{"01001000101", "张抄表", "录入甲"}, {"01001000401", "李抄表", "录入甲"}}));
}

void tst_exchange_file::rollOverAsksAsManualEntryDoes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("saved");
    QTest::addColumn<Decimal>("reading");     // 本期抄见 after the import
    QTest::addColumn<Decimal>("consumption"); // 用电量 after the import
    QTest::newRow("rolled over") << int(A::Ok) << 1 << Decimal(10) << Decimal(20);
    // Declined: the reading was a slip; the row stays as it stood (its
    // reading is never written 0) and the import names it as not written.
    QTest::newRow("declined") << int(A::Cancel) << 0 << Decimal(9995) << Decimal(5);
}

void tst_exchange_file::rollOverAsksAsManualEntryDoes()
{
    QFETCH(int, answer);
    QFETCH(int, saved);
    QFETCH(Decimal, reading);
    QFETCH(Decimal, consumption);
    Sql::exec("update yh_dbdf set 上期抄见 = ?, 本期抄见 = ?, 用电量 = ? where 电表编号 = ?",
              {Decimal(9990).toVariant(), Decimal(9995).toVariant(), Decimal(5).toVariant(), "02004000101"});
    QCOMPARE(build({"02004"}), 1);
    QVERIFY(dbf::markRead(m_file, "02004000101", "", "10"));
    m_prompt->answer(A(answer)); // the register rolled over, or not
    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    QCOMPARE(applied.saved, saved);
    QCOMPARE(applied.givenUp.size(), 1 - saved);
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"02004000101"}), reading);
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"02004000101"}), consumption);
    m_prompt->verify();
    // A file that cannot be read is refused, not taken as empty.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, ExchangeFile::read(m_db->folder() + "/none.dbf"));
}

// The month was closed on another workstation after the send: the import
// stops at the first row and writes nothing into either month.
void tst_exchange_file::importAfterTheMonthClosedElsewhere()
{
    QCOMPARE(build({"01001"}), 4);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85"));
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = ?", {"202404"});
    }
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked()));
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 <> 0"), 0);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000101"}), Decimal(100));
}

// A file of more rows than one batch: a stale row in the first batch, a
// row whose save fails in each; every good row is kept, the failed rows are
// taken back whole (their reading rows as they were), the others counted.
void tst_exchange_file::importInBatches()
{
    const int n = ExchangeFile::kBatchRows + 60;
    QStringList meters;
    readFileOfManyMeters(n, meters);
    if (QTest::currentTestFailed()) return;
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_dbdf set 上期抄见 = ? where 电表编号 = ?", {Decimal(99).toVariant(), meters[120]});
        // Meter records gone: the save writes the reading row, then fails on the meter.
        for (int i : {30, ExchangeFile::kBatchRows + 10})
            Sql::exec(other.db(), "delete from yh_jbxx_db where 电表编号 = ?", {meters[i]});
    }
    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    QCOMPARE(applied.saved, n - 3);
    QCOMPARE(applied.stale, QStringList{meters[120]});
    QCOMPARE(applied.failed.size(), 2);
    QVERIFY2(applied.failed[0].startsWith(meters[30] + "：") && applied.failed[0].contains("档案"),
             qPrintable(applied.failed[0]));
    QVERIFY(applied.failed[1].startsWith(meters[ExchangeFile::kBatchRows + 10] + "："));
    QVERIFY(applied.missing.isEmpty() && applied.locked.isEmpty());

    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 <> 0 and 抄算标志 = 1"), n - 3);
    for (int i = 0; i < n; ++i) {
        const bool kept = i != 30 && i != 120 && i != ExchangeFile::kBatchRows + 10;
        QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {meters[i]}), kept ? readingOf(i) : Decimal());
        if (kept) QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {meters[i]}), readingOf(i));
    }
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 in (?, ?) and 抄算标志 = 0 and 用电量 = 0",
                   {meters[30], meters[ExchangeFile::kBatchRows + 10]}),
             2);
    // Another workstation writes at once after the import: nothing left held.
    OtherWorkstation other;
    QCOMPARE(Sql::exec(other.db(), "update yh_dbdf set 抄表员 = ? where 电表编号 = ?", {"乙", meters[0]}), 1);
}

// The three segments of a time-of-use meter, read in one file, go out in
// one batch: each moves its own start reading on, and the flat row is
// reduced by the totals saved before it in the file (峰, 平, 谷: the peak's
// 25), as one save after another would leave them.
void tst_exchange_file::timeOfUseMeterInOneBatch()
{
    QCOMPARE(build({"01001"}), 4);
    QVERIFY(dbf::markRead(m_file, "01001000201", "峰", "125"));
    QVERIFY(dbf::markRead(m_file, "01001000201", "谷", "130"));
    QVERIFY(dbf::markRead(m_file, "01001000201", "平", "200"));
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85"));
    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    QCOMPARE(applied.saved, 4);
    QVERIFY(applied.stale.isEmpty() && applied.failed.isEmpty());
    QCOMPARE(applied.commits, 1);
    QCOMPARE(stored("select 峰表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000201"}), Decimal(125));
    QCOMPARE(stored("select 谷表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000201"}), Decimal(130));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000201"}), Decimal(200));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"1246.85"));
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {"01001000201", "峰"}), Decimal(25));
    QCOMPARE(stored("select 峰谷扣减 + 加减电量 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {"01001000201", "平"}),
             Decimal(0));
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {"01001000201", "平"}), Decimal(75));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 = 1"), 4);
}

namespace {
// The operator, asked about the master meter in the middle of the file, is
// slow: another workstation closes the month meanwhile, and the question is
// cancelled. Records how many readings the other workstation saw kept.
class SlowAnswer : public Prompt::Handler {
public:
    qlonglong seenKept = -1;
    QStringList asked;
    Prompt::Answer ask(const Prompt::Message& m) override
    {
        asked << m.text;
        OtherWorkstation other;
        QSqlQuery q(other.db());
        if (q.exec("select count(*) from yh_dbdf where 本期抄见 <> 0") && q.next()) seenKept = q.value(0).toLongLong();
        q.finish();
        Sql::exec(other.db(), "update zd_gds set 营业期 = ?", {"202404"});
        return Prompt::Answer::Cancel;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};
}

// The month is closed elsewhere while the master meter's question waits:
// the question comes before its piece of the district is begun, so the
// pieces kept before stay and nothing of the master's piece is written.
void tst_exchange_file::monthClosedBetweenBatches()
{
    const int n = ExchangeFile::kBatchRows + 60;
    const int master = ExchangeFile::kBatchRows + 5;
    QStringList meters;
    readFileOfManyMeters(n, meters);
    if (QTest::currentTestFailed()) return;
    Sql::exec("update yh_dbdf set 是否子母表 = ? where 电表编号 = ?", {"母表", meters[master]});
    SlowAnswer slow;
    Prompt::setHandler(&slow);
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked()));
    Prompt::setHandler(m_prompt.get());
    QCOMPARE(slow.asked, QStringList{"这是一个总表，你确认它下属的分表都抄了吗"});
    // The first piece of the district was kept before the question came.
    QCOMPARE(slow.seenKept, ExchangeFile::kBatchRows);
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 <> 0"), ExchangeFile::kBatchRows);
    for (int i : {0, ExchangeFile::kBatchRows - 1})
        QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {meters[i]}), readingOf(i));
    for (int i : {ExchangeFile::kBatchRows, master - 1, master, n - 1}) {
        QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {meters[i]}), Decimal());
        QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {meters[i]}), Decimal(100));
    }
}

namespace {
// Asked about a master meter, the operator looks from another workstation
// at the readings kept so far in each district, then confirms.
class WatchingAnswer : public Prompt::Handler {
public:
    QStringList asked;
    qlonglong first = -1, second = -1;
    Prompt::Answer ask(const Prompt::Message& m) override
    {
        asked << m.text;
        OtherWorkstation other;
        first = kept(other.db(), "01001");
        second = kept(other.db(), "02004");
        return Prompt::Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }

private:
    static qlonglong kept(QSqlDatabase db, const QString& district)
    {
        QSqlQuery q(db);
        q.prepare("select count(*) from yh_dbdf where 本期抄见 <> 0 and substr(电表编号, 1, 5) = ?");
        q.addBindValue(district);
        const qlonglong n = q.exec() && q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    }
};
}

// Each district's readings go in one transaction, kept whole or not at all:
// the question of the second district's master meter comes once the first
// district is kept and before anything of the second is written, its
// sub-meter included (the file names it before the master). The master
// then subtracts the sub-meter's new total, as the entry window's save
// after the sub-meter's would.
void tst_exchange_file::eachDistrictKeptWhole()
{
    Sql::exec("update yh_dbdf set 是否子母表 = '子表', 母表编号 = ? where 电表编号 = ?", {"02004000201", "02004000101"});
    customer("020040002");
    meter({.number = "02004000201", .parent = "母表"});
    row("02004000201", "", {{"是否子母表", "母表"}});
    QCOMPARE(build({"01001", "02004"}), 6);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85"));
    QVERIFY(dbf::markRead(m_file, "01001000201", "峰", "125"));
    QVERIFY(dbf::markRead(m_file, "02004000101", "", "150"));
    QVERIFY(dbf::markRead(m_file, "02004000201", "", "400"));
    WatchingAnswer watching;
    Prompt::setHandler(&watching);
    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    Prompt::setHandler(m_prompt.get());
    QCOMPARE(watching.asked, QStringList{Cycle::kSubMetersQuestion});
    QCOMPARE(watching.first, 2);
    QCOMPARE(watching.second, 0);
    QCOMPARE(applied.saved, 4);
    QCOMPARE(applied.commits, 2);
    QVERIFY(applied.stale.isEmpty() && applied.missing.isEmpty() && applied.locked.isEmpty() && applied.failed.isEmpty());
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"02004000101"}), Decimal(50));
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"02004000201"}), Decimal(300));
    QCOMPARE(stored("select 加减电量 from yh_dbdf where 电表编号 = ?", {"02004000201"}), Decimal(-50));
    QCOMPARE(stored("select 合计电量 from yh_dbdf where 电表编号 = ?", {"02004000201"}), Decimal(250));
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {"02004000201"}), Decimal(400));
}

// What the terminal brings back is checked before anything is written: a
// reading below zero, past the range or no number at all is refused and
// named with its meter, without a question (no roll-over is asked for a
// negative reading); the file's other rows go in.
void tst_exchange_file::readingsThatCannotBeHeldAreRefused_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("reason");
    QTest::newRow("negative") << "-5" << "读数 -5 为负数";
    // An exponent is no number, as in a typed reading.
    QTest::newRow("exponent far past the range") << "1000000000000000e18" << "读数 1000000000000000e18 不是数字";
    QTest::newRow("ten million million") << "10000000000000" << "读数 10000000000000 超出范围";
    QTest::newRow("short exponent") << "1e3" << "读数 1e3 不是数字";
    QTest::newRow("not a number") << "12a" << "读数 12a 不是数字";
    QTest::newRow("read without a reading") << "" << "没有读数";
}

void tst_exchange_file::readingsThatCannotBeHeldAreRefused()
{
    QFETCH(QString, reading);
    QFETCH(QString, reason);
    QVERIFY(dbf::makeTemplate(m_template, 11, 24)); // room for the longest reading
    QCOMPARE(build({"01001", "02004"}), 5);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", reading));
    QVERIFY(dbf::markRead(m_file, "02004000101", "", "99999"));

    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    m_prompt->verify(); // nothing was asked
    QCOMPARE(applied.refused, QStringList{"01001000101：" + reason});
    QCOMPARE(applied.saved, 1);
    QVERIFY(applied.stale.isEmpty() && applied.missing.isEmpty() && applied.locked.isEmpty() && applied.failed.isEmpty());
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"01001000101"}), Decimal());
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"01001000101"}), Decimal());
    QCOMPARE(count("select 抄算标志 from yh_dbdf where 电表编号 = ?", {"01001000101"}), 0);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db where 电表编号 = ?", {"01001000101"}), Decimal(100));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"02004000101"}), Decimal(99999));
}

// No count of the header is trusted beyond what the file's length holds: a
// forged or cut file is refused before a row is read.
void tst_exchange_file::damagedHeaderIsRefused_data()
{
    QTest::addColumn<int>("offset"); // of the header word set; 0: the file cut instead
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("2^31 - 1 records") << 4 << 0x7FFFFFFF << "已损坏：文件头记有2147483647条记录，文件的长度只够4条";
    QTest::newRow("one record more than the file holds") << 4 << 5 << "已损坏：文件头记有5条记录";
    QTest::newRow("the last record cut short") << 0 << 0 << "已损坏：文件头记有4条记录，文件的长度只够3条";
    QTest::newRow("a header past the end") << 8 << 0xFFFF << "已损坏：文件头不完整";
    QTest::newRow("records shorter than their fields") << 10 << 20 << "无法打开交换文件";
}

void tst_exchange_file::damagedHeaderIsRefused()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(QString, message);
    QCOMPARE(build({"01001"}), 4);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85"));
    if (offset) {
        QVERIFY(dbf::patchHeader(m_file, offset, quint32(value)));
    } else {
        QFile f(m_file);
        QVERIFY(f.resize(f.size() - 10));
    }
    try {
        const auto rows = ExchangeFile::read(m_file);
        QFAIL(qPrintable(QStringLiteral("read %1 rows").arg(rows.size())));
    } catch (const SaveRefused& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// A file whose header counts fewer records than it holds, and a meter read
// twice in one file: the records past the count and the second reading are
// named and not applied, and only what was saved is counted.
void tst_exchange_file::rowsNotAppliedAreNamed()
{
    QCOMPARE(build({"01001"}), 4);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85"));
    QVERIFY(appendCopy(m_file, "01001000101", "", "1300"));
    QVERIFY(appendCopy(m_file, "01001000201", "峰", "25"));
    QVERIFY(dbf::patchHeader(m_file, 4, 5)); // the last of six records past the count

    const QList<ExchangeFile::Row> rows = ExchangeFile::read(m_file);
    QCOMPARE(rows.size(), 6);
    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), rows, asked());
    QCOMPARE(applied.saved, 1);
    QCOMPARE(applied.repeated, QStringList{"01001000101"});
    QCOMPARE(applied.pastCount, QStringList{"01001000201 峰"});
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"1246.85"));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {"01001000201", "峰"}), Decimal());
}

// A master meter the operator gives up at its question is named, not
// counted as saved; nothing of it is written.
void tst_exchange_file::aMasterMeterGivenUpIsNotCounted()
{
    Sql::exec("update yh_dbdf set 是否子母表 = ? where 电表编号 = ?", {"母表", "02004000101"});
    QCOMPARE(build({"01001", "02004"}), 5);
    QVERIFY(dbf::markRead(m_file, "01001000101", "", "1246.85"));
    QVERIFY(dbf::markRead(m_file, "02004000101", "", "150"));
    m_prompt->answer(A::Cancel); // the sub-meters are not all read
    const auto applied = ExchangeFile::apply(m_db->db(), Period::fromText("202403"), ExchangeFile::read(m_file), asked());
    m_prompt->verify();
    QCOMPARE(applied.saved, 1);
    QCOMPARE(applied.givenUp, QStringList{"02004000101"});
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 <> 0"), 1);
}

// A customer's name with a character the terminal's code page lacks is
// written as the code page can ("?"), and the build names the customer.
void tst_exchange_file::namesOutsideTheCodePageAreNamed()
{
    Sql::exec("update yh_dbdf set 用户名称 = ? where 电表编号 = ?", {QStringLiteral("王\U00020000五"), "01001000101"});
    const ExchangeFile::Built built = ExchangeFile::build(m_db->db(), {"01001", "02004"}, m_file, m_template, Clock::now());
    QCOMPARE(built.rows, 5);
    QCOMPARE(built.lostCharacters, QStringList{QStringLiteral("010010001 王\U00020000五")});
}

// A read tells how far it has come and stops when told to.
void tst_exchange_file::readReportsProgressAndStops()
{
    const int n = 2 * ExchangeFile::kProgressRows + 10;
    QVERIFY(dbf::makeFile(m_file, n));
    QList<QPair<qint64, qint64>> calls;
    const auto rows = ExchangeFile::read(m_file, [&](qint64 done, qint64 total) {
        calls << qMakePair(done, total);
        return true;
    });
    QVERIFY(rows);
    QCOMPARE(rows->size(), n);
    QCOMPARE(rows->last().meter, QStringLiteral("M%1").arg(n - 1, 10, 10, QLatin1Char('0')));
    const QList<QPair<qint64, qint64>> expected{
        {0, n}, {ExchangeFile::kProgressRows, n}, {2 * ExchangeFile::kProgressRows, n}, {n, n}};
    QCOMPARE(calls, expected);

    calls.clear();
    const auto stopped = ExchangeFile::read(m_file, [&](qint64 done, qint64 total) {
        calls << qMakePair(done, total);
        return calls.size() < 2;
    });
    QVERIFY(!stopped);
    QCOMPARE(calls.size(), 2);
}

QTEST_GUILESS_MAIN(tst_exchange_file)
#include "tst_exchange_file.moc"
