#include "SessionPeriod.h"
#include "Dialect.h"
#include "Session.h"
#include "Sql.h"
#include <QMutex>
#include <QSet>

namespace SessionPeriod {

namespace {

Office readOffice(QSqlDatabase db, const Period& business)
{
    Office o;
    o.business = business;
    o.firstYear = 1900;
    const auto rows = Sql::rows(db, QStringLiteral("select 启用日期, 营业期 from zd_gds order by 供电所编号"));
    if (rows.isEmpty()) return Office{}; // no office: no period of its own
    const QVariantList& r = rows.first();
    if (const int y = Period::leadingYear(r.value(0).toString()); y > 0) o.firstYear = y;
    if (!o.business.isValid()) o.business = Period::fromText(r.value(1).toString());
    return o;
}

// The office read for the session's period, and the yearly tables found to
// exist since (a table once there stays until the office is loaded again).
struct Cache {
    QMutex lock;
    bool filled = false;
    quint64 loads = 0;
    QString period;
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
    const QString text = session().BusinessPeriod;
    const Period business = Period::fromText(text);
    if (!business.isValid()) return false;
    Cache& c = cache();
    QMutexLocker hold(&c.lock);
    const quint64 loads = officeLoads();
    if (!c.filled || c.loads != loads || c.period != text) {
        c.office = readOffice(db, business);
        c.loads = loads;
        c.period = text;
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
    if (!Dialect::tableExists(db, name)) return false;
    QMutexLocker hold(&c.lock);
    c.existing.insert(name);
    return true;
}

} // namespace

Period current() { return Period::fromText(session().BusinessPeriod); }

bool Office::holds(const Period& p) const
{
    return p.isValid() && business.isValid() && p.year() >= firstYear && p.year() <= business.year();
}

Office office(QSqlDatabase db)
{
    Office o;
    if (!cachedOffice(db, o)) o = readOffice(db, Period());
    return o;
}

QString historyTableOf(QSqlDatabase db, History::Kind kind, const QString& period)
{
    Office o;
    const bool cached = cachedOffice(db, o);
    if (!cached) o = readOffice(db, Period());
    // The text exactly as stored: no blanks around it.
    const Period p = Period::fromText(period);
    if (!p.isValid() || p.text() != period || !o.holds(p)) return {};
    const QString name = History::HistoryTableName(kind, p.year());
    return tableExists(db, name, cached) ? name : QString();
}

QString tableOf(QSqlDatabase db, History::Kind kind, const QString& period)
{
    const QString business = session().BusinessPeriod;
    if (!business.isEmpty() && period == business) return History::currentTable(kind);
    return historyTableOf(db, kind, period);
}

std::optional<History::PeriodTables> tablesOf(QSqlDatabase db, const QString& period)
{
    const QString readings = tableOf(db, History::Kind::Readings, period);
    const QString bills = tableOf(db, History::Kind::Bills, period);
    if (readings.isEmpty() || bills.isEmpty()) return std::nullopt;
    return History::PeriodTables{readings, bills, readings == History::currentTable(History::Kind::Readings)};
}

} // namespace SessionPeriod
