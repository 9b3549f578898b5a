// Prepayment at the counter and the month's settlement against a real
// database (SQLite, or PostgreSQL with BRELLIN_TEST_DB=postgres).
#include "CoreTestSupport.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "InvoiceLogic.h"
#include "MeterLogic.h"
#include "PeriodGuard.h"
#include "PrepaymentLogic.h"
#include "Sql.h"
#include "SystemParameters.h"
#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(QList<Decimal>)

class tst_prepayment_logic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_db.reset(); }

    void amountsAsTyped_data();
    void amountsAsTyped();
    void paymentRaisesMasterAndEveryCopy_data();
    void paymentRaisesMasterAndEveryCopy();
    void failedPaymentLeavesNothing();
    void twoWorkstationsPayingTheSameCustomer();
    void aNewMeterWaitsForAPaymentUnderWay_data();
    void aNewMeterWaitsForAPaymentUnderWay();

    void settlement_data();
    void settlement();
    void settlementTouchesOnlyChargedUnpaidRows();
    void settlementRunsOncePerPeriod();
    void settlementRefusedWhileBillsAreMissing();
    void failedSettlementChangesNothing();
    void twoWorkstationsCannotBothSettle();
    void paymentDuringTheMonthClose();
    void failureKeepsTheBatchesBefore();
    void counterInvoicesDuringTheSettlement();
    void printRunAndSettlementTakeRowsInOneOrder();
    void settlementDecidesFromTheCustomersBalance_data();
    void settlementDecidesFromTheCustomersBalance();

    void lowBalancesUpToTheAlarmValue();

private:
    QSqlDatabase db() const { return m_db->db(); }
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
const QString kCustomer = QStringLiteral("010010001");
const QDate kDay(2024, 3, 15);

Decimal dec(const QString& sql, const QVariantList& binds = {})
{
    auto q = Sql::run(sql, binds);
    return q.next() ? Decimal::fromStored(q.value(0)) : Decimal(-999);
}
QString text(const QString& sql, const QVariantList& binds = {})
{
    auto q = Sql::run(sql, binds);
    return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}
Decimal master(const QString& customer = kCustomer)
{
    return dec("select 预交费余额 from yh_jbxx_yh where 用户编号 = ?", {customer});
}
QList<Decimal> copies(const QString& customer = kCustomer)
{
    QList<Decimal> out;
    auto q = Sql::run("select 预交费余额 from yh_dbdf where 电表编号 like ? order by 电表编号, 峰平谷", {customer + "%"});
    while (q.next()) out << Decimal::fromStored(q.value(0));
    return out;
}

void customer(const QString& number, const QString& name, const QString& balance)
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区电表编号", "预交费余额"},
              {number, name, number.left(5) + "1", balance});
}

// A reading row with its bill line; state 2 = charged, 3 = invoiced.
void billRow(const QString& meter, const QString& segment, const QString& bill, const QString& balance,
             int state = 2, int paid = 0)
{
    insertRow("yh_dbdf",
              {"电表编号", "峰平谷", "用户名称", "电费合计", "预交费余额", "抄算标志", "记账标志", "审核标志", "合计电量"},
              {meter, segment, "用户" + meter.left(9), bill, balance, state, paid, 1, 100});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "用户名称", "合计金额", "抄算标志", "记账标志", "营业期"},
              {meter, segment, "用户" + meter.left(9), bill, state, paid, "202403"});
}

// Everything the settlement may write, as one text to compare before and after.
QString snapshot()
{
    QStringList out;
    for (const QString& sql :
         {QString("select 电表编号, 峰平谷, 抄算标志, 记账标志, 收费员, 收费日期, 付款方式, 预交费余额 from yh_dbdf order by 1, 2"),
          QString("select 电表编号, 峰平谷, 抄算标志, 记账标志, 收费员, 收费日期 from yh_dbfp order by 1, 2"),
          QString("select 用户编号, 预交费余额 from yh_jbxx_yh order by 1"), QString("select 预交费冲账 from zd_gds")})
        for (const QVariantList& r : Sql::rows(Sql::db(), sql)) {
            QStringList cells;
            for (const QVariant& v : r) cells << v.toString();
            out << cells.join('|');
        }
    return out.join('\n');
}
}

