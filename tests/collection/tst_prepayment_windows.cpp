// The prepayment windows driven as the cashier drives them: the entry and
// its receipt, the month's settlement and the low-balance report. Printing
// goes to PDF files.
#include "Clock.h"
#include "CoreTestSupport.h"
#include "DocumentNumbers.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "PeriodGuard.h"
#include "Printing.h"
#include "ReportForm.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmYJFLR.h"
#include "frmYJFSJ.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

using Prompt::Answer;

// Qt Test runs init before each case and cleanup after it, and does so for each row of
// paymentRefused_data too, so no case builds on rows another one left. A case seeds its customers
// and bills first, then opens the window, because the windows read their lists when they load.
class tst_prepayment_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void paymentStoredAndReceiptPrinted();
    void paymentRefused_data();
    void paymentRefused();
    void negativePaymentIsACorrection();
    void choosingADistrictListsItsCustomers();
    void settlementRunsOnce();
    void paymentAfterTheMonthMovedOn();
    void settlementAfterTheMonthMovedOn();
    void failedSettlementIsReportedAndTakenBack();
    void lowBalanceReport();
    void noPrinterPrintsNothing();
    void aFailedRecordingPrintsNoReceipt();

private:
    // Logs in, opens the named window and returns the shell's current child. The result may be
    // null or another window, so callers check it with QVERIFY or qobject_cast before using it.
    QWidget* open(const QString& window);
};

namespace {
// Amounts are stored as integers with six implied decimals: a stored 120000000 reads as 120, and
// 12.3 is raw 12300000. Comparing as Decimal keeps floating point out of the expectations.
Decimal dec(const QString& sql) { return Decimal::fromStored(GetScalar(sql)); }
QString text(const QString& sql) { return GetScalar(sql).toString(); }
// A grid cell as shown (with the column's format).
QString shown(EditGrid* grid, int row, int col)
{
    // Grid rows count the heading as row 0 while the model starts at the first customer, hence the
    // minus one: shown(grid, 2, 3) reads model row 1. Columns need no shift.
    return grid->model()->data(grid->model()->index(row - 1, col)).toString();
}

void customer(const QString& number, const QString& name, const QString& balance)
{
    // The district meter number is the five-digit transformer number plus "1", so 010010001 and
    // 010010002 both get 010011. The customers of one district share it, and that is what ties
    // them to 01001 or 01002 from init.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "用户性质", "台区电表编号", "预交费余额"},
              {number, name, "居民", number.left(5) + "1", balance});
}

void billRow(const QString& meter, const QString& segment, const QString& bill, const QString& balance)
{
    // The user name comes from the first nine digits of the meter, so meter 01001000101 gives
    // 用户010010001. It differs on purpose from the name given to customer(), which lets a test tell
    // which table a window took the name from. The flags 2 and 0 are the state before settlement.
    insertRow("yh_dbdf",
              {"电表编号", "峰平谷", "用户名称", "电费合计", "预交费余额", "抄算标志", "记账标志", "审核标志", "合计电量"},
              {meter, segment, "用户" + meter.left(9), bill, balance, 2, 0, 1, 100});
    // The twin row carries the same key, amount and flags. Its period has to agree with the 202403
    // that init gives the office.
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "用户名称", "合计金额", "抄算标志", "记账标志", "营业期"},
              {meter, segment, "用户" + meter.left(9), bill, 2, 0, "202403"});
}

// Balances, flags, journal and counter as one text to compare.
QString state()
{
    // Two calls are compared as plain text to prove that a refused or failed action changed
    // nothing. The lists with several rows are ordered by their keys, since otherwise the same
    // data could come back in another order and look changed. The period is not part of the text.
    QStringList out;
    for (const QString& sql :
         {QString("select 电表编号, 峰平谷, 抄算标志, 记账标志, 收费员, 预交费余额 from yh_dbdf order by 1, 2"),
          QString("select 电表编号, 峰平谷, 抄算标志, 记账标志, 收费员 from yh_dbfp order by 1, 2"),
          QString("select 用户编号, 预交费余额 from yh_jbxx_yh order by 1"), QString("select 预交费冲账 from zd_gds"),
          QString("select count(*) from yh_yjfrj"), QString("select 预交费编号 from pjbh")})
        for (const QVariantList& r : Sql::rows(Sql::db(), sql)) {
            // A null and an empty text both become an empty cell here, so a change between those
            // two would not show.
            QStringList cells;
            for (const QVariant& v : r) cells << v.toString();
            out << cells.join('|');
        }
    return out.join('\n');
}
}

