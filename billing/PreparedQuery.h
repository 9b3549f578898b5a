#pragma once
// A statement prepared once and run many times with new values, for the
// batch jobs that repeat the same few queries for every meter of an office.
#include "Sql.h"
#include <QSqlQuery>

class PreparedQuery {
public:
    PreparedQuery(QSqlDatabase db, const QString& statement);
    // Bind the values (a Decimal as its stored millionths, as Sql::run does)
    // and run; throws DbError. The query stands before its first row.
    QSqlQuery& run(const QVariantList& binds = {});
    // The first field of the first row, or nothing.
    std::optional<QVariant> scalar(const QVariantList& binds = {});

private:
    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_statement;
};
