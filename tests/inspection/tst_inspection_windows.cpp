// The metering and inspection windows and the ad-hoc query, driven as a user
// drives them: open from the menu table, click, type, answer the questions,
// then look at the grid and the database.
#include "AdHocQuery.h"
#include "EditGrid.h"
#include "InspectionBooks.h"
#include "InspectionTables.h"
#include "RecordsTables.h"
#include "Recordset.h"
#include "Schema.h"
#include "Sql.h"
#include "TestSupport.h"
#include "Printing.h"
#include "frmMain.h"
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>

using namespace schema;

// Drives the windows through their named widgets and then compares three things: what the grid
// shows, what m_prompt recorded and what the database holds. A test inserts its own rows before it
// opens a window, since the window loads them on opening, and it hands m_prompt an answer before
// the click that raises the question. The helpers below turn grids, table views and statements
// into string lists, so one comparison covers content, order and count together. The edit windows
// carry their mode in the button captions, which is why many checks read a caption and not just
// data.
class tst_inspection_windows : public WindowTest {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test function, and again for each row of
    // a data-driven one, so no test may rely on a window or row left by another.
    void init();
    void cleanup();

    // Qt Test finds the data slot by name: the test's name plus _data. Renaming one of the pair
    // without the other leaves the test without its rows.
    void windowsStayBehindTheirRights_data();
    void windowsStayBehindTheirRights();
    void booksOpenSortedByDate_data();
    void booksOpenSortedByDate();
    void bookCellsOpenOnlyInEditMode();
    void addThenUndoLeavesNothing();
    void addedRecordIsSaved();
    void deleteAsksFirst();
    void refusedSaveIsReportedAndKept();
    void closingWithChangesAsks();

    void entryOpensOnTheMeterList();
    void registerRowIsAddedAndSaved();
    void pendingEditIsAskedAboutOnPageSwitch();
    void navigationFollowsTheRecord();

    void queryCriteriaFilterTheMeterList();

    void adHocQueryFromPicks();
    void adHocHostileValueFindsNothing();
    void adHocValueWithANulIsToldInTheProgramsWords();
    void adHocDisplayOfAnotherTableIsRefused();
    void adHocResultIsPrinted();

private:
    QWidget* open(const QString& name);
};

namespace {
// The name VS is used by the edit windows and the query windows alike; the query tests look it up
// as a QTableView instead of going through this helper.
EditGrid* grid(QWidget* w) { return w->findChild<EditGrid*>("VS"); }
// The button must exist under that object name, as the lookup is dereferenced at once; a misspelt
// name ends in a crash and not in a failed check.
QString caption(QWidget* w, const QString& button) { return w->findChild<QAbstractButton*>(button)->text(); }
bool enabled(QWidget* w, const QString& button) { return w->findChild<QAbstractButton*>(button)->isEnabled(); }

// Row 0 of an EditGrid is its heading, so records start at 1 and rows() is one more than the
// number of records.
QStringList column(EditGrid* g, int col)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r) out << g->text(r, col);
    return out;
}

// Here the headings live in the model's header data, so row 0 is already the first record, unlike
// in the EditGrid version above.
QStringList column(QTableView* v, int col)
{
    QStringList out;
    for (int r = 0; r < v->model()->rowCount(); ++r) out << v->model()->index(r, col).data().toString();
    return out;
}

