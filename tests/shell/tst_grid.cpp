// The editable grid and the input conventions every window shares.
#include "Form.h"
#include "EditGrid.h"
#include "InputFilters.h"
#include "Recordset.h"
#include "Decimal.h"
#include <QSignalSpy>
#include "Sql.h"
#include "TestSupport.h"
#include <QLineEdit>
#include <QVBoxLayout>

// Each test runs against a fresh grid, recordset and database over the parameter table xtcs, which
// init() builds and cleanup() takes down. A test usually hands the grid a GridRules, then clicks
// and types as an operator would and looks at the grid, the recordset's pending changes and the
// stored row. The tests for the key filters and the large row set build their own widgets and
// leave the bound grid alone.
class tst_grid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutNeedsTwoDataRowsForRowHeights();
    void clickOpensTheEditorOnlyWhereTheWindowSays_data();
    void clickOpensTheEditorOnlyWhereTheWindowSays();
    void typingReplacesTheCellInEditMode();
    void typingOutsideEditModeChangesNothing();
    void typedEditCancelledWithEscapeWritesNothing();
    void rulesWithoutEditModeTestAreNotEditing();
    void enterMovesToTheNextCell();
    void dataErrors_data();
    void dataErrors();
    void editedRowIsWrittenWhenTheGridLeavesIt();
    void enterToTabMovesToTheNextField();
    void numericKeyFilter_data();
    void numericKeyFilter();
    void numericKeyFilterLetsTabMoveOn();
    void manyRowsReachTheViewInChunks();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    // Deleted by hand in cleanup(). It is the parent of m_grid and m_rs, so those two pointers are
    // valid only between init() and cleanup().
    QWidget* m_window = nullptr;
    EditGrid* m_grid = nullptr;
    Recordset* m_rs = nullptr;
    // The edit-mode lambdas read this at the moment of the click or key, so a test may change it
    // after applyGridRules().
    bool m_editMode = false;
};

void tst_grid::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_window = new QWidget;
    m_window->resize(700, 500);
    auto* l = new QVBoxLayout(m_window);
    m_grid = new EditGrid(m_window);
    l->addWidget(m_grid);
    m_rs = new Recordset(m_window);
    m_rs->setTable("xtcs");
    // The order ties grid rows to codes: row 0 is the header, row 1 is '01' and row 5 is '05'. The
    // tests use these row numbers and look up the matching codes in the database.
    m_rs->setQuery("select * from xtcs order by 编号");
    m_rs->requery();
    m_grid->bind(m_rs);
    // One test object serves every case, so a mode set by the previous test has to be taken back
    // here.
    m_editMode = false;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_grid::cleanup()
{
    // The window goes first, taking the grid and the recordset with it, while the prompt and the
    // database they work with still exist.
    delete m_window;
    m_prompt.reset();
    m_db.reset();
}

void tst_grid::layoutNeedsTwoDataRowsForRowHeights()
{
    // Read before the first layout, which changes the height of row 1.
    const int defaultHeight = m_grid->rowHeightTwips(1);
    layoutBoundGrid(m_grid);
    // 500 is not a multiple of 15, so the expected height is the pixel count turned back into
    // twips, not 500 itself.
    QCOMPARE(m_grid->rowHeightTwips(0), twips(500) * 15);
    QCOMPARE(m_grid->rowHeightTwips(1), twips(400) * 15);
    QCOMPARE(m_grid->rowHeightTwips(m_grid->rows() - 1), twips(400) * 15);

    m_rs->setQuery("select * from xtcs where 编号='01'");
    m_rs->requery();
    layoutBoundGrid(m_grid);
    // The header counts as a row, so one record gives 2.
    QCOMPARE(m_grid->rows(), 2);
    QCOMPARE(m_grid->rowHeightTwips(1), defaultHeight); // one data row keeps the grid's own height
    QCOMPARE(m_grid->rowHeightTwips(0), twips(500) * 15);
}

void tst_grid::clickOpensTheEditorOnlyWhereTheWindowSays_data()
{
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("opens");
    QTest::newRow("value column in edit mode") << true << 2 << true;
    QTest::newRow("name column in edit mode") << true << 1 << false;
    QTest::newRow("value column in view mode") << false << 2 << false;
}

