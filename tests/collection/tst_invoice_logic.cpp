// Invoicing a bill line: number, line and row in one transaction, only the
// line billed, settled lines not paid twice, two workstations at once.
#include <limits>
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "InvoiceLogic.h"
#include "PeriodGuard.h"
#include "Schema.h"
#include "Sql.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <memory>
#include <thread>

using namespace Invoicing;

namespace {
const QString kPeriod = QStringLiteral("202403");

void billed(const QString& meter, const QString& segment, int state, int paid = 0, const QString& table = "yh_dbfp",
            const QString& rowTable = "yh_dbdf", const QString& period = kPeriod)
{
    insertRow(table, {"电表编号", "峰平谷", "营业期", "抄算标志", "记账标志", "收费员", "合计金额"},
              {meter, segment, period, state, paid, paid ? "预交费" : "", 56});
    insertRow(rowTable, {"电表编号", "峰平谷", "营业期", "抄算标志", "记账标志", "收费员", "电价号", "电费合计"},
              {meter, segment, period, state, paid, paid ? "预交费" : "", "21", 56});
}

QVariantList lineOf(const QString& meter, const QString& segment = {}, const QString& table = "yh_dbfp")
{
    return Sql::rows(Sql::db(), QStringLiteral("select 抄算标志, 记账标志, 发票编号, 付款方式, 收费员, 收费日期 from %1 "
                                    "where 电表编号 = ? and 峰平谷 = ?")
                         .arg(table),
                     {meter, segment})
        .value(0);
}
QVariantList rowOf(const QString& meter, const QString& segment = {}, const QString& table = "yh_dbdf")
{
    return Sql::rows(Sql::db(), QStringLiteral("select 抄算标志, 记账标志, 付款方式, 收费员, 开票员, 开票日期 from %1 "
                                    "where 电表编号 = ? and 峰平谷 = ?")
                         .arg(table),
                     {meter, segment})
        .value(0);
}

InvoiceRequest request(const QString& meter, const QString& segment = {})
{
    InvoiceRequest r;
    r.period = Period::fromText(kPeriod);
    r.meter = MeterNumber::fromStored(meter);
    r.segment = segment;
    r.operatorName = QStringLiteral("收费员甲");
    r.today = QDate(2024, 3, 25);
    return r;
}
// The line as a list typed like the bill line shows it.
ShownLine shownLine(const QString& meter, const QString& segment = {})
{
    ShownLine shown;
    QSqlQuery q = Sql::run(QStringLiteral("select * from yh_dbfp where 电表编号 = ? and 峰平谷 = ?"), {meter, segment});
    if (!q.next()) return shown;
    const Schema::Table* t = Schema::find(QStringLiteral("yh_dbfp"));
    for (int i = 0; i < q.record().count(); ++i) {
        const QString name = q.record().fieldName(i);
        const int c = t->indexOf(name);
        const QVariant v = q.value(i);
        shown.insert(name, v.isNull()                                               ? QString()
                           : c >= 0 && t->columns[c].type == Schema::Type::Decimal ? Decimal::fromStored(v).toString()
                                                                                    : v.toString());
    }
    return shown;
}
qint64 lastNumber() { return Documents::lastDocumentNumber(Sql::db(), Documents::Counter::Invoice); }
}

class tst_invoice_logic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_db.reset(); }

    void marksLineAndRow_data();
    void marksLineAndRow();
    void onlyTheBilledLineIsMarked();
    void aFailingInvoiceWritesNothing();
    void counterAtItsCeilingRefusesTheInvoice();
    void earlierPeriodsAreInvoicedInTheirYearsTables();
    void twoWorkstationsInvoicingAtOnce();
    void lineDealtWithSinceListing_data();
    void lineDealtWithSinceListing();
    void printedFromTheRecordedLine();
    void counterPaymentDuringTheMonthClose();
    void prepaymentAndInvoiceOfOneCustomerAtOnce();
    void printRunNumbersItsLinesLastAndInOrder();
    void printRunComparesWhatWasShown();
    void printRunNotCommittedKeepsNothing();
    void counterInvoiceDuringAPrintRun();
    void counterInvoiceInAFewStatements();
    void printRunJobInAFewStatements();
    void concurrentCounterInvoicesNeverShareANumber();
    void anUnprintedInvoiceIsTakenBack_data();
    void anUnprintedInvoiceIsTakenBack();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void tst_invoice_logic::init()
{
    m_db = std::make_unique<TestDatabase>();
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期", "启用日期"}, {"D1", "城关供电所", kPeriod, "2020-01-01"});
    Sql::exec("update pjbh set 发票编号 = 41");
}

