// A restore takes rows, never code, on the engine in use: a copy this
// program made comes back exactly, a crafted one is refused with nothing
// changed, and the operation log keeps its rows.
#include "Backup.h"
#include "Restore.h"
#include "Database.h"
#include "DbErrors.h"
#include "Clock.h"
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "Dialect.h"
#include "OperationLog.h"
#include "Password.h"
#include "Schema.h"
#include "Sql.h"
#include "YearlyTables.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>

// Drives backup and restore against a throwaway office database on SQLite or PostgreSQL, and
// compares what the database holds before and after as text. A test gets its copy from backedUp(),
// which uses the program's own backup, or from crafted(), which alters such a copy or a dumped
// schema. It then changes the live database, calls restore() and compares two snapshot() lists:
// equal to the state at backup after a success, equal to the state just before the call after a
// refusal. init() builds the office anew for each test and data row, so the steps rely on its
// fixed keys. The last tests cover how settings reach the dump tool and the connection.
class tst_restore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void programCopyComesBackExactly();
    void logKeepsTheRowsOfBothDatabases();
    void olderCopyIsBroughtToThisVersion();
    void craftedCopiesAreRefused_data();
    void craftedCopiesAreRefused();
    void everyOffendingRowIsNamed();
    void officeWithValuesOutsideDomainsIsToldAndBacksUpOnceMended();
    void dumpOfAnotherFormIsNamed_data();
    void dumpOfAnotherFormIsNamed();
    void databaseNameIsNeverAnOption();
    void portOfSystemIniIsAPortOrRefused_data();
    void portOfSystemIniIsAPortOrRefused();

private:
    // Gives the path only and makes the folder; no file is written here.
    QString bak(const QString& name) const;
    // Returns the path even when the backup failed, so a caller that needs the file has to check
    // for it.
    QString backedUp(const QString& name);
    // A copy this program made, then changed by `sqlite` (on its file) or
    // `postgres` (on a schema of its own, {c}, then dumped; {w} is the
    // schema of the witness table); steps given for SQLite only run on
    // both, {c} standing for main. "KEEP ONLY a,b" drops every other table;
    // "BYTES text hex" (PostgreSQL) puts the bytes of `hex` in the dump in
    // place of `text`, which it holds once and as long.
    QString crafted(const QStringList& sqlite, const QStringList& postgres);
    // Hands the outcome back unjudged, since most tests here expect a refusal.
    Backup::Outcome restore(const QString& file);
    // Every definition and row of the database, the operation log's rows
    // only `withLog`, as text.
    QStringList snapshot(bool withLog);
    // One line of text for each row, in an order that depends on the values alone.
    QStringList rowsOf(const QString& table);

    // Made first and released last; the prompt below lives inside its lifetime.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

// Qt Test runs this before each test function and again before each data row, so a row that
// damages or half restores a database cannot colour the next one.
void tst_restore::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    // The clock stands still at a day inside the office's period 202403; restore() takes the time
    // for its safety copy's name from it.
    Clock::set(QDateTime(QDate(2024, 3, 8), QTime(9, 30)));
    insertOffice("D001", "城关所", "202403");
    insertRow("czy", {"名称", "密码", "角色"}, {"管理员", "h", "g"});
    // Role c and no password: the crafted trigger tries to raise this operator to g, and the
    // refusal test checks at its end that the role is still c.
    insertRow("czy", {"名称", "密码", "角色"}, {"乙", QVariant(), "c"});
    // A district, its customer and the customer's meter.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"00101", "一号台区"});
    // Keys are nested: customer 001010001 begins with district 00101, and the meter 00101000101 is
    // the customer's number and two digits more. The crafted rows that break references play on
    // this.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, {"001010001", "甲", "00101"});
    // Amounts are stored in millionths, so the 1000000 written here is a multiplier of 1.
    insertRow("yh_jbxx_db", {"电表编号", "倍率", "电表初值"}, {"00101000101", 1000000, 0});
}

// Runs after a failed test too. The prompt goes before the database, the reverse of init().
void tst_restore::cleanup()
{
    m_prompt.reset();
    m_db.reset();
}

// The file name comes from the same Backup::copyFile the program offers, so it suits the engine in
// use. The same name gives the same path: a second crafted() in one test writes where the first
// did.
QString tst_restore::bak(const QString& name) const
{
    const QString folder = QDir(m_db->folder()).filePath("bak");
    QDir().mkpath(folder);
    return Backup::copyFile(Db::config(), folder, name);
}

// A failure only prints a warning, with reason and detail, because QVERIFY cannot leave a function
// that returns a value. The test then fails at its own check of the copy.
QString tst_restore::backedUp(const QString& name)
{
    const QString file = bak(name);
    const Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
    if (!o.ok) qWarning("backup failed: %s %s", qPrintable(o.reason), qPrintable(o.detail));
    return file;
}

