#pragma once
// The record windows' common way of working: a master record edited in bound
// fields inside a frame that is enabled only in edit mode, a grid that shows
// either the master table (to choose the record; disabled while editing) or
// the master's child rows (edited in the grid while editing), and six buttons:
//   增加  new record with its generated key and defaults, edit mode
//   修改  edit mode
//   保存  write every pending change of the window's data controls in one
//         transaction (keys claimed first), re-run the queries, view mode
//   撤消  drop the pending changes, re-run the queries, view mode
//   删除  refused with a "…不能删除！" warning while child rows exist,
//         otherwise the record is deleted at once
//   关闭  close the window
// A window builds its controls, hands them to one FieldEditorWithGrid and
// fills in the hooks for what is its own.
//
// Single-record mode (setSingleRecord) serves a table of one row: one button
// reads 增加 while the table is empty and adds, and 修改 afterwards.
//
// The edit state lives here alone: windows, their grid rules and their
// buttons ask isEditing(), never a caption or a button's state.
#include "DbErrors.h"
#include "EditGrid.h"
#include "Sql.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class EditGrid;
class FieldBinder;
class FormWindow;
class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QWidget;
class Recordset;

// Tell the user why a save failed (a refusal of the window, duplicate key, a
// value its column cannot take — of the wrong type, or outside its domain,
// named then —, the database's own refusal as detail).
void ShowSaveFailure(const DbError& e);

class FieldEditorWithGrid : public QObject {
    Q_OBJECT
public:
    enum class GridShows {
        MasterRows, // choosing a grid row chooses the record; disabled while editing
        ChildRows   // the record's child rows, edited in the grid while editing
    };
    struct Buttons {
        QAbstractButton* add = nullptr;    // 增加
        QAbstractButton* modify = nullptr; // 修改
        QAbstractButton* save = nullptr;   // 保存
        QAbstractButton* undo = nullptr;   // 撤消
        QAbstractButton* remove = nullptr; // 删除
        QAbstractButton* close = nullptr;  // 关闭
    };

    FieldEditorWithGrid(FormWindow* window, Recordset* master, QWidget* frame, EditGrid* grid, GridShows shows,
                        const Buttons& buttons);

    Recordset* master() const;
    const Buttons& buttons() const { return m_buttons; }
    QList<FieldBinder*> binders() const;
    // The grid follows the rules, its edit mode being this editor's.
    void applyGridRules(GridRules rules);
    // Single-record mode: the 修改 button adds while the master holds no
    // record (reading 增加 then) and modifies the one record otherwise.
    void setSingleRecord(bool on);
    // The data controls that 保存 writes, in this order, and 撤消 drops; the
    // master alone unless set.
    void setDataControls(const QList<Recordset*>& controls);
    QList<Recordset*> dataControls() const;
    // Bound fields whose typed text is checked before a save.
    void addBinder(FieldBinder* binder);
    // Re-run the data controls' queries after a save (on by default).
    void setRequeryAfterSave(bool on) { m_requeryAfterSave = on; }
    // One fixed message for every failed save instead of the failure itself;
    // a used-up code range keeps its own message.
    void setSaveFailureMessage(const QString& text, const QString& title);

    // 增加: add the new record with its key and defaults. False: nothing was
    // added and the window stays as it is. Runs before edit mode is entered.
    std::function<bool()> onAdd;
    // After the generic part of 增加 and 修改 (edit mode entered).
    std::function<void()> afterAdd;
    std::function<void()> afterModify;
    // 保存, before the transaction: copy unbound values into the records.
    // Throwing DbError ends the save as a failure.
    std::function<void()> prepareSave;
    // 保存, inside the transaction before any row is written: claim the keys
    // of new records (Numbering::claim) and carry them into derived codes.
    std::function<void(QSqlDatabase)> claimKeys;
    std::function<void()> afterSave;
    std::function<void()> afterUndo;
    // 删除: the code of the record shown (the trimmed key box), the guard and
    // its refusal, and the deletion itself (default: the master's current
    // record, deleted at once, and the query run again). A deletion that
    // finds children under the record's lock throws SaveRefused with
    // childrenMessage, told as the guard's refusal is.
    std::function<QString()> deleteCode;
    std::function<bool(QSqlDatabase, const QString& code)> hasChildren;
    QString childrenMessage;
    std::function<void(const QString& code)> deleteRecord;
    std::function<void()> afterDelete;

    bool isEditing() const { return m_editing; }
    // Between 增加 and the 保存 or 撤消 that follows it (still true in
    // afterSave and afterUndo).
    bool isAdding() const { return m_adding; }

public slots:
    void add();
    void modify();
    bool save();
    void undo();
    void remove();

signals:
    void editModeChanged(bool editing);

private:
    void setEditMode(bool on);
    void dropPending();
    void requeryAll();
    void showSingleRecordCaption();

    QPointer<FormWindow> m_window;
    QPointer<Recordset> m_master;
    QPointer<QWidget> m_frame;
    QPointer<EditGrid> m_grid;
    GridShows m_shows;
    Buttons m_buttons;
    QList<QPointer<Recordset>> m_controls;
    QList<QPointer<FieldBinder>> m_binders;
    bool m_requeryAfterSave = true;
    QString m_failureText, m_failureTitle;
    bool m_editing = false;
    bool m_adding = false;
    bool m_single = false;
};

// The standard button row of a record window: 增加 修改 保存 撤消 删除 帮助
// 关闭, each with the window's own objectName (nullptr: the window has no
// such button). 帮助 has no action.
struct RecordButtonNames {
    const char* add = nullptr;
    const char* modify = nullptr;
    const char* save = nullptr;
    const char* undo = nullptr;
    const char* remove = nullptr;
    const char* help = nullptr;
    const char* close = nullptr;
};
struct RecordButtons {
    QPushButton* add = nullptr;
    QPushButton* modify = nullptr;
    QPushButton* save = nullptr;
    QPushButton* undo = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* help = nullptr;
    QPushButton* close = nullptr;
    // What FieldEditorWithGrid drives.
    FieldEditorWithGrid::Buttons forEditor() const;
    // The buttons right-aligned in one row, in the standard order with
    // `extra` before 帮助 and 关闭.
    QHBoxLayout* row(const QList<QPushButton*>& extra = {}) const;
};
RecordButtons makeRecordButtons(QWidget* parent, const RecordButtonNames& names);
// Any buttons right-aligned in one row.
QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons);