void tst_invoice_logic::marksLineAndRow_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("collection");
    QTest::addColumn<QString>("means");
    QTest::addColumn<int>("paid");
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("paidOn");
    const int counter = int(Collection::AtCounter), door = int(Collection::DoorToDoor);
    QTest::newRow("counter, cash") << 2 << counter << kCash << 1 << "收费员甲" << "2024-03-25";
    QTest::newRow("counter, cheque") << 2 << counter << kCheque << 1 << "收费员甲" << "2024-03-25";
    QTest::newRow("door to door") << 2 << door << kCash << 0 << "" << "";
    // Settled from prepayment: its payment stays as the settlement wrote it.
    QTest::newRow("settled, counter") << 4 << counter << kCheque << 1 << "预交费" << "";
}

void tst_invoice_logic::marksLineAndRow()
{
    QFETCH(int, state);
    QFETCH(int, collection);
    QFETCH(QString, means);
    QFETCH(int, paid);
    QFETCH(QString, cashier);
    QFETCH(QString, paidOn);
    billed("01001000101", "", state, state == 4 ? 1 : 0);
    InvoiceRequest r = request("01001000101");
    r.collection = Collection(collection);
    r.paymentMeans = means;
    QCOMPARE(invoiceLine(Sql::db(), r), std::optional<QString>("42"));
    QCOMPARE(lastNumber(), 42);
    const QVariantList l = lineOf("01001000101");
    QCOMPARE(l.value(0).toInt(), 3);
    QCOMPARE(l.value(1).toInt(), paid);
    QCOMPARE(l.value(2).toString(), QStringLiteral("42"));
    QCOMPARE(l.value(3).toString(), paid && state == 2 ? means : QString());
    QCOMPARE(l.value(4).toString(), cashier);
    QCOMPARE(l.value(5).toString(), paidOn);
    const QVariantList w = rowOf("01001000101");
    QCOMPARE(w.value(0).toInt(), 3);
    QCOMPARE(w.value(1).toInt(), paid);
    QCOMPARE(w.value(3).toString(), cashier);
    QCOMPARE(w.value(4).toString(), QStringLiteral("收费员甲"));
    QCOMPARE(w.value(5).toString(), QStringLiteral("2024-03-25"));
}

void tst_invoice_logic::onlyTheBilledLineIsMarked()
{
    billed("01001000101", "峰", 2);
    billed("01001000101", "谷", 2);
    // A row not yet charged (a reactive row has no line) and an invoiced line.
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "抄算标志", "电价号"}, {"01001000102", "", kPeriod, 1, "0"});
    billed("01001000201", "", 3);

    QCOMPARE(invoiceLine(Sql::db(), request("01001000101", "峰")), std::optional<QString>("42"));
    QCOMPARE(lineOf("01001000101", "谷").value(0).toInt(), 2);
    QCOMPARE(rowOf("01001000101", "谷").value(0).toInt(), 2);
    QCOMPARE(rowOf("01001000101", "谷").value(1).toInt(), 0);
    QCOMPARE(rowOf("01001000102").value(0).toInt(), 1);
    QCOMPARE(rowOf("01001000102").value(1).toInt(), 0);
    QCOMPARE(invoiceLine(Sql::db(), request("01001000101", "谷")), std::optional<QString>("43"));

    // Invoiced already, or no line at all: no number is used up.
    QCOMPARE(invoiceLine(Sql::db(), request("01001000201")), std::nullopt);
    QCOMPARE(invoiceLine(Sql::db(), request("01001000101", "峰")), std::nullopt);
    QCOMPARE(invoiceLine(Sql::db(), request("01001000102")), std::nullopt);
    QCOMPARE(lastNumber(), 43);
}

void tst_invoice_logic::aFailingInvoiceWritesNothing()
{
    billed("01001000101", "", 2);
    InvoiceRequest r = request("01001000101");
    r.alsoWrite = [](QSqlDatabase db, const BillTables&) {
        Sql::exec(db, QStringLiteral("update no_such_table set x = 1"));
    };
    QVERIFY_THROWS_EXCEPTION(DbError, invoiceLine(Sql::db(), r));
    QCOMPARE(lastNumber(), 41);
    QCOMPARE(lineOf("01001000101").value(0).toInt(), 2);
    QCOMPARE(lineOf("01001000101").value(2).toString(), QString());
    QCOMPARE(rowOf("01001000101").value(1).toInt(), 0);
}

