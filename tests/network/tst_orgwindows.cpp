// The organisation windows driven as a user drives them: the supply office,
// business offices, feeder lines, districts and areas.
#include "Form.h"
#include "Clock.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "Numbering.h"
#include "OrgLogic.h"
#include "Recordset.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

// Drives the windows through their own controls: a case plants rows, opens a window, clicks and
// types, then checks boxes, enabled controls, prompts and stored rows. In the office, line,
// district and area windows Command1 adds, Command2 modifies, Command3 saves, Command4 undoes and
// Command7 deletes. The district window has Command5 and Command8 besides, to add and delete a
// meter; the supply office window has only Command1 to add or modify, Command2 to save and
// Command3 to undo. Rows stored while an edit is open play another workstation, and the save must
// cope with them.
class tst_orgwindows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void supplyOfficeCreatedOnEmptyDatabase();
    void supplyOfficeUndoAfterAddLeavesNothing();
    void supplyOfficeKeepsABadEntry();

    void officeNumbering_data();
    void officeNumbering();
    void officeCodeTakenMeanwhileMovesOn();
    void officeDeleteGuard();
    void officeUndo();
    void officeModifyWithoutARecordSaysWhy();
    void datesTakeOnlyDates_data();
    void datesTakeOnlyDates();
    void failedReadShowsTheProgramsSentence_data();
    void failedReadShowsTheProgramsSentence();

    void lineAddedWithItsMeter();
    void lineDeleteGuardAndDelete();
    void lineGridFormatError();
    void lineVoltageFollowsTheLineShown();
    void lineRenumberedAtSaveTakesItsMeter();
    void lineRenameRenamesItsMeter();

    void districtAddedWithDefaults();
    void districtAddNeedsAnOfficeOrDistrict();
    void districtUndoAfterAdd();
    void districtCodeTakenMeanwhileMovesOn();
    void districtSecondMeterKeepsOwnership();
    void districtSaveWithoutMeterIsRefused();
    void districtDeleteGuardAndWholeDelete();
    void districtMeterDelete();
    void districtClickWhileModifyingDropsChanges();
    void districtRangeFull();
    void districtMeterCodeIsNeverTyped();
    void districtMeterCodeTakenMeanwhileMovesOn();
    void districtUnderAParentDeletedMeanwhileIsRefused_data();
    void districtUnderAParentDeletedMeanwhileIsRefused();
    void deleteAfterARenameElsewhereIsRefused_data();
    void deleteAfterARenameElsewhereIsRefused();

    void areas();
    void areaDeleteGuardAndEmptyCode();
    void areaGuardGoesByTheStoredCode();

private:
    FormWindow* open(const QString& name);
    // 片区设置 over areas A1 (a customer's) and A2 (nobody's).
    FormWindow* openAreas();
    // 台区信息维护 showing district 01001 一号变 with its meter 010011.
    FormWindow* openDistrict();
};

namespace {
QString box(QObject* w, const QString& name) { return child<QLineEdit>(w, name)->text(); }
// A Qt widget also counts as disabled when one it stands in is disabled, so the answer covers the
// frames round a control.
bool on(QObject* w, const QString& name) { return child<QWidget>(w, name)->isEnabled(); }
// Serves for any whole-number column, not only for counts. A null reads as 0 here and as an empty
// string in scalar, so where the difference matters the condition goes into the SQL.
int count(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toInt(); }
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString(); }
// An amount, energy or rate column, in units.
QString amount(const QString& sql, const QVariantList& binds = {}) { return Decimal::fromStored(GetScalar(sql, binds)).toString(); }

// Setting the index from code does not make Qt send activated, which stands for a user's own
// choice, so it is emitted by hand for windows that listen to it. A text not in the list stops
// here with a failure, before the index -1 could clear the box.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// Each office is named 营业站 with its code after it, 营业站02 for example; later checks use that name
// to tell an untouched row from an overwritten one.
void offices(const QStringList& codes)
{
    for (const QString& c : codes) insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {c, "营业站" + c});
}
} // namespace

void tst_orgwindows::init()
{
    // The fixed time is where the defaults checked later come from: 2024-03-15 in the date boxes
    // and 202403 as the first period.
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
}

void tst_orgwindows::cleanup()
{
    endCase();
}

// The prompt must come back empty from here, since tests count its messages directly afterwards,
// as officeDeleteGuard does when it expects exactly one.
FormWindow* tst_orgwindows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

FormWindow* tst_orgwindows::openAreas()
{
    // The rows are stored before the window opens, because it reads them then. Row 0 of the grid
    // is its heading, so A1 stands in row 1 and A2 in row 2.
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"A1", "东片"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"A2", "西片"});
    // The customer names its area in 自编号, and this one row is what keeps A1 from being deleted.
    insertRow("yh_jbxx_yh", {"用户编号", "自编号"}, {"010010001", "A1"});
    return open("frmpq");
}

