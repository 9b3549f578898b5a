// Invoicing a bill line: number, line and row in one transaction, only the
// line billed, settled lines not paid twice, two workstations at once.
#include "CoreTestSupport.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "InvoiceLogic.h"
#include "Sql.h"
#include <QThread>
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
    r.period = kPeriod;
    r.meter = meter;
    r.segment = segment;
    r.operatorName = QStringLiteral("收费员甲");
    r.today = QDate(2024, 3, 25);
    return r;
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
    void earlierPeriodsAreInvoicedInTheirYearsTables();
    void twoWorkstationsInvoicingAtOnce();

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
    r.alsoWrite = [](QSqlDatabase db, const BillTables&, const QString&) {
        Sql::exec(db, QStringLiteral("update no_such_table set x = 1"));
    };
    QVERIFY_THROWS_EXCEPTION(DbError, invoiceLine(Sql::db(), r));
    QCOMPARE(lastNumber(), 41);
    QCOMPARE(lineOf("01001000101").value(0).toInt(), 2);
    QCOMPARE(lineOf("01001000101").value(2).toString(), QString());
    QCOMPARE(rowOf("01001000101").value(1).toInt(), 0);
}

void tst_invoice_logic::earlierPeriodsAreInvoicedInTheirYearsTables()
{
    QString lines, rows;
    {
        Transaction t;
        lines = History::tableForWriting(Sql::db(), History::Kind::Bills, "202311");
        rows = History::tableForWriting(Sql::db(), History::Kind::Readings, "202311");
        t.commit();
    }
    billed("01001000101", "", 3, 0, lines, rows, "202311");
    billed("01001000101", "", 2); // this period's line stays
    InvoiceRequest r = request("01001000101");
    r.period = "202311";
    r.states = {2, 3};
    QString seen;
    r.alsoWrite = [&](QSqlDatabase, const BillTables& t, const QString& n) { seen = t.lines + ' ' + n; };
    QCOMPARE(invoiceLine(Sql::db(), r), std::optional<QString>("42"));
    QCOMPARE(seen, lines + " 42");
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

QTEST_GUILESS_MAIN(tst_invoice_logic)
#include "tst_invoice_logic.moc"