// A counter at its ceiling refuses the invoice with its own sentence on
// either path (PostgreSQL numbers a single line in one statement), and the
// line, its row and the counter stay as they were.
void tst_invoice_logic::counterAtItsCeilingRefusesTheInvoice()
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    Sql::exec("update pjbh set 发票编号 = ?", {top});
    billed("01001000101", "", 2);
    try {
        invoiceLine(Sql::db(), request("01001000101"));
        QFAIL("an invoice past the counter's ceiling");
    } catch (const SaveRefused& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("发票编号已经用到最大号 ")), qPrintable(e.message()));
    }
    QCOMPARE(lastNumber(), top);
    QCOMPARE(lineOf("01001000101").value(0).toInt(), 2);
    QCOMPARE(lineOf("01001000101").value(2).toString(), QString());
    QCOMPARE(rowOf("01001000101").value(1).toInt(), 0);
}

void tst_invoice_logic::earlierPeriodsAreInvoicedInTheirYearsTables()
{
    QString lines, rows;
    {
        Transaction t;
        lines = History::tableForWriting(Sql::db(), History::Kind::Bills, Period(2023, 11));
        rows = History::tableForWriting(Sql::db(), History::Kind::Readings, Period(2023, 11));
        t.commit();
    }
    billed("01001000101", "", 3, 0, lines, rows, "202311");
    billed("01001000101", "", 2); // this period's line stays
    InvoiceRequest r = request("01001000101");
    r.period = Period(2023, 11);
    r.states = {2, 3};
    QString seen;
    r.alsoWrite = [&](QSqlDatabase, const BillTables& t) { seen = t.lines; };
    QCOMPARE(invoiceLine(Sql::db(), r), std::optional<QString>("42"));
    QCOMPARE(seen, lines);
    QCOMPARE(lineOf("01001000101", {}, lines).value(1).toInt(), 1);
    QCOMPARE(rowOf("01001000101", {}, rows).value(1).toInt(), 1);
    QCOMPARE(lineOf("01001000101").value(0).toInt(), 2);
}

// The first workstation invoices inside a transaction still open; the
// second, invoicing the same line and then another, waits for it, finds the
// first line taken and numbers the other with the next number.
void tst_invoice_logic::twoWorkstationsInvoicingAtOnce()
{
    billed("01001000101", "", 2);
    billed("01001000201", "", 2);
    QSqlDatabase db = m_db->db();
    Transaction mine(db);
    QCOMPARE(invoiceLine(db, request("01001000101")), std::optional<QString>("42"));
    std::optional<QString> sameLine = QStringLiteral("unset"), otherLine;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            sameLine = invoiceLine(odb, request("01001000101"));
            otherLine = invoiceLine(odb, request("01001000201"));
        },
        [&] {
            mine.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(sameLine, std::nullopt);
    QCOMPARE(otherLine, std::optional<QString>("43"));
    QCOMPARE(lineOf("01001000101").value(2).toString(), QStringLiteral("42"));
    QCOMPARE(lineOf("01001000201").value(2).toString(), QStringLiteral("43"));
    QCOMPARE(lastNumber(), 43);
}

// Another workstation dealt with the line, or changed it, after the cashier
// listed it: nothing is written and no number is taken.
void tst_invoice_logic::lineDealtWithSinceListing_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("outcome");
    const int taken = int(Outcome::Taken), changed = int(Outcome::Changed);
    QTest::newRow("invoiced") << "抄算标志 = 3, 发票编号 = '7'" << taken;
    QTest::newRow("settled from prepayment") << "抄算标志 = 4, 记账标志 = 1" << taken;
    QTest::newRow("paid") << "记账标志 = 1" << taken;
    QTest::newRow("voided") << "作废标志 = 1" << taken;
    QTest::newRow("amount") << "合计金额 = 120000000" << changed;
    QTest::newRow("name") << "用户名称 = '张三丰'" << changed;
}

