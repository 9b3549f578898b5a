#include "Sql.h"
#include "SqlCatalog.h"
#include "Decimal.h"
#include "DbErrors.h"
#include "Statements.h"
#include <QSqlError>
#include <QSqlRecord>
#include "Dialect.h"
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDriver>
#include <atomic>
#include <utility>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

DbError::DbError(const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement)
{
}

namespace {
// The transaction state of each connection: how deep the nesting is,
// whether an inner level ended without commit, and whether its BEGIN waits
// to go with the next statement.
struct Nesting {
    int depth = 0;
    bool failed = false;
    bool beginOwed = false;
};
QHash<QString, Nesting>& nesting()
{
    // A connection is used by the thread that opened it.
    thread_local QHash<QString, Nesting> n;
    return n;
}

// Whether the connection's BEGIN is still to be sent; it is then the
// caller's to send, with its statements.
bool takeOwedBegin(const QSqlDatabase& db)
{
    const auto it = nesting().find(db.connectionName());
    if (it == nesting().end() || !it->beginOwed) return false;
    it->beginOwed = false;
    return true;
}

// A BEGIN still owed goes before any other statement.
void payOwedBegin(QSqlDatabase db)
{
    if (takeOwedBegin(db) && !db.transaction())
        throw DbError(QStringLiteral("无法开始事务：") + db.lastError().text());
}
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

namespace {
bool keepsAsTyped(const QString& text);
}

void refuseUnkeptText(const QVariantList& binds)
{
    for (const QVariant& v : binds)
        if (v.typeId() == QMetaType::QString && !keepsAsTyped(v.toString())) throw SaveRefused(kUnkeptText);
}

namespace {
QVariant bindable(const QVariant& v)
{
    // A text that Qt holds as "null" is still a text: store it empty.
    // Only an invalid QVariant means NULL.
    if (v.typeId() == QMetaType::QString && v.toString().isNull()) return QStringLiteral("");
    if (v.metaType() == QMetaType::fromType<Decimal>()) return qlonglong(v.value<Decimal>().stored());
    return v;
}

// Statements run again and again (the same text with other values) stay
// prepared on their connection: a batch that saves thousands of rows asks
// the server to plan each statement once, not once per row. Only the
// helpers that finish with the query before they return use the cache, so
// a cached query is never in a caller's hands when it runs again.
struct StatementCache {
    QPointer<QSqlDriver> driver;
    QHash<QString, QSqlQuery> queries;
    // Answers of catalog reads (catalogRows), by key and statement.
    QHash<std::pair<QString, QString>, QList<QVariantList>> catalog;
};
constexpr int kCachedStatements = 256;

QHash<QString, StatementCache>& caches()
{
    // A connection is used by the thread that opened it.
    thread_local QHash<QString, StatementCache> c;
    return c;
}

bool inTransaction(QSqlDatabase db);

std::atomic<bool> checkOpenResults{false};

// The statement Sql last sent on each connection: on PostgreSQL the one
// whose rows are still coming when the connection is busy.
QHash<QString, QString>& lastSent()
{
    // A connection is used by the thread that opened it.
    thread_local QHash<QString, QString> s;
    return s;
}

// How many statements were sent on each connection while the check is on.
QHash<QString, qint64>& sentCounts()
{
    thread_local QHash<QString, qint64> n;
    return n;
}

// Whether rows of the statement under way on a PostgreSQL connection are
// still to be read. Rows come one by one; a statement read to its end (or
// one that returns no rows) leaves only the server's "ready" message, which
// is taken in here, so that only unread rows count.
// The libpq connection under a PostgreSQL driver, none for another driver.
PGconn* pgConnOf(const QSqlDriver* driver)
{
    const QVariant h = driver ? driver->handle() : QVariant();
    if (!h.isValid() || !h.data()) return nullptr;
    const QByteArray type = h.typeName();
    return type == "PGconn*" || type == "pg_conn*" ? *static_cast<PGconn* const*>(h.data()) : nullptr;
}

bool rowsPending(PGconn* c)
{
    if (!c || PQtransactionStatus(c) != PQTRANS_ACTIVE) return false;
    for (int waited = 0; waited < 50; ++waited) {
        if (!PQconsumeInput(c)) return false; // a broken connection: the next statement says so
        if (!PQisBusy(c)) break;
        // Part of a message is still on its way.
        pollfd p{PQsocket(c), POLLIN, 0};
        poll(&p, 1, 100);
    }
    return PQtransactionStatus(c) == PQTRANS_ACTIVE;
}

QSqlQuery& prepared(QSqlDatabase db, const QString& statement)
{
    StatementCache& c = caches()[db.connectionName()];
    if (c.driver != db.driver()) {
        c.queries.clear();
        c.catalog.clear();
        c.driver = db.driver();
    }
    auto it = c.queries.find(statement);
    if (it != c.queries.end()) return *it;
    if (c.queries.size() >= kCachedStatements) c.queries.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement)) fail(q, statement);
    return *c.queries.insert(statement, q);
}

