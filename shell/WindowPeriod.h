#pragma once
// The business period a window works in: taken when it loads, handed to
// every write of the month, and taken anew when a write was refused
// because the month had moved on meanwhile (closed on another workstation).
// What follows the database is decided in core (SessionStart.h); here the
// window tells the user.
#include "Period.h"
#include "PeriodGuard.h"
#include <QSqlDatabase>
#include <QString>

// Take the session's period anew when the database's differs from
// `period`; a failure to read it is reported and `period` kept.
void followPeriod(QSqlDatabase db, Period& period);

// A write was refused because the month moved on: tell the user, reload
// the session's office and period, and put the new period in `period`. The
// window then shows its rows again.
void periodMoved(QSqlDatabase db, const PeriodChanged& e, Period& period);