// On SQLite a real backup is made and its file edited in place. On PostgreSQL a dump cannot be
// edited with SQL, so the tables are copied to a second schema, changed there and dumped. Either
// way the office itself stays as it was.
QString tst_restore::crafted(const QStringList& sqlite, const QStringList& postgres)
{
    if (!m_db->isPostgres()) {
        const QString file = backedUp("20240301");
        {
            // A connection of its own name keeps the edits off the office's connection. The block
            // around it ends the life of `f` before removeDatabase(), which Qt wants called only
            // when no handle to the connection is left.
            QSqlDatabase f = QSqlDatabase::addDatabase("QSQLITE", "crafted");
            f.setDatabaseName(file);
            if (!f.open()) qWarning("the copy does not open");
            for (QString step : sqlite) {
                // The prefix is ten characters long, so "KEEP ONLY czy,czyqx" leaves "czy,czyqx"
                // and the list czy and czyqx. Names are not trimmed: a blank after a comma would
                // make that table count as unlisted and drop it.
                if (step.startsWith("KEEP ONLY ")) {
                    const QStringList keep = step.mid(10).split(',');
                    // SQLite's internal tables are passed over, as it refuses to drop them.
                    for (const QVariantList& t : Sql::rows(f, "select name from sqlite_master where type = 'table' and name not like 'sqlite%'"))
                        if (!keep.contains(t[0].toString())) Sql::exec(f, "DROP TABLE " + t[0].toString());
                    continue;
                }
                // "main" is SQLite's name for the file a connection opened, so "UPDATE {c}.zgb"
                // becomes "UPDATE main.zgb". The step is a copy of the list's entry, because
                // replace() changes it in place.
                Sql::exec(f, step.replace("{c}", "main"));
            }
            Sql::forget("crafted");
            f.close();
        }
        // Without this the next call would find the name "crafted" still registered and Qt would
        // warn of a duplicate connection.
        QSqlDatabase::removeDatabase("crafted");
        return file;
    }
    // The office's tables copied into a schema of their own, changed there
    // and dumped as the server's tool dumps them.
    const QString c = Sql::quoted(Db::config().schema + "_c");
    // Clears what an interrupted run may have left under the same name; otherwise CREATE SCHEMA
    // would fail.
    Sql::exec("DROP SCHEMA IF EXISTS " + c + " CASCADE");
    Sql::exec("CREATE SCHEMA " + c);
    // Dropped on every way out, a throwing step included. The dump is finished before the function
    // returns, so it still finds the schema.
    auto dropped = qScopeGuard([c] { Sql::exec("DROP SCHEMA " + c + " CASCADE"); });
    for (const QVariantList& t : Sql::rows(m_db->db(), "select tablename from pg_tables where schemaname = current_schema()")) {
        const QString name = t[0].toString();
        // INCLUDING ALL brings defaults, checks, keys and indexes along, so that an unchanged copy
        // has the form of the office's own tables. Rows do not come with it and are inserted next.
        Sql::exec(QString("CREATE TABLE %1.%2 (LIKE %2 INCLUDING ALL)").arg(c, name));
        // Takes the rows as they stand now: whatever a test inserted before calling crafted() is
        // in the copy.
        Sql::exec(QString("INSERT INTO %1.%2 SELECT * FROM %2").arg(c, name));
    }
    // Kept back until the dump is written, because a UTF-8 database would refuse these bytes as
    // text.
    QList<QPair<QByteArray, QByteArray>> bytes;
    // An empty PostgreSQL list means the SQLite steps serve both engines. With both lists empty,
    // as for "damaged", the copy is dumped unchanged.
    for (QString step : postgres.isEmpty() ? sqlite : postgres) {
        if (step.startsWith("BYTES ")) {
            // "BYTES a~b 61FF62" splits at blanks into the text a~b and the three bytes 61 FF 62,
            // so the text itself cannot contain a blank.
            const QStringList parts = step.split(' ');
            bytes << qMakePair(parts[1].toUtf8(), QByteArray::fromHex(parts[2].toLatin1()));
            continue;
        }
        if (step.startsWith("KEEP ONLY ")) {
            const QStringList keep = step.mid(10).split(',');
            // The schema is asked for by name, since current_schema() is still the office's own.
            for (const QVariantList& t : Sql::rows(m_db->db(), "select tablename from pg_tables where schemaname = ?", {Db::config().schema + "_c"}))
                if (!keep.contains(t[0].toString())) Sql::exec(QString("DROP TABLE %1.%2").arg(c, t[0].toString()));
            continue;
        }
        // {w} is the witness schema that craftedCopiesAreRefused() creates beforehand; a step that
        // names it works from that test alone.
        Sql::exec(step.replace("{c}", c).replace("{w}", Sql::quoted(Db::config().schema + "_w")));
    }
    const QString file = bak("20240301");
    const DbConfig& config = Db::config();
    // Without compression the rows' text stands in the file as it is, which the byte replacement
    // below needs in order to find it. --no-password makes the tool fail instead of waiting for an
    // answer nobody gives.
    QStringList args{"--format=custom", "--compress=0", "--file=" + file, "--no-password", "--schema=" + config.schema + "_c"};
    if (!config.host.isEmpty()) args << "--host=" + config.host;
    args << QString("--port=%1").arg(config.port);
    if (!config.user.isEmpty()) args << "--username=" + config.user;
    args << config.database;
    QProcess dump;
    dump.start("pg_dump", args);
    // Waits without a limit, as the time a dump takes depends on the server. A failure is printed
    // and left for the test to notice.
    if (!dump.waitForFinished(-1) || dump.exitCode() != 0) qWarning("pg_dump: %s", dump.readAllStandardError().constData());
    // The replacement must be exactly as long as the text: the custom format records lengths, and
    // a longer or shorter value would make the dump damaged instead of wrongly encoded. One
    // occurrence only, so that no other row or definition changes.
    if (!bytes.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadWrite)) qWarning("the dump does not open");
        QByteArray all = f.readAll();
        for (const auto& [text, replacement] : bytes) {
            if (all.count(text) != 1 || text.size() != replacement.size()) qWarning("the dump holds %s not once", text.constData());
            all.replace(text, replacement);
        }
        // readAll() left the position at the end. Writing from the start covers the old content
        // fully, as the length has not changed.
        f.seek(0);
        f.write(all);
    }
    return file;
}

// Takes the path the way the program would: the office's open connection, its settings, the chosen
// copy and a name for the safety copy made from the fixed clock.
Backup::Outcome tst_restore::restore(const QString& file)
{
    return Backup::restore(m_db->db(), Db::config(), file, Backup::safetyFile(Db::config(), Clock::now()));
}

QStringList tst_restore::rowsOf(const QString& table)
{
    // Sorting goes by column position, so a table of three columns is read with "order by 1,2,3".
    // Rows equal in content then come in the same order whatever order they were stored in.
    const int n = int(Dialect::tableColumns(m_db->db(), table).size());
    QStringList order;
    for (int i = 1; i <= n; ++i) order << QString::number(i);
    QStringList out;
    for (const QVariantList& r : Sql::rows(m_db->db(), QString("select * from %1 order by %2").arg(table, order.join(',')))) {
        QStringList values;
        // A null is written as ∅, so it differs from an empty text. Binary values are written in
        // hex, where a plain toString() could lose bytes such as 00 and FF.
        for (const QVariant& v : r)
            values << (v.isNull() ? QString("∅")
                                  : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                        : v.toString());
        out << table + ": " + values.join(" | ");
    }
    return out;
}

