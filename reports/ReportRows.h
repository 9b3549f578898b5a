#pragma once
// Put a report body given as cell texts into a report grid.
#include "ReportView.h"
#include <QStringList>

namespace ReportRows {

// Replace the body by `rows`; each column in `aligned` takes `align`
// (the report grid's alignment codes: 2 centred, 3 right).
inline void show(ReportView* grid, const QList<QStringList>& rows, const QList<int>& aligned = {}, int align = 2)
{
    Report& r = grid->report();
    r.setRowCount(0);
    r.setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        for (int j = 0; j < rows[i].size(); ++j) r.SetCellText(i, j, rows[i][j]);
    for (int c : aligned) r.SetFieldAlign(c, align);
    grid->refresh();
}

inline QList<int> range(int from, int to)
{
    QList<int> out;
    for (int c = from; c <= to; ++c) out << c;
    return out;
}

}
