/*
 * A table view over either a bound Recordset or text of its own, with rules that decide when a
 * click or keystroke opens an editor. Callers count the titles as row 0 and data from row 1, while
 * model indexes and records count from 0. An edit runs from the delegate's editor through the
 * model's setData to commitText, which moves the recordset, checks the text and writes it. Current
 * cell and current record follow each other, and m_syncing stops that from looping. Unbound rows
 * may reach the view in batches, so a row must be fetched before it has an index.
 */
#include "Form.h"
#include "EditGrid.h"
#include "Codes.h"
#include "DbErrors.h"
#include <exception>
#include "Decimal.h"
#include "Recordset.h"
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// A code outside the nine known ones falls back to left and vertically centred.
Qt::Alignment vbAlignment(int a)
{
    switch (a) {
    case CellAlign::LeftTop: return Qt::AlignLeft | Qt::AlignTop;
    case CellAlign::LeftCenter: return Qt::AlignLeft | Qt::AlignVCenter;
    case CellAlign::LeftBottom: return Qt::AlignLeft | Qt::AlignBottom;
    case CellAlign::CenterTop: return Qt::AlignHCenter | Qt::AlignTop;
    case CellAlign::CenterCenter: return Qt::AlignCenter;
    case CellAlign::CenterBottom: return Qt::AlignHCenter | Qt::AlignBottom;
    case CellAlign::RightTop: return Qt::AlignRight | Qt::AlignTop;
    case CellAlign::RightCenter: return Qt::AlignRight | Qt::AlignVCenter;
    case CellAlign::RightBottom: return Qt::AlignRight | Qt::AlignBottom;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Only the number of characters after the format's point counts: "0.00" has size 4 and its point
// at 1, so 4 - 1 - 1 = 2 places. A format without a point gives 0 places, and text that is no
// number is returned unchanged.
QString formatted(const QString& text, const QString& format)
{
    if (format.isEmpty() || text.isEmpty()) return text;
    auto d = Decimal::parse(text);
    if (!d) return text;
    const int dot = format.indexOf(u'.');
    const int places = dot < 0 ? 0 : int(format.size() - dot - 1);
    return d->toFixed(places);
}
} // namespace

// ---------------------------------------------------------------- model

namespace {
// The row fills the high 32 bits and the column the low 32, so row 2, column 3 becomes
// 0x0000000200000003. setUnboundSize takes the key apart the same way, so both must change
// together.
quint64 cellKey(int row, int col) { return quint64(quint32(row)) << 32 | quint32(col); }
}

GridModel::GridModel(EditGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

// For an unbound grid this is just the rows handed to the view so far; dataRows() gives the full
// number. Use this one to test whether an index can exist.
int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    if (m_rs) return m_rs->recordCount();
    return m_fetched;
}

int GridModel::dataRows() const
{
    if (m_rs) return m_rs->recordCount();
    return m_dataRows;
}

// The view asks this when it nears its last row. A bound grid has nothing to fetch, because
// rowCount() already reports every record.
bool GridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_rs && m_fetched < m_dataRows;
}

// fetchUpTo takes the zero-based last row, hence the - 1: with 200 rows fetched and a batch of
// 100, it is asked for row 299.
void GridModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent)) fetchUpTo(m_fetched + kFetchRows - 1);
}

// Takes a zero-based row, cuts it to the last existing one and does nothing when the view already
// has it. m_fetched has to change between the begin and end calls, or the view's row count would
// disagree with the insertion it was told of.
void GridModel::fetchUpTo(int dataRow)
{
    if (m_rs) return;
    const int last = qMin(dataRow, m_dataRows - 1);
    if (last < m_fetched) return;
    beginInsertRows({}, m_fetched, last);
    m_fetched = last + 1;
    endInsertRows();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    if (m_rs) return m_rs->fieldCount();
    return m_cols;
}