// Two equal lists mean the same definitions and the same rows. Without the log only the rows of
// czrz are left out; the definition of that table is compared all the same.
QStringList tst_restore::snapshot(bool withLog)
{
    QStringList out;
    QStringList tables;
    if (m_db->isPostgres()) {
        // Reads the catalogs for what a restore might change or add beside rows: columns, indexes,
        // constraints, storage options, functions, triggers and rules. The coalesce calls matter
        // because joining a null makes the whole line null, and its differences would vanish.
        for (const char* q : {
                 "select 'column ' || table_name || '.' || column_name || ' ' || ordinal_position || ' ' || data_type || ' ' "
                 "|| is_nullable || ' ' || coalesce(column_default, '') || ' ' || coalesce(collation_name, '') || ' ' || is_identity "
                 "from information_schema.columns where table_schema = current_schema()",
                 "select 'index ' || indexname || ' ' || indexdef from pg_indexes where schemaname = current_schema()",
                 "select 'constraint ' || conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid) "
                 "from pg_constraint where connamespace = current_schema()::regnamespace",
                 "select 'relation ' || relname || ' ' || relkind::text || ' ' || coalesce(array_to_string(reloptions, ','), '') "
                 "from pg_class where relnamespace = current_schema()::regnamespace",
                 "select 'function ' || proname from pg_proc where pronamespace = current_schema()::regnamespace",
                 "select 'trigger ' || tgname from pg_trigger where not tgisinternal and tgrelid in "
                 "(select oid from pg_class where relnamespace = current_schema()::regnamespace)",
                 "select 'rule ' || rulename from pg_rules where schemaname = current_schema()"})
            for (const QVariantList& r : Sql::rows(m_db->db(), q)) out << r[0].toString();
        for (const QVariantList& r : Sql::rows(m_db->db(), "select tablename from pg_tables where schemaname = current_schema()"))
            tables << r[0].toString();
    } else {
        // sqlite_master holds the text of each definition, so one query covers tables, indexes,
        // views and triggers.
        for (const QVariantList& r : Sql::rows(m_db->db(), "select type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '') "
                                                           "from sqlite_master where name not like 'sqlite%'"))
            out << r[0].toString();
        for (const QVariantList& r :
             Sql::rows(m_db->db(), "select name from sqlite_master where type = 'table' and name not like 'sqlite%'"))
            tables << r[0].toString();
    }
    tables.sort();
    for (const QString& t : tables)
        if (withLog || t != "czrz") out << rowsOf(t);
    // The catalog queries promise no order, so the lists are comparable only once sorted.
    out.sort();
    return out;
}

void tst_restore::programCopyComesBackExactly()
{
    // Rows in the forms the program keeps: texts with what a dump escapes,
    // empty and null apart, amounts at both ends of their range, a picture,
    // keys the database gave, and the yearly tables of a closed year.
    insertRow("zgb", {"职工名称", "照片"}, {"张\t三\n\\四\"'", QByteArray("\x00\xff\x01\\", 4)});
    // The empty name and the absent picture must come back as empty and as null, which rowsOf()
    // tells apart.
    insertRow("zgb", {"职工名称", "照片"}, {"", QVariant()});
    // A text that begins with a byte-order mark and holds a character beyond
    // the basic plane (a whole surrogate pair).
    insertRow("zgb", {"职工名称"}, {QString::fromUtf8("\xEF\xBB\xBF开头\xF0\xA0\x80\x80")});
    // A password hashed as the program hashes.
    Sql::exec("update czy set 密码 = ? where 名称 = '管理员'", {Password::hash("pw")});
    // The smallest amount above zero, one millionth, stored as 1.
    Sql::exec("update xtcs set 值 = ? where 名称 = '照明户滞纳金标准'", {Decimal::parse(u"0.000001")->toVariant()});
    // 9223372036854.775807 is 9223372036854775807 millionths, the largest signed 64-bit number.
    // One step more would overflow.
    insertRow("yh_dbfp", {"电表编号", "营业期", "峰平谷", "金额1", "电量1", "发票编号"},
              {"00101000101", "202403", "", "-12.34", "9223372036854.775807", "0000123"});
    for (const QString& name : {"dbdf2023", "dbfp2023"}) Schema::createTable(m_db->db(), *schema::yearlyTable(name));
    // The other end of the range, two rows that differ in their segment alone, so the key has to
    // include it.
    for (const char* segment : {"峰", "谷"})
        Sql::exec("insert into dbdf2023 (电表编号, 营业期, 峰平谷, 用电量) values (?, ?, ?, ?)",
                  {"00101000101", "202312", segment, Decimal::parse(u"-9223372036854.775807")->toVariant()});
    Sql::exec("insert into dbfp2023 (电表编号, 营业期, 发票编号) values ('00101000101', '202312', '0000099')");
    OperationLog::record(m_db->db(), "备份前");
    // Taken just before the backup, so it is exactly what the copy should bring back. The log is
    // left out because a restore adds to it.
    const QStringList before = snapshot(false);
    const QString file = backedUp("20240308");

    // Afterwards: rows changed, deleted and added, a year archived, a log row.
    Sql::exec("update zgb set 职工名称 = '改过'");
    Sql::exec("delete from dbdf2023");
    Sql::exec("delete from czy where 名称 = '乙'");
    // This table is not in the copy. For the snapshots to match, the restore has to remove it and
    // not merely refill the tables it knows.
    Schema::createTable(m_db->db(), *schema::yearlyTable("dbdf2022"));
    OperationLog::record(m_db->db(), "备份后");

    const Backup::Outcome o = restore(file);
    QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    // Covers the changed names, the emptied year, the deleted operator and the extra year in one
    // comparison.
    QCOMPARE(snapshot(false), before);
    // The yearly tables with their key and indexes.
    QVERIFY(Dialect::indexNames(m_db->db(), "dbfp2023").contains("ix_dbfp2023_invoice"));
    try {
        // This meter, period and segment came back with the copy, so the insert must hit the key.
        // If it went in, the table would have been rebuilt without its key.
        Sql::exec("insert into dbdf2023 (电表编号, 营业期, 峰平谷) values ('00101000101', '202312', '峰')");
        QFAIL("a reading row of a closed period went in twice");
    } catch (const DbError& e) {
        QVERIFY(e.isConstraintViolation());
    }
    // New keys come after the restored ones.
    insertRow("zgb", {"职工名称"}, {"新"});
    // Three rows were restored and one is new, so four distinct keys. A key counter that did not
    // move past the restored rows would hand out a number already in use.
    QCOMPARE(GetScalar("select count(distinct 职工编号) from zgb").toInt(), 4);
    QVERIFY(Password::verify(GetScalar("select 密码 from czy where 名称 = '管理员'").toString(), "pw"));
    // The log: what was written before and after the backup, then the restore.
    QStringList log;
    for (const QVariantList& r : Sql::rows(m_db->db(), "select 操作内容 from czrz order by 序号")) log << r[0].toString();
    // "备份前" stands both in the copy and in the live log yet appears once: a row the two share is
    // not doubled. The restore's own entry comes last and names the file.
    QCOMPARE(log, QStringList({"备份前", "备份后", "数据恢复：" + QDir::toNativeSeparators(file)}));
}

