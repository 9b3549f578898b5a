/*
 * Edits the metering registers through one grid and one record set, which are pointed at another
 * table each time the page changes. m_page is the page whose rows are loaded; page 0 is the meter
 * list, where adding, deleting and cell editing are off. A tab change settles pending edits first,
 * then updates m_page, then loads. Navigation buttons move the current record, and their enabled
 * state is worked out again from the record set after each move or load.
 */
#include "frmJLLR.h"
#include "Prompt.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "GridSupport.h"
#include "InspectionBooks.h"
#include "Recordset.h"
#include "Sql.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

frmJLLR::frmJLLR(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmJLLR"));
    setWindowTitle(QStringLiteral("计量信息录入"));

    pageTabs = InspectionGrid::makePageTabs(this);
    pageGrid = Form::control<EditGrid>(this, "VS");
    pageGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pageRows = Form::control<Recordset>(this, "Adodc1");
    pageGrid->bind(m_pageRows);

    cmdadd = Form::button(this, "cmdadd", QStringLiteral("增加"));
    cmddel = Form::button(this, "cmddel", QStringLiteral("删除"));
    cmdsave = Form::button(this, "cmdsave", QStringLiteral("保存"));
    cmdfirst = Form::button(this, "cmdfirst", QStringLiteral("到首记录"));
    cmdup = Form::button(this, "cmdup", QStringLiteral("上条记录"));
    cmddown = Form::button(this, "cmddown", QStringLiteral("下条记录"));
    cmdlast = Form::button(this, "cmdlast", QStringLiteral("到尾记录"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出"));
    // Off until loadPage knows which page is shown.
    cmdadd->setEnabled(false);
    cmddel->setEnabled(false);

    connect(pageTabs, &QTabBar::currentChanged, this, &frmJLLR::pageChanged);
    connect(cmdadd, &QPushButton::clicked, this, &frmJLLR::addClicked);
    connect(cmddel, &QPushButton::clicked, this, &frmJLLR::deleteClicked);
    // The result of the save is not needed here, as this window has no edit mode to leave.
    connect(cmdsave, &QPushButton::clicked, this, [this] { InspectionGrid::save(pageGrid, m_pageRows); });
    connect(cmdfirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    // On an empty page this asks for record -1, which moveTo turns away.
    connect(cmdlast, &QPushButton::clicked, this, [this] { moveTo(m_pageRows->recordCount() - 1); });
    connect(cmddown, &QPushButton::clicked, this, [this] { moveTo(m_pageRows->position() + 1); });
    connect(cmdup, &QPushButton::clicked, this, [this] { moveTo(m_pageRows->position() - 1); });
    connect(cmdexit, &QPushButton::clicked, this, [this] { closeForm(); });
    // The buttons follow the current record however it moved.
    connect(m_pageRows, &Recordset::currentChanged, this, &frmJLLR::updateNavButtons);
    connect(m_pageRows, &Recordset::reset, this, &frmJLLR::updateNavButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTabs);
    layout->addWidget(pageGrid, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdadd, cmddel, cmdsave}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {cmdfirst, cmdup, cmddown, cmdlast}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdexit);
    layout->addLayout(buttons);

    // The register pages are always open for editing: a click opens every
    // column but the first, a typed character any column. The meter list
    // opens nothing.
    GridRules rules;
    // Reads m_page at the moment a cell is to open, so the rules are applied once and still hold
    // after a page change.
    rules.editMode = [this] { return onRegisterPage(); };
    rules.clickEdits = GridRules::fromColumn(1);
    rules.typing = GridRules::Typing::ReplaceText;
    rules.typeEdits = GridRules::any();
    rules.enterMovesNext = false;
    rules.dataErrors = GridRules::DataErrors::Silent;
    applyGridRules(pageGrid, rules);
}

// Page 0 is the meter list; register pages start at 1.
bool frmJLLR::onRegisterPage() const { return m_page > 0; }

void frmJLLR::load()
{
    InspectionGrid::placeWide(this, 5600);
    loadPage();
}

// Loads the page m_page stands for, so callers set m_page first. The table and the field types are
// set before the query runs, so that they are in place when the rows arrive.
void frmJLLR::loadPage()
{
    const Inspection::RegisterPage& page = Inspection::registerPages().at(m_page);
    cmdadd->setEnabled(onRegisterPage());
    cmddel->setEnabled(onRegisterPage());
    DbErrors::attempt(QStringLiteral("读取数据"), [this, &page] {
        m_pageRows->setTable(page.table);
        // The meter list has no table of its own, so its exact-amount columns are declared by
        // name.
        for (const QString& c : Inspection::meterListDecimalColumns()) m_pageRows->setFieldType(c, Schema::Type::Decimal);
        m_pageRows->setQuery(Inspection::pageStatement(page));
        m_pageRows->requery();
    });
    // Called even when reading failed, so the buttons match whatever the record set now holds.
    updateNavButtons();
}

// When the edits cannot be settled, the tab is put back to m_page and the rows stay loaded.
// Signals are blocked meanwhile, so putting it back does not count as another page change.
void frmJLLR::pageChanged(int index)
{
    if (index == m_page) return;
    // The page left keeps its changes only when they are written.
    if (!InspectionGrid::settlePending(pageGrid, m_pageRows)) {
        QSignalBlocker block(pageTabs);
        pageTabs->setCurrentIndex(m_page);
        return;
    }
    // Must precede loadPage, which picks the page by m_page.
    m_page = index;
    loadPage();
}

// Positions run from 0 to count - 1. With three records, position 0 enables only the next and last
// buttons, position 1 enables all four, and position 2 only the first and previous. An empty page,
// or a position outside the range, disables all four.
void frmJLLR::updateNavButtons()
{
    const int count = m_pageRows->recordCount();
    const int pos = m_pageRows->position();
    const bool on = count > 0 && pos >= 0 && pos < count;
    cmdfirst->setEnabled(on && pos > 0);
    cmdup->setEnabled(on && pos > 0);
    cmddown->setEnabled(on && pos < count - 1);
    cmdlast->setEnabled(on && pos < count - 1);
}

// Out-of-range targets are ignored, which covers stepping past either end. The open cell is
// committed before the move, so its text goes to the record being left. Leaving a record can write
// it, so a failure is reported as a failed save, and the buttons are refreshed either way.
void frmJLLR::moveTo(int record)
{
    if (record < 0 || record >= m_pageRows->recordCount()) return;
    pageGrid->commitEditor();
    DbErrors::attempt(QStringLiteral("保存"), [this, record] { m_pageRows->move(record); });
    updateNavButtons();
}

// Commits the open cell before the new row becomes current, then shows that row, the last one in
// the grid. Nothing is scrolled when addNew fails.
void frmJLLR::addClicked()
{
    if (!onRegisterPage()) return;
    pageGrid->commitEditor();
    if (!DbErrors::attempt(QStringLiteral("增加"), [this] { m_pageRows->addNew(); })) return;
    pageGrid->showCell(pageGrid->rows() - 1, 0);
}

void frmJLLR::deleteClicked()
{
    // The page is tested first, so the meter list never brings up the confirmation.
    if (!onRegisterPage() || !ConfirmDelete()) return;
    // Text still open in the grid is dropped, not committed to a row about to be deleted.
    pageGrid->discardEditor();
    DbErrors::attempt(QStringLiteral("删除"), [this] { m_pageRows->deleteCurrent(); });
}

// Uses the same settling step as a page change; when it fails, the event is ignored and the window
// stays open with its edits.
void frmJLLR::closeEvent(QCloseEvent* e)
{
    if (!InspectionGrid::settlePending(pageGrid, m_pageRows)) {
        e->ignore();
        return;
    }
    FormWindow::closeEvent(e);
}
