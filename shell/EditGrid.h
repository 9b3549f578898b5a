#pragma once
// The editable grid ("VS" in every window). Row 0 is the fixed header row
// (the column titles), data rows are 1 .. rows()-1, columns 0 .. cols()-1.
// Bound to a Recordset it shows one data row per record and writes edits into
// the record set; unbound it keeps its own cells. Sizes are in twips.
//
// The grid never starts editing by itself: the window opens the cell editor
// (editCell) from its click and key handlers, usually through GridRules.
#include "Codes.h"
#include "Prompt.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>
#include "Recordset.h"

class EditGrid;

// How a column's text is made from its row's raw values (empty: the value
// at the column's own place, as text).
using CellText = std::function<QString(const QVariantList& values)>;
// The text of a cell of a row set the caller keeps (data row from 0, column).
using CellSource = std::function<QString(int dataRow, int col)>;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(EditGrid* grid);
    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Unbound rows reach the view a chunk at a time, as it scrolls.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    void bind(Recordset* rs);
    Recordset* recordset() const { return m_rs; }
    void setUnboundSize(int dataRows, int cols);
    void setAllRows(const QStringList& titles, int rows, const CellSource& text);
    void resetAll();
    // Every data row, whether the view has it yet or not.
    int dataRows() const;
    // Hand the view the rows up to this data row (0-based) if it lacks them.
    void fetchUpTo(int dataRow);
    // How many rows one fetch hands the view.
    static constexpr int kFetchRows = 256;

    QString text(int row, int col) const;       // grid coordinates
    void setText(int row, int col, const QString& t);
    void setColumnAlignment(int col, Qt::Alignment a) { m_align[col] = a; }
    void setHeaderAlignment(int col, Qt::Alignment a) { m_headerAlign[col] = a; }
    void setColumnFormat(int col, const QString& f) { m_format[col] = f; }
    void setBandColours(QColor header, QColor everySecond) { m_headerColour = header; m_band = everySecond; }

private:
    EditGrid* m_grid;
    QPointer<Recordset> m_rs;
    // Unbound: the header row, where the texts of a row set come from, and
    // the texts set cell by cell (which win over the row set's), keyed by
    // grid row << 32 | column.
    QStringList m_header;
    CellSource m_source;
    int m_sourceRows = 0; // data rows of the row set; rows added after start empty
    int m_sourceCols = 0; // its columns; columns added after start empty
    int m_dataRows = 0;
    QHash<quint64, QString> m_own;
    int m_fetched = 0; // data rows the view has
    bool m_lazy = false; // rows given with setAllRows: the view fetches them
    int m_cols = 0;
    QHash<int, Qt::Alignment> m_align, m_headerAlign;
    QHash<int, QString> m_format;
    QColor m_headerColour, m_band;
};

class EditGrid : public QTableView {
    Q_OBJECT
public:
    explicit EditGrid(QWidget* parent = nullptr);

    // Grid operations.
    int rows() const;                 // header row included
    int cols() const;
    void setRows(int rows);           // unbound grids
    void setCols(int cols);
    // Unbound grids: a whole row set at once, the header row from the titles.
    // Each row holds its raw values (it may carry more than there are
    // columns); shown[c], where given, makes column c's text from the row's
    // values, else column c shows the value at its own place.
    // One model reset; a cell's text is made when the view or text() asks
    // for it, and a cell given a text with setText keeps it. The view gets
    // the rows a chunk at a time as it scrolls; rows(), text(), selectCell
    // and showCell reach every row.
    void setAllRows(const QStringList& titles, const QList<QVariantList>& rows, const QList<CellText>& shown = {});
    // The same for a row set the caller keeps in its own form: the grid asks
    // text for a cell's text when it needs it.
    void setAllRows(const QStringList& titles, int rows, const CellSource& text);
    int currentRow() const;           // 0 when there is no data row
    int currentCol() const;
    QString text(int row, int col) const;
    void setText(int row, int col, const QString& t);
    void setRowHeightTwips(int row, int twips);
    int rowHeightTwips(int row) const;
    void setColWidthTwips(int col, int twips);
    void setColAlignment(int col, int vbAlignment); // CellAlign::..., both header and data
    void setColChoiceList(int col, const QString& items); // "a|b|c", a closing "|" adds no item
    QStringList colChoiceList(int col) const { return m_choices.value(col); }
    void setColFormat(int col, const QString& format);  // "0.00", "0"
    void editCell();                  // open the cell editor on the current cell
    void selectCell(int row, int col);
    void showCell(int row, int col);
    void bind(Recordset* rs);         // GridDataSource
    Recordset* recordset() const { return m_model->recordset(); }
    void refreshGrid();               // GridRefresh
    void setWholeRowSelection(bool on);
    void setStripes(bool on);         // header and every second row tinted
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Move to the next cell as Tab does (wrapping to the next row).
    void moveToNextCell();
    // The editor's text while a cell is being edited.
    QString editorText() const;
    QWidget* cellEditor() const;
    // End an open cell editor, keeping its text (commit) or not (discard).
    void commitEditor();
    void discardEditor();
    // Data rows back to the grid's own height (after a new row set).
    void resetRowHeights();
    // Widen every column that is narrower than its title or the texts on
    // screen (after a new row set); a column is never made narrower.
    void widenColumnsToContents();
    // Every column as wide as its title and the texts of its rows need, no wider.
    void fitColumnsToContents();
    // The same for the rows on screen only (a grid filled with setAllRows
    // does this as it scrolls, so that no text further down is cut).
    void widenColumnsToVisibleRows();
    GridModel* gridModel() const { return m_model; }
    // What follows when the record the user leaves cannot be written. Without
    // a handler the grid shows the error and stays on that record; a handler
    // is called (after the move has settled) in place of both.
    void setWriteFailureHandler(std::function<void(const DbError&)> handler) { m_writeFailure = std::move(handler); }
    // A window's own check of a committed cell text, after the field's type
    // took it: a sentence refuses the text (shown as it is; the cell keeps
    // its value), an empty one lets it in.
    using TextCheck = std::function<QString(int col, const QString& text)>;
    void setTextCheck(TextCheck check) { m_textCheck = std::move(check); }
    // Why the last cell text was refused, naming its field (the domain's
    // sentence, or the format error's): what GridRules' FieldMessage shows.
    QString refusal() const { return m_refusal; }

