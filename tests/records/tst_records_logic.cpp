// Customers and meters without windows: numbering (also across two
// connections at once), creation defaults, the tree lists, the search, the
// tariff choices and the fixed-ratio check.
#include "Clock.h"
#include "CustomerLogic.h"
#include "Database.h"
#include "MeterLogic.h"
#include "OrgLogic.h"
#include "PeriodGuard.h"
#include "Recordset.h"
#include "Sql.h"
#include "CoreTestSupport.h"
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <thread>

// Runs the numbering, creation, search and tariff functions directly against a database, with no
// window. Where a slot has a _data partner, Qt Test calls it once per data row, with init and
// cleanup around every run, so no rows carry over and each test inserts what it counts on. Most
// functions under test take the connection as an argument, and the results are then read back with
// GetScalar or Sql::rows.
class tst_records_logic : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void customerNumbers_data();
    void customerNumbers();
    void closedAccountKeepsItsNumber();
    void createStoresTheDefaults();
    void createWithoutAreaOrDistrictMeter();
    void discardOnlyWithoutMeters();
    void applicationLinkedInTheSaveTransaction();
    void meterNumbers_data();
    void meterNumbers();
    void itemKeys();
    void twoConnectionsNeverShareANumber();
    void districtDeletedWhileACustomerIsCreated_data();
    void districtDeletedWhileACustomerIsCreated();
    void areaDeletedWhileACustomerIsCreated_data();
    void areaDeletedWhileACustomerIsCreated();
    void treeLists();
    void search();
    void tariffChoices_data();
    void tariffChoices();
    void tariffPriceColumn_data();
    void tariffPriceColumn();
    void ratioSum_data();
    void ratioSum();
    void ratioRange_data();
    void ratioRange();
    void meterCaptionsAndModes();

private:
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
// Each name is built from its number, so a row can still be recognised after it was copied to
// another table. With yh_xh_yh as the table, the same helper makes closed accounts.
void customers(const QStringList& numbers, const QString& table = "yh_jbxx_yh")
{
    for (const QString& n : numbers) insertRow(table, {"用户编号", "用户名称"}, {n, "户" + n});
}
// The caller may repeat a number for the archive table: the "archived highest" case stores
// 01001000105 there twice.
void meters(const QStringList& numbers, const QString& table = "yh_jbxx_db")
{
    for (const QString& n : numbers) insertRow(table, {"电表编号", "拆表标志", "电表状态"}, {n, "0", "启用"});
}

// A second connection to the test's database, as another workstation has.
QSqlDatabase openConnection(const QString& name)
{
    // Call this in the thread that will use the connection: Qt ties a connection to the thread
    // that opened it. The name must be unused, because addDatabase replaces an existing connection
    // of the same name.
    const DbConfig& c = Db::config();
    QSqlDatabase db;
    if (c.engine == DbConfig::Engine::SQLite) {
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(c.file);
        // SQLite lets one connection write at a time. With the 20 second wait a second writer
        // queues behind the first; without it, it could fail at once with a "database is locked"
        // error.
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=20000");
    } else {
        db = QSqlDatabase::addDatabase("QPSQL", name);
        // An empty host is left unset so that the PostgreSQL driver uses its own default.
        if (!c.host.isEmpty()) db.setHostName(c.host);
        db.setPort(c.port);
        db.setDatabaseName(c.database);
        db.setUserName(c.user);
    }
    // A failed open is only logged and the closed handle is still returned, so the caller notices
    // at its first statement.
    if (!db.open()) qWarning("cannot open %s: %s", qPrintable(name), qPrintable(db.lastError().text()));
    // The search path belongs to the session, so a new connection has to set it again before
    // unqualified table names lead to the test's schema.
    if (c.engine == DbConfig::Engine::PostgreSQL) Sql::exec(db, "SET search_path TO " + Sql::quoted(c.schema));
    return db;
}
} // namespace

void tst_records_logic::customerNumbers_data()
{
    // A customer number is the five-digit district code and a four-digit serial: 010010001 is
    // serial 0001 in district 01001. The next serial is one above the highest among live and
    // closed customers, so a gap such as 0002 between 0001 and 0003 is not filled.
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<QStringList>("closed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first of the district") << QStringList{"010020001"} << QStringList{} << "010010001";
    QTest::newRow("highest plus one") << QStringList{"010010001", "010010003"} << QStringList{} << "010010004";
    QTest::newRow("closed account higher") << QStringList{"010010002"} << QStringList{"010010007"} << "010010008";
    // 0009 is followed by 0010: the serial keeps its four digits.
    QTest::newRow("live higher than closed") << QStringList{"010010009"} << QStringList{"010010002"} << "010010010";
    // None of these counts for 01001. 020010005 belongs to office 02, and 01001000 and 010019
    // begin with the district code but are too short to be customer numbers. Taking 010019 by its
    // text would put it above every 01001000x.
    QTest::newRow("other office's same district digits")
        << QStringList{"020010005", "01001000"} << QStringList{"010019"} << "010010001";
}

