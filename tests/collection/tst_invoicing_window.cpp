// 收缴当期电费 driven as the cashier drives it: search by district, number
// or name, then 打印 on a PDF printer (or with no printer at all).
#include "BillFace.h"
#include "Clock.h"
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "DocumentNumbers.h"
#include "InvoiceLogic.h"
#include "PeriodGuard.h"
#include "PrepaymentLogic.h"
#include "Printing.h"
#include "Session.h"
#include "Recordset.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmDFSQ.h"
#include "frmMain.h"
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include "CustomerNumbers.h"
#include <QRegularExpression>

namespace {
const QString kPeriod = QStringLiteral("202403");

// A charged reading row and its bill line.
void bill(const QString& meter, const QString& segment, const QString& name, int state, const char* total)
{
    const int paid = state == 4 ? 1 : 0;
    const QString cashier = paid ? QStringLiteral("预交费") : QString();
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "用户名称", "电价号", "抄算标志", "记账标志", "收费员", "电费合计"},
              {meter, segment, kPeriod, name, "21", state, paid, cashier, total});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "营业期", "用户名称", "抄算标志", "记账标志", "收费员", "项目1", "金额1",
                          "合计金额", "起始日期", "截止日期"},
              {meter, segment, kPeriod, name, state, paid, cashier, "电度电费", total, total, "2024-02-20", "2024-03-20"});
}

int pdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(20000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QList<QVariantList> lines(const QString& where = QStringLiteral("1 = 1"))
{
    return Sql::rows(Sql::db(),
                     QStringLiteral("select 电表编号, 峰平谷, 抄算标志, 记账标志, 发票编号, 付款方式, 收费员 from yh_dbfp "
                                    "where %1 order by 电表编号, 峰平谷")
                         .arg(where));
}
QList<QVariantList> rows(const QString& where = QStringLiteral("1 = 1"))
{
    return Sql::rows(Sql::db(),
                     QStringLiteral("select 电表编号, 峰平谷, 抄算标志, 记账标志, 开票员, 付款方式 from yh_dbdf "
                                    "where %1 order by 电表编号, 峰平谷")
                         .arg(where));
}
qint64 lastNumber() { return Documents::lastDocumentNumber(Sql::db(), Documents::Counter::Invoice); }

// A printer that takes `pages` pages and refuses the next; with -1 the job
// cannot start at all (its file cannot be written).
class BrokenPrinter : public PdfPrinterService {
public:
    BrokenPrinter(const QString& folder, int pages) : PdfPrinterService(folder), m_pages(pages) {}
    void printDocument(QPrinter& printer, const PaintDocument& paint) override
    {
        m_taken = 1;
        if (m_pages < 0) {
            printer.setOutputFileName(QStringLiteral("/nonexistent-folder/print.pdf"));
            paint(&printer);
            return;
        }
        PdfPrinterService::printDocument(printer, paint);
    }
    bool newPage(QPrinter& printer) override { return m_taken++ < m_pages && PdfPrinterService::newPage(printer); }

private:
    int m_pages, m_taken = 0;
};
}

class tst_invoicing_window : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensForTheNumberAndAnswersItsOwnAccessKeys();
    void districtPrintsOnePagePerLineAndCollects();
    void noPrinterChangesNothing();
    void nameSearchPrintsTheCustomerOnTheFace();
    void numberSearchFindsOnlyLinesToInvoice();
    void aPrinterFailureKeepsOnlyThePagesPrinted_data();
    void aPrinterFailureKeepsOnlyThePagesPrinted();
    void linesDealtWithElsewhereAreNamedAndNotPrinted();
    void printAfterTheMonthMovedOn_data();
    void printAfterTheMonthMovedOn();
    void sharedShortNumberInvoicesTheChosenCustomer();
    void aDistrictRunIsKeptWholeOrNotAtAll_data();
    void aDistrictRunIsKeptWholeOrNotAtAll();
    void anotherCounterDoesNotWaitForASlowPrinter_data();
    void anotherCounterDoesNotWaitForASlowPrinter();
    void aFailedStepPrintsNothing_data();
    void aFailedStepPrintsNothing();

