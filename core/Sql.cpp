#include "Sql.h"
#include "Decimal.h"
#include <QSqlError>
#include <QSqlRecord>
#include <QHash>

DbError::DbError(const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement)
{
}

namespace Sql {

QSqlDatabase db() { return QSqlDatabase::database(kConnectionName, false); }

[[noreturn]] void fail(const QSqlQuery& q, const QString& statement)
{
    QSqlError e = q.lastError();
    QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    DbError err(text, statement);
    const QString code = e.nativeErrorCode();
    // SQLite: 19 (SQLITE_CONSTRAINT) and its extended codes; PostgreSQL: class 23.
    bool constraint = code.startsWith(QLatin1String("23")) || code == QLatin1String("19")
        || code == QLatin1String("1555") || code == QLatin1String("2067")
        || text.contains(QLatin1String("UNIQUE constraint"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("duplicate key"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("constraint failed"), Qt::CaseInsensitive);
    err.setConstraintViolation(constraint);
    throw err;
}

QSqlQuery run(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        if (!q.exec(statement)) fail(q, statement);
        return q;
    }
    if (!q.prepare(statement)) fail(q, statement);
    for (const QVariant& v : binds) {
        // A text that Qt holds as "null" is still a text: store it empty.
        // Only an invalid QVariant means NULL.
        if (v.typeId() == QMetaType::QString && v.toString().isNull()) q.addBindValue(QStringLiteral(""));
        else if (v.metaType() == QMetaType::fromType<Decimal>()) q.addBindValue(qlonglong(v.value<Decimal>().stored()));
        else q.addBindValue(v);
    }
    if (!q.exec()) fail(q, statement);
    return q;
}

QSqlQuery run(const QString& statement, const QVariantList& binds)
{
    return run(db(), statement, binds);
}

int exec(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = run(db, statement, binds);
    return q.numRowsAffected();
}

int exec(const QString& statement, const QVariantList& binds) { return exec(db(), statement, binds); }

bool exists(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = run(db, statement, binds);
    return q.next();
}

bool exists(const QString& statement, const QVariantList& binds) { return exists(db(), statement, binds); }

QList<QVariantList> rows(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = run(db, statement, binds);
    QList<QVariantList> out;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) row << q.value(i);
        out << row;
    }
    return out;
}

Decimal decimal(const QSqlQuery& q, int field) { return Decimal::fromStored(q.value(field)); }

QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(u'"', QLatin1String("\"\""));
    return u'"' + s + u'"';
}

} // namespace Sql

namespace {
// The transaction state of each connection: how deep the nesting is, and
// whether an inner level ended without commit.
struct Nesting {
    int depth = 0;
    bool failed = false;
};
QHash<QString, Nesting>& nesting()
{
    // A connection is used by the thread that opened it.
    thread_local QHash<QString, Nesting> n;
    return n;
}

QString savepointName(int depth) { return QStringLiteral("sp_level_%1").arg(depth); }

// Statements of the destructor: never throw, the stack may be unwinding.
void quietly(QSqlDatabase db, const QString& statement)
{
    QSqlQuery q(db);
    q.exec(statement);
}
}

Transaction::Transaction(QSqlDatabase db) : m_db(db)
{
    Nesting& n = nesting()[m_db.connectionName()];
    if (n.depth == 0) {
        if (!m_db.transaction())
            throw DbError(QStringLiteral("无法开始事务：") + m_db.lastError().text());
        m_outer = true;
        n.failed = false;
    } else {
        Sql::exec(m_db, QStringLiteral("SAVEPOINT ") + savepointName(n.depth));
    }
    m_level = n.depth;
    ++n.depth;
}

Transaction::~Transaction()
{
    Nesting& n = nesting()[m_db.connectionName()];
    n.depth = m_level;
    if (m_done) return;
    if (m_outer) {
        m_db.rollback();
        n.failed = false;
        return;
    }
    // An inner level left without commit takes back its own work, and the
    // outer transaction can no longer be committed.
    quietly(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(m_level));
    quietly(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_level));
    n.failed = true;
}

void Transaction::commit()
{
    if (m_done) return;
    Nesting& n = nesting()[m_db.connectionName()];
    if (!m_outer) {
        Sql::exec(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_level));
        m_done = true;
        return;
    }
    m_done = true;
    if (n.failed) {
        m_db.rollback();
        n.failed = false;
        throw DbError(QStringLiteral("事务中有一步没有完成，全部撤消。"));
    }
    if (!m_db.commit()) {
        QString text = m_db.lastError().text();
        m_db.rollback();
        throw DbError(text);
    }
}