void tst_prepayment_logic::init()
{
    m_db = std::make_unique<TestDatabase>();
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期", "预交费冲账"}, {"D001", "城关供电所", "202403", 0});
}

void tst_prepayment_logic::amountsAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("amount"); // empty: refused
    QTest::newRow("whole") << "100" << "100";
    QTest::newRow("one decimal") << "12.3" << "12.3";
    QTest::newRow("rounded to fen") << "12.345" << "12.35";
    QTest::newRow("correction") << "-50" << "-50";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("minus inside") << "1-2" << "";
    QTest::newRow("lone point") << "." << "";
    QTest::newRow("slash") << "1/2" << "";
    QTest::newRow("two points") << "1.2.3" << "";
    QTest::newRow("exponent") << "1E5" << "";
    QTest::newRow("too large") << "100000000" << "";
    QTest::newRow("empty") << "  " << "";
}

void tst_prepayment_logic::amountsAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, amount);
    const auto a = Prepayment::parseAmount(typed);
    if (amount.isEmpty()) {
        QVERIFY(!a);
    } else {
        QVERIFY(a);
        QCOMPARE(a->toString(), amount);
    }
}

void tst_prepayment_logic::paymentRaisesMasterAndEveryCopy_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<Decimal>("balance");
    // An ordinary meter and a time-of-use meter: four rows.
    QTest::newRow("100 on four rows") << "100" << 4 << Decimal(120);
    QTest::newRow("12.3") << "12.3" << 4 << Decimal::fromRaw(32300000);
    QTest::newRow("correction") << "-50" << 4 << Decimal(-30);
    QTest::newRow("no rows this period") << "100" << 0 << Decimal(120);
}

void tst_prepayment_logic::paymentRaisesMasterAndEveryCopy()
{
    QFETCH(QString, typed);
    QFETCH(int, rows);
    QFETCH(Decimal, balance);
    customer(kCustomer, "王五", "20");
    customer("010010002", "赵六", "7");
    const QStringList meters{"01001000101", "01001000102", "01001000102", "01001000102"};
    const QStringList segments{"", "平", "峰", "谷"};
    for (int i = 0; i < rows; ++i) billRow(meters[i], segments[i], "0", "20", 0);
    billRow("01001000201", "", "0", "7", 0);
    Sql::exec("update pjbh set 预交费编号 = 123");

    const auto r = Prepayment::RecordPrepayment(
        db(), {CustomerNumber::fromStored(kCustomer), *Prepayment::parseAmount(typed), "支票", "张三", kDay});
    QCOMPARE(r.receiptNumber, Q_INT64_C(124));
    QCOMPARE(Prepayment::receiptNumberText(r.receiptNumber), QString("№00000124"));
    QCOMPARE(r.customerName, QString("王五"));
    QCOMPARE(r.balance, balance);
    QCOMPARE(master(), balance);
    QCOMPARE(copies(), QList<Decimal>(rows, balance));
    // The other customer keeps its balance.
    QCOMPARE(master("010010002"), Decimal(7));
    QCOMPARE(copies("010010002"), QList<Decimal>{Decimal(7)});
    QCOMPARE(Documents::lastDocumentNumber(db(), Documents::Counter::Prepayment), Q_INT64_C(124));

    const auto journal = Sql::rows(db(), "select 用户编号, 用户名称, 本次交费, 预交费余额, 交款方式, 交费日期, 收费员, 收据编号 "
                                         "from yh_yjfrj");
    QCOMPARE(journal.size(), 1);
    const QVariantList& j = journal.first();
    QCOMPARE(j[0].toString(), kCustomer);
    QCOMPARE(j[1].toString(), QString("王五"));
    QCOMPARE(Decimal::fromStored(j[2]), *Prepayment::parseAmount(typed));
    QCOMPARE(Decimal::fromStored(j[3]), balance);
    QCOMPARE(j[4].toString(), QString("支票"));
    QCOMPARE(j[5].toString(), QString("2024-03-15"));
    QCOMPARE(j[6].toString(), QString("张三"));
    QCOMPARE(j[7].toLongLong(), Q_INT64_C(124));
}

