/*
 * Keeps a save from running in a billing period other than the one its window was opened in.
 * Ordinary writers call hold(), which shares the lock and compares periods; holdExclusive() keeps
 * them out while it is held. Both need an open transaction, because the lock lasts until that
 * ends. execExpect() covers single rows in a similar way, by the number of rows a statement
 * touched.
 */
#include "PeriodGuard.h"
#include "Dialect.h"
#include "SessionStart.h"

PeriodChanged::PeriodChanged() : SaveRefused(PeriodGuard::changedSentence()) {}

StaleData::StaleData(const QString& sentence) : SaveRefused(sentence) {}

QString StaleData::defaultSentence()
{
    return QStringLiteral("数据已经被其他工作站修改，没有保存，请重新读取后再操作！");
}

namespace PeriodGuard {

QString changedSentence() { return QStringLiteral("营业期已经改变，请关闭窗口后重新打开！"); }

namespace {
// One key for the office's period among PostgreSQL's transaction locks.
constexpr qint64 kPeriodLockKey = 0x5156'5045'5249'4F44; // "QVPERIOD"

QString readPeriod(QSqlDatabase db)
{
    // The office with the lowest 供电所编号 decides the period. No row or an empty value reads as
    // kNoPeriod.
    const auto r = Sql::row(db, QStringLiteral("select 营业期 from zd_gds order by 供电所编号"), {});
    const QString p = r ? r->value(0).toString() : QString();
    return p.isEmpty() ? kNoPeriod : p;
}

void take(QSqlDatabase db, bool exclusive)
{
    if (Dialect::isPostgres(db)) {
        // Shared holders do not block each other, but an exclusive one waits for them all and they
        // wait for it. PostgreSQL releases the lock at commit or rollback.
        Sql::row(db, exclusive ? QStringLiteral("select pg_advisory_xact_lock(?)")
                               : QStringLiteral("select pg_advisory_xact_lock_shared(?)"),
                 {kPeriodLockKey});
    } else {
        // SQLite: the file's write lock, taken before the period is read, so
        // that the read and the transaction's writes are one step.
        Sql::exec(db, QStringLiteral("DELETE FROM zd_gds WHERE 1=0"));
    }
}
}

QString hold(QSqlDatabase db, const QString& expected)
{
    // Locking first matters: a period read before the lock could change before the caller writes.
    // An empty `expected` skips the comparison.
    take(db, false);
    const QString p = readPeriod(db);
    if (!expected.isEmpty() && p != expected) throw PeriodChanged();
    return p;
}

QString holdExclusive(QSqlDatabase db)
{
    take(db, true);
    return readPeriod(db);
}

// Takes no lock, so the period may change right after; a save needs hold().
QString current(QSqlDatabase db) { return readPeriod(db); }

}

namespace Sql {
void execExpect(QSqlDatabase db, int expected, const QString& statement, const QVariantList& binds,
                const QString& sentence)
{
    // The statement has already run when the count is compared, so the exception must keep the
    // caller from committing. An update expected to hit 1 row that hits 0 shows that the row was
    // changed or removed meanwhile.
    if (exec(db, statement, binds) != expected)
        throw StaleData(sentence.isEmpty() ? StaleData::defaultSentence() : sentence);
}
}
