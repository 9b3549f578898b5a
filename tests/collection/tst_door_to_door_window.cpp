// 走收电费入账 driven as the cashier drives it: the district list, a tick and
// an untick in the 记账标志 column, the batch with its question.
#include "Clock.h"
#include "EditGrid.h"
#include "InvoiceLogic.h"
#include "PeriodGuard.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmZSJZ.h"
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
using A = Prompt::Answer;
const QString kTou = QStringLiteral("01001000101"), kPlain = QStringLiteral("01001000201");
const QString kCharged = QStringLiteral("01001000301"); // calculated, not invoiced

const Period kMarch(2024, 3);
const DistrictCode kDistrict = DistrictCode::fromStored(u"01001");

// `invoice`: the number of the invoice handed to the collector.
void bill(const QString& meter, const QString& segment, int state, const QString& invoice = {})
{
    const QString name = meter == kTou ? "张三" : "李四";
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "用户名称", "营业期", "抄算标志", "记账标志", "电费合计", "电价号"},
              {meter, segment, name, "202403", state, 0, 10, "21"});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "用户名称", "营业期", "抄算标志", "记账标志", "合计金额", "发票编号"},
              {meter, segment, name, "202403", state, 0, 10, invoice});
}

// What the calculation does to an invoiced bill nobody has paid: it is
// calculated again, without its number, and so ready for the counter.
void recalculated(QSqlDatabase db, const QString& meter)
{
    Sql::exec(db, "update yh_dbfp set 抄算标志 = 2, 发票编号 = '' where 电表编号 = ?", {meter});
    Sql::exec(db, "update yh_dbdf set 抄算标志 = 2 where 电表编号 = ?", {meter});
}

// The counter's invoice of a line, paid in cash to 收费员乙.
Invoicing::InvoiceRequest atTheCounter(const QString& meter)
{
    Invoicing::InvoiceRequest r;
    r.period = kMarch;
    r.meter = MeterNumber::fromStored(meter);
    r.operatorName = QStringLiteral("收费员乙");
    r.today = QDate(2024, 3, 20);
    r.openedFor = kMarch;
    return r;
}

QString invoiceOf(const QString& meter)
{
    return GetScalar("select 发票编号 from yh_dbfp where 电表编号 = ? and 峰平谷 = ''", {meter}).toString();
}

DoorToDoor::Row listedRow(const QList<DoorToDoor::Row>& rows, const QString& meter)
{
    for (const DoorToDoor::Row& r : rows)
        if (r.meter.text() == meter) return r;
    return {};
}

// 记账标志, 付款方式, 收费员, 收费日期 of a reading row or a bill line.
QStringList paid(const QString& table, const QString& meter, const QString& segment = {})
{
    QStringList out;
    for (const QVariant& v : Sql::rows(Sql::db(),
                                       QStringLiteral("select 记账标志, 付款方式, 收费员, 收费日期 from %1 "
                                                      "where 电表编号 = ? and 峰平谷 = ?")
                                           .arg(table),
                                       {meter, segment})
                                 .value(0))
        out << v.toString();
    return out;
}
const QStringList kBooked{"1", "现金", "收费员甲", "2024-03-20"};
const QStringList kUnbooked{"0", "", "", "0-0-0"};
const QStringList kUntouched{"0", "", "", ""};
const QStringList kPaidAtTheCounter{"1", "现金", "收费员乙", "2024-03-20"};

int gridRow(EditGrid* g, const QString& customer, int nth = 0)
{
    for (int r = 1; r < g->rows(); ++r)
        if (g->text(r, frmZSJZ::Customer) == customer && nth-- == 0) return r;
    return -1;
}
}

