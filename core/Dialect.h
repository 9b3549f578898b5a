#pragma once
// The few places where SQLite and PostgreSQL need different SQL. Everything
// else is written once and runs on both.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace Dialect {
enum class Engine { SQLite, PostgreSQL };
Engine engine(const QSqlDatabase& db);
bool isPostgres(const QSqlDatabase& db);

// Column definition of an integer key given by the database, increasing.
QString identityColumn(const QSqlDatabase& db, const QString& quotedName);
// Whole days from date text `from` to date text `to` (both "yyyy-mm-dd"
// expressions).
QString daysBetween(const QSqlDatabase& db, const QString& from, const QString& to);
// What follows a table's column list so that its pages keep room for rows
// updated in place: PostgreSQL fills a new page to `percent` (a row then
// takes its new version beside the old one and its indexes stay as they
// are, while no indexed column changes); SQLite has no such setting. Empty
// for 0.
QString tableStorage(const QSqlDatabase& db, int percent);
// What ends an insert's select so that a month table's rows are written in
// the order of `columns` (" order by …"): PostgreSQL keeps a table's rows
// in the order written, and a pass that takes them by key then reads
// neighbouring pages, where the table outgrows the server's buffers.
// SQLite's file stays in the system's cache, and sorting a month's rows
// before writing them cost it more than it gained: empty.
QString writtenInOrder(const QSqlDatabase& db, const QString& columns);
// The same for an existing table: its pages written from now on.
void setTableStorage(QSqlDatabase db, const QString& table, int percent);
// "create table <name> as <select>".
QString createTableAs(const QSqlDatabase& db, const QString& table, const QString& select);
// Insert or replace a row by its key columns.
QString upsert(const QSqlDatabase& db, const QString& table, const QStringList& columns,
               const QStringList& keyColumns);