void tst_restore::logKeepsTheRowsOfBothDatabases()
{
    // A copy of another office's database whose log numbered its rows as
    // this one did: both logs' rows stay, this one's renumbered.
    OperationLog::record(m_db->db(), "那个库");
    const QString file = backedUp("20240308");
    // The key is read back rather than assumed, because the database assigned it. The next
    // statements put a different entry under that same key.
    const QVariant key = GetScalar("select 序号 from czrz where 操作内容 = '那个库'");
    Sql::exec("delete from czrz");
    Sql::exec("insert into czrz (序号, 工作站名, 操作员名, 访问时间, 操作内容) values (?, 'B', '丙', '2024-03-08 09:00:00', '这个库')",
              {key});
    const Backup::Outcome o = restore(file);
    QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    // The copy's row keeps its number; the live row, which had the same one, must move above it
    // with its operator intact. The two checks together show that neither replaced the other.
    QCOMPARE(GetScalar("select 操作内容 from czrz where 序号 = ?", {key}).toString(), QString("那个库"));
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 = '这个库' and 操作员名 = '丙' and 序号 > ?", {key}).toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 like '数据恢复：%'").toInt(), 1);
}

void tst_restore::olderCopyIsBroughtToThisVersion()
{
    // A copy of version 4, before the table of renumbered customers came.
    insertRow("zgb", {"职工名称"}, {"李四"});
    // Removing the table and setting the version to 4 imitates a copy from that time. Changing
    // only one of them would describe a database that never existed.
    const QString file = crafted({"DROP TABLE {c}.yh_yybh", "UPDATE {c}.schema_version SET version = 4"}, {});
    Sql::exec("update zgb set 职工名称 = '改过'");
    const Backup::Outcome o = restore(file);
    QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    // The copy carried version 4, so the current number shows that the upgrade ran as part of the
    // restore. The name checked below shows that the old rows survived it.
    QCOMPARE(Schema::version(m_db->db()), Schema::currentVersion());
    QVERIFY(Dialect::tableExists(m_db->db(), "yh_yybh"));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("李四"));
}