// Row 0 gives the field name or title. In an unbound grid a text set on the cell wins over the
// source, and a cell outside the grid reads as empty.
QString GridModel::text(int row, int col) const
{
    if (m_rs) {
        if (row == 0) return m_rs->fieldName(col);
        return m_rs->textAt(row - 1, col);
    }
    if (col < 0 || col >= m_cols) return {};
    if (row == 0) return m_header.value(col);
    if (row < 1 || row > m_dataRows) return {};
    if (!m_own.isEmpty()) {
        const auto own = m_own.constFind(cellKey(row, col));
        if (own != m_own.cend()) return *own;
    }
    // Rows and columns added after the source was set lie outside its limits, so the source is not
    // asked for data it does not have.
    if (row > m_sourceRows || col >= m_sourceCols || !m_source) return {};
    return m_source(row - 1, col);
}

// Titles of a bound grid come from the field names, so a write to row 0 is ignored there. Unbound
// positions outside the grid are ignored too.
void GridModel::setText(int row, int col, const QString& t)
{
    if (m_rs) {
        if (row >= 1) m_rs->setValueAt(row - 1, col, t);
        return;
    }
    if (row < 0 || row > m_dataRows || col < 0 || col >= m_cols) return;
    if (row == 0) {
        m_header[col] = t;
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    // The text is kept even for a row the view has not fetched, but the signal is sent only for
    // fetched rows, since the others have no valid index yet.
    m_own.insert(cellKey(row, col), t);
    if (row - 1 < m_fetched) emit dataChanged(index(row - 1, col), index(row - 1, col));
}

// The display role rounds by the column's format while the edit role gives the raw text. With
// format "0.00" a cell holding 12.345 shows two places but opens in the editor as 12.345, so
// editing does not lose digits.
QVariant GridModel::data(const QModelIndex& idx, int role) const
{
    if (!idx.isValid()) return {};
    const int row = idx.row() + 1, col = idx.column();
    switch (role) {
    case Qt::DisplayRole:
        return formatted(text(row, col), m_format.value(col));
    case Qt::EditRole:
        return text(row, col);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_align.value(col, Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // The index counts from 0, so the coloured rows are grid rows 2, 4 and so on.
        if (m_band.isValid() && idx.row() % 2 == 1) return m_band;
        return {};
    default:
        return {};
    }
}

// Writing goes through the grid so that its checks, messages and gridAfterEdit apply. False means
// the text was refused and the cell keeps its value.
bool GridModel::setData(const QModelIndex& idx, const QVariant& value, int role)
{
    if (!idx.isValid() || role != Qt::EditRole) return false;
    return m_grid->commitText(idx.row() + 1, idx.column(), value.toString());
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal) return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole) return text(0, section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_headerAlign.value(section, Qt::AlignCenter));
    if (role == Qt::BackgroundRole && m_headerColour.isValid()) return m_headerColour;
    return {};
}

