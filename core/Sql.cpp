#include "Sql.h"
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

QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(u'"', QLatin1String("\"\""));
    return u'"' + s + u'"';
}

} // namespace Sql

namespace {
QHash<QString, int>& depth()
{
    static QHash<QString, int> d;
    return d;
}
}

Transaction::Transaction(QSqlDatabase db) : m_db(db)
{
    int& d = depth()[m_db.connectionName()];
    if (d == 0) {
        if (!m_db.transaction())
            throw DbError(QStringLiteral("无法开始事务：") + m_db.lastError().text());
        m_outer = true;
    }
    ++d;
}

Transaction::~Transaction()
{
    --depth()[m_db.connectionName()];
    if (m_outer && !m_done) m_db.rollback();
}

void Transaction::commit()
{
    if (!m_outer) {
        m_done = true;
        return;
    }
    if (!m_db.commit()) {
        QString text = m_db.lastError().text();
        m_db.rollback();
        m_done = true;
        throw DbError(text);
    }
    m_done = true;
}