// Before a batch job that looks rows up by their states: PostgreSQL takes
// fresh figures of the tables (a month of updates leaves its planner
// believing no row is in the states the job looks for, and it then walks a
// state index for every customer); SQLite plans without them. Only the named
// tables of the connection's current schema are analysed, and of them the
// columns their indexes hold and their state flags (…标志), which is what
// decides a plan, from a small sample; the rest would take ten times as
// long. A table whose analysis lock another session holds (the server's
// autovacuum) is passed over, not waited for.
void refreshStatistics(QSqlDatabase db, const QStringList& tables);
// Inside a transaction, before the grouped statements of a report build:
// groups are formed by hashing the rows, not by sorting them, to the end of
// the transaction. Those statements group a month's rows by expressions
// (trimmed codes, a meter only for some rows) into a few thousand groups;
// PostgreSQL cannot tell how few and sorts every row, on disk at 500,000
// meters. SQLite plans its own way; nothing changes there.
void groupByHashing(QSqlDatabase db);
// After groupByHashing, for a grouped statement of few rows that the
// engine groups faster by sorting them: its own choice again, to the end
// of the transaction.
void groupAsPlanned(QSqlDatabase db);
// Whether a table exists in the program's schema.
bool tableExists(QSqlDatabase db, const QString& table);
// Every table of the program's schema (on SQLite: the file's, the engine's
// own tables aside), sorted by name.
QStringList tableNames(QSqlDatabase db);
// Column names of an existing table, in table order.
QStringList tableColumns(QSqlDatabase db, const QString& table);
// Declared type of a column ("NUMERIC", "bigint" ...); empty when missing.
QString columnType(QSqlDatabase db, const QString& table, const QString& column);
// Names of the secondary indexes of a table (not the primary key's), sorted.
QStringList indexNames(QSqlDatabase db, const QString& table);
// Every row of a table taken out, inside the caller's transaction. On
// PostgreSQL the table starts on new, empty files (truncate): rows written
// back in the same transaction fill pages of their own instead of adding to
// pages the deleted rows still hold until a vacuum, so a table emptied and
// filled once a month stays the size of one month. It holds the table
// against every other workstation, readers included, to the end of the
// transaction. SQLite deletes the rows (its delete of every row empties the
// table's pages as well).
void emptyTable(QSqlDatabase db, const QString& quotedTable);
// Lock a table against other writers until the transaction ends, so that a
// check and the write it decides are one step for every workstation. Call
// inside a Transaction, before the check.
void lockTable(QSqlDatabase db, const QString& table);
// Hold every row of a table against other writers and row lockers until
// the transaction ends, as if each row were locked at once: for a write of
// nearly the whole table, in place of locking its rows one by one in key
// order first. Readers go on. On SQLite the file's write lock is taken.
void lockEveryRow(QSqlDatabase db, const QString& table);
// Serialise numbering within a transaction: on PostgreSQL the table is locked
// against other writers until the transaction ends; on SQLite the file's
// write lock is taken at once.
void lockForNumbering(QSqlDatabase db, const QString& table);
// The end of a select whose rows are read to be written: they keep their
// lock to the end of the transaction (" for update" on PostgreSQL; SQLite's
// file write lock, taken by the period guard, holds them already).
QString forUpdate(QSqlDatabase db);
// The end of a select of a row that the transaction files something under
// (a parent's row): " for key share" on PostgreSQL, so that other such
// readers and the row's other changes go on while its delete (and a
// select for update) waits; nothing on SQLite, whose write transaction
// holds the file.
QString forShare(QSqlDatabase db);
// The same for a select over several tables: " for update of l, r" locks
// the rows of the tables named by their aliases (a key list it is joined
// with is not locked).
QString forUpdateOf(QSqlDatabase db, const QString& aliases);
// A condition that `quotedColumn` holds the value bound at its "?", null
// included (null holds null): "is" on SQLite, "is not distinct from" on
// PostgreSQL. Both compare the stored form exactly, and the text does not
// change with the value, so the statement stays prepared.
QString holdsBound(const QSqlDatabase& db, const QString& quotedColumn);
// Whether one statement may write several tables at once (a WITH of
// UPDATE ... RETURNING, PostgreSQL); on SQLite, whose statements cost no
// round trip, they are written one by one.
bool writesInOneStatement(QSqlDatabase db);
// Whether transactions of several connections write side by side (row
// locks: PostgreSQL), so that a batch job gains by workers of its own;
// SQLite's one writer at a time would only have them wait.
bool writersRunTogether(QSqlDatabase db);
// A list of keys for a WITH clause: `name(columns..., 序次)` holding the
// rows given (texts), 序次 counting them from 1 in the order given. On
// PostgreSQL one bound array per column (unnest), whatever the count; on
// SQLite a VALUES list. Write it as Sql::text<"with %1 select ...">
// .arg(list.sql), binding list.binds first.
struct KeyList {
    QString sql;
    QVariantList binds;
};
KeyList keyList(QSqlDatabase db, const QString& name, const QStringList& columns, const QList<QStringList>& rows);
// How many rows one keyList may hold: unlimited on PostgreSQL, a few hundred
// on SQLite (its limit of bound values).
int keyListLimit(QSqlDatabase db);
// A scalar subquery giving the names of the schema's tables that begin with
// `prefix` (letters and digits only), separated by commas.
QString tableNamesBeginning(QSqlDatabase db, const QString& prefix);
// Between two transactions of a month batch: on SQLite a wait until every
// connection that waits for the file's write lock, of this program or
// another (Db::writersWaitOnFile, Db::lockWaitersElsewhere), had its turn,
// none when nobody waits (where the file cannot tell, a moment of 3 ms in
// which another program's connection, polling every millisecond, takes
// the lock); nothing on PostgreSQL, whose row locks let other customers'
// writes through.
void letWaitingWritersIn(QSqlDatabase db);
// A condition "`column` is one of a list bound as one value" and that value
// (a text array on PostgreSQL, a JSON array on SQLite): one statement text,
// prepared once, serves lists of any length.
QString inBoundList(const QSqlDatabase& db, const QString& column);
QVariant boundList(const QSqlDatabase& db, const QStringList& values);

// A batch's rows through few statements. `statement` has %1 where a table
// `v` of the rows stands (columns column1, column2 ...; `types` has T for a
// text, N for a number: a Decimal as its stored millionths, a flag), with
// the `leading` values bound before the rows'. PostgreSQL gets every row at
// once as one array per column; SQLite a VALUES list, in statements of a
// few hundred values. Each row of the result goes to `each` (may be empty).
// Statements stay prepared (Sql's cache); throws DbError.
void eachRowOf(QSqlDatabase db, const QString& statement, const QVariantList& leading, const QString& types,
               const QList<QVariantList>& rows, const std::function<void(const QSqlQuery&)>& each = {});
// The same for a list of keys: %1 stands for the condition that `column`
// is one of them.
void eachRowOfKeys(QSqlDatabase db, const QString& statement, const QVariantList& leading, const QString& column,
                   const QStringList& keys, const std::function<void(const QSqlQuery&)>& each = {});
// Delete the rows of `table` whose `columns` hold one of `rows` (texts, a
// value per column). PostgreSQL joins the rows to the table, so that each
// is found through the table's key whatever its figures say of its size
// (a plan made while the table was small would otherwise scan it whole
// for every batch); SQLite takes them as a list of row values.
void deleteRowsOf(QSqlDatabase db, const QString& table, const QStringList& columns, const QList<QVariantList>& rows);
// Lock the rows of `table` whose `column` is one of `keys` against other
// writers until the transaction ends (PostgreSQL: their row locks, taken in
// the order of `column` and then the table's key; SQLite:
// the file's write lock, taken by writing `plainColumn`, a column no index
// holds, as it stands).
void lockRowsOf(QSqlDatabase db, const QString& table, const QString& column, const QStringList& keys,
                const QString& plainColumn);
}