// A step that fails late (the journal cannot be written) takes the raised
// balances and the receipt number back with it; so does an unknown customer.
void tst_prepayment_logic::failedPaymentLeavesNothing()
{
    customer(kCustomer, "王五", "20");
    billRow("01001000101", "", "0", "20", 0);
    Sql::exec("update pjbh set 预交费编号 = 123");

    QVERIFY_THROWS_EXCEPTION(SaveRefused,
                             Prepayment::RecordPrepayment(db(), {CustomerNumber::fromStored(u"019990001"), Decimal(100), "现金", "张三", kDay}));
    Sql::exec("drop table yh_yjfrj");
    QVERIFY_THROWS_EXCEPTION(DbError,
                             Prepayment::RecordPrepayment(db(), {CustomerNumber::fromStored(kCustomer), Decimal(100), "现金", "张三", kDay}));
    QCOMPARE(master(), Decimal(20));
    QCOMPARE(copies(), QList<Decimal>{Decimal(20)});
    QCOMPARE(Documents::lastDocumentNumber(db(), Documents::Counter::Prepayment), Q_INT64_C(123));
}

// Two counters take money from one customer at the same moment: both
// amounts arrive, each payment has its own receipt number and its journal
// row carries the balance after it.
void tst_prepayment_logic::twoWorkstationsPayingTheSameCustomer()
{
    customer(kCustomer, "王五", "20");
    billRow("01001000101", "", "0", "20", 0);
    Transaction mine(db());
    const auto first = Prepayment::RecordPrepayment(db(), {CustomerNumber::fromStored(kCustomer), Decimal(100), "现金", "张三", kDay});
    Prepayment::Recorded theirs;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            theirs = Prepayment::RecordPrepayment(odb, {CustomerNumber::fromStored(kCustomer), Decimal(50), "现金", "李四", kDay});
        },
        [&] {
            mine.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(first.receiptNumber, Q_INT64_C(1));
    QCOMPARE(theirs.receiptNumber, Q_INT64_C(2));
    QCOMPARE(theirs.balance, Decimal(170));
    QCOMPARE(master(), Decimal(170));
    QCOMPARE(copies(), QList<Decimal>{Decimal(170)});
}

// The customer holds 100. This workstation records a payment (or a
// correction) and has not committed; another saves a new meter of the
// customer, whose month row copies the balance: it waits for the customer,
// so the copy holds the payment. The new meter's bill is then settled from
// the balance with the payment in it.
void tst_prepayment_logic::aNewMeterWaitsForAPaymentUnderWay_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("bill");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<Decimal>("after");
    QTest::newRow("30 paid in, a bill of 120 paid") << 30 << 120 << true << Decimal(10);
    QTest::newRow("60 taken back, a bill of 90 left") << -60 << 90 << false << Decimal(40);
}

void tst_prepayment_logic::aNewMeterWaitsForAPaymentUnderWay()
{
    QFETCH(int, amount);
    QFETCH(int, bill);
    QFETCH(bool, paid);
    QFETCH(Decimal, after);
    const Period period(2024, 3);
    customer(kCustomer, "王五", "100");
    billRow("01001000101", "", "50", "100", 3, 1); // paid at the counter
    const QString meter = kCustomer + "02";
    auto mine = std::make_unique<Transaction>(db());
    Prepayment::RecordPrepayment(db(), {CustomerNumber::fromStored(kCustomer), Decimal(amount), "现金", "张三", kDay, period});
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            SaveEditedMeter(odb, period, kCustomer, QString(), [&](QSqlDatabase w) {
                Sql::exec(w, "insert into yh_jbxx_db (电表编号, 电表状态, 拆表标志, 是否峰谷表, 电价号) values (?, '启用', '0', 0, '21')",
                          {meter});
                return meter;
            });
        },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, QString());
    const Decimal balance = Decimal(100) + Decimal(amount);
    QCOMPARE(master(), balance);
    QCOMPARE(copies(), (QList<Decimal>{balance, balance}));

    // The new meter read and charged.
    Sql::exec("update yh_dbdf set 电费合计 = ?, 抄算标志 = 2, 审核标志 = 1, 合计电量 = 100 where 电表编号 = ?",
              {Decimal(bill).toVariant(), meter});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "合计金额", "抄算标志", "记账标志", "营业期"}, {meter, "", bill, 2, 0, "202403"});
    QCOMPARE(Prepayment::OffsetPrepayments(db(), period, "张三", kDay), Prepayment::Settlement::Done);
    QCOMPARE(text("select 记账标志 from yh_dbdf where 电表编号 = ?", {meter}), paid ? QString("1") : QString("0"));
    QCOMPARE(master(), after);
    QCOMPARE(copies(), (QList<Decimal>{after, after}));
}