void tst_records_logic::customerNumbers()
{
    QFETCH(QStringList, live);
    QFETCH(QStringList, closed);
    QFETCH(QString, expected);
    customers(live);
    customers(closed, "yh_xh_yh");
    // No district row is inserted here: proposing a number works without one, while the tests that
    // call CreateCustomer first add the district.
    QCOMPARE(NextCustomerNumber(m_db->db(), "01001"), expected);
}

void tst_records_logic::closedAccountKeepsItsNumber()
{
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"}); // the district the customers are made in
    QSqlDatabase db = m_db->db();
    customers({"010010001", "010010002"});
    // The district's highest customer closes its account: its number stays taken.
    {
        // Copy and delete share one transaction, so at every committed state the number stands in
        // one of the two tables and cannot look free.
        Transaction tx(db);
        CopyRowToArchive(db, "yh_jbxx_yh", "yh_xh_yh", "用户编号", "010010002");
        Sql::exec(db, "delete from yh_jbxx_yh where 用户编号=?", {"010010002"});
        tx.commit();
    }
    QCOMPARE(GetScalar("select 用户名称 from yh_xh_yh where 用户编号='010010002'").toString(), "户010010002");
    // The highest live serial is now 0001 and the highest closed one 0002, so the new customer
    // gets 0003.
    QCOMPARE(CreateCustomer(db, "01001"), "010010003");

    // Serial 9999 is the last that fits four digits. The function then throws RangeFull, although
    // 0004 to 9998 are unused, and does not go back to fill them.
    insertRow("yh_jbxx_yh", {"用户编号"}, {"010019999"});
    QVERIFY_THROWS_EXCEPTION(Numbering::RangeFull, NextCustomerNumber(db, "01001"));
}

void tst_records_logic::createStoresTheDefaults()
{
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"}); // the district the customers are made in
    // The opening date is taken from Clock, so a fixed clock gives the 2004-03-05 expected below.
    Clock::set(QDateTime(QDate(2004, 3, 5), QTime(9, 0)));
    // Areas and district meters are inserted with the higher code first, so the expected 01 and
    // 010011 show that the lowest code is chosen, not the first row stored. 010021 belongs to
    // district 01002.
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"02", "东片"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"01", "西片"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010012"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010021"});

    QCOMPARE(CreateCustomer(m_db->db(), "01001"), "010010001");
    QCOMPARE(CreateCustomer(m_db->db(), "01001"), "010010002");
    const auto row = Sql::rows(m_db->db(),
                               "select 用户名称,台区编号,自编号,供电电压,计量方式,计费方式,行业类型,开征方式,变损分摊,"
                               "抄表序号,用户性质,开户日期,台区电表编号,预交费余额 from yh_jbxx_yh where 用户编号='010010001'");
    QCOMPARE(row.size(), 1);
    // Holds the first 13 of the 14 selected columns, in the order of the select. The balance, at
    // index 13, is compared as a Decimal below, because its text may differ between database
    // engines (0 or 0.00).
    const QStringList expected{"新用户", "01001", "01", "1KV", "低供低计", "单一制", "85",
                               "已开征", "不分摊", "000", "0", "2004-03-05", "010011"};
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(row[0][i].toString(), expected[i]);
    QCOMPARE(Decimal::fromStored(row[0][13]), Decimal(0));
    // The dictionaries know the codes of the defaults.
    QVERIFY(!GetScalar("select 行业分类名称 from zd_hyfl where 编号='85'").toString().isEmpty());
    QVERIFY(!GetScalar("select 用户性质 from zd_yhxz where 编号='0'").toString().isEmpty());
}

void tst_records_logic::createWithoutAreaOrDistrictMeter()
{
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"}); // the district the customers are made in
    QCOMPARE(CreateCustomer(m_db->db(), "01001"), "010010001");
    const auto row = Sql::rows(m_db->db(), "select 自编号, 台区电表编号 from yh_jbxx_yh");
    // With nothing to choose from, creation still succeeds and leaves both columns null, not
    // filled with an empty string.
    QVERIFY(row[0][0].isNull());
    QVERIFY(row[0][1].isNull());
}