private:
    frmDFSQ* open();
    // Opened with the lines of district 01001 (4) or of customer 0010001 (3) listed.
    frmDFSQ* openListed(bool district);
};

void tst_invoicing_window::init()
{
    startCase(QDateTime(QDate(2024, 3, 25), QTime(9, 30)), {.printer = true});
    insertOffice("D1", "城关供电所", kPeriod);
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "东关", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "西关", "01"});
    Sql::exec("update pjbh set 发票编号 = 100");
    // District 01001: a time-of-use customer, a settled customer, an invoiced one, one not charged.
    bill("01001000101", "平", "张三", 2, "30");
    bill("01001000101", "峰", "张三", 2, "20");
    bill("01001000101", "谷", "张三", 2, "10");
    bill("01001000201", "", "张大", 4, "15.5");
    bill("01001000301", "", "王五", 3, "40");
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "用户名称", "电价号", "抄算标志"},
              {"01001000102", "", kPeriod, "张三", "0", 1});
    // District 01002.
    bill("01002000101", "", "赵六", 2, "25");
}

void tst_invoicing_window::cleanup()
{
    endCase();
}

frmDFSQ* tst_invoicing_window::open()
{
    frmMain* main = loginAs(QStringLiteral("收费员甲"), QStringLiteral("s"));
    m_prompt->clear();
    main->openWindow(QStringLiteral("frmDFSQ"));
    auto* w = qobject_cast<frmDFSQ*>(Shell::currentChildForm().data());
    if (!w) qWarning("frmDFSQ did not open");
    return w;
}

frmDFSQ* tst_invoicing_window::openListed(bool district)
{
    frmDFSQ* w = open();
    if (!w) return nullptr;
    if (district) {
        auto* combo = child<QComboBox>(w, "DataCombo1");
        combo->setCurrentIndex(combo->findData("01001"));
        emit combo->activated(combo->currentIndex());
    } else {
        typeInto(w, "txtid", "0010001");
        click(w, "cmdkp");
    }
    if (w->list()->recordCount() != (district ? 4 : 3)) {
        qWarning("the lines were not listed");
        return nullptr;
    }
    return w;
}

// The cashier types the customer's number as the window opens; Alt and a
// letter of the window's own buttons presses them before the main window's
// menus of that letter (关闭(&C) over 用电监察(&C)), and a letter the window
// does not use stays the menus'.
void tst_invoicing_window::opensForTheNumberAndAnswersItsOwnAccessKeys()
{
    frmDFSQ* w = open();
    QVERIFY(w);
    QApplication::setActiveWindow(frmMain::existing());
    auto* number = child<QLineEdit>(w, "txtid");
    QCOMPARE(QApplication::focusWidget(), number);
    QTest::keyClicks(QApplication::focusWidget(), "0010001");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->list()->recordCount(), 3);

    // 帮助(&H): the window's button, not the 帮助(&H) menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(w, "cmdhelp"));
    // 电费管理(&D): no button of the window has the letter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("电费管理(&D)"));
    menu->close();
    // Back in the window: 关闭(&C) closes it; the 用电监察(&C) menu stays shut.
    QTest::mouseClick(number, Qt::LeftButton);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(QApplication::focusWidget(), number);
    QPointer<frmDFSQ> shown = w;
    QTest::keyClick(number, Qt::Key_C, Qt::AltModifier);
    QVERIFY(!QApplication::activePopupWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!shown);
}

