#pragma once
// Catalog reads kept with a connection's prepared statements (core/Sql.cpp).
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace Sql {
// The rows of a read of the engine's catalog (which tables the schema
// holds), asked once and kept with the connection's prepared statements
// under `key` (what the answer depends on besides the schema, such as the
// business period the caller holds): a job run again and again asks the
// catalog once. The answer is dropped with the statements, by any schema
// change made through Sql and by forget().
QList<QVariantList> catalogRows(QSqlDatabase db, const QString& statement, const QString& key);
}
