// The late fee of a meter and period against a real database (SQLite, or
// PostgreSQL with BRELLIN_TEST_DB=postgres), "today" fixed on the clock and
// on the database server.
#include "Clock.h"
#include "CoreTestSupport.h"
#include "History.h"
#include "LateFee.h"
#include "Sql.h"
#include "SystemParameters.h"

namespace {
const QString kMeter = QStringLiteral("01001000101");
const QString kPeriod = QStringLiteral("202403");
const QDate kToday(2024, 6, 15);

Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

// One reading row: segment, days since its audit, bill amount; unpaid and
// audited unless said otherwise.
struct Row {
    QString segment;
    int auditedDaysAgo;
    QString amount;
    int paid = 0;
    int audited = 1;
};
}
Q_DECLARE_METATYPE(QList<Row>)

class tst_late_fee : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fee_data();
    void fee();
    void oneMinimumForTheWholeBill();
    void feeCountsToTheServersDate_data();
    void feeCountsToTheServersDate();
    void theServersOwnDateInsideATransaction();
    void onlyThePeriodsOwnTableIsRead();
    void parametersComeFromTheSystemTable();
    void storedParametersOutOfRangeAreRefused_data();
    void storedParametersOutOfRangeAreRefused();

private:
    void rows(const QString& table, const QList<Row>& rows);
    std::unique_ptr<TestDatabase> m_db;
    QString m_history;
    LateFee::Parameters m_p{30, d("0.001"), d("0.002"), d("0.003")};
};

void tst_late_fee::init()
{
    m_db = std::make_unique<TestDatabase>();
    Clock::set(QDateTime(kToday, QTime(10, 0)));
    Clock::setServerToday(kToday);
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"01", "城关", "2020-01-01", "202406"});
    Transaction tx(m_db->db());
    m_history = History::tableForWriting(m_db->db(), History::Kind::Readings, Period::fromText(kPeriod));
    tx.commit();
}

void tst_late_fee::cleanup()
{
    m_db.reset();
    Clock::reset();
}

void tst_late_fee::rows(const QString& table, const QList<Row>& rows)
{
    for (const Row& r : rows)
        insertRow(table, {"电表编号", "峰平谷", "营业期", "记账标志", "审核标志", "审核日期", "电费合计"},
                  {kMeter, r.segment, kPeriod, r.paid, r.audited,
                   kToday.addDays(-r.auditedDaysAgo).toString("yyyy-MM-dd"),
                   // a yearly table is not registered: the amount goes in as stored
                   table == "yh_dbdf" ? QVariant(r.amount) : Decimal::parse(r.amount)->toVariant()});
}

void tst_late_fee::fee_data()
{
    QTest::addColumn<QString>("tariff"); // "-": the meter is not registered
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("fee");
    // Grace 30 days; lighting 0.001, power 0.002, over a year 0.003.
    QTest::newRow("no row") << "21" << QList<Row>{} << "0";
    QTest::newRow("exactly the grace days") << "21" << QList<Row>{{"", 30, "2000"}} << "0";
    QTest::newRow("one day more: one day's fee") << "21" << QList<Row>{{"", 31, "2000"}} << "2.00";
    QTest::newRow("365 overdue days: the tariff's rate") << "21" << QList<Row>{{"", 395, "100"}} << "36.50";
    QTest::newRow("366 overdue days: the over-a-year rate for all") << "21" << QList<Row>{{"", 396, "100"}} << "109.80";
    QTest::newRow("200.00 x 10 days x 0.001") << "21" << QList<Row>{{"", 40, "200.00"}} << "2.00";
    QTest::newRow("50.00 x 5 days: at least one yuan") << "21" << QList<Row>{{"", 35, "50.00"}} << "1.00";
    QTest::newRow("a total of exactly 1") << "21" << QList<Row>{{"", 40, "100"}} << "1.00";
    QTest::newRow("tariff 31: lighting") << "31" << QList<Row>{{"", 40, "200"}} << "2.00";
    QTest::newRow("tariff 22: power") << "22" << QList<Row>{{"", 40, "200"}} << "4.00";
    QTest::newRow("tariff 35: power") << "35" << QList<Row>{{"", 40, "200"}} << "4.00";
    QTest::newRow("not registered: lighting") << "-" << QList<Row>{{"", 40, "200"}} << "2.00";
    // Each row is rounded (half to even) before it is added: 1.005 → 1.00.
    QTest::newRow("three time-of-use rows") << "21"
                                            << QList<Row>{{"平", 40, "100.50"}, {"峰", 40, "100.50"}, {"谷", 40, "100.50"}}
                                            << "3.00";
    QTest::newRow("paid and unaudited rows do not count")
        << "21" << QList<Row>{{"平", 40, "200"}, {"峰", 40, "5000", 1}, {"谷", 40, "5000", 0, 0}} << "2.00";
    QTest::newRow("the row audited last is within the grace days")
        << "21" << QList<Row>{{"平", 20, "200"}, {"峰", 40, "200"}} << "0";
}