void tst_invoice_logic::lineDealtWithSinceListing()
{
    QFETCH(QString, change);
    QFETCH(int, outcome);
    billed("01001000101", "", 2);
    InvoiceRequest r = request("01001000101");
    r.shown = shownLine("01001000101");
    {
        OtherWorkstation other;
        Sql::exec(other.db(), QStringLiteral("update yh_dbfp set %1").arg(change));
    }
    const auto before = Sql::rows(Sql::db(), "select * from yh_dbfp");
    QCOMPARE(int(invoice(Sql::db(), r).outcome), outcome);
    QCOMPARE(Sql::rows(Sql::db(), "select * from yh_dbfp"), before);
    QCOMPARE(rowOf("01001000101").value(0).toInt(), 2);
    QCOMPARE(lastNumber(), 41);
    // Shown as it now stands, it is invoiced.
    if (outcome == int(Outcome::Changed)) {
        r.shown = shownLine("01001000101");
        QCOMPARE(invoiceLine(Sql::db(), r), std::optional<QString>("42"));
    }
}

// What the window prints is read inside the invoice's transaction: the line
// as recorded, number and payment included.
void tst_invoice_logic::printedFromTheRecordedLine()
{
    billed("01001000101", "", 2);
    InvoiceRequest r = request("01001000101");
    r.shown = shownLine("01001000101");
    QVariantList seen;
    r.recorded = [&](QSqlDatabase db, const BillTables& t) {
        seen = Sql::rows(db, QStringLiteral("select 发票编号, 记账标志, 合计金额 from %1").arg(t.lines)).value(0);
    };
    QCOMPARE(invoiceLine(Sql::db(), r), std::optional<QString>("42"));
    QCOMPARE(seen.value(0).toString(), QStringLiteral("42"));
    QCOMPARE(seen.value(1).toInt(), 1);
    QCOMPARE(Decimal::fromStored(seen.value(2)), Decimal(56));
}

// The month close holds the period exclusively and moves it on; a counter
// payment meanwhile waits for it and is then refused: nothing is written and
// no number is used.
void tst_invoice_logic::counterPaymentDuringTheMonthClose()
{
    billed("01001000101", "", 2);
    QSqlDatabase db = m_db->db();
    Transaction close(db);
    PeriodGuard::holdExclusive(db);
    Sql::exec(db, "update zd_gds set 营业期 = '202404'");
    std::optional<Invoice> done;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            InvoiceRequest r = request("01001000101");
            r.openedFor = Period::fromText(kPeriod);
            done = invoice(odb, r);
        },
        [&] {
            QVERIFY(!done);
            close.commit();
        });
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QVERIFY(!done);
    QCOMPARE(lastNumber(), 41);
    QCOMPARE(lineOf("01001000101").value(0).toInt(), 2);
    QCOMPARE(lineOf("01001000101").value(1).toInt(), 0);
    QCOMPARE(rowOf("01001000101").value(1).toInt(), 0);
}

// A prepayment takes the customer's rows and then the receipt number; an
// invoice of the same customer comes between them. Both take their rows
// before the shared counter row, so neither waits for the other in a circle:
// both finish.
void tst_invoice_logic::prepaymentAndInvoiceOfOneCustomerAtOnce()
{
    billed("01001000101", "", 2);
    QSqlDatabase db = m_db->db();
    const qint64 receipts = Documents::lastDocumentNumber(db, Documents::Counter::Prepayment);
    Transaction payment(db);
    PeriodGuard::hold(db, Period::fromText(kPeriod));
    Sql::exec(db, "update yh_dbdf set 预交费余额 = coalesce(预交费余额, 0) + 100000000 where 电表编号 like '010010001%'");
    std::optional<QString> number;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            InvoiceRequest r = request("01001000101");
            r.openedFor = Period::fromText(kPeriod);
            number = invoiceLine(odb, r);
        },
        [&] {
            Documents::NextDocumentNumber(db, Documents::Counter::Prepayment);
            payment.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(number, std::optional<QString>("42"));
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Prepayment), receipts + 1);
    QCOMPARE(lineOf("01001000101").value(2).toString(), QStringLiteral("42"));
}

