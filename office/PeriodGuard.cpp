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

// The lock's statement on PostgreSQL: the program's own text, no value in
// it from outside.
QString lockStatement(bool exclusive)
{
    return QStringLiteral("select %1(%2, hashtext(current_schema()))")
        .arg(exclusive ? QStringLiteral("pg_advisory_xact_lock") : QStringLiteral("pg_advisory_xact_lock_shared"))
        .arg(kPeriodLockClass);
}

// Take the lock, and with `reading` read the period once it is held. On
// PostgreSQL the statements go to the server in one exchange (with the
// transaction's BEGIN, when it is owed), and stay two, so that the read's
// snapshot is taken once the lock is held: a month closed while this one
// waited is seen. On SQLite the lock is the file's write lock, taken before
// the period is read, so that the read and the transaction's writes are one
// step.
Period take(QSqlDatabase db, bool exclusive, bool reading)
{
    if (Dialect::isPostgres(db)) {
        static const QString read =
            Sql::text<"; select {SupplyOffices.period} from {SupplyOffices} order by {SupplyOffices.code} limit 1",
                      SupplyOffices>;
        const QList<QVariantList> rows = Sql::runTogether(db, lockStatement(exclusive) + (reading ? read : QString()));
        if (!reading) return kNoPeriod;
        return storedPeriod(rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first());
    }
    Sql::exec(db, Sql::text<"DELETE FROM {SupplyOffices} WHERE 1=0", SupplyOffices>);
    return reading ? readPeriod(db) : kNoPeriod;
}
}

Period hold(QSqlDatabase db, const Period& expected)
{
    const Period p = take(db, false, true);
    if (expected.isValid() && p != expected) throw PeriodChanged();
    return p;
}

void takeShared(QSqlDatabase db) { take(db, false, false); }

QString periodColumn()
{
    return Sql::text<"(select {SupplyOffices.period} from {SupplyOffices} order by {SupplyOffices.code} limit 1)", SupplyOffices>;
}

void check(const QVariant& period, const Period& expected)
{
    if (expected.isValid() && storedPeriod(period) != expected) throw PeriodChanged();
}

Period holdExclusive(QSqlDatabase db) { return take(db, true, true); }

Period current(QSqlDatabase db) { return readPeriod(db); }

}