FormWindow* tst_orgwindows::openDistrict()
{
    offices({"01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    insertRow("zd_tq_db", {"台区电表编号", "台区电表名称"}, {"010011", "一号变总表"});
    FormWindow* w = open("frmTQ");
    // The window opens with no district chosen; this click is what fills the boxes and the meter
    // grid.
    child<KeyedTree>(w, "TreeView1")->clickNode("t01001");
    return w;
}

// ---------------------------------------------------------------- supply office

void tst_orgwindows::supplyOfficeCreatedOnEmptyDatabase()
{
    // The login comes before any supply office exists, so the session's period reads 190001. The
    // window is then opened through the menu and not through open(), which tests the menu entry
    // too.
    loginAs("admin", "g");
    m_prompt->clear();
    QCOMPARE(session().period().text(), QString("190001"));
    frmMain::instance()->menuItem("mjcxx(0)")->trigger(); // 供电所维护
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString("frmGDS"));
    QCOMPARE(w->windowTitle(), QString("供电所信息维护"));
    QCOMPARE(w->frame()->pos(), QPoint(twips(2000), twips(200)));
    // The button reads 增加 while the table is empty and 修改 once the office is stored, which is how
    // the table comes to hold a single row.
    QCOMPARE(child<QPushButton>(w, "Command1")->text(), QString("增加"));
    QVERIFY(!on(w, "Frame1"));
    QVERIFY(!on(w, "Command2"));

    click(w, "Command1");
    // Adding proposes a complete record: the code D001, the day's date, and the period 202403
    // taken from the same date.
    QCOMPARE(box(w, "Text1"), QString("D001"));
    QCOMPARE(box(w, "Text3"), QString("2024-03-15"));
    QCOMPARE(box(w, "Text4"), QString("202403"));
    QVERIFY(on(w, "Frame1"));
    QVERIFY(on(w, "Command2") && on(w, "Command3"));
    typeInto(w, "Text2", "城关供电所");
    typeInto(w, "Text7", "12a");   // the numeric box takes only the digits
    QCOMPARE(box(w, "Text7"), QString("12"));
    // Enter moves on to the next box.
    child<QLineEdit>(w, "Text5")->setFocus();
    QTest::keyClick(child<QLineEdit>(w, "Text5"), Qt::Key_Return);
    QCOMPARE(w->focusWidget(), child<QWidget>(w, "Text6"));

    click(w, "Command2");
    QCOMPARE(count("select count(*) from zd_gds"), 1);
    QCOMPARE(scalar("select 供电所编号 from zd_gds"), QString("D001"));
    QCOMPARE(scalar("select 启用日期 from zd_gds"), QString("2024-03-15"));
    QCOMPARE(scalar("select 营业期 from zd_gds"), QString("202403"));
    QCOMPARE(count("select 正式职工数 from zd_gds"), 12);
    // The session was started without an office, so the first save has to give it the name and the
    // period. Otherwise it would go on with 190001 until the next login.
    QCOMPARE(session().SupplyOfficeName, QString("城关供电所"));
    QCOMPARE(session().period().text(), QString("202403"));
    // The status bar follows at once.
    QCOMPARE(frmMain::existing()->statusPanel(1)->text(), QString("核算单位：城关供电所"));
    QCOMPARE(frmMain::existing()->statusPanel(2)->text(), QString("营业期：2024年03期"));
    QCOMPARE(child<QPushButton>(w, "Command1")->text(), QString("修改"));
    QVERIFY(!on(w, "Frame1"));
    QVERIFY(!on(w, "Command2") && !on(w, "Command3"));

    // A later change of the name waits for the next login.
    click(w, "Command1");
    typeInto(w, "Text2", "新名称");
    click(w, "Command2");
    QCOMPARE(scalar("select 供电所名称 from zd_gds"), QString("新名称"));
    QCOMPARE(session().SupplyOfficeName, QString("城关供电所"));
    QCOMPARE(count("select count(*) from zd_gds"), 1);
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_orgwindows::supplyOfficeUndoAfterAddLeavesNothing()
{
    FormWindow* w = open("frmGDS");
    click(w, "Command1");
    typeInto(w, "Text2", "城关供电所");
    click(w, "Command3");
    QCOMPARE(count("select count(*) from zd_gds"), 0);
    QCOMPARE(child<QPushButton>(w, "Command1")->text(), QString("增加"));
    QVERIFY(!on(w, "Frame1"));
    // Nothing of the abandoned record may reach the session, so the period stays at its value for
    // an empty table.
    QCOMPARE(session().period().text(), QString("190001"));
}

void tst_orgwindows::supplyOfficeKeepsABadEntry()
{
    // 负责人 is left out, so the column is null; the check after the refused save relies on that to
    // show that nothing was written.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关供电所", "202402"});
    FormWindow* w = open("frmGDS");
    QCOMPARE(child<QPushButton>(w, "Command1")->text(), QString("修改"));
    QCOMPARE(box(w, "Text2"), QString("城关供电所"));
    click(w, "Command1");
    typeInto(w, "Text8", "1/2"); // the filter lets "/" through; the number column cannot take it
    typeInto(w, "Text5", "李四");
    // One bad number holds back the whole record: 李四 is a good entry, but it must not be stored
    // while 1/2 stands beside it.
    click(w, "Command2");
    QVERIFY(m_prompt->saw("数据格式错误，请核对后重新输入！"));
    // Nothing written, nothing lost, still editing.
    QCOMPARE(count("select count(*) from zd_gds where 负责人 is null"), 1);
    QVERIFY(on(w, "Command2"));
    QCOMPARE(box(w, "Text8"), QString("1/2"));
    QCOMPARE(box(w, "Text5"), QString("李四"));
    typeInto(w, "Text8", "3");
    click(w, "Command2");
    QCOMPARE(scalar("select 负责人 from zd_gds"), QString("李四"));
    QCOMPARE(count("select 临时职工数 from zd_gds"), 3);
    QVERIFY(!on(w, "Command2"));
}

// ---------------------------------------------------------------- business offices

void tst_orgwindows::officeNumbering_data()
{
    // The rows follow the numbering rule of highest plus one, here to see that the window shows
    // the code, stores the record under it, and reports a full range without opening an edit.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected"); // empty: the range is full
    QTest::newRow("first office") << QStringList() << "01";
    QTest::newRow("second office") << QStringList{"01"} << "02";
    QTest::newRow("after a gap") << QStringList{"01", "02", "05"} << "06";
    QTest::newRow("the last one") << QStringList{"98"} << "99";
    QTest::newRow("none beyond 99") << QStringList{"99"} << "";
}

void tst_orgwindows::officeNumbering()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    offices(existing);
    FormWindow* w = open("frmYYZ");
    QCOMPARE(w->windowTitle(), QString("营业站信息维护"));
    QCOMPARE(box(w, "Text4"), session().period().text());
    auto* grid = child<EditGrid>(w, "VS");
    // The heading is a row too: with three offices the grid has four rows, and five after the new
    // one is saved.
    QCOMPARE(grid->rows(), existing.size() + 1);

    click(w, "Command1");
    // A full range must leave everything as it was: no blank row in the grid, no edit mode,
    // nothing stored.
    if (expected.isEmpty()) {
        QVERIFY(m_prompt->saw(Numbering::kRangeFullMessage));
        QVERIFY(!on(w, "Command3"));
        QCOMPARE(grid->rows(), existing.size() + 1);
        QCOMPARE(count("select count(*) from zd_yyz"), existing.size());
        return;
    }
    QCOMPARE(box(w, "Text1"), expected);
    QCOMPARE(box(w, "Text3"), QString("2024-03-15"));
    // The grid is locked during the edit, so the operator cannot move to another record with this
    // one half entered.
    QVERIFY(on(w, "Frame1") && !grid->isEnabled());
    QVERIFY(on(w, "Command3") && on(w, "Command4"));
    typeInto(w, "Text2", "新站");
    typeInto(w, "Text14", "12.5");
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 营业站名称 from zd_yyz where 营业站编号=?", {expected}), QString("新站"));
    QCOMPARE(scalar("select 建立日期 from zd_yyz where 营业站编号=?", {expected}), QString("2024-03-15"));
    QCOMPARE(amount("select 线路里程 from zd_yyz where 营业站编号=?", {expected}), QString("12.5"));
    QVERIFY(!on(w, "Frame1") && grid->isEnabled());
    QVERIFY(!on(w, "Command3") && !on(w, "Command4"));
    QCOMPARE(grid->rows(), existing.size() + 2);
}

void tst_orgwindows::officeCodeTakenMeanwhileMovesOn()
{
    // The code in the box is only a proposal, and another workstation can store a record under it
    // before the save.
    offices({"01"});
    FormWindow* w = open("frmYYZ");
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("02"));
    typeInto(w, "Text2", "北站");
    offices({"02"}); // another workstation saved "02" first
    // The save finds 02 taken and stores the record as 03 without a word to the operator. The
    // other workstation's 营业站02 must not be overwritten, so both rows are looked at.
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 营业站名称 from zd_yyz where 营业站编号='03'"), QString("北站"));
    QCOMPARE(scalar("select 营业站名称 from zd_yyz where 营业站编号='02'"), QString("营业站02"));
}