class tst_door_to_door_window : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tickBooksTheRowAndItsOwnLine();
    void untickUndoesOnlyThatRow();
    void batchAsksFirst();
    void districtWithoutRowsDisablesTheBatch();
    void postingDuringTheMonthCloseIsRefused_data();
    void postingDuringTheMonthCloseIsRefused();
    void tickAfterTheMonthClosedElsewhere();
    void aBillPaidAtTheCounterIsNeverBookedOver_data();
    void aBillPaidAtTheCounterIsNeverBookedOver();
    void aTickOfABillPaidAtTheCounterIsRefused();
    void anUntickAfterTheCounterPaidIsRefused();
    void aBatchOverABillPaidAtTheCounterIsRefused();

private:
    frmZSJZ* open();
};

void tst_door_to_door_window::init()
{
    startCase(QDateTime(QDate(2024, 3, 20), QTime(9, 30)));
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D1", "城关供电所", "202403"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "东关", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "西关", "01"});
    int number = 11;
    for (const char* s : {"平", "峰", "谷"}) bill(kTou, QString::fromUtf8(s), 3, QString::number(number++));
    bill(kPlain, "", 3, "20");
    Sql::exec("update pjbh set 发票编号 = 100");
    bill(kCharged, "", 2);
    bill("01002000101", "", 2);
}

void tst_door_to_door_window::cleanup()
{
    endCase();
    Clock::reset();
}

frmZSJZ* tst_door_to_door_window::open()
{
    loginAs(QStringLiteral("收费员甲"), QStringLiteral("s"));
    m_prompt->clear();
    if (!ShowChildForm(WindowRegistry::create("frmZSJZ"))) return nullptr;
    return qobject_cast<frmZSJZ*>(Shell::currentChildForm().data());
}

void tst_door_to_door_window::tickBooksTheRowAndItsOwnLine()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("营业期:2024年03月"));
    QCOMPARE(child<QComboBox>(w, "DataCombo1")->currentText(), QStringLiteral("东关"));
    QCOMPARE(child<QComboBox>(w, "Combo4")->currentText(), QStringLiteral("现金"));
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->rows(), 5); // header, the time-of-use meter's three rows, the plain meter
    QCOMPARE(g->text(0, frmZSJZ::Booked), QStringLiteral("记账标志"));

    // The second segment row: that row and its own line, nothing else.
    const int r = gridRow(g, "010010001", 1);
    clickCell(g, r, frmZSJZ::Booked);
    QCOMPARE(g->text(r, frmZSJZ::Booked), frmZSJZ::kTick);
    QCOMPARE(g->text(r, frmZSJZ::Collector), QStringLiteral("收费员甲"));
    QCOMPARE(g->currentRow(), r + 1); // on to the row below
    QCOMPARE(g->currentCol(), int(frmZSJZ::Booked));
    QCOMPARE(paid("yh_dbdf", kTou, "峰"), kBooked);
    QCOMPARE(paid("yh_dbfp", kTou, "峰"), kBooked);
    for (const char* s : {"平", "谷"}) {
        QCOMPARE(paid("yh_dbdf", kTou, QString::fromUtf8(s)), kUntouched);
        QCOMPARE(paid("yh_dbfp", kTou, QString::fromUtf8(s)), kUntouched);
    }

    // The payment kind as the cashier typed it; the last row keeps the cursor.
    child<QComboBox>(w, "Combo4")->setEditText(QStringLiteral("支票"));
    const int last = gridRow(g, "010010002");
    QCOMPARE(last, g->rows() - 1);
    clickCell(g, last, frmZSJZ::Booked);
    QCOMPARE(paid("yh_dbfp", kPlain), (QStringList{"1", "支票", "收费员甲", "2024-03-20"}));
    QCOMPARE(g->currentRow(), last);
}