void tst_grid::clickOpensTheEditorOnlyWhereTheWindowSays()
{
    QFETCH(bool, editMode);
    QFETCH(int, col);
    QFETCH(bool, opens);
    GridRules r;
    // Captures this, not the value, so the mode set below is the one the click sees.
    r.editMode = [this] { return m_editMode; };
    // Column 2 and those after it open on a click; the name in column 1 stays closed even in edit
    // mode.
    r.clickEdits = GridRules::fromColumn(2);
    applyGridRules(m_grid, r);
    m_editMode = editMode;
    clickCell(m_grid, 2, col);
    QCOMPARE(m_grid->isEditing(), opens);
}

void tst_grid::typingReplacesTheCellInEditMode()
{
    GridRules r;
    r.editMode = [this] { return m_editMode; };
    r.typing = GridRules::Typing::ReplaceText;
    r.typeEdits = GridRules::fromColumn(2);
    applyGridRules(m_grid, r);
    m_editMode = true;
    clickCell(m_grid, 1, 2);
    // The key goes to the grid, not to an editor: it must open one that holds only "7", with the
    // old 0.001 gone. The "5" then goes to the open editor and is added, giving 75.
    typeIntoGrid(m_grid, "7");
    QVERIFY(m_grid->isEditing());
    QCOMPARE(m_grid->editorText(), QString("7"));
    QTest::keyClicks(m_grid->cellEditor(), "5");
    QTest::keyClick(m_grid->cellEditor(), Qt::Key_Return);
    // Waits instead of checking at once, as the editor may close only after further events are
    // handled.
    QTRY_VERIFY(!m_grid->isEditing());
    QCOMPARE(m_grid->text(1, 2), QString("75"));
    // Columns 0 and 1 are never typed into.
    clickCell(m_grid, 1, 1);
    typeIntoGrid(m_grid, "x");
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_grid->text(1, 1), QString("照明户滞纳金标准"));
}

void tst_grid::typingOutsideEditModeChangesNothing()
{
    GridRules r;
    r.editMode = [this] { return m_editMode; };
    r.typing = GridRules::Typing::ReplaceText;
    r.typeEdits = GridRules::fromColumn(2);
    applyGridRules(m_grid, r);
    clickCell(m_grid, 1, 2);
    typeIntoGrid(m_grid, "9");
    QVERIFY(!m_grid->isEditing());
    // An edited row is written when the grid moves to another one, so only after leaving the row
    // does an unchanged database prove anything.
    clickCell(m_grid, 3, 2); // leave the row: nothing may be written
    QVERIFY(!m_rs->hasPendingChanges());
    QCOMPARE(Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='01'")).toString(), QString("0.001"));
}

void tst_grid::typedEditCancelledWithEscapeWritesNothing()
{
    GridRules r;
    r.editMode = [this] { return m_editMode; };
    r.typing = GridRules::Typing::ReplaceText;
    r.typeEdits = GridRules::fromColumn(2);
    applyGridRules(m_grid, r);
    m_editMode = true;
    clickCell(m_grid, 1, 2);
    typeIntoGrid(m_grid, "7");
    QVERIFY(m_grid->isEditing());
    QTest::keyClick(m_grid->cellEditor(), Qt::Key_Escape);
    QTRY_VERIFY(!m_grid->isEditing());
    QCOMPARE(m_grid->text(1, 2), QString("0.001"));
    clickCell(m_grid, 3, 2); // leave the row
    QVERIFY(!m_rs->hasPendingChanges());
    QCOMPARE(Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='01'")).toString(), QString("0.001"));
}

void tst_grid::rulesWithoutEditModeTestAreNotEditing()
{
    // Without an editMode function the grid counts as not editing, so neither a click nor a key
    // opens column 2 although both rules name it. A window that wants clicks to work without a
    // mode sets clickNeedsEditMode to false, as dataErrors() does.
    GridRules r; // no edit-mode test
    r.clickEdits = GridRules::fromColumn(2);
    r.typing = GridRules::Typing::ReplaceText;
    r.typeEdits = GridRules::fromColumn(2);
    applyGridRules(m_grid, r);
    clickCell(m_grid, 1, 2);
    QVERIFY(!m_grid->isEditing());
    typeIntoGrid(m_grid, "9");
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_grid->text(1, 2), QString("0.001"));
}

void tst_grid::enterMovesToTheNextCell()
{
    applyGridRules(m_grid, GridRules{});
    clickCell(m_grid, 1, 2);
    QTest::keyClick(m_grid, Qt::Key_Return);
    // Column 2 is the last one, so Enter wraps to the first column of the next row; the second
    // Enter moves one cell to the right.
    QCOMPARE(m_grid->currentRow(), 2);
    QCOMPARE(m_grid->currentCol(), 0);
    QTest::keyClick(m_grid, Qt::Key_Return);
    QCOMPARE(m_grid->currentCol(), 1);
}

void tst_grid::dataErrors_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shown"); // empty: no message
    QTest::newRow("the window's message") << int(GridRules::DataErrors::Message) << "你输入的数据不合法,请重新输入!";
    QTest::newRow("silent") << int(GridRules::DataErrors::Silent) << "";
    QTest::newRow("the grid's own") << int(GridRules::DataErrors::GridMessage) << kGridFormatMessage;
}