// Each valid cell counts as editable here; whether an editor opens is decided by whoever calls
// editCell, since the grid has no edit triggers of its own.
Qt::ItemFlags GridModel::flags(const QModelIndex& idx) const
{
    if (!idx.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// The old recordset is disconnected first, so that its later signals no longer reset a grid
// showing another one. Null unbinds and returns to the grid's own rows.
void GridModel::bind(Recordset* rs)
{
    if (m_rs) disconnect(m_rs, nullptr, this, nullptr);
    beginResetModel();
    m_rs = rs;
    endResetModel();
    m_grid->resetRowHeights();
    m_grid->widenColumnsToContents();
    if (!rs) return;
    connect(rs, &Recordset::reset, this, &GridModel::resetAll);
    connect(rs, &Recordset::recordInserted, this, &GridModel::resetAll);
    connect(rs, &Recordset::recordRemoved, this, &GridModel::resetAll);
    // A record outside the grid means that anything may have changed, so the whole grid is
    // refreshed; a negative field refreshes the whole record.
    connect(rs, &Recordset::valueChanged, this, [this](int record, int field) {
        if (record < 0 || record >= rowCount()) {
            if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        if (field < 0) emit dataChanged(index(record, 0), index(record, columnCount() - 1));
        else emit dataChanged(index(record, field), index(record, field));
    });
    connect(rs, &QObject::destroyed, this, [this] { resetAll(); });
}

// Changes the size of an unbound grid while keeping the texts that still fit. dataRows does not
// include the title row.
void GridModel::setUnboundSize(int dataRows, int cols)
{
    beginResetModel();
    // A column made anew starts empty, whatever the rows carry.
    m_sourceCols = qMin(m_sourceCols, cols);
    // The source's limits only shrink here. A source of 5 rows cut to 3 and then enlarged to 6
    // leaves rows 4 to 6 empty instead of bringing the old ones back.
    m_sourceRows = qMin(m_sourceRows, dataRows);
    m_cols = cols;
    m_header.resize(cols);
    m_dataRows = dataRows;
    // The row in the key counts from 1 and the column from 0, hence > for the one and >= for the
    // other.
    m_own.removeIf([dataRows, cols](const QHash<quint64, QString>::iterator& it) {
        return int(it.key() >> 32) > dataRows || int(it.key() & 0xffffffffu) >= cols;
    });
    // After setAllRows the view is again given just the first batch; otherwise it gets all rows at
    // once.
    m_fetched = m_lazy ? qMin(dataRows, kFetchRows) : dataRows;
    endResetModel();
}

// Keeps the function, not the texts: it is called whenever a cell is read, so it must be quick and
// whatever it captures must live as long as the grid uses it. Texts set earlier by setText are
// dropped.
void GridModel::setAllRows(const QStringList& titles, int rows, const CellSource& text)
{
    beginResetModel();
    m_cols = int(titles.size());
    m_header = titles;
    m_source = text;
    m_sourceCols = m_cols;
    m_sourceRows = m_dataRows = qMax(0, rows);
    m_own.clear();
    m_lazy = true;
    m_fetched = qMin(m_dataRows, kFetchRows);
    endResetModel();
}

// The column is read before the reset because the reset clears the current cell.
void GridModel::resetAll()
{
    const int col = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0;
    beginResetModel();
    endResetModel();
    m_grid->resetRowHeights();
    m_grid->widenColumnsToContents();
    // With a usable position the cell goes to the current record. Otherwise the first row is
    // selected, and outside a sync currentChanged then moves a bound recordset there as well.
    if (m_rs && m_rs->position() >= 0 && m_rs->position() < rowCount()) m_grid->syncFromRecordset(m_rs->position());
    else if (rowCount() > 0 && columnCount() > 0) m_grid->selectCell(1, qMin(col, columnCount() - 1));
}

// ---------------------------------------------------------------- delegate

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(EditGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // A column with a choice list gets a combo box, any other a line edit. The editor is
    // remembered in m_editor, through which the grid reads, commits or discards it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& idx) const override
    {
        const QStringList items = m_grid->colChoiceList(idx.column());
        if (!items.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->addItems(items);
            box->setObjectName(QStringLiteral("GridComboEditor"));
            m_grid->m_editor = box;
            return box;
        }
        auto* line = Form::control<QLineEdit>(parent, "GridCellEditor");
        line->setFrame(false);
        m_grid->m_editor = line;
        return line;
    }

    void setEditorData(QWidget* editor, const QModelIndex& idx) const override
    {
        // Null means that no keystroke opened the editor, so the cell's text is loaded. Taking the
        // pending text also clears it, so the next load uses the cell again.
        const QString pending = m_grid->takePendingEditorText();
        const QString text = pending.isNull() ? idx.data(Qt::EditRole).toString() : pending;
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // A cell without one of the choices shows none: only a choice the
            // user makes is written.
            box->setCurrentIndex(box->findText(text));
            return;
        }
        auto* line = static_cast<QLineEdit*>(editor);
        line->setText(text);
        // Existing text is selected so that typing replaces it; after a typed character the caret
        // goes behind it so that typing continues.
        if (pending.isNull()) line->selectAll();
        else line->end(false);
    }

    // Text equal to the stored one is not passed on, so merely opening and leaving an editor
    // neither writes to the recordset nor emits gridAfterEdit.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& idx) const override
    {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (box->currentIndex() < 0) return; // nothing chosen
            text = box->currentText();
        }
        else text = static_cast<QLineEdit*>(editor)->text();
        if (text == idx.data(Qt::EditRole).toString()) return; // nothing changed
        model->setData(idx, text, Qt::EditRole);
    }

private:
    EditGrid* m_grid;
};

// ---------------------------------------------------------------- grid

EditGrid::EditGrid(QWidget* parent) : QTableView(parent), m_model(new GridModel(this))
{
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    // Qt's own triggers are off, so editing starts through editCell and a window's rules cannot be
    // bypassed by a double click or F2.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->hide();
    // Without this the style's minimum would limit how small a row or column can be set.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    setTabKeyNavigation(true);
    // Rows of a source are measured only once they come into view, so columns grow while the user
    // scrolls.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_widenOnScroll) widenColumnsToVisibleRows();
    });
}