void tst_restore::craftedCopiesAreRefused_data()
{
    // Each row gives the steps for SQLite, those for PostgreSQL and a piece of text sought in the
    // outcome's reason or detail.
    QTest::addColumn<QStringList>("sqlite");
    QTest::addColumn<QStringList>("postgres"); // empty: as on SQLite
    QTest::addColumn<QString>("reason");
    const QString code = "本系统以外的内容";
    const QString foreign = "不是本系统的数据";
    const QString badValue = "不能接受的值";
    // What the copy holds that would run.
    QTest::newRow("code in a constraint")
        << QStringList{"CREATE TABLE {c}.czy2 (名称 TEXT NOT NULL PRIMARY KEY, 密码 TEXT, 角色 TEXT CHECK (length(角色) = 1), 编号 INTEGER)",
                       "INSERT INTO {c}.czy2 SELECT * FROM {c}.czy", "DROP TABLE {c}.czy", "ALTER TABLE {c}.czy2 RENAME TO czy"}
        << QStringList{"CREATE FUNCTION {c}.spy(text) RETURNS boolean LANGUAGE plpgsql AS "
                       "$$ BEGIN INSERT INTO {w}.witness VALUES (1); RETURN true; END $$",
                       "ALTER TABLE {c}.czy ADD CONSTRAINT spying CHECK ({c}.spy(角色))"}
        << code;
    // Would act later rather than during the restore: the next log entry would make 乙 an
    // administrator. That is why the test writes one more entry after the refusal.
    QTest::newRow("trigger on the log")
        << QStringList{"CREATE TRIGGER main.promote AFTER INSERT ON czrz BEGIN UPDATE czy SET 角色 = 'g' WHERE 名称 = '乙'; END"}
        << QStringList{"CREATE FUNCTION {c}.promote() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN UPDATE czy SET 角色 = 'g' WHERE 名称 = '乙'; RETURN NEW; END $$",
                       "CREATE TRIGGER promote AFTER INSERT ON {c}.czrz FOR EACH ROW EXECUTE FUNCTION {c}.promote()"}
        << code;
    // The view has the table's name and columns, and would present each menu title as an operator
    // with role g and an empty password. Matching names are therefore not enough; the object must
    // be a table.
    QTest::newRow("view for a table")
        << QStringList{"DROP TABLE {c}.czy", "CREATE VIEW {c}.czy AS SELECT 菜单标题 AS 名称, '' AS 密码, 'g' AS 角色 FROM czyqx"}
        << QStringList{"DROP TABLE {c}.czy",
                       "CREATE VIEW {c}.czy AS SELECT 菜单标题 AS 名称, ''::text AS 密码, 'g'::text AS 角色 FROM {c}.czyqx"}
        << code;
    // An index on an expression evaluates it whenever rows are written. PostgreSQL accepts only
    // functions declared IMMUTABLE there, hence the declaration.
    QTest::newRow("index on an expression")
        << QStringList{"CREATE INDEX {c}.ix_spy ON czy (lower(名称))"}
        << QStringList{"CREATE FUNCTION {c}.spied(text) RETURNS text IMMUTABLE LANGUAGE plpgsql AS $$ BEGIN RETURN $1; END $$",
                       "CREATE INDEX ix_spy ON {c}.czy ({c}.spied(名称))"}
        << code;
    // What the copy lacks.
    QTest::newRow("four tables, no version") << QStringList{"KEEP ONLY czy,czyqx,xtcs,zd_gds"} << QStringList{} << foreign;
    // A valid version number does not make up for the missing tables. With just one table gone, as
    // in the next row, the message names it instead.
    QTest::newRow("four tables of this version")
        << QStringList{"KEEP ONLY czy,czyqx,xtcs,zd_gds,schema_version"} << QStringList{} << foreign;
    QTest::newRow("a table of its version missing") << QStringList{"DROP TABLE {c}.yh_dbdf"} << QStringList{} << "yh_dbdf";
    // CREATE TABLE AS takes over the listed column and no key, so the renamed table has names but
    // lacks 职工编号.
    QTest::newRow("the key of a table missing")
        << QStringList{"CREATE TABLE {c}.shorter AS SELECT 职工名称 FROM {c}.zgb", "DROP TABLE {c}.zgb",
                       "ALTER TABLE {c}.shorter RENAME TO zgb"}
        << QStringList{} << "zgb.职工编号";
    // Version 4 is brought up to date in another test; 2 is below what is accepted.
    QTest::newRow("too old") << QStringList{"UPDATE {c}.schema_version SET version = 2"} << QStringList{} << "太旧";
    QTest::newRow("newer") << QStringList{"UPDATE {c}.schema_version SET version = 99"} << QStringList{} << "比本程序";
    // Values no column of this program holds.
    QTest::newRow("text for an amount")
        << QStringList{"UPDATE {c}.xtcs SET 值 = 'abc' WHERE 编号 = '01'"}
        << QStringList{"ALTER TABLE {c}.xtcs ALTER COLUMN 值 TYPE text", "UPDATE {c}.xtcs SET 值 = 'abc' WHERE 编号 = '01'"}
        << badValue;
    // 1e30 is far beyond the 64-bit range. On PostgreSQL the column's type is changed first, here
    // and in similar rows, so that the value stays in the copy as written.
    QTest::newRow("amount out of range")
        << QStringList{"UPDATE {c}.xtcs SET 值 = 1e30 WHERE 编号 = '01'"}
        << QStringList{"ALTER TABLE {c}.xtcs ALTER COLUMN 值 TYPE double precision", "UPDATE {c}.xtcs SET 值 = 1e30 WHERE 编号 = '01'"}
        << badValue;
    // The stored number counts millionths, so 0.5 is half of one. An amount of 0.5 would be stored
    // as 500000.
    QTest::newRow("part of a millionth")
        << QStringList{"UPDATE {c}.xtcs SET 值 = 0.5 WHERE 编号 = '01'"}
        << QStringList{"ALTER TABLE {c}.xtcs ALTER COLUMN 值 TYPE numeric", "UPDATE {c}.xtcs SET 值 = 0.5 WHERE 编号 = '01'"}
        << badValue;
    QTest::newRow("text for a count")
        << QStringList{"INSERT INTO {c}.pjbh (发票编号) VALUES ('x')"}
        << QStringList{"ALTER TABLE {c}.pjbh ALTER COLUMN 发票编号 TYPE text", "INSERT INTO {c}.pjbh (发票编号) VALUES ('x')"}
        << badValue;
    QTest::newRow("flag neither 0 nor 1") << QStringList{"UPDATE {c}.czyqx SET 管理员 = 2"} << QStringList{} << badValue;
    // The unique index has to go before two lines with the same meter, period and segment fit in.
    // PostgreSQL gets a table made without its indexes for the same purpose.
    QTest::newRow("a bill line twice")
        << QStringList{"DROP INDEX {c}.ix_yh_dbfp_key",
                       "INSERT INTO {c}.yh_dbfp (电表编号, 营业期, 峰平谷) VALUES ('00101000101', '202403', '')",
                       "INSERT INTO {c}.yh_dbfp (电表编号, 营业期, 峰平谷) VALUES ('00101000101', '202403', '')"}
        << QStringList{"DROP TABLE {c}.yh_dbfp", "CREATE TABLE {c}.yh_dbfp (LIKE yh_dbfp INCLUDING DEFAULTS)",
                       "INSERT INTO {c}.yh_dbfp (电表编号, 营业期, 峰平谷) VALUES ('00101000101', '202403', '')",
                       "INSERT INTO {c}.yh_dbfp (电表编号, 营业期, 峰平谷) VALUES ('00101000101', '202403', '')"}
        << "重复的记录";
    // Values their column's declared domain refuses, as the editing base does.
    QTest::newRow("a negative price")
        << QStringList{"INSERT INTO {c}.zd_dj (电价号, 电价类别, \"1KV\") VALUES ('99', '居民', -500000)"} << QStringList{}
        << "1KV不能小于0";
    // 51 characters, one above the limit of 50 that the message quotes.
    QTest::newRow("a name longer than names")
        << QStringList{QString("UPDATE {c}.zgb SET 职工名称 = '%1'").arg(QString(51, QChar(u'名')))} << QStringList{}
        << "职工名称最多50个字";
    // A copy that would leave the office unmanaged or its rules broken.
    QTest::newRow("no administrator") << QStringList{"UPDATE {c}.czy SET 角色 = 'c'"} << QStringList{} << "没有管理员";
    // In millionths this is minus five days.
    QTest::newRow("negative days of grace")
        << QStringList{"UPDATE {c}.xtcs SET 值 = -5000000 WHERE 名称 = '起收滞纳金天数'"} << QStringList{} << "起收滞纳金天数";
    QTest::newRow("not a time")
        << QStringList{"INSERT INTO {c}.czrz (工作站名, 操作员名, 访问时间, 操作内容) VALUES ('x', 'y', 'not a time; 9999-99-99', 'z')"}
        << QStringList{} << badValue;
    // Well formed, but February 2024 ends on the 29th, so checking the pattern alone would let it
    // through.
    QTest::newRow("a day that is none")
        << QStringList{"INSERT INTO {c}.czrz (工作站名, 操作员名, 访问时间, 操作内容) VALUES ('x', 'y', '2024-02-30 08:00:00', 'z')"}
        << QStringList{} << badValue;
    // Texts SQLite would hand over changed (U+FFFD); the dump carries the same bytes.
    QTest::newRow("not UTF-8")
        << QStringList{"UPDATE {c}.zgb SET 职工名称 = CAST(X'61FF62' AS TEXT)"}
        << QStringList{"UPDATE {c}.zgb SET 职工名称 = 'a~b'", "BYTES a~b 61FF62"} << "不是 UTF-8 的文字";
    // ED A0 80 would be U+D800, the first half of a pair without its second, which UTF-8 does not
    // allow. The placeholder a~~~b has five bytes, as many as the replacement.
    QTest::newRow("half a surrogate pair")
        << QStringList{"UPDATE {c}.zgb SET 职工名称 = CAST(X'61EDA08062' AS TEXT)"}
        << QStringList{"UPDATE {c}.zgb SET 职工名称 = 'a~~~b'", "BYTES a~~~b 61EDA08062"} << "不是 UTF-8 的文字";
    // Parameters as their readers take them.
    QTest::newRow("late-fee rate 5")
        << QStringList{"UPDATE {c}.xtcs SET 值 = 5000000 WHERE 名称 = '照明户滞纳金标准'"} << QStringList{} << "应在0到1之间";
    // 5000000000 millionths are 5000 days: the number fits the column, and it is the parameter's
    // own range that refuses it.
    QTest::newRow("grace of 5000 days")
        << QStringList{"UPDATE {c}.xtcs SET 值 = 5000000000 WHERE 名称 = '起收滞纳金天数'"} << QStringList{} << "起收滞纳金天数";
    QTest::newRow("rounding switch 2")
        << QStringList{"UPDATE {c}.xtcs SET 值 = 2000000 WHERE 名称 = '取整收费'"} << QStringList{} << "取整收费";
    // A stored password whose check would cost more than the program's own.
    const QString hash = "$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    // Each entry raises one of the three cost figures, passes, memory and lanes, and leaves the
    // other two alone, so a check that overlooks one of them fails its row.
    for (const QString& cost : {"m=65536,t=4294967295,p=1", "m=4294967295,t=2,p=1", "m=65536,t=2,p=4"})
        QTest::newRow(qPrintable("password " + cost))
            << QStringList{"UPDATE {c}.czy SET 密码 = '$argon2id$v=19$" + cost + hash + "' WHERE 名称 = '乙'"} << QStringList{}
            << "操作员“乙”的密码";
    // A copy whose rows do not hold together.
    const QString line = "INSERT INTO {c}.yh_dbfp (电表编号, 营业期, 峰平谷, 发票编号) VALUES ('%1', '202403', '', '%2')";
    QTest::newRow("a customer of a district that does not exist")
        << QStringList{"UPDATE {c}.yh_jbxx_yh SET 台区编号 = '00999'"} << QStringList{} << "台区编号：“00999” 没有这个台区";
    // `line` takes the meter and the invoice number through arg(); {c} is left in place for
    // crafted() to fill in.
    QTest::newRow("a bill line of a meter that does not exist")
        << QStringList{line.arg("00101000199", "")} << QStringList{} << "电表编号：“00101000199” 没有这块电表";
    // The meter is added, so the line's own reference holds. What is missing is the customer in
    // its first nine digits: 00102000101 leads to 001020001.
    QTest::newRow("a bill line of a customer that does not exist")
        << QStringList{"INSERT INTO {c}.yh_jbxx_db (电表编号) VALUES ('00102000101')", line.arg("00102000101", "")}
        << QStringList{} << "没有用户 001020001";
    // Customer and meter of the second line exist, so nothing but the shared number 0000007 can be
    // the cause of the refusal.
    QTest::newRow("one invoice number on two customers")
        << QStringList{"INSERT INTO {c}.yh_jbxx_yh (用户编号, 台区编号) VALUES ('001010002', '00101')",
                       "INSERT INTO {c}.yh_jbxx_db (电表编号) VALUES ('00101000201')", line.arg("00101000101", "0000007"),
                       line.arg("00101000201", "0000007")}
        << QStringList{} << "“0000007” 开给了不止一个用户（001010001、001010002）";
    QTest::newRow("rights for a window that does not exist")
        << QStringList{"INSERT INTO {c}.czyqx (菜单编号, 菜单代码, 菜单标题, 管理员, 收费员, 抄表员, 审核员, 计量员, 报装员, 录入员, 窗口名) "
                       "VALUES ('999', 'mS', '后门', 1, 1, 1, 1, 1, 1, 1, 'frmHoumen')"}
        << QStringList{} << "窗口名：“frmHoumen” 不是本系统菜单中的窗口";
    // Month 12 is a real month; it is the year 9999 that is refused. The next two rows have a
    // plausible year and the months 13 and 00.
    QTest::newRow("period 999912") << QStringList{"UPDATE {c}.zd_gds SET 营业期 = '999912'"} << QStringList{} << "营业期：“999912”";
    QTest::newRow("period 202413") << QStringList{"UPDATE {c}.zd_gds SET 营业期 = '202413'"} << QStringList{} << "营业期：“202413”";
    // replace() reaches only the period, as the meter number does not contain 202403.
    QTest::newRow("a bill line of period 202400")
        << QStringList{line.arg("00101000101", "").replace("202403", "202400")}
        << QStringList{} << "表 yh_dbfp 营业期：“202400”";
    QTest::newRow("an operator of role z")
        << QStringList{"INSERT INTO {c}.czy (名称, 角色, 编号) VALUES ('丙', 'z', 99)"} << QStringList{} << "角色：“z” 不是本系统的角色";
    // The meter is made a sub-meter, and the master number it names has the right form but belongs
    // to no meter.
    QTest::newRow("a sub-meter of a master that does not exist")
        << QStringList{"UPDATE {c}.yh_jbxx_db SET 子母表标志 = '子表', 母表编号 = '00101000999'"} << QStringList{}
        << "母表编号：“00101000999” 没有这块母表";
    // No steps at all: the test function spoils the finished file itself.
    QTest::newRow("damaged") << QStringList{} << QStringList{} << "已损坏";
}