void tst_grid::dataErrors()
{
    QFETCH(int, mode);
    QFETCH(QString, shown);
    GridRules r;
    r.clickEdits = GridRules::fromColumn(2);
    r.clickNeedsEditMode = false;
    r.dataErrors = GridRules::DataErrors(mode);
    // Set for all three modes, so the silent and grid-message cases also show that this text is
    // used only where the mode asks for it.
    r.errorText = "你输入的数据不合法,请重新输入!";
    applyGridRules(m_grid, r);
    clickCell(m_grid, 1, 2);
    commitCellEditor(m_grid, "abc");
    QCOMPARE(m_prompt->shown.size(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty()) QCOMPARE(m_prompt->lastText(), shown);
    QCOMPARE(m_grid->text(1, 2), QString("0.001")); // the text is not taken
    QVERIFY(!m_rs->hasPendingChanges());
}

void tst_grid::editedRowIsWrittenWhenTheGridLeavesIt()
{
    GridRules r;
    r.clickEdits = GridRules::fromColumn(2);
    r.clickNeedsEditMode = false;
    applyGridRules(m_grid, r);
    clickCell(m_grid, 5, 2);
    commitCellEditor(m_grid, "30");
    // Committing the cell changes only the recordset's row: the table still holds 50 until the
    // click on row 6 leaves row 5.
    QCOMPARE(Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='05'")), Decimal(50));
    clickCell(m_grid, 6, 2);
    QCOMPARE(Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='05'")), Decimal(30));
}

void tst_grid::enterToTabMovesToTheNextField()
{
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* a = new QLineEdit(&w);
    auto* b = new QLineEdit(&w);
    l->addWidget(a);
    l->addWidget(b);
    EnterToTab(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A widget has keyboard focus only in the active window, so without this hasFocus() could fail
    // whatever the filter does.
    QApplication::setActiveWindow(&w);
    a->setFocus();
    QSignalSpy returned(a, &QLineEdit::returnPressed);
    QTest::keyClick(a, Qt::Key_Return);
    QVERIFY(b->hasFocus());
    QCOMPARE(returned.count(), 0); // the field itself never sees Enter
}

void tst_grid::numericKeyFilter_data()
{
    QTest::addColumn<int>("lowest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("decimal") << KeyCode::Dot << "1.5" << "1.5";
    // The filter takes a lowest character code. '-', '.' and '/' are 45, 46 and 47, just before
    // the digits, so starting at the dot lets the slash through and refuses the minus.
    QTest::newRow("fraction") << KeyCode::Dot << "2/3" << "2/3";
    QTest::newRow("refused") << KeyCode::Dot << "-a 7" << "7";
    QTest::newRow("minus where allowed") << KeyCode::Minus << "-12" << "-12";
}

void tst_grid::numericKeyFilter()
{
    QFETCH(int, lowest);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QLineEdit box;
    NumericKeyFilter(&box, lowest);
    QTest::keyClicks(&box, typed);
    QCOMPARE(box.text(), kept);
    // Backspace lies below the lowest code but must still work: "1.5" becomes "1.".
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.text(), kept.left(kept.size() - 1));
}

void tst_grid::numericKeyFilterLetsTabMoveOn()
{
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* a = new QLineEdit(&w);
    auto* b = new QLineEdit(&w);
    l->addWidget(a);
    l->addWidget(b);
    NumericKeyFilter(a);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Tab);
    QVERIFY(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Backtab);
    QVERIFY(a->hasFocus());
}

// A row set of a large office: every row answers at once, the view takes
// them a chunk at a time, and nothing it shows on the way down is cut.
void tst_grid::manyRowsReachTheViewInChunks()
{
    const int n = 20000;
    // Stands in the last row and is the widest text, so the column width tells whether that row
    // has reached the view.
    const QString farName = QStringLiteral("户19999 一个很长很长很长很长很长的用户名称");
    QList<QVariantList> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows << QVariantList{QStringLiteral("户%1").arg(i, 5, 10, QLatin1Char('0')), qint64(i) * 1500000,
                             QStringLiteral("key%1").arg(i)};
    rows.last()[0] = farName;
    // One formatter per column: the empty one shows the value as it is, the other reads a stored
    // integer in millionths, so 19999 * 1500000 shows as 29998.5.
    const QList<CellText> shown = {CellText(),
                                   [](const QVariantList& v) { return Decimal::fromStored(v.value(1)).toString(); }};

    QWidget w;
    w.resize(500, 400);
    auto* grid = new EditGrid(&w);
    (new QVBoxLayout(&w))->addWidget(grid);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    grid->setAllRows({"编号", "读数"}, rows, shown);
    grid->widenColumnsToContents();
    // The model counts data rows only, so grid row r is model row r - 1.
    QAbstractItemModel* model = grid->model();

    QCOMPARE(grid->rows(), n + 1);
    QCOMPARE(grid->cols(), 2);
    QCOMPARE(grid->text(0, 1), QString("读数"));
    QCOMPARE(grid->text(n, 0), farName);
    QCOMPARE(grid->text(n, 1), QString("29998.5"));
    QCOMPARE(grid->text(n, 2), QString()); // what a row carries past the columns is no cell
    // The grid answers for all 20000 rows while the view holds at most 1000.
    QVERIFY(model->rowCount() <= n / 20);
    // The far name has not been measured yet, so the column is still narrower than it.
    QVERIFY(grid->columnWidth(0) < grid->fontMetrics().horizontalAdvance(farName));

    // This row is not in the view yet; the typed text must be kept and show up once the row is
    // fetched, which is checked at model row n - 2 below.
    grid->setText(n - 1, 1, "12.5");
    QCOMPARE(grid->text(n - 1, 1), QString("12.5"));
    QCOMPARE(grid->text(n - 2, 1), QString("29995.5"));

    // Each scroll to the bottom asks for another chunk; the limit on turns ends the loop if
    // fetching stops making progress.
    for (int turn = 0; turn < n && model->canFetchMore({}); ++turn) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(model->rowCount(), n);
    grid->scrollToBottom(); // the last rows on screen
    QCOMPARE(model->index(n - 2, 1).data().toString(), QString("12.5"));
    QCOMPARE(model->index(n - 1, 0).data().toString(), farName);
    QVERIFY(grid->columnWidth(0) >= grid->sizeHintForIndex(model->index(n - 1, 0)).width());

    // A new row set starts lazy again, without the texts typed into the last one;
    // the arrow keys walk on past the rows the view first had, and selecting a
    // far row (a customer found) brings the view down to it.
    rows.last()[1] = qint64(7);
    grid->setAllRows({"编号", "读数"}, rows, shown);
    const int first = model->rowCount();
    QVERIFY(first <= n / 20);
    // Starts one row above the last fetched one, so five steps down end at first + 3, three rows
    // past what the view held.
    grid->selectCell(first - 2, 1);
    for (int i = 0; i < 5; ++i) QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentRow(), first + 3);
    // The value from the row set, 19998 * 1.5, is back in place of the typed 12.5.
    QCOMPARE(grid->text(n - 1, 1), QString("29997"));
    QCOMPARE(grid->text(n, 1), QString("0.000007"));
    grid->selectCell(n - 1, 1);
    QCOMPARE(grid->currentRow(), n - 1);
    QCOMPARE(grid->currentIndex().data().toString(), QString("29997"));
}

QTEST_MAIN(tst_grid)
#include "tst_grid.moc"