void tst_invoicing_window::districtPrintsOnePagePerLineAndCollects()
{
    frmDFSQ* w = open();
    QVERIFY(w);
    QVERIFY(child<QRadioButton>(w, "Option2")->isChecked());
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
    auto* combo = child<QComboBox>(w, "DataCombo1");
    combo->setCurrentIndex(combo->findData("01001"));
    emit combo->activated(combo->currentIndex());
    QVERIFY(child<QRadioButton>(w, "Option1")->isChecked());
    QCOMPARE(w->list()->recordCount(), 4); // the invoiced line and the row without a line are not listed
    // The settled line carries its stamp when it is on the face.
    click(w, "cmdlast");
    QCOMPARE(w->list()->value("电表编号").toString(), QStringLiteral("01001000201"));
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("已冲账"));
    click(w, "cmdfirst");
    QCOMPARE(child<QLabel>(w, "Label1")->text(), QString());

    click(w, "cmdDY");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(m_printer->prints, 1);
    QCOMPARE(m_printer->dialogs, 0);
    QCOMPARE(pdfPages(m_printer->files.last()), 4);
    const QString text = pdfText(m_printer->files.last());
    QVERIFY2(text.contains(QStringLiteral("15.50")) && text.contains(QStringLiteral("张大")), qPrintable(text));
    QCOMPARE(lastNumber(), 104);
    // One number per line, in list order; every billed row and line invoiced and paid.
    const QList<QVariantList> l = lines(QStringLiteral("substr(电表编号, 1, 5) = '01001' and 抄算标志 = 3"));
    QCOMPARE(l.size(), 5);
    QStringList numbers;
    for (const QVariantList& r : l) {
        QCOMPARE(r.value(3).toInt(), r.value(0).toString() == u"01001000301" ? 0 : 1);
        numbers << r.value(4).toString();
    }
    // 01001000101 峰/平/谷 (the list's order), 01001000201, and the line invoiced before.
    QCOMPARE(numbers, (QStringList{"101", "102", "103", "104", ""}));
    QCOMPARE(l.value(0).value(5).toString(), QStringLiteral("现金"));
    QCOMPARE(l.value(0).value(6).toString(), QStringLiteral("收费员甲"));
    QCOMPARE(l.value(3).value(6).toString(), QStringLiteral("预交费")); // settled: not paid again
    for (const QVariantList& r : rows(QStringLiteral("电表编号 in ('01001000101', '01001000201')"))) {
        QCOMPARE(r.value(2).toInt(), 3);
        QCOMPARE(r.value(3).toInt(), 1);
        QCOMPARE(r.value(4).toString(), QStringLiteral("收费员甲"));
    }
    // The row without a line stays as it was; the other district is untouched.
    QCOMPARE(rows(QStringLiteral("电表编号 = '01001000102'")).value(0).value(2).toInt(), 1);
    QCOMPARE(lines(QStringLiteral("电表编号 = '01002000101'")).value(0).value(2).toInt(), 2);
    QCOMPARE(w->list()->recordCount(), 0);
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
}

void tst_invoicing_window::noPrinterChangesNothing()
{
    m_printer->printerInstalled = false;
    frmDFSQ* w = open();
    QVERIFY(w);
    typeInto(w, "txtid", "0010001");
    click(w, "cmdkp");
    QCOMPARE(w->list()->recordCount(), 3);
    QVERIFY(child<QPushButton>(w, "cmdDY")->isEnabled());
    const QList<QVariantList> before = lines();
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("请安装打印机驱动程序后重试,谢谢"));
    QCOMPARE(m_prompt->shown.last().title, QStringLiteral("提示"));
    QCOMPARE(m_printer->prints, 0);
    QCOMPARE(lastNumber(), 100);
    QCOMPARE(lines(), before);
    QVERIFY(child<QLineEdit>(w, "txtid")->text().isEmpty());
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
}