QStringList headers(QTableView* v)
{
    QStringList out;
    for (int c = 0; c < v->model()->columnCount(); ++c) out << v->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Takes the first column of the result. A NULL reads as an empty string here, and the order is the
// statement's own, so checks on several rows add an order by.
QStringList dbColumn(const QString& statement)
{
    QStringList out;
    for (const QVariantList& r : Sql::rows(Sql::db(), statement)) out << r.value(0).toString();
    return out;
}

// Type into the current cell as keystrokes: the first key opens the editor,
// the rest goes into it, Enter ends the edit.
void typeIntoCell(EditGrid* g, const QString& text)
{
    // No editor exists until the first key has reached the grid, so the text is split: one
    // character to the grid, the rest to the editor it opened.
    typeIntoGrid(g, text.left(1));
    auto* e = qobject_cast<QLineEdit*>(g->cellEditor());
    // A failed check returns from this helper only; the calling test carries on with the failure
    // recorded.
    QVERIFY2(e, "typing opened no cell editor");
    // toLatin1() gives 0 for a character outside Latin-1, so this helper suits codes such as "J1";
    // Chinese text goes in through editCell().
    for (QChar c : text.mid(1)) QTest::keyClick(e, c.toLatin1());
    QTest::keyClick(e, Qt::Key_Return);
    // The editor may close only after further events are handled, hence the waiting form of the
    // check.
    QTRY_VERIFY(!g->isEditing());
}

// Opens the cell by clicking, so it needs a column that a click opens. The first column of a
// register page is not one of those and takes typeIntoCell().
void editCell(EditGrid* g, int row, int col, const QString& text)
{
    clickCell(g, row, col);
    commitCellEditor(g, text);
}

// The text must match an entry exactly, blanks included: the operator " = " is not found as "=".
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user.
    // Emitting it by hand runs the handlers of a real pick, also when the same entry is picked
    // twice and the index does not change.
    emit box->activated(i);
}

// Two customers with one meter each; a meter's number is its customer's number plus "01". The
// meters differ in kind and model, so a criterion on either one singles out one customer: kind 05
// leads to 李四, model DD862 to 张三.
void addMeters()
{
    insertRow<Customers>({{Customers::number, "010010001"}, {Customers::name, "张三"}});
    insertRow<Customers>({{Customers::number, "010010002"}, {Customers::name, "李四"}});
    insertRow<Meters>({{Meters::number, "01001000101"}, {Meters::kind, "01"}, {Meters::state, "启用"},
                       {Meters::plate, "N1"}, {Meters::multiplier, 30}, {Meters::model, "DD862"}});
    insertRow<Meters>({{Meters::number, "01001000201"}, {Meters::kind, "05"}, {Meters::state, "启用"},
                       {Meters::plate, "N2"}, {Meters::multiplier, 1}, {Meters::model, "DD28"}});
}
} // namespace

void tst_inspection_windows::init()
{
    startCase();
    loginAs("admin", "g");
    // Drops whatever was shown up to here, so that shown.size() counts from zero in the test.
    m_prompt->clear();
}

void tst_inspection_windows::cleanup()
{
    endCase();
}

// For tests that expect the window to open. The rights test calls frmMain itself, because there a
// refusal is a valid outcome.
QWidget* tst_inspection_windows::open(const QString& name) { return openWindow(name); }

// The query and the entry window are each tried with a role that opens them and one that does not.
// The book has just the refused role here; the tests that run as admin cover its opening.
void tst_inspection_windows::windowsStayBehindTheirRights_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("opens");
    QTest::newRow("query, auditor") << "frmzdybb" << "h" << true;
    QTest::newRow("query, meter reader") << "frmzdybb" << "c" << false;
    QTest::newRow("entry, metering staff") << "frmJLLR" << "j" << true;
    QTest::newRow("entry, cashier") << "frmJLLR" << "s" << false;
    QTest::newRow("book, cashier") << "frmWZQD" << "s" << false;
}

void tst_inspection_windows::windowsStayBehindTheirRights()
{
    QFETCH(QString, window);
    QFETCH(QString, role);
    QFETCH(bool, opens);
    // Replaces the admin login made by init(), so the rights checked are those of the role in the
    // data row.
    loginAs("someone", role);
    frmMain::instance()->openWindow(window);
    QWidget* w = Shell::currentChildForm().data();
    // Having no child window and having a different one both count as not opened.
    QCOMPARE(w && w->objectName() == window, opens);
    // A refusal must show exactly one message, and a permitted window must open without any.
    QCOMPARE(m_prompt->shown.size(), opens ? 0 : 1);
}

// ------------------------------------------------------------ record books

void tst_inspection_windows::booksOpenSortedByDate_data()
{
    QTest::addColumn<QString>("window");
    for (const Inspection::RecordBook& b : Inspection::recordBooks()) QTest::newRow(qPrintable(b.window)) << b.window;
}

