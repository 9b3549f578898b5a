// Document numbers and collection rules against a real database (SQLite, or
// PostgreSQL with BRELLIN_TEST_DB=postgres).
#include "CoreTestSupport.h"
#include "DbErrors.h"
#include "DocumentNumbers.h"
#include "Sql.h"
#include <limits>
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
    void counterRefusesToPassItsCeiling_data();
    void counterRefusesToPassItsCeiling();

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

// A counter stops at the largest number its column holds: the numbers up to
// it are given, the next is refused with the sentence and the counter stays
// where it was; the search for a free number ends there too, even when
// every number left is carried by a document already.
void tst_collection_logic::counterRefusesToPassItsCeiling_data()
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    QTest::addColumn<int>("counter");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QList<qint64>>("held"); // numbers documents carry already
    QTest::addColumn<int>("run");            // 0: numbers one by one; n: a print run of n
    QTest::addColumn<QList<qint64>>("given");
    const int invoice = int(Counter::Invoice), receipt = int(Counter::Prepayment);
    QTest::newRow("invoice at the ceiling") << invoice << top << QList<qint64>{} << 0 << QList<qint64>{};
    QTest::newRow("the last invoice, then none") << invoice << top - 1 << QList<qint64>{} << 0 << QList<qint64>{top};
    QTest::newRow("numbers left all carried") << invoice << top - 3 << QList<qint64>{top - 1, top} << 0
                                              << QList<qint64>{top - 2};
    QTest::newRow("receipts left all carried") << receipt << top - 2 << QList<qint64>{top} << 0
                                               << QList<qint64>{top - 1};
    QTest::newRow("a run up to the ceiling") << invoice << top - 3 << QList<qint64>{} << 3
                                             << QList<qint64>{top - 2, top - 1, top};
    QTest::newRow("a run past the ceiling") << invoice << top - 2 << QList<qint64>{} << 3 << QList<qint64>{};
    QTest::newRow("a run whose last numbers are carried") << invoice << top - 3 << QList<qint64>{top} << 3
                                                           << QList<qint64>{};
}

void tst_collection_logic::counterRefusesToPassItsCeiling()
{
    QFETCH(int, counter);
    QFETCH(qint64, stored);
    QFETCH(QList<qint64>, held);
    QFETCH(int, run);
    QFETCH(QList<qint64>, given);
    QSqlDatabase db = m_db->db();
    const Counter c = Counter(counter);
    const QString column = c == Counter::Invoice ? "发票编号" : "预交费编号";
    Sql::exec(db, QStringLiteral("UPDATE pjbh SET %1 = ?").arg(column), {stored});
    for (qint64 n : held) {
        if (c == Counter::Invoice)
            insertRow(db, "yh_dbfp", {"营业期", "电表编号", "峰平谷", "发票编号"}, {"202403", QString::number(n).right(11), "", QString::number(n)});
        else
            insertRow(db, "yh_yjfrj", {"用户编号", "收据编号"}, {"010010001", n});
    }

    QList<qint64> taken;
    try {
        Transaction t(db);
        if (run) taken = Documents::takeDocumentNumbers(db, c, run);
        for (int i = 0; i < 5; ++i) taken << Documents::NextDocumentNumber(db, c);
        QFAIL("the counter passed its ceiling");
    } catch (const SaveRefused& e) {
        const QString sentence = column + QStringLiteral("已经用到最大号 ");
        QVERIFY2(e.message().startsWith(sentence), qPrintable(e.message()));
    }
    QCOMPARE(taken, given);
    QCOMPARE(Documents::lastDocumentNumber(db, c), stored); // the refused transaction took nothing
    // The one-statement form of the invoice's number gives no row there.
    if (m_db->isPostgres() && run == 0 && held.isEmpty() && given.isEmpty()) {
        QVERIFY(Sql::records(db, "with " + Documents::counterStep(c, "n") + " select 编号 from n").isEmpty());
        QVERIFY_THROWS_EXCEPTION(SaveRefused, Documents::refuseCounterStep(db, c));
        QCOMPARE(Documents::lastDocumentNumber(db, c), stored);
    }
}

QTEST_GUILESS_MAIN(tst_collection_logic)
#include "tst_collection_logic.moc"