void tst_prepayment_logic::settlement_data()
{
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QStringList>("bills"); // one row each, all of one customer
    QTest::addColumn<bool>("paid");
    QTest::addColumn<Decimal>("after");
    QTest::newRow("one bill") << "500" << QStringList{"120"} << true << Decimal(380);
    QTest::newRow("time-of-use, taken once") << "100" << QStringList{"40", "30", "20"} << true << Decimal(10);
    QTest::newRow("covers each row but not the sum") << "80" << QStringList{"40", "30", "20"} << false << Decimal(80);
    QTest::newRow("balance equal to the bill") << "120" << QStringList{"120"} << false << Decimal(120);
    QTest::newRow("balance equal to the sum") << "90" << QStringList{"40", "30", "20"} << false << Decimal(90);
    QTest::newRow("invoiced, unpaid") << "50.5" << QStringList{"0.5"} << true << Decimal(50);
}

void tst_prepayment_logic::settlement()
{
    QFETCH(QString, balance);
    QFETCH(QStringList, bills);
    QFETCH(bool, paid);
    QFETCH(Decimal, after);
    customer(kCustomer, "王五", balance);
    const QStringList segments = bills.size() == 1 ? QStringList{""} : QStringList{"平", "峰", "谷"};
    for (int i = 0; i < bills.size(); ++i)
        billRow("01001000101", segments[i], bills[i], balance, QTest::currentDataTag() == QString("invoiced, unpaid") ? 3 : 2);
    // A neighbour without a balance is never touched.
    customer("010010002", "赵六", "0");
    billRow("01001000201", "", "30", "0");

    QList<QString> shown;
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay,
                                           [&](const QString& meter, const QString& name, int percent) {
                                               shown << QString("%1/%2 %3").arg(meter, name).arg(percent);
                                           }),
             Prepayment::Settlement::Done);
    QVERIFY(Prepayment::settlementDone(db()));
    QCOMPARE(master(), after);
    QCOMPARE(copies(), QList<Decimal>(bills.size(), after));
    const QString rowState = paid ? "4|1|张三|2024-03-15|现金" : QString();
    for (const QVariantList& r :
         Sql::rows(db(), "select 抄算标志, 记账标志, 收费员, 收费日期, 付款方式 from yh_dbdf where 电表编号 = '01001000101'")) {
        QCOMPARE(r[1].toInt() == 1, paid);
        if (paid)
            QCOMPARE(QString("%1|%2|%3|%4|%5").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                                                  r[4].toString()),
                     rowState);
    }
    for (const QVariantList& r :
         Sql::rows(db(), "select 抄算标志, 记账标志, 收费员, 收费日期 from yh_dbfp where 电表编号 = '01001000101'"))
        QCOMPARE(QString("%1|%2|%3|%4").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()),
                 paid ? QString("4|1|张三|2024-03-15") : QString("%1|0||").arg(r[0].toString()));
    QCOMPARE(shown, paid ? QList<QString>{"01001000101/用户010010001 100"} : QList<QString>{});
    QCOMPARE(text("select 记账标志 from yh_dbdf where 电表编号 = '01001000201'"), QString("0"));
}

