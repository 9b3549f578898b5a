/*
 * Runs a grid window over one set of database rows, shaped by a settings object. The constructor
 * creates the controls and grid rules; load then places them and reads the first row set, and
 * loadGrid remembers the query so that reload can repeat it. Edits gather in m_rows until a button
 * writes or cancels them, and m_editing decides both what the two-way buttons do and what they are
 * called. Handlers that save or cancel deal with the open cell editor first, because its text is
 * not yet in the records.
 */
#include "Form.h"
#include "DictionaryGridEditor.h"
#include "DbErrors.h"
#include "Dictionaries.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Numbering.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kSave = QStringLiteral("保存");
const QString kRead = QStringLiteral("读取数据");
const QString kModify = QStringLiteral("修改");
const QString kDelete = QStringLiteral("删除");
const QString kUndo = QStringLiteral("撤消");

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}
} // namespace

// Creates the controls without placing or filling them: arrange also needs the widgets a derived
// window adds after this constructor, so both wait for load.
DictionaryGridEditor::DictionaryGridEditor(const DictionarySettings& s, QWidget* parent)
    : FormWindow(parent), m_settings(s)
{
    setObjectName(s.name);
    setWindowTitle(s.caption);

    dictionaryGrid = Form::control<EditGrid>(this, "VS");
    QFont f = dictionaryGrid->font();
    f.setFamily(QStringLiteral("宋体"));
    dictionaryGrid->setFont(f);
    dictionaryGrid->setWholeRowSelection(true);
    dictionaryGrid->setStripes(true);
    dictionaryGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dictionaryGrid->horizontalHeader()->setStretchLastSection(true);
    dictionaryGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_rows = Form::control<Recordset>(this, "Adodc1");
    dictionaryGrid->bind(m_rows);
    if (s.newKey == DictionarySettings::NewKey::Next) Dictionaries::numberAtSave(m_rows, s.codeWidth);

    for (int i = 0; i < s.options.size(); ++i) {
        auto* o = new QRadioButton(s.options[i].caption, this);
        o->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        // Checked before toggled is connected, so the option selected at open does not start a
        // read here; load does the first one.
        o->setChecked(i == s.optionAtOpen);
        const DictionaryQuery q = s.options[i].query;
        connect(o, &QRadioButton::toggled, this, [this, q](bool on) {
            if (on) showRows(q);
        });
        optionButtons << o;
    }

    if (!s.gridPage.isEmpty()) {
        gridTabs = Form::control<QTabWidget>(this, "SSTab1");
        auto* page = Form::control<QWidget>(gridTabs, "Frame2");
        auto* l = new QVBoxLayout(page);
        dictionaryGrid->setParent(page);
        l->addWidget(dictionaryGrid);
        gridTabs->addTab(page, s.gridPage);
    }

    // Only cmdedit or the pair cmdadd and cmddelete is created. The others stay null, and
    // setEditMode tells the two kinds apart by that.
    if (s.buttons == DictionarySettings::ButtonSet::ModifyUndoSave) {
        cmdedit = Form::button(this, "cmdedit", kModify);
        cmdsave = Form::button(this, "cmdsave", kSave);
        connect(cmdedit, &QPushButton::clicked, this, &DictionaryGridEditor::editUndoClicked);
        connect(cmdsave, &QPushButton::clicked, this, &DictionaryGridEditor::saveAllClicked);
    } else {
        cmdadd = Form::button(this, "cmdadd", QStringLiteral("增加"));
        cmdsave = Form::button(this, "cmdsave", kModify);
        cmddelete = Form::button(this, "cmddelete", kDelete);
        connect(cmdadd, &QPushButton::clicked, this, &DictionaryGridEditor::addClicked);
        connect(cmdsave, &QPushButton::clicked, this, &DictionaryGridEditor::saveClicked);
        connect(cmddelete, &QPushButton::clicked, this, &DictionaryGridEditor::deleteClicked);
    }
    if (!s.helpButton.isEmpty()) { // no action
        cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助"));
        cmdhelp->setObjectName(s.helpButton);
    }
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出"));
    connect(cmdexit, &QPushButton::clicked, this, [this] { closeForm(); });

    GridRules rules;
    // Asked through a callback, so the rules applied once below follow later changes of mode.
    rules.editMode = [this] { return inEditMode(); };
    if (s.simple) {
        rules.clickEdits = GridRules::any();
        rules.typing = GridRules::Typing::None;
        rules.enterMovesNext = false;
        rules.dataErrors = GridRules::DataErrors::GridMessage;
    } else {
        // With firstEditedColumn at 1, column 0 is shut to clicks and typing alike unless
        // editFirstColumn is set.
        rules.clickEdits = s.editFirstColumn ? GridRules::dataRows() : GridRules::fromColumn(s.firstEditedColumn);
        rules.typing = GridRules::Typing::ReplaceText;
        rules.typeEdits = s.editFirstColumn ? GridRules::any() : GridRules::fromColumn(s.firstEditedColumn);
        // A text refused is told, naming its field: the cell keeps what it had.
        rules.dataErrors = GridRules::DataErrors::FieldMessage;
        rules.errorTitle = QStringLiteral("错误提示");
        rules.errorIcon = Prompt::Icon::Exclamation;
    }
    // Must come after the branches above, whose answer to a bad text it replaces for either kind.
    if (!s.dataErrorMessage.isEmpty()) {
        rules.dataErrors = GridRules::DataErrors::Message;
        rules.errorText = s.dataErrorMessage;
        rules.errorTitle = QString();
        rules.errorIcon = Prompt::Icon::None;
    }
    applyGridRules(dictionaryGrid, rules);
    dictionaryGrid->setWriteFailureHandler([this](const DbError& e) { writeFailed(e); });
}