void tst_orgwindows::officeDeleteGuard()
{
    offices({"01", "02"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"02001", "一号变"});
    FormWindow* w = open("frmYYZ");
    auto* grid = child<EditGrid>(w, "VS");
    // The grid row clicked decides which record the boxes show and the delete button acts on.
    clickCell(grid, 2, 1);
    QCOMPARE(box(w, "Text1"), QString("02"));
    click(w, "Command7");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("该营业站下有台区存在，不能删除！"));
    QCOMPARE(m_prompt->shown.last().title, QString("警告"));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Exclamation);
    QCOMPARE(count("select count(*) from zd_yyz"), 2);

    // An office without districts goes at the click, without a question.
    m_prompt->clear();
    clickCell(grid, 1, 1);
    QCOMPARE(box(w, "Text1"), QString("01"));
    click(w, "Command7");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("select count(*) from zd_yyz where 营业站编号='01'"), 0);
    QCOMPARE(grid->rows(), 2);

    // Once its last district is gone, the other office can go too.
    Sql::exec("delete from zd_tq_byq");
    // With 01 gone, office 02 has moved up to row 1. Its district was removed behind the window's
    // back, so the guard has to ask the database at the click and not go by what was read when the
    // window opened.
    clickCell(grid, 1, 1);
    click(w, "Command7");
    QCOMPARE(count("select count(*) from zd_yyz"), 0);
}

void tst_orgwindows::officeUndo()
{
    offices({"01"});
    FormWindow* w = open("frmYYZ");
    // Undo is tried on both kinds of edit. A modified record returns to its stored name in the
    // box; an added one disappears from the grid and never reaches the table.
    click(w, "Command2");
    typeInto(w, "Text2", "改名");
    click(w, "Command4");
    QCOMPARE(scalar("select 营业站名称 from zd_yyz"), QString("营业站01"));
    QCOMPARE(box(w, "Text2"), QString("营业站01"));
    click(w, "Command1");
    click(w, "Command4");
    QCOMPARE(count("select count(*) from zd_yyz"), 1);
    QCOMPARE(child<EditGrid>(w, "VS")->rows(), 2);
    QVERIFY(child<EditGrid>(w, "VS")->isEnabled());
    QVERIFY(!on(w, "Frame1"));
}

void tst_orgwindows::officeModifyWithoutARecordSaysWhy()
{
    FormWindow* w = open("frmYYZ");
    // On an empty table there is no record for the boxes to write to, so the window has to say so
    // and stay out of edit mode.
    click(w, "Command2");
    QCOMPARE(m_prompt->lastText(), QString("没有可修改的记录，请先增加！"));
    // Nothing can be typed that would go nowhere.
    QVERIFY(!on(w, "Frame1") && !on(w, "Command3"));
    QCOMPARE(count("select count(*) from zd_yyz"), 0);
}

void tst_orgwindows::datesTakeOnlyDates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // null: refused
    // QString() is null, which is not the same as an empty string; the test asks isNull, so a
    // refusal has to be written in this form.
    QTest::newRow("word") << "yesterday" << QString();
    QTest::newRow("letters") << "xyz" << QString();
    // The form is right, but February 2024 ends on the 29th, so a check of the pattern alone would
    // let this pass.
    QTest::newRow("no such day") << "2024-02-30" << QString();
    // The two accepted forms are stored alike, as year, month and day with leading zeros: 2024-3-5
    // becomes 2024-03-05.
    QTest::newRow("short date") << "2024-3-5" << "2024-03-05";
    QTest::newRow("slashes") << "2024/12/01" << "2024-12-01";
}

void tst_orgwindows::datesTakeOnlyDates()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    FormWindow* w = open("frmYYZ");
    click(w, "Command1");
    typeInto(w, "Text2", "北站");
    typeInto(w, "Text3", typed);
    click(w, "Command3");
    if (stored.isNull()) {
        QCOMPARE(m_prompt->lastText(), QString("数据格式错误，请核对后重新输入！"));
        QCOMPARE(count("select count(*) from zd_yyz"), 0);
        QVERIFY(on(w, "Command3"));
        // The refused text stays in the box to be corrected, with the edit still open.
        QCOMPARE(box(w, "Text3"), typed);
    } else {
        QVERIFY(m_prompt->shown.isEmpty());
        QCOMPARE(scalar("select 建立日期 from zd_yyz"), stored);
    }
}

void tst_orgwindows::failedReadShowsTheProgramsSentence_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table");
    QTest::newRow("offices") << "frmYYZ" << "zd_yyz";
    QTest::newRow("lines") << "frmXL" << "zd_xl";
    QTest::newRow("areas") << "frmpq" << "zd_pq";
    QTest::newRow("tariffs") << "frmDFBZWH" << "zd_dj";
}