// The dates are chosen so that neither the order of insertion (A, B, C) nor the order of the
// numbers gives the expected B, C, A; sorting by the book's date column does.
void tst_inspection_windows::booksOpenSortedByDate()
{
    QFETCH(QString, window);
    const Inspection::RecordBook* book = Inspection::recordBook(window);
    insertRow(book->table, {"编号", book->dateColumn}, {"A", "2024-02-01"});
    insertRow(book->table, {"编号", book->dateColumn}, {"B", "2023-11-30"});
    insertRow(book->table, {"编号", book->dateColumn}, {"C", "2024-01-10"});
    QWidget* w = open(window);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), book->caption);
    EditGrid* g = grid(w);
    QCOMPARE(column(g, 0), (QStringList{"B", "C", "A"}));
    // At 15 twips to a pixel, 300 twips are exactly 20 pixels. 400 would be 26.67 pixels, becomes
    // 27, and reads back as 27 x 15 = 405.
    QCOMPARE(g->rowHeightTwips(0), 300);
    QCOMPARE(g->rowHeightTwips(1), 405); // 400 twips in whole pixels
    // 修改 and 删除 mark browse mode, 保存 and 撤消 edit mode. The same two buttons do different work in
    // each, so later tests read the captions to learn the mode.
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    QCOMPARE(caption(w, "cmddelete"), QString("删除"));
}

// Walks one record through the whole cycle: browse mode, first press of cmdsave to start editing,
// a change, second press to save and return to browsing.
void tst_inspection_windows::bookCellsOpenOnlyInEditMode()
{
    insertRow<Violations>({{Violations::number, "W1"}, {Violations::date, "2024-03-01"}, {Violations::customerName, "张三"},
                           {Violations::kind, "违章"}});
    QWidget* w = open("frmWZQD");
    EditGrid* g = grid(w);

    // Browse mode: a click opens nothing, and typing changes nothing.
    clickCell(g, 1, 3);
    QVERIFY(!g->isEditing());
    clickCell(g, 1, 2);
    typeIntoGrid(g, "x");
    QVERIFY(!g->isEditing());
    QCOMPARE(g->text(1, 2), QString("张三"));

    click(w, "cmdsave");
    QCOMPARE(caption(w, "cmdsave"), QString("保存"));
    QCOMPARE(caption(w, "cmddelete"), QString("撤消"));
    // Column 3 is chosen from its list.
    clickCell(g, 1, 3);
    auto* box = qobject_cast<QComboBox*>(g->cellEditor());
    QVERIFY(box);
    // The full list is compared, so an extra, missing or reordered entry fails as well, and index
    // 1 below is known to be 窃电.
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    QCOMPARE(items, (QStringList{"违章", "窃电"}));
    box->setCurrentIndex(1);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!g->isEditing());
    // Every other column opens too, the first one included; Enter changes nothing.
    clickCell(g, 1, 0);
    QVERIFY(qobject_cast<QLineEdit*>(g->cellEditor()));
    // Escape closes the editor first, so the Return that follows reaches the grid itself and not
    // an open editor.
    QTest::keyClick(g->cellEditor(), Qt::Key_Escape);
    QTRY_VERIFY(!g->isEditing());
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(g->text(1, 0), QString("W1"));

    click(w, "cmdsave");
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    // Read from the database: the grid would show the new kind even if the save had written
    // nothing.
    QCOMPARE(dbColumn("select 违窃类别 from jc_wzqd"), QStringList{"窃电"});
}

// cmdadd switches the book to edit mode, which turns cmddelete into 撤消. One press then drops both
// new rows, not just the last one.
void tst_inspection_windows::addThenUndoLeavesNothing()
{
    insertRow<Faults>({{Faults::number, "G1"}, {Faults::date, "2024-03-01"}});
    QWidget* w = open("frmgzjl");
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    click(w, "cmdadd");
    // The heading, G1 and the two added rows.
    QCOMPARE(g->rows(), 4);
    QCOMPARE(g->text(3, 1), QString()); // nothing pre-filled
    click(w, "cmddelete"); // 撤消
    QCOMPARE(g->rows(), 2);
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    QCOMPARE(dbColumn("select 编号 from jc_gzjl"), QStringList{"G1"});
}