int EditGrid::rows() const { return m_model->dataRows() + 1; }
int EditGrid::cols() const { return m_model->columnCount(); }

// The number includes the title row: setRows(5) gives 4 data rows, and 0 and 1 both give none.
void EditGrid::setRows(int r) { m_model->setUnboundSize(qMax(0, r - 1), cols()); }
void EditGrid::setCols(int c) { m_model->setUnboundSize(qMax(0, rows() - 1), c); }

// The function holds its own copy of the rows, so the caller's lists may go. A column without a
// display function shows its plain value, and a row too short for the column shows nothing.
void EditGrid::setAllRows(const QStringList& titles, const QList<QVariantList>& rows, const QList<CellText>& shown)
{
    setAllRows(titles, int(rows.size()), [rows, shown](int row, int col) {
        const QVariantList& values = rows.at(row);
        if (col < shown.size() && shown.at(col)) return shown.at(col)(values);
        return values.value(col).toString();
    });
}

void EditGrid::setAllRows(const QStringList& titles, int rows, const CellSource& text)
{
    m_model->setAllRows(titles, rows, text);
    m_widenOnScroll = true;
}

// Without a current cell the result is 0, the title row's number, so callers test for row < 1
// before they use it.
int EditGrid::currentRow() const
{
    QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

// 0 is also the first column, so only currentRow() tells whether there is a current cell.
int EditGrid::currentCol() const
{
    QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

QString EditGrid::text(int row, int col) const { return m_model->text(row, col); }

void EditGrid::setText(int row, int col, const QString& t) { m_model->setText(row, col, t); }

// Heights set row by row are lost here. bind and each recordset reset call this, so a window sets
// its own heights after binding.
void EditGrid::resetRowHeights()
{
    const int h = verticalHeader()->defaultSectionSize();
    for (int i = 0; i < verticalHeader()->count(); ++i) verticalHeader()->resizeSection(i, h);
}

// Columns only grow: a width set larger than the contents stays, a smaller one is raised to fit
// the title and the measured cells.
void EditGrid::widenColumnsToContents()
{
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        const int needed = qMax(header->sectionSizeHint(c), sizeHintForColumn(c));
        if (needed > header->sectionSize(c)) header->resizeSection(c, needed);
    }
}

// Unlike widenColumnsToContents this may also narrow a column. Hidden columns and those set to
// width 0 are left alone, so they do not reappear.
void EditGrid::fitColumnsToContents()
{
    // A little room beside the widest text, so that no title touches its lines.
    constexpr int kAir = 8;
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c) && header->sectionSize(c) > 0) header->resizeSection(c, qMax(header->sectionSizeHint(c), sizeHintForColumn(c)) + kAir);
}

// Measures just the rows on screen, which keeps scrolling through a long list quick.
void EditGrid::widenColumnsToVisibleRows()
{
    const int first = rowAt(0);
    if (first < 0) return;
    int last = rowAt(viewport()->height() - 1);
    // The rows end above the bottom edge: with 10 rows in a window with room for 30, rowAt gives
    // -1 and the last row is 9.
    if (last < 0) last = m_model->rowCount() - 1;
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        int needed = 0;
        for (int r = first; r <= last; ++r) needed = qMax(needed, sizeHintForIndex(m_model->index(r, c)).width());
        if (showGrid()) ++needed; // as the view's own measure of a column
        if (needed > header->sectionSize(c)) header->resizeSection(c, needed);
    }
}

void EditGrid::setHeaderHeightPx(int px) { horizontalHeader()->setFixedHeight(px); }