void tst_orgwindows::failedReadShowsTheProgramsSentence()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    // The login is done before the table is taken away, so that only the opening of the window
    // meets the failure.
    loginAs("admin", "g");
    m_prompt->clear();
    // Under another name the table cannot be found, and the window's read fails. It gets its name
    // back right after the opening, so closing the window meets an ordinary database again.
    Sql::exec(QString("alter table %1 rename to away").arg(table));
    frmMain::instance()->openWindow(window);
    Sql::exec(QString("alter table away rename to %1").arg(table));
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    QVERIFY(w);
    QVERIFY(!m_prompt->shown.isEmpty());
    // A window may report more than one failed read, so each message is checked. The table's name
    // in the text would mean that the engine's own report had been shown to the operator.
    for (const Prompt::Message& m : m_prompt->shown) {
        // The program's own sentence; the engine's report only as detail.
        QVERIFY2(m.text.contains("数据出错"), qPrintable(m.text));
        QVERIFY2(!m.text.contains(table), qPrintable(m.text));
        QVERIFY(!m.detail.isEmpty());
    }
    // The window is still there and closes as usual.
    QPointer<FormWindow> alive(w);
    w->closeForm();
    // The QPointer turns null when the window is destroyed. QTRY_VERIFY keeps the event loop
    // running while it waits, as the destruction may come after closeForm has returned.
    QTRY_VERIFY(alive.isNull());
}

// ---------------------------------------------------------------- feeder lines

void tst_orgwindows::lineAddedWithItsMeter()
{
    // The name stored here becomes the text of the tree's root.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关供电所", "202403"});
    FormWindow* w = open("frmXL");
    QCOMPARE(w->frame()->pos(), QPoint(twips(2000), 0));
    auto* tree = child<KeyedTree>(w, "TreeView1");
    auto* grid = child<EditGrid>(w, "VS");
    QCOMPARE(tree->nodeText("root"), QString("城关供电所"));
    QVERIFY(tree->childKeys("root").isEmpty());
    QCOMPARE(grid->rows(), 1);

    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("01"));
    QCOMPARE(grid->rows(), 2);
    // A new line brings its one meter along, with the line's code and a 1 after it: 01 gives 011.
    QCOMPARE(grid->text(1, 0), QString("011"));
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QString("1KV"));
    QVERIFY(on(w, "Frame1") && on(w, "Command3") && on(w, "Command4"));
    typeInto(w, "Text2", "东线");
    typeInto(w, "Text7", "3.5");
    // Index 1 is 10KV, as the stored voltage below shows.
    child<QComboBox>(w, "Combo1")->setCurrentIndex(1);
    clickCell(grid, 1, 4); // 倍率
    commitCellEditor(grid, "40");
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 线路名称 from zd_xl where 线路编号='01'"), QString("东线"));
    QCOMPARE(scalar("select 电压等级 from zd_xl where 线路编号='01'"), QString("10KV"));
    // The meter's name was not typed; the save makes it from the line's name and 总表.
    QCOMPARE(scalar("select 线路电表名称 from zd_xl_db where 线路电表编号='011'"), QString("东线总表"));
    QCOMPARE(amount("select 倍率 from zd_xl_db where 线路电表编号='011'"), QString("40"));
    QCOMPARE(tree->childKeys("root"), QStringList{"x01"});
    QCOMPARE(tree->nodeText("x01"), QString("东线"));
    QVERIFY(!on(w, "Frame1") && !on(w, "Command3"));

    // The next line is "02"; 撤消 leaves the table and the tree as they were.
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("02"));
    click(w, "Command4");
    QCOMPARE(count("select count(*) from zd_xl"), 1);
    QCOMPARE(count("select count(*) from zd_xl_db"), 1);
    QCOMPARE(tree->childKeys("root"), QStringList{"x01"});
}

void tst_orgwindows::lineDeleteGuardAndDelete()
{
    for (const char* c : {"01", "02"}) {
        insertRow("zd_xl", {"线路编号", "线路名称"}, {c, QString("线") + c});
        insertRow("zd_xl_db", {"线路电表编号", "线路电表名称"}, {QString(c) + "1", QString("线") + c + "总表"});
    }
    insertRow("zd_tq_byq", {"变压器编号", "线路编号"}, {"01001", "01"});
    FormWindow* w = open("frmXL");
    auto* tree = child<KeyedTree>(w, "TreeView1");
    auto* grid = child<EditGrid>(w, "VS");
    tree->clickNode("x01");
    QCOMPARE(box(w, "Text1"), QString("01"));
    QCOMPARE(grid->text(1, 0), QString("011"));
    click(w, "Command7");
    QCOMPARE(m_prompt->lastText(), QString("该线路下有台区存在，不能删除！"));
    QCOMPARE(m_prompt->shown.last().title, QString("警告"));
    QCOMPARE(count("select count(*) from zd_xl"), 2);

    m_prompt->clear();
    tree->clickNode("x02");
    QCOMPARE(grid->text(1, 0), QString("021"));
    click(w, "Command7");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("select count(*) from zd_xl where 线路编号='02'"), 0);
    QCOMPARE(count("select count(*) from zd_xl_db where 线路电表编号='021'"), 0);
    QCOMPARE(count("select count(*) from zd_xl_db"), 1);
    QCOMPARE(tree->childKeys("root"), QStringList{"x01"});
}

void tst_orgwindows::lineGridFormatError()
{
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    insertRow("zd_xl_db", {"线路电表编号", "线路电表名称"}, {"011", "东线总表"});
    FormWindow* w = open("frmXL");
    auto* grid = child<EditGrid>(w, "VS");
    child<KeyedTree>(w, "TreeView1")->clickNode("x01");
    // Outside edit mode a click opens no editor.
    clickCell(grid, 1, 2);
    QVERIFY(!grid->isEditing());
    click(w, "Command2");
    clickCell(grid, 1, 1); // the meter name is never typed
    QVERIFY(!grid->isEditing());
    clickCell(grid, 1, 2);
    QVERIFY(grid->isEditing());
    // The bad value is reported when the cell's editor closes, not at the save. Edit mode goes on,
    // so the same cell can be opened again and given a good number.
    commitCellEditor(grid, "abc");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("数据格式错误，请核对后重新输入！"));
    QCOMPARE(m_prompt->shown.last().title, QString("错误提示"));
    clickCell(grid, 1, 2);
    commitCellEditor(grid, "123.5");
    click(w, "Command3");
    QCOMPARE(amount("select 有功初值 from zd_xl_db"), QString("123.5"));
}

// The voltage box must follow the record shown. After the save of a new line the form goes back to
// the first one, and a box left at 35KV would then show the wrong line's voltage.
void tst_orgwindows::lineVoltageFollowsTheLineShown()
{
    insertRow("zd_xl", {"线路编号", "线路名称", "电压等级"}, {"01", "东线", "10KV"});
    insertRow("zd_xl_db", {"线路电表编号", "线路电表名称"}, {"011", "东线总表"});
    FormWindow* w = open("frmXL");
    auto* voltage = child<QComboBox>(w, "Combo1");
    QCOMPARE(voltage->currentText(), QString("10KV"));
    click(w, "Command1");
    typeInto(w, "Text2", "西线");
    choose(voltage, "35KV");
    click(w, "Command3");
    QCOMPARE(scalar("select 电压等级 from zd_xl where 线路编号='02'"), QString("35KV"));
    // The form shows the first line again, with its own voltage.
    QCOMPARE(box(w, "Text1"), QString("01"));
    QCOMPARE(voltage->currentText(), QString("10KV"));
    click(w, "Command2");
    click(w, "Command3");
    QCOMPARE(scalar("select 电压等级 from zd_xl where 线路编号='01'"), QString("10KV"));
}

