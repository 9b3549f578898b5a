#pragma once
// The session's business period and the tables its windows read, resolved
// once each time the session's office is loaded (startSession,
// reloadSupplyOffice, and so a window following a closed month through
// periodMoved), never per row or per unit. The period guard stays the one
// authority inside a write's transaction; this is the period the windows
// were opened for.
#include "History.h"
#include "Period.h"
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace SessionPeriod {

// The session's business period; not a period before a session started.
Period current();

// What the session knows of the office's months.
struct Office {
    Period business;   // the business period
    int firstYear = 0; // the office's start year (its 启用日期); 1900 when unset
    // A period of the office's years: its start year to the business year.
    bool holds(const Period& p) const;
};

// The office as the session last loaded it. Outside a session (a job with
// no session period) it is read from the database on every call.
Office office(QSqlDatabase db);

// Where a period's rows are read (as History::tableOf with the session's
// period): the current table for the business period, the period's yearly
// table otherwise; empty when it has none.
QString tableOf(QSqlDatabase db, History::Kind kind, const Period& period);
std::optional<History::PeriodTables> tablesOf(QSqlDatabase db, const Period& period);

// The yearly table of a period (as History::tableForReading); empty when
// the period is not one of the office's or its table does not exist.
QString historyTableOf(QSqlDatabase db, History::Kind kind, const Period& period);

}