void tst_records_logic::discardOnlyWithoutMeters()
{
    // A meter number starts with its customer's nine digits, so 01001000201 is the first meter of
    // 010010002. That customer is refused with false and keeps its row, while 010010001 is
    // deleted.
    customers({"010010001", "010010002"});
    meters({"01001000201"});
    QVERIFY(DiscardNewCustomer(m_db->db(), "010010001"));
    QVERIFY(!DiscardNewCustomer(m_db->db(), "010010002"));
    QCOMPARE(GetScalar("select count(*) from yh_jbxx_yh").toInt(), 1);
}

void tst_records_logic::applicationLinkedInTheSaveTransaction()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, "create table if not exists yk_yhsq (申请编号 varchar(20), 用户编号 varchar(20))");
    Sql::exec(db, "insert into yk_yhsq (申请编号, 用户编号) values ('0100001', '')");
    customers({"010010001"});
    {
        // LinkApplication works inside the caller's transaction, so the customer's data and the
        // link are committed together or not at all.
        Transaction tx(db);
        Sql::exec(db, "update yh_jbxx_yh set 用户名称='李四' where 用户编号='010010001'");
        LinkApplication(db, "0100001", "010010001");
        tx.commit();
    }
    QCOMPARE(GetScalar("select 用户编号 from yk_yhsq where 申请编号='0100001'").toString(), "010010001");

    // A missing application fails the whole save: the customer keeps its old name.
    try {
        // When LinkApplication throws, tx is destroyed without a commit and the update to 王五 is
        // rolled back. The check after the catch depends on that.
        Transaction tx(db);
        Sql::exec(db, "update yh_jbxx_yh set 用户名称='王五' where 用户编号='010010001'");
        LinkApplication(db, "0109999", "010010001");
        tx.commit();
        QFAIL("a missing application was linked");
    } catch (const DbError&) {
    }
    QCOMPARE(GetScalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'").toString(), "李四");

    // An application that has its customer is not linked to a second one.
    QVERIFY_THROWS_EXCEPTION(DbError, LinkApplication(db, "0100001", "010010002"));
    QCOMPARE(GetScalar("select 用户编号 from yk_yhsq where 申请编号='0100001'").toString(), "010010001");
}

void tst_records_logic::meterNumbers_data()
{
    // A meter number is the nine-digit customer number and a two-digit serial. The next one is the
    // highest serial among live and archived meters plus one: 01, 02 and 12 give 13, and 01 with
    // an archived 05 gives 06. In the first case the only meter belongs to customer 010010002 and
    // does not count.
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<QStringList>("archived");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first meter") << QStringList{"01001000201"} << QStringList{} << "01001000101";
    QTest::newRow("01 and 03") << QStringList{"01001000101", "01001000103"} << QStringList{} << "01001000104";
    QTest::newRow("archived highest") << QStringList{"01001000101"} << QStringList{"01001000105", "01001000105"}
                                      << "01001000106";
    QTest::newRow("01 02 12") << QStringList{"01001000101", "01001000102", "01001000112"} << QStringList{}
                              << "01001000113";
}

void tst_records_logic::meterNumbers()
{
    QFETCH(QStringList, live);
    QFETCH(QStringList, archived);
    QFETCH(QString, expected);
    meters(live);
    meters(archived, "yh_xh_db");
    QCOMPARE(NextMeterNumber(m_db->db(), "010010001"), expected);
    // A proposed number that is free stays; a taken one moves on.
    Transaction tx(m_db->db());
    // Nothing is inserted after this claim, so the number is still free and the next claim can
    // arrive at the same one.
    QCOMPARE(ClaimMeterNumber(m_db->db(), expected), expected);
    // Only a meter of this customer can be claimed as taken; in the first case the live meter is
    // another customer's. In the "01 and 03" case, claiming 01 gives 04 and not the gap 02.
    if (!live.isEmpty() && live.first().startsWith("010010001"))
        QCOMPARE(ClaimMeterNumber(m_db->db(), live.first()), expected);
}