void tst_prepayment_windows::init()
{
    // The expected dates rest on this moment: 2024-03-15 in the journal, 2024年03月15日 on the
    // receipt and the report. It also lies in the period 202403 set below.
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)), {.printer = true});
    // 预交费冲账 is 0, meaning the month is not settled yet. The settlement and the report both depend
    // on this flag.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期", "预交费冲账"}, {"D001", "城关供电所", "202403", 0});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "东街营业站"});
    // The numbers nest: station 01, transformer 01001, customer 010010001. This first district is
    // the one the payment window shows on opening; the second gives the district choice something
    // to switch to.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "东街一台区"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "东街二台区"});
}

void tst_prepayment_windows::cleanup()
{
    endCase();
}

QWidget* tst_prepayment_windows::open(const QString& window)
{
    // The name given here is the one expected later as collector in the journal, on the receipt
    // and in the settled bills.
    loginAs("张三", "g");
    // Messages from the login are dropped, so that counts and last texts in a case concern the
    // window alone.
    m_prompt->clear();
    frmMain::instance()->openWindow(window);
    QWidget* w = Shell::currentChildForm().data();
    if (!w || w->objectName() != window) qWarning("%s did not open", qPrintable(window));
    return w;
}

// 100 from the second customer of the district, who has an ordinary and a
// time-of-use meter: the master and the four copies rise, one journal row,
// and the receipt carries the number taken with the payment.
void tst_prepayment_windows::paymentStoredAndReceiptPrinted()
{
    // The first customer stays at 0 and serves as the check that a payment reaches no neighbour.
    // The second has one row for the ordinary meter and three segments for the time-of-use meter,
    // which makes the four copies.
    customer("010010001", "王五", "0");
    customer("010010002", "赵六", "20");
    billRow("01001000201", "", "0", "20");
    billRow("01001000202", "平", "0", "20");
    billRow("01001000202", "峰", "0", "20");
    billRow("01001000202", "谷", "0", "20");
    // The counter holds the last number used, so the payment below must take 124.
    Sql::exec("update pjbh set 预交费编号 = 123");

    auto* w = qobject_cast<frmYJFLR*>(open("frmYJFLR"));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("预交费录入"));
    QCOMPARE(child<DataCombo>(w, "DataCombo1")->currentText(), QString("东街一台区"));
    auto* grid = child<EditGrid>(w, "VS");
    // Two customers plus the heading row.
    QCOMPARE(grid->rows(), 3);
    QCOMPARE(grid->text(2, 1), QString("赵六"));
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString("0"));
    // The payment goes to the current row. Without this click it would go to the first customer.
    clickCell(grid, 2, 1);
    typeInto(w, "Text1", "100");
    child<QComboBox>(w, "Combo1")->setCurrentIndex(1);
    // The answer is queued before the click, because the click runs question, recording and
    // receipt before it returns.
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->shown.first().text, QString("本次收取100.00元，确信本次收费有效吗？"));

    QCOMPARE(dec("select 预交费余额 from yh_jbxx_yh where 用户编号 = '010010002'"), Decimal(120));
    // The raw stored form of 120 is compared here, once for each of the four bill rows: 20 + 100
    // in every one.
    QCOMPARE(text("select count(*) from yh_dbdf where 预交费余额 = 120000000"), QString("4"));
    QCOMPARE(dec("select 预交费余额 from yh_jbxx_yh where 用户编号 = '010010001'"), Decimal(0));
    QCOMPARE(text("select 用户编号 || 用户名称 || 交款方式 || 交费日期 || 收费员 from yh_yjfrj"),
             QString("010010002赵六支票2024-03-15张三"));
    QCOMPARE(dec("select 本次交费 from yh_yjfrj"), Decimal(100));
    QCOMPARE(dec("select 预交费余额 from yh_yjfrj"), Decimal(120));
    QCOMPARE(text("select count(*) from yh_yjfrj"), QString("1"));
    QCOMPARE(Documents::lastDocumentNumber(Sql::db(), Documents::Counter::Prepayment), Q_INT64_C(124));
    // Ready for the next payment: the list read again, standing on its first row.
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString("0"));
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(shown(grid, 2, 3), QString("120.00"));

    frmYJFSJ* r = w->receipt();
    QVERIFY(r);
    QTRY_VERIFY(r->isVisible());
    QCOMPARE(r->windowTitle(), QString("预交费收款收据"));
    const ReportView* g = r->grid();
    // The number is the counter value padded to eight digits, 124 giving 00000124. The amount
    // stands without trailing zeros, unlike the 100.00 in the question, and again in capitals in
    // Item15.
    const QList<QPair<QString, QString>> expected{
        {"Item0", "城关供电所预交费收款收据"}, {"Item1", "营业站名:东街营业站"}, {"Item2", "收款日期:2024年03月15日"},
        {"Item3", "№00000124"},               {"Item5", "010010002"},         {"Item7", "赵六"},
        {"Item9", "电费预交费"},               {"Item11", "100"},              {"Item13", "支票"},
        {"Item15", "壹佰元整"},                {"Item17", ""},                 {"Item19", "张三"},
        {"Item4", "用户编号"},                 {"Item16", "审核："}};
    for (const auto& [cell, caption] : expected) QCOMPARE(g->caption(cell), caption);

    click(r, "Command1"); // 预揽
    click(r, "Command2"); // 打印
    click(r, "Command2");
    QCOMPARE(m_printer->previews, 1);
    QCOMPARE(m_printer->prints, 2);
    for (const QString& file : m_printer->files) {
        // The text is read back from the PDF, which proves that the captions reached the page and
        // not just the window's grid.
        const QString t = pdfText(file);
        for (const QString& s : {QString("城关供电所预交费收款收据"), QString("№00000124"), QString("010010002"),
                                 QString("赵六"), QString("壹佰元整"), QString("收款日期:2024年03月15日")})
            QVERIFY2(t.contains(s), qPrintable(s + " not in " + t));
    }
    // Printing never takes another number.
    QCOMPARE(Documents::lastDocumentNumber(Sql::db(), Documents::Counter::Prepayment), Q_INT64_C(124));
    click(r, "Command4");
    // Closing takes effect through the event loop, so the check waits until receipt() turns null.
    QTRY_VERIFY(!w->receipt());

    // The next payment takes the next number.
    typeInto(w, "Text1", "12.3");
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    // No row was clicked this time: after the first payment the list stood on row 1 again, so the
    // 12.3 goes to 010010001, whose balance was 0.
    QCOMPARE(dec("select 预交费余额 from yh_jbxx_yh where 用户编号 = '010010001'"), Decimal::fromRaw(12300000));
    QVERIFY(w->receipt());
    QCOMPARE(w->receipt()->grid()->caption("Item3"), QString("№00000125"));
    QCOMPARE(w->receipt()->grid()->caption("Item11"), QString("12.3"));
}