QSize DictionaryGridEditor::sizeHint() const
{
    if (m_settings.width > 0) return QSize(twips(m_settings.width), twips(m_settings.height));
    return FormWindow::sizeHint();
}

void DictionaryGridEditor::setEditMode(bool on)
{
    m_editing = on;
    if (cmdedit) {
        cmdedit->setText(on ? kUndo : kModify);
    } else {
        cmdsave->setText(on ? kSave : kModify);
        cmddelete->setText(on ? kUndo : kDelete);
    }
    for (QWidget* w : m_editOnly) w->setEnabled(on);
}

// The order of calls is the order in which saveAllClicked lists the recordsets after m_rows. A
// binder may be left out.
void DictionaryGridEditor::addDataControl(Recordset* rs, FieldBinder* binder)
{
    m_more << rs;
    if (binder) m_binders << binder;
}

void DictionaryGridEditor::enableInEditMode(QWidget* w)
{
    m_editOnly << w;
    w->setEnabled(m_editing);
}

QWidget* DictionaryGridEditor::gridArea() const
{
    if (gridTabs) return gridTabs;
    return dictionaryGrid;
}

// Only notes the widget; arrange does the placing, so this has to be called before load.
void DictionaryGridEditor::addToTopRow(QWidget* w, int widthTwips) { m_topRow << qMakePair(w, widthTwips); }

void DictionaryGridEditor::arrange()
{
    const DictionarySettings& s = m_settings;
    const int margin = 120, gap = 60, rowTop = 120, rowHeight = 360;
    QList<QPushButton*> buttons;
    for (QPushButton* b : {cmdadd, cmdedit, cmdsave, cmddelete, cmdhelp})
        if (b) buttons << b;
    buttons << cmdexit;

    int x = margin;
    auto inRow = [&](QWidget* w, int widthTwips) {
        // Pixels become twips at 15 to one: a size hint of 80 pixels takes 1200, and with the gap
        // the next widget starts 1260 further on.
        const int wt = widthTwips > 0 ? widthTwips : w->sizeHint().width() * 15;
        placeTwips(w, x, rowTop, wt, rowHeight);
        x += wt + gap;
    };
    for (QRadioButton* o : optionButtons) inRow(o, 0);
    for (const auto& [w, width] : m_topRow) inRow(w, width);
    const bool rowAboveGrid = !optionButtons.isEmpty() || !m_topRow.isEmpty() || !s.buttonsAtRight;
    const int gridTop = rowAboveGrid ? rowTop + rowHeight + margin : margin;

    // The buttons' foot: the window is never lower than that, nor than a
    // grid of a few rows.
    int foot = gridTop + 1500;
    if (s.buttonsAtRight) {
        // For a width of 8000 the buttons start at 6780 and the grid runs from 120 to 6660, one
        // margin short of them.
        const int bw = 1100, bh = 420, left = s.width - margin - bw;
        int y = gridTop;
        for (QPushButton* b : buttons) {
            placeTwips(b, left, y, bw, bh);
            y += bh + 120;
        }
        // With gridTop at 120 and four buttons, y ends at 120 + 4 × 540 = 2280. That beats the
        // grid's 1620 and makes the minimum height 2400, or the designed height if that is less.
        foot = qMax(foot, y);
        placeTwips(gridArea(), margin, gridTop, left - 2 * margin, s.height - gridTop - margin);
    } else {
        for (QPushButton* b : buttons) inRow(b, 900);
        placeTwips(gridArea(), margin, gridTop, s.width - 2 * margin, s.height - gridTop - margin);
    }
    // From here on resizeEvent may act; until now the negative value held it back.
    m_gridFoot = twips(margin);
    // Where the work area is lower than the designed window (a main window
    // on a screen of 800×600) the window gives up grid rows, nothing else.
    setMinimumSize(twips(s.width), qMin(twips(s.height), twips(foot + margin)));
}