void tst_invoicing_window::nameSearchPrintsTheCustomerOnTheFace()
{
    frmDFSQ* w = open();
    QVERIFY(w);
    QTest::mouseClick(child<QLineEdit>(w, "txtname"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(w, "Option3")->isChecked());
    typeInto(w, "txtname", "张");
    QTest::keyClick(child<QLineEdit>(w, "txtname"), Qt::Key_Return);
    QCOMPARE(m_prompt->lastText(), QStringLiteral("数据库中存在4个张请通过翻页按钮确定您要打印的用户!"));
    click(w, "cmdlast"); // 张大, settled
    QCOMPARE(w->face()->caption(0), QStringLiteral("张大"));
    child<QRadioButton>(w, "Option7")->setChecked(true); // 走收
    child<QRadioButton>(w, "Option5")->setChecked(true); // 支票
    click(w, "cmdDY");
    QCOMPARE(pdfPages(m_printer->files.last()), 1);
    QCOMPARE(lastNumber(), 101);
    QCOMPARE(lines(QStringLiteral("电表编号 = '01001000201'")).value(0).value(2).toInt(), 3);
    QCOMPARE(lines(QStringLiteral("电表编号 = '01001000101' and 抄算标志 = 2")).size(), 3);

    // 走收 with a calculated line: invoiced, not paid.
    typeInto(w, "txtid", "0020001");
    child<QRadioButton>(w, "Option2")->setChecked(true);
    click(w, "cmdkp");
    click(w, "cmdDY");
    const QVariantList l = lines(QStringLiteral("电表编号 = '01002000101'")).value(0);
    QCOMPARE(l.value(2).toInt(), 3);
    QCOMPARE(l.value(3).toInt(), 0);
    QCOMPARE(l.value(4).toString(), QStringLiteral("102"));
    QCOMPARE(rows(QStringLiteral("电表编号 = '01002000101'")).value(0).value(3).toInt(), 0);
}

void tst_invoicing_window::numberSearchFindsOnlyLinesToInvoice()
{
    frmDFSQ* w = open();
    QVERIFY(w);
    typeInto(w, "txtid", "0010003"); // invoiced already
    click(w, "cmdkp");
    QCOMPARE(m_prompt->lastText(), CustomerNumbers::kAlreadyInvoiced);
    QCOMPARE(w->face()->caption(0), QString());
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
    QCOMPARE(child<QLineEdit>(w, "txtid")->maxLength(), 9);
    // A customer with rows but no bill line yet, and one that is nowhere.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010007", "孙七"});
    typeInto(w, "txtid", "010010007");
    click(w, "cmdkp");
    QCOMPARE(m_prompt->lastText(), CustomerNumbers::kNotCalculated);
    typeInto(w, "txtid", "0010009");
    click(w, "cmdkp");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("用户不存在或已开票！"));
}

void tst_invoicing_window::sharedShortNumberInvoicesTheChosenCustomer()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    bill("02001000101", "", "南张三", 2, "12");
    frmDFSQ* w = open();
    QVERIFY(w);
    m_prompt->answerChoice(1);
    typeInto(w, "txtid", "0010001");
    click(w, "cmdkp");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(m_prompt->choiceRequests.first().rows.size(), 2);
    QCOMPARE(m_prompt->choiceRequests.first().rows[1].mid(0, 3), (QStringList{"南关站", "020010001", "南张三"}));
    click(w, "cmdDY");
    QCOMPARE(lines("电表编号 = '02001000101'").value(0).value(2).toInt(), 3);
    // 张三's three lines of the same short number stay to invoice.
    QCOMPARE(lines("电表编号 = '01001000101' and 抄算标志 = 2").size(), 3);
}

