// The closing end of the register without windows: the paid-edit lock over
// all current-period rows, the district move (numbering, tails kept, master
// references, current rows dropped, all or nothing, two workstations at
// once), removal, replacement, closing and the line's districts.
#include "ArchiveLogic.h"
#include "Clock.h"
#include "ArchiveTestSupport.h"
#include "CustomerLogic.h"
#include "MeterLogic.h"
#include "PeriodGuard.h"
#include "Database.h"
#include "DbErrors.h"
#include "Sql.h"
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <thread>

// Tests whose fixture has no office row pass the period its guard reads: none.
static const Period kAnyPeriod;

// Calls the archive functions directly on a database of its own per test and checks the returned
// number or the exception together with the tables. Most tests seed customers, meters and reading
// rows, run one write and read the rows back. Refusals arrive as exceptions, and a snapshot taken
// beforehand shows that a refused or failed write left the rows as they were. A second connection
// plays the other workstation where the order of two writers matters.
class tst_archive_logic : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test runs init() for each data row as well, so rows never carry over and counts
        // without a where clause are exact. cleanup() has destroyed the previous database by then;
        // without that, the old one would still exist while the new one is being made.
        m_db = std::make_unique<TestDatabase>();
        // The stamps 拆换日期 and 销户日期 are taken from this clock and expected as 2024-03-05.
        Clock::set(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    }
    void cleanup() { m_db.reset(); }

    void paidLock_data();
    void paidLock();
    void moveRenumbersEverythingOfTheCustomer();
    void moveToOwnDistrictIsNoMove();
    void moveFailureLeavesEverything_data();
    void moveFailureLeavesEverything();
    void twoWorkstationsMoveIntoOneDistrict();
    void movedNumbersAreNeverGivenAgain();
    void moveRenumbersATenthSplitItem();
    void moveRefusedOnceTheMonthIsPaidElsewhere();
    void writesOfTheMonthRefusedAfterTheClose_data();
    void writesOfTheMonthRefusedAfterTheClose();
    void monthCloseWaitsForAMove();
    void removal_data();
    void removal();
    void removalRefusals();
    void replacementArchivesTheOldMeter();
    void replacementFailureWritesNothing();
    void replacementsAndRemovalOfOnePeriodAddUp();
    void closing();
    void closingRefusedWhileMetersExist();
    void lineDistricts();
    void shortNumbers_data();
    void shortNumbers();

private:
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString(); }
int count(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toInt(); }
// Goes through Decimal so that amounts are compared by value and not by their stored text.
Decimal stored(const QString& sql, const QVariantList& binds = {}) { return Decimal::fromStored(GetScalar(sql, binds)); }

// The first five digits of a customer number are its district: 010010001 belongs to 01001 and is
// number 0001 there.
void customer(const QString& number)
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, {number, "户" + number, number.left(5)});
}
// Adds a meter in use that is not removed. The values in more and the names in moreColumns are
// matched by position, so both lists need the same length and order.
void meter(const QString& number, const QVariantList& more = {}, const QStringList& moreColumns = {})
{
    insertRow("yh_jbxx_db", QStringList{"电表编号", "拆表标志", "电表状态", "是否峰谷表"} + moreColumns,
              QVariantList{number, "0", "启用", 0} + more);
}

// The tables a move touches.
QStringList snapshot() { return tableRows({"yh_jbxx_yh", "yh_jbxx_db", "yh_jbxx_dbi", "yh_jbxx_dl", "yh_dbdf", "yh_dbfp"}); }

// A customer with two meters, ratio items on meter 01, a quantity item on
// meter 02, a sub-meter of another customer under meter 01, and rows of the
// current period; district 01002 holds numbers up to 0042.
void moveFixture()
{
    // Numbers are built by appending. Customer 010010001 is district 01001 plus 0001, its meter 01
    // is 01001000101, and item 1 of that meter is 010010001011. A move therefore replaces the
    // first nine digits and keeps the tail.
    customer("010010001");
    customer("010010002");
    // The highest number in 01002 is 0042, so the customer moved there becomes 010020043.
    customer("010020042");
    meter("01001000101");
    meter("01001000102");
    // Belongs to customer 010010002 and must keep its own number in the move; only its 母表编号 has to
    // follow the moved master.
    meter("01001000201", {"子表", "01001000101"}, {"子母表标志", "母表编号"});
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"010010001011", "0.3"});
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"010010001012", "0.7"});
    insertRow("yh_jbxx_dl", {"定量编号", "电量"}, {"010010001021", 50});
    // This key holds no customer number. A move that touched more than the customer's own items
    // would show here.
    insertRow("yh_jbxx_dl", {"定量编号", "电量"}, {"优待1", 30});
    readingRow("01001000101", 1);
    readingRow("01001000102", 0);
    readingRow("01001000201", 1);
    insertRow("yh_dbfp", {"电表编号", "峰平谷"}, {"01001000101", ""});
}
} // namespace

