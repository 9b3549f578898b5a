/*
 * Prepares a statement once in the constructor; run() then closes the last result, binds by
 * position and executes, and scalar() builds on it.
 */
#include "PreparedQuery.h"
#include "Decimal.h"

PreparedQuery::PreparedQuery(QSqlDatabase db, const QString& statement)
    : m_db(db), m_query(db), m_statement(statement)
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(statement)) Sql::fail(m_query, statement);
}

QSqlQuery& PreparedQuery::run(const QVariantList& binds)
{
    Sql::close(m_query);
    Sql::checkNoOpenResult(m_db, m_statement);
    for (int i = 0; i < binds.size(); ++i) {
        // A null string is bound as empty text, so it does not reach the database as NULL.
        const QVariant& v = binds[i];
        if (v.metaType() == QMetaType::fromType<Decimal>())
            m_query.bindValue(i, qlonglong(v.value<Decimal>().stored()));
        else if (v.typeId() == QMetaType::QString && v.toString().isNull())
            m_query.bindValue(i, QStringLiteral(""));
        else
            m_query.bindValue(i, v);
    }
    if (!m_query.exec()) Sql::fail(m_query, m_statement);
    return m_query;
}

std::optional<QVariant> PreparedQuery::scalar(const QVariantList& binds)
{
    QSqlQuery& q = run(binds);
    if (!q.next()) return std::nullopt;
    // Copied out before the close, which ends the result the value is read from.
    QVariant v = q.value(0);
    Sql::close(q);
    return v;
}