// Another workstation works on the listed bills before 打印: one settled
// from prepayment, one invoiced, one's amount changed to 120.00. Only the
// untouched bill is printed; the others are named and the list shows them as
// they now stand. Printed again, the paper says what the database records.
void tst_invoicing_window::linesDealtWithElsewhereAreNamedAndNotPrinted()
{
    frmDFSQ* w = open();
    QVERIFY(w);
    auto* combo = child<QComboBox>(w, "DataCombo1");
    combo->setCurrentIndex(combo->findData("01001"));
    emit combo->activated(combo->currentIndex());
    QCOMPARE(w->list()->recordCount(), 4);
    {
        OtherWorkstation other;
        const auto both = [&](const QString& set, const QString& segment) {
            for (const char* t : {"yh_dbfp", "yh_dbdf"})
                Sql::exec(other.db(), QStringLiteral("update %1 set %2 where 电表编号 = '01001000101' and 峰平谷 = ?")
                                          .arg(QString::fromLatin1(t), set),
                          {segment});
        };
        both(QStringLiteral("抄算标志 = 4, 记账标志 = 1, 收费员 = '预交费'"), QStringLiteral("平"));
        both(QStringLiteral("抄算标志 = 3"), QStringLiteral("谷"));
        Sql::exec(other.db(), "update yh_dbfp set 发票编号 = '99' where 峰平谷 = '谷'");
        Sql::exec(other.db(), "update yh_dbfp set 金额1 = ?, 合计金额 = ? where 峰平谷 = '峰'",
                  {Decimal(120).toVariant(), Decimal(120).toVariant()});
    }
    click(w, "cmdDY");
    QCOMPARE(m_prompt->shown.size(), 1);
    const QString told = m_prompt->lastText();
    QVERIFY2(told.contains(QStringLiteral("已在其他工作站")) && told.contains(QStringLiteral("张三（01001000101 平）"))
                 && told.contains(QStringLiteral("张三（01001000101 谷）")),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("已经改变")) && told.contains(QStringLiteral("张三（01001000101 峰）")),
             qPrintable(told));
    QCOMPARE(pdfPages(m_printer->files.last()), 1);
    QVERIFY(pdfText(m_printer->files.last()).contains(QStringLiteral("张大")));
    QCOMPARE(lastNumber(), 101);
    QCOMPARE(lines(QStringLiteral("峰平谷 in ('平', '峰')")).value(0).value(2).toInt(), 2); // 峰: not invoiced
    QCOMPARE(lines(QStringLiteral("峰平谷 = '谷'")).value(0).value(4).toString(), QStringLiteral("99"));

    // The list as it now stands: the settled bill and the changed one.
    QCOMPARE(w->list()->recordCount(), 2);
    click(w, "cmdDY");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(pdfPages(m_printer->files.last()), 2);
    const QString paper = pdfText(m_printer->files.last());
    QVERIFY2(paper.contains(QStringLiteral("120.00")) && paper.contains(QStringLiteral("壹佰贰拾元整")), qPrintable(paper));
    // The amount as listed (20.00) is printed nowhere.
    QCOMPARE(paper.count(QStringLiteral("20.00")), paper.count(QStringLiteral("120.00")));
    const QVariantList peak = Sql::rows(Sql::db(), "select 合计金额, 抄算标志, 记账标志, 发票编号 from yh_dbfp where 峰平谷 = '峰'")
                                  .value(0);
    QCOMPARE(Decimal::fromStored(peak.value(0)), Decimal(120));
    QCOMPARE(peak.value(1).toInt(), 3);
    QCOMPARE(peak.value(2).toInt(), 1);
    // The settled bill is invoiced as settled: not paid again.
    QCOMPARE(lines(QStringLiteral("峰平谷 = '平'")).value(0).value(6).toString(), QStringLiteral("预交费"));
}

// The month was closed on another workstation after the list was read:
// nothing is invoiced or numbered, the cashier is told, and the window goes
// on in the new period.
void tst_invoicing_window::printAfterTheMonthMovedOn_data()
{
    QTest::addColumn<bool>("district");
    QTest::newRow("a customer's invoices") << false;
    QTest::newRow("a district's print run") << true;
}

void tst_invoicing_window::printAfterTheMonthMovedOn()
{
    QFETCH(bool, district);
    frmDFSQ* w = openListed(district);
    QVERIFY(w);
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = '202404'");
    }
    const QList<QVariantList> before = lines();
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), PeriodGuard::changedSentence());
    QCOMPARE(lines(), before);
    QCOMPARE(lastNumber(), 100);
    QCOMPARE(session().period().text(), QStringLiteral("202404"));
}