// ------------------------------------------------------------ paid-edit lock

void tst_archive_logic::paidLock_data()
{
    QTest::addColumn<QList<QVariantList>>("rows"); // meter, 抄算标志, 记账标志
    QTest::addColumn<bool>("customerLocked");
    QTest::addColumn<bool>("meterLocked"); // meter 01001000101
    using R = QList<QVariantList>;
    QTest::newRow("no rows") << R{} << false << false;
    // Flags 1 and 2 alone do not lock; it takes 抄算标志 3 or 4, or 记账标志 1.
    QTest::newRow("read and calculated") << R{{"01001000101", 1, 0}, {"01001000102", 2, 0}} << false << false;
    // The first row is free and only the second is invoiced, so a check that stopped at the first
    // row found would miss the lock.
    QTest::newRow("invoiced after a plain row") << R{{"01001000101", 1, 0}, {"01001000101", 3, 0}} << true << true;
    QTest::newRow("settled from prepayment") << R{{"01001000101", 4, 0}} << true << true;
    QTest::newRow("paid") << R{{"01001000101", 2, 1}} << true << true;
    // The customer is locked by a row of either meter, while a meter is locked only by its own
    // rows. Invoicing meter 02 therefore leaves meter 01 open.
    QTest::newRow("the customer's other meter") << R{{"01001000101", 1, 0}, {"01001000102", 3, 0}} << true << false;
    QTest::newRow("another customer") << R{{"01001000201", 3, 1}} << false << false;
}

void tst_archive_logic::paidLock()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(bool, customerLocked);
    QFETCH(bool, meterLocked);
    // A meter's rows are its time-of-use slots.
    const QStringList slotNames{"平", "峰", "谷"};
    QHash<QString, int> used;
    // Counts the rows already written per meter, starting from 0, so that a meter's first row gets
    // 平 and its second 峰. A data row can give one meter three rows at most, as there are only
    // three slot names.
    for (const QVariantList& r : rows)
        readingRow(r[0].toString(), r[1].toInt(), r[2].toInt(), slotNames[used[r[0].toString()]++]);
    QCOMPARE(CustomerHasPaidRows(Sql::db(), "010010001"), customerLocked);
    QCOMPARE(MeterHasPaidRows(Sql::db(), "01001000101"), meterLocked);
}

// ------------------------------------------------------------ district move

void tst_archive_logic::moveRenumbersEverythingOfTheCustomer()
{
    district("01003");
    moveFixture();
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "二台区"});
    // The new number follows the highest one in the target district: 0042 is there, so 0043 is
    // given.
    QCOMPARE(MoveCustomer(Sql::db(), "010010001", "01002", {}, kAnyPeriod), "010020043");

    QCOMPARE(count("select count(*) from yh_jbxx_yh where 用户编号='010010001'"), 0);
    QCOMPARE(scalar("select 台区编号 from yh_jbxx_yh where 用户编号='010020043'"), "01002");
    // The last two digits stay: 01001000101 becomes 01002004301 and 01001000102 becomes
    // 01002004302.
    QCOMPARE(count("select count(*) from yh_jbxx_db where 电表编号 in ('01002004301','01002004302')"), 2);
    QCOMPARE(count("select count(*) from yh_jbxx_db where 电表编号 like '010010001%'"), 0);
    // Item 011 stays item 011; the allowance tiers are no customer's.
    QCOMPARE(count("select count(*) from yh_jbxx_dbi where 定比编号 in ('010020043011','010020043012')"), 2);
    QCOMPARE(count("select count(*) from yh_jbxx_dl where 定量编号='010020043021'"), 1);
    QCOMPARE(count("select count(*) from yh_jbxx_dl where 定量编号='优待1'"), 1);
    // The sub-meter follows its master's new number.
    QCOMPARE(scalar("select 母表编号 from yh_jbxx_db where 电表编号='01001000201'"), "01002004301");
    // The old number's current rows are gone, the other customer's stay.
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 like '010010001%'"), 0);
    // The only row of this table belonged to meter 01, so the table has to be empty now.
    QCOMPARE(count("select count(*) from yh_dbfp"), 0);
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号='01001000201'"), 1);

    // Into a district without customers: its first number.
    QCOMPARE(MoveCustomer(Sql::db(), "010010002", "01003", {}, kAnyPeriod), "010030001");
}