// A print run marks its lines as it goes and takes their numbers in one
// step at the end, in the order added, passing over a number a voided copy
// holds; a line taken elsewhere is passed over without a number.
void tst_invoice_logic::printRunNumbersItsLinesLastAndInOrder()
{
    billed("01001000101", "", 2);
    billed("01001000201", "", 4, 1);
    billed("01001000301", "", 3);
    billed("01001000401", "", 2);
    insertRow("yh_zffp", {"电表编号", "营业期", "发票编号"}, {"01009000101", kPeriod, "43"});
    {
        PrintRun run(Sql::db(), Period::fromText(kPeriod));
        for (const char* m : {"01001000401", "01001000301", "01001000201", "01001000101"}) {
            InvoiceRequest r = request(m);
            r.shown = shownLine(m);
            run.add(r);
        }
        // Nothing is read or written before the job's lines are marked together.
        QCOMPARE(lineOf("01001000401").value(0).toInt(), 2);
        QCOMPARE(run.mark(), (QList<Outcome>{Outcome::Invoiced, Outcome::Taken, Outcome::Invoiced, Outcome::Invoiced}));
        QCOMPARE(run.size(), 3);
        // Not numbered yet, and the counter not touched (where one statement
        // writes several tables the marks go with the numbers).
        QCOMPARE(lineOf("01001000401").value(2).toString(), QString());
        QCOMPARE(lastNumber(), 41);
        QCOMPARE(run.number(), (QStringList{"42", "44", "45"}));
        run.commit();
    }
    QCOMPARE(lastNumber(), 45);
    QCOMPARE(lineOf("01001000401").mid(0, 3), (QVariantList{3, 1, "42"}));
    QCOMPARE(lineOf("01001000201").mid(0, 3), (QVariantList{3, 1, "44"}));
    QCOMPARE(lineOf("01001000201").value(4).toString(), QStringLiteral("预交费")); // settled: not paid again
    QCOMPARE(lineOf("01001000101").mid(0, 3), (QVariantList{3, 1, "45"}));
    QCOMPARE(rowOf("01001000101").value(4).toString(), QStringLiteral("收费员甲"));
    QCOMPARE(lineOf("01001000301").value(2).toString(), QString());
}

// A print run's lines, read again under lock, are compared with what the
// list showed: an amount changed since is passed over as changed, a flag
// changed as taken; a column the list shows that the table lacks (a
// computed one) is no difference.
void tst_invoice_logic::printRunComparesWhatWasShown()
{
    for (const char* m : {"01001000101", "01001000201", "01001000301"}) billed(m, "", 2);
    QList<InvoiceRequest> requests;
    for (const char* m : {"01001000101", "01001000201", "01001000301"}) {
        InvoiceRequest r = request(m);
        r.shown = shownLine(m);
        r.shown->insert(QStringLiteral("欠费月数"), QStringLiteral("3"));
        requests << r;
    }
    Sql::exec("update yh_dbfp set 合计金额 = ? where 电表编号 = ?", {Decimal(57).toVariant(), "01001000201"});
    Sql::exec("update yh_dbfp set 作废标志 = 1 where 电表编号 = ?", {"01001000301"});
    PrintRun run(Sql::db(), Period::fromText(kPeriod));
    for (const InvoiceRequest& r : requests) run.add(r);
    QCOMPARE(run.mark(), (QList<Outcome>{Outcome::Invoiced, Outcome::Changed, Outcome::Taken}));
    QCOMPARE(run.size(), 1);
    QCOMPARE(run.recorded().size(), 1);
    QCOMPARE(run.recorded().first().meter, QStringLiteral("01001000101"));
    QCOMPARE(run.recorded().first().state, 3);
    QCOMPARE(run.recorded().first().total, Decimal(56));
}

// A run left without commit (its job failed, numbered or not) gives back
// every line, every payment and every number.
void tst_invoice_logic::printRunNotCommittedKeepsNothing()
{
    for (bool numbered : {false, true}) {
        billed(numbered ? "01001000101" : "01001000201", "", 2);
        const auto before = Sql::rows(Sql::db(), "select * from yh_dbfp order by 电表编号");
        const auto rowsBefore = Sql::rows(Sql::db(), "select * from yh_dbdf order by 电表编号");
        {
            PrintRun run(Sql::db(), Period::fromText(kPeriod));
            run.add(request(numbered ? "01001000101" : "01001000201"));
            QCOMPARE(run.mark(), QList<Outcome>{Outcome::Invoiced});
            if (numbered) QCOMPARE(run.number(), QStringList{"42"});
        }
        QCOMPARE(Sql::rows(Sql::db(), "select * from yh_dbfp order by 电表编号"), before);
        QCOMPARE(Sql::rows(Sql::db(), "select * from yh_dbdf order by 电表编号"), rowsBefore);
        QCOMPARE(lastNumber(), 41);
    }
    // A run opened for a period the database has left writes nothing.
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, PrintRun(Sql::db(), Period(2024, 2)));
}