void tst_prepayment_windows::paymentRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asked");    // the question comes and is answered No
    // Used where asked is false. When the question comes, paymentRefused expects the question's
    // own text instead.
    QTest::addColumn<QString>("message");
    QTest::newRow("No to the question") << "100" << true << "";
    QTest::newRow("minus inside") << "1-2" << false << "本次收取的金额不是有效的数字，请重新输入！";
    QTest::newRow("lone point") << "." << false << "本次收取的金额不是有效的数字，请重新输入！";
    // An empty amount is refused without any message.
    QTest::newRow("empty") << "" << false << "";
}

// A negative amount corrects an earlier payment: it is recorded without an
// error, the question names it with its sign, and the receipt writes it in
// capitals with the sign.
void tst_prepayment_windows::negativePaymentIsACorrection()
{
    customer("010010001", "王五", "100");
    billRow("01001000101", "", "0", "100");
    auto* w = qobject_cast<frmYJFLR*>(open("frmYJFLR"));
    QVERIFY(w);
    typeInto(w, "Text1", "-50");
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    // The question is the one prompt: a negative amount passes the number check that stops "1-2".
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("本次收取-50.00元，确信本次收费有效吗？"));
    // 100 - 50 = 50, while the journal keeps the amount with its sign.
    QCOMPARE(dec("select 预交费余额 from yh_jbxx_yh where 用户编号 = '010010001'"), Decimal(50));
    QCOMPARE(dec("select 本次交费 from yh_yjfrj"), Decimal(-50));
    frmYJFSJ* r = w->receipt();
    QVERIFY(r);
    QCOMPARE(r->grid()->caption("Item11"), QString("-50"));
    QCOMPARE(r->grid()->caption("Item15"), QString("负伍拾元整"));
    QCOMPARE(m_prompt->shown.size(), 1); // no "无效的数字"
}