void tst_door_to_door_window::untickUndoesOnlyThatRow()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    const int first = gridRow(g, "010010001", 0), second = gridRow(g, "010010001", 1);
    clickCell(g, first, frmZSJZ::Booked);
    clickCell(g, second, frmZSJZ::Booked);
    // The space bar on a ticked cell unticks it.
    g->selectCell(first, frmZSJZ::Booked);
    typeIntoGrid(g, " ");
    QCOMPARE(g->text(first, frmZSJZ::Booked), QString());
    QCOMPARE(g->text(first, frmZSJZ::Collected), QStringLiteral("0-0-0"));
    QCOMPARE(paid("yh_dbdf", kTou, "平"), kUnbooked);
    QCOMPARE(paid("yh_dbfp", kTou, "平"), kUnbooked);
    // The customer's other booked row and line stay booked.
    QCOMPARE(paid("yh_dbdf", kTou, "峰"), kBooked);
    QCOMPARE(paid("yh_dbfp", kTou, "峰"), kBooked);
    // A line the counter collected is never touched by an untick.
    Sql::exec("update yh_dbfp set 记账标志 = 1, 收费员 = '柜台' where 电表编号 = ? and 峰平谷 = '谷'", {kTou});
    clickCell(g, gridRow(g, "010010001", 1), frmZSJZ::Booked);
    QCOMPARE(GetScalar("select 收费员 from yh_dbfp where 电表编号 = ? and 峰平谷 = '谷'", {kTou}).toString(),
             QStringLiteral("柜台"));
}

void tst_door_to_door_window::batchAsksFirst()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    m_prompt->answer(A::No);
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("成批记账前必须检查实收电费与入账电费是否相符！"));
    QCOMPARE(m_prompt->shown.last().title, QStringLiteral("提示"));
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 记账标志 = 1").toInt(), 0);
    QCOMPARE(GetScalar("select count(*) from yh_dbfp where 记账标志 = 1").toInt(), 0);

    m_prompt->answer(A::Yes);
    click(w, "Command1");
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 记账标志 = 1 and 付款方式 = '现金' and 收费员 = '收费员甲' "
                       "and 收费日期 = '2024-03-20'").toInt(), 4);
    QCOMPARE(GetScalar("select count(*) from yh_dbfp where 记账标志 = 1").toInt(), 4);
    QCOMPARE(paid("yh_dbfp", kCharged), kUntouched); // not invoiced: left alone
    QCOMPARE(child<EditGrid>(w, "VS")->rows(), 1);  // the booked rows leave the list
}

void tst_door_to_door_window::districtWithoutRowsDisablesTheBatch()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    auto* combo = child<QComboBox>(w, "DataCombo1");
    auto* batch = child<QPushButton>(w, "Command1");
    QVERIFY(batch->isEnabled());
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QCOMPARE(child<EditGrid>(w, "VS")->rows(), 1);
    QVERIFY(!batch->isEnabled());
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    QVERIFY(batch->isEnabled());
}

void tst_door_to_door_window::postingDuringTheMonthCloseIsRefused_data()
{
    QTest::addColumn<bool>("wholeDistrict");
    QTest::newRow("one row") << false;
    QTest::newRow("the whole district") << true;
}

// A posting started on another workstation while this one closes the month
// waits for the close and is then refused: nothing is booked.
void tst_door_to_door_window::postingDuringTheMonthCloseIsRefused()
{
    QFETCH(bool, wholeDistrict);
    QSqlDatabase db = Sql::db();
    const QList<DoorToDoor::Row> listed = DoorToDoor::unpaidRows(db, kDistrict);
    Transaction close(db);
    PeriodGuard::holdExclusive(db);
    Sql::exec(db, "update zd_gds set 营业期 = ?", {"202404"});
    const DoorToDoor::Booking b{QStringLiteral("现金"), QStringLiteral("收费员甲"), QDate(2024, 3, 20)};
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            if (wholeDistrict) DoorToDoor::bookDistrict(odb, kMarch, kDistrict, listed, b);
            else DoorToDoor::bookRow(odb, kMarch, listedRow(listed, kPlain), b);
        },
        [&] { close.commit(); });
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 记账标志 = 1").toInt(), 0);
    QCOMPARE(GetScalar("select count(*) from yh_dbfp where 记账标志 = 1").toInt(), 0);
}