void tst_archive_logic::moveToOwnDistrictIsNoMove()
{
    moveFixture();
    const QStringList before = snapshot();
    // The number comes back unchanged. Treated as a real move, the customer would have become
    // 010010003, the next one after 0002.
    QCOMPARE(MoveCustomer(Sql::db(), "010010001", "01001", {}, kAnyPeriod), "010010001");
    QCOMPARE(snapshot(), before);
}

void tst_archive_logic::moveFailureLeavesEverything_data()
{
    QTest::addColumn<bool>("failAtCustomer");
    // A stray item row already holds the key the first item would get.
    QTest::newRow("item key taken") << false;
    // The customer row, written last, is refused.
    QTest::newRow("customer write fails") << true;
}

void tst_archive_logic::moveFailureLeavesEverything()
{
    district("01002");
    QFETCH(bool, failAtCustomer);
    moveFixture();
    // The customer would become 010020043, so its item 010010001011 would need exactly this key.
    // The insert collides when part of the move may already be written.
    if (!failAtCustomer) insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"010020043011", "1"});
    // Taken after the stray row was added, so that row counts as part of the state to be kept.
    const QStringList before = snapshot();
    CustomerWriter writer;
    // The writer is the caller's own step inside the move. An exception thrown from it has to
    // reach the caller and undo the renumbering done before it.
    if (failAtCustomer) writer = [](QSqlDatabase, const QString&) { throw DbError("injected"); };
    QVERIFY_THROWS_EXCEPTION(DbError, MoveCustomer(Sql::db(), "010010001", "01002", writer, kAnyPeriod));
    QCOMPARE(snapshot(), before);
    // The connection is usable afterwards, and the move then succeeds.
    if (failAtCustomer) QCOMPARE(MoveCustomer(Sql::db(), "010010001", "01002", {}, kAnyPeriod), "010020043");
}

void tst_archive_logic::twoWorkstationsMoveIntoOneDistrict()
{
    district("01002");
    constexpr int kEach = 8;
    QStringList from[2];
    for (int i = 1; i <= kEach; ++i) {
        // Both source districts use the tails 0001 to 0008, and all sixteen customers head for
        // 01002. The two threads therefore compete for the same next number each time.
        from[0] << QStringLiteral("01001%1").arg(i, 4, 10, QChar('0'));
        from[1] << QStringLiteral("01003%1").arg(i, 4, 10, QChar('0'));
        customer(from[0].last());
        customer(from[1].last());
        // Only the customers from 01003 get a meter, which is why eight meters are expected in
        // 01002 at the end, not sixteen.
        meter(from[1].last() + "01");
    }
    // The threads only count failures, and the main thread checks them after the joins. An
    // exception that left a thread function would end the whole program.
    std::atomic<int> failures{0};
    // Each thread appends only to its own list and the lists are read after both joins, so no lock
    // is needed.
    QStringList made[2];
    auto work = [&](int w) {
        const QString name = QStringLiteral("move%1").arg(w);
        {
            // A Qt database connection may be used only in the thread that created it, so each
            // worker opens its own under its own name. The inner block destroys db before
            // removeDatabase(), which expects that no copy of the connection is left.
            QSqlDatabase db = m_db->openAnother(name);
            try {
                for (const QString& c : from[w]) made[w] << MoveCustomer(db, c, "01002", {}, kAnyPeriod);
            } catch (const DbError& e) {
                qWarning("%s", qPrintable(e.message()));
                ++failures;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    // A set drops duplicates, so a number given to two customers would leave fewer than sixteen
    // entries.
    QSet<QString> all(made[0].begin(), made[0].end());
    all.unite(QSet<QString>(made[1].begin(), made[1].end()));
    QCOMPARE(all.size(), 2 * kEach);
    QCOMPARE(count("select count(*) from yh_jbxx_yh where 台区编号='01002'"), 2 * kEach);
    QCOMPARE(count("select count(*) from yh_jbxx_db where 电表编号 like '01002%'"), kEach);
}

void tst_archive_logic::movedNumbersAreNeverGivenAgain()
{
    district("01001");
    district("01002");
    customer("010010001");
    customer("010010002");
    meter("01001000201");
    // The move leaves only 0001 in district 01001. What follows checks that 0002 is still treated
    // as used.
    QCOMPARE(MoveCustomer(Sql::db(), "010010002", "01002", {}, kAnyPeriod), "010020001");
    // The old numbers are kept with the numbers they became.
    QCOMPARE(Sql::rows(Sql::db(), "select 编号, 新编号 from yh_yybh order by 编号"),
             (QList<QVariantList>{{"010010002", "010020001"}, {"01001000201", "01002000101"}}));
    // The district's highest present number is 0001 again, yet 0002 was
    // given once: the next customer gets 0003, and a customer that ever had
    // number 0002 would not get meter 01 again.
    QCOMPARE(NextCustomerNumber(Sql::db(), "01001"), "010010003");
    // NextCustomerNumber() only looks: the number it named a line earlier is still the one
    // CreateCustomer() hands out.
    QCOMPARE(CreateCustomer(Sql::db(), "01001"), "010010003");
    // Customer 010010002 has no meter now, but 01001000201 was given once, so the next one ends in
    // 02.
    QCOMPARE(NextMeterNumber(Sql::db(), "010010002"), "01001000202");
    // The moved customer's meter carries the new number.
    QCOMPARE(NextMeterNumber(Sql::db(), "010020001"), "01002000102");
}

void tst_archive_logic::moveRenumbersATenthSplitItem()
{
    district("01002");
    customer("010010001");
    // The customer has a single meter, so both split items and the quantity item below hang on
    // meter 01.
    meter("01001000101");
    // Items 1 and 10 of meter 01: the key is the meter number and the item's
    // whole sequence.
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"010010001011", "0.5"});
    // Item 10 makes the key 13 characters long instead of 12. Its tail after the customer number
    // is 0110 and must move whole; cut to three characters it would become 011, the key of item 1.
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"0100100010110", "0.5"});
    insertRow("yh_jbxx_dl", {"定量编号", "电量"}, {"0100100010110", 20});
    QCOMPARE(MoveCustomer(Sql::db(), "010010001", "01002", {}, kAnyPeriod), "010020001");
    // The tails 011 and 0110 are both found behind the new number 010020001, so the two items
    // stayed apart.
    QCOMPARE(count("select count(*) from yh_jbxx_dbi where 定比编号 in ('010020001011', '0100200010110')"), 2);
    QCOMPARE(count("select count(*) from yh_jbxx_dl where 定量编号 = '0100200010110'"), 1);
    QCOMPARE(count("select count(*) from yh_jbxx_dbi where 定比编号 like '010010001%'"), 0);
}