    // Events the windows handle.
signals:
    void gridClick();
    void gridDoubleClick();
    // The character code of a typed key; a handler may set it to 0 to discard it.
    void gridKeyPress(int& key);
    void gridMouseDown(Qt::MouseButton button, QPoint pos);
    void gridAfterEdit(int row, int col);
    // A cell text the bound field cannot take (GridError::DataFormat). A handler sets
    // response to 0 to suppress the grid's own message.
    void gridDataError(int code, int& response);

public:
    // Called by the model when an edited text is committed.
    bool commitText(int row, int col, const QString& text);
    // Whether the column's field takes the text; reports a data error as a
    // commit would, without changing anything.
    bool checkText(int col, const QString& text);
    void setPendingEditorText(const QString& t) { m_pendingEditorText = t; }
    QString takePendingEditorText();
    void setHeaderHeightPx(int px);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyboardSearch(const QString&) override {}

private:
    void syncFromRecordset(int record);
    GridModel* m_model;
    QHash<int, QStringList> m_choices;
    QString m_pendingEditorText;
    QPointer<QWidget> m_editor;
    QMetaObject::Connection m_syncConnection;
    bool m_syncing = false;
    bool m_clickPending = false;
    bool m_widenOnScroll = false;
    std::function<void(const DbError&)> m_writeFailure;
    TextCheck m_textCheck;
    QString m_refusal;
    friend class GridModel;
    friend class GridDelegate;
};

// How a window's grid reacts to clicks, typing and data errors: the shared
// form of the click-to-edit, type-to-edit and data-error handlers, which each
// window configures instead of copying.
struct GridRules {
    // Edit mode of the window: its record editor's isEditing(), wired by
    // FieldEditorWithGrid::applyGridRules, never a button's caption or state.
    // Windows without an edit mode leave it empty and count as not editing:
    // typing and edit-mode clicks open nothing.
    std::function<bool()> editMode;
    // GridClickToEdit: the cells a click opens (edit mode is tested separately
    // when clickNeedsEditMode is set).
    std::function<bool(int row, int col)> clickEdits;
    bool clickNeedsEditMode = true;
    // GridTypeToEdit: the cells a typed key opens, and how.
    enum class Typing { None, ReplaceText, OpenEditor };
    Typing typing = Typing::None;
    std::function<bool(int row, int col)> typeEdits;
    // Enter moves to the next cell.
    bool enterMovesNext = true;
    // HandleGridDataError.
    // FieldMessage: the refusal naming the field (EditGrid::refusal), so
    // that a text refused is never dropped without a word.
    enum class DataErrors { GridMessage, Silent, Message, FieldMessage };
    DataErrors dataErrors = DataErrors::GridMessage;
    bool onlyFormatErrors = false; // the message only for GridError::DataFormat
    QString errorText;
    QString errorTitle;            // empty: the program's title
    Prompt::Icon errorIcon = Prompt::Icon::None;

    // The record windows' answer to a cell text its column cannot take:
    // "数据格式错误，请核对后重新输入！" under "错误提示", other grid errors
    // left to the grid.
    GridRules& withFormatErrorMessage();

    // Column conditions.
    static std::function<bool(int, int)> fromColumn(int first);
    static std::function<bool(int, int)> columns(QList<int> cols);
    static std::function<bool(int, int)> any();
    static std::function<bool(int, int)> dataRows();
};

// Attach the rules to a grid (the grid keeps them for its life).
void applyGridRules(EditGrid* grid, const GridRules& rules);

// Every data row 400 twips high; the header is not touched.
void FormatGrid(EditGrid* grid);
// Layout after binding: header 500 twips (when headerTwips > 0), every column
// centred, FormatGrid from two data rows on.
void layoutBoundGrid(EditGrid* grid, int headerTwips = 500);

// The record windows' message for a text a field cannot take.
inline const QString kFormatErrorMessage = QStringLiteral("数据格式错误，请核对后重新输入！");
// The grid's own message for a text its field cannot take.
inline const QString kGridFormatMessage = QStringLiteral("输入的数据与字段类型不符。");
