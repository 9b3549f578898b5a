// The service application window and its fee receipt, driven as the
// connection clerk drives them; printing goes to PDF files.
#include "Clock.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "Printing.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include "frmTFSJ.h"
#include "frmYKBZ.h"
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

// Drives the application window through its named widgets and compares, step by step, what the
// window shows, what yk_yhsq holds and what m_prompt and m_printer recorded. Before each test
// init() fixes the clock and seeds one office with two stations; open() then logs in and hands
// over the window. Rows that a test wants in the tree from the start are inserted before open().
// Captions and messages are compared word for word, so a changed wording fails here too.
class tst_applications_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newApplicationSavedAndReceiptPrinted();
    void numberTakenMeanwhileMovesOn();
    void failedSaveStaysInEditMode();
    void newApplicationDatesStartToday();
    void undoAndDelete();
    void noPrinterOnlyTellsSo();
    void nameSearchTakesWildcardsLiterally();

private:
    frmYKBZ* open();
};

namespace {
QString box(QObject* w, const QString& name) { return child<QLineEdit>(w, name)->text(); }
// A null column and an empty one both come back as text equal to "", so a comparison with "" does
// not tell them apart.
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString(); }
int count(const QString& sql) { return GetScalar(sql).toInt(); }
} // namespace

void tst_applications_windows::init()
{
    // The dates expected below come from this fixed clock: the saved 申请日期 is 2024-03-15 and the
    // receipt reads 2024年03月15日.
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)), {.printer = true});
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关供电所", "202403"});
    // The station number returns in the keys: station 01 has the tree node z01 and its first
    // application is A010000001, while station 02 starts its own count with A020000001.
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "东街营业站"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "西街营业站"});
}

void tst_applications_windows::cleanup()
{
    endCase();
}

// Returns null, with only a warning in the log, when the current child form is not a frmYKBZ.
// QVERIFY cannot be used here because it leaves the function without a value.
frmYKBZ* tst_applications_windows::open()
{
    loginAs("张三", "b");
    // Drops what was recorded up to the login, so a later check that nothing was shown covers only
    // the opening of the window and the steps after it.
    m_prompt->clear();
    frmMain::instance()->openWindow("frmYKBZ");
    auto* w = qobject_cast<frmYKBZ*>(Shell::currentChildForm().data());
    if (!w) qWarning("frmYKBZ did not open");
    return w;
}