void tst_archive_logic::moveRefusedOnceTheMonthIsPaidElsewhere()
{
    district("01002");
    // The office is in 202403, the same period that is passed to the move. The period check is
    // satisfied, and the refusal can only come from the paid rows.
    insertRow("zd_gds", {"供电所编号", "营业期"}, {"D1", "202403"});
    moveFixture();
    // The archive's 修改 found nothing paid; then another workstation
    // invoices and collects the customer's bill.
    QVERIFY(!CustomerHasPaidRows(Sql::db(), "010010001"));
    {
        OtherWorkstation other;
        // The fixture left this row at 抄算标志 1, which does not lock. The change comes after the
        // check above, so the move has to look again for itself.
        Sql::exec(other.db(), "update yh_dbdf set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = '01001000101'");
        Sql::exec(other.db(), "update yh_dbfp set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = '01001000101'");
    }
    const QStringList before = snapshot();
    try {
        MoveCustomer(Sql::db(), "010010001", "01002", {}, Period::fromText("202403"));
        QFAIL("moved over invoiced and paid rows");
    } catch (const SaveRefused& e) {
        // The type and the sentence are both checked, which tells this refusal from a database
        // error.
        QCOMPARE(e.message(), Archive::kPaidRefusal);
    }
    QCOMPARE(snapshot(), before);
    // A refused move must not record the old numbers as replaced either.
    QCOMPARE(count("select count(*) from yh_yybh"), 0);
}

void tst_archive_logic::writesOfTheMonthRefusedAfterTheClose_data()
{
    // The four writes share one fixture in which each would otherwise be allowed, so the period is
    // the only reason left for a refusal.
    QTest::addColumn<QString>("write");
    for (const char* w : {"move", "removal", "replacement", "closing"}) QTest::newRow(w) << QString::fromLatin1(w);
}

void tst_archive_logic::writesOfTheMonthRefusedAfterTheClose()
{
    QFETCH(QString, write);
    // The window was opened in 202403; the month has been closed since.
    insertRow("zd_gds", {"供电所编号", "营业期"}, {"D1", "202404"});
    customer("010010001");
    // Has no meter, because closing an account with meters is refused for another reason.
    customer("010010002");
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "是否峰谷表", "电表初值"}, {"01001000101", "0", "启用", 0, 100});
    // The archives and the table of replaced numbers are included, so that a copy made before the
    // refusal would show up.
    const QStringList before = snapshot() + tableRows({"yh_xh_db", "yh_xh_yh", "yh_yybh"});
    // 150 lies above the start of 100, so the reading itself gives no cause for complaint.
    const FinalReadings r{Decimal(150), {}, {}};
    try {
        // Each write carries the period its window was opened in, 202403, while the office row
        // already says 202404. The mismatch has to raise PeriodChanged before anything is written.
        if (write == "move") MoveCustomer(Sql::db(), "010010001", "01002", {}, Period::fromText("202403"));
        if (write == "removal") RemoveMeter(Sql::db(), "01001000101", r, Period::fromText("202403"));
        if (write == "replacement") ReplaceMeter(Sql::db(), "01001000101", r, "张三", {}, Period::fromText("202403"));
        if (write == "closing") CloseAccount(Sql::db(), "010010002", "张三", Period::fromText("202403"));
        QFAIL("written into a closed month");
    } catch (const PeriodChanged& e) {
        QCOMPARE(e.message(), PeriodGuard::changedSentence());
    }
    QCOMPARE(snapshot() + tableRows({"yh_xh_db", "yh_xh_yh", "yh_yybh"}), before);
}