void tst_prepayment_windows::paymentRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, asked);
    QFETCH(QString, message);
    customer("010010001", "王五", "20");
    billRow("01001000101", "", "0", "20");
    // Taken before the window opens, so the comparison also shows that opening it writes nothing.
    const QString before = state();
    QWidget* w = open("frmYJFLR");
    QVERIFY(w);
    typeInto(w, "Text1", typed);
    if (asked) m_prompt->answer(Answer::No);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), asked ? QString("本次收取100.00元，确信本次收费有效吗？") : message);
    QCOMPARE(state(), before);
    QVERIFY(!qobject_cast<frmYJFLR*>(w)->receipt());
}

// At load the list follows the district meter number, at a choice the
// customer number; a failed read is reported.
void tst_prepayment_windows::choosingADistrictListsItsCustomers()
{
    // The two customers of the second district are inserted in descending order, so the ascending
    // list expected below comes from sorting and not from the order of insertion.
    customer("010010001", "王五", "0");
    customer("010020002", "孙七", "0");
    customer("010020001", "周八", "5");
    QWidget* w = open("frmYJFLR");
    QVERIFY(w);
    auto* combo = child<DataCombo>(w, "DataCombo1");
    QCOMPARE(combo->count(), 2);
    combo->setCurrentIndex(1);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is sent by
    // hand to start the reading.
    emit combo->activated(1);
    auto* grid = child<EditGrid>(w, "VS");
    QTRY_COMPARE(grid->rows(), 3);
    QCOMPARE(grid->text(1, 0), QString("010020001"));
    QCOMPARE(shown(grid, 1, 3), QString("5.00"));
    QCOMPARE(grid->text(2, 1), QString("孙七"));

    // A list that cannot be read says so.
    Sql::exec("drop table yh_jbxx_yh");
    emit combo->activated(0);
    QCOMPARE(m_prompt->lastText(), QString("数据错误"));
    QCOMPARE(m_prompt->shown.last().title, QString("提示"));
}

void tst_prepayment_windows::settlementRunsOnce()
{
    customer("010010001", "王五", "500");
    billRow("01001000101", "", "120", "500");
    QWidget* w = open("frmYJFCZ");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("预交费冲帐 "));
    QCOMPARE(child<QLabel>(w, "Label1")->text(),
             QString("警告：预交费冲帐工作每月只能进行一次，在预交费冲帐之前应将所有电表抄完方可进行。"));

    // Cancel must leave everything as it was, including the month's flag; otherwise the run
    // confirmed next would be refused.
    const QString before = state();
    m_prompt->answer(Answer::Cancel);
    click(w, "cmdOk");
    m_prompt->verify();
    QCOMPARE(state(), before);

    m_prompt->answer(Answer::Ok);
    click(w, "cmdOk");
    m_prompt->verify();
    // The prompts are not cleared in between: one question was cancelled, one confirmed. A third
    // entry would be an unexpected message.
    QCOMPARE(m_prompt->shown.size(), 2); // only the question
    QCOMPARE(m_prompt->shown.last().title, QString("警告"));
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QString("预交费冲账完成！"));
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    // 500 - 120 = 380, in the master and in the bill's copy alike.
    QCOMPARE(dec("select 预交费余额 from yh_jbxx_yh"), Decimal(380));
    QCOMPARE(dec("select 预交费余额 from yh_dbdf"), Decimal(380));
    // The four columns are read as one text: 张三, 现金, then the flags 4 and 1, which were 2 and 0
    // before.
    QCOMPARE(text("select 收费员 || 付款方式 || 抄算标志 || 记账标志 from yh_dbdf"), QString("张三现金41"));

    const QString after = state();
    m_prompt->answer(Answer::Ok);
    click(w, "cmdOk");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), QString("本月预交费冲帐已经进行,如有疑问请于系统管理员联系"));
    QCOMPARE(m_prompt->shown.last().title, QString("警告"));
    // A second deduction would have brought 380 down to 260.
    QCOMPARE(state(), after);
}

