/*
 * Runs the add, modify, save, undo and delete cycle of a record window. The buttons lead to
 * methods that move between browsing and editing through setEditMode(), while optional hooks
 * supply what differs between windows. Binders are checked first, then the data controls are saved
 * together; success and undo both read them again and leave edit mode, while a failed save stays
 * in it. m_adding tells a new record from a modified one and outlives the afterSave and afterUndo
 * hooks, so that they can still ask. The rest builds the row of buttons.
 */
#include "FieldEditorWithGrid.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FormWindow.h"
#include "Numbering.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Form.h"
#include <QAbstractButton>
#include <QHBoxLayout>

namespace {
const QString kAddCaption = QStringLiteral("增加");
const QString kModifyCaption = QStringLiteral("修改");
}

void ShowSaveFailure(const DbError& e)
{
    // The format error is tested first because it has its own wording; the other two branches see
    // what is left.
    if (auto* format = dynamic_cast<const DataFormatError*>(&e)) {
        // Outside its field's domain: the sentence names the field and what
        // it takes; of the wrong type: the record windows' message.
        Prompt::show(format->reason().isEmpty() ? kFormatErrorMessage : format->reason(), QStringLiteral("错误提示"),
                     Prompt::Icon::Exclamation);
    } else if (e.isConstraintViolation()) {
        Prompt::show(QStringLiteral("编号已经存在或必填项为空，不能保存！"), QStringLiteral("提示"),
                     Prompt::Icon::Exclamation);
    } else {
        DbErrors::report(e, QStringLiteral("保存"));
    }
}

FieldEditorWithGrid::FieldEditorWithGrid(FormWindow* window, Recordset* master, QWidget* frame, EditGrid* grid,
                                         GridShows shows, const Buttons& buttons)
    : QObject(window), m_window(window), m_master(master), m_frame(frame), m_grid(grid), m_shows(shows),
      m_buttons(buttons)
{
    // The master is the sole data control until setDataControls() replaces the whole list; a list
    // given there must name the master again if it is to be saved.
    m_controls << master;
    if (m_buttons.add) connect(m_buttons.add, &QAbstractButton::clicked, this, &FieldEditorWithGrid::add);
    if (m_buttons.modify) connect(m_buttons.modify, &QAbstractButton::clicked, this, &FieldEditorWithGrid::modify);
    if (m_buttons.save) connect(m_buttons.save, &QAbstractButton::clicked, this, &FieldEditorWithGrid::save);
    if (m_buttons.undo) connect(m_buttons.undo, &QAbstractButton::clicked, this, &FieldEditorWithGrid::undo);
    if (m_buttons.remove) connect(m_buttons.remove, &QAbstractButton::clicked, this, &FieldEditorWithGrid::remove);
    if (m_buttons.close)
        connect(m_buttons.close, &QAbstractButton::clicked, this, [this] {
            if (m_window) m_window->closeForm();
        });
    setEditMode(false);
}

Recordset* FieldEditorWithGrid::master() const { return m_master.data(); }

void FieldEditorWithGrid::applyGridRules(GridRules rules)
{
    // This overrides an edit mode set by the caller. The grid keeps the closure, which uses this
    // object, so the editor must live as long as the grid reacts to input.
    rules.editMode = [this] { return isEditing(); };
    if (m_grid) ::applyGridRules(m_grid, rules);
}

void FieldEditorWithGrid::setSingleRecord(bool on)
{
    m_single = on;
    // The record count can change with a reset, so the caption is worked out again then.
    if (on && m_master) connect(m_master, &Recordset::reset, this, &FieldEditorWithGrid::showSingleRecordCaption);
    showSingleRecordCaption();
}

void FieldEditorWithGrid::showSingleRecordCaption()
{
    // With 0 records the button reads 增加, with exactly 1 it reads 修改; modify() uses the same test
    // to decide whether to add.
    if (m_single && m_buttons.modify && m_master)
        m_buttons.modify->setText(m_master->recordCount() != 1 ? kAddCaption : kModifyCaption);
}

