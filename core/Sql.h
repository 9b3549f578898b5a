#pragma once
// The database layer every window and procedure goes through. Statements are
// written once for both engines (SQLite, PostgreSQL); every value is bound
// with "?" placeholders, never spliced into the text.
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>
#include <stdexcept>

class Decimal;

class DbError : public std::runtime_error {
public:
    DbError(const QString& message, const QString& statement = {});
    QString message() const { return m_message; }
    QString statement() const { return m_statement; }
    // True when the engine refused a duplicate key or a broken constraint.
    bool isConstraintViolation() const { return m_constraint; }
    void setConstraintViolation(bool v) { m_constraint = v; }

private:
    QString m_message;
    QString m_statement;
    bool m_constraint = false;
};

namespace Sql {
// The name of the program's one connection (opened by Db::open).
inline constexpr QLatin1StringView kConnectionName{"brellin"};
// The program's database connection.
QSqlDatabase db();

// What the operator is told of a typed value that holds a character the
// database cannot keep as typed (a NUL, half of a surrogate pair).
inline const QString kUnkeptText = QStringLiteral("输入的内容中有不能保存的字符（如空字符），请改正后重新输入！");
// Every statement's values pass here before they are bound: a text with
// such a character is refused (SaveRefused with kUnkeptText) before the
// engine sees it, the same on both engines.
void refuseUnkeptText(const QVariantList& binds);

// Prepare, bind and run; throws DbError on failure. The returned query is
// positioned before its first row. A bound Decimal (Decimal::toVariant())
// is bound as its stored count of millionths, the form of every Decimal
// column; read such columns back with Sql::decimal() or Decimal::fromStored().
QSqlQuery run(const QString& statement, const QVariantList& binds = {});
QSqlQuery run(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});
// PostgreSQL only: statements without values, separated by ';', sent in one
// exchange with the server and run one after the other, each with its own
// view of the data; the first that fails stops the rest and is thrown. The
// last statement's rows come back as texts (NULL as an invalid QVariant).
QList<QVariantList> runTogether(QSqlDatabase db, const QString& statements);

// Number of rows the statement changed.
int exec(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});
int exec(const QString& statement, const QVariantList& binds = {});

// Whether the query returns at least one row.
bool exists(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});
bool exists(const QString& statement, const QVariantList& binds = {});

// The untyped readers below read a row by place or by a name spelt at run
// time. The logic does not: it reads typed rows by handle (Statements.h).
// They stay for what has no declaration to read by: the engine's own
// statements (catalog reads, PRAGMAs, the backup's and the restore's), the
// line compared column by column with what a cashier was shown, the ad-hoc
// query the operator composes, the typed readers themselves, and tests.

// All rows, each as the list of its values.
QList<QVariantList> rows(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});

// All rows, each as a record whose values are read by column name.
QList<QSqlRecord> records(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});
// The first row as a record, or nothing when the query returns no row.
std::optional<QSqlRecord> record(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});

// The first row's values, or nothing when the query returns no row.
std::optional<QVariantList> row(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});

// The rows of one query as records, one after the other, for reading many
// rows by column name: the driver's description of the columns is taken
// once, at the first row, and each row's values are put into it (asking the
// driver for a record per row rebuilds every column's description).
// of() gives the row the query stands on; the record stays valid until the
// next call.
//
// at() stands on the query's row for reading it by name through value():
// a name is found through an index of the columns made once (a record
// compares the name with every column's), and the names a reader
// asks row after row in the same order are remembered in that order, so
// that from the second row on a name costs a comparison, not a hash. A value
// is read from the query when it is asked, so the row is read while the
// query stands on it (in the callback of each()).
class RowRecords {
public:
    const QSqlRecord& of(const QSqlQuery& q);
    const RowRecords& at(const QSqlQuery& q);
    // The value of `column` in the row at() stands on; an invalid value for
    // a column not selected, as a record gives.
    QVariant value(QStringView column) const;
    // Whether the query selected `column`.
    bool has(QStringView column) const;

private:
    void shape(const QSqlQuery& q);
    int indexOf(QStringView column) const;
    QSqlRecord m_shape;
    bool m_shaped = false;
    QHash<QString, int> m_index;
    const QSqlQuery* m_row = nullptr;
    mutable QList<std::pair<QString, int>> m_asked;
    mutable qsizetype m_next = 0;
};

