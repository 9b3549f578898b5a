#pragma once
// The yearly history tables a report reads, found through the one year
// helper (History): a year without a table reads as empty.
#include "History.h"
#include <QSqlDatabase>
#include <QStringList>

namespace HistoryYears {

// The table of a year's closed periods, or empty when the year is out of
// the office's range or has no table yet.
QString tableOfYear(QSqlDatabase db, History::Kind kind, int year);

// Every existing history table of a kind, from the office's first year to the
// current period's year.
QStringList existingTables(QSqlDatabase db, History::Kind kind);

}