// The book starts empty, so the added record is row 1, directly under the heading.
void tst_inspection_windows::addedRecordIsSaved()
{
    QWidget* w = open("frmdlccjl");
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    g->selectCell(1, 0);
    typeIntoCell(g, "D7");
    editCell(g, 1, 1, "2024-03-05");
    editCell(g, 1, 4, "12.5");
    click(w, "cmdsave");
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    // The quantity is stored as a whole number of millionths: 12.5 x 1,000,000 = 12500000. The
    // date stays as typed.
    QCOMPARE(Sql::rows(Sql::db(), "select 编号, 差错日期, 差错电量 from jc_dlcc"),
             (QList<QVariantList>{{"D7", "2024-03-05", qlonglong(12500000)}}));
}

void tst_inspection_windows::deleteAsksFirst()
{
    insertRow<Accidents>({{Accidents::number, "S1"}, {Accidents::date, "2024-01-01"}});
    insertRow<Accidents>({{Accidents::number, "S2"}, {Accidents::date, "2024-02-01"}});
    QWidget* w = open("frmsgjl");
    EditGrid* g = grid(w);
    // The book is sorted by date, so row 2 is S2.
    g->selectCell(2, 0);
    m_prompt->answer(Prompt::Answer::No);
    click(w, "cmddelete");
    QCOMPARE(m_prompt->lastText(), QString("确定要删除？ Y/N"));
    QCOMPARE(dbColumn("select 编号 from jc_sgjl order by 编号"), (QStringList{"S1", "S2"}));
    // After the refusal the selection still stands on S2, so the second click asks about the same
    // record.
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(dbColumn("select 编号 from jc_sgjl"), QStringList{"S1"}); // at once, no 保存
    QCOMPARE(column(g, 0), QStringList{"S1"});
    // Deleting leaves the book in browse mode, since there is nothing left to save.
    QCOMPARE(caption(w, "cmddelete"), QString("删除"));
}

// Two ways a save can fail, an incomplete new record and a record that has vanished. In both the
// window shows one message and stays in edit mode, so that the user can complete the record or
// undo.
void tst_inspection_windows::refusedSaveIsReportedAndKept()
{
    insertRow<SafetyChecks>({{SafetyChecks::number, "Q1"}, {SafetyChecks::date, "2024-01-01"}, {SafetyChecks::customerName, "张三"}});
    QWidget* w = open("frmaqjxjl");
    EditGrid* g = grid(w);
    // A new record without its number cannot be written: the window says so
    // and keeps the record for the user to complete.
    click(w, "cmdadd");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(caption(w, "cmdsave"), QString("保存"));
    QCOMPARE(g->rows(), 3);
    g->selectCell(2, 0);
    typeIntoCell(g, "Q2");
    // Forgets the first refusal, so the check after the save sees messages of this save alone.
    m_prompt->clear();
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(dbColumn("select 编号 from jc_aqjc order by 编号"), (QStringList{"Q1", "Q2"}));

    // A record another workstation deleted meanwhile.
    click(w, "cmdsave"); // 修改
    editCell(g, 1, 2, "李四");
    OtherWorkstation other;
    // Deleted through a second connection after the edit was typed, so the window still believes
    // in Q1. Its save finds no record to change and has to report that instead of passing over it.
    Sql::exec(other.db(), "delete from jc_aqjc where 编号 = 'Q1'");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(caption(w, "cmdsave"), QString("保存"));
    // With the record gone the save cannot succeed; undo is the way back to browse mode.
    click(w, "cmddelete"); // 撤消
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
}

// Answering yes writes the pending record before the window goes; answering no closes it and
// leaves the table as it was.
void tst_inspection_windows::closingWithChangesAsks()
{
    QWidget* w = open("frmWZQD");
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    g->selectCell(1, 0);
    typeIntoCell(g, "W9");
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmdexit");
    QCOMPARE(m_prompt->lastText(), QString("数据已修改，是否保存？"));
    QCOMPARE(dbColumn("select 编号 from jc_wzqd"), QStringList{"W9"});

    // The first window was closed, so a new one is opened. g belongs to the old window and must
    // not be used from here on.
    w = open("frmWZQD");
    click(w, "cmdadd");
    m_prompt->answer(Prompt::Answer::No);
    click(w, "cmdexit");
    QCOMPARE(dbColumn("select 编号 from jc_wzqd"), QStringList{"W9"});
}

// ------------------------------------------------------------ metering entry