void tst_archive_logic::monthCloseWaitsForAMove()
{
    district("01002");
    insertRow("zd_gds", {"供电所编号", "营业期"}, {"D1", "202403"});
    customer("010010001");
    meter("01001000101");
    readingRow("01001000101", 1);
    // The move holds the month; the close on another workstation waits for
    // it and then finds the customer moved.
    QString movedTo;
    QSqlDatabase db = Sql::db();
    std::optional<Transaction> tx;
    // The outer transaction keeps the move uncommitted until the second lambda below commits it.
    // Held in an optional, it can be opened here and ended from there.
    tx.emplace(db);
    // The move holds the month in a way that the exclusive hold of the close has to wait for.
    PeriodGuard::hold(db, Period(2024, 3));
    movedTo = MoveCustomer(db, "010010001", "01002", {}, Period::fromText("202403"));
    QStringList seen;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase other) {
            Transaction closing(other);
            PeriodGuard::holdExclusive(other);
            // Read only after the exclusive hold is granted, so the list must contain the new
            // number. Seeing 010010001 here would mean that the close did not wait.
            for (const QVariantList& r : Sql::rows(other, "select 用户编号 from yh_jbxx_yh")) seen << r[0].toString();
            closing.commit();
        },
        [&] { tx->commit(); });
    // An empty text means that the helper has no failure to report from the other workstation.
    QCOMPARE(failure, QString());
    QCOMPARE(movedTo, "010020001");
    QCOMPARE(seen, QStringList{"010020001"});
}

// ------------------------------------------------------------ removal

void tst_archive_logic::removal_data()
{
    QTest::addColumn<int>("timeOfUse");
    QTest::addColumn<QStringList>("starts");   // 电表初值, 峰表初值, 谷表初值
    QTest::addColumn<QStringList>("readings"); // total, peak, valley
    QTest::addColumn<QStringList>("use");      // 用电量, 峰用电量, 谷用电量
    QTest::addColumn<bool>("below");
    // 1234.5 less 1000 gives 234.5. Only the total is read on an ordinary meter, so the peak and
    // valley use are stored as 0.
    QTest::newRow("ordinary") << 0 << QStringList{"1000", "0", "0"} << QStringList{"1234.5"}
                              << QStringList{"234.5", "0", "0"} << false;
    // A reading equal to the start is valid and gives a use of 0; only a smaller one counts as
    // below.
    QTest::newRow("equal to the start") << 0 << QStringList{"1000", "0", "0"} << QStringList{"1000"}
                                        << QStringList{"0", "0", "0"} << false;
    // 950 less 1000 gives -50. RemoveMeter() stores this all the same: BelowStart() only reports
    // the case, and the decision lies with the caller.
    QTest::newRow("below the start") << 0 << QStringList{"1000", "0", "0"} << QStringList{"950"}
                                     << QStringList{"-50", "0", "0"} << true;
    QTest::newRow("time of use") << 1 << QStringList{"1000", "500", "200"} << QStringList{"1500", "600", "300.25"}
                                 << QStringList{"500", "100", "100.25"} << false;
    // One register is enough: total and peak are in order, but 199 less 200 gives -1 for the
    // valley.
    QTest::newRow("valley below") << 1 << QStringList{"1000", "500", "200"} << QStringList{"1500", "600", "199"}
                                  << QStringList{"500", "100", "-1"} << true;
}