void tst_invoicing_window::aPrinterFailureKeepsOnlyThePagesPrinted_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("numbers"); // of the three time-of-use lines
    QTest::newRow("the job does not start") << -1 << "发票没有送到打印机，没有开票，也没有收费。"
                                            << QStringList{"", "", ""};
    QTest::newRow("the second page fails") << 1 << "打印机出错，只有发票101已打印并入账，其余电费没有开票。"
                                           << QStringList{"101", "", ""};
}

// The customer's three time-of-use lines go to a printer that fails: the
// invoices are kept before the job, and those whose pages did not come out
// are taken back: their lines are not invoiced or paid, their numbers stand
// on voided copies. The cashier is told which were printed.
void tst_invoicing_window::aPrinterFailureKeepsOnlyThePagesPrinted()
{
    QFETCH(int, pages);
    QFETCH(QString, message);
    QFETCH(QStringList, numbers);
    BrokenPrinter printer(m_out->path(), pages);
    Printing::setService(&printer);
    frmDFSQ* w = open();
    QVERIFY(w);
    typeInto(w, "txtid", "0010001");
    click(w, "cmdkp");
    QCOMPARE(w->list()->recordCount(), 3);
    click(w, "cmdDY");
    Printing::setService(m_printer.get());
    QCOMPARE(m_prompt->lastText(), message);
    // In the order of the list, which printed its first line first.
    QStringList got;
    for (const QVariantList& l : lines("电表编号 = '01001000101'")) got << l[4].toString();
    QCOMPARE(got, numbers);
    const int kept = int(numbers.size() - numbers.count(QString()));
    QCOMPARE(lastNumber(), 103);
    QCOMPARE(rows("电表编号 = '01001000101' and 记账标志 = 1").size(), kept);
    QCOMPARE(rows("电表编号 = '01001000101' and 抄算标志 = 2 and 开票员 = ''").size() + kept, 3);
    QCOMPARE(Sql::rows(Sql::db(), "select 发票编号 from yh_zffp order by 发票编号").size(), 3 - kept);
    if (kept > 0) QCOMPARE(pdfPages(printer.files.last()), kept);
}

void tst_invoicing_window::aDistrictRunIsKeptWholeOrNotAtAll_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("the job does not start") << -1;
    QTest::newRow("the first page only") << 1;
    QTest::newRow("all but the last page") << 3;
}

// A district's four invoices go to a printer that fails somewhere in the
// job: the job is given up, and all four are taken back (not invoiced or
// paid, their numbers on voided copies); the list stays for another try,
// which prints and keeps all four under the next numbers.
void tst_invoicing_window::aDistrictRunIsKeptWholeOrNotAtAll()
{
    QFETCH(int, pages);
    BrokenPrinter printer(m_out->path(), pages);
    Printing::setService(&printer);
    frmDFSQ* w = open();
    QVERIFY(w);
    auto* combo = child<QComboBox>(w, "DataCombo1");
    combo->setCurrentIndex(combo->findData("01001"));
    emit combo->activated(combo->currentIndex());
    QCOMPARE(w->list()->recordCount(), 4);
    const QList<QVariantList> before = lines();
    const QList<QVariantList> rowsBefore = rows();
    click(w, "cmdDY");
    Printing::setService(m_printer.get());
    QCOMPARE(m_prompt->lastText(), QStringLiteral("发票没有送到打印机，没有开票，也没有收费。"));
    QCOMPARE(lines(), before);
    QCOMPARE(rows(), rowsBefore);
    QCOMPARE(lastNumber(), 104);
    QCOMPARE(Sql::rows(Sql::db(), "select 发票编号 from yh_zffp order by 发票编号"),
             (QList<QVariantList>{{"101"}, {"102"}, {"103"}, {"104"}}));
    // Nothing of the job came out.
    for (const QString& f : printer.files) QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
    QCOMPARE(w->list()->recordCount(), 4);

    click(w, "cmdDY");
    QCOMPARE(pdfPages(m_printer->files.last()), 4);
    QCOMPARE(lastNumber(), 108);
    QCOMPARE(lines(QStringLiteral("substr(电表编号, 1, 5) = '01001' and 抄算标志 = 3 and 发票编号 in ('105', '106', '107', '108')")).size(), 4);
    QCOMPARE(w->list()->recordCount(), 0);
}