// While a district's run has marked its lines and not yet numbered them,
// another workstation invoices a customer at the counter. Whichever engine
// lets it through first, the numbers are distinct, run without a gap to
// the counter, and the run's own are contiguous.
void tst_invoice_logic::counterInvoiceDuringAPrintRun()
{
    billed("01001000101", "", 2);
    billed("01001000201", "", 2);
    billed("01002000101", "", 2);
    QSqlDatabase db = m_db->db();
    PrintRun run(db, Period::fromText(kPeriod));
    run.add(request("01001000101"));
    run.add(request("01001000201"));
    QCOMPARE(run.mark(), (QList<Outcome>{Outcome::Invoiced, Outcome::Invoiced}));
    std::optional<QString> counter;
    QStringList numbers;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            InvoiceRequest r = request("01002000101");
            r.openedFor = Period::fromText(kPeriod);
            counter = invoiceLine(odb, r);
        },
        [&] {
            numbers = run.number();
            run.commit();
        });
    QCOMPARE(failure, QString());
    QVERIFY(counter);
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(numbers[1].toLongLong(), numbers[0].toLongLong() + 1);
    QStringList all = numbers;
    all << *counter;
    std::sort(all.begin(), all.end());
    QCOMPARE(all, (QStringList{"42", "43", "44"}));
    QCOMPARE(lastNumber(), 44);
    QCOMPARE(lineOf("01002000101").value(2).toString(), *counter);
    QCOMPARE(lineOf("01001000201").value(2).toString(), numbers[1]);
}

// At the counter an invoice is a handful of statements on PostgreSQL: the
// begin, the period held (its lock, its period), the line read with its
// reading row, one write of line, row and number, the commit. A number
// another document carries already (a voided copy, a line of an earlier
// year's table) is passed over on either engine.
void tst_invoice_logic::counterInvoiceInAFewStatements()
{
    QString lastYear;
    {
        Transaction t;
        lastYear = History::tableForWriting(Sql::db(), History::Kind::Bills, Period(2023, 11));
        t.commit();
    }
    insertRow("yh_zffp", {"电表编号", "营业期", "发票编号"}, {"01009000101", kPeriod, "43"});
    insertRow(lastYear, {"电表编号", "营业期", "发票编号"}, {"01009000201", "202311", "44"});
    billed("01001000101", "", 2);
    billed("01001000201", "", 2);
    InvoiceRequest r = request("01001000101");
    r.openedFor = Period::fromText(kPeriod);
    r.shown = shownLine("01001000101");
    const qint64 before = Sql::statementsSent(Sql::db());
    QCOMPARE(invoiceLine(Sql::db(), r), std::optional<QString>("42"));
    if (Dialect::isPostgres(Sql::db())) QCOMPARE_LE(Sql::statementsSent(Sql::db()) - before, 6);
    QCOMPARE(lineOf("01001000101").mid(0, 3), (QVariantList{3, 1, "42"}));
    QCOMPARE(rowOf("01001000101").value(4).toString(), QStringLiteral("收费员甲"));

    QCOMPARE(invoiceLine(Sql::db(), request("01001000201")), std::optional<QString>("45"));
    QCOMPARE(lastNumber(), 45);
    QCOMPARE(lineOf("01001000201").mid(0, 3), (QVariantList{3, 1, "45"}));
    QCOMPARE(rowOf("01001000201").mid(0, 2), (QVariantList{3, 1}));
}