// Rows paid at the counter before the run, and their lines, are neither
// summed nor written again; a copy of 0 stays 0.
void tst_prepayment_logic::settlementTouchesOnlyChargedUnpaidRows()
{
    customer(kCustomer, "王五", "60");
    billRow("01001000101", "", "50", "60", 3, 1);
    Sql::exec("update yh_dbdf set 收费员 = '李四', 收费日期 = '2024-03-02', 付款方式 = '支票'");
    Sql::exec("update yh_dbfp set 收费员 = '李四', 收费日期 = '2024-03-02'");
    billRow("01001000102", "", "30", "60");
    billRow("01001000103", "", "0", "0", 0); // not read yet, copy 0
    Sql::exec("update yh_dbdf set 审核标志 = 0, 合计电量 = 0 where 电表编号 = '01001000103'");

    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::Done);
    QCOMPARE(master(), Decimal(30));
    QCOMPARE(copies(), (QList<Decimal>{Decimal(30), Decimal(30), Decimal(0)}));
    QCOMPARE(text("select 收费员 || 付款方式 || 抄算标志 from yh_dbdf where 电表编号 = '01001000101'"), QString("李四支票3"));
    QCOMPARE(text("select 收费员 || 收费日期 from yh_dbfp where 电表编号 = '01001000101'"), QString("李四2024-03-02"));
    QCOMPARE(text("select 收费员 || 抄算标志 || 记账标志 from yh_dbdf where 电表编号 = '01001000102'"), QString("张三41"));
    QCOMPARE(text("select 收费员 || 抄算标志 || 记账标志 from yh_dbfp where 电表编号 = '01001000102'"), QString("张三41"));
    QCOMPARE(text("select '' || 抄算标志 || 记账标志 from yh_dbdf where 电表编号 = '01001000103'"), QString("00"));
}

void tst_prepayment_logic::settlementRunsOncePerPeriod()
{
    // Without any row to pay the run still marks the period as settled.
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::Done);
    QVERIFY(Prepayment::settlementDone(db()));
    customer(kCustomer, "王五", "500");
    billRow("01001000101", "", "120", "500");
    const QString before = snapshot();
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::AlreadyDone);
    QCOMPARE(snapshot(), before);
}

void tst_prepayment_logic::settlementRefusedWhileBillsAreMissing()
{
    customer(kCustomer, "王五", "500");
    billRow("01001000101", "", "120", "500");
    // Audited with energy but not yet calculated: the bill is not known.
    billRow("01001000102", "", "0", "500", 0);
    const QString before = snapshot();
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::NotCalculated);
    QCOMPARE(snapshot(), before);
    QVERIFY(!Prepayment::settlementDone(db()));

    // An audited row without energy never gets a bill and does not hold the run up.
    Sql::exec("update yh_dbdf set 抄算标志 = 1, 合计电量 = 0 where 电表编号 = '01001000102'");
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::Done);
    QCOMPARE(master(), Decimal(380));
}

// A failure after the first customer was settled takes the whole run back,
// the flag included, so the run can be repeated.
void tst_prepayment_logic::failedSettlementChangesNothing()
{
    customer(kCustomer, "王五", "500");
    billRow("01001000101", "", "120", "500");
    customer("010010002", "赵六", "100");
    billRow("01001000201", "", "40", "100");
    const QString before = snapshot();
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(DbError, Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay, [&](auto&&...) {
                                 if (++calls == 2) throw DbError("the line to the server broke");
                             }));
    QCOMPARE(calls, 2);
    QCOMPARE(snapshot(), before);
    QVERIFY(!Prepayment::settlementDone(db()));
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::Done);
    QCOMPARE(master(), Decimal(380));
    QCOMPARE(master("010010002"), Decimal(60));
}

// The first workstation is inside its run; the second waits for it and then
// finds the period settled. The bill is taken once.
void tst_prepayment_logic::twoWorkstationsCannotBothSettle()
{
    customer(kCustomer, "王五", "500");
    billRow("01001000101", "", "120", "500");
    Transaction mine(db());
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::Done);
    std::optional<Prepayment::Settlement> theirs;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            theirs = Prepayment::OffsetPrepayments(odb, Period(2024, 3), "李四", kDay);
        },
        [&] {
            mine.commit();
        });
    QCOMPARE(failure, QString());
    QVERIFY(theirs);
    QCOMPARE(*theirs, Prepayment::Settlement::AlreadyDone);
    QCOMPARE(master(), Decimal(380));
    QCOMPARE(copies(), QList<Decimal>{Decimal(380)});
    QCOMPARE(text("select 收费员 from yh_dbdf"), QString("张三"));
}