void tst_applications_windows::newApplicationSavedAndReceiptPrinted()
{
    frmYKBZ* w = open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("业扩报装管理"));
    auto* tree = child<KeyedTree>(w, "TreeView1");
    QCOMPARE(tree->nodeText("root"), QString("城关供电所"));
    QCOMPARE(tree->nodeText("z01"), QString("东街营业站"));

    // On the root nothing starts.
    tree->clickNode("root");
    click(w, "Command1");
    QVERIFY(!w->editor()->isEditing());

    tree->clickNode("z01");
    click(w, "Command1");
    // With yk_yhsq empty the count starts at 0000001, after the letter and the station number 01.
    // The receipt number carries the same digits behind an S.
    QCOMPARE(box(w, "Text2"), QString("A010000001"));
    QCOMPARE(box(w, "Text12"), QString("S010000001"));
    QCOMPARE(box(w, "Text3"), QString("新用户"));
    // The node is already in the tree and selected before anything is saved, which is why 撤消 has
    // to take it out again.
    QCOMPARE(tree->parentKey("A010000001"), QString("z01"));
    QCOMPARE(tree->selectedKey(), QString("A010000001"));
    // Command2 is one button with two roles: 保存 while editing, 修改 otherwise. What a click on it
    // does depends on the mode, and its caption is used here to tell which one is on.
    QCOMPARE(child<QPushButton>(w, "Command2")->text(), QString("保存"));
    // During editing neither another record can be picked in the tree nor a second application
    // started.
    QVERIFY(!child<QWidget>(w, "Command1")->isEnabled() && !tree->isEnabled());
    QVERIFY(child<QWidget>(w, "Frame3")->isEnabled());

    typeInto(w, "Text3", "李四");
    QCOMPARE(tree->nodeText("A010000001"), QString("李四"));
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(2);
    QApplication::setActiveWindow(frmMain::instance()); // focus moves with events only in the active window
    const char* fees[] = {"100", "50", "0", "200", "0"};
    // Text13 to Text17 receive 100, 50, 0, 200 and 0, so Text18 has to show 350.
    for (int i = 0; i < 5; ++i) typeInto(w, QString("Text%1").arg(13 + i), fees[i]);
    child<QLineEdit>(w, "Text12")->setFocus(); // leaving the last fee box adds them up
    QCOMPARE(box(w, "Text18"), QString("350"));

    click(w, "Command2");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(child<QPushButton>(w, "Command2")->text(), QString("修改"));
    QCOMPARE(scalar("select 用户名称 from yk_yhsq where 申请编号='A010000001'"), QString("李四"));
    QCOMPARE(scalar("select 收据编号 from yk_yhsq"), QString("S010000001"));
    QCOMPARE(scalar("select 申请日期 from yk_yhsq"), QString("2024-03-15"));
    // Compared as Decimal, so the check is on the value and not on how the database writes it.
    QCOMPARE(Decimal::fromStored(GetScalar("select 贴费合计 from yk_yhsq")), Decimal(350));
    // This is the amount typed into Text16. No other fee is 200, so a mix-up of the fee columns
    // would show.
    QCOMPARE(Decimal::fromStored(GetScalar("select 电表保证金 from yk_yhsq")), Decimal(200));
    QCOMPARE(scalar("select 用户编号 from yk_yhsq"), QString(""));
    QVERIFY(tree->isEnabled());

    // The receipt of the application shown.
    click(w, "Command6");
    frmTFSJ* r = w->receipt();
    QVERIFY(r);
    QTRY_VERIFY(r->isVisible());
    QCOMPARE(r->windowTitle(), QString("贴费收款收据"));
    const ReportView* g = r->grid();
    QCOMPARE(g->caption("Item7"), QString("城关供电所业扩报装贴费收款收据"));
    QCOMPARE(g->caption("Item8"), QString("用户名称:李四"));
    QCOMPARE(g->caption("Item20"), QString("收款日期 ：2024年03月15日"));
    QCOMPARE(g->caption("Item25"), QString("张三"));
    QCOMPARE(g->caption("Item22"), QString(""));
    const QStringList amounts{"100", "50", "0", "200", "0", "350"};
    // Item12 to Item16 carry the five fees in the order of their boxes, and Item17 the total of
    // 350.
    for (int i = 0; i < 6; ++i) QCOMPARE(g->caption(QString("Item%1").arg(12 + i)), amounts[i]);
    QCOMPARE(g->caption("Item19"), QString("(大写)叁佰伍拾元整"));

    click(r, "Command1"); // 预揽
    QCOMPARE(m_printer->previews, 1);
    QCOMPARE(m_printer->files.size(), 1);
    const QString text = pdfText(m_printer->files.last());
    // The date is looked for without the blank before the colon that the caption of Item20 has in
    // the grid.
    for (const QString& s : {QString("城关供电所业扩报装贴费收款收据"), QString("用户名称:李四"), QString("(大写)叁佰伍拾元整"),
                             QString("收款日期：2024年03月15日"), QString("张三"), QString("350"), QString("200"),
                             QString("电表保证金")})
        QVERIFY2(text.contains(s), qPrintable(s + " not in " + text));

    click(r, "Command2"); // 打印: the printer dialog, then the printer
    QCOMPARE(m_printer->dialogs, 1);
    QCOMPARE(m_printer->prints, 1);
    QVERIFY(pdfText(m_printer->files.last()).contains("(大写)叁佰伍拾元整"));
    // A cancelled printer dialog is an ordinary outcome: the print count stays at 1 and no message
    // appears.
    m_printer->cancelDialog = true;
    click(r, "Command2");
    QCOMPARE(m_printer->prints, 1);
    QVERIFY(m_prompt->shown.isEmpty());
    click(r, "Command4");
    // Polls, because the closed receipt may disappear only after pending events have run.
    QTRY_VERIFY(!w->receipt());
}