void forgetStatement(QSqlDatabase db, const QString& statement)
{
    auto c = caches().find(db.connectionName());
    if (c != caches().end()) c->queries.remove(statement);
}

// Run a statement through the cache and hand its rows to `read`; the query
// is finished before this returns (on SQLite an unfinished statement keeps
// the file locked for other workstations).
template <typename Read>
void runCached(QSqlDatabase db, const QString& statement, const QVariantList& binds, Read read)
{
    refuseUnkeptText(binds);
    if (binds.isEmpty()) {
        // Without values: run once as it is (set-based batch statements,
        // schema changes, settings, savepoints; not all can be prepared).
        QSqlQuery q = run(db, statement);
        read(q);
        return;
    }
    checkNoOpenResult(db, statement);
    for (int attempt = 0;; ++attempt) {
        QSqlQuery& q = prepared(db, statement);
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, bindable(binds[i]));
        if (q.exec()) {
            // A cached statement never stays open: its next use, or any
            // other statement, finds the connection free.
            auto done = qScopeGuard([&q] { close(q); });
            read(q);
            return;
        }
        // A statement prepared on a connection that was closed and opened
        // again is gone on the server: prepare it anew, once. Inside a
        // PostgreSQL transaction the failure has already spoilt the
        // transaction, so it is reported instead.
        const QSqlQuery failed = q;
        forgetStatement(db, statement);
        if (attempt > 0 || (Dialect::isPostgres(db) && inTransaction(db))) fail(failed, statement);
    }
}

// A typed text that an engine cannot keep as it is: PostgreSQL refuses a
// NUL in a text with its own error, SQLite keeps it and cuts the text there
// when it is read, and neither keeps half of a surrogate pair (it would come
// back as another character).
bool keepsAsTyped(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull()) return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

bool changesSchema(const QString& statement)
{
    const QString s = statement.trimmed().left(8).toUpper();
    return s.startsWith(QLatin1String("CREATE")) || s.startsWith(QLatin1String("DROP")) ||
           s.startsWith(QLatin1String("ALTER"));
}
}

QSqlQuery run(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    refuseUnkeptText(binds);
    checkNoOpenResult(db, statement);
    // A table made again may have other columns: what was prepared on it goes.
    if (changesSchema(statement)) forget(db.connectionName());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        if (!q.exec(statement)) fail(q, statement);
        return q;
    }
    if (!q.prepare(statement)) fail(q, statement);
    for (const QVariant& v : binds) q.addBindValue(bindable(v));
    if (!q.exec()) fail(q, statement);
    return q;
}