void tst_records_logic::itemKeys()
{
    QSqlDatabase db = m_db->db();
    const QString m = "01001000101";
    // An item key is the meter number followed by the item's number without padding, counted from
    // 1.
    QCOMPARE(NextItemKey(db, "yh_jbxx_dbi", m), m + "1");
    // Items 1 and 3 stand (2 was deleted): counting rows would give 3 again.
    insertRow("yh_jbxx_dbi", {"定比编号"}, {m + "1"});
    insertRow("yh_jbxx_dbi", {"定比编号"}, {m + "3"});
    // This key is meter 01001000102 with item 9. If it counted for the meter under test, the next
    // key would be 10 instead of 4.
    insertRow("yh_jbxx_dbi", {"定比编号"}, {"010010001029"}); // another meter
    QCOMPARE(NextItemKey(db, "yh_jbxx_dbi", m), m + "4");
    // The last argument lists keys to treat as taken although they are not in the table: 3 is
    // stored, 4 and 5 are listed, so 6 is next.
    QCOMPARE(NextItemKey(db, "yh_jbxx_dbi", m, {m + "4", m + "5"}), m + "6");
    // The tenth item: numbers compare as numbers, not as text.
    for (int i = 4; i <= 9; ++i) insertRow("yh_jbxx_dl", {"定量编号"}, {m + QString::number(i)});
    // A key that does not begin with the meter number is left out of the count.
    insertRow("yh_jbxx_dl", {"定量编号"}, {"优待1"});
    QCOMPARE(NextItemKey(db, "yh_jbxx_dl", m), m + "10");
    insertRow("yh_jbxx_dl", {"定量编号"}, {m + "10"});
    // As text, a key ending in 10 sorts below one ending in 9, and a text maximum would offer 10
    // again.
    QCOMPARE(NextItemKey(db, "yh_jbxx_dl", m), m + "11");
    QVERIFY(ItemKeyTaken(db, "yh_jbxx_dl", m + "10"));
    // Item 2 is below the highest but not stored, so a key typed by hand may still use it.
    QVERIFY(!ItemKeyTaken(db, "yh_jbxx_dbi", m + "2"));
}