void tst_archive_logic::removal()
{
    QFETCH(int, timeOfUse);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, readings);
    QFETCH(QStringList, use);
    QFETCH(bool, below);
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "是否峰谷表", "倍率", "电表初值", "峰表初值", "谷表初值"},
              {"01001000101", "0", timeOfUse, 20, starts[0], starts[1], starts[2]});
    // Peak and valley start out unset and are filled only for a time-of-use meter.
    FinalReadings r{*Decimal::parse(readings[0]), {}, {}};
    if (timeOfUse) {
        r.peak = Decimal::parse(readings[1]);
        r.valley = Decimal::parse(readings[2]);
    }
    // Read before the removal, because BelowStart() compares the new readings with the start
    // values stored here.
    const MeterState m = ReadMeterState(Sql::db(), "01001000101");
    QCOMPARE(m.timeOfUse, bool(timeOfUse));
    QCOMPARE(BelowStart(m, r), below);
    RemoveMeter(Sql::db(), "01001000101", r, kAnyPeriod);

    const QString where = " from yh_jbxx_db where 电表编号='01001000101'";
    QCOMPARE(scalar("select 拆表标志" + where), "1");
    QCOMPARE(stored("select 电表终值" + where), *Decimal::parse(readings[0]));
    // Plain register differences: the multiplier 20 plays no part.
    QCOMPARE(stored("select 用电量" + where), *Decimal::parse(use[0]));
    QCOMPARE(stored("select 峰用电量" + where), *Decimal::parse(use[1]));
    QCOMPARE(stored("select 谷用电量" + where), *Decimal::parse(use[2]));
    // On an ordinary meter the final peak reading stays null, while its use is 0; the count is 1
    // in that case. A time-of-use meter has a value there, so the count is 0.
    QCOMPARE(GetScalar("select count(*)" + where + " and 峰表终值 is null").toInt(), timeOfUse ? 0 : 1);
}

void tst_archive_logic::removalRefusals()
{
    meter("01001000101");
    meter("01001000102", {"母表"}, {"子母表标志"});
    // A removed sub-meter still counts.
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "母表编号"}, {"01001000201", "1", "01001000102"});
    const FinalReadings r{Decimal(10), {}, {}};
    // Gives the sentence of the refusal, or an empty string if the removal went through, which
    // then fails the comparison.
    auto refusal = [&](const QString& number) {
        try {
            RemoveMeter(Sql::db(), number, r, kAnyPeriod);
        } catch (const SaveRefused& e) {
            return e.message();
        }
        return QString();
    };
    const QStringList before = snapshot();
    // The one sub-meter of 01001000102 is already removed, and it still prevents the removal of
    // its master.
    QCOMPARE(refusal("01001000102"), Archive::kHasSubMeters);
    QCOMPARE(refusal("01001000201"), Archive::kAlreadyRemoved);
    QCOMPARE(refusal("01001000199"), Archive::kNoSuchMeter);
    QCOMPARE(snapshot(), before);

    // Another workstation removes the meter after this one looked at it:
    // the removal here is refused and the other's readings stay.
    QCOMPARE(ReadMeterState(Sql::db(), "01001000101").removalFlag, "0");
    {
        OtherWorkstation other;
        // 77 differs from the 10 used here, so it is plain afterwards whose reading was kept.
        Sql::exec(other.db(), "update yh_jbxx_db set 拆表标志='1', 电表终值=? where 电表编号='01001000101'",
                  {Decimal(77).toVariant()});
    }
    QCOMPARE(refusal("01001000101"), Archive::kAlreadyRemoved);
    QCOMPARE(stored("select 电表终值 from yh_jbxx_db where 电表编号='01001000101'"), Decimal(77));
}

// ------------------------------------------------------------ replacement