QList<QVariantList> runTogether(QSqlDatabase db, const QString& statements)
{
    PGconn* c = db.isOpen() ? pgConnOf(db.driver()) : nullptr;
    if (!c) throw DbError(QStringLiteral("多条语句一次送出只用于 PostgreSQL 的连接。"), statements);
    // A transaction's BEGIN still owed goes in the same exchange (still
    // owed should the connection not be free).
    const bool begins = takeOwedBegin(db);
    try {
        checkNoOpenResult(db, statements);
    } catch (...) {
        if (begins) nesting()[db.connectionName()].beginOwed = true;
        throw;
    }
    const QByteArray text = (begins ? QByteArrayLiteral("BEGIN; ") : QByteArray()) + statements.toUtf8();
    // The driver keeps only the first statement's answer; libpq gives each.
    if (!PQsendQuery(c, text.constData()))
        throw DbError(QString::fromUtf8(PQerrorMessage(c)).trimmed(), statements);
    QList<QVariantList> rows;
    std::optional<DbError> failed;
    while (PGresult* r = PQgetResult(c)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            rows.clear();
            for (int i = 0; i < PQntuples(r); ++i) {
                QVariantList row;
                for (int f = 0; f < PQnfields(r); ++f)
                    row << (PQgetisnull(r, i, f) ? QVariant() : QVariant(QString::fromUtf8(PQgetvalue(r, i, f))));
                rows << row;
            }
        } else if (!failed) {
            const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            failed.emplace(QString::fromUtf8(primary ? primary : PQresultErrorMessage(r)).trimmed(), statements);
            failed->setConstraintViolation(code && QByteArray(code).startsWith("23"));
        }
        PQclear(r);
    }
    if (!failed && PQstatus(c) != CONNECTION_OK) failed.emplace(QString::fromUtf8(PQerrorMessage(c)).trimmed(), statements);
    if (failed) throw *failed;
    return rows;
}

QSqlQuery run(const QString& statement, const QVariantList& binds)
{
    return run(db(), statement, binds);
}

int exec(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    int changed = 0;
    runCached(db, statement, binds, [&](QSqlQuery& q) { changed = q.numRowsAffected(); });
    return changed;
}

int exec(const QString& statement, const QVariantList& binds) { return exec(db(), statement, binds); }

void execExpect(QSqlDatabase db, int expected, const QString& statement, const QVariantList& binds,
                const QString& sentence)
{
    if (exec(db, statement, binds) != expected)
        throw StaleData(sentence.isEmpty() ? StaleData::defaultSentence() : sentence);
}

bool exists(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    bool found = false;
    runCached(db, statement, binds, [&](QSqlQuery& q) { found = q.next(); });
    return found;
}

std::optional<QVariantList> row(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    std::optional<QVariantList> out;
    runCached(db, statement, binds, [&](QSqlQuery& q) {
        if (!q.next()) return;
        const int n = q.record().count();
        QVariantList r;
        r.reserve(n);
        for (int i = 0; i < n; ++i) r << q.value(i);
        out = std::move(r);
    });
    return out;
}

bool exists(const QString& statement, const QVariantList& binds) { return exists(db(), statement, binds); }

std::optional<QSqlRecord> record(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    std::optional<QSqlRecord> out;
    runCached(db, statement, binds, [&](QSqlQuery& q) {
        if (q.next()) out = q.record();
    });
    return out;
}

void RowRecords::shape(const QSqlQuery& q)
{
    m_shape = q.record();
    m_shaped = true;
    for (int i = 0; i < m_shape.count(); ++i) {
        const QString name = m_shape.fieldName(i);
        if (!m_index.contains(name)) m_index.insert(name, i); // the first of two columns of one name, as a record
    }
}

const QSqlRecord& RowRecords::of(const QSqlQuery& q)
{
    if (!m_shaped) {
        shape(q);
        return m_shape;
    }
    const int n = m_shape.count();
    for (int i = 0; i < n; ++i) m_shape.setValue(i, q.value(i));
    return m_shape;
}

const RowRecords& RowRecords::at(const QSqlQuery& q)
{
    if (!m_shaped) shape(q);
    m_row = &q;
    m_next = 0;
    return *this;
}