// A district's print job is a few statements whatever its size: the begin,
// the period held, its lines read under lock, the counter, the numbers held
// elsewhere asked of every table at once, the lines and rows marked and the
// numbers written (on PostgreSQL in one statement that reads the lines back
// as recorded), the commit. The tables that may hold a number are asked of
// the catalog once, not per job; a table made since (a schema change) is
// asked anew, and the numbers its lines carry are passed over.
void tst_invoice_logic::printRunJobInAFewStatements()
{
    QString lastYear;
    {
        Transaction t;
        lastYear = History::tableForWriting(Sql::db(), History::Kind::Bills, Period(2023, 11));
        t.commit();
    }
    insertRow("yh_zffp", {"电表编号", "营业期", "发票编号"}, {"01009000101", kPeriod, "43"});
    insertRow(lastYear, {"电表编号", "营业期", "发票编号"}, {"01009000201", "202311", "44"});
    const QList<QStringList> jobs{{"01001000101", "01001000201"},
                                 {"01002000101", "01002000201"},
                                 {"01003000101", "01003000201", "01003000301", "01003000401", "01003000501"},
                                 {"01004000101", "01004000201"}};
    for (const QStringList& job : jobs)
        for (const QString& m : job) billed(m, "", 2);
    const auto print = [](const QStringList& job, qint64* statements = nullptr) {
        QList<InvoiceRequest> requests;
        for (const QString& m : job) {
            requests << request(m);
            requests.last().shown = shownLine(m);
        }
        const qint64 before = Sql::statementsSent(Sql::db());
        PrintRun run(Sql::db(), Period::fromText(kPeriod));
        for (const InvoiceRequest& r : requests) run.add(r);
        run.mark();
        const QStringList numbers = run.number();
        const QList<BillLine> recorded = run.recorded();
        run.commit();
        if (statements) *statements = Sql::statementsSent(Sql::db()) - before;
        // The faces are drawn from the lines as recorded, in order.
        [&] {
            QCOMPARE(recorded.size(), job.size());
            for (int i = 0; i < job.size(); ++i) {
                QCOMPARE(recorded[i].meter, job[i]);
                QCOMPARE(recorded[i].state, 3);
                QCOMPARE(recorded[i].cashier, QStringLiteral("收费员甲"));
            }
        }();
        return numbers;
    };
    qint64 first = 0, second = 0, larger = 0;
    QCOMPARE(print(jobs[0], &first), (QStringList{"42", "45"}));
    QCOMPARE(print(jobs[1], &second), (QStringList{"46", "47"}));
    QCOMPARE(print(jobs[2], &larger), (QStringList{"48", "49", "50", "51", "52"}));
    // The first job asked the catalog, and took the counter twice more to
    // pass over 43 and 44; the next ones are alike whatever their size.
    QCOMPARE(first, second + 1 + 2 * 2);
    QCOMPARE(larger, second);
    QCOMPARE_LE(second, Dialect::isPostgres(Sql::db()) ? 8 : 11);
    QCOMPARE(lineOf("01003000501").mid(0, 3), (QVariantList{3, 1, "52"}));

    // An earlier year's table made since holds the next number.
    {
        Transaction t;
        const QString older = History::tableForWriting(Sql::db(), History::Kind::Bills, Period(2022, 5));
        insertRow(older, {"电表编号", "营业期", "发票编号"}, {"01009000301", "202205", "53"});
        t.commit();
    }
    QCOMPARE(print(jobs[3]), (QStringList{"54", "55"}));
    QCOMPARE(lastNumber(), 55);
}

// The counter's invoice moves the counter on and reads back the number it
// wrote in one step. The first workstation holds the counter row; the
// second's invoice of another line waits for it and, once the first is
// kept, takes the next number, never the same one (a read of the counter
// before its write would give both 42). Then three workstations invoice at
// once: every number is issued once and they run on without a gap.
void tst_invoice_logic::concurrentCounterInvoicesNeverShareANumber()
{
    billed("01001000101", "", 2);
    billed("01001000201", "", 2);
    QSqlDatabase db = m_db->db();
    std::optional<QString> theirs;
    {
        Transaction mine(db);
        QCOMPARE(invoiceLine(db, request("01001000101")), std::optional<QString>("42"));
        WorkstationThread other(*m_db, [&](QSqlDatabase odb) { theirs = invoiceLine(odb, request("01001000201")); });
        QVERIFY(other.untilWaitingOrDone());
        mine.commit();
        QCOMPARE(other.finish(), QString());
    }
    QCOMPARE(theirs, std::optional<QString>("43"));
    QCOMPARE(lineOf("01001000201").value(2).toString(), QStringLiteral("43"));

    constexpr int kStations = 3, kEach = 8;
    for (int w = 0; w < kStations; ++w)
        for (int i = 0; i < kEach; ++i) billed(QStringLiteral("0100%1%2").arg(w + 2).arg(i, 6, 10, QLatin1Char('0')), "", 2);
    QStringList numbers[kStations];
    std::vector<std::unique_ptr<WorkstationThread>> stations;
    for (int w = 0; w < kStations; ++w)
        stations.push_back(std::make_unique<WorkstationThread>(*m_db, [&numbers, w](QSqlDatabase odb) {
            for (int i = 0; i < kEach; ++i) {
                InvoiceRequest r = request(QStringLiteral("0100%1%2").arg(w + 2).arg(i, 6, 10, QLatin1Char('0')));
                if (const auto n = invoiceLine(odb, r)) numbers[w] << *n;
            }
        }));
    QList<qint64> all;
    for (int w = 0; w < kStations; ++w) {
        QCOMPARE(stations[w]->finish(), QString());
        for (const QString& n : numbers[w]) all << n.toLongLong();
    }
    std::sort(all.begin(), all.end());
    QCOMPARE(all.size(), kStations * kEach);
    for (int i = 0; i < all.size(); ++i) QCOMPARE(all[i], 44 + i);
    QCOMPARE(lastNumber(), 43 + kStations * kEach);
}