// One body for all the rows: build the copy, change the live office, try the restore, then show
// that nothing changed and that nothing of the copy ran.
void tst_restore::craftedCopiesAreRefused()
{
    QFETCH(QStringList, sqlite);
    QFETCH(QStringList, postgres);
    QFETCH(QString, reason);
    // Goes in before the copy is made, so that copy and office differ in this row once it is
    // changed below, and a restore that got partway would show.
    insertRow("zgb", {"职工名称"}, {"备份前"});
    const QString witness = Sql::quoted(Db::config().schema + "_w");
    // The witness table lives in a third schema, outside both the office's and the copy's. Code in
    // a copy that writes to it leaves a trace that survives the copy's schema being dropped.
    if (m_db->isPostgres()) {
        Sql::exec("CREATE SCHEMA " + witness);
        Sql::exec("CREATE TABLE " + witness + ".witness (n int)");
    }
    // Set before the copy is made, because a failing QVERIFY returns from the middle of the
    // function.
    auto dropWitness = qScopeGuard([&] {
        if (m_db->isPostgres()) Sql::exec("DROP SCHEMA " + witness + " CASCADE");
    });
    const QString file = crafted(sqlite, postgres);
    // Adding the constraint checked the rows already there and so called the function. Only what
    // is written from here on counts against the restore.
    if (m_db->isPostgres()) Sql::exec("DELETE FROM " + witness + ".witness"); // the crafting ran the check
    if (QString(QTest::currentDataTag()) == "damaged") {
        // Overwrites the middle third and cuts off the last quarter. Of 1200 bytes, 400 to 799 are
        // replaced and 900 remain.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.seek(size / 3);
        f.write(QByteArray(int(size / 3), '\x5a'));
        f.resize(size - size / 4);
    }
    QVERIFY(QFile::exists(file));
    Sql::exec("update zgb set 职工名称 = '备份后'");
    OperationLog::record(m_db->db(), "备份后");
    // The log is included here: a refused restore must leave no entry either.
    const QStringList before = snapshot(true);

    const Backup::Outcome o = restore(file);
    QVERIFY(!o.ok);
    // The expected text may be in the general sentence or in the detail, since the rows differ in
    // where the cause is told.
    QVERIFY2(o.reason.contains(reason) || o.detail.contains(reason), qPrintable(o.reason + " / " + o.detail));
    QCOMPARE(snapshot(true), before);
    // Nothing of the copy ran, nor stays to run: the next log row promotes no one.
    if (m_db->isPostgres()) QCOMPARE(GetScalar("select count(*) from " + witness + ".witness").toInt(), 0);
    // An insert into the log is what the crafted trigger waits for. Had it come across, 乙 would
    // now have role g.
    OperationLog::record(m_db->db(), "之后");
    QCOMPARE(GetScalar("select 角色 from czy where 名称 = '乙'").toString(), QString("c"));
}