int RowRecords::indexOf(QStringView column) const
{
    // The reader asks the same names in the same order for every row, some
    // of them only for some rows: the next name asked is looked for from
    // where the last one was found on.
    for (qsizetype k = m_next; k < m_asked.size(); ++k)
        if (QStringView(m_asked[k].first) == column) {
            m_next = k + 1;
            return m_asked[k].second;
        }
    const QString name = column.toString();
    const auto it = m_index.constFind(name);
    // Another spelling of a column (its case): as a record finds it.
    const int i = it != m_index.constEnd() ? *it : m_shape.indexOf(name);
    if (m_asked.size() < 4 * (m_shape.count() + 8)) { // a reader asking in no order stops being remembered
        m_asked.insert(m_next, {name, i});
        ++m_next;
    }
    return i;
}

QVariant RowRecords::value(QStringView column) const
{
    const int i = indexOf(column);
    return i < 0 || !m_row ? QVariant() : m_row->value(i);
}

bool RowRecords::has(QStringView column) const { return indexOf(column) >= 0; }

QVariant valueOf(const QSqlRecord& r, QStringView column) { return r.value(column.toString()); }
QVariant valueOf(const RowRecords& r, QStringView column) { return r.value(column); }

QList<QSqlRecord> records(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QList<QSqlRecord> out;
    runCached(db, statement, binds, [&](QSqlQuery& q) {
        RowRecords rows;
        while (q.next()) out << rows.of(q);
    });
    return out;
}

QList<QVariantList> rows(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QList<QVariantList> out;
    runCached(db, statement, binds, [&](QSqlQuery& q) {
        const int n = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) row << q.value(i);
            out << row;
        }
    });
    return out;
}

void each(QSqlDatabase db, const QString& statement, const QVariantList& binds,
          const std::function<void(const QSqlQuery&)>& each)
{
    runCached(db, statement, binds, [&](QSqlQuery& q) {
        while (q.next())
            if (each) each(q);
    });
}

void readThrough(QSqlDatabase db, const QString& statement, const QVariantList& binds,
                 const std::function<void(QSqlQuery&)>& read)
{
    runCached(db, statement, binds, [&](QSqlQuery& q) { read(q); });
}

QList<QVariantList> catalogRows(QSqlDatabase db, const QString& statement, const QString& key)
{
    StatementCache& c = caches()[db.connectionName()];
    if (c.driver != db.driver()) {
        c.queries.clear();
        c.catalog.clear();
        c.driver = db.driver();
    }
    const std::pair<QString, QString> k{key, statement};
    if (const auto it = c.catalog.constFind(k); it != c.catalog.cend()) return *it;
    const QList<QVariantList> answer = rows(db, statement);
    // rows() may have dropped the cache (a connection opened anew).
    caches()[db.connectionName()].catalog.insert(k, answer);
    return answer;
}

void forget(const QString& connectionName)
{
    caches().remove(connectionName);
    lastSent().remove(connectionName);
}

void setOpenResultCheck(bool on) { checkOpenResults = on; }

void checkNoOpenResult(QSqlDatabase db, const QString& statement)
{
    payOwedBegin(db);
    if (!checkOpenResults.load(std::memory_order_relaxed)) return;
    const QString open = openResult(db);
    if (!open.isEmpty())
        throw DbError(QStringLiteral("同一连接上还有一条语句的结果没有读完，不能再执行语句（先读完或关闭它）。未读完：%1；要执行：%2")
                          .arg(open, statement),
                      statement);
    lastSent()[db.connectionName()] = statement;
    ++sentCounts()[db.connectionName()];
}

qint64 statementsSent(QSqlDatabase db) { return sentCounts().value(db.connectionName()); }

bool openResultCheck() { return checkOpenResults; }

QString openResult(QSqlDatabase db)
{
    if (!db.isOpen() || !db.driver()) return {};
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || !h.data()) return {};
    const QByteArray type = h.typeName();
    if (type == "sqlite3*") {
        sqlite3* s = *static_cast<sqlite3* const*>(h.data());
        if (!s) return {};
        // A statement stepped into its rows and not yet run to its end or reset.
        for (sqlite3_stmt* st = sqlite3_next_stmt(s, nullptr); st; st = sqlite3_next_stmt(s, st))
            if (sqlite3_stmt_busy(st)) return QString::fromUtf8(sqlite3_sql(st));
        return {};
    }
    if (PGconn* c = pgConnOf(db.driver())) {
        if (!rowsPending(c)) return {};
        const QString last = lastSent().value(db.connectionName());
        return last.isEmpty() ? QStringLiteral("（一条不经 Sql 执行的语句）") : last;
    }
    return {};
}