// The month close holds the period exclusively and moves it on; a payment
// at the counter meanwhile waits and is refused: no balance raised, no
// receipt number used, no journal row.
void tst_prepayment_logic::paymentDuringTheMonthClose()
{
    customer(kCustomer, "王五", "20");
    billRow("01001000101", "", "0", "20", 0);
    Sql::exec("update pjbh set 预交费编号 = 123");
    Transaction close(db());
    PeriodGuard::holdExclusive(db());
    Sql::exec(db(), "update zd_gds set 营业期 = '202404'");
    bool recorded = false;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            Prepayment::RecordPrepayment(odb, {CustomerNumber::fromStored(kCustomer), Decimal(100), "现金", "李四", kDay, Period(2024, 3)});
            recorded = true;
        },
        [&] {
            QVERIFY(!recorded);
            close.commit();
        });
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QVERIFY(!recorded);
    QCOMPARE(master(), Decimal(20));
    QCOMPARE(copies(), QList<Decimal>{Decimal(20)});
    QCOMPARE(Documents::lastDocumentNumber(db(), Documents::Counter::Prepayment), Q_INT64_C(123));
    QCOMPARE(text("select count(*) from yh_yjfrj"), QString("0"));
}

// Batches of one customer: a failure in the second batch keeps the first,
// takes the second back and leaves the flag unset; the next run settles the
// rest and takes no bill twice.
void tst_prepayment_logic::failureKeepsTheBatchesBefore()
{
    customer(kCustomer, "王五", "500");
    billRow("01001000101", "", "120", "500");
    customer("010010002", "赵六", "100");
    billRow("01001000201", "", "40", "100");
    customer("010010003", "孙七", "90");
    billRow("01001000301", "", "30", "90");
    int calls = 0;
    try {
        Prepayment::OffsetPrepayments(
            db(), Period(2024, 3), "张三", kDay,
            [&](auto&&...) {
                if (++calls == 2) throw DbError("the line to the server broke");
            },
            1);
        QFAIL("the settlement went through");
    } catch (const Prepayment::SettlementInterrupted& e) {
        QCOMPARE(e.settled(), 1);
        QCOMPARE(e.customers(), 3);
        QVERIFY(!e.periodChanged());
    }
    QCOMPARE(master(), Decimal(380));
    QCOMPARE(master("010010002"), Decimal(100));
    QCOMPARE(text("select 抄算标志 from yh_dbfp where 电表编号 = '01001000201'"), QString("2"));
    QVERIFY(!Prepayment::settlementDone(db()));
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "李四", kDay, {}, 1), Prepayment::Settlement::Done);
    QCOMPARE(master(), Decimal(380));
    QCOMPARE(copies(), QList<Decimal>{Decimal(380)});
    QCOMPARE(master("010010002"), Decimal(60));
    QCOMPARE(master("010010003"), Decimal(60));
    QCOMPARE(text("select 收费员 from yh_dbdf where 电表编号 = '01001000101'"), QString("张三"));
    QVERIFY(Prepayment::settlementDone(db()));
}