// An invoice kept whose page did not come out is taken back: line and
// reading row read again as before it, its number stands on a voided copy,
// the counter keeps its place. One that was voided or renumbered meanwhile
// is left as it is, for the cashier to void.
void tst_invoice_logic::anUnprintedInvoiceIsTakenBack_data()
{
    QTest::addColumn<bool>("run");
    QTest::addColumn<int>("state");
    QTest::newRow("counter invoice") << false << 2;
    QTest::newRow("counter invoice, settled line") << false << 4;
    QTest::newRow("print run") << true << 2;
}

void tst_invoice_logic::anUnprintedInvoiceIsTakenBack()
{
    QFETCH(bool, run);
    QFETCH(int, state);
    billed("01001000101", "", state, state == 4 ? 1 : 0);
    billed("01001000201", "", 2);
    Sql::exec("update yh_dbfp set 滞纳金 = ?, 付款方式 = '支票'", {Decimal(3).toVariant()});
    const auto lines = [] { return Sql::rows(Sql::db(), "select * from yh_dbfp order by 电表编号"); };
    const auto rows = [] { return Sql::rows(Sql::db(), "select * from yh_dbdf order by 电表编号"); };
    const auto linesBefore = lines(), rowsBefore = rows();
    QList<Issued> issued;
    if (run) {
        PrintRun job(Sql::db(), Period::fromText(kPeriod));
        job.add(request("01001000101"));
        job.add(request("01001000201"));
        job.mark();
        QCOMPARE(job.number(), (QStringList{"42", "43"}));
        issued = job.issued();
        job.commit();
    } else {
        for (const char* m : {"01001000101", "01001000201"}) {
            const Invoice done = invoice(Sql::db(), request(m));
            QCOMPARE(done.outcome, Outcome::Invoiced);
            QCOMPARE(done.issued.number, done.number);
            issued << done.issued;
        }
    }
    QCOMPARE(issued.size(), 2);
    QVERIFY(lines() != linesBefore);
    const TakenBack back = takeBack(Sql::db(), Period::fromText(kPeriod), issued);
    QCOMPARE(back.numbers, (QStringList{"42", "43"}));
    QCOMPARE(lines(), linesBefore);
    QCOMPARE(rows(), rowsBefore);
    QCOMPARE(Sql::rows(Sql::db(), "select 电表编号, 发票编号 from yh_zffp order by 发票编号"),
             (QList<QVariantList>{{"01001000101", "42"}, {"01001000201", "43"}}));
    QCOMPARE(lastNumber(), 43);
    // Invoiced again, the line takes the next number; the one voided
    // meanwhile elsewhere is not taken back.
    const Invoice again = invoice(Sql::db(), request("01001000101"));
    QCOMPARE(again.number, QStringLiteral("44"));
    Sql::exec("update yh_dbfp set 作废标志 = 1 where 电表编号 = '01001000101'");
    QCOMPARE(takeBack(Sql::db(), Period::fromText(kPeriod), {again.issued}).left, QStringList{"44"});
    QCOMPARE(lineOf("01001000101").value(2).toString(), QStringLiteral("44"));
}

QTEST_GUILESS_MAIN(tst_invoice_logic)
#include "tst_invoice_logic.moc"
