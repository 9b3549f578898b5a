#pragma once
// Several workstations share one database. Two rules keep their writes
// apart, and every write that belongs to the month follows them:
//
// - The period guard. A write of the month runs in a Transaction whose first
//   step is PeriodGuard::hold(db, period), with the period its window was
//   opened for. It holds the office's business period in shared mode until
//   the transaction ends and refuses (PeriodChanged) when the database has
//   moved on. The month close holds it exclusively (holdExclusive), so it
//   waits for the writes under way and every later write sees the new period.
// - Compare and set. A write that depends on what the operator saw reads it
//   again inside its transaction and refuses (StaleData) when it changed; an
//   UPDATE that must change a known number of rows checks that it did
//   (Sql::execExpect, core/Statements.h).
//
// Lock order, in every transaction: the period first, then the customer,
// the meter, the reading rows, the bill lines, and the document counter
// last, just before the commit. A check that decides a write reads its rows
// under the write's lock (docs/howto.md, "Several workstations").
#include "DbErrors.h"
#include "Period.h"
#include <QSqlDatabase>
#include <QString>

// The period the window was opened for is no longer the database's: nothing
// was written. The window reloads the session's period and refreshes.
class PeriodChanged : public SaveRefused {
public:
    PeriodChanged();
};

namespace PeriodGuard {
// The sentence of a refused write whose period has changed.
QString changedSentence();

// Inside a Transaction, as its first step: hold the business period in
// shared mode until the transaction ends and give it. Throws PeriodChanged
// when it is not `expected` (an invalid `expected` takes any period).
Period hold(QSqlDatabase db, const Period& expected);

// The same hold for a write whose first read is one statement: takeShared
// holds the period without reading it; that read carries periodColumn() and
// hands its value to check (PeriodChanged when it is not `expected`).
void takeShared(QSqlDatabase db);
QString periodColumn();
void check(const QVariant& period, const Period& expected);

// Inside a Transaction, as its first step: hold the business period
// exclusively (the month close, a restore). Waits for the guarded writes of
// other workstations to end; gives the period as it then is.
Period holdExclusive(QSqlDatabase db);

// The database's business period now, outside any lock (zd_gds.营业期;
// 1900年01月 without an office row; not a period when the row's text is
// none).
Period current(QSqlDatabase db);
}