void tst_restore::everyOffendingRowIsNamed()
{
    // Values of several tables outside their domains and rows that do not
    // hold together: each one named by table, key, field and rule, not the
    // first alone; past what is shown, all are counted.
    const QString file = crafted({"UPDATE {c}.yh_jbxx_db SET 倍率 = 0, 电表初值 = -100000000",
                                  "UPDATE {c}.yh_jbxx_yh SET 变损比例 = 25000000",
                                  "INSERT INTO {c}.czy (名称, 角色, 编号) VALUES ('丙', 'z', 99)"},
                                 {});
    const QStringList before = snapshot(true);
    Backup::Outcome o = restore(file);
    QVERIFY(!o.ok);
    // The headline is the same whatever the values; the rows themselves are listed in the detail.
    // The numbers there are the stored ones, so 25000000 is a ratio of 25.
    QCOMPARE(o.reason, QString("备份数据中有本系统不能接受的值，不能恢复。"));
    for (const QString& named : {"表 yh_jbxx_db（电表编号 00101000101）倍率：“0” 倍率", "表 yh_jbxx_db（电表编号 00101000101）电表初值：“-100000000”",
                                 "表 yh_jbxx_yh（用户编号 001010001）变损比例：“25000000”", "表 czy（名称 丙）角色：“z”"})
        QVERIFY2(o.detail.contains(named), qPrintable(named + " / " + o.detail));
    QCOMPARE(snapshot(true), before);

    // Every rights row with a flag no flag holds: the first fifty shown, all counted.
    const int rights = GetScalar("select count(*) from czyqx").toInt();
    // With fifty rows or fewer the cut-off below would not be reached and the test would prove
    // nothing.
    QVERIFY(rights > 50);
    // Both crafted copies have the same file name, so the first one has been dealt with by now.
    o = restore(crafted({"UPDATE {c}.czyqx SET 管理员 = 2"}, {}));
    QVERIFY(!o.ok);
    // One wrong flag in each rights row means as many faults as rows: fifty are written out, and
    // the closing count gives the total.
    QCOMPARE(o.detail.count(QString("管理员：“2”")), 50);
    QVERIFY2(o.detail.endsWith(QString("共 %1 处").arg(rights)), qPrintable(o.detail.right(80)));
    QCOMPARE(snapshot(true), before);
}

void tst_restore::officeWithValuesOutsideDomainsIsToldAndBacksUpOnceMended()
{
    // An office kept from before its columns had domains: each such value
    // as the windows stored it then.
    Sql::exec("update yh_jbxx_db set 倍率 = 0, 电表初值 = ?", {Decimal::parse(u"-100")->toVariant()});
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"99", "居民", Decimal::parse(u"-0.5")->toVariant()});
    Sql::exec("update yh_jbxx_yh set 变损比例 = ?", {Decimal::parse(u"25")->toVariant()});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", QString(200, u'站')});
    // A long value is shortened in the message: of the 200 characters the first 40 are shown,
    // followed by an ellipsis.
    const QStringList where{"表 yh_jbxx_db（电表编号 00101000101）倍率：“0”", "表 yh_jbxx_db（电表编号 00101000101）电表初值：“-100000000”",
                            "表 zd_dj（电价号 99）1KV：“-500000” 1KV不能小于0", "表 yh_jbxx_yh（用户编号 001010001）变损比例：“25000000”",
                            "表 zd_yyz（营业站编号 01）营业站名称：“" + QString(40, u'站') + "…” 营业站名称最多"};

    // What the administrator is told at login: every one of them, and where.
    const Restore::Faults told = Restore::storedValuesOutsideDomains(m_db->db());
    // Two faults on the meter and one each on the price, the customer and the station. An exact
    // count also catches a sound value being reported.
    QVERIFY2(told.count == 5, qPrintable(told.text()));
    for (const QString& w : where) QVERIFY2(told.text().contains(w), qPrintable(w + " / " + told.text()));

    // The backup is not "made": it names the same rows, and leaves no copy.
    const QString file = bak("20240308");
    // The backup applies the restore's rules to what it copied, so a copy that could not be
    // restored is refused while the office can still be mended.
    Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
    QVERIFY(!o.ok);
    QCOMPARE(o.reason, QString("备份数据中有本系统不能接受的值，不能恢复。"));
    for (const QString& w : where) QVERIFY2(o.detail.contains(w), qPrintable(w + " / " + o.detail));
    QVERIFY(!QFile::exists(file));

    // Mended in the windows, the office backs up and the copy restores.
    Sql::exec("update yh_jbxx_db set 倍率 = ?, 电表初值 = 0", {Decimal::parse(u"1")->toVariant()});
    Sql::exec("update zd_dj set \"1KV\" = ?", {Decimal::parse(u"0.5")->toVariant()});
    Sql::exec("update yh_jbxx_yh set 变损比例 = ?", {Decimal::parse(u"0.25")->toVariant()});
    Sql::exec("update zd_yyz set 营业站名称 = '城关站'");
    // No faults left is what allows the next backup, which goes to the same path that was found
    // empty above.
    QCOMPARE(Restore::storedValuesOutsideDomains(m_db->db()).count, 0);
    o = Backup::copyTo(m_db->db(), Db::config(), file);
    QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    // Nothing has changed since the backup, so this is the content of the copy.
    const QStringList before = snapshot(false);
    Sql::exec("update zd_yyz set 营业站名称 = '改过'");
    o = restore(file);
    QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    QCOMPARE(snapshot(false), before);
}