void tst_orgwindows::lineRenumberedAtSaveTakesItsMeter()
{
    FormWindow* w = open("frmXL");
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("01"));
    typeInto(w, "Text2", "东线");
    {
        OtherWorkstation other; // saved line 01 first
        other.insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "北线"});
        other.insertRow("zd_xl_db", {"线路电表编号", "线路电表名称"}, {"011", "北线总表"});
    }
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 线路名称 from zd_xl where 线路编号='02'"), QString("东线"));
    QCOMPARE(scalar("select 线路电表名称 from zd_xl_db where 线路电表编号='021'"), QString("东线总表"));
    QCOMPARE(scalar("select 线路电表名称 from zd_xl_db where 线路电表编号='011'"), QString("北线总表"));
}

void tst_orgwindows::lineRenameRenamesItsMeter()
{
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    insertRow("zd_xl_db", {"线路电表编号", "线路电表名称"}, {"011", "东线总表"});
    FormWindow* w = open("frmXL");
    child<KeyedTree>(w, "TreeView1")->clickNode("x01");
    click(w, "Command2");
    typeInto(w, "Text2", "西线");
    // The save gives the meter its name again from the line's new one. It keeps its code 011 and
    // is updated in place, so the table still holds one meter.
    click(w, "Command3");
    QCOMPARE(scalar("select 线路名称 from zd_xl"), QString("西线"));
    QCOMPARE(scalar("select 线路电表名称 from zd_xl_db where 线路电表编号='011'"), QString("西线总表"));
    QCOMPARE(count("select count(*) from zd_xl_db"), 1);
}

// ---------------------------------------------------------------- districts

void tst_orgwindows::districtAddedWithDefaults()
{
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关供电所", "202403"});
    // Office 02 has no district yet, so its first will be 02001, and the one line 东线 is there to
    // be offered as the default.
    offices({"01", "02"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    FormWindow* w = open("frmTQ");
    QCOMPARE(w->windowTitle(), QString("台区信息维护"));
    QCOMPARE(w->frame()->pos(), QPoint(twips(2000), 0));
    auto* tree = child<KeyedTree>(w, "TreeView1");
    QCOMPARE(tree->childKeys("root"), (QStringList{"z01", "z02"}));
    QCOMPARE(tree->childKeys("z01"), QStringList{"t01001"});
    // The editor is empty until a district is chosen.
    QVERIFY(box(w, "Text1").isEmpty());
    QVERIFY(!on(w, "Command2") && !on(w, "Command7"));
    QVERIFY(on(w, "Command1"));

    // The selected node tells the window which office the new district belongs to.
    tree->clickNode("z02");
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("02001"));
    QCOMPARE(box(w, "Text2"), QString("新变压器"));
    QCOMPARE(box(w, "Text12"), QString("50"));
    QCOMPARE(child<QComboBox>(w, "DataCombo4")->currentText(), QString("农改"));
    QCOMPARE(child<QComboBox>(w, "DataCombo1")->currentText(), QString("S7"));
    QCOMPARE(child<QComboBox>(w, "DataCombo3")->currentText(), QString("东线"));
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QString("公有"));
    // The node is put into the tree before anything is stored, so the operator sees where the
    // district will stand; an undo has to take it out again.
    QCOMPARE(tree->parentKey("t02001"), QString("z02"));
    QCOMPARE(tree->selectedKey(), QString("t02001"));
    QCOMPARE(tree->nodePicture("t02001"), QString("gb"));
    auto* grid = child<EditGrid>(w, "VS");
    QCOMPARE(grid->rows(), 2);
    QCOMPARE(grid->text(1, 0), QString("020011"));
    // While a district is being added the tree is locked, so no click can lead away from a record
    // that is not stored yet.
    QVERIFY(!tree->isEnabled());
    QVERIFY(!on(w, "Command1") && !on(w, "Command2") && !on(w, "Command7"));
    QVERIFY(on(w, "Command3") && on(w, "Command4") && on(w, "Frame1"));

    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    const auto row = Sql::rows(Sql::db(), "select 变压器名称, 变压器类型, 变压器型号, 额定容量, 线路编号, 产权 "
                                          "from zd_tq_byq where 变压器编号='02001'");
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0][0].toString(), QString("新变压器"));
    QCOMPARE(row[0][1].toString(), QString("01"));
    QCOMPARE(row[0][2].toString(), QString("S7"));
    QCOMPARE(Decimal::fromStored(row[0][3]), Decimal(50));
    QCOMPARE(row[0][4].toString(), QString("01"));
    QCOMPARE(row[0][5].toString(), QString("公有"));
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='020011'"), QString("新变压器总表"));
    QCOMPARE(count("select count(*) from zd_tq_db"), 1);
    QVERIFY(tree->isEnabled());
    QCOMPARE(tree->childKeys("z02"), QStringList{"t02001"});
    QCOMPARE(box(w, "Text1"), QString("02001"));
    QVERIFY(on(w, "Command1") && on(w, "Command2") && on(w, "Command7"));
    QVERIFY(!on(w, "Command3") && !on(w, "Command5") && !on(w, "Command8") && !on(w, "Frame1"));

    // With a district of the office selected, 增加 gives the office's next one.
    tree->clickNode("t02001");
    // The office is now taken from the selected district's parent, and 02001 in use makes the next
    // code 02002.
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("02002"));
    QCOMPARE(tree->parentKey("t02002"), QString("z02"));
}

void tst_orgwindows::districtAddNeedsAnOfficeOrDistrict()
{
    offices({"01"});
    FormWindow* w = open("frmTQ");
    // Tried with nothing selected and then with the root. Neither names an office, so no code can
    // be formed, and the window has to stay out of edit mode.
    click(w, "Command1");
    QVERIFY(!on(w, "Command3"));
    child<KeyedTree>(w, "TreeView1")->clickNode("root");
    click(w, "Command1");
    QVERIFY(!on(w, "Command3"));
    QVERIFY(box(w, "Text1").isEmpty());
    // Each time the operator is told where to start.
    QCOMPARE(m_prompt->shown.size(), 2);
    QCOMPARE(m_prompt->lastText(), QString("请先在左边选择营业站或台区，再增加台区！"));
    QCOMPARE(count("select count(*) from zd_tq_byq"), 0);
}