void FieldEditorWithGrid::setDataControls(const QList<Recordset*>& controls)
{
    m_controls.clear();
    for (Recordset* r : controls) m_controls << r;
}

QList<Recordset*> FieldEditorWithGrid::dataControls() const
{
    QList<Recordset*> out;
    for (const auto& r : m_controls)
        if (r) out << r.data();
    return out;
}

void FieldEditorWithGrid::addBinder(FieldBinder* binder) { m_binders << binder; }

QList<FieldBinder*> FieldEditorWithGrid::binders() const
{
    QList<FieldBinder*> out;
    for (const auto& b : m_binders)
        if (b) out << b.data();
    return out;
}

void FieldEditorWithGrid::setSaveFailureMessage(const QString& text, const QString& title)
{
    m_failureText = text;
    m_failureTitle = title;
}

void FieldEditorWithGrid::setEditMode(bool on)
{
    m_editing = on;
    if (m_frame) m_frame->setEnabled(on);
    if (m_buttons.save) m_buttons.save->setEnabled(on);
    if (m_buttons.undo) m_buttons.undo->setEnabled(on);
    // A grid listing the master's rows is locked during editing, so the user cannot move to
    // another record in it with changes pending; a grid showing something else stays usable.
    if (m_grid && m_shows == GridShows::MasterRows) m_grid->setEnabled(!on);
    // Emitted last, so listeners find the buttons and isEditing() already in the new state.
    emit editModeChanged(on);
}

void FieldEditorWithGrid::add()
{
    // A second 增加 while a record is being edited would leave that record
    // half done; the edit in progress stays open instead.
    if (m_editing) return;
    try {
        // onAdd returning false calls the addition off without a message, and a database error is
        // reported; either way the window has not entered edit mode yet.
        if (onAdd && !onAdd()) return;
    } catch (const DbError& e) {
        DbErrors::report(e, kAddCaption);
        return;
    }
    // Set before setEditMode() so that listeners to editModeChanged can already tell an addition
    // from a modification.
    m_adding = true;
    setEditMode(true);
    if (afterAdd) afterAdd();
}