// Two counters invoice while the settlement runs, one a customer the batch
// under way holds, the other a customer it does not settle. The counter
// number is taken last, so the second counter never waits behind the first
// (on PostgreSQL it does not wait at all), and batches commit one by one: it
// has finished while the settlement is still running (on SQLite it waits
// for the file and gets in between two batches).
void tst_prepayment_logic::counterInvoicesDuringTheSettlement()
{
    const QStringList settled{kCustomer, "010010002", "010010003", "010010004"};
    for (const QString& c : settled) {
        customer(c, "用户" + c, "500");
        billRow(c + "01", "", "120", "500");
    }
    customer("010010009", "无预交", "0");
    billRow("01001000901", "", "80", "0");
    Sql::exec("update yh_dbdf set 营业期 = '202403'");
    const auto counter = [](const QString& meter, const QString& operatorName, std::atomic<int>& done) {
        return [meter, operatorName, &done](QSqlDatabase odb) {
            Invoicing::InvoiceRequest r;
            r.period = Period::fromText(QStringLiteral("202403"));
            r.meter = MeterNumber::fromStored(meter);
            r.operatorName = operatorName;
            r.today = kDay;
            r.openedFor = Period::fromText(QStringLiteral("202403"));
            done = Invoicing::invoiceLine(odb, r) ? 1 : 2;
        };
    };
    std::atomic<int> heldDone{0}, otherDone{0};
    std::optional<WorkstationThread> held, other;
    bool heldWaits = false, otherWaits = true;
    int otherSeenAt = -1; // the batch of the settlement under way that found the other counter's invoice stored
    int calls = 0;
    const auto s = Prepayment::OffsetPrepayments(
        db(), Period(2024, 3), "张三", kDay,
        [&](auto&&...) {
            ++calls;
            if (calls == 1) {
                // The first batch holds the first customer's rows: that
                // counter waits for them.
                held.emplace(*m_db, counter(kCustomer + "01", "收费员甲", heldDone));
                heldWaits = held->untilWaitingOrDone() && !held->isDone();
                other.emplace(*m_db, counter("01001000901", "收费员乙", otherDone));
                otherWaits = other->untilWaitingOrDone() && !other->isDone();
            }
            if (calls == settled.size()
                && GetScalar(db(), "select 记账标志 from yh_dbfp where 电表编号 = '01001000901'").toInt() == 1)
                otherSeenAt = calls;
        },
        1);
    QVERIFY(held && other);
    QCOMPARE(held->finish(), QString());
    QCOMPARE(other->finish(), QString());
    QCOMPARE(s, Prepayment::Settlement::Done);
    QVERIFY(heldWaits);
    QCOMPARE(otherWaits, !m_db->isPostgres());
    QCOMPARE(otherSeenAt, int(settled.size()));
    QCOMPARE(int(otherDone), 1);
    QCOMPARE(int(heldDone), 1);
    // Both invoices are numbered; the held customer's bill is paid once, from its balance.
    QCOMPARE(text("select count(distinct 发票编号) from yh_dbfp where 发票编号 <> ''"), QString("2"));
    QCOMPARE(master(), Decimal(380));
    QCOMPARE(text("select 记账标志 from yh_dbfp where 电表编号 = '01001000901'"), QString("1"));
}

// A third workstation holds the first customer's reading row; a district
// print run over both customers waits for it; then the settlement starts
// over both. The settlement takes the rows in meter order, as the print run
// does, so it waits for the first row holding nothing the print run needs:
// once the third lets go, neither waits for the other in a circle (the rows
// lie in the table in the other order, so a settlement taking them as the
// table lies would take the second first). Each bill is paid once.
void tst_prepayment_logic::printRunAndSettlementTakeRowsInOneOrder()
{
    const QStringList customers{"010010002", kCustomer};
    for (const QString& c : customers) {
        customer(c, "用户" + c, "500");
        billRow(c + "01", "", "120", "500");
    }
    Sql::exec("update yh_dbdf set 营业期 = '202403'");
    const Period period(2024, 3);
    const QString firstRow = kCustomer + "01";

    Transaction third(db());
    Sql::rows(db(), "select 电表编号 from yh_dbdf where 电表编号 = ?" + Dialect::forUpdate(db()), {firstRow});

    std::atomic<int> printed{-1};
    WorkstationThread printRun(*m_db, [&](QSqlDatabase odb) {
        Invoicing::PrintRun run(odb, period);
        for (const QString& c : {kCustomer, QStringLiteral("010010002")}) {
            Invoicing::InvoiceRequest r;
            r.period = period;
            r.meter = MeterNumber::fromStored(c + "01");
            r.operatorName = "收费员甲";
            r.today = kDay;
            r.openedFor = period;
            run.add(r);
        }
        run.mark();
        printed = run.size();
        if (run.size() > 0) run.number();
        run.commit();
    });
    QVERIFY(printRun.untilWaitingOrDone());
    QVERIFY(!printRun.isDone());

    std::optional<Prepayment::Settlement> settled;
    WorkstationThread settlement(*m_db, [&](QSqlDatabase odb) {
        settled = Prepayment::OffsetPrepayments(odb, period, "张三", kDay);
    });
    QVERIFY(settlement.untilWaitingOrDone());
    QVERIFY(!settlement.isDone());

    third.commit();
    QCOMPARE(printRun.finish(), QString());
    QCOMPARE(settlement.finish(), QString());
    QCOMPARE(settled, std::optional(Prepayment::Settlement::Done));
    // Each bill paid once: by whoever came first. A bill the settlement
    // paid first is still invoiced by the print run, as paid.
    QCOMPARE(int(printed), 2);
    for (const QString& c : customers) {
        const QString meter = c + "01";
        QCOMPARE(text("select 记账标志 || 收费员 from yh_dbdf where 电表编号 = ?", {meter}),
                 text("select 记账标志 || 收费员 from yh_dbfp where 电表编号 = ?", {meter}));
        const QString cashier = text("select 收费员 from yh_dbfp where 电表编号 = ?", {meter});
        QVERIFY2(cashier == "张三" || cashier == "收费员甲", qPrintable(cashier));
        QCOMPARE(text("select 记账标志 from yh_dbfp where 电表编号 = ?", {meter}), QString("1"));
        QCOMPARE(master(c), cashier == "张三" ? Decimal(380) : Decimal(500));
        QCOMPARE(copies(c), QList<Decimal>{master(c)});
    }
}