// A column of a record or of RowRecords' row by a name that need not be a
// QString (a table of char16_t names): readers written once for both.
QVariant valueOf(const QSqlRecord& r, QStringView column);
QVariant valueOf(const RowRecords& r, QStringView column);

// Every row of the query, one after the other, to `each` while the query
// stands on it: read its fields by name (q.value(QStringLiteral("列名"))).
// Runs no other statement of the connection from `each`. A statement run
// again and again (a batch's row after row) stays prepared, as below.
void each(QSqlDatabase db, const QString& statement, const QVariantList& binds,
          const std::function<void(const QSqlQuery&)>& each);

// The query to `read`, which reads it to its end (or as far as it needs)
// before it returns, its record included where no row comes. Kept prepared
// as each's; `read` runs no other statement of the connection.
void readThrough(QSqlDatabase db, const QString& statement, const QVariantList& binds,
                 const std::function<void(QSqlQuery&)>& read);

// exec, exists, row, rows, each, readThrough, records and record keep their
// statements prepared on the connection; a connection about to be closed for
// good drops them here.
void forget(const QString& connectionName);

// The Decimal column `field` of the current row (stored millionths): for
// tests and the engine's own statements; the logic reads a Decimal by handle.
Decimal decimal(const QSqlQuery& q, int field);

// Quote an identifier for both engines ("名称", "1KV").
QString quoted(const QString& identifier);

// Translate a driver error into DbError.
[[noreturn]] void fail(const QSqlQuery& q, const QString& statement);

// A statement run on a connection while the rows of another statement of the
// same connection are still being read: PostgreSQL's driver throws the rest
// of those rows away without a word, SQLite goes on. With the check on (the
// tests switch it on; the program leaves it off), every statement Sql runs,
// and the begin and commit of a Transaction, first makes sure no result of
// its connection is still open, and throws DbError naming both statements
// when one is. A result is closed when its last row has been read, when its
// query is gone, or by Sql::close. Read the rows first (Sql::rows), or take
// the one row wanted through Sql::row.
void setOpenResultCheck(bool on);
bool openResultCheck();
// The check itself, for a statement run outside Sql (a query prepared once
// and run many times): throws DbError when the check is on and a result of
// `db` is still open.
void checkNoOpenResult(QSqlDatabase db, const QString& statement);
// How many statements Sql has sent on `db` while the check is on, the begin
// and commit of a Transaction included: a test counts a procedure's round
// trips as the difference before and after it.
qint64 statementsSent(QSqlDatabase db);
// The text of the statement whose rows are still being read on `db`, empty
// when there is none (also when the check is off).
QString openResult(QSqlDatabase db);
// Done with a query before its last row: its remaining rows are dropped and
// the connection is free for the next statement (QSqlQuery::finish alone
// leaves them pending on PostgreSQL).
void close(QSqlQuery& q);
}

// A transaction on one connection; rolled back unless commit() was called.
// Transactions nest as savepoints: an inner one that ends without commit
// takes back its own work and marks the outer one failed, whose commit then
// rolls everything back and throws DbError. Only the outer commit makes the
// work durable. On SQLite the outer level takes the file's write lock as it
// begins (an immediate transaction): it waits while another workstation
// writes, up to Db::kLockWaitMs, instead of failing when it first writes.
// A level ends at its commit() or rollback(), not when the object goes: a
// transaction begun after an outer one was committed is an outer one of its
// own, whether or not the committed object is still in scope.
class Transaction {
public:
    // When the transaction's BEGIN is sent. WithNextStatement: on
    // PostgreSQL it goes with the transaction's first statement (with the
    // period guard's hold, in one exchange with the server), for a
    // transaction whose first step is that statement.
    enum class Begin { Now, WithNextStatement };
    explicit Transaction(QSqlDatabase db = Sql::db(), Begin begin = Begin::Now);
    ~Transaction();
    void commit();
    // Take back this level's work on purpose: for an inner level, what it
    // and the levels inside it did goes, failures included, and the outer
    // transaction can still be committed (a batch that drops one unit that
    // failed and goes on). For the outer level, a plain rollback.
    void rollback();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase m_db;
    bool m_done = false;
    bool m_outer = false;
    bool m_failedBefore = false; // an inner level: whether the transaction had already failed when it began
    int m_level = 0;
};

// First field of the first row, or 0 (an int) when there is no row or the
// value is null. Errors of the statement reach the caller as DbError.
QVariant GetScalar(const QString& statement, const QVariantList& binds = {});
QVariant GetScalar(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});