void tst_records_logic::twoConnectionsNeverShareANumber()
{
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"}); // the district the customers are made in
    // Two workstations create customers in one district and meters for one
    // customer at the same moment, each on its own connection.
    customers({"010010001"});
    constexpr int kEach = 40; // 80 meters: within one customer's 99
    // Both threads write this counter, so it is atomic. The made lists need no lock, since each
    // worker appends only to its own entry and they are read after the joins.
    std::atomic<int> failures{0};
    QStringList made[2];
    auto work = [&](int w) {
        const QString name = QStringLiteral("ws%1").arg(w);
        {
            QSqlDatabase db = openConnection(name);
            try {
                for (int i = 0; i < kEach; ++i) {
                    made[w] << CreateCustomer(db, "01001");
                    // A meter: numbered when added, claimed at the save.
                    const QString proposed = NextMeterNumber(db, "010010001");
                    // Between the proposal and this point the other worker may have taken the
                    // number. The transaction opens before the claim and ends after the insert, so
                    // a claimed number is stored before the other worker can claim it too.
                    Transaction tx(db);
                    const QString number = ClaimMeterNumber(db, proposed);
                    Sql::exec(db, "insert into yh_jbxx_db (电表编号) values (?)", {number});
                    tx.commit();
                    made[w] << number;
                }
            } catch (const DbError& e) {
                qWarning("%s: %s", qPrintable(name), qPrintable(e.message()));
                ++failures;
            }
            db.close();
        }
        // removeDatabase must run when no QSqlDatabase handle of that name is left, which is why
        // db lives in the inner block.
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    QStringList all = made[0] + made[1];
    // Each of the 40 rounds adds a customer and a meter number, in two workers: 160 in all.
    // Customer numbers have nine digits and meter numbers eleven, so a duplicate can only be
    // within one kind.
    QCOMPARE(all.size(), 4 * kEach);
    all.removeDuplicates();
    QCOMPARE(all.size(), 4 * kEach);
    QCOMPARE(GetScalar("select count(*) from yh_jbxx_yh").toInt(), 2 * kEach + 1);
    // 80 new customers and the one from the start make 81, so the highest number must be
    // 010010081. Together with the count this shows that no serial was skipped.
    QCOMPARE(GetScalar("select max(用户编号) from yh_jbxx_yh").toString(), QString("01001%1").arg(2 * kEach + 1, 4, 10, QChar('0')));
    QCOMPARE(GetScalar("select count(*) from yh_jbxx_db").toInt(), 2 * kEach);
}

namespace {
// A record deleted as its window deletes it: read through the window's
// statement, deleted through the record set.
void deleteAsShown(QSqlDatabase db, const QString& table, const OrgLogic::Rows& rows, const QString& keyField,
                   const QString& code, const std::function<void(const OrgLogic::DeleteShown&)>& remove)
{
    Recordset shown;
    shown.setConnection(db);
    shown.setTable(table);
    shown.setQuery(rows.statement, rows.binds);
    shown.requery();
    // deleteCurrent works on the current row, so the record set is first moved to the wanted code.
    // AreaRows takes no code, so with A1 and A2 stored the right row has to be looked up.
    for (int r = 0; r < shown.recordCount(); ++r)
        if (shown.textAt(r, shown.fieldIndex(keyField)) == code) shown.move(r);
    // The delete is handed over as a step, so OrgLogic decides when it runs within its own checks.
    // The step ignores the connection it is given, because the record set already has one, and it
    // must run before this function returns, since it refers to the local record set.
    remove([&](QSqlDatabase) { shown.deleteCurrent(); });
}

void deleteDistrict(QSqlDatabase db, const QString& code)
{
    const DistrictCode district = DistrictCode::fromStored(code);
    deleteAsShown(db, "zd_tq_byq", OrgLogic::DistrictRow(district), "变压器编号", code,
                  [&](const OrgLogic::DeleteShown& step) { OrgLogic::DeleteDistrict(db, district, step); });
}

void deleteArea(QSqlDatabase db, const QString& code)
{
    deleteAsShown(db, "zd_pq", OrgLogic::AreaRows(), "片区编号", code,
                  [&](const OrgLogic::DeleteShown& step) { OrgLogic::DeleteArea(db, code, step); });
}
} // namespace

void tst_records_logic::districtDeletedWhileACustomerIsCreated_data()
{
    QTest::addColumn<bool>("createFirst");
    QTest::newRow("customer created first") << true;
    QTest::newRow("district deleted first") << false;
}

// A customer is created in a district on one workstation while another
// deletes the district: whichever comes second waits for the first and is
// refused, so no customer is left in a deleted district.
void tst_records_logic::districtDeletedWhileACustomerIsCreated()
{
    QFETCH(bool, createFirst);
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    QSqlDatabase db = m_db->db();
    // The first action stays uncommitted in this transaction while the other workstation starts
    // its own. It is held in an optional so that the lambda below can commit and destroy it while
    // the other side waits.
    std::optional<Transaction> mine(std::in_place, db);
    if (createFirst) QCOMPARE(CreateCustomer(db, "01001"), "010010001");
    else deleteDistrict(db, "01001");
    // The first lambda is the second workstation's action on its own connection, the second ends
    // the transaction it waits for. The text returned is the refusal the second workstation met.
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            if (createFirst) deleteDistrict(odb, "01001");
            else CreateCustomer(odb, "01001");
        },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, createFirst ? OrgLogic::kDistrictInUse : Customer::kDistrictGone);
    // If the customer came first, the district, its meter and the customer all stay. If the delete
    // came first, the district's meter is gone with it and no customer was stored.
    QCOMPARE(GetScalar("select count(*) from zd_tq_byq").toInt(), createFirst ? 1 : 0);
    QCOMPARE(GetScalar("select count(*) from zd_tq_db").toInt(), createFirst ? 1 : 0);
    QCOMPARE(GetScalar("select count(*) from yh_jbxx_yh").toInt(), createFirst ? 1 : 0);
}

void tst_records_logic::areaDeletedWhileACustomerIsCreated_data()
{
    QTest::addColumn<bool>("createFirst");
    QTest::addColumn<QStringList>("areas");
    // With A1 and A2 stored and A1 deleted first, the waiting customer must get A2: the choice has
    // to be made from what stands after the wait, not before it.
    QTest::addColumn<QString>("areaTaken"); // the new customer's, empty: none
    QTest::newRow("customer created first") << true << QStringList{"A1"} << "A1";
    QTest::newRow("area deleted first") << false << QStringList{"A1"} << "";
    QTest::newRow("area deleted first, the next taken") << false << QStringList{"A1", "A2"} << "A2";
}

