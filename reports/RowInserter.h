#pragma once
// Rows a build computes, written a set at a time: one INSERT of many value
// tuples per few hundred rows instead of a statement per row (on
// PostgreSQL, for a table of the schema, one INSERT of the rows as bound
// arrays per couple of thousand rows).
//
//   RowInserter out(db, DistrictLosses::table());
//   for (...) out.add(Sql::Values().set(DistrictLosses::district, code).set(DistrictLosses::supplied, supplied) ...);
//   out.flush();   // the rows still pending; a RowInserter left unflushed writes nothing more
//
// The columns are those of the first row; every row sets the same columns
// in the same order.
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

namespace Sql {
class Values;
}

class RowInserter {
public:
    // The columns come with the first row.
    RowInserter(QSqlDatabase db, const QString& table);
    RowInserter(QSqlDatabase db, const QString& table, const QStringList& columns);
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // One row, its values set by column.
    void add(const Sql::Values& row);
    // One row, its values in the order of the columns.
    void add(const QVariantList& values);
    // Writes the rows added so far. Throws DbError.
    void flush();

private:
    void setColumns(const QStringList& columns);
    QString statementFor(int rows) const;
    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_perStatement = 1;
    QString m_types;                 // T or N per column of a table of the schema
    bool m_asArrays = false;         // the rows go as bound arrays (PostgreSQL)
    QList<QVariantList> m_pending;   // the rows added since the last statement
};