void tst_orgwindows::districtUndoAfterAdd()
{
    offices({"01"});
    FormWindow* w = open("frmTQ");
    auto* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("z01");
    click(w, "Command1");
    QVERIFY(tree->hasNode("t01001"));
    click(w, "Command4");
    // The node stood for a record that was never stored. Left in the tree, it could be clicked
    // with no district behind it.
    QVERIFY(!tree->hasNode("t01001"));
    QVERIFY(tree->isEnabled());
    QCOMPARE(count("select count(*) from zd_tq_byq"), 0);
    QCOMPARE(count("select count(*) from zd_tq_db"), 0);
    QVERIFY(!on(w, "Command3") && !on(w, "Frame1"));
}

void tst_orgwindows::districtCodeTakenMeanwhileMovesOn()
{
    offices({"01"});
    FormWindow* w = open("frmTQ");
    child<KeyedTree>(w, "TreeView1")->clickNode("z01");
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QString("01001"));
    typeInto(w, "Text2", "南变");
    // Another workstation saved district 01001 with its meter first.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "北变"});
    insertRow("zd_tq_db", {"台区电表编号", "台区电表名称"}, {"010011", "北变总表"});
    // Everything that rests on the code is settled again at the save: the district becomes 01002
    // and its meter 010021, named 南变总表. The rows of 北变 stay as the other workstation wrote them.
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 变压器名称 from zd_tq_byq where 变压器编号='01002'"), QString("南变"));
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='010021'"), QString("南变总表"));
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='010011'"), QString("北变总表"));
    // The window stays on the saved district and shows the code it was really given, not the one
    // proposed.
    QCOMPARE(box(w, "Text1"), QString("01002"));
}

void tst_orgwindows::districtSecondMeterKeepsOwnership()
{
    offices({"01"});
    // 私有 differs from 公有, the default for a new district, so a reset of the box while a meter is
    // added would show.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "产权"}, {"01001", "一号变", "私有"});
    insertRow("zd_tq_db", {"台区电表编号", "台区电表名称", "倍率"}, {"010011", "一号变总表", 20});
    FormWindow* w = open("frmTQ");
    auto* grid = child<EditGrid>(w, "VS");
    child<KeyedTree>(w, "TreeView1")->clickNode("t01001");
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QString("私有"));
    QCOMPARE(grid->rows(), 2);
    click(w, "Command2");
    QVERIFY(on(w, "Command5") && on(w, "Command8") && on(w, "Command7"));
    QVERIFY(!on(w, "Command1") && !on(w, "Command2"));
    click(w, "Command5");
    // While a meter is being added the grid shows the heading and the new meter only. 010011 is
    // out of sight but still in its table, so the new code is 010012.
    QCOMPARE(grid->rows(), 2);
    QCOMPARE(grid->text(1, 0), QString("010012"));
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QString("私有"));
    clickCell(grid, 1, 4); // 倍率
    commitCellEditor(grid, "30");
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 产权 from zd_tq_byq"), QString("私有"));
    // The second meter is named after the district like the first, so two meters may bear the same
    // name and only the code tells them apart.
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='010012'"), QString("一号变总表"));
    QCOMPARE(amount("select 倍率 from zd_tq_db where 台区电表编号='010012'"), QString("30"));
    QCOMPARE(amount("select 倍率 from zd_tq_db where 台区电表编号='010011'"), QString("20"));
    QCOMPARE(grid->rows(), 3); // both meters shown again
}

void tst_orgwindows::districtSaveWithoutMeterIsRefused()
{
    offices({"01"});
    // Planted without a meter, a state in which the window refuses to save a district.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    FormWindow* w = open("frmTQ");
    child<KeyedTree>(w, "TreeView1")->clickNode("t01001");
    click(w, "Command2");
    typeInto(w, "Text2", "改名变");
    // The refusal covers the district's own row as well: the new name stays in the box and out of
    // the table.
    click(w, "Command3");
    QCOMPARE(m_prompt->lastText(), QString("数据输入有误，请核对后重新输入！"));
    QCOMPARE(m_prompt->shown.last().title, QString("提示"));
    QCOMPARE(scalar("select 变压器名称 from zd_tq_byq"), QString("一号变"));
    QVERIFY(on(w, "Command3"));
    QCOMPARE(box(w, "Text2"), QString("改名变"));
    // With a meter the same edit goes through.
    click(w, "Command5");
    click(w, "Command3");
    QCOMPARE(scalar("select 变压器名称 from zd_tq_byq"), QString("改名变"));
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='010011'"), QString("改名变总表"));
}

void tst_orgwindows::districtDeleteGuardAndWholeDelete()
{
    offices({"01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "二号变"});
    for (const char* m : {"010011", "010021", "010022"}) insertRow("zd_tq_db", {"台区电表编号"}, {m});
    // The customer code begins with 01001, which holds that district; 01002 has no customer and
    // may go.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010001", "张三"});
    FormWindow* w = open("frmTQ");
    auto* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("t01001");
    click(w, "Command7");
    QCOMPARE(m_prompt->lastText(), QString("该台区下有用户存在，不能删除！"));
    QCOMPARE(m_prompt->shown.last().title, QString("警告"));
    QCOMPARE(count("select count(*) from zd_tq_byq"), 2);

    m_prompt->clear();
    tree->clickNode("t01002");
    // The heading and the two meters 010021 and 010022.
    QCOMPARE(child<EditGrid>(w, "VS")->rows(), 3);
    click(w, "Command7");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("select count(*) from zd_tq_byq where 变压器编号='01002'"), 0);
    // Both meters go with their district; the other district keeps its own.
    QCOMPARE(count("select count(*) from zd_tq_db where substr(台区电表编号,1,5)='01002'"), 0);
    QCOMPARE(count("select count(*) from zd_tq_db"), 1);
    QVERIFY(!tree->hasNode("t01002"));
    // No other district takes the place of the deleted one: the boxes are empty, and modify and
    // delete are off until a node is clicked.
    QVERIFY(box(w, "Text1").isEmpty());
    QVERIFY(!on(w, "Command2") && !on(w, "Command7"));
}

void tst_orgwindows::districtMeterDelete()
{
    offices({"01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010012"});
    FormWindow* w = open("frmTQ");
    auto* grid = child<EditGrid>(w, "VS");
    child<KeyedTree>(w, "TreeView1")->clickNode("t01001");
    QVERIFY(!on(w, "Command8")); // only while modifying
    click(w, "Command2");
    // Row 2 is meter 010012. The current row of the grid decides which meter is deleted, and the
    // question names its code.
    clickCell(grid, 2, 0);
    // The answer has to be set before the click, because the question is asked and answered while
    // the click is being handled.
    m_prompt->answer(Prompt::Answer::No);
    click(w, "Command8");
    QCOMPARE(m_prompt->lastText(), QString("确定要删除编号为010012的台区电表吗?"));
    QCOMPARE(count("select count(*) from zd_tq_db"), 2);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "Command8");
    // After the yes the meter leaves the table at once, without a click on save.
    QCOMPARE(count("select count(*) from zd_tq_db"), 1);
    QCOMPARE(scalar("select 台区电表编号 from zd_tq_db"), QString("010011"));
    QCOMPARE(grid->rows(), 2);
}

