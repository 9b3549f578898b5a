/*
 * Runs the window shared by the inspection record books, with the book's definition looked up from
 * the window name. The record set is bound to the grid and holds edits in batch mode, so rows
 * typed in the grid stay pending until they are written or cancelled. One flag, m_editing, decides
 * whether cells open and what the two double-purpose buttons do. Adding a row turns it on; a
 * successful save or an undo turns it off. Closing first settles whatever is still pending.
 */
#include "InspectionRecordBook.h"
#include "Prompt.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "GridSupport.h"
#include "Recordset.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The two pairs of captions swapped by setEditing. The click handlers test m_editing, not the
// caption.
const QString kModify = QStringLiteral("修改");
const QString kSave = QStringLiteral("保存");
const QString kDelete = QStringLiteral("删除");
const QString kUndo = QStringLiteral("撤消");
}

// The window name is the key to the book, so it must match an entry of recordBooks(). For another
// name m_book keeps its empty strings and has no choice lists. The table is set here, but rows are
// read only in load().
InspectionRecordBook::InspectionRecordBook(const QString& window, QWidget* parent) : FormWindow(parent)
{
    if (const Inspection::RecordBook* b = Inspection::recordBook(window)) m_book = *b;
    setObjectName(window);
    setWindowTitle(m_book.caption);

    recordGrid = Form::control<EditGrid>(this, "VS");
    recordGrid->horizontalHeader()->setStretchLastSection(true);
    recordGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_records = Form::control<Recordset>(this, "Adodc1");
    // Batch locking lets undo drop all edits together and lets a deletion be withdrawn when
    // writing it fails.
    m_records->setLocking(Recordset::Locking::BatchOptimistic);
    m_records->setTable(m_book.table);
    recordGrid->bind(m_records);

    cmdadd = Form::button(this, "cmdadd", QStringLiteral("增加"));
    cmdsave = Form::button(this, "cmdsave", kModify);
    cmddelete = Form::button(this, "cmddelete", kDelete);
    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)")); // no action
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("关闭(&C)"));
    connect(cmdadd, &QPushButton::clicked, this, &InspectionRecordBook::addClicked);
    connect(cmdsave, &QPushButton::clicked, this, &InspectionRecordBook::saveClicked);
    connect(cmddelete, &QPushButton::clicked, this, &InspectionRecordBook::deleteClicked);
    connect(cmdexit, &QPushButton::clicked, this, [this] { closeForm(); });

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdadd, cmdsave, cmddelete, cmdhelp, cmdexit}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(recordGrid, 1);
    layout->addLayout(buttons);

    // Every column opens, column 0 included; only in edit mode.
    GridRules rules;
    // Asked through a callback, so setEditing need not touch the grid when the mode changes.
    rules.editMode = [this] { return isEditing(); };
    rules.clickEdits = GridRules::any();
    rules.typing = GridRules::Typing::ReplaceText;
    rules.typeEdits = GridRules::any();
    rules.dataErrors = GridRules::DataErrors::Silent;
    applyGridRules(recordGrid, rules);
    for (const auto& [col, items] : m_book.choices) recordGrid->setColChoiceList(col, items);
}

QSize InspectionRecordBook::sizeHint() const { return QSize(twips(9600), twips(5400)); }

// The layout step comes after the query because it works on the bound columns. It also runs when
// reading failed, since attempt does not end the method.
void InspectionRecordBook::load()
{
    resize(sizeHint());
    placeAt(2000, 200);
    DbErrors::attempt(QStringLiteral("读取数据"), [this] {
        m_records->setQuery(Inspection::bookStatement(m_book));
        m_records->requery();
    });
    layoutBoundGrid(recordGrid, 300);
}

void InspectionRecordBook::setEditing(bool on)
{
    m_editing = on;
    cmdsave->setText(on ? kSave : kModify);
    cmddelete->setText(on ? kUndo : kDelete);
}

// The open cell is committed first, so its text belongs to the row it was typed in and not to the
// new one. If addNew fails, the mode stays as it was. The new row is the last one, hence rows() -
// 1.
void InspectionRecordBook::addClicked()
{
    recordGrid->commitEditor();
    if (!DbErrors::attempt(QStringLiteral("增加"), [this] { m_records->addNew(); })) return;
    setEditing(true);
    FormatGrid(recordGrid);
    recordGrid->showCell(recordGrid->rows() - 1, 0);
}

void InspectionRecordBook::saveClicked()
{
    if (!isEditing()) {
        setEditing(true);
        return;
    }
    // A change that cannot be written stays pending, in edit mode, for the
    // user to correct or undo.
    if (InspectionGrid::save(recordGrid, m_records)) setEditing(false);
}

void InspectionRecordBook::deleteClicked()
{
    if (isEditing()) {
        // The open editor is dropped before the batch, so its text cannot be written into the
        // restored rows.
        recordGrid->discardEditor();
        m_records->cancelBatch();
        setEditing(false);
        return;
    }
    if (!ConfirmDelete()) return;
    if (m_records->eof()) return; // an empty book
    // Outside edit mode nothing else is pending: the deletion is written alone.
    m_records->deleteCurrent();
    // A deletion the database refuses is cancelled, so it does not stay pending outside edit mode,
    // where no undo is offered.
    if (!DbErrors::attempt(QStringLiteral("删除"), [this] { m_records->updateBatch(); })) m_records->cancelBatch();
}

// Ignoring the event keeps the window open when the pending changes could not be settled.
void InspectionRecordBook::closeEvent(QCloseEvent* e)
{
    if (!InspectionGrid::settlePending(recordGrid, m_records)) {
        e->ignore();
        return;
    }
    FormWindow::closeEvent(e);
}