// The window was opened before another workstation closed the month: a tick
// is refused with the sentence, and the window follows the new month.
void tst_door_to_door_window::tickAfterTheMonthClosedElsewhere()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = ?", {"202404"});
    }
    clickCell(g, gridRow(g, "010010002"), frmZSJZ::Booked);
    QCOMPARE(m_prompt->lastText(), PeriodGuard::changedSentence());
    QCOMPARE(paid("yh_dbdf", kPlain), kUntouched);
    QCOMPARE(paid("yh_dbfp", kPlain), kUntouched);
    QCOMPARE(session().period().text(), QStringLiteral("202404"));
}

void tst_door_to_door_window::aBillPaidAtTheCounterIsNeverBookedOver_data()
{
    QTest::addColumn<QString>("act");
    QTest::newRow("tick") << "tick";
    QTest::newRow("untick") << "untick";
    QTest::newRow("the whole district") << "batch";
}

// The cashier was shown the plain meter's bill as handed to the collector
// (invoice 20; for the untick, as this workstation booked it). Meanwhile the
// bill is paid at the counter: the counter's print run holds it while this
// workstation books or unbooks, which then finds the counter's invoice and
// is refused. The counter's payment stands.
void tst_door_to_door_window::aBillPaidAtTheCounterIsNeverBookedOver()
{
    QFETCH(QString, act);
    QSqlDatabase db = Sql::db();
    const QList<DoorToDoor::Row> listed = DoorToDoor::unpaidRows(db, kDistrict);
    DoorToDoor::Row shown = listedRow(listed, kPlain);
    QCOMPARE(shown.invoice, QStringLiteral("20"));
    const DoorToDoor::Booking b{QStringLiteral("现金"), QStringLiteral("收费员甲"), QDate(2024, 3, 20)};
    if (act == "untick") {
        shown = DoorToDoor::bookRow(db, kMarch, shown, b);
        QCOMPARE(shown.booked, 1);
        QCOMPARE(shown.invoice, QStringLiteral("20"));
        // Another workstation's 走收电费入账 undoes that booking.
        OtherWorkstation other;
        DoorToDoor::unbookRow(other.db(), kMarch, DoorToDoor::rowOf(other.db(), shown.key()));
    }
    recalculated(db, kPlain);
    Invoicing::PrintRun counter(db, kMarch);
    counter.add(atTheCounter(kPlain));
    QCOMPARE(counter.mark(), QList<Invoicing::Outcome>{Invoicing::Outcome::Invoiced});
    counter.number();
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            if (act == "tick") DoorToDoor::bookRow(odb, kMarch, shown, b);
            else if (act == "untick") DoorToDoor::unbookRow(odb, kMarch, shown);
            else DoorToDoor::bookDistrict(odb, kMarch, kDistrict, listed, b);
        },
        [&] { counter.commit(); });
    const QString meter = MeterNumber::fromStored(kPlain).caption();
    QCOMPARE(failure, act == "untick" ? DoorToDoor::kNotUnbookable.arg(meter) : DoorToDoor::kPaidElsewhere.arg(meter));
    QCOMPARE(paid("yh_dbdf", kPlain), kPaidAtTheCounter);
    QCOMPARE(paid("yh_dbfp", kPlain), kPaidAtTheCounter);
    QCOMPARE(invoiceOf(kPlain), QStringLiteral("101"));
    // A refused batch books nothing at all.
    QCOMPARE(GetScalar("select count(*) from yh_dbfp where 收费员 = '收费员甲'").toInt(), 0);
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 收费员 = '收费员甲'").toInt(), 0);
}