// The customer's three invoices go to a printer that holds their pages
// until another workstation has invoiced another customer at its counter,
// or taken a prepayment of this customer: the other never waits for a lock
// of this job, and both are kept.
void tst_invoicing_window::anotherCounterDoesNotWaitForASlowPrinter_data()
{
    QTest::addColumn<bool>("prepayment");
    QTest::newRow("a counter invoice") << false;
    QTest::newRow("a prepayment of the same customer") << true;
}

void tst_invoicing_window::anotherCounterDoesNotWaitForASlowPrinter()
{
    QFETCH(bool, prepayment);
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "预交费余额"}, {"010010001", "张三", "0"});
    std::optional<QString> theirs;
    qint64 receipt = 0;
    SlowPrinter printer(m_out->path(), *m_db, [&](QSqlDatabase odb) {
        if (prepayment) {
            receipt = Prepayment::RecordPrepayment(odb, {CustomerNumber::fromStored(u"010010001"), Decimal(50), "现金", "收费员乙", Clock::today(), Period::fromText(kPeriod)})
                          .receiptNumber;
        } else {
            Invoicing::InvoiceRequest r;
            r.period = Period::fromText(kPeriod);
            r.meter = MeterNumber::fromStored(u"01002000101");
            r.operatorName = "收费员乙";
            r.today = Clock::today();
            r.openedFor = Period::fromText(kPeriod);
            theirs = Invoicing::invoiceLine(odb, r);
        }
    });
    Printing::setService(&printer);
    frmDFSQ* w = open();
    QVERIFY(w);
    typeInto(w, "txtid", "0010001");
    click(w, "cmdkp");
    QCOMPARE(w->list()->recordCount(), 3);
    click(w, "cmdDY");
    Printing::setService(m_printer.get());
    QCOMPARE(printer.finish(), QString());
    QVERIFY(printer.held);
    QVERIFY2(!printer.otherWaited, "the other workstation waited for this printer's job");
    QCOMPARE(pdfPages(printer.files.last()), 3);
    QCOMPARE(lines("电表编号 = '01001000101' and 抄算标志 = 3 and 记账标志 = 1").size(), 3);
    if (prepayment) {
        QCOMPARE(receipt, 1);
        QCOMPARE(Sql::rows(Sql::db(), "select 收据编号 from yh_yjfrj").size(), 1);
        QCOMPARE(lastNumber(), 103);
    } else {
        QCOMPARE(theirs, std::optional<QString>("104"));
        QCOMPARE(lines("电表编号 = '01002000101'").value(0).value(4).toString(), QStringLiteral("104"));
    }
}

// A step that records the job's invoices fails with a database error after
// its first line: nothing is printed and nothing is kept.
void tst_invoicing_window::aFailedStepPrintsNothing_data()
{
    QTest::addColumn<bool>("district");
    QTest::newRow("a customer's invoices") << false;
    QTest::newRow("a district's print run") << true;
}

void tst_invoicing_window::aFailedStepPrintsNothing()
{
    QFETCH(bool, district);
    frmDFSQ* w = openListed(district);
    QVERIFY(w);
    // The second line listed (峰 平 谷) cannot be written.
    failUpdatesOf(Sql::db(), "yh_dbfp", "old.电表编号 = '01001000101' and old.峰平谷 = '平'");
    const QList<QVariantList> before = lines();
    const QList<QVariantList> rowsBefore = rows();
    m_prompt->clear();
    click(w, "cmdDY");
    QCOMPARE(m_printer->prints, 0);
    QCOMPARE(m_printer->files, QStringList());
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(lines(), before);
    QCOMPARE(rows(), rowsBefore);
    QCOMPARE(lastNumber(), 100);
}

QTEST_MAIN(tst_invoicing_window)
#include "tst_invoicing_window.moc"