void close(QSqlQuery& q)
{
    if (!q.isActive()) return;
    // PostgreSQL: take in the rest of the rows and the end of the statement,
    // which finish() alone leaves pending on the connection.
    if (rowsPending(pgConnOf(q.driver()))) q.nextResult();
    q.finish();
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
QString savepointName(int depth) { return QStringLiteral("sp_level_%1").arg(depth); }

// Statements of the destructor: never throw, the stack may be unwinding.
void quietly(QSqlDatabase db, const QString& statement)
{
    QSqlQuery q(db);
    q.exec(statement);
}
}

Transaction::Transaction(QSqlDatabase db, Begin begin) : m_db(db)
{
    Nesting& n = nesting()[m_db.connectionName()];
    if (n.depth == 0) {
        Sql::checkNoOpenResult(m_db, QStringLiteral("BEGIN"));
        if (Dialect::isPostgres(m_db) && begin == Begin::WithNextStatement) {
            n.beginOwed = true;
        } else if (Dialect::isPostgres(m_db)) {
            if (!m_db.transaction())
                throw DbError(QStringLiteral("无法开始事务：") + m_db.lastError().text());
        } else {
            // SQLite: the file's write lock first. A transaction that began by
            // reading cannot take it later while another workstation writes
            // (it fails at once, "database is locked"); taken first, it waits
            // its turn.
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                throw DbError(QStringLiteral("无法开始事务：") + q.lastError().text());
        }
        m_outer = true;
        n.failed = false;
    } else {
        Sql::exec(m_db, QStringLiteral("SAVEPOINT ") + savepointName(n.depth));
        m_failedBefore = n.failed;
    }
    m_level = n.depth;
    ++n.depth;
}

Transaction::~Transaction()
{
    // A level that ended (commit or rollback) gave its depth back then: a
    // transaction begun after it on the connection may be under way now.
    if (m_done) return;
    Nesting& n = nesting()[m_db.connectionName()];
    n.depth = m_level;
    if (m_outer) {
        // Nothing was sent: nothing to take back.
        if (!std::exchange(n.beginOwed, false)) m_db.rollback();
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
        n.depth = m_level;
        return;
    }
    if (std::exchange(n.beginOwed, false)) {
        // Nothing was sent: nothing to commit.
        m_done = true;
        n.depth = m_level;
        n.failed = false;
        return;
    }
    // Refused while a result is still being read: nothing has ended, and
    // the destructor takes the transaction back.
    Sql::checkNoOpenResult(m_db, QStringLiteral("COMMIT"));
    m_done = true;
    n.depth = m_level;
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

void Transaction::rollback()
{
    if (m_done) return;
    if (m_outer) {
        m_done = true;
        Nesting& n = nesting()[m_db.connectionName()];
        if (!std::exchange(n.beginOwed, false)) m_db.rollback();
        n.failed = false;
        n.depth = m_level;
        return;
    }
    // Should either statement fail, the destructor still takes the level
    // back, and the outer transaction is failed.
    Sql::exec(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(m_level));
    Sql::exec(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_level));
    m_done = true;
    Nesting& n = nesting()[m_db.connectionName()];
    n.failed = m_failedBefore;
    n.depth = m_level;
}

namespace Sql {
namespace {
bool inTransaction(QSqlDatabase db) { return nesting().value(db.connectionName()).depth > 0; }
}
}

QVariant GetScalar(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = Sql::run(db, statement, binds);
    if (!q.next()) return QVariant(0);
    QVariant v = q.value(0);
    if (v.isNull()) return QVariant(0);
    return v;
}

QVariant GetScalar(const QString& statement, const QVariantList& binds)
{
    return GetScalar(Sql::db(), statement, binds);
}