// The month was closed on another workstation after the window opened: the
// payment is refused with nothing taken; the window goes on in the new
// period, and the payment typed again is stored.
void tst_prepayment_windows::paymentAfterTheMonthMovedOn()
{
    customer("010010001", "王五", "20");
    billRow("01001000101", "", "0", "20");
    QWidget* w = open("frmYJFLR");
    QVERIFY(w);
    {
        // The period changes through a second connection, so this session still holds 202403 when
        // the payment starts. The block ends the other workstation before that.
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = '202404'");
    }
    const QString before = state();
    typeInto(w, "Text1", "100");
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), PeriodGuard::changedSentence());
    QCOMPARE(state(), before);
    QVERIFY(!qobject_cast<frmYJFLR*>(w)->receipt());
    QCOMPARE(session().period().text(), QString("202404"));

    // The amount box still holds 100, so the click alone repeats the payment, now in period
    // 202404: 20 + 100 = 120.
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    QVERIFY(qobject_cast<frmYJFLR*>(w)->receipt());
    QCOMPARE(dec("select 预交费余额 from yh_jbxx_yh"), Decimal(120));
}

void tst_prepayment_windows::settlementAfterTheMonthMovedOn()
{
    customer("010010001", "王五", "500");
    billRow("01001000101", "", "120", "500");
    QWidget* w = open("frmYJFCZ");
    QVERIFY(w);
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = '202404'");
    }
    // Taken after the month moved, so whatever differs later would be the settlement's doing.
    const QString before = state();
    m_prompt->answer(Answer::Ok);
    click(w, "cmdOk");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), PeriodGuard::changedSentence());
    QCOMPARE(state(), before);
    QCOMPARE(session().period().text(), QString("202404"));
}

void tst_prepayment_windows::failedSettlementIsReportedAndTakenBack()
{
    customer("010010001", "王五", "500");
    billRow("01001000101", "", "120", "500");
    QWidget* w = open("frmYJFCZ");
    QVERIFY(w);
    // The table goes after the window is open, so the settlement itself meets the database error.
    Sql::exec("drop table yh_dbfp");
    // state() reads yh_dbfp, which no longer exists here, so this case compares its own selection:
    // both balances, the bill's flags and the month's flag.
    const auto kept = [] {
        return text("select 预交费余额 from yh_jbxx_yh") + "|" + text("select 预交费余额 from yh_dbdf") + "|" +
               text("select 抄算标志 || '' || 记账标志 from yh_dbdf") + "|" + text("select 预交费冲账 from zd_gds");
    };
    const QString before = kept();
    m_prompt->answer(Answer::Ok);
    click(w, "cmdOk");
    m_prompt->verify();
    QVERIFY(m_prompt->lastText().startsWith("错误"));
    QCOMPARE(m_prompt->shown.last().title, QString("提示"));
    QVERIFY(!m_prompt->shown.last().detail.isEmpty());
    QCOMPARE(kept(), before);
    // Comparing two readings shows that they agree; this names the value itself, still the 2 from
    // before settlement.
    QCOMPARE(text("select 抄算标志 from yh_dbdf"), QString("2"));
    QVERIFY(child<QLabel>(w, "Label2")->text().isEmpty());
}

// Refused before the settlement; afterwards two customers to a line, a
// balance equal to the alarm value listed and one above it not.
void tst_prepayment_windows::lowBalanceReport()
{
    // The alarm value lies at 10: a balance of 10 is listed and 10.01 is not. The first customer's
    // two segments must become one entry, with the bills added, 40 + 45.5 = 85.5, and the balance
    // of 10 taken once rather than summed to 20.
    customer("010010001", "王五", "10");
    billRow("01001000101", "平", "40", "10");
    billRow("01001000101", "峰", "45.5", "10");
    customer("010010002", "赵六", "3");
    billRow("01001000201", "", "12", "3");
    customer("010010003", "孙七", "10.01");
    billRow("01001000301", "", "12", "10.01");
    customer("010020001", "周八", "0.5");
    billRow("01002000101", "", "0", "0.5");

    auto* w = qobject_cast<ReportForm*>(open("repYJFYC"));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("预交费异常报表"));
    const ReportView* g = w->grid();
    QCOMPARE(g->caption("bm"), QString("城关供电所2024年03月预交费异常表"));
    QCOMPARE(g->caption("rq"), QString("填报日期： 2024年03月15日"));
    QCOMPARE(g->caption("dw"), QString("城关供电所"));

    click(w, "cmdexe");
    QCOMPARE(m_prompt->lastText(), QString("本月没有进行预交费冲帐，请先进行预交费冲帐。"));
    // A refused report keeps a single blank row.
    QCOMPARE(g->RowCount(), 1);
    QCOMPARE(g->cellText(0, 0), QString());

    // The flag is set directly instead of running the settlement, which would deduct the bills and
    // change the balances chosen above.
    Sql::exec("update zd_gds set 预交费冲账 = 1");
    m_prompt->clear();
    click(w, "cmdexe");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(g->caption("dw"), QString("营业站名称：东街营业站"));
    QCOMPARE(g->RowCount(), 2);
    // Four cells to a customer: number without the station's two digits, name, bill, balance. The
    // name is the one in the bill row, 用户010010001 and not 王五.
    const QStringList first{"0010001", "用户010010001", "85.5", "10", "0010002", "用户010010002", "12", "3"};
    // 010010003 is left out with its 10.01, so 010020001 opens the second line and the right half
    // stays blank.
    const QStringList second{"0020001", "用户010020001", "0", "0.5", "", "", "", ""};
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(g->cellText(0, c), first[c]);
        QCOMPARE(g->cellText(1, c), second[c]);
    }

    // A balance of exactly 0 is not listed, though it lies below the alarm value, so the report
    // finds nothing and goes back to one blank row.
    Sql::exec("update yh_dbdf set 预交费余额 = 0");
    click(w, "cmdexe");
    QCOMPARE(m_prompt->lastText(), QString("没有本月数据"));
    QCOMPARE(g->RowCount(), 1);
    QCOMPARE(g->cellText(0, 0), QString());
}

