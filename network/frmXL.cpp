/*
 * Maintains power lines: the tree chooses a line, one recordset feeds its fields and a second the
 * grid with its total meter. load() reads the lines as a whole, and a click narrows both
 * recordsets to one line. A new line gets a proposed code, from which its meter's number is built;
 * at the save the code is claimed and both move on if it was taken. Unlike the district window, a
 * click during an edit is turned back and does not undo the edit.
 */
#include "frmXL.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "Form.h"
#include "NetworkTables.h"
#include "OrgEditors.h"
#include "OrgLogic.h"
#include "OrgTrees.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using schema::LineMeters;
using schema::Lines;

frmXL::frmXL(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmXL"));
    setWindowTitle(QStringLiteral("线路信息维护"));

    lineTree = makeOrgTree(this);
    m_lines = tableControl(this, "Adodc1", Lines::table());
    m_lineMeters = tableControl(this, "Adodc2", LineMeters::table());
    meterGrid = Form::control<EditGrid>(this, "VS");

    lineFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(lineFrame);
    // There is no box 8: its name is null, the loop passes over it and Text[8] stays null. Code
    // that runs over the boxes by number must leave 8 out, as the list for NumericKeyFilter does.
    static const char* const names[] = {nullptr, "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7",
                                        nullptr, "Text9", "Text10", "Text11", "Text12", "Text13"};
    for (int i = 1; i <= 13; ++i)
        if (names[i]) Text[i] = Form::box(lineFrame, names[i]);
    Text[1]->setReadOnly(true); // given by the system
    voltageList = Form::control<QComboBox>(lineFrame, "Combo1");
    // The first entry is also the default of a new line, see onAdd; a new order here would change
    // that default from 1KV.
    voltageList->addItems({QStringLiteral("1KV"), QStringLiteral("10KV"), QStringLiteral("35KV"), QStringLiteral("110KV")});
    Form::place(grid, 0, 0, QStringLiteral("线路编号"), Text[1]);
    Form::place(grid, 0, 1, QStringLiteral("线路名称"), Text[2]);
    Form::place(grid, 1, 0, QStringLiteral("变电站名称"), Text[3]);
    Form::place(grid, 1, 1, QStringLiteral("电压等级"), voltageList);
    Form::place(grid, 2, 0, QStringLiteral("线路起点"), Text[4]);
    Form::place(grid, 2, 1, QStringLiteral("线路终点"), Text[5]);
    Form::place(grid, 3, 0, QStringLiteral("标示牌颜色"), Text[6]);
    Form::place(grid, 3, 1, QStringLiteral("线损率"), Text[7]);
    Form::place(grid, 4, 0, QStringLiteral("电容器个数"), Text[9]);
    Form::place(grid, 4, 1, QStringLiteral("电容器容量"), Text[10]);
    Form::place(grid, 5, 0, QStringLiteral("塔杆数量"), Text[11]);
    Form::place(grid, 5, 1, QStringLiteral("线路长度"), Text[12]);
    Form::place(grid, 6, 0, QStringLiteral("备     注"), Text[13], 2);

    m_buttons = makeRecordButtons(this, {.add = "Command1", .modify = "Command2", .save = "Command3",
                                  .undo = "Command4", .remove = "Command7", .help = "Command5",
                                  .close = "Command6"});

    auto* l = new QVBoxLayout(this);
    l->addLayout(treeBesideFields(lineTree, lineFrame, meterGrid, 3), 1);
    l->addLayout(m_buttons.row());

    m_binder = new FieldBinder(m_lines, this);
    m_binder->bind(Text[1], Lines::code.name());
    m_binder->bind(Text[2], Lines::name.name());
    m_binder->bind(Text[3], Lines::substation.name());
    m_binder->bind(Text[4], Lines::start.name());
    m_binder->bind(Text[5], Lines::end.name());
    m_binder->bind(Text[6], Lines::signColour.name());
    m_binder->bind(Text[7], Lines::lossRate.name(), QStringLiteral("0.00"));
    m_binder->bind(Text[9], Lines::capacitors.name(), QStringLiteral("0"));
    m_binder->bind(Text[10], Lines::capacitorCapacity.name(), QStringLiteral("0"));
    m_binder->bind(Text[11], Lines::poles.name(), QStringLiteral("0"));
    m_binder->bind(Text[12], Lines::length.name(), QStringLiteral("0"));
    m_binder->bind(Text[13], Lines::remark.name());
    m_binder->bind(voltageList, Lines::voltage.name());
    for (int i : {7, 9, 10, 11, 12}) NumericKeyFilter(Text[i]);
    EnterToTab(this);

    m_editor = new FieldEditorWithGrid(this, m_lines, lineFrame, meterGrid, FieldEditorWithGrid::GridShows::ChildRows,
                                       m_buttons.forEditor());
    GridRules rules;
    rules.clickEdits = GridRules::fromColumn(2); // the meter's code and name are never typed
    m_editor->applyGridRules(rules.withFormatErrorMessage());
    // The meter first, then the line, in one transaction.
    m_editor->setDataControls({m_lineMeters, m_lines});
    m_editor->addBinder(m_binder);
    m_editor->onAdd = [this] {
        // Looked up before addNew, so that a failed lookup leaves no half-made row behind.
        const QString code = OrgLogic::NextLineCode(m_lines->connection());
        m_lines->addNew();
        m_lines->set(Lines::code, code);
        m_lines->set(Lines::voltage, voltageList->itemText(0));
        // Empties the grid, so that the new line's meter is the only row in it.
        readInto(m_lineMeters, OrgLogic::NoLineMeters());
        m_lineMeters->addNew();
        // The number is built from box 1, which shows the new code only because it was set in the
        // recordset above; this line cannot move before that.
        m_lineMeters->set(LineMeters::number, LineMeterNumber::fromStored(OrgLogic::LineMeterCode(Text[1]->text())));
        return true;
    };
    m_editor->prepareSave = [this] {
        // A line without a meter row can still be saved, unlike a district. When there is one, it
        // takes its name from the line's name at the time of the save.
        if (m_lineMeters->hasCurrent())
            m_lineMeters->set(LineMeters::name, OrgLogic::TotalMeterName(Text[2]->text()));
        // The voltage as the list shows it.
        if (m_lines->hasCurrent())
            m_lines->set(Lines::voltage, voltageList->currentText());
    };
    m_editor->claimKeys = [this](QSqlDatabase db) {
        // A stored line keeps its code, so only an add has anything to claim.
        if (!m_editor->isAdding()) return;
        const QString proposed = m_lines->get(Lines::code);
        const QString code = OrgLogic::ClaimLineCode(db, proposed);
        if (code == proposed) return;
        // Another workstation took the code meanwhile: the line and its meter move on.
        m_lines->set(Lines::code, code);
        // Added rows all receive the same number, which fits because onAdd puts in a single meter;
        // a second new row would need a number of its own.
        for (int r = 0; r < m_lineMeters->recordCount(); ++r)
            if (m_lineMeters->isRecordAdded(r))
                m_lineMeters->setValueAt(r, m_lineMeters->fieldIndex(LineMeters::number), OrgLogic::LineMeterCode(code));
    };
    m_editor->afterSave = [this] { rebuildTree(); };
    m_editor->afterUndo = [this] { readMetersOfCurrentLine(); };
    m_editor->deleteCode = [this] { return Text[1]->text().trimmed(); };
    // An early answer; the delete asks again under the line's lock.
    m_editor->hasChildren = [](QSqlDatabase db, const QString& code) { return OrgLogic::LineHasDistricts(db, code); };
    m_editor->childrenMessage = OrgLogic::kLineInUse;
    m_editor->deleteRecord = [this](const QString& code) {
        // The line goes with its total meter, and only as the window read it.
        OrgLogic::DeleteLine(m_lines->connection(), code, [this](QSqlDatabase) { m_lines->deleteCurrent(); });
        // Reached only when DeleteLine has returned; if it throws, both recordsets keep their
        // rows.
        m_lines->cancelBatch();
        m_lines->requery();
        m_lineMeters->cancelBatch();
        m_lineMeters->requery();
    };
    // The tree is rebuilt after a delete and after a refused delete alike.
    connect(m_buttons.remove, &QPushButton::clicked, this, [this] { rebuildTree(); });

    connect(lineTree, &KeyedTree::nodeClick, this, &frmXL::nodeClicked);
}

