#pragma once
// What the metering and inspection windows share: saving an editable grid's
// pending changes, settling them before its rows are replaced or the window
// closes, read-only tables, and the wide placement of the register windows.
#include "InspectionBooks.h"

class EditGrid;
class FormWindow;
class QStandardItemModel;
class QTabBar;
class QTableView;
class QWidget;
class Recordset;

namespace InspectionGrid {

// Write every pending change of the grid's record set (an open cell editor
// first). A failure is reported and the changes stay pending; false then.
bool save(EditGrid* grid, Recordset* rs);

// Before the rows are replaced or the window closes: when changes are
// pending, ask whether to save them; yes saves (false when that fails: stay
// where you are), no drops them.
bool settlePending(EditGrid* grid, Recordset* rs);

// The tabs of the metering pages ("SSTab1"), in their order.
QTabBar* makePageTabs(QWidget* parent);

// Show rows in a model that cannot be edited, shown by `view` (whose
// columns then fit their texts).
void show(QTableView* view, QStandardItemModel* model, const Inspection::Rows& rows);
// A table view that shows such a model: whole rows selected, nothing edited.
void makeReadOnly(QTableView* view);

// Print the table as it is shown (titles and rows, the columns as wide as
// on screen) after the printer dialog; a missing printer is reported first.
// False when nothing was printed.
bool print(QTableView* view);

// At the top left of the main window's work area, as wide as it less 200
// twips; the height as designed.
void placeWide(FormWindow* window, int heightTwips);

}