void tst_applications_windows::numberTakenMeanwhileMovesOn()
{
    insertRow("yk_yhsq", {"申请编号", "用户名称", "用户编号"}, {"A010000001", "王五", ""});
    frmYKBZ* w = open();
    auto* tree = child<KeyedTree>(w, "TreeView1");
    // 新增申请 on an application puts the new one under its office.
    tree->clickNode("A010000001");
    click(w, "Command1");
    // A010000001 is stored, so the new application is offered the next number. That number is only
    // a proposal until it is saved.
    QCOMPARE(box(w, "Text2"), QString("A010000002"));
    QCOMPARE(tree->parentKey("A010000002"), QString("z01"));
    typeInto(w, "Text3", "赵六");
    // Another workstation stores A010000002 first.
    insertRow("yk_yhsq", {"申请编号", "用户名称", "用户编号"}, {"A010000002", "钱七", ""});
    // Saving finds A010000002 taken and goes on to A010000003 without a message. The stored row,
    // the receipt number, the box, the node's key and the selection all have to move together.
    click(w, "Command2");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(scalar("select 用户名称 from yk_yhsq where 申请编号='A010000002'"), QString("钱七"));
    QCOMPARE(scalar("select 用户名称 from yk_yhsq where 申请编号='A010000003'"), QString("赵六"));
    QCOMPARE(scalar("select 收据编号 from yk_yhsq where 申请编号='A010000003'"), QString("S010000003"));
    QCOMPARE(box(w, "Text2"), QString("A010000003"));
    QCOMPARE(tree->nodeText("A010000003"), QString("赵六"));
    QCOMPARE(tree->selectedKey(), QString("A010000003"));
}

void tst_applications_windows::failedSaveStaysInEditMode()
{
    frmYKBZ* w = open();
    child<KeyedTree>(w, "TreeView1")->clickNode("z02");
    click(w, "Command1");
    QCOMPARE(box(w, "Text2"), QString("A020000001"));
    typeInto(w, "Text7", "1/2"); // the lighting capacity is a number
    click(w, "Command2");
    QVERIFY(m_prompt->saw("数据格式错误，请核对后重新输入！"));
    // Nothing is stored by the refused save, and the window stays in edit mode. The clerk can
    // therefore correct the box and press the same button again, which then stores exactly one
    // row.
    QCOMPARE(count("select count(*) from yk_yhsq"), 0);
    QVERIFY(w->editor()->isEditing());
    QCOMPARE(child<QPushButton>(w, "Command2")->text(), QString("保存"));
    typeInto(w, "Text7", "12");
    click(w, "Command2");
    QCOMPARE(count("select count(*) from yk_yhsq"), 1);
    QCOMPARE(Decimal::fromStored(GetScalar("select 申请照明 from yk_yhsq")), Decimal(12));
    QVERIFY(!w->editor()->isEditing());
}

void tst_applications_windows::newApplicationDatesStartToday()
{
    insertRow("yk_yhsq", {"申请编号", "用户名称", "申请日期", "勘察日期", "收款日期", "用户编号"},
              {"A010000001", "王五", "2020-01-02", "2020-02-03", "2020-04-05", ""});
    frmYKBZ* w = open();
    auto* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("A010000001");
    QCOMPARE(child<QDateEdit>(w, "DTPicker1")->date(), QDate(2020, 2, 3));
    // Started while the 2020 record is shown, so dates left over in the pickers would be noticed.
    click(w, "Command1");
    for (const char* p : {"DTPicker1", "DTPicker2", "DTPicker3"}) {
        QCOMPARE(child<QDateEdit>(w, p)->date(), QDate(2024, 3, 15));
        QVERIFY(!child<QDateEdit>(w, p)->isHidden());
    }
    click(w, "Command2");
    QCOMPARE(scalar("select 勘察日期 from yk_yhsq where 申请编号='A010000002'"), QString("2024-03-15"));
    QCOMPARE(scalar("select 收款日期 from yk_yhsq where 申请编号='A010000002'"), QString("2024-03-15"));
    // 修改 of the older one keeps its dates.
    tree->clickNode("A010000001");
    // The first click on Command2 opens the record for editing and the second saves it. Only 联系人
    // was typed, so the 2020 survey date must come through the save unchanged.
    click(w, "Command2");
    typeInto(w, "Text4", "孙八");
    click(w, "Command2");
    QCOMPARE(scalar("select 勘察日期 from yk_yhsq where 申请编号='A010000001'"), QString("2020-02-03"));
    QCOMPARE(scalar("select 联系人 from yk_yhsq where 申请编号='A010000001'"), QString("孙八"));
}