// A row copy that disagrees with its customer (a row seeded from an older
// balance): the customer's own balance decides, and the copy is set right
// with the others; a copy of 0 stays 0.
void tst_prepayment_logic::settlementDecidesFromTheCustomersBalance_data()
{
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("bill");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<Decimal>("after");
    QTest::newRow("the balance covers the bill, the copy not") << "130" << "120" << true << Decimal(10);
    QTest::newRow("the copy covers the bill, the balance not") << "40" << "90" << false << Decimal(40);
}

void tst_prepayment_logic::settlementDecidesFromTheCustomersBalance()
{
    QFETCH(QString, balance);
    QFETCH(QString, bill);
    QFETCH(bool, paid);
    QFETCH(Decimal, after);
    customer(kCustomer, "王五", balance);
    billRow("01001000101", "", "50", balance, 3, 1); // paid at the counter
    billRow("01001000102", "", bill, "100");         // copied from the balance before the last payment
    billRow("01001000103", "", "0", "0", 3, 1);      // copy 0
    QCOMPARE(Prepayment::OffsetPrepayments(db(), Period(2024, 3), "张三", kDay), Prepayment::Settlement::Done);
    QCOMPARE(text("select '' || 抄算标志 || 记账标志 from yh_dbdf where 电表编号 = '01001000102'"),
             paid ? QString("41") : QString("20"));
    QCOMPARE(text("select '' || 抄算标志 || 记账标志 from yh_dbfp where 电表编号 = '01001000102'"),
             paid ? QString("41") : QString("20"));
    QCOMPARE(master(), after);
    QCOMPARE(copies(), (QList<Decimal>{after, after, Decimal()}));
}

void tst_prepayment_logic::lowBalancesUpToTheAlarmValue()
{
    QCOMPARE(Prepayment::balanceAlarmValue(db()), std::optional<Decimal>(Decimal(10)));
    customer("010010001", "甲", "10");
    billRow("01001000101", "平", "40", "10");
    billRow("01001000101", "峰", "45.5", "10");
    customer("010010002", "乙", "10.01");
    billRow("01001000201", "", "1", "10.01");
    customer("010010003", "丙", "0");
    billRow("01001000301", "", "1", "0");
    customer("010010004", "丁", "-5");
    billRow("01001000401", "", "1", "-5");
    customer("010020001", "戊", "0.5");
    billRow("01002000101", "", "0", "0.5", 0);
    const auto list = Prepayment::lowBalances(db(), Decimal(10));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].customer.text(), QString("010010001"));
    QCOMPARE(list[0].name, QString("用户010010001"));
    QCOMPARE(list[0].bill.toString(), QString("85.5"));
    QCOMPARE(list[0].balance, Decimal(10));
    QCOMPARE(list[1].customer.text(), QString("010020001"));
    QCOMPARE(list[1].balance.toString(), QString("0.5"));

    // A negative alarm written into the table is refused, naming it.
    Sql::exec("update xtcs set 值 = ? where 名称 = '预交费余额不足报警值（元）'", {Decimal(-5).toVariant()});
    QVERIFY_THROWS_EXCEPTION(SystemParameters::OutOfRange, Prepayment::balanceAlarmValue(db()));
    Sql::exec("delete from xtcs where 名称 = '预交费余额不足报警值（元）'");
    QVERIFY(!Prepayment::balanceAlarmValue(db()));
}

QTEST_GUILESS_MAIN(tst_prepayment_logic)
#include "tst_prepayment_logic.moc"
