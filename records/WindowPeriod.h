#pragma once
// The business period a records window works in: taken when it loads, handed
// to every write of the month, and taken anew after a write was refused
// because the month had moved on meanwhile.
#include "DbErrors.h"
#include "PeriodGuard.h"
#include "Session.h"
#include "SessionStart.h"
#include <QSqlDatabase>

inline void followPeriod(QSqlDatabase db, QString& period)
{
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] {
        if (PeriodGuard::current(db) == period) return;
        reloadSupplyOffice(db);
        period = session().BusinessPeriod;
    });
}