void tst_orgwindows::districtClickWhileModifyingDropsChanges()
{
    offices({"01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "二号变"});
    FormWindow* w = open("frmTQ");
    auto* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("t01001");
    click(w, "Command2");
    typeInto(w, "Text2", "改名变");
    // Unlike in an addition, the tree can still be used while a district is being modified. The
    // click ends the edit, drops the name typed and shows the other district as stored.
    tree->clickNode("t01002");
    QCOMPARE(box(w, "Text1"), QString("01002"));
    QCOMPARE(box(w, "Text2"), QString("二号变"));
    QVERIFY(!on(w, "Command3") && !on(w, "Frame1"));
    QCOMPARE(scalar("select 变压器名称 from zd_tq_byq where 变压器编号='01001'"), QString("一号变"));
}

void tst_orgwindows::districtRangeFull()
{
    offices({"01"});
    // 999 is the last number of office 01, and the loop gives this district all nine meter digits,
    // so both ranges are full.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01999", "末变"});
    for (int d = 1; d <= 9; ++d) insertRow("zd_tq_db", {"台区电表编号"}, {QString("01999%1").arg(d)});
    FormWindow* w = open("frmTQ");
    auto* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("z01");
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), Numbering::kRangeFullMessage);
    QVERIFY(!on(w, "Command3"));
    // The refused addition must not leave a node in the tree for a district that has no code.
    QCOMPARE(tree->childKeys("z01"), QStringList{"t01999"});

    m_prompt->clear();
    tree->clickNode("t01999");
    click(w, "Command2");
    // The refusal comes before the grid is emptied for a new meter, so the nine meters stay in
    // view with their heading, ten rows in all.
    click(w, "Command5");
    QCOMPARE(m_prompt->lastText(), Numbering::kRangeFullMessage);
    QCOMPARE(child<EditGrid>(w, "VS")->rows(), 10); // the nine meters still shown
    click(w, "Command4");
    QCOMPARE(count("select count(*) from zd_tq_db"), 9);
}

// Column 0 holds the meter's code and opens no editor even in edit mode. Column 1 is clicked
// before and after Command2 to show that edit mode itself works.
void tst_orgwindows::districtMeterCodeIsNeverTyped()
{
    FormWindow* w = openDistrict();
    auto* grid = child<EditGrid>(w, "VS");
    clickCell(grid, 1, 1);
    QVERIFY(!grid->isEditing()); // not in edit mode
    click(w, "Command2");
    clickCell(grid, 1, 0);
    QVERIFY(!grid->isEditing());
    clickCell(grid, 1, 1);
    QVERIFY(grid->isEditing());
}

void tst_orgwindows::districtMeterCodeTakenMeanwhileMovesOn()
{
    FormWindow* w = openDistrict();
    auto* grid = child<EditGrid>(w, "VS");
    click(w, "Command2");
    click(w, "Command5");
    QCOMPARE(grid->text(1, 0), QString("010012"));
    {
        OtherWorkstation other;
        other.insertRow("zd_tq_db", {"台区电表编号", "台区电表名称"}, {"010012", "别处的表"});
    }
    // 010012 was free when it was proposed and is taken by now, so the save moves on to 010013.
    // Three meters are then stored: the district's first, the one from elsewhere, and this one.
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='010013'"), QString("一号变总表"));
    QCOMPARE(scalar("select 台区电表名称 from zd_tq_db where 台区电表编号='010012'"), QString("别处的表"));
    QCOMPARE(count("select count(*) from zd_tq_db"), 3);
}

void tst_orgwindows::districtUnderAParentDeletedMeanwhileIsRefused_data()
{
    QTest::addColumn<QString>("parent");
    QTest::newRow("office") << "office";
    QTest::newRow("line") << "line";
}