// A new customer takes the first area while another workstation deletes
// that area: the delete waits and is refused, or the customer waits and
// takes the next area (none when there is none), never the deleted one.
void tst_records_logic::areaDeletedWhileACustomerIsCreated()
{
    QFETCH(bool, createFirst);
    QFETCH(QStringList, areas);
    QFETCH(QString, areaTaken);
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    for (const QString& a : areas) insertRow("zd_pq", {"片区编号", "片区名称"}, {a, a + "片"});
    QSqlDatabase db = m_db->db();
    std::optional<Transaction> mine(std::in_place, db);
    if (createFirst) QCOMPARE(CreateCustomer(db, "01001"), "010010001");
    else deleteArea(db, "A1");
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            if (createFirst) deleteArea(odb, "A1");
            else CreateCustomer(odb, "01001");
        },
        [&] {
            mine->commit();
            mine.reset();
        });
    // Unlike a deleted district, a deleted area does not refuse the customer, so the failure text
    // is empty when the delete came first.
    QCOMPARE(failure, createFirst ? OrgLogic::kAreaInUse : QString());
    QCOMPARE(GetScalar("select count(*) from zd_pq where 片区编号='A1'").toInt(), createFirst ? 1 : 0);
    QCOMPARE(GetScalar("select count(*) from yh_jbxx_yh").toInt(), 1);
    // A customer without an area has null here, read as empty text to match the data row.
    QCOMPARE(GetScalar("select coalesce(自编号, '') from yh_jbxx_yh").toString(), areaTaken);
}

void tst_records_logic::treeLists()
{
    QSqlDatabase db = m_db->db();
    // Offices and districts go in with the higher code first and with blanks around some names, so
    // the checks cover both the sorting by code and the trimming.
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", " 南站 "});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "北站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "二台区 ", "03"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "一台区", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"02001", "南一", "01"});
    const auto offices = StationOffices(db);
    QCOMPARE(offices.size(), 2);
    QCOMPARE(offices[1].code, "02");
    QCOMPARE(offices[1].name, "南站");
    // A district belongs to the office whose code it begins with, so 02001 is left out. The
    // picture follows the transformer type: 01 gives gb and 03 gives zb.
    const auto districts = StationDistricts(db, "01");
    QCOMPARE(districts.size(), 2);
    QCOMPARE(districts[0].code, "01001");
    QCOMPARE(districts[0].picture, "gb");
    QCOMPARE(districts[1].name, "二台区");
    QCOMPARE(districts[1].picture, "zb");

    // Route order first, then number; only the district's own customers.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "抄表序号"}, {"010010001", "甲", "002"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "抄表序号"}, {"010010002", "乙 ", "001"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "抄表序号"}, {"010010003", "丙", "001"});
    // Its route number 000 would put this customer first if the other district's rows were let in.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "抄表序号"}, {"010020001", "丁", "000"});
    QStringList order;
    for (const auto& c : CustomersOfDistrict(db, "01001")) order << c.code + c.name;
    QCOMPARE(order, (QStringList{"010010002乙", "010010003丙", "010010001甲"}));
}

void tst_records_logic::search()
{
    QSqlDatabase db = m_db->db();
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"020010001", "张_三"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010001", "张三"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010002", "100%电"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010003", "O'Brien"});
    // Wildcards typed by the operator are plain characters.
    QCOMPARE(*FindCustomers(db, {}, "_"), QStringList{"020010001"});
    // As a wildcard, % would match all four names.
    QCOMPARE(*FindCustomers(db, {}, "%"), QStringList{"010010002"});
    // The typed text is trimmed and matched as part of the name. Both hits come back in number
    // order although 020010001 was inserted first.
    QCOMPARE(*FindCustomers(db, {}, "  张 "), (QStringList{"010010001", "020010001"}));
    QCOMPARE(*FindCustomers(db, {}, "O'B"), QStringList{"010010003"});
    // The short number is the same in two offices: two results in number order.
    QCOMPARE(*FindCustomers(db, " 0010001 ", {}), (QStringList{"010010001", "020010001"}));
    // An empty list means the search ran and found nothing. No value at all, as for two blank
    // inputs below, means no search was made, so a caller has to tell the two apart.
    QVERIFY(FindCustomers(db, "9999999", {})->isEmpty());
    // The name wins over the number; both blank: no new search.
    QCOMPARE(*FindCustomers(db, "0010002", "张三"), QStringList{"010010001"});
    QVERIFY(!FindCustomers(db, " ", " ").has_value());
}