void tst_prepayment_windows::noPrinterPrintsNothing()
{
    // Overrides the printer that init installed. The payment must still be recorded and its
    // receipt shown.
    m_printer->printerInstalled = false;
    customer("010010001", "王五", "0");
    auto* w = qobject_cast<frmYJFLR*>(open("frmYJFLR"));
    QVERIFY(w);
    typeInto(w, "Text1", "100");
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    QVERIFY(w->receipt());
    // Previews need no printer; printing is refused and prints nothing.
    m_prompt->clear();
    click(w->receipt(), "Command1");
    QVERIFY(m_prompt->shown.isEmpty());
    click(w->receipt(), "Command2");
    QCOMPARE(m_prompt->lastText(), QString("请安装打印机程序"));
    QCOMPARE(m_prompt->shown.last().title, QString("提示"));
    // Opened directly rather than through open(), which would log in a second time.
    frmMain::instance()->openWindow("repYJFYC");
    QWidget* report = Shell::currentChildForm().data();
    QVERIFY(report && report->objectName() == "repYJFYC");
    m_prompt->clear();
    click(report, "cmdprintview");
    QVERIFY(m_prompt->shown.isEmpty());
    click(report, "cmdprint");
    QCOMPARE(m_prompt->lastText(), QString("请安装打印机程序"));
    // One preview from the receipt and one from the report.
    QCOMPARE(m_printer->previews, 2);
    QCOMPARE(m_printer->prints + m_printer->dialogs, 0);
    QCOMPARE(m_printer->dialogs, 0);
}

// The payment's step fails with a database error after its first reading
// row: no receipt is shown or printed, nothing is kept, no number is used.
void tst_prepayment_windows::aFailedRecordingPrintsNoReceipt()
{
    customer("010010001", "王五", "20");
    billRow("01001000101", "平", "0", "20");
    billRow("01001000101", "峰", "0", "20");
    // Updates fail for the 峰 row alone, while the 平 row can be written, so the recording breaks
    // off with work to take back.
    failUpdatesOf(Sql::db(), "yh_dbdf", "old.峰平谷 = '峰'");
    const QString before = state();
    auto* w = qobject_cast<frmYJFLR*>(open("frmYJFLR"));
    QVERIFY(w);
    typeInto(w, "Text1", "100");
    m_prompt->answer(Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    // The question, then at least one message about the failure.
    QVERIFY(m_prompt->shown.size() >= 2);
    QVERIFY(!w->receipt());
    QCOMPARE(m_printer->prints + m_printer->previews, 0);
    QCOMPARE(state(), before);
    // init sets no counter, so 0 means that no number was ever taken.
    QCOMPARE(Documents::lastDocumentNumber(Sql::db(), Documents::Counter::Prepayment), Q_INT64_C(0));
}

// The class is declared in a .cpp, so its moc output has to be included below the class for the
// test slots to be found.
QTEST_MAIN(tst_prepayment_windows)
#include "tst_prepayment_windows.moc"