// A district is being added under office 01 on line 01 (东线, chosen from
// the list) when another administrator deletes the office or the line: the
// save is refused, nothing is stored, and the edit stays open.
void tst_orgwindows::districtUnderAParentDeletedMeanwhileIsRefused()
{
    QFETCH(QString, parent);
    offices({"01"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    FormWindow* w = open("frmTQ");
    child<KeyedTree>(w, "TreeView1")->clickNode("z01");
    click(w, "Command1");
    QCOMPARE(child<QComboBox>(w, "DataCombo3")->currentText(), QString("东线"));
    {
        OtherWorkstation other;
        if (parent == "office") Sql::exec(other.db(), "delete from zd_yyz");
        else Sql::exec(other.db(), "delete from zd_xl");
    }
    // The save looks for the office and the line again and answers with the message for the one
    // that is missing. The meter's table is counted too, since no meter may be stored for a
    // district that was refused.
    click(w, "Command3");
    QCOMPARE(m_prompt->lastText(), parent == "office" ? OrgLogic::kOfficeGone : OrgLogic::kLineGone);
    QCOMPARE(count("select count(*) from zd_tq_byq"), 0);
    QCOMPARE(count("select count(*) from zd_tq_db"), 0);
    QVERIFY(on(w, "Command3"));
}

void tst_orgwindows::deleteAfterARenameElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("line") << "frmXL";
    QTest::newRow("district") << "frmTQ";
}

// Another administrator renames the record shown: 删除 is refused, the
// record and its total meters stay, and the window shows the new name.
void tst_orgwindows::deleteAfterARenameElsewhereIsRefused()
{
    QFETCH(QString, window);
    // Both windows go through the same steps; this flag only picks the tables, names and texts
    // that differ.
    const bool line = window == "frmXL";
    FormWindow* w = nullptr;
    if (line) {
        insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
        insertRow("zd_xl_db", {"线路电表编号", "线路电表名称"}, {"011", "东线总表"});
        w = open("frmXL");
        child<KeyedTree>(w, "TreeView1")->clickNode("x01");
    } else {
        w = openDistrict();
    }
    QCOMPARE(box(w, "Text2"), line ? QString("东线") : QString("一号变"));
    {
        OtherWorkstation other;
        if (line) Sql::exec(other.db(), "update zd_xl set 线路名称 = '北线'");
        else Sql::exec(other.db(), "update zd_tq_byq set 变压器名称 = '北变'");
    }
    // The record was read under its old name, and the stored one has changed since, so the delete
    // must not act on what the operator has not seen.
    click(w, "Command7");
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(count(line ? "select count(*) from zd_xl" : "select count(*) from zd_tq_byq"), 1);
    QCOMPARE(count(line ? "select count(*) from zd_xl_db" : "select count(*) from zd_tq_db"), 1);
    // The box now shows the stored name, so a second click would be made in knowledge of the
    // change.
    QCOMPARE(box(w, "Text2"), line ? QString("北线") : QString("北变"));
}

// ---------------------------------------------------------------- areas

void tst_orgwindows::areas()
{
    // The list offers the operators whose role is c, in small or capital letter; the one with role
    // s is left out.
    insertRow("czy", {"名称", "角色"}, {"抄表甲", "c"});
    insertRow("czy", {"名称", "角色"}, {"抄表乙", "C"});
    insertRow("czy", {"名称", "角色"}, {"收费丙", "s"});
    FormWindow* w = open("frmpq");
    QCOMPARE(w->windowTitle(), QString("片区设置"));
    QCOMPARE(w->frame()->pos(), QPoint(twips(2000), twips(200)));
    auto* readers = child<QComboBox>(w, "DataCombo1");
    QStringList names;
    for (int i = 0; i < readers->count(); ++i) names << readers->itemText(i);
    // The list is sorted by name and not by the order of storing: 乙 has the lower character code,
    // so it comes before 甲.
    QCOMPARE(names, (QStringList{"抄表乙", "抄表甲"}));
    QVERIFY(!on(w, "Frame1") && !on(w, "Command3"));

    click(w, "Command1");
    QVERIFY(on(w, "Frame1") && on(w, "Command3") && on(w, "Command4"));
    typeInto(w, "Text1", "A1");
    typeInto(w, "Text2", "东片");
    choose(readers, "抄表甲");
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 抄表员 from zd_pq where 片区编号='A1'"), QString("抄表甲"));
    QCOMPARE(scalar("select 片区名称 from zd_pq where 片区编号='A1'"), QString("东片"));
    QVERIFY(!on(w, "Frame1"));

    // 撤消 restores the former reader.
    click(w, "Command2");
    // choose also emits activated, so the window learns of the new reader as it would from a user,
    // and undo has something to take back.
    choose(readers, "抄表乙");
    click(w, "Command4");
    QCOMPARE(readers->currentText(), QString("抄表甲"));
    QCOMPARE(scalar("select 抄表员 from zd_pq"), QString("抄表甲"));
    // A repeated code is refused with the edit kept open.
    click(w, "Command1");
    typeInto(w, "Text1", "A1");
    click(w, "Command3");
    QCOMPARE(m_prompt->shown.size(), 1);
    QVERIFY(on(w, "Command3"));
    QCOMPARE(count("select count(*) from zd_pq"), 1);
    // The refused edit is still open, so a free code in the same box is enough for the save to go
    // through.
    typeInto(w, "Text1", "A2");
    typeInto(w, "Text2", "西片");
    click(w, "Command3");
    QCOMPARE(count("select count(*) from zd_pq"), 2);
}

void tst_orgwindows::areaDeleteGuardAndEmptyCode()
{
    FormWindow* w = openAreas();
    auto* grid = child<EditGrid>(w, "VS");
    clickCell(grid, 1, 0);
    click(w, "Command7");
    QCOMPARE(m_prompt->lastText(), QString("该片区下有用户存在，不能删除！"));
    QCOMPARE(m_prompt->shown.last().title, QString("警告"));
    QCOMPARE(count("select count(*) from zd_pq"), 2);
    m_prompt->clear();
    clickCell(grid, 2, 0);
    click(w, "Command7");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("select count(*) from zd_pq where 片区编号='A2'"), 0);

    // Areas are not numbered by the program; the operator types the code, so an empty one has to
    // be caught at the save.
    click(w, "Command1");
    typeInto(w, "Text2", "无编号");
    click(w, "Command3");
    QCOMPARE(m_prompt->lastText(), QString("片区编号不能为空！"));
    QVERIFY(on(w, "Command3"));
    // Only A1 is left: A2 was deleted above, and the area without a code was not stored.
    QCOMPARE(count("select count(*) from zd_pq"), 1);
}

void tst_orgwindows::areaGuardGoesByTheStoredCode()
{
    FormWindow* w = openAreas();
    auto* grid = child<EditGrid>(w, "VS");
    clickCell(grid, 1, 0);
    click(w, "Command2");
    typeInto(w, "Text1", "B9");
    // The box shows a code nobody uses; the area shown is still A1.
    click(w, "Command7");
    QCOMPARE(m_prompt->lastText(), QString("该片区下有用户存在，不能删除！"));
    QCOMPARE(count("select count(*) from zd_pq where 片区编号='A1'"), 1);
    // Its customers keep their code: the new one is not stored.
    click(w, "Command3");
    QCOMPARE(m_prompt->lastText(), QString("该片区下有用户存在，不能修改片区编号！"));
    QCOMPARE(count("select count(*) from zd_pq where 片区编号='A1'"), 1);
    QCOMPARE(count("select count(*) from zd_pq where 片区编号='B9'"), 0);
    // The refused edit is still open and has to be ended before another area is chosen in the
    // grid.
    click(w, "Command4");
    // An area nobody uses takes a new code.
    m_prompt->clear();
    clickCell(grid, 2, 0);
    click(w, "Command2");
    typeInto(w, "Text1", "B2");
    click(w, "Command3");
    QVERIFY(m_prompt->shown.isEmpty());
    // The name is looked up under the new code, which shows that the row of 西片 was renamed and
    // kept its other data.
    QCOMPARE(scalar("select 片区名称 from zd_pq where 片区编号='B2'"), QString("西片"));
}

QTEST_MAIN(tst_orgwindows)
#include "tst_orgwindows.moc"
