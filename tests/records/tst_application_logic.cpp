// Numbers of service applications and their receipts, and the delete guard.
#include "ApplicationLogic.h"
#include "CoreTestSupport.h"
#include "Database.h"
#include "Numbering.h"
#include "Sql.h"
#include <QSqlError>
#include <QTest>

// Checks how application numbers are offered, claimed and used up, and which applications may be
// deleted, on a new test database for each test. Being offered a number reserves nothing; it
// becomes final when it is claimed in the same transaction that stores the application. The
// two-workstation test plays both sides in one thread over two connections, so a lock held by one
// side has to make the other fail rather than wait.
class tst_application_logic : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void numbering_data();
    void numbering();
    void twoWorkstationsNeverStoreOneNumber();
    void deleteOnlyPending();

private:
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
// Leaving out the customer number makes a pending application.
void application(QSqlDatabase db, const QString& no, const QString& customer = QString())
{
    Sql::exec(db, "insert into yk_yhsq (申请编号, 用户名称, 用户编号) values (?, ?, ?)", {no, "用户" + no, customer});
}
} // namespace

// A number is the letter A, two digits of office and seven digits of sequence, so A030000002 is
// the second of office 03.
void tst_application_logic::numbering_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("office");
    QTest::addColumn<QString>("next");
    QTest::newRow("first of 01") << QStringList{} << "01" << "A010000001";
    QTest::newRow("first of 03") << QStringList{"A010000004"} << "03" << "A030000001";
    QTest::newRow("second of 03") << QStringList{"A030000001"} << "03" << "A030000002";
    // The sequence continues from the office's highest number: 2 and 15 give 16, the gap between
    // them is not filled, and the 20 of office 02 does not count.
    QTest::newRow("highest decides, gaps stay") << QStringList{"A010000002", "A010000015", "A020000020"} << "01"
                                                << "A010000016";
}

void tst_application_logic::numbering()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, office);
    QFETCH(QString, next);
    for (const QString& no : existing) application(m_db->db(), no);
    const QString no = NextApplicationNumber(m_db->db(), office);
    QCOMPARE(no, next);
    // The receipt keeps the digits and only changes the letter: A010000016 becomes S010000016.
    QCOMPARE(ReceiptNumberFor(no), "S" + next.mid(1));
    QCOMPARE(OfficeOfApplication(no), office);

    // The sequence is used up at seven digits.
    application(m_db->db(), "A" + office + "9999999");
    // After 9999999 the next number would need an eighth digit, so an exception is thrown instead
    // of starting again at a gap.
    QVERIFY_THROWS_EXCEPTION(Numbering::RangeFull, NextApplicationNumber(m_db->db(), office));
}

void tst_application_logic::twoWorkstationsNeverStoreOneNumber()
{
    // A second workstation on the same database.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(m_db->db(), "other");
    // cloneDatabase copies the connection settings only; the copy has to be opened separately.
    QVERIFY2(other.open(), qPrintable(other.lastError().text()));
    // The search path belongs to a connection and is not cloned. Without it the second connection
    // would not look in the test's schema.
    if (m_db->isPostgres()) Sql::exec(other, "SET search_path TO " + Sql::quoted(Db::config().schema));
    {
        // Both were offered the same number when they began.
        const QString offeredHere = NextApplicationNumber(m_db->db(), "01");
        const QString offeredThere = NextApplicationNumber(other, "01");
        QCOMPARE(offeredHere, QString("A010000001"));
        QCOMPARE(offeredThere, offeredHere);

        // Claiming and inserting share one transaction, so no other workstation can get the number
        // between the two steps. The caller must use the number returned, which may differ from
        // the one offered.
        auto save = [](QSqlDatabase db, const QString& offered) {
            Transaction tx(db);
            const QString no = ClaimApplicationNumber(db, offered);
            application(db, no);
            tx.commit();
            return no;
        };
        // Whoever saves first keeps the offered number. The second save finds it taken and moves
        // on to A010000002, so both rows are stored.
        QCOMPARE(save(other, offeredThere), QString("A010000001"));
        QCOMPARE(save(m_db->db(), offeredHere), QString("A010000002"));
        QCOMPARE(Sql::rows(m_db->db(), "select 申请编号 from yk_yhsq order by 申请编号").size(), 2);

        // While one workstation holds its save open, the other cannot take a number.
        {
            // Stays uncommitted to the end of the block, which keeps the claim's lock in place
            // while the other side tries.
            Transaction tx(m_db->db());
            ClaimApplicationNumber(m_db->db(), "A010000003");
            // Both sides run in this thread, so a second claim that waited for the lock would keep
            // the first from ever releasing it. PostgreSQL gives up after 200 ms and SQLite at
            // once.
            Sql::exec(other, m_db->isPostgres() ? "SET lock_timeout = '200ms'" : "PRAGMA busy_timeout = 0");
            bool refused = false;
            try {
                // The refusal may come from beginning the transaction or from the claim, so both
                // are inside the try.
                Transaction tx2(other);
                ClaimApplicationNumber(other, "A010000003");
            } catch (const DbError&) {
                refused = true;
            }
            QVERIFY(refused);
        }
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
}

void tst_application_logic::deleteOnlyPending()
{
    application(m_db->db(), "A010000001");
    application(m_db->db(), "A010000002", "010010001");
    // A customer number made of blanks counts as none, so this application is still pending and
    // can be deleted.
    application(m_db->db(), "A010000003", "   ");
    QVERIFY(!ApplicationHasCustomer(m_db->db(), "A010000001"));
    QVERIFY(ApplicationHasCustomer(m_db->db(), "A010000002"));
    QVERIFY(!ApplicationHasCustomer(m_db->db(), "A010000003"));
    QVERIFY(!DeletePendingApplication(m_db->db(), "A010000002"));
    QVERIFY(DeletePendingApplication(m_db->db(), "A010000001"));
    QVERIFY(DeletePendingApplication(m_db->db(), "A010000003"));
    // The one row left is the application that has a customer; the refused delete did not touch
    // it.
    QCOMPARE(Sql::rows(m_db->db(), "select 申请编号 from yk_yhsq").size(), 1);
    // A new application row is pending: 用户编号 is the empty text, not null.
    Sql::exec(m_db->db(), "insert into yk_yhsq (申请编号) values ('A020000001')");
    // The table now holds two rows, one with a customer and one new. A count of one shows that the
    // column's default value is recognised as pending.
    const auto pending = Sql::rows(m_db->db(), PendingApplicationsQuery());
    QCOMPARE(pending.size(), 1);
    // 100 + 50 + 0 + 200 + 0 = 350. The amounts in the next check each fill a different decimal
    // place, so a fee left out would show as a missing digit in 54321.5.
    QCOMPARE(SumConnectionFees(100, 50, 0, 200, 0), Decimal(350));
    // Every one of the five counts, 电费保证金 (the last) too.
    QCOMPARE(SumConnectionFees(1, 20, 300, 4000, *Decimal::parse(u"50000.5")), *Decimal::parse(u"54321.5"));
}

QTEST_GUILESS_MAIN(tst_application_logic)
#include "tst_application_logic.moc"