void tst_late_fee::fee()
{
    QFETCH(QString, tariff);
    QFETCH(QList<Row>, rows);
    QFETCH(QString, fee);
    if (tariff != "-") insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kMeter, tariff});
    this->rows(m_history, rows);
    QCOMPARE(LateFee::IsNotTariff21Or31(m_db->db(), MeterNumber::fromStored(kMeter)), tariff == "22" || tariff == "35" ? 1 : 0);
    QCOMPARE(LateFee::CalcLateFee(m_db->db(), MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), m_p, m_history).toFixed(2),
             Decimal::parse(fee)->toFixed(2));
}

// The fee is the bill's: a time-of-use meter's segments are summed, and the
// one-yuan minimum applies once to the meter and period, not per segment.
void tst_late_fee::oneMinimumForTheWholeBill()
{
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kMeter, "21"});
    rows(m_history, {{"平", 35, "50"}, {"峰", 35, "30"}, {"谷", 35, "20"}});
    QCOMPARE(LateFee::CalcLateFee(m_db->db(), MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), m_p, m_history), d("1.00"));
}

// The day the fee counts to: on PostgreSQL the database server's, never
// the workstation's clock, so two counters charge one bill alike; on
// SQLite, whose file is on the machine, the machine's. A 1000.00 bill
// audited 30 days before the server's day: within the grace days there,
// one day over on the next day.
void tst_late_fee::feeCountsToTheServersDate_data()
{
    QTest::addColumn<QDateTime>("workstation");
    QTest::addColumn<QDate>("server");
    QTest::addColumn<QString>("onPostgres");
    QTest::addColumn<QString>("onSqlite");
    QTest::newRow("workstation past midnight, server not")
        << QDateTime(kToday.addDays(1), QTime(0, 0, 5)) << kToday << "0" << "1.00";
    QTest::newRow("server past midnight, workstation not")
        << QDateTime(kToday, QTime(23, 59, 59)) << kToday.addDays(1) << "1.00" << "0";
    QTest::newRow("both on the same day") << QDateTime(kToday, QTime(12, 0)) << kToday << "0" << "0";
}

void tst_late_fee::feeCountsToTheServersDate()
{
    QFETCH(QDateTime, workstation);
    QFETCH(QDate, server);
    QFETCH(QString, onPostgres);
    QFETCH(QString, onSqlite);
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kMeter, "21"});
    rows(m_history, {{"", 30, "1000"}});
    Clock::set(workstation);
    Clock::setServerToday(server);
    const QString fee = m_db->isPostgres() ? onPostgres : onSqlite;
    QCOMPARE(Clock::moneyToday(m_db->db()), m_db->isPostgres() ? server : workstation.date());
    QCOMPARE(LateFee::CalcLateFee(m_db->db(), MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), m_p, m_history), *Decimal::parse(fee));
}

// With nothing fixed, PostgreSQL gives its own current_date; inside a
// transaction that is the day the transaction began, which the fee reads
// there too: the workstation's clock, a year off, plays no part.
void tst_late_fee::theServersOwnDateInsideATransaction()
{
    if (!m_db->isPostgres()) QSKIP("SQLite counts to the machine's date (feeCountsToTheServersDate)");
    QSqlDatabase db = m_db->db();
    Clock::setServerToday(QDate());
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kMeter, "21"});
    Transaction tx(db);
    const QDate server = GetScalar(db, "select current_date").toDate();
    QVERIFY(server.isValid());
    Clock::set(QDateTime(server.addYears(1), QTime(0, 0, 5)));
    // 200.00 audited 40 days before the server's day: 10 days overdue.
    insertRow(m_history, {"电表编号", "峰平谷", "营业期", "记账标志", "审核标志", "审核日期", "电费合计"},
              {kMeter, "", kPeriod, 0, 1, server.addDays(-40).toString("yyyy-MM-dd"), d("200").toVariant()});
    QCOMPARE(Clock::moneyToday(db), server);
    QCOMPARE(LateFee::CalcLateFee(db, MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), m_p, m_history), d("2.00"));
    tx.commit();
}

