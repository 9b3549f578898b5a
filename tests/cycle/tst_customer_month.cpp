// One customer's month on two workstations at once: a counter invoice of
// one of its lines is being printed on one (its transaction still open)
// while the other re-initialises the customer or moves it to another
// district. The drop of the month's rows waits for the invoice and is then
// refused: the printed, paid invoice keeps its line.
#include "ArchiveLogic.h"
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "InvoiceLogic.h"
#include "PeriodLogic.h"
#include "Sql.h"

class tst_customer_month : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_db.reset(); }

    void droppingTheMonthWaitsForAnOpenInvoice_data();
    void droppingTheMonthWaitsForAnOpenInvoice();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void tst_customer_month::init()
{
    m_db = std::make_unique<TestDatabase>();
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期", "启用日期"}, {"01", "城关供电所", "202403", "2020-01-01"});
    Sql::exec("update pjbh set 发票编号 = 100");
    for (const char* d : {"01001", "01002"}) insertRow("zd_tq_byq", {"变压器编号", "线路编号"}, {d, "01"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, {"010010001", "张三", "01001"});
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "是否峰谷表", "电表初值"}, {"01001000101", "0", "启用", 0, 150});
    // Read from 100 to 150 and calculated: 28 yuan.
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "上期抄见", "本期抄见", "用电量", "合计电量", "审核标志", "抄算标志", "电价号", "电费合计"},
              {"01001000101", "", "202403", 100, 150, 50, 50, 1, 2, "21", 28});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "营业期", "抄算标志", "合计金额"}, {"01001000101", "", "202403", 2, 28});
}

void tst_customer_month::droppingTheMonthWaitsForAnOpenInvoice_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("re-initialisation") << false << Cycle::kReinitCharged;
    QTest::newRow("move") << true << Archive::kPaidRefusal;
}

void tst_customer_month::droppingTheMonthWaitsForAnOpenInvoice()
{
    QFETCH(bool, move);
    QFETCH(QString, refusal);
    QSqlDatabase db = m_db->db();
    std::optional<Transaction> printing(std::in_place, db);
    Invoicing::InvoiceRequest r;
    r.period = Period(2024, 3);
    r.meter = MeterNumber::fromStored(u"01001000101");
    r.operatorName = "收费员甲";
    r.today = QDate(2024, 3, 25);
    QCOMPARE(Invoicing::invoiceLine(db, r), std::optional<QString>("101"));
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            if (move) MoveCustomer(odb, "010010001", "01002", {}, Period::fromText("202403"));
            else Cycle::ReinitialiseCustomer(odb, CustomerNumber::fromStored(u"010010001"), Period::fromText("202403"));
        },
        [&] {
            printing->commit();
            printing.reset();
        });
    QCOMPARE(failure, refusal);
    QCOMPARE(Sql::rows(db, "select 发票编号, 抄算标志, 记账标志 from yh_dbfp"), (QList<QVariantList>{{"101", 3, 1}}));
    QCOMPARE(Sql::rows(db, "select 电表编号, 抄算标志, 记账标志 from yh_dbdf"), (QList<QVariantList>{{"01001000101", 3, 1}}));
    QCOMPARE(Sql::rows(db, "select 用户编号 from yh_jbxx_yh"), (QList<QVariantList>{{"010010001"}}));
    QCOMPARE(Decimal::fromStored(GetScalar(db, "select 电表初值 from yh_jbxx_db")), Decimal(150));
}

QTEST_GUILESS_MAIN(tst_customer_month)
#include "tst_customer_month.moc"
