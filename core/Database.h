#pragma once
// Which database the program works on, and its one connection.
//
// Embedded edition (default): the SQLite file VREX.db in the program folder,
// created with the whole schema and its installed rows at the first start.
// Network edition: system.ini in the program folder holds
//     [DATABASE]
//     HOST=dbserver        (empty or missing: the local socket)
//     PORT=5432
//     DATABASE=quorvane
//     USER=office
// The password is never written there: libpq takes it from its own password
// file (~/.pgpass or PGPASSFILE).
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct DbConfig {
    enum class Engine { SQLite, PostgreSQL };
    Engine engine = Engine::SQLite;
    QString file;      // SQLite
    QString host;      // PostgreSQL
    int port = 5432;
    QString badPort;   // PORT of system.ini when it is no port (1–65535): refused at connect
    QString database;
    QString user;
    QString schema;    // PostgreSQL search path; empty: the server's default

    static DbConfig forProgramFolder(const QString& folder);
    // The session's ConnectionString: a description of this choice, never
    // holding a password.
    QString description() const;
    // PostgreSQL: the name every connection of the program gives the server,
    // so that the sessions of this database's workstations can be told from
    // others ("Quorvane", with the schema when one is set).
    QString applicationName() const;
};

namespace Db {
// SQLite: a connection waiting for the file's write lock polls for it every
// millisecond (up to kLockWaitMs by the clock), so that it gets in between
// two short transactions of a month batch (see Dialect::letWaitingWritersIn).
constexpr int kLockWaitMs = 10000;
void pollForWriteLock(QSqlDatabase db);
// SQLite: how many waits for the write lock the program's connections have
// begun so far (a second workstation's test knows by it that the other
// connection now waits for the lock).
quint64 lockWaitsBegun();
// SQLite: how many other threads of this program have a connection that
// waits for the file's write lock, or took it after waiting and has not
// ended that transaction yet (see Dialect::letWaitingWritersIn).
int lockWaitersElsewhere();
// SQLite: whether a connection of any program on this file (this one's other
// threads included) waits for the write lock, or took it after waiting and
// has not ended that transaction yet; nothing when the file cannot tell (a
// database in memory, a folder where the mark beside the file cannot be made).
std::optional<bool> writersWaitOnFile(QSqlDatabase db);
// How long a month batch, between two transactions, waits for another
// program's mark to go. That connection polls every millisecond: it takes
// the lock at once and its transaction is short. A mark held longer (a
// transaction kept open, a wait that was a reader's after a crash) holds no
// batch up for more than this.
constexpr int kMarkedWaitMs = 200;
// Open the program's connection, bring its tables to the current version
// (Schema::create), and make it the connection of Sql::db(). Throws DbError.
QSqlDatabase open(const DbConfig& config);
// Open another connection to the same database under `connectionName`, in
// the thread that will use it (batch jobs, tests of two workstations). It
// neither creates nor upgrades tables. Throws DbError.
QSqlDatabase connect(const DbConfig& config, const QString& connectionName);
QSqlDatabase connection();

// A connection of its own to the database another connection is open on:
// the same file or server, user and search path (a batch job's worker, a
// read-only ad hoc query). The plan is taken on the thread of `source`; the
// connection is made, used and closed on one thread, which may be another
// (its statements' cache goes with it). Throws DbError.
class SideConnection {
public:
    struct Plan {
        QString source;
        QString searchPath; // PostgreSQL
    };
    static Plan planFor(QSqlDatabase source);
    explicit SideConnection(const Plan& plan);
    ~SideConnection();
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;
    QSqlDatabase db() const;

private:
    QString m_name;
};

// The configuration of the open connection.
const DbConfig& config();
bool isOpen();
void close();
}