void tst_late_fee::onlyThePeriodsOwnTableIsRead()
{
    QSqlDatabase db = m_db->db();
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kMeter, "21"});
    rows(m_history, {{"", 40, "200"}});
    QCOMPARE(LateFee::CalcLateFee(db, MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), m_p, m_history), d("2.00"));
    QCOMPARE(History::tableOf(db, History::Kind::Readings, Period::fromText(kPeriod), Period(2024, 6)), m_history);
    QCOMPARE(History::tableOf(db, History::Kind::Readings, Period(2024, 6), Period(2024, 6)), QStringLiteral("yh_dbdf"));
    // A year without history tables, before the office began, or not a period.
    QCOMPARE(History::tableOf(db, History::Kind::Readings, Period(2021, 12), Period(2024, 6)), QString());
    QCOMPARE(History::tableOf(db, History::Kind::Readings, Period(2019, 12), Period(2024, 6)), QString());
    QCOMPARE(History::tableOf(db, History::Kind::Readings, Period::fromText("2024x3"), Period(2024, 6)), QString());
    // Any other name is refused before a statement is built.
    for (const QString& table : {QStringLiteral("yh_dbfp"), QStringLiteral("dbdf2021"),
                                 QStringLiteral("dbdf2024 where 1=1 --")})
        QVERIFY_THROWS_EXCEPTION(DbError, LateFee::CalcLateFee(db, MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), m_p, table));
    // The current table holds the business period's rows.
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "审核标志", "审核日期", "电费合计"},
              {kMeter, "", "202406", 1, kToday.addDays(-40).toString("yyyy-MM-dd"), "300"});
    QCOMPARE(LateFee::CalcLateFee(db, MeterNumber::fromStored(kMeter), Period(2024, 6), m_p, "yh_dbdf"), d("3.00"));
}

void tst_late_fee::parametersComeFromTheSystemTable()
{
    Sql::exec(m_db->db(), "update xtcs set 值 = ? where 名称 = '一年以上滞纳金标准'", {d("0.0035").toVariant()});
    Sql::exec(m_db->db(), "update xtcs set 值 = ? where 名称 = '起收滞纳金天数'", {Decimal(15).toVariant()});
    Sql::exec(m_db->db(), "delete from xtcs where 名称 = '动力户滞纳金标准'");
    const LateFee::Parameters p = LateFee::loadParameters(m_db->db());
    QCOMPARE(p.graceDays, 15);
    QCOMPARE(p.lightingRate, d("0.001"));
    QCOMPARE(p.powerRate, Decimal());
    QCOMPARE(p.overYearRate, d("0.0035"));
}

// Values written into xtcs past the parameter window: the fee refuses them,
// naming the parameter, where it reads them and where it is given them.
void tst_late_fee::storedParametersOutOfRangeAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("grace ten years back") << "起收滞纳金天数" << "-3650";
    QTest::newRow("grace beyond ten years") << "起收滞纳金天数" << "3651";
    QTest::newRow("grace of a fraction") << "起收滞纳金天数" << "1.5";
    QTest::newRow("negative rate") << "照明户滞纳金标准" << "-0.001";
    QTest::newRow("rate of five a day") << "照明户滞纳金标准" << "5";
    QTest::newRow("power rate just above one") << "动力户滞纳金标准" << "1.000001";
    QTest::newRow("negative over-a-year rate") << "一年以上滞纳金标准" << "-0.003";
}

void tst_late_fee::storedParametersOutOfRangeAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QSqlDatabase db = m_db->db();
    // A 100.00 bill of a lighting tariff audited 87 days ago: 8.70 without grace.
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kMeter, "21"});
    rows(m_history, {{"", 87, "100"}});
    Sql::exec(db, "update xtcs set 值 = ? where 名称 = '起收滞纳金天数'", {Decimal().toVariant()});
    QCOMPARE(LateFee::CalcLateFee(db, MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), LateFee::loadParameters(db), m_history), d("8.70"));

    Sql::exec(db, "update xtcs set 值 = ? where 名称 = ?", {d(value.toUtf8()).toVariant(), name});
    QCOMPARE(Decimal::fromStored(GetScalar(db, "select 值 from xtcs where 名称 = ?", {name})), d(value.toUtf8()));
    auto refusal = [&](const std::function<void()>& step) -> QString {
        try {
            step();
        } catch (const SystemParameters::OutOfRange& e) {
            return e.message();
        }
        return {};
    };
    const QString loaded = refusal([&] { LateFee::loadParameters(db); });
    QVERIFY2(loaded.contains("“" + name + "”") && loaded.contains(value), qPrintable(loaded));

    // Parameters that reach the fee some other way are refused the same.
    const Decimal v = d(value.toUtf8());
    LateFee::Parameters p{0, d("0.001"), d("0.002"), d("0.003")};
    if (name == "起收滞纳金天数") {
        if (v != v.round(0)) return; // whole days only: no other way to give it
        p.graceDays = int(v.toInt64());
    } else if (name == "照明户滞纳金标准") {
        p.lightingRate = v;
    } else if (name == "动力户滞纳金标准") {
        p.powerRate = v;
    } else {
        p.overYearRate = v;
    }
    const QString computed = refusal([&] { LateFee::CalcLateFee(db, MeterNumber::fromStored(kMeter), Period::fromText(kPeriod), p, m_history); });
    QVERIFY2(computed.contains("“" + name + "”"), qPrintable(computed));
}

QTEST_GUILESS_MAIN(tst_late_fee)
#include "tst_late_fee.moc"
