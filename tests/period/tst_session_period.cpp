// The session's period and its tables: the same answers as History's, read
// once per load of the session's office, and read anew when the office is
// loaded again (a closed month followed, the office window stored).
#include "CoreTestSupport.h"
#include "History.h"
#include "SessionPeriod.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QtTest>

namespace {
// A period as the tables store it: a text not exactly "yyyymm" is no period.
Period stored(const QString& text)
{
    const Period p = Period::fromText(text);
    return p.text() == text ? p : Period();
}
}

class tst_session_period : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameTablesAsHistory_data();
    void sameTablesAsHistory();
    void periodValuesFindTheSameTables_data();
    void periodValuesFindTheSameTables();
    void readOncePerLoad();
    void aTableMadeLaterIsFound();

private:
    void makeHistory(int year);
    std::unique_ptr<TestDatabase> m_db;
};

void tst_session_period::init()
{
    m_db = std::make_unique<TestDatabase>();
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"01", "城关所", "2022-05-01", "202406"});
    makeHistory(2023);
    reloadSupplyOffice(m_db->db());
}

void tst_session_period::cleanup() { m_db.reset(); }

void tst_session_period::makeHistory(int year)
{
    Transaction tx(m_db->db());
    History::tableForWriting(m_db->db(), History::Kind::Readings, Period(year, 1));
    History::tableForWriting(m_db->db(), History::Kind::Bills, Period(year, 1));
    tx.commit();
}

void tst_session_period::sameTablesAsHistory_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("readings");
    QTest::newRow("business") << "202406" << "yh_dbdf";
    QTest::newRow("closed") << "202311" << "dbdf2023";
    QTest::newRow("earlier this year") << "202403" << "";
    QTest::newRow("year without tables") << "202212" << "";
    QTest::newRow("before the office") << "202112" << "";
    QTest::newRow("after the business period") << "202501" << "";
    QTest::newRow("blanks") << " 202311" << "";
    QTest::newRow("not a period") << "2023" << "";
}

void tst_session_period::sameTablesAsHistory()
{
    QFETCH(QString, period);
    QFETCH(QString, readings);
    QSqlDatabase db = m_db->db();
    const Period p = stored(period);
    const Period business(2024, 6);
    QCOMPARE(SessionPeriod::current(), Period(2024, 6));
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, p), readings);
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, p),
             History::tableOf(db, History::Kind::Readings, p, business));
    QCOMPARE(SessionPeriod::tablesOf(db, p).has_value(), History::tablesOf(db, p, business).has_value());
    if (const auto t = SessionPeriod::tablesOf(db, p)) {
        QCOMPARE(t->readings, readings);
        QCOMPARE(t->bills, History::tablesOf(db, p, business)->bills);
        QCOMPARE(t->current, readings == "yh_dbdf");
    }
    // The history of a period never names the current table.
    QCOMPARE(SessionPeriod::historyTableOf(db, History::Kind::Readings, p),
             History::tableForReading(db, History::Kind::Readings, p));
    // Outside a session the database's own period decides.
    resetSession();
    QCOMPARE(SessionPeriod::historyTableOf(db, History::Kind::Readings, p),
             History::tableForReading(db, History::Kind::Readings, p));
}

void tst_session_period::periodValuesFindTheSameTables_data() { sameTablesAsHistory_data(); }

// A period given as a value finds the tables its stored text finds; a text
// that is not exactly a stored period is no period and finds none.
void tst_session_period::periodValuesFindTheSameTables()
{
    QFETCH(QString, period);
    QFETCH(QString, readings);
    QSqlDatabase db = m_db->db();
    const Period p = stored(period);
    const Period business(2024, 6);
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, p), readings);
    QCOMPARE(History::tableOf(db, History::Kind::Readings, p, business), readings);
    QCOMPARE(History::tableOf(db, History::Kind::Bills, p, business),
             SessionPeriod::tableOf(db, History::Kind::Bills, p));
    QCOMPARE(SessionPeriod::tablesOf(db, p).has_value(), !readings.isEmpty());
    QCOMPARE(History::tablesOf(db, p, business).has_value(), !readings.isEmpty());
    if (const auto t = History::tablesOf(db, p, business)) {
        QCOMPARE(t->readings, readings);
        QCOMPARE(t->current, readings == "yh_dbdf");
        QCOMPARE(SessionPeriod::tablesOf(db, p)->bills, t->bills);
    }
    QCOMPARE(SessionPeriod::historyTableOf(db, History::Kind::Readings, p),
             History::tableForReading(db, History::Kind::Readings, p));
    QCOMPARE(History::tableForReading(db, History::Kind::Readings, p),
             readings == "yh_dbdf" ? QString() : readings); // no dbdf2024 yet
    QCOMPARE(History::periodYear(db, p),
             SessionPeriod::office(db).holds(p) ? std::optional<int>(p.year()) : std::nullopt);
    // Without a business period only the yearly tables are found.
    QCOMPARE(History::tableOf(db, History::Kind::Readings, p, Period()),
             History::tableForReading(db, History::Kind::Readings, p));
    QCOMPARE(History::officeYears(db, business), (QList<int>{2022, 2023, 2024}));
    QVERIFY(History::officeYears(db, Period()).isEmpty());
}

void tst_session_period::readOncePerLoad()
{
    QSqlDatabase db = m_db->db();
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, Period(2023, 11)), QStringLiteral("dbdf2023"));
    // Another workstation closes the month and the office's start moves:
    // the session keeps the period its windows were opened for.
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = '202407', 启用日期 = '2024-01-01'");
    }
    QCOMPARE(SessionPeriod::current(), Period(2024, 6));
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, Period(2024, 6)), QStringLiteral("yh_dbdf"));
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, Period(2023, 11)), QStringLiteral("dbdf2023"));
    QCOMPARE(SessionPeriod::office(db).firstYear, 2022);
    // Following the month loads the office again.
    reloadSupplyOffice(db);
    QCOMPARE(SessionPeriod::current(), Period(2024, 7));
    QCOMPARE(SessionPeriod::office(db).firstYear, 2024);
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, Period(2024, 7)), QStringLiteral("yh_dbdf"));
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, Period(2024, 6)), QString()); // no dbdf2024 yet
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Readings, Period(2023, 11)), QString()); // before the start now
}

void tst_session_period::aTableMadeLaterIsFound()
{
    QSqlDatabase db = m_db->db();
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Bills, Period(2022, 12)), QString());
    makeHistory(2022);
    QCOMPARE(SessionPeriod::tableOf(db, History::Kind::Bills, Period(2022, 12)), QStringLiteral("dbfp2022"));
}

QTEST_GUILESS_MAIN(tst_session_period)
#include "tst_session_period.moc"