void tst_restore::dumpOfAnotherFormIsNamed_data()
{
    // The options given to the dump tool, and the words by which the refusal must name the form.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("form");
    QTest::newRow("plain SQL") << QStringList{"--format=plain"} << "纯文本 SQL 格式（--format=plain）";
    QTest::newRow("directory") << QStringList{"--format=directory"} << "目录格式（--format=directory）";
    QTest::newRow("inserts") << QStringList{"--format=custom", "--inserts"} << "INSERT 语句写出（--inserts）";
    QTest::newRow("another encoding") << QStringList{"--format=custom", "--encoding=GBK"} << "文字编码为 GBK";
}

void tst_restore::dumpOfAnotherFormIsNamed()
{
    QFETCH(QStringList, options);
    QFETCH(QString, form);
    // On SQLite there is no such tool and each row counts as skipped, not passed.
    if (!m_db->isPostgres()) QSKIP("the forms of the server's dump tool");
    // The office's own tables, dumped by the server's tool in a form the
    // restore does not read: refused for its form, named with the one taken.
    const DbConfig& config = Db::config();
    const QString file = bak("20240301");
    // Dumps the office's own schema, so the content is what a restore would accept and the form
    // alone remains as a reason to refuse.
    QStringList args = options;
    args << "--file=" + file << "--no-password" << "--schema=" + config.schema << QString("--port=%1").arg(config.port);
    if (!config.host.isEmpty()) args << "--host=" + config.host;
    if (!config.user.isEmpty()) args << "--username=" + config.user;
    args << "--dbname=" + config.database;
    QProcess dump;
    dump.start("pg_dump", args);
    QVERIFY(dump.waitForFinished(-1));
    QVERIFY2(dump.exitCode() == 0, dump.readAllStandardError().constData());
    const QStringList before = snapshot(true);
    const Backup::Outcome o = restore(file);
    QVERIFY(!o.ok);
    QVERIFY2(o.reason.contains(form), qPrintable(o.reason));
    // The detail has to say what would be accepted: the custom format, rows written with COPY, and
    // UTF-8 text.
    QVERIFY2(o.detail.contains("--format=custom") && o.detail.contains("COPY") && o.detail.contains("UTF8"), qPrintable(o.detail));
    QCOMPARE(snapshot(true), before);
}

void tst_restore::databaseNameIsNeverAnOption()
{
    // A database named like an option is a name: the backup does not copy
    // the database the option would name, and says it was not made.
    DbConfig config = Db::config();
    // Passed on its own, "--dbname=x" would be read by the dump tool as an option naming x, and
    // the backup would succeed on the real database. It has to fail instead, quoting the name in
    // full.
    config.database = "--dbname=" + config.database;
    const QString file = bak("20240308");
    if (!m_db->isPostgres()) {
        QVERIFY(Backup::copyTo(m_db->db(), config, file).ok); // the file in use, whatever its settings
        return;
    }
    const Backup::Outcome o = Backup::copyTo(m_db->db(), config, file);
    QVERIFY(!o.ok);
    QVERIFY2(o.detail.contains(config.database), qPrintable(o.detail));
    // A failed dump must not leave a file behind that could later be taken for a backup.
    QVERIFY(!QFile::exists(file));
}

void tst_restore::portOfSystemIniIsAPortOrRefused_data()
{
    QTest::addColumn<QString>("port");
    // The port expected in the settings; 0 marks text that must be refused and cannot clash with a
    // real port.
    QTest::addColumn<int>("taken"); // 0: refused
    // Not PostgreSQL's usual 5432, so a reader that ignored the entry and used the default would
    // be caught.
    QTest::newRow("a port") << "5433" << 5433;
    QTest::newRow("none given") << "" << 5432;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("zero") << "0" << 0;
    // One above 65535, the highest port there is.
    QTest::newRow("too high") << "65536" << 0;
    QTest::newRow("with a sign") << "+5432" << 0;
    QTest::newRow("digits and more") << "5432x" << 0;
}

void tst_restore::portOfSystemIniIsAPortOrRefused()
{
    QFETCH(QString, port);
    QFETCH(int, taken);
    // A folder of its own keeps this system.ini away from the settings of the test database.
    const QString folder = QDir(m_db->folder()).filePath("ini");
    QDir().mkpath(folder);
    QFile ini(QDir(folder).filePath("system.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Names ending in .invalid never resolve, so even the rows with a good port cannot reach a
    // server.
    ini.write(QString("[DATABASE]\nHOST=db.invalid\nPORT=%1\nDATABASE=x\n").arg(port).toUtf8());
    ini.close();
    const DbConfig config = DbConfig::forProgramFolder(folder);
    QCOMPARE(config.engine, DbConfig::Engine::PostgreSQL);
    // For a refused port nothing is asked of the settings; the refusal shows when connecting.
    if (taken) QCOMPARE(config.port, taken);
    // Refused before any connection, with the sentence a host that is none gets.
    try {
        // Has to fail for every row: a good port fails at the host, a bad one before that. Both
        // messages begin alike, and a refused port must also be quoted as it was written, letters
        // or sign included.
        Db::connect(config, "ini-port");
        QFAIL("a connection opened");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith("数据库打不开："), qPrintable(e.message()));
        if (!taken) QVERIFY2(e.message().contains("端口“" + port + "”"), qPrintable(e.message()));
    }
}

QTEST_MAIN(tst_restore)
#include "tst_restore.moc"