void DictionaryGridEditor::resizeEvent(QResizeEvent* e)
{
    FormWindow::resizeEvent(e);
    if (m_gridFoot < 0) return;
    QWidget* grid = gridArea();
    grid->resize(grid->width(), qMax(0, height() - grid->y() - m_gridFoot));
}

void DictionaryGridEditor::load()
{
    // Comes before the read because the column layout measures the grid's actual width.
    arrange();
    setClientSizeTwips(m_settings.width, m_settings.height);
    DbErrors::attempt(kRead, [this] { loadGrid(m_settings.load); });
    placeAt(m_settings.left, m_settings.top);
}

void DictionaryGridEditor::loadGrid(const DictionaryQuery& q)
{
    // Set before the read, so reload repeats the query asked for even when the read failed. When
    // reload calls, q is m_shown itself and this assigns it to itself.
    m_shown = q;
    m_rows->setTable(q.table);
    m_rows->setQuery(q.statement, q.binds);
    m_rows->requery();
    layoutGrid();
}

void DictionaryGridEditor::layoutGrid()
{
    if (!m_settings.simple) {
        layoutBoundGrid(dictionaryGrid, m_settings.headerTwips);
        if (m_settings.verticalScrollOnly) fitColumnsToWidth();
        return;
    }
    // The simple kind: header 500, every column centred and as wide as the
    // grid shared out, less 120 twips.
    dictionaryGrid->setRowHeightTwips(0, 500);
    const int cols = dictionaryGrid->cols();
    for (int c = 0; c < cols; ++c) {
        dictionaryGrid->setColWidthTwips(c, qRound(double(dictionaryGrid->width() * 15) / cols - 120));
        dictionaryGrid->setColAlignment(c, CellAlign::CenterCenter);
    }
    dictionaryGrid->refreshGrid();
}

void DictionaryGridEditor::fitColumnsToWidth()
{
    QHeaderView* header = dictionaryGrid->horizontalHeader();
    const int cols = dictionaryGrid->cols();
    // Room for the vertical scroll bar is kept whether it shows yet or not.
    const int room = dictionaryGrid->maximumViewportSize().width() - dictionaryGrid->verticalScrollBar()->sizeHint().width();
    const int total = header->length();
    if (cols == 0 || total <= room) return;
    // Multiplying first keeps the proportion in whole numbers: when 1000 pixels must fit 800, a
    // column of 250 becomes 200. Division rounds down, so the shares cannot add up to more than
    // the room.
    for (int c = 0; c < cols; ++c) header->resizeSection(c, header->sectionSize(c) * room / total);
}

void DictionaryGridEditor::reload()
{
    DbErrors::attempt(kRead, [this] { loadGrid(m_shown); });
}

void DictionaryGridEditor::showWriteFailure(const DbError& e)
{
    // A row another workstation changed meanwhile shows as it now stands;
    // the refusal says so in its own words.
    if (dynamic_cast<const SaveRefused*>(&e)) {
        DbErrors::report(e);
        return;
    }
    Prompt::Message m;
    // A value its column's domain refuses (a name left empty): the sentence
    // names the field.
    auto* outside = dynamic_cast<const DataFormatError*>(&e);
    // The column's own reason wins; other failures that get this far, or an empty reason, take the
    // general sentence built with the key column.
    m.text = outside && !outside->reason().isEmpty() ? outside->reason()
                                                      : Dictionaries::writeFailureMessage(e, m_settings.keyColumn);
    m.title = QStringLiteral("错误提示");
    m.icon = Prompt::Icon::Exclamation;
    m.detail = DbErrors::detail(e);
    DbErrors::logFailure(e, m.text);
    Prompt::show(m);
}

void DictionaryGridEditor::writeFailed(const DbError& e)
{
    showWriteFailure(e);
    if (!m_rows->hasPendingChanges()) {
        reload();
        return;
    }
    // The row the database refused stays as typed, current, to be put right.
    const int at = m_rows->position();
    // Grid row 0 is the header, so record 0 is grid row 1. A negative current column is raised to
    // 0.
    if (at >= 0) dictionaryGrid->selectCell(at + 1, qMax(0, dictionaryGrid->currentCol()));
}

void DictionaryGridEditor::showRows(const DictionaryQuery& q)
{
    // The open editor's text must reach the record first, or update would write the row without
    // it.
    commitOpenEditor();
    try {
        m_rows->update(); // leaving the row writes it
    } catch (const DbError& e) {
        showWriteFailure(e);
    }
    DbErrors::attempt(kRead, [this, &q] { loadGrid(q); });
}