void tst_applications_windows::undoAndDelete()
{
    insertRow("yk_yhsq", {"申请编号", "用户名称", "用户编号"}, {"A010000001", "王五", ""});
    // This row has a customer number, which is what blocks its deletion further down.
    insertRow("yk_yhsq", {"申请编号", "用户名称", "用户编号"}, {"A010000002", "王五", "010010001"});
    frmYKBZ* w = open();
    auto* tree = child<KeyedTree>(w, "TreeView1");

    // 撤消 after 新增申请 leaves neither node nor row.
    tree->clickNode("z01");
    click(w, "Command1");
    QVERIFY(tree->hasNode("A010000003"));
    click(w, "Command3");
    QVERIFY(!tree->hasNode("A010000003"));
    // The two rows are the inserted ones; the abandoned A010000003 never reached the table.
    QCOMPARE(count("select count(*) from yk_yhsq"), 2);
    QCOMPARE(child<QPushButton>(w, "Command2")->text(), QString("修改"));

    // 撤消 after 修改 gives the node the stored name back.
    tree->clickNode("A010000001");
    click(w, "Command2");
    typeInto(w, "Text3", "改名");
    QCOMPARE(tree->nodeText("A010000001"), QString("改名"));
    click(w, "Command3");
    QCOMPARE(tree->nodeText("A010000001"), QString("王五"));

    // An application with a customer stays.
    tree->clickNode("A010000002");
    click(w, "Command11");
    QCOMPARE(m_prompt->lastText(), QString("用户档案已经建立，不能删除此申请!"));
    QCOMPARE(count("select count(*) from yk_yhsq"), 2);

    // A name search shows the first hit by number while the tree marks
    // another node: 删除 takes the record shown, with its own node.
    typeInto(w, "txthm", "王五");
    click(w, "Command9");
    QCOMPARE(box(w, "Text2"), QString("A010000001"));
    // Moves only the mark in the tree, whereas clickNode() also shows the record. The window now
    // shows A010000001 while A010000002 is marked.
    tree->selectNode("A010000002");
    m_prompt->clear();
    // The answer has to be set before the click, because the question is asked while the click is
    // handled.
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "Command11");
    QCOMPARE(m_prompt->shown.first().text, QString("确信要删除此份申请吗?"));
    QCOMPARE(scalar("select 申请编号 from yk_yhsq"), QString("A010000002"));
    QVERIFY(!tree->hasNode("A010000001"));
    QVERIFY(tree->hasNode("A010000002"));
}

void tst_applications_windows::nameSearchTakesWildcardsLiterally()
{
    insertRow("yk_yhsq", {"申请编号", "用户名称", "用户编号"}, {"A010000001", "王五", ""});
    insertRow("yk_yhsq", {"申请编号", "用户名称", "用户编号"}, {"A010000002", "李_四", ""});
    frmYKBZ* w = open();
    QVERIFY(w);
    typeInto(w, "txthm", "%");
    click(w, "Command9");
    QCOMPARE(m_prompt->lastText(), QString("没有该用户!"));
    m_prompt->clear();
    // As a wildcard the underscore would match both names; taken literally it occurs only in 李_四.
    typeInto(w, "txthm", "_");
    click(w, "Command9");
    QVERIFY(m_prompt->shown.isEmpty());
    QVERIFY(!child<QWidget>(w, "Command10")->isEnabled()); // one application found, not two
}

void tst_applications_windows::noPrinterOnlyTellsSo()
{
    insertRow("yk_yhsq", {"申请编号", "用户名称", "配电贴费", "贴费合计", "用户编号"}, {"A010000001", "王五", 80, 80, ""});
    m_printer->printerInstalled = false;
    frmYKBZ* w = open();
    child<KeyedTree>(w, "TreeView1")->clickNode("A010000001");
    click(w, "Command6");
    frmTFSJ* r = w->receipt();
    QVERIFY(r);
    QCOMPARE(r->grid()->caption("Item19"), QString("(大写)捌拾元整"));
    // The preview needs no printer; printing does, and prints nothing.
    m_prompt->clear();
    click(r, "Command1");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(m_printer->previews, 1);
    // The preview has already written its file, so the failed print is measured against this count
    // and not against zero.
    const qsizetype previewFiles = m_printer->files.size();
    click(r, "Command2");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("请安装打印机程序"));
    QCOMPARE(m_prompt->shown.last().title, QString("提示"));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Information);
    // Neither counter goes below zero, so a sum of 0 means that no dialog was opened and nothing
    // was printed.
    QCOMPARE(m_printer->prints + m_printer->dialogs, 0);
    QCOMPARE(m_printer->files.size(), previewFiles);
    click(r, "Command4");

    // An office node shows nothing: its receipt keeps the design captions.
    child<KeyedTree>(w, "TreeView1")->clickNode("z01");
    click(w, "Command6");
    QCOMPARE(w->receipt()->grid()->caption("Item8"), QString("营业站名:"));
    QCOMPARE(w->receipt()->grid()->caption("Item25"), QString("Item25"));
}

// The tests need widgets, so this main creates a full QApplication. The moc include below is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_applications_windows)
#include "tst_applications_windows.moc"