void FieldEditorWithGrid::modify()
{
    if (m_editing) return;
    // In a single-record window this button also creates the record when there is not exactly one,
    // so this test must come before the one that refuses an empty record set.
    if (m_single && m_master && m_master->recordCount() != 1) {
        add();
        return;
    }
    // Without a record shown, what would be typed has nowhere to go.
    if (m_master && m_master->eof()) {
        Prompt::show(QStringLiteral("没有可修改的记录，请先增加！"), QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    }
    setEditMode(true);
    if (afterModify) afterModify();
}

bool FieldEditorWithGrid::save()
{
    const QList<Recordset*> controls = dataControls();
    try {
        // A refused text exists only in its box, not in the record, so saving without this check
        // would silently leave it out. It also runs before prepareSave, which therefore does not
        // start on a form with refused input.
        for (const auto& b : m_binders)
            if (b) b->check();
        if (prepareSave) prepareSave();
        Recordset::saveTogether(m_master ? m_master->connection() : Sql::db(), controls, claimKeys);
    } catch (const DbError& e) {
        // Nothing was written; every change stays pending in edit mode. A
        // value outside its field's domain is told in its own sentence,
        // which names the field.
        const auto* outside = dynamic_cast<const DataFormatError*>(&e);
        // The window's own failure text replaces the general messages, but not those that carry a
        // specific cause: a full number range, a refused save, or a value outside its field's
        // domain. A value of the wrong type has an empty reason and so still gets the window's
        // text.
        if (!m_failureText.isEmpty() && !dynamic_cast<const Numbering::RangeFull*>(&e)
            && !dynamic_cast<const SaveRefused*>(&e) && !(outside && !outside->reason().isEmpty()))
            Prompt::show(m_failureText, m_failureTitle, Prompt::Icon::Exclamation);
        else
            ShowSaveFailure(e);
        return false;
    }
    // The rows are read again while edit mode is still on, so afterSave and the caption work with
    // fresh data.
    if (m_requeryAfterSave) requeryAll();
    setEditMode(false);
    showSingleRecordCaption();
    if (afterSave) afterSave();
    m_adding = false;
    return true;
}

void FieldEditorWithGrid::requeryAll()
{
    // The save itself is done; a list that cannot be read again is reported
    // and the window stays usable.
    DbErrors::attempt(QStringLiteral("读取数据"), [this] {
        // An error leaves the loop, so the controls after the failing one keep the rows they had.
        for (Recordset* r : dataControls()) r->requery();
    });
}

void FieldEditorWithGrid::dropPending()
{
    // All controls drop their changes before the first one is read again, so no requery runs while
    // another control still has edits pending.
    for (Recordset* r : dataControls()) r->cancelBatch();
    requeryAll();
}

void FieldEditorWithGrid::undo()
{
    dropPending();
    setEditMode(false);
    if (afterUndo) afterUndo();
    m_adding = false;
}

void FieldEditorWithGrid::remove()
{
    const QString code = deleteCode ? deleteCode() : QString();
    QSqlDatabase db = m_master ? m_master->connection() : Sql::db();
    try {
        // The check is inside the try block, so if it fails the error is reported and nothing is
        // deleted.
        if (hasChildren && hasChildren(db, code)) {
            Prompt::warning(childrenMessage);
            return;
        }
        // A deleteRecord hook replaces the default delete including its requery, so outside edit
        // mode the hook or afterDelete has to bring the lists up to date.
        if (deleteRecord) {
            deleteRecord(code);
        } else if (m_master) {
            m_master->deleteCurrent();
            m_master->requery();
        }
    } catch (const DbError& e) {
        // Children found by the delete itself, under the record's lock, are
        // told as the early answer tells them.
        if (dynamic_cast<const SaveRefused*>(&e) && !childrenMessage.isEmpty() && e.message() == childrenMessage)
            Prompt::warning(childrenMessage);
        else
            DbErrors::report(e, QStringLiteral("删除"));
        return;
    }
    // The record being edited is gone: nothing is left to save.
    if (m_editing) {
        dropPending();
        m_adding = false;
        setEditMode(false);
    }
    if (afterDelete) afterDelete();
}

// The values are matched by position, so their order must follow the members of Buttons. The help
// button is left out because the editor does not handle it.
FieldEditorWithGrid::Buttons RecordButtons::forEditor() const { return {add, modify, save, undo, remove, close}; }

QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    // The leading stretch takes the spare width and pushes the buttons to the right. Null entries
    // are skipped, so a window may lack some buttons. The layout has no parent yet; the caller
    // must install it.
    row->addStretch();
    for (QPushButton* b : buttons)
        if (b) row->addWidget(b);
    return row;
}

QHBoxLayout* RecordButtons::row(const QList<QPushButton*>& extra) const
{
    return buttonRow(QList<QPushButton*>{add, modify, save, undo, remove} + extra + QList<QPushButton*>{help, close});
}

RecordButtons makeRecordButtons(QWidget* parent, const RecordButtonNames& n)
{
    // A null name means the window has no such button; the null pointer is then skipped by
    // buttonRow() and by the editor's connections.
    auto make = [parent](const char* name, const QString& caption) {
        return name ? Form::button(parent, name, caption) : nullptr;
    };
    RecordButtons b;
    b.add = make(n.add, kAddCaption);
    b.modify = make(n.modify, kModifyCaption);
    b.save = make(n.save, QStringLiteral("保存"));
    b.undo = make(n.undo, QStringLiteral("撤消"));
    b.remove = make(n.remove, QStringLiteral("删除"));
    b.help = make(n.help, QStringLiteral("帮助"));
    b.close = make(n.close, QStringLiteral("关闭"));
    return b;
}
