#pragma once
// The dictionary windows of the 基础信息录入 menu are one design: a grid bound
// to one dictionary table (or, by option buttons, to one of several row
// sets), and the buttons 增加, 修改/保存, 删除/撤消 and 退出, whose captions
// carry the window's edit mode. Each dictionary window is this editor with
// its own settings.
#include "Dictionaries.h"
#include "FormWindow.h"
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

class DbError;
class EditGrid;
class FieldBinder;
class QTabWidget;
class Recordset;
class QPushButton;
class QRadioButton;

struct DictionarySettings {
    QString name;    // the window's name, e.g. "frmJJXMWH"
    QString caption;
    DictionaryQuery load;               // the row set at open
    struct Option {
        QString caption;
        DictionaryQuery query;
    };
    QList<Option> options;              // "Option1", "Option2", … above the grid
    int optionAtOpen = -1;              // the option button selected at open

    // The key of a new row: none, a fixed text the user overwrites, the
    // next code of the shown table with `codeWidth` digits, or what
    // `proposeKey` offers for the option shown (-1: none) and the keys of
    // the rows shown.
    enum class NewKey { None, Fixed, Next, Proposed };
    NewKey newKey = NewKey::Next;
    QString fixedKey;
    std::function<QString(QSqlDatabase db, int option, const QStringList& shownKeys)> proposeKey;
    int codeWidth = 2;
    QString keyColumn = QStringLiteral("编号"); // named in messages

    // The buttons: 增加, 修改/保存 and 删除/撤消 over a dictionary; or 修改/撤消
    // and 保存 over rows that are never added or deleted (the parameters),
    // where 保存 writes in either mode and ends in view mode, 撤消 drops
    // what is pending, and both serve the window's further data controls.
    enum class ButtonSet { AddModifyDelete, ModifyUndoSave };
    ButtonSet buttons = ButtonSet::AddModifyDelete;
    int firstEditedColumn = 1;          // the columns before it are never edited (unless editFirstColumn)
    // A cell text its column cannot take: this message (OK, no icon, the
    // program's title); empty: the kind's own answer.
    QString dataErrorMessage;
    // The grid stands on the first page of a tab control ("SSTab1") with this
    // caption; the window adds its further pages. Empty: no tab control.
    QString gridPage;

    int headerTwips = 500;              // 0: the header keeps the grid's height
    bool layoutAfterDelete = true;      // header, centring and row heights again
    bool editFirstColumn = false;       // the key column is edited like the others
    // The simple kind: no typing into cells, the grid's own message for a bad
    // text, delete without a question, columns sharing the grid's width.
    bool simple = false;

    bool buttonsAtRight = true;         // else in one row above the grid
    QString helpButton;                 // objectName of 帮助; empty: none
    // Only the vertical scroll bar is meant to show: the columns are shared
    // out to fit the grid's width (a column the user widens still scrolls).
    bool verticalScrollOnly = false;

    int left = 0, top = 0;              // twips, inside the main window
    int width = 0, height = 0;          // client area, twips
};

class DictionaryGridEditor : public FormWindow {
    Q_OBJECT
public:
    explicit DictionaryGridEditor(const DictionarySettings& settings, QWidget* parent = nullptr);
    const DictionarySettings& settings() const { return m_settings; }
    bool inEditMode() const { return m_editing; }
    QSize sizeHint() const override;

protected:
    void load() override;
    // Controls a window adds to the row above the grid, after the option
    // buttons and before the buttons.
    void addToTopRow(QWidget* w, int widthTwips = 0);
    // Show another row set; the current record's edits are written first, as
    // when the user leaves a row. The mode stays as it is.
    void showRows(const DictionaryQuery& query);

    EditGrid* dictionaryGrid;
    Recordset* m_rows;
    QPushButton* cmdadd = nullptr;
    QPushButton* cmdsave;
    QPushButton* cmddelete = nullptr;
    QPushButton* cmdexit;
    QPushButton* cmdhelp = nullptr;
    QPushButton* cmdedit = nullptr;     // ModifyUndoSave: 修改/撤消 (cmdadd and cmddelete are none)
    QTabWidget* gridTabs = nullptr;     // with gridPage
    QList<QRadioButton*> optionButtons;

    // ModifyUndoSave: a further data control that 保存 writes after m_rows,
    // in the same transaction, and 撤消 drops; its bound fields are checked
    // before a save.
    void addDataControl(Recordset* rs, FieldBinder* binder = nullptr);
    // A widget that is enabled in edit mode only.
    void enableInEditMode(QWidget* w);
    // After every successful 保存 of the ModifyUndoSave kind.
    virtual void saved() {}
    void resizeEvent(QResizeEvent* e) override;

private:
    void loadGrid(const DictionaryQuery& query);
    void layoutGrid();
    void fitColumnsToWidth();
    void arrange();
    void setEditMode(bool on);
    void commitOpenEditor();
    void discardOpenEditor();
    void writeFailed(const DbError& e);
    void showWriteFailure(const DbError& e);
    void reload();

    void addClicked();
    void saveClicked();
    void deleteClicked();
    void editUndoClicked();
    void saveAllClicked();
    QWidget* gridArea() const;

    DictionarySettings m_settings;
    DictionaryQuery m_shown;
    bool m_editing = false;
    QList<QPair<QWidget*, int>> m_topRow;
    QList<Recordset*> m_more;
    QList<FieldBinder*> m_binders;
    QList<QWidget*> m_editOnly;
    int m_gridFoot = -1; // the margin below the grid, once it is placed
};