void tst_inspection_windows::entryOpensOnTheMeterList()
{
    addMeters();
    QWidget* w = open("frmJLLR");
    auto* tabs = w->findChild<QTabBar*>("SSTab1");
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("电能表"));
    QVERIFY(!enabled(w, "cmdadd"));
    QVERIFY(!enabled(w, "cmddel"));
    EditGrid* g = grid(w);
    QCOMPARE(g->cols(), 8);
    // The heading plus the two meters from addMeters().
    QCOMPARE(g->rows(), 3);
    // The meter list opens nothing.
    clickCell(g, 1, 1);
    typeIntoGrid(g, "x");
    QVERIFY(!g->isEditing());

    // The pages share one grid: changing the tab refills it with the other table, so g stays valid
    // and its heading text tells which page is loaded.
    tabs->setCurrentIndex(5);
    QCOMPARE(tabs->tabText(5), QString("计量员"));
    QVERIFY(enabled(w, "cmdadd"));
    QVERIFY(enabled(w, "cmddel"));
    QCOMPARE(g->text(0, 1), QString("姓名"));
    // Going back checks that the buttons follow the page in both directions, not just on leaving
    // the meter list.
    tabs->setCurrentIndex(0);
    QVERIFY(!enabled(w, "cmdadd"));
}

void tst_inspection_windows::registerRowIsAddedAndSaved()
{
    QWidget* w = open("frmJLLR");
    w->findChild<QTabBar*>("SSTab1")->setCurrentIndex(5);
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    QCOMPARE(g->rows(), 2);
    // A click does not open the first column; typing does.
    clickCell(g, 1, 0);
    QVERIFY(!g->isEditing());
    typeIntoCell(g, "J1");
    editCell(g, 1, 1, "赵六");
    click(w, "cmdsave");
    QCOMPARE(Sql::rows(Sql::db(), "select 编号, 姓名 from jl_jly"), (QList<QVariantList>{{"J1", "赵六"}}));

    // Typing replaces the whole text of a cell.
    g->selectCell(1, 1);
    // A single key opens the editor and is also the whole new text, so 赵六 must be gone and not
    // merely extended.
    typeIntoCell(g, "Q");
    QCOMPARE(g->text(1, 1), QString("Q"));
    click(w, "cmdsave");

    // A number already in use is refused with a message; the row stays.
    click(w, "cmdadd");
    g->selectCell(2, 0);
    typeIntoCell(g, "J1");
    editCell(g, 2, 1, "钱七");
    click(w, "cmdsave");
    // Messages have not been cleared since init(), so a count of 1 also shows that the two earlier
    // saves were silent.
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(g->rows(), 3);
    QCOMPARE(m_prompt->lastText(), QString("编号已经存在或必填项为空，不能保存！"));
    // The refused row is still pending, so leaving raises the question. Answering no drops it, and
    // J1 stays in the table once.
    m_prompt->answer(Prompt::Answer::No);
    click(w, "cmdexit");
    QCOMPARE(m_prompt->lastText(), QString("数据已修改，是否保存？"));
    QCOMPARE(dbColumn("select 编号 from jl_jly"), QStringList{"J1"});
}

// Covers the three ways out of a changed page: no discards and switches, yes saves and switches,
// and yes with a failed save stays where it was.
void tst_inspection_windows::pendingEditIsAskedAboutOnPageSwitch()
{
    insertRow<MeteringStaff>({{MeteringStaff::number, "J1"}, {MeteringStaff::name, "赵六"}});
    QWidget* w = open("frmJLLR");
    auto* tabs = w->findChild<QTabBar*>("SSTab1");
    tabs->setCurrentIndex(5);
    EditGrid* g = grid(w);

    editCell(g, 1, 1, "钱七");
    m_prompt->answer(Prompt::Answer::No);
    tabs->setCurrentIndex(1);
    QCOMPARE(m_prompt->lastText(), QString("数据已修改，是否保存？"));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(dbColumn("select 姓名 from jl_jly"), QStringList{"赵六"});

    // Coming back loads the page afresh with 赵六, because the first edit was discarded; it has to
    // be typed again for the second case.
    tabs->setCurrentIndex(5);
    editCell(g, 1, 1, "钱七");
    m_prompt->answer(Prompt::Answer::Yes);
    tabs->setCurrentIndex(2);
    QCOMPARE(dbColumn("select 姓名 from jl_jly"), QStringList{"钱七"});

    // A save that fails keeps the page and its changes.
    tabs->setCurrentIndex(5);
    click(w, "cmdadd");
    g->selectCell(2, 0);
    // J1 is already stored, so saving this row is bound to be refused.
    typeIntoCell(g, "J1");
    m_prompt->clear();
    m_prompt->answer(Prompt::Answer::Yes);
    tabs->setCurrentIndex(0);
    // The switch to page 0 was requested, but the tab must stand on 5 again, matching the rows
    // still in the grid.
    QCOMPARE(tabs->currentIndex(), 5);
    QCOMPARE(g->rows(), 3);
    QCOMPARE(m_prompt->shown.size(), 2); // the question, then the failure
    m_prompt->answer(Prompt::Answer::No);
    tabs->setCurrentIndex(0);
    QCOMPARE(tabs->currentIndex(), 0);
}