// The cashier ticks a bill that was paid at the counter since the list was
// read: refused with the reason, the row shown as it now stands (the
// counter's cashier, not ticked), and a second click is refused too.
void tst_door_to_door_window::aTickOfABillPaidAtTheCounterIsRefused()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    {
        OtherWorkstation other;
        recalculated(other.db(), kPlain);
        QVERIFY(Invoicing::invoiceLine(other.db(), atTheCounter(kPlain)));
    }
    const int r = gridRow(g, "010010002");
    const QString refused = DoorToDoor::kPaidElsewhere.arg(MeterNumber::fromStored(kPlain).caption());
    for (int click = 0; click < 2; ++click) {
        m_prompt->clear();
        clickCell(g, r, frmZSJZ::Booked);
        QCOMPARE(m_prompt->lastText(), refused);
        QCOMPARE(g->text(r, frmZSJZ::Booked), QString());
        QCOMPARE(g->text(r, frmZSJZ::Collector), QStringLiteral("收费员乙"));
        QCOMPARE(paid("yh_dbdf", kPlain), kPaidAtTheCounter);
        QCOMPARE(paid("yh_dbfp", kPlain), kPaidAtTheCounter);
        QCOMPARE(invoiceOf(kPlain), QStringLiteral("101"));
    }
}

// The cashier booked a bill; elsewhere the booking was undone and the bill
// paid at the counter. The untick here is refused: the counter's payment
// stays, and the row shows it, not ticked.
void tst_door_to_door_window::anUntickAfterTheCounterPaidIsRefused()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    const int r = gridRow(g, "010010002");
    clickCell(g, r, frmZSJZ::Booked);
    QCOMPARE(g->text(r, frmZSJZ::Booked), frmZSJZ::kTick);
    {
        OtherWorkstation other;
        DoorToDoor::unbookRow(other.db(), kMarch, DoorToDoor::rowOf(other.db(), rowKey(kPlain)));
        recalculated(other.db(), kPlain);
        QVERIFY(Invoicing::invoiceLine(other.db(), atTheCounter(kPlain)));
    }
    m_prompt->clear();
    clickCell(g, r, frmZSJZ::Booked);
    QCOMPARE(m_prompt->lastText(), DoorToDoor::kNotUnbookable.arg(MeterNumber::fromStored(kPlain).caption()));
    QCOMPARE(g->text(r, frmZSJZ::Booked), QString());
    QCOMPARE(g->text(r, frmZSJZ::Collector), QStringLiteral("收费员乙"));
    QCOMPARE(paid("yh_dbdf", kPlain), kPaidAtTheCounter);
    QCOMPARE(paid("yh_dbfp", kPlain), kPaidAtTheCounter);
    QCOMPARE(invoiceOf(kPlain), QStringLiteral("101"));
}

// The batch books the rows the cashier was shown: one paid at the counter
// meanwhile refuses it whole, the list is read again without it, and the
// batch then books the rest.
void tst_door_to_door_window::aBatchOverABillPaidAtTheCounterIsRefused()
{
    frmZSJZ* w = open();
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->rows(), 5);
    {
        OtherWorkstation other;
        recalculated(other.db(), kPlain);
        QVERIFY(Invoicing::invoiceLine(other.db(), atTheCounter(kPlain)));
    }
    m_prompt->answer(A::Yes);
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), DoorToDoor::kPaidElsewhere.arg(MeterNumber::fromStored(kPlain).caption()));
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 收费员 = '收费员甲'").toInt(), 0);
    QCOMPARE(g->rows(), 4); // the time-of-use meter's three rows
    m_prompt->answer(A::Yes);
    click(w, "Command1");
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 收费员 = '收费员甲'").toInt(), 3);
    QCOMPARE(GetScalar("select count(*) from yh_dbfp where 收费员 = '收费员甲'").toInt(), 3);
    QCOMPARE(paid("yh_dbfp", kPlain), kPaidAtTheCounter);
    QCOMPARE(g->rows(), 1);
}

QTEST_MAIN(tst_door_to_door_window)
#include "tst_door_to_door_window.moc"