void tst_archive_logic::replacementArchivesTheOldMeter()
{
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "是否峰谷表", "型号", "电表初值"}, {"01001000101", "0", 0, "01", 4800});
    // The returned function copies model and start, because it runs inside ReplaceMeter() after
    // this lambda's parameters are gone.
    auto newMeter = [](const QString& model, int start) {
        return [=](QSqlDatabase db) {
            Sql::exec(db, "update yh_jbxx_db set 型号=?, 电表初值=? where 电表编号='01001000101'",
                      {model, Decimal(start).toVariant()});
        };
    };
    const qlonglong first = ReplaceMeter(Sql::db(), "01001000101", {Decimal(5000), {}, {}}, "张三", newMeter("02", 0), kAnyPeriod);

    const QString live = " from yh_jbxx_db where 电表编号='01001000101'";
    // The live row mixes two meters on purpose: model and start belong to the new one, while the
    // final reading of 5000 and the use of 5000 - 4800 = 200 come from the old one. The flag stays
    // 0, since the number remains in use.
    QCOMPARE(scalar("select 型号" + live), "02");
    QCOMPARE(stored("select 电表初值" + live), Decimal(0));
    QCOMPARE(stored("select 电表终值" + live), Decimal(5000));
    QCOMPARE(stored("select 用电量" + live), Decimal(200));
    QCOMPARE(scalar("select 拆表标志" + live), "0");
    // The archive holds the old meter with its final readings, stamped.
    const QString arch = " from yh_xh_db where 记录号=?";
    // ReplaceMeter() returns the key of the archive row. The meter number would not do, because
    // the same number can be archived more than once.
    QCOMPARE(scalar("select 型号" + arch, {first}), "01");
    QCOMPARE(stored("select 电表初值" + arch, {first}), Decimal(4800));
    QCOMPARE(stored("select 电表终值" + arch, {first}), Decimal(5000));
    QCOMPARE(stored("select 用电量" + arch, {first}), Decimal(200));
    QCOMPARE(scalar("select 拆换日期" + arch, {first}), "2024-03-05");
    QCOMPARE(scalar("select 拆换原因" + arch, {first}), "换表");
    QCOMPARE(scalar("select 拆换人" + arch, {first}), "张三");

    // A second replacement of the same number adds a row; the first keeps its stamp.
    Clock::set(QDateTime(QDate(2024, 4, 9), QTime(10, 0)));
    // The meter being replaced is the one installed above, model 02 starting at 0, so its archive
    // row shows model 02 and a use of 300.
    const qlonglong second = ReplaceMeter(Sql::db(), "01001000101", {Decimal(300), {}, {}}, "李四", newMeter("03", 0), kAnyPeriod);
    QVERIFY(second != first);
    QCOMPARE(count("select count(*) from yh_xh_db where 电表编号='01001000101'"), 2);
    QCOMPARE(scalar("select 拆换日期" + arch, {first}), "2024-03-05");
    QCOMPARE(scalar("select 拆换人" + arch, {first}), "张三");
    QCOMPARE(scalar("select 拆换日期" + arch, {second}), "2024-04-09");
    QCOMPARE(scalar("select 型号" + arch, {second}), "02");
    QCOMPARE(stored("select 用电量" + arch, {second}), Decimal(300));
}

void tst_archive_logic::replacementFailureWritesNothing()
{
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "是否峰谷表", "电表初值"}, {"01001000101", "0", 0, 4800});
    const QStringList before = snapshot();
    // The callback for the new meter fails after the replacement has begun. The old meter's
    // readings and its archive row must disappear along with it.
    QVERIFY_THROWS_EXCEPTION(DbError, ReplaceMeter(Sql::db(), "01001000101", {Decimal(5000), {}, {}}, "张三",
                                                   [](QSqlDatabase) { throw DbError("injected"); }, kAnyPeriod));
    QCOMPARE(snapshot(), before);
    QCOMPARE(count("select count(*) from yh_xh_db"), 0);
}

void tst_archive_logic::replacementsAndRemovalOfOnePeriodAddUp()
{
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "是否峰谷表", "电表初值"}, {"01001000101", "0", 0, 4800});
    auto newMeter = [](int start) {
        return [=](QSqlDatabase db) {
            Sql::exec(db, "update yh_jbxx_db set 电表初值=? where 电表编号='01001000101'", {Decimal(start).toVariant()});
        };
    };
    const QString live = " from yh_jbxx_db where 电表编号='01001000101'";
    const QString arch = " from yh_xh_db where 记录号=?";
    const qlonglong first = ReplaceMeter(Sql::db(), "01001000101", {Decimal(5000), {}, {}}, "张三", newMeter(0), kAnyPeriod);
    // 5000 less the start of 4800. The next steps add to this figure instead of replacing it.
    QCOMPARE(stored("select 用电量" + live), Decimal(200));
    // A second replacement in the same period: the period's leftover grows,
    // each archived meter keeps its own consumption.
    const qlonglong second = ReplaceMeter(Sql::db(), "01001000101", {Decimal(30), {}, {}}, "张三", newMeter(10), kAnyPeriod);
    // The second meter ran from 0 to 30, so the live row has 200 + 30 = 230, while the archive row
    // of that meter holds only its own 30.
    QCOMPARE(stored("select 用电量" + live), Decimal(230));
    QCOMPARE(stored("select 用电量" + arch, {first}), Decimal(200));
    QCOMPARE(stored("select 用电量" + arch, {second}), Decimal(30));
    QCOMPARE(stored("select 电表终值" + arch, {second}), Decimal(30));
    // The removal of the third meter adds its own part as well.
    RemoveMeter(Sql::db(), "01001000101", {Decimal(15), {}, {}}, kAnyPeriod);
    // The third meter started at 10 and is removed at 15, which adds 5 to the 230. The final
    // reading is not added up: it is simply the last one, 15.
    QCOMPARE(stored("select 用电量" + live), Decimal(235));
    QCOMPARE(stored("select 电表终值" + live), Decimal(15));
}

// ------------------------------------------------------------ closing

