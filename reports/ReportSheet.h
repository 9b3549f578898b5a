#pragma once
// Putting computed rows into a report window's sheet.
#include "SheetRows.h"
#include "ReportView.h"

namespace ReportSheet {

// The rows replace the body; the sheet shows them at once.
inline void show(ReportView* grid, const SheetRows& rows)
{
    Report& r = grid->report();
    r.setRowCount(0);
    r.setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int j = 0; j < rows[i].size(); ++j) r.SetCellText(i, j, rows[i][j]);
    grid->refresh();
}

// Right-align body columns first .. last.
inline void alignRight(ReportView* grid, int first, int last)
{
    for (int c = first; c <= last; ++c) grid->SetFieldAlign(c, 3);
}

}