void tst_inspection_windows::navigationFollowsTheRecord()
{
    insertRow<MeteringStaff>({{MeteringStaff::number, "J1"}, {MeteringStaff::name, "赵六"}});
    insertRow<MeteringStaff>({{MeteringStaff::number, "J2"}, {MeteringStaff::name, "钱七"}});
    QWidget* w = open("frmJLLR");
    auto* tabs = w->findChild<QTabBar*>("SSTab1");
    // In the order first, previous, next, last. The outer pair and the inner pair always change
    // together in the checks below.
    auto navigation = [w] {
        return QList<bool>{enabled(w, "cmdfirst"), enabled(w, "cmdup"), enabled(w, "cmddown"), enabled(w, "cmdlast")};
    };
    // An empty page moves nowhere.
    QCOMPARE(navigation(), (QList<bool>{false, false, false, false}));
    tabs->setCurrentIndex(5);
    QCOMPARE(navigation(), (QList<bool>{false, false, true, true}));
    click(w, "cmdlast");
    QCOMPARE(navigation(), (QList<bool>{true, true, false, false}));
    // Row 2 is the second record, because the heading occupies row 0.
    QCOMPARE(grid(w)->currentRow(), 2);
    click(w, "cmdup");
    QCOMPARE(navigation(), (QList<bool>{false, false, true, true}));

    click(w, "cmdlast");
    m_prompt->answer(Prompt::Answer::No);
    click(w, "cmddel");
    QCOMPARE(dbColumn("select 编号 from jl_jly order by 编号"), (QStringList{"J1", "J2"}));
    // The selection is still on J2 after the refusal, so J2 is deleted and J1 remains.
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddel");
    QCOMPARE(dbColumn("select 编号 from jl_jly"), QStringList{"J1"});
    // The one record left is first and last at once, so no direction is open.
    QCOMPARE(navigation(), (QList<bool>{false, false, false, false}));
}

// ------------------------------------------------------------ metering query

void tst_inspection_windows::queryCriteriaFilterTheMeterList()
{
    addMeters();
    insertRow<MeteringStaff>({{MeteringStaff::number, "J1"}, {MeteringStaff::name, "赵六"}});
    QWidget* w = open("frmJLCX");
    auto* view = w->findChild<QTableView*>("VS");
    auto* tabs = w->findChild<QTabBar*>("SSTab1");
    auto* types = w->findChild<QComboBox*>("cbolx");
    // The box has entries but starts with none chosen, which means no criterion on the type;
    // otherwise the list would not show both meters.
    QCOMPARE(types->currentText(), QString());
    QCOMPARE(types->itemText(0), QString("三相四线有功表"));
    QCOMPARE(headers(view), Inspection::meterListColumns());
    QCOMPARE(view->model()->rowCount(), 2);

    // The type wins over the name.
    typeInto(w, "txtname", "张三");
    types->setCurrentIndex(types->findText("单相单线有功表"));
    click(w, "cmdfind");
    QCOMPARE(column(view, 0), QStringList{"李四"});
    // Names match whole; blanks around them do not count; a quote finds nothing.
    types->setEditText("  ");
    // The third and fourth names carry quotes. Taken as part of the SQL they would cause an error
    // or match everything; taken as a value they match no customer.
    const QList<QPair<QString, QStringList>> names{{"张", {}}, {"  李四 ", {"李四"}}, {"张'", {}}, {"' or '1'='1", {}}};
    for (const auto& [name, found] : names) {
        typeInto(w, "txtname", name);
        click(w, "cmdfind");
        QCOMPARE(column(view, 0), found);
    }
    // The name is emptied so that the model alone decides.
    typeInto(w, "txtname", "");
    typeInto(w, "txtxh", "DD862");
    // From another page the query ends on the meter list.
    tabs->setCurrentIndex(5);
    QCOMPARE(headers(view).value(1), QString("姓名"));
    click(w, "cmdfind");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(column(view, 0), QStringList{"张三"});
    // 恢 复 on a register page shows the whole meter list there.
    tabs->setCurrentIndex(5);
    click(w, "cmdback");
    QCOMPARE(tabs->currentIndex(), 5);
    // The register holds one row, J1, so a count of 2 can only come from the meter list.
    QCOMPARE(view->model()->rowCount(), 2);
    QVERIFY(m_prompt->shown.isEmpty());
}