void tst_archive_logic::closing()
{
    // Arrears of 12.5 and a balance of 3 do not stop CloseAccount(); the arrears go into the
    // archive with the customer.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "欠费", "预交费余额"}, {"010010001", "张三", "12.5", "3"});
    // An earlier account under the same number keeps its own stamp.
    insertRow("yh_xh_yh", {"用户编号", "用户名称", "销户日期", "销户原因", "经办人"},
              {"010010001", "前户", "2001-01-01", "销户", "王五"});
    // The key is needed to find the new archive row, since 010010001 now occurs there twice.
    const qlonglong key = CloseAccount(Sql::db(), "010010001", "李四", kAnyPeriod);
    QCOMPARE(count("select count(*) from yh_jbxx_yh"), 0);
    const QString arch = " from yh_xh_yh where 记录号=?";
    QCOMPARE(scalar("select 用户名称" + arch, {key}), "张三");
    QCOMPARE(stored("select 欠费" + arch, {key}), *Decimal::parse(u"12.5"));
    QCOMPARE(scalar("select 销户日期" + arch, {key}), "2024-03-05");
    QCOMPARE(scalar("select 销户原因" + arch, {key}), "销户");
    QCOMPARE(scalar("select 经办人" + arch, {key}), "李四");
    // Stamping by customer number would have overwritten the earlier account as well.
    QCOMPARE(scalar("select 经办人 from yh_xh_yh where 用户名称='前户'"), "王五");
    QCOMPARE(scalar("select 销户日期 from yh_xh_yh where 用户名称='前户'"), "2001-01-01");

    // A customer that is not there: nothing copied, nothing deleted.
    QVERIFY_THROWS_EXCEPTION(DbError, CloseAccount(Sql::db(), "010010009", "李四", kAnyPeriod));
    // The earlier account and the one just closed; the failed call added no third row.
    QCOMPARE(count("select count(*) from yh_xh_yh"), 2);
}

void tst_archive_logic::closingRefusedWhileMetersExist()
{
    customer("010010001");
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志"}, {"01001000101", "2"}); // retiring still counts
    const QStringList before = snapshot();
    try {
        CloseAccount(Sql::db(), "010010001", "李四", kAnyPeriod);
        QFAIL("closed with a meter left");
    } catch (const SaveRefused& e) {
        // The meter blocks the closing although its flag is no longer 0, so any row of the
        // customer's meters counts and not just those in use.
        QCOMPARE(e.message(), Archive::kMetersLeft);
    }
    QCOMPARE(snapshot(), before);
    QCOMPARE(count("select count(*) from yh_xh_yh"), 0);

    // The meter leaves; another workstation adds one before the closing.
    Sql::exec("delete from yh_jbxx_db");
    {
        OtherWorkstation other;
        other.insertRow("yh_jbxx_db", {"电表编号", "拆表标志"}, {"01001000102", "0"});
    }
    // The closing looks at the meters again itself, so the one added a moment ago from the other
    // connection is noticed and the customer row stays.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, CloseAccount(Sql::db(), "010010001", "李四", kAnyPeriod));
    QCOMPARE(count("select count(*) from yh_jbxx_yh"), 1);
}

// ------------------------------------------------------------ cross-reference

void tst_archive_logic::lineDistricts()
{
    // Inserted ahead of 01001 and with blanks around the name, so that the checks below show the
    // sorting by code and the trimming.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号"}, {"01002", " 二台区 ", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号"}, {"01001", "一台区", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号"}, {"02001", "南台区", "101"});
    const auto d = DistrictsOfLine(Sql::db(), "01");
    QCOMPARE(d.size(), 2);
    QCOMPARE(d[0].code, "01001");
    QCOMPARE(d[1].name, "二台区");
    // The whole code names the line: "101" is not line "01".
    QCOMPARE(DistrictsOfLine(Sql::db(), "101").size(), 1);
    // District 02001 begins with 02, but its line is 101; the district code plays no part in the
    // search.
    QCOMPARE(DistrictsOfLine(Sql::db(), "02").size(), 0);
}

void tst_archive_logic::shortNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // empty: refused
    // The number is handled as text, so its leading zeros remain.
    QTest::newRow("seven digits") << "0010001" << "0010001";
    QTest::newRow("blanks around") << " 0010001 " << "0010001";
    QTest::newRow("six") << "001001" << "";
    QTest::newRow("eight") << "00100011" << "";
    QTest::newRow("letter") << "0010a01" << "";
    // This input has exactly seven characters, so only the check for digits can refuse it.
    QTest::newRow("quote") << "1' or '" << "";
}

void tst_archive_logic::shortNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // A refusal has no value and becomes an empty string here, which matches the empty text in the
    // expected column.
    QCOMPARE(ShortCustomerNumber(typed).value_or(QString()), expected);
}

// No windows are involved, so this main creates only a QCoreApplication and the tests need no
// display.
QTEST_GUILESS_MAIN(tst_archive_logic)
#include "tst_archive_logic.moc"