// Ends the cell edit by the delegate's own signals: commitData has the view write the text to the
// model, closeEditor then removes the widget. NoHint keeps the view from opening another cell.
// Without an open editor nothing happens.
void DictionaryGridEditor::commitOpenEditor()
{
    if (QWidget* editor = dictionaryGrid->cellEditor()) {
        emit dictionaryGrid->itemDelegate()->commitData(editor);
        emit dictionaryGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Closes without commitData, so the typed text does not reach the model; the hint also asks the
// model to revert what it has cached.
void DictionaryGridEditor::discardOpenEditor()
{
    if (QWidget* editor = dictionaryGrid->cellEditor())
        emit dictionaryGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// There are two tries because the failures concern different rows: the first is about the row
// being left, whose edits may stay for correction, the second about the new row's key, where the
// batch is cancelled.
void DictionaryGridEditor::addClicked()
{
    commitOpenEditor();
    try {
        m_rows->addNew(); // writes the record left, when it has edits
    } catch (const DbError& e) {
        writeFailed(e);
        return;
    }
    try {
        switch (m_settings.newKey) {
        case DictionarySettings::NewKey::Fixed:
            m_rows->setValue(0, m_settings.fixedKey);
            break;
        case DictionarySettings::NewKey::Proposed: {
            // Counts from 0, while the object names count from 1: Option2 checked gives 1, and no
            // option checked leaves -1.
            int option = -1;
            for (int i = 0; i < m_settings.options.size(); ++i)
                if (auto* o = findChild<QRadioButton*>(QStringLiteral("Option%1").arg(i + 1)); o && o->isChecked())
                    option = i;
            QStringList shown;
            for (int r = 0; r < m_rows->recordCount(); ++r) shown << m_rows->textAt(r, 0).trimmed();
            m_rows->setValue(0, m_settings.proposeKey(m_rows->connection(), option, shown));
            break;
        }
        case DictionarySettings::NewKey::Next:
            m_rows->setValue(Dictionaries::kCodeColumn,
                             Dictionaries::proposeCode(m_rows->connection(), m_rows->table(), m_settings.codeWidth));
            break;
        case DictionarySettings::NewKey::None:
            break;
        }
    } catch (const DbError& e) {
        m_rows->cancelBatch();
        DbErrors::report(e, QStringLiteral("增加"));
        return;
    }
    setEditMode(true);
    if (!m_settings.simple) FormatGrid(dictionaryGrid);
    // rows() counts the header too: with five records, the new one included, it is 6 and the new
    // row is grid row 5.
    dictionaryGrid->showCell(dictionaryGrid->rows() - 1, 0);
}

void DictionaryGridEditor::saveClicked()
{
    commitOpenEditor();
    if (!inEditMode()) {
        setEditMode(true);
        return;
    }
    try {
        m_rows->updateBatch();
    } catch (const DbError& e) {
        writeFailed(e); // stays in edit mode: nothing was saved
        return;
    }
    setEditMode(false);
}

void DictionaryGridEditor::deleteClicked()
{
    if (inEditMode()) {
        // Goes before cancelBatch, or the editor could still hand its text to records already
        // restored.
        discardOpenEditor();
        m_rows->cancelBatch();
        setEditMode(false);
        return;
    }
    if (!m_settings.simple && !ConfirmDelete()) return;
    if (dictionaryGrid->rows() == 1) return; // no data row
    try {
        m_rows->deleteCurrent();
    } catch (const DbError& e) {
        writeFailed(e);
        return;
    }
    if (m_settings.layoutAfterDelete) layoutBoundGrid(dictionaryGrid, m_settings.headerTwips);
}

void DictionaryGridEditor::editUndoClicked()
{
    if (!inEditMode()) {
        setEditMode(true);
        return;
    }
    discardOpenEditor();
    m_rows->cancelBatch();
    // Undo has to reach the added data controls as well, since saveAllClicked writes them together
    // with m_rows.
    for (Recordset* rs : m_more) rs->cancelBatch();
    setEditMode(false);
}

void DictionaryGridEditor::saveAllClicked()
{
    commitOpenEditor();
    QList<Recordset*> controls{m_rows};
    controls << m_more;
    try {
        // The bound fields are checked before the save starts, so one bad field stops the whole
        // group. The loop stands inside the try so that a DbError from a check is reported like a
        // failed save.
        for (FieldBinder* b : m_binders) b->check();
        Recordset::saveTogether(m_rows->connection(), controls);
    } catch (const DbError& e) {
        ShowSaveFailure(e); // nothing was written; the edits stay, and so does the mode
        return;
    }
    setEditMode(false);
    // Called after the switch to view mode, so an override finds inEditMode() false; a failed save
    // has already returned.
    saved();
}
