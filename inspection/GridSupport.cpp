/*
 * Gives the grid windows their common handling of pending edits, read-only tables, printing and
 * placement. settlePending() builds on save(), and both first commit the open cell editor so that
 * its text belongs to the record set's changes. show() fills a model from rows already turned into
 * texts, and print() later takes titles, texts and column widths from the view itself, so the
 * paper follows what the operator has set on screen.
 */
#include "GridSupport.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "FormWindow.h"
#include "Printing.h"
#include "Prompt.h"
#include "ReportLayout.h"
#include "ReportRenderer.h"
#include "Recordset.h"
#include "frmMain.h"
#include <QHeaderView>
#include <QMdiArea>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>

namespace InspectionGrid {

bool save(EditGrid* grid, Recordset* rs)
{
    grid->commitEditor();
    try {
        rs->updateBatch();
        return true;
    } catch (const DbError& e) {
        ShowSaveFailure(e);
        return false;
    }
}

bool settlePending(EditGrid* grid, Recordset* rs)
{
    // Must come before the check for changes, or an edit still open in a cell would not be
    // counted.
    grid->commitEditor();
    if (!rs->hasPendingChanges()) return true;
    if (Prompt::yesNo(QStringLiteral("数据已修改，是否保存？"), QStringLiteral("提示"))) return save(grid, rs);
    // Only a refusal to save gets here. True tells the caller it may go on, with the changes
    // dropped.
    rs->cancelBatch();
    return true;
}

QTabBar* makePageTabs(QWidget* parent)
{
    auto* tabs = Form::control<QTabBar>(parent, "SSTab1");
    for (const Inspection::RegisterPage& p : Inspection::registerPages()) tabs->addTab(p.caption);
    tabs->setExpanding(false);
    tabs->setUsesScrollButtons(true);
    return tabs;
}

void show(QTableView* view, QStandardItemModel* model, const Inspection::Rows& rows)
{
    // Takes away old rows, columns and titles alike, so the column count and titles are set anew
    // each time.
    model->clear();
    model->setColumnCount(rows.fields.size());
    model->setHorizontalHeaderLabels(rows.fields);
    for (const QStringList& r : rows.rows) {
        QList<QStandardItem*> items;
        for (const QString& text : r) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            items << item;
        }
        model->appendRow(items);
    }
    // Titles and the texts of the first rows are shown whole.
    view->resizeColumnsToContents();
    const QFontMetrics fm = view->fontMetrics();
    for (int c = 0; c < rows.fields.size(); ++c) {
        int needed = fm.horizontalAdvance(rows.fields[c]);
        for (int r = 0; r < qMin(int(rows.rows.size()), 50); ++r)
            needed = qMax(needed, fm.horizontalAdvance(rows.rows[r].value(c)));
        // Room beside the text: one 90 pixels wide needs 106. Only the title and the first 50 rows
        // are measured here, and a column is widened, never narrowed.
        needed += 16;
        if (view->columnWidth(c) < needed) view->setColumnWidth(c, needed);
    }
}

void makeReadOnly(QTableView* view)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool print(QTableView* view)
{
    if (!PrinterCheck()) return false;
    const QAbstractItemModel* m = view->model();
    // One head row of titles over the columns; layout units are pixels of
    // the design screen, as the view's widths are.
    ReportLayout layout;
    layout.head.height = 24;
    layout.rowHeight = 20;
    int left = 0;
    for (int c = 0; c < m->columnCount(); ++c) {
        ReportCell cell;
        cell.name = QStringLiteral("Title%1").arg(c);
        cell.caption = m->headerData(c, Qt::Horizontal).toString();
        const int width = view->columnWidth(c);
        // A QRect made from two points includes both, so the right edge of a cell falls on the
        // left edge of the next.
        cell.rect = QRect(QPoint(left, 0), QPoint(left + width, layout.head.height));
        cell.lines = {1, 1, 1, 1, 0, 0};
        cell.format = CellFormat::SingleLine | CellFormat::VCentre | CellFormat::Centre;
        layout.head.cells << cell;
        layout.columnWidths << width;
        left += width;
    }
    const QSizeF a4 = ReportLayout::paperSizeMm(9);
    // Leaves 20 mm of the paper's width free: on A4, 210 mm wide, columns totalling more than 190
    // mm turn the page.
    layout.landscape = left * ReportLayout::kUnitMm > a4.width() - 20;
    Report report(layout);
    report.setColCount(m->columnCount());
    report.setRowCount(m->rowCount());
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) report.SetCellText(r, c, m->index(r, c).data().toString());
    return Printing::print(ReportRenderer::pageSetup(layout),
                           [report](QPrinter* printer) { ReportRenderer::print(report, printer); }, view->window());
}

void placeWide(FormWindow* window, int heightTwips)
{
    // Used when there is no main window. Otherwise a pixel counts as 15 twips: a work area of 1000
    // pixels gives 15000 - 200 = 14800.
    int width = 11000;
    if (frmMain* main = frmMain::existing()) width = main->mdiArea()->viewport()->width() * 15 - 200;
    window->setClientSizeTwips(width, heightTwips);
    window->placeAt(0, 0);
}

}