void EditGrid::setRowHeightTwips(int row, int t)
{
    if (row == 0) setHeaderHeightPx(twips(t));
    else if (row >= 1 && row - 1 < m_model->dataRows()) {
        // The vertical header has sections only for rows the view has, so the row is fetched
        // before it is sized.
        m_model->fetchUpTo(row - 1);
        verticalHeader()->resizeSection(row - 1, twips(t));
    }
}

// A pixel counts as 15 twips, so the result is a multiple of 15 and can differ from the value set:
// 400 does not come back as 400.
int EditGrid::rowHeightTwips(int row) const
{
    if (row == 0) return horizontalHeader()->height() * 15;
    // A row the view has not taken yet has the grid's own height.
    if (row - 1 >= m_model->rowCount() && row - 1 < m_model->dataRows())
        return verticalHeader()->defaultSectionSize() * 15;
    return verticalHeader()->sectionSize(row - 1) * 15;
}

void EditGrid::setColWidthTwips(int col, int t) { horizontalHeader()->resizeSection(col, twips(t)); }

void EditGrid::setColAlignment(int col, int a)
{
    m_model->setColumnAlignment(col, vbAlignment(a));
    m_model->setHeaderAlignment(col, vbAlignment(a));
    viewport()->update();
}

// Choices are separated by | and empty ones are dropped, so "a||b" gives a and b. An empty string
// removes the list, and the column goes back to a line edit.
void EditGrid::setColChoiceList(int col, const QString& items)
{
    if (items.isEmpty()) m_choices.remove(col);
    else m_choices[col] = items.split(u'|', Qt::SkipEmptyParts);
}

void EditGrid::setColFormat(int col, const QString& format) { m_model->setColumnFormat(col, format); }

void EditGrid::editCell()
{
    if (!currentIndex().isValid()) return;
    // Has to be read before edit(), which creates the editor and thereby takes the pending text.
    const bool typed = !m_pendingEditorText.isNull();
    edit(currentIndex());
    // The view selects the whole text of a new editor; a typed character
    // leaves the caret after it instead.
    if (typed)
        if (auto* line = qobject_cast<QLineEdit*>(m_editor.data())) line->end(false);
}

// Positions outside the data, the title row included, are ignored. In a bound grid the new current
// cell also moves the recordset, through currentChanged.
void EditGrid::selectCell(int row, int col)
{
    if (row < 1 || row > m_model->dataRows() || col < 0 || col >= cols()) return;
    m_model->fetchUpTo(row - 1);
    setCurrentIndex(m_model->index(row - 1, col));
}

// Scrolls without changing the current cell, so a bound recordset stays where it is. A column out
// of range is brought to the nearest one.
void EditGrid::showCell(int row, int col)
{
    if (row < 1 || row > m_model->dataRows()) return;
    m_model->fetchUpTo(row - 1);
    scrollTo(m_model->index(row - 1, qBound(0, col, cols() - 1)));
}

void EditGrid::bind(Recordset* rs)
{
    // The model drops only its own connections to the old recordset, so this one is dropped here;
    // otherwise the old recordset would go on moving the current cell.
    if (m_syncConnection) {
        disconnect(m_syncConnection);
        m_syncConnection = {};
    }
    m_model->bind(rs);
    if (rs) {
        if (!m_syncConnection)
            m_syncConnection = connect(rs, &Recordset::currentChanged, this, [this](int record) { syncFromRecordset(record); });
        syncFromRecordset(rs->position());
    }
}

void EditGrid::refreshGrid() { viewport()->update(); }