void frmXL::load()
{
    setClientSizeTwips(9900, 6600);
    DbErrors::attempt(QStringLiteral("读取线路"), [this] {
        // Reads the lines whole, so a current line may be shown before anything is clicked. The
        // meters are narrowed to that line straight away, by rebuildTree at the end.
        readInto(m_lines, OrgLogic::LineRows());
        readInto(m_lineMeters, OrgLogic::LineMeterRows());
    });
    meterGrid->bind(m_lineMeters);
    placeAt(2000, 0);
    rebuildTree();
}

// Brings the grid into line with the current row of m_lines. With no lines, or past the last one,
// there is no code to ask for, and the grid is emptied so that it does not keep another line's
// meter.
void frmXL::readMetersOfCurrentLine()
{
    DbErrors::attempt(QStringLiteral("读取线路电表"), [this] {
        if (m_lines->recordCount() == 0 || m_lines->eof()) readInto(m_lineMeters, OrgLogic::NoLineMeters());
        else readInto(m_lineMeters, OrgLogic::LineMetersOf(m_lines->get(Lines::code)));
    });
}

void frmXL::rebuildTree()
{
    BuildLineTree(lineTree, m_lines->connection());
    // During an edit the grid may hold a meter not yet saved, and reading it again would lose it.
    // The tree itself is rebuilt either way.
    if (!m_editor->isEditing()) readMetersOfCurrentLine();
}

void frmXL::nodeClicked(const QString& key)
{
    // While a line is being added or modified the edit stays open: the click
    // would otherwise drop the unsaved line without a word.
    if (m_editor->isEditing()) {
        // Puts the selection back on the line being edited. A line being added has no node until
        // it is saved, so there the selection is cleared.
        const QString shown = OrgCode::treeKey(OrgCode::Node::Line, m_lines->get(Lines::code));
        if (lineTree->hasNode(shown)) lineTree->selectNode(shown);
        else lineTree->clearSelection();
        return;
    }
    const QString code = OrgCode::codeOfKey(key, OrgCode::Node::Line);
    // A node that is not a line gives an empty code, and the line shown stays.
    if (code.isEmpty()) return;
    // One attempt covers both reads, so if the line cannot be read its meter is not fetched
    // either. Afterwards m_lines holds just the chosen line, which is what readMetersOfCurrentLine
    // then goes by.
    DbErrors::attempt(QStringLiteral("读取线路"), [&] {
        readInto(m_lines, OrgLogic::LineRow(code));
        readInto(m_lineMeters, OrgLogic::LineMetersOf(code));
    });
}