void tst_records_logic::tariffChoices_data()
{
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("levy");
    QTest::addColumn<QStringList>("expected");
    // The prices come from the two zd_dj rows that tariffChoices inserts: for 1KV, tariff 21 has
    // 0.5 plain and 0.52 levied, tariff 22 has 0.6 and 0.62.
    QTest::newRow("levied 1KV") << "1KV" << "已开征" << QStringList{"21=0.52", "22=0.62"};
    QTest::newRow("not levied 1KV") << " 1KV " << "未开征" << QStringList{"21=0.5", "22=0.6"};
    // 21 has no levied 10KV price: its plain one stands in, as the calculation takes it.
    QTest::newRow("empty levy is levied") << "10KV" << "" << QStringList{"21=0.48", "22=0.7"};
    QTest::newRow("not levied 10KV") << "10KV" << "未开征" << QStringList{"21=0.48"};
    QTest::newRow("no voltage") << "" << "已开征" << QStringList{};
    // Text that is no known voltage yields no column and so no choices; it does not become part of
    // a statement.
    QTest::newRow("not a price column") << "1KV from zd_dj; --" << "未开征" << QStringList{};
}

// A voltage names the tariffs' price column of its levy state, and nothing
// else: the name of another price column is no voltage.
void tst_records_logic::tariffPriceColumn_data()
{
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("levy");
    QTest::addColumn<QString>("expected"); // empty: no column
    QTest::newRow("1KV not levied") << "1KV" << "未开征" << "1KV";
    QTest::newRow("1KV levied") << "1KV" << "已开征" << "开征1KV";
    // A missing levy state counts as levied, and blanks around the voltage are ignored.
    QTest::newRow("blanks around, no levy given") << " 110KV " << "" << "开征110KV";
    QTest::newRow("35KV not levied, blanks") << "35KV" << " 未开征 " << "35KV";
    QTest::newRow("a peak column's name") << "高峰1KV" << "未开征" << "";
    QTest::newRow("a levied column's name") << "开征10KV" << "未开征" << "";
    QTest::newRow("a pumping band's name") << "高扬程50-100" << "未开征" << "";
    QTest::newRow("the number column") << "电价号" << "未开征" << "";
    QTest::newRow("empty") << "" << "未开征" << "";
}

void tst_records_logic::tariffPriceColumn()
{
    QFETCH(QString, voltage);
    QFETCH(QString, levy);
    QFETCH(QString, expected);
    const Schema::ColumnOf<Decimal>* column = TariffPriceColumn(voltage, levy);
    // A null pointer means that the voltage names no price column; it is turned into an empty
    // string to compare with the data row.
    QCOMPARE(column ? column->name() : QString(), expected);
}

void tst_records_logic::tariffChoices()
{
    QFETCH(QString, voltage);
    QFETCH(QString, levy);
    QFETCH(QStringList, expected);
    // Tariff 22 is inserted before 21, so the expected order shows sorting by tariff number. The
    // null QVariant stands for a price that was not entered.
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV", "10KV", "开征10KV"}, {"22", "0.6", "0.62", QVariant(), "0.7"});
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV", "10KV", "开征10KV"}, {"21", "0.5", "0.52", "0.48", QVariant()});
    insertRow("yh_jbxx_yh", {"用户编号", "供电电压", "开征方式"}, {"010010001", voltage, levy});
    QStringList got;
    for (const TariffChoice& c : LoadTariffChoices(m_db->db(), "010010001")) got << c.code + "=" + c.text;
    QCOMPARE(got, expected);
    QVERIFY(LoadTariffChoices(m_db->db(), "010019999").isEmpty());
}

void tst_records_logic::ratioSum_data()
{
    QTest::addColumn<QStringList>("ratios");
    QTest::addColumn<bool>("passes");
    QTest::newRow("0.3 + 0.7") << QStringList{"0.3", "0.7"} << true;
    QTest::newRow("0.3 + 0.6") << QStringList{"0.3", "0.6"} << false;
    // In binary floating point, ten times 0.1 adds up to slightly less than 1. The sum has to be
    // exact decimal arithmetic to pass.
    QTest::newRow("ten times 0.1") << QStringList(10, "0.1") << true;
    QTest::newRow("0.5 0.25 0.25") << QStringList{"0.5", "0.25", "0.25"} << true;
    // The sum is 0.999999 and fails: there is no tolerance, so one share has to take up the rest,
    // as 0.333334 does in the next case.
    QTest::newRow("three thirds short") << QStringList{"0.333333", "0.333333", "0.333333"} << false;
    QTest::newRow("thirds made whole") << QStringList{"0.333333", "0.333333", "0.333334"} << true;
    // The leading number is read and the text after it ignored: 0.3 and 0.7 make 1.
    QTest::newRow("text after the number") << QStringList{"0.3abc", " .7"} << true;
    QTest::newRow("no number reads 0") << QStringList{"abc", "1"} << true;
    QTest::newRow("over one") << QStringList{"0.6", "0.6"} << false;
}