void EditGrid::setWholeRowSelection(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void EditGrid::setStripes(bool on)
{
    // Invalid colours switch the stripes off, since data() paints a band only when its colour is
    // valid.
    if (on) m_model->setBandColours(QColor(192, 192, 255), QColor(210, 255, 255));
    else m_model->setBandColours(QColor(), QColor());
}

// Goes right, then to the start of the next row: with 3 columns, row 1, column 2 leads to row 2,
// column 0. After the last cell it stays put, and without a current cell it starts at the first.
void EditGrid::moveToNextCell()
{
    QModelIndex i = currentIndex();
    if (!i.isValid()) {
        selectCell(1, 0);
        return;
    }
    int row = i.row() + 1, col = i.column() + 1;
    if (col >= cols()) {
        col = 0;
        ++row;
    }
    if (row <= m_model->dataRows()) selectCell(row, col);
}

// Empty both for an empty editor and for none; cellEditor() tells the two apart.
QString EditGrid::editorText() const
{
    if (!isEditing()) return {};
    if (auto* line = qobject_cast<QLineEdit*>(m_editor.data())) return line->text();
    if (auto* box = qobject_cast<QComboBox*>(m_editor.data())) return box->currentText();
    return {};
}

QWidget* EditGrid::cellEditor() const { return isEditing() ? m_editor.data() : nullptr; }

// The view answers commitData by having the delegate write the text, so it must come before
// closeEditor. The editor closes even when the text was refused, and the cell then keeps its old
// value.
void EditGrid::commitEditor()
{
    if (QWidget* editor = cellEditor()) {
        emit itemDelegate()->commitData(editor);
        emit itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void EditGrid::discardEditor()
{
    if (QWidget* editor = cellEditor()) emit itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

QString EditGrid::takePendingEditorText()
{
    QString t = m_pendingEditorText;
    // Reset to null, not just to empty, because null is what marks that no typed text is waiting.
    m_pendingEditorText = QString();
    return t;
}

// Tests a text against the field's type without writing it, so that a wrong keystroke is refused
// before an editor opens. An unbound grid accepts everything here.
bool EditGrid::checkText(int col, const QString& text)
{
    Recordset* rs = m_model->recordset();
    if (!rs || Recordset::fits(rs->fieldType(col), text)) return true;
    // Set before the signal because a handler may read the refusal while the signal is running.
    m_refusal = DataFormatError(rs->fieldName(col), text).message();
    // Handlers get this by reference; one that sets it to 0 has dealt with the error, and the
    // grid's own message is left out.
    int response = 1;
    emit gridDataError(GridError::DataFormat, response);
    if (response != 0) Prompt::show(kGridFormatMessage);
    return false;
}

// The order is move, type check, the window's own check, write. Each refusal returns false before
// gridAfterEdit, so that signal reports only edits that were accepted.
bool EditGrid::commitText(int row, int col, const QString& text)
{
    Recordset* rs = m_model->recordset();
    if (rs) {
        // An edit belongs to the current record: moving there first writes
        // the record left, as a bound grid always does.
        if (rs->position() != row - 1) {
            try {
                rs->move(row - 1);
            } catch (const DbError& e) {
                DbErrors::report(e, QStringLiteral("保存"));
                return false;
            }
        }
        if (!Recordset::fits(rs->fieldType(col), text)) {
            m_refusal = DataFormatError(rs->fieldName(col), text).message();
            int response = 1;
            emit gridDataError(GridError::DataFormat, response);
            if (response != 0) Prompt::show(kGridFormatMessage);
            return false;
        }
        // The window's own test returns the reason for a refusal, or an empty text to accept. It
        // runs after the type check, so it can count on text that fits the field.
        if (m_textCheck) {
            const QString refusal = m_textCheck(col, text);
            if (!refusal.isEmpty()) {
                Prompt::show(refusal);
                return false;
            }
        }
        try {
            rs->setValueAt(row - 1, col, text);
        } catch (const DbError& e) {
            // A text that passed both checks can still be refused on writing; the message of that
            // error is kept so a handler can show the actual reason.
            m_refusal = e.message();
            int response = 1;
            emit gridDataError(GridError::DataFormat, response);
            if (response != 0) Prompt::show(kGridFormatMessage);
            return false;
        }
    } else {
        // Without a recordset there is no field type to test, and the window's own text check is
        // not asked either.
        m_model->setText(row, col, text);
    }
    emit gridAfterEdit(row, col);
    return true;
}

// Moves the cell to the recordset's position and keeps the column if it exists. m_syncing is set
// meanwhile so that currentChanged does not move the recordset in return.
void EditGrid::syncFromRecordset(int record)
{
    if (m_syncing) return;
    if (record < 0 || record >= m_model->rowCount()) return;
    m_syncing = true;
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    col = qBound(0, col, qMax(0, cols() - 1));
    setCurrentIndex(m_model->index(record, col));
    m_syncing = false;
}

// The other direction: when the user changes rows, the recordset follows. During the move its own
// currentChanged signal finds m_syncing set and is ignored. Moving within a row does not touch the
// recordset.
void EditGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Recordset* rs = m_model->recordset();
    if (rs && !m_syncing && current.isValid() && current.row() != rs->position()) {
        try {
            m_syncing = true;
            rs->move(current.row());
            m_syncing = false;
        } catch (const DbError& e) {
            m_syncing = false;
            // With a handler the grid shows no message and stays on the new row, leaving the rest
            // to the window. Without one it reports the error and goes back to the recordset's
            // position.
            if (m_writeFailure) {
                // The failure as thrown (a refusal stays a refusal), handed on
                // once the move has settled.
                QMetaObject::invokeMethod(this,
                                          [handler = m_writeFailure, error = std::current_exception()] {
                                              try {
                                                  std::rethrow_exception(error);
                                              } catch (const DbError& e) {
                                                  handler(e);
                                              }
                                          },
                                          Qt::QueuedConnection);
                QTableView::currentChanged(current, previous);
                return;
            }
            DbErrors::report(e, QStringLiteral("保存"));
            // Stay on the record that could not be written.
            QMetaObject::invokeMethod(this, [this] { syncFromRecordset(m_model->recordset()->position()); },
                                      Qt::QueuedConnection);
        }
    }
    QTableView::currentChanged(current, previous);
}

// Offers the key to gridKeyPress first. Arrows, Tab and other keys without a code go straight to
// the view.
void EditGrid::keyPressEvent(QKeyEvent* e)
{
    // Keys the open cell editor passes on (Enter after its commit) are its own.
    if (state() == QAbstractItemView::EditingState) {
        e->accept();
        return;
    }
    // 0 means nothing to offer. Enter, Backspace and Escape are recognised by key, since their
    // text is a control character or empty; Ctrl and Alt combinations are left out so that
    // shortcuts do not count as typing.
    int code = 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) code = KeyCode::Enter;
    else if (e->key() == Qt::Key_Backspace) code = KeyCode::Backspace;
    else if (e->key() == Qt::Key_Escape) code = KeyCode::Escape;
    else if (!e->text().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
             && e->text().at(0).unicode() >= KeyCode::Space)
        code = e->text().at(0).unicode();
    if (code != 0) {
        emit gridKeyPress(code);
        // The handler receives the code by reference and sets it to 0 once it has used the key.
        if (code == 0) {
            e->accept();
            return;
        }
        if (code >= KeyCode::Space || code == KeyCode::Backspace || code == KeyCode::Enter) { // a character the grid does not take by itself
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void EditGrid::mousePressEvent(QMouseEvent* e)
{
    // The view goes first, so the current cell is already the one pressed when gridMouseDown is
    // handled.
    QTableView::mousePressEvent(e);
    m_clickPending = indexAt(e->position().toPoint()).isValid();
    emit gridMouseDown(e->button(), e->position().toPoint());
}

void EditGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    // A click needs a press on a cell and the left button. In a double click the second press
    // arrives as a double-click event and does not set the flag, so gridClick comes once.
    if (m_clickPending && e->button() == Qt::LeftButton) {
        m_clickPending = false;
        emit gridClick();
    }
}

void EditGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (indexAt(e->position().toPoint()).isValid()) emit gridDoubleClick();
}

// ---------------------------------------------------------------- rules

std::function<bool(int, int)> GridRules::fromColumn(int first)
{
    return [first](int, int col) { return col >= first; };
}

std::function<bool(int, int)> GridRules::columns(QList<int> cols)
{
    return [cols](int, int col) { return cols.contains(col); };
}

GridRules& GridRules::withFormatErrorMessage()
{
    dataErrors = DataErrors::Message;
    // Errors with another code are then left to the grid's own message.
    onlyFormatErrors = true;
    errorText = kFormatErrorMessage;
    errorTitle = QStringLiteral("错误提示");
    errorIcon = Prompt::Icon::Exclamation;
    return *this;
}

std::function<bool(int, int)> GridRules::any()
{
    return [](int, int) { return true; };
}

// Leaves out row 0, the titles.
std::function<bool(int, int)> GridRules::dataRows()
{
    return [](int row, int) { return row >= 1; };
}

// Ties a grid's signals to a window's rules. Call it once for a grid: a second call adds its
// handlers beside the first ones, and both would run.
void applyGridRules(EditGrid* grid, const GridRules& rules)
{
    // The handlers share this copy, which lives as long as they do; later changes to the caller's
    // rules have no effect.
    auto r = std::make_shared<GridRules>(rules);
    // Without a test of its own a window is not editing.
    auto inEditMode = [r] { return r->editMode && r->editMode(); };

    QObject::connect(grid, &EditGrid::gridClick, grid, [grid, r, inEditMode] {
        const int row = grid->currentRow(), col = grid->currentCol();
        if (row < 1 || !r->clickEdits) return;
        // Without this setting a click may open an editor outside edit mode, whereas typing needs
        // edit mode in any case.
        if (r->clickNeedsEditMode && !inEditMode()) return;
        if (r->clickEdits(row, col)) grid->editCell();
    });

    QObject::connect(grid, &EditGrid::gridKeyPress, grid, [grid, r, inEditMode](int& key) {
        // Enter is dealt with before the tests for editing, so it moves on even when the window is
        // not in edit mode.
        if (key == KeyCode::Enter) {
            if (r->enterMovesNext) {
                grid->moveToNextCell();
                key = 0;
            }
            return;
        }
        if (key == KeyCode::Escape || r->typing == GridRules::Typing::None) return;
        const int row = grid->currentRow(), col = grid->currentCol();
        if (row < 1 || !r->typeEdits || !r->typeEdits(row, col)) return;
        // A keystroke outside edit mode never changes a stored row.
        if (!inEditMode()) return;
        // Backspace must pass a string that is not null: null would mean that nothing was typed,
        // and the editor would load the cell's old text.
        const QString ch = key == KeyCode::Backspace ? QString(QLatin1String("")) : QString(QChar(key));
        // The typed character replaces the cell's text in the editor; the
        // cell itself changes only when the editor commits (Escape keeps it).
        if (r->typing == GridRules::Typing::ReplaceText && !grid->checkText(col, ch)) {
            // checkText has already reported the refusal, so the key counts as used and no editor
            // opens.
            key = 0;
            return;
        }
        // The text must be in place before editCell, because the editor picks it up while it is
        // being opened.
        grid->setPendingEditorText(ch);
        grid->editCell();
        key = 0;
    });

    // Leaving response as it is lets the grid show its own message; 0 suppresses that, so the user
    // does not get two.
    QObject::connect(grid, &EditGrid::gridDataError, grid, [grid, r](int code, int& response) {
        switch (r->dataErrors) {
        case GridRules::DataErrors::GridMessage:
            return;
        case GridRules::DataErrors::Silent:
            response = 0;
            return;
        case GridRules::DataErrors::Message:
            if (r->onlyFormatErrors && code != GridError::DataFormat) return;
            Prompt::show(r->errorText, r->errorTitle, r->errorIcon);
            response = 0;
            return;
        case GridRules::DataErrors::FieldMessage:
            Prompt::show(grid->refusal(), r->errorTitle, r->errorIcon);
            response = 0;
            return;
        }
    });
}

// Starts at 1 to leave the title row alone. Setting a height fetches the row, so on a grid that
// loads in batches this brings in all rows at once.
void FormatGrid(EditGrid* grid)
{
    for (int r = 1; r < grid->rows(); ++r) grid->setRowHeightTwips(r, 400);
}

// Call it after binding, which sets the columns and resets the row heights. A header height of 0
// or less leaves the header as it is.
void layoutBoundGrid(EditGrid* grid, int headerTwips)
{
    if (headerTwips > 0) grid->setRowHeightTwips(0, headerTwips);
    for (int c = 0; c < grid->cols(); ++c) grid->setColAlignment(c, CellAlign::CenterCenter);
    // rows() includes the titles, so the row height is applied from two data rows on; a single
    // data row keeps the default.
    if (grid->rows() > 2) FormatGrid(grid);
    grid->refreshGrid();
}
