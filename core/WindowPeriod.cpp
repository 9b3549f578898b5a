/*
 * Keeps a caller's copy of the business period in step with the session's: each path that changes
 * it reloads the supply office first, then copies session().BusinessPeriod.
 */
#include "WindowPeriod.h"
#include "DbErrors.h"
#include "Session.h"
#include "SessionStart.h"

void followPeriod(QSqlDatabase db, QString& period)
{
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] {
        if (PeriodGuard::current(db) == period) return;
        reloadSupplyOffice(db);
        period = session().BusinessPeriod;
    });
}

void followPeriod(QSqlDatabase db, Period& period)
{
    // The text overload does the work, and the Period is rebuilt from the text even when nothing
    // moved.
    QString text = period.text();
    followPeriod(db, text);
    period = Period::fromText(text);
}

void periodMoved(QSqlDatabase db, const PeriodChanged& e, QString& period)
{
    DbErrors::report(e);
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] {
        reloadSupplyOffice(db);
        period = session().BusinessPeriod;
    });
}
