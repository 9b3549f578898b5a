/*
 * Turns a period into the name of the table its rows are read from. tablesOf asks tableOf for both
 * kinds; tableOf answers the business period itself and hands others to historyTableOf, which
 * checks the office's years and then the table's existence. Office and found tables sit in one
 * static cache behind a mutex, refilled when the load count or session period changes. Without a
 * valid session period the cache is bypassed and the database is asked on each call.
 */
#include "SessionPeriod.h"
#include "Dialect.h"
#include "NetworkTables.h"
#include "Session.h"
#include "Statements.h"
#include <QMutex>
#include <QSet>

namespace SessionPeriod {

namespace {

using schema::SupplyOffices;

Office readOffice(QSqlDatabase db, const Period& business)
{
    Office o;
    o.business = business;
    o.firstYear = 1900;
    using Months = Sql::Row<SupplyOffices::startDate, SupplyOffices::period>;
    const auto r = Sql::readOne<Months>(
        db, Sql::text<"select {columns} from {SupplyOffices} order by {SupplyOffices.code}", SupplyOffices, Months>);
    // This also drops a business period passed in, and firstYear stays 0.
    if (!r) return Office{}; // no office: no period of its own
    if (const int y = Period::leadingYear((*r)[SupplyOffices::startDate]); y > 0) o.firstYear = y;
    // The caller's period wins; the stored one fills in only when that is invalid.
    if (!o.business.isValid()) o.business = (*r)[SupplyOffices::period];
    return o;
}

// The office read for the session's period, and the yearly tables found to
// exist since (a table once there stays until the office is loaded again).
struct Cache {
    QMutex lock;
    bool filled = false;
    quint64 loads = 0;
    Period period;
    Office office;
    QSet<QString> existing;
};

Cache& cache()
{
    static Cache c;
    return c;
}

// The office for the session's period, read when the session's office was
// loaded since; false outside a session.
bool cachedOffice(QSqlDatabase db, Office& out)
{
    const Period business = current();
    if (!business.isValid()) return false;
    Cache& c = cache();
    QMutexLocker hold(&c.lock);
    const quint64 loads = officeLoads();
    if (!c.filled || c.loads != loads || c.period != business) {
        c.office = readOffice(db, business);
        c.loads = loads;
        c.period = business;
        // Tables found under the earlier load must be looked up again.
        c.existing.clear();
        c.filled = true;
    }
    out = c.office;
    return true;
}

bool tableExists(QSqlDatabase db, const QString& name, bool cached)
{
    if (!cached) return Dialect::tableExists(db, name);
    Cache& c = cache();
    {
        QMutexLocker hold(&c.lock);
        if (c.existing.contains(name)) return true;
    }
    // Only a found table is remembered, so one created later is noticed on the next call. The lock
    // is not held during the query.
    if (!Dialect::tableExists(db, name)) return false;
    QMutexLocker hold(&c.lock);
    c.existing.insert(name);
    return true;
}

} // namespace

Period current() { return session().period(); }

bool Office::holds(const Period& p) const
{
    // Both ends count, by year alone: with firstYear 2019 and a business year of 2024, 2019 and
    // 2024 pass and 2018 fails.
    return p.isValid() && business.isValid() && p.year() >= firstYear && p.year() <= business.year();
}

Office office(QSqlDatabase db)
{
    Office o;
    if (!cachedOffice(db, o)) o = readOffice(db, Period());
    return o;
}

QString historyTableOf(QSqlDatabase db, History::Kind kind, const Period& period)
{
    Office o;
    const bool cached = cachedOffice(db, o);
    if (!cached) o = readOffice(db, Period());
    if (!o.holds(period)) return {};
    const QString name = History::HistoryTableName(kind, period.year());
    return tableExists(db, name, cached) ? name : QString();
}

QString tableOf(QSqlDatabase db, History::Kind kind, const Period& period)
{
    const Period business = current();
    if (business.isValid() && period == business) return History::currentTable(kind);
    return historyTableOf(db, kind, period);
}

std::optional<History::PeriodTables> tablesOf(QSqlDatabase db, const Period& period)
{
    const QString readings = tableOf(db, History::Kind::Readings, period);
    const QString bills = tableOf(db, History::Kind::Bills, period);
    // Both tables or none: callers never get a half-filled pair.
    if (readings.isEmpty() || bills.isEmpty()) return std::nullopt;
    return History::PeriodTables{readings, bills, readings == History::currentTable(History::Kind::Readings)};
}

} // namespace SessionPeriod
