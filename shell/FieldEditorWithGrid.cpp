#include "FieldEditorWithGrid.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FormWindow.h"
#include "Numbering.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QAbstractButton>

void ShowSaveFailure(const DbError& e)
{
    if (dynamic_cast<const SaveRefused*>(&e)) {
        Prompt::show(e.message(), QStringLiteral("提示"), Prompt::Icon::Exclamation);
    } else if (dynamic_cast<const Numbering::RangeFull*>(&e)) {
        Prompt::show(Numbering::kRangeFullMessage, QStringLiteral("提示"), Prompt::Icon::Exclamation);
    } else if (dynamic_cast<const DataFormatError*>(&e)) {
        Prompt::show(QStringLiteral("数据格式错误，请核对后重新输入！"), QStringLiteral("错误提示"),
                     Prompt::Icon::Exclamation);
    } else if (e.isConstraintViolation()) {
        Prompt::show(QStringLiteral("编号已经存在或必填项为空，不能保存！"), QStringLiteral("提示"),
                     Prompt::Icon::Exclamation);
    } else {
        Prompt::show(QStringLiteral("数据保存失败！\n") + e.message(), QStringLiteral("提示"), Prompt::Icon::Exclamation);
    }
}

FieldEditorWithGrid::FieldEditorWithGrid(FormWindow* window, Recordset* master, QWidget* frame, EditGrid* grid,
                                         GridShows shows, const Buttons& buttons)
    : QObject(window), m_window(window), m_master(master), m_frame(frame), m_grid(grid), m_shows(shows),
      m_buttons(buttons)
{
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
    if (m_grid && m_shows == GridShows::MasterRows) m_grid->setEnabled(!on);
    emit editModeChanged(on);
}

void FieldEditorWithGrid::add()
{
    // A second 增加 while a record is being edited would leave that record
    // half done; the edit in progress stays open instead.
    if (m_editing) return;
    try {
        if (onAdd && !onAdd()) return;
    } catch (const Numbering::RangeFull&) {
        Prompt::show(Numbering::kRangeFullMessage, QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    } catch (const DbError& e) {
        Prompt::show(e.message(), QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    }
    m_adding = true;
    setEditMode(true);
    if (afterAdd) afterAdd();
}

void FieldEditorWithGrid::modify()
{
    setEditMode(true);
    if (afterModify) afterModify();
}

bool FieldEditorWithGrid::save()
{
    const QList<Recordset*> controls = dataControls();
    try {
        for (const auto& b : m_binders)
            if (b) b->check();
        if (prepareSave) prepareSave();
        QSqlDatabase db = m_master ? m_master->connection() : Sql::db();
        {
            Transaction tx(db);
            if (claimKeys) claimKeys(db);
            for (Recordset* r : controls) r->writeBatch();
            tx.commit();
        }
        for (Recordset* r : controls) r->acceptBatch();
    } catch (const DbError& e) {
        // Nothing was written; every change stays pending in edit mode.
        if (!m_failureText.isEmpty() && !dynamic_cast<const Numbering::RangeFull*>(&e))
            Prompt::show(m_failureText, m_failureTitle, Prompt::Icon::Exclamation);
        else
            ShowSaveFailure(e);
        return false;
    }
    if (m_requeryAfterSave)
        for (Recordset* r : controls) {
            try {
                r->requery();
            } catch (const DbError&) {
            }
        }
    m_adding = false;
    setEditMode(false);
    if (afterSave) afterSave();
    return true;
}

void FieldEditorWithGrid::dropPending()
{
    for (Recordset* r : dataControls()) {
        r->cancelBatch();
        try {
            r->requery();
        } catch (const DbError&) {
        }
    }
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
        if (hasChildren && hasChildren(db, code)) {
            Prompt::warning(childrenMessage);
            return;
        }
        if (deleteRecord) {
            deleteRecord(code);
        } else if (m_master) {
            m_master->deleteCurrent();
            m_master->requery();
        }
    } catch (const DbError& e) {
        Prompt::show(QStringLiteral("删除失败！\n") + e.message(), QStringLiteral("提示"), Prompt::Icon::Exclamation);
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