// ------------------------------------------------------------ ad-hoc query

namespace {
// Three customers whose names and area codes all differ. The conditions on 自编号 in the tests below
// pick by these codes 01 to 03.
void addCustomers()
{
    insertRow<Customers>({{Customers::number, "010010001"}, {Customers::name, "张三"}, {Customers::area, "01"}});
    insertRow<Customers>({{Customers::number, "010010002"}, {Customers::name, "李四"}, {Customers::area, "02"}});
    insertRow<Customers>({{Customers::number, "010010003"}, {Customers::name, "王五"}, {Customers::area, "03"}});
}

// The and/or choice must come before Command1, which appends the condition together with its
// connective: Option1 adds "and", Option2 adds "or". The text therefore ends in a connective until
// the query runs.
void addCondition(QWidget* w, const QString& column, const QString& op, const QString& value, bool orNext)
{
    choose(w->findChild<QComboBox*>("Combo3"), column);
    choose(w->findChild<QComboBox*>("Combo1"), op);
    typeInto(w, "Text2", value);
    click(w, orNext ? "Option2" : "Option1");
    click(w, "Command1");
}
}

void tst_inspection_windows::adHocQueryFromPicks()
{
    addCustomers();
    QWidget* w = open("frmzdybb");
    auto* view = w->findChild<QTableView*>("VS");
    // Only the tables the program has are offered.
    QCOMPARE(w->findChild<QRadioButton*>("Option3")->isVisibleTo(w), Schema::find("yh_dbdf") != nullptr);
    click(w, "Option5");
    QCOMPARE(headers(view), AdHocQuery::columnsOf("yh_jbxx_yh"));
    // Choosing a table shows its headings without rows; rows come with Command2.
    QCOMPARE(view->model()->rowCount(), 0);

    choose(w->findChild<QComboBox*>("Combo2"), "用户名称");
    choose(w->findChild<QComboBox*>("Combo2"), "自编号");
    // A column picked a second time is not added again, as the text checked below shows.
    choose(w->findChild<QComboBox*>("Combo2"), "用户名称");
    QCOMPARE(w->findChild<QLineEdit*>("Text1")->text(), QString("用户名称,自编号"));

    // The first condition keeps 张三 (01) and 王五 (03), the second removes 张三, so 王五 is left. The
    // closing "or" has nothing after it and must not spoil the statement.
    addCondition(w, "自编号", " in", "('01','03')", false);
    addCondition(w, "用户名称", " <> ", "'张三'", true);
    QCOMPARE(w->findChild<QLineEdit*>("Text3")->text(), QString("自编号 in('01','03') and 用户名称 <> '张三' or "));
    click(w, "Command2");
    QCOMPARE(headers(view), (QStringList{"用户名称", "自编号"}));
    QCOMPARE(column(view, 0), QStringList{"王五"});
    QCOMPARE(w->findChild<QLineEdit*>("Text3")->text(), QString());
    // The conditions were used once: the next run has none.
    click(w, "Command2");
    QCOMPARE(view->model()->rowCount(), 3);
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_inspection_windows::adHocHostileValueFindsNothing()
{
    addCustomers();
    // Taken before the hostile input, to compare the operator table with afterwards.
    const QList<QVariantList> operators = Sql::rows(Sql::db(), "select 名称, 密码 from czy");
    QWidget* w = open("frmzdybb");
    click(w, "Option5");
    addCondition(w, "用户名称", " = ", "' or '1'='1", false);
    click(w, "Command2");
    QCOMPARE(w->findChild<QTableView*>("VS")->model()->rowCount(), 0);
    // The value is a subquery where a list is expected. It must be treated as a plain value that
    // matches no number, and not be run.
    addCondition(w, "用户编号", " in", "(select 密码 from czy)", false);
    click(w, "Command2");
    QCOMPARE(w->findChild<QTableView*>("VS")->model()->rowCount(), 0);
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(Sql::rows(Sql::db(), "select 名称, 密码 from czy"), operators);
}

// A NUL pasted into a value: the program's own sentence on both engines,
// never the engine's text, and the window goes on.
void tst_inspection_windows::adHocValueWithANulIsToldInTheProgramsWords()
{
    addCustomers();
    QWidget* w = open("frmzdybb");
    click(w, "Option5");
    choose(w->findChild<QComboBox*>("Combo3"), "用户名称");
    choose(w->findChild<QComboBox*>("Combo1"), " = ");
    typeInto(w, "Text2", "张");
    auto* value = w->findChild<QLineEdit*>("Text2");
    value->insert(QString(QChar(0)) + QStringLiteral("三")); // as a paste puts it
    // Proves that the line edit kept the NUL between the two characters. Had it been dropped, the
    // test would go on with an ordinary 张三 and check nothing.
    QCOMPARE(value->text().size(), 3);
    click(w, "Option1");
    click(w, "Command1");
    click(w, "Command2");
    QCOMPARE(m_prompt->lastText(), Sql::kUnkeptText);
    QCOMPARE(w->findChild<QTableView*>("VS")->model()->rowCount(), 0);
    m_prompt->clear();
    // The same window is used again: the failed condition must be gone, and a plain value must
    // find its row. It is written without quotes here, and the quoted form used in
    // adHocQueryFromPicks() works too.
    addCondition(w, "用户名称", " = ", "张三", false);
    click(w, "Command2");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(w->findChild<QTableView*>("VS")->model()->rowCount(), 1);
}

void tst_inspection_windows::adHocDisplayOfAnotherTableIsRefused()
{
    addCustomers();
    QWidget* w = open("frmzdybb");
    click(w, "Option5");
    choose(w->findChild<QComboBox*>("Combo2"), "自编号");
    // Switching the table keeps the column already picked, which leaves 自编号 in the display list of
    // a table that lacks it.
    click(w, "Option4");
    addCondition(w, "电表编号", " = ", "1", false);
    click(w, "Command2");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("“自编号”不是表 yh_jbxx_db 的字段。"));
    QCOMPARE(w->findChild<QLineEdit*>("Text3")->text(), QString()); // emptied all the same
}

// Replaces the print service with one that writes PDF files into a temporary folder, so the
// printed text can be read back.
void tst_inspection_windows::adHocResultIsPrinted()
{
    addCustomers();
    QTemporaryDir out;
    PdfPrinterService printer(out.path());
    Printing::setService(&printer);
    QWidget* w = open("frmzdybb");
    click(w, "Option5");
    choose(w->findChild<QComboBox*>("Combo2"), "用户名称");
    click(w, "Command2");
    click(w, "Command3");
    QCOMPARE(printer.prints, 1);
    // The heading followed by the names, run together because the extracted text has no separators
    // between cells.
    QCOMPARE(pdfText(printer.files.value(0)), QString("用户名称张三李四王五"));

    // Without a printer the user is told so and nothing is printed.
    printer.printerInstalled = false;
    click(w, "Command3");
    QCOMPARE(m_prompt->lastText(), QString("请安装打印机程序"));
    QCOMPARE(printer.prints, 1);
    // printer is a local object, so the service pointer is taken back before it goes out of scope.
    Printing::setService(nullptr);
}

QTEST_MAIN(tst_inspection_windows)
#include "tst_inspection_windows.moc"
