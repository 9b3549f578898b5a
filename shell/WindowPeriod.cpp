#include "WindowPeriod.h"
#include "DbErrors.h"
#include "Session.h"
#include "SessionStart.h"

void followPeriod(QSqlDatabase db, Period& period)
{
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] {
        if (const auto moved = followBusinessPeriod(db, period)) period = *moved;
    });
}

void periodMoved(QSqlDatabase db, const PeriodChanged& e, Period& period)
{
    DbErrors::report(e);
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] {
        reloadSupplyOffice(db);
        period = session().period();
    });
}
