#pragma once
// The rows a report shows: one list of cell texts per body row, column by
// column. The statistics and fee reports compute them here, in the logic, and
// the windows put them into their sheets unchanged.
#include <QList>
#include <QStringList>

using SheetRows = QList<QStringList>;
