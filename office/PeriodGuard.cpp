#include "PeriodGuard.h"
#include "Dialect.h"
#include "NetworkTables.h"
#include "SessionStart.h"
#include "Statements.h"

using schema::SupplyOffices;

PeriodChanged::PeriodChanged() : SaveRefused(PeriodGuard::changedSentence()) {}

namespace PeriodGuard {

QString changedSentence() { return QStringLiteral("营业期已经改变，请关闭窗口后重新打开！"); }

namespace {
// The key of the office's period among PostgreSQL's transaction locks: this
// program's class of lock and the office's schema. Such locks hold across
// the whole database, which may keep other offices (or other tests) in
// schemas of their own; those have a period of their own.
constexpr int kPeriodLockClass = 0x5156'5045; // "QVPE"

// The stored text read as a period: empty (or no row) is kNoPeriod, a text
// that is no period is not a period and so no match for any.
Period storedPeriod(const QVariant& stored)
{
    const QString p = stored.toString();
    return p.isEmpty() ? kNoPeriod : Period::fromText(p);
}

Period readPeriod(QSqlDatabase db)
{
    const auto r = Sql::record(
        db, Sql::text<"select {SupplyOffices.period} from {SupplyOffices} order by {SupplyOffices.code}", SupplyOffices>, {});
    return storedPeriod(r ? r->value(SupplyOffices::period.name()) : QVariant());
}

void take(QSqlDatabase db, bool exclusive)
{
    if (Dialect::isPostgres(db)) {
        Sql::lock(db, exclusive ? QStringLiteral("select pg_advisory_xact_lock(?, hashtext(current_schema()))")
                                : QStringLiteral("select pg_advisory_xact_lock_shared(?, hashtext(current_schema()))"),
                  {kPeriodLockClass});
    } else {
        // SQLite: the file's write lock, taken before the period is read, so
        // that the read and the transaction's writes are one step.
        Sql::exec(db, Sql::text<"DELETE FROM {SupplyOffices} WHERE 1=0", SupplyOffices>);
    }
}

// PostgreSQL: the lock and the read sent together, one exchange with the
// server. They stay two statements, so that the read's snapshot is taken
// once the lock is held (a month closed while this one waited is seen).
// The text is the program's own, no value in it from outside.
Period takeAndRead(QSqlDatabase db, bool exclusive)
{
    static const QString shared = Sql::text<"select pg_advisory_xact_lock_shared(%1, hashtext(current_schema())); "
                                            "select {SupplyOffices.period} from {SupplyOffices} "
                                            "order by {SupplyOffices.code} limit 1",
                                            SupplyOffices>.arg(kPeriodLockClass);
    static const QString sole = Sql::text<"select pg_advisory_xact_lock(%1, hashtext(current_schema())); "
                                          "select {SupplyOffices.period} from {SupplyOffices} "
                                          "order by {SupplyOffices.code} limit 1",
                                          SupplyOffices>.arg(kPeriodLockClass);
    const QList<QVariantList> rows = Sql::runTogether(db, exclusive ? sole : shared);
    return storedPeriod(rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first());
}
}

Period hold(QSqlDatabase db, const Period& expected)
{
    const Period p = Dialect::isPostgres(db) ? takeAndRead(db, false) : (take(db, false), readPeriod(db));
    if (expected.isValid() && p != expected) throw PeriodChanged();
    return p;
}

void takeShared(QSqlDatabase db) { take(db, false); }

QString periodColumn()
{
    return Sql::text<"(select {SupplyOffices.period} from {SupplyOffices} order by {SupplyOffices.code} limit 1)", SupplyOffices>;
}

void check(const QVariant& period, const Period& expected)
{
    if (expected.isValid() && storedPeriod(period) != expected) throw PeriodChanged();
}

Period holdExclusive(QSqlDatabase db)
{
    if (Dialect::isPostgres(db)) return takeAndRead(db, true);
    take(db, true);
    return readPeriod(db);
}

Period current(QSqlDatabase db) { return readPeriod(db); }

}
