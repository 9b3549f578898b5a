// Document numbers and collection rules against a real database (SQLite, or
// PostgreSQL with BRELLIN_TEST_DB=postgres).
#include "CoreTestSupport.h"
#include "DocumentNumbers.h"
#include "Sql.h"
#include <QThread>
#include <memory>
#include <thread>

using Documents::Counter;

class tst_collection_logic : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void numbersFollowTheStoredCounter();
    void rollbackGivesTheNumberBack();
    void twoWorkstationsNeverShareANumber();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void tst_collection_logic::numbersFollowTheStoredCounter()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, "UPDATE pjbh SET 发票编号 = 4294967296, 预交费编号 = 123");
    QCOMPARE(Documents::NextDocumentNumber(db, Counter::Invoice), Q_INT64_C(4294967297));
    QCOMPARE(Documents::NextDocumentNumber(db, Counter::Prepayment), Q_INT64_C(124));
    QCOMPARE(Documents::NextDocumentNumber(db, Counter::ConnectionFee), Q_INT64_C(1));
    QCOMPARE(Documents::lastDocumentNumber(db, Counter::Invoice), Q_INT64_C(4294967297));

    Sql::exec(db, "DELETE FROM pjbh");
    QVERIFY_THROWS_EXCEPTION(DbError, Documents::NextDocumentNumber(db, Counter::Invoice));
}

void tst_collection_logic::rollbackGivesTheNumberBack()
{
    QSqlDatabase db = m_db->db();
    {
        Transaction t(db);
        QCOMPARE(Documents::NextDocumentNumber(db, Counter::Invoice), Q_INT64_C(1));
    }
    QCOMPARE(Documents::NextDocumentNumber(db, Counter::Invoice), Q_INT64_C(1));
}

// The first workstation holds its number in an open transaction; the second
// waits for it and takes the following one.
void tst_collection_logic::twoWorkstationsNeverShareANumber()
{
    QSqlDatabase db = m_db->db();
    Transaction mine(db);
    const qint64 first = Documents::NextDocumentNumber(db, Counter::Invoice);
    qint64 theirs = -1;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            theirs = Documents::NextDocumentNumber(odb, Counter::Invoice);
        },
        [&] {
            mine.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(first, Q_INT64_C(1));
    QCOMPARE(theirs, Q_INT64_C(2));
}

QTEST_GUILESS_MAIN(tst_collection_logic)
#include "tst_collection_logic.moc"
