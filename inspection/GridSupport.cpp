#include "GridSupport.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "FormWindow.h"
#include "Prompt.h"
#include "Recordset.h"
#include "frmMain.h"
#include <QHeaderView>
#include <QMdiArea>
#include <QStandardItemModel>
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
    grid->commitEditor();
    if (!rs->hasPendingChanges()) return true;
    if (Prompt::yesNo(QStringLiteral("数据已修改，是否保存？"), QStringLiteral("提示"))) return save(grid, rs);
    rs->cancelBatch();
    return true;
}

void show(QTableView* view, QStandardItemModel* model, const Inspection::Rows& rows)
{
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

void placeWide(FormWindow* window, int heightTwips)
{
    int width = 11000;
    if (frmMain* main = frmMain::existing()) width = main->mdiArea()->viewport()->width() * 15 - 200;
    window->setClientSizeTwips(width, heightTwips);
    window->placeAt(0, 0);
}

}