void tst_records_logic::ratioSum()
{
    QFETCH(QStringList, ratios);
    QFETCH(bool, passes);
    QCOMPARE(RatiosSumToOne(ratios), passes);
}

void tst_records_logic::ratioRange_data()
{
    QTest::addColumn<QStringList>("ratios");
    QTest::addColumn<int>("wrong"); // the first ratio out of 0..1, -1 for none
    QTest::newRow("fractions") << QStringList{"0.3", "0.7"} << -1;
    QTest::newRow("the bounds") << QStringList{"0", "1"} << -1;
    // These add up to exactly 1, so the sum check alone would accept them; the range check is
    // needed beside it. The result is the zero-based index of the first ratio that is out of
    // range.
    QTest::newRow("below 0 beside above 1") << QStringList{"-0.5", "1.5"} << 0;
    QTest::newRow("above 1 first") << QStringList{"1.5", "-0.5"} << 0;
    // 0.2 + 1.000001 - 0.200001 is again exactly 1, yet the second ratio is a millionth too large,
    // so the index is 1.
    QTest::newRow("a millionth over") << QStringList{"0.2", "1.000001", "-0.200001"} << 1;
    QTest::newRow("a millionth below 0") << QStringList{"0.5", "0.5", "-0.000001"} << 2;
    QTest::newRow("text after the number") << QStringList{"0.5", "-.5abc", "1"} << 1;
    QTest::newRow("no number reads 0") << QStringList{"abc", "1"} << -1;
}

void tst_records_logic::ratioRange()
{
    QFETCH(QStringList, ratios);
    QFETCH(int, wrong);
    QCOMPARE(RatioOutOfRange(ratios), wrong);
}

void tst_records_logic::meterCaptionsAndModes()
{
    // The two captions read the serial differently: here 12 becomes 电表2, from the last digit,
    // while AddedMeterCaption uses both digits without the leading zero, so 13 stays 13 and 01
    // becomes 1.
    QCOMPARE(MeterCaption("01001000101"), "电表1");
    QCOMPARE(MeterCaption("01001000112"), "电表2");
    QCOMPARE(AddedMeterCaption("01001000113"), "电表13");
    QCOMPARE(AddedMeterCaption("01001000101"), "电表1");
    QCOMPARE(MeterPicture("0", "停用"), "db");
    QCOMPARE(MeterPicture("1", "启用"), "ty");
    // The third argument changes the picture for the same first two: 1 with 启用 goes from ty to cc,
    // and 0 with 停用 from db to ty.
    QCOMPARE(MeterPicture("1", "启用", true), "cc");
    QCOMPARE(MeterPicture("0", "停用", true), "ty");
    // A blank mode counts as mode 1, and blanks around a mode are dropped.
    QCOMPARE(EffectiveMode(""), "1");
    QCOMPARE(EffectiveMode(" 3"), "3");

    // Each mode's items: the meter's own, or the shared tiers.
    const QString m = "01001000101";
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {m + "1", "0.4"});
    // This item belongs to the customer's meter 02 and must not appear in the list for meter 01.
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"010010001021", "1"});
    insertRow("yh_jbxx_dl", {"定量编号", "电量"}, {m + "1", "50"});
    insertRow("yh_jbxx_dl", {"定量编号", "电量"}, {"优待1", "100"});
    insertRow("yh_jbxx_dl", {"定量编号", "电量"}, {"优待1", "50"});
    // ItemsOf only supplies a statement and its binds, which are run here. Each mode's statement
    // must give the key as its first column and the value as its fourth, whichever table it reads.
    auto keys = [this](const ItemQuery& q) {
        QStringList out;
        for (const auto& r : Sql::rows(m_db->db(), q.sql, q.binds)) out << r[0].toString() + ":" + Decimal::fromStored(r[3]).toString();
        return out;
    };
    QCOMPARE(keys(ItemsOf("2", m)), QStringList{m + "1:0.4"});
    QCOMPARE(keys(ItemsOf("3", m)), QStringList{m + "1:50"});
    // Both tiers share the key 优待1, so the order comes from the quantity: 50 before 100, although
    // 100 was inserted first.
    QCOMPARE(keys(ItemsOf("4", m)), (QStringList{"优待1:50", "优待1:100"}));
    // An unknown mode still gives a statement that can be run; it returns no rows.
    QVERIFY(keys(ItemsOf("x", m)).isEmpty());
    QVERIFY(!ItemsOf("1", m).editable);
    QVERIFY(ItemsOf("4", m).editable);
}

QTEST_MAIN(tst_records_logic)
#include "tst_records_logic.moc"
