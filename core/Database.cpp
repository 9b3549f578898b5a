#include "Database.h"
#include "DbErrors.h"
#include "Ini.h"
#include "Schema.h"
#include "Sql.h"
#include <QThread>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QLatin1StringView kConnection = Sql::kConnectionName;
DbConfig& current()
{
    static DbConfig c;
    return c;
}
}

DbConfig DbConfig::forProgramFolder(const QString& folder)
{
    DbConfig c;
    const QString ini = QDir(folder).filePath(QStringLiteral("system.ini"));
    if (Ini::hasSection(ini, QStringLiteral("DATABASE"))) {
        c.engine = Engine::PostgreSQL;
        c.host = Ini::read(ini, QStringLiteral("DATABASE"), QStringLiteral("HOST")).value_or(QString());
        // A port is digits, 1 to 65535; anything else is kept to be refused,
        // never read as another port (the default included).
        const QString port = Ini::read(ini, QStringLiteral("DATABASE"), QStringLiteral("PORT")).value_or(QString()).trimmed();
        if (!port.isEmpty()) {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
            const int n = digits.match(port).hasMatch() ? port.toInt() : 0;
            if (n >= 1 && n <= 65535) c.port = n;
            else c.badPort = port;
        }
        c.database = Ini::read(ini, QStringLiteral("DATABASE"), QStringLiteral("DATABASE")).value_or(QString());
        c.user = Ini::read(ini, QStringLiteral("DATABASE"), QStringLiteral("USER")).value_or(QString());
        return c;
    }
    c.file = QDir(folder).filePath(QStringLiteral("VREX.db"));
    return c;
}

QString DbConfig::description() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("Driver=QSQLITE;Data Source=%1").arg(QDir::toNativeSeparators(file));
    QString s = QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4")
                    .arg(host.isEmpty() ? QStringLiteral("(local)") : host)
                    .arg(port)
                    .arg(database, user);
    if (!schema.isEmpty()) s += QStringLiteral(";Schema=") + schema;
    return s;
}

QString DbConfig::applicationName() const
{
    return schema.isEmpty() ? QStringLiteral("Quorvane") : QStringLiteral("Quorvane/") + schema;
}

namespace {
// Writers append to a log beside the file instead of rewriting pages in
// place: readers on other workstations are not blocked by a writer, and a
// commit is one flush of the log (still flushed on every commit: a number
// printed on an invoice must survive a power cut). The mode is stored in
// the file; a file another program holds in the old mode stays as it is.
// A connection that finds the file's write lock taken polls for it every
// millisecond, for up to ten seconds by the clock (a count of polls would
// wait longer the busier the machine). SQLite's own wait sleeps up to 100 ms
// between polls, so a workstation waiting behind a month batch of short
// transactions rarely met the moment between two of them.
std::atomic<quint64> g_lockWaits{0};

// A connection waiting for the write lock also says so to other programs:
// from its first poll until the transaction it got in with ends, it holds a
// shared lock on the first byte of "<file>-wait" beside the database. The
// locks are open-file locks: each wait opens the file anew, so the waits of
// one program's threads are told apart as well, and closing one file never
// drops another's lock (as POSIX locks would).
#ifdef F_OFD_SETLK
constexpr bool kWaitMarks = true;
#else
constexpr bool kWaitMarks = false;
#endif

// The mark file of a database file, its path kept for the program's life (a
// connection's busy handler holds it); nothing for a database in memory. A
// file reached through a link is marked beside the file itself, as SQLite
// keeps its log there: every program finds the one mark.
const char* waitMarkOf(QSqlDatabase db)
{
    const QString file = db.databaseName();
    if (!kWaitMarks || file.isEmpty() || file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file:")))
        return nullptr;
    static std::mutex guard;
    static std::set<std::string> paths;
    const QFileInfo info(file);
    const QString real = info.canonicalFilePath();
    const std::string path =
        QFile::encodeName((real.isEmpty() ? info.absoluteFilePath() : real) + QStringLiteral("-wait")).toStdString();
    std::lock_guard<std::mutex> held(guard);
    return paths.insert(path).first->c_str();
}

int openWaitMark(const char* mark)
{
    return mark ? ::open(mark, O_RDONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
}

// A lock of `type` on the mark's one byte.
struct flock markByte(short type)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return l;
}

// The threads of this program whose connection waits for the write lock, or
// took it after a wait and has not ended that transaction yet. One wait at a
// time per thread: a wait blocks its thread, and a connection stays in its
// thread.
std::atomic<int> g_waitingThreads{0};

struct ThreadWait {
    bool waiting = false;
    int markFd = -1; // the open mark file holding this wait's shared lock
    void begin(const char* mark)
    {
        if (waiting) return;
        waiting = true;
        g_waitingThreads.fetch_add(1);
#ifdef F_OFD_SETLK
        markFd = openWaitMark(mark);
        if (markFd >= 0) {
            struct flock l = markByte(F_RDLCK);
            if (::fcntl(markFd, F_OFD_SETLK, &l) != 0) {
                ::close(markFd);
                markFd = -1;
            }
        }
#endif
    }
    void end()
    {
        if (!waiting) return;
        waiting = false;
        g_waitingThreads.fetch_sub(1);
        if (markFd >= 0) ::close(markFd); // the lock goes with the open file
        markFd = -1;
    }
    ~ThreadWait() { end(); } // a thread that ends waits no more
};
thread_local ThreadWait t_wait;

void waitEnded() { t_wait.end(); }

int pollForLock(void* mark, int polls)
{
    thread_local std::chrono::steady_clock::time_point waitingSince;
    const auto now = std::chrono::steady_clock::now();
    if (polls == 0) {
        waitingSince = now;
        // The file marked before the wait is counted: whoever learns of the
        // wait by the count finds the mark.
        t_wait.begin(static_cast<const char*>(mark));
        g_lockWaits.fetch_add(1);
    } else if (now - waitingSince >= std::chrono::milliseconds(Db::kLockWaitMs)) {
        waitEnded();
        return 0;
    }
    QThread::usleep(1000);
    return 1;
}

// The transaction a waiting connection got in with ends (its commit or its
// rollback): its turn is over.
int transactionCommits(void*)
{
    waitEnded();
    return 0; // the commit goes on
}

void transactionRolledBack(void*) { waitEnded(); }

void useWriteAheadLog(QSqlDatabase db)
{
    try {
        Sql::exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        Sql::exec(db, QStringLiteral("PRAGMA synchronous = FULL"));
        // An office of tens of thousands of meters does not fit SQLite's
        // default page cache of 2 MB; 64 MB holds its working tables.
        Sql::exec(db, QStringLiteral("PRAGMA cache_size = -65536"));
    } catch (const DbError& e) {
        // Still a working database, in the mode the file has.
        DbErrors::logFailure(e, QStringLiteral("设置数据库日志方式"));
    }
}
}

namespace Db {

quint64 lockWaitsBegun() { return g_lockWaits.load(); }

int lockWaitersElsewhere() { return g_waitingThreads.load() - (t_wait.waiting ? 1 : 0); }

std::optional<bool> writersWaitOnFile(QSqlDatabase db)
{
#ifdef F_OFD_SETLK
    // Asked through this thread's own mark while it has one: a lock never
    // stands in the way of the open file that holds it.
    const bool own = t_wait.markFd >= 0;
    const int fd = own ? t_wait.markFd : openWaitMark(waitMarkOf(db));
    if (fd < 0) return std::nullopt;
    struct flock l = markByte(F_WRLCK);
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &l) == 0;
    if (!own) ::close(fd);
    if (!asked) return std::nullopt;
    return l.l_type != F_UNLCK;
#else
    Q_UNUSED(db);
    return std::nullopt;
#endif
}

void pollForWriteLock(QSqlDatabase db)
{
    if (!db.isOpen() || !db.driver()) return;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
    if (sqlite3* s = *static_cast<sqlite3* const*>(h.data())) {
        sqlite3_busy_handler(s, pollForLock, const_cast<char*>(waitMarkOf(db)));
        sqlite3_commit_hook(s, transactionCommits, nullptr);
        sqlite3_rollback_hook(s, transactionRolledBack, nullptr);
    }
}


QSqlDatabase connect(const DbConfig& config, const QString& connectionName)
{
    if (config.engine == DbConfig::Engine::PostgreSQL && !config.badPort.isEmpty())
        throw DbError(QStringLiteral("数据库打不开：") + QStringLiteral("端口“%1”不是 1 到 65535 之间的数").arg(config.badPort));
    QSqlDatabase db;
    if (config.engine == DbConfig::Engine::SQLite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(config.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        if (!config.host.isEmpty()) db.setHostName(config.host);
        db.setPort(config.port);
        db.setDatabaseName(config.database);
        db.setUserName(config.user);
        db.setConnectOptions(QStringLiteral("connect_timeout=15;application_name=") + config.applicationName());
    }
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    auto refuse = [&](const QString& text) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("数据库打不开：") + text);
    };
    if (!db.open()) refuse(db.lastError().text());
    try {
        if (config.engine == DbConfig::Engine::SQLite) {
            Sql::exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
            useWriteAheadLog(db);
            Db::pollForWriteLock(db);
        } else {
            Sql::exec(db, QStringLiteral("SET client_min_messages TO warning"));
            if (!config.schema.isEmpty()) {
                Sql::exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(Sql::quoted(config.schema)));
                Sql::exec(db, QStringLiteral("SET search_path TO %1").arg(Sql::quoted(config.schema)));
            }
        }
    } catch (const DbError& e) {
        db.close();
        refuse(e.message());
    }
    return db;
}

QSqlDatabase open(const DbConfig& config)
{
    close();
    QSqlDatabase db = connect(config, kConnection);
    try {
        Schema::create(db);
    } catch (const DbError&) {
        db = QSqlDatabase();
        close();
        throw;
    }
    current() = config;
    return db;
}

SideConnection::Plan SideConnection::planFor(QSqlDatabase source)
{
    Plan p{source.connectionName(), {}};
    if (source.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery q = Sql::run(source, QStringLiteral("select current_setting('search_path')"));
        if (q.next()) p.searchPath = q.value(0).toString();
    }
    return p;
}

SideConnection::SideConnection(const Plan& plan)
{
    static std::atomic<int> serial{0};
    m_name = QStringLiteral("side connection %1").arg(serial.fetch_add(1));
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(plan.source, m_name);
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(QStringLiteral("数据库打不开：") + why);
        }
    }
    try {
        QSqlDatabase db = this->db();
        if (db.driverName() == QLatin1String("QPSQL")) {
            Sql::exec(db, QStringLiteral("SET client_min_messages TO warning"));
            Sql::run(db, QStringLiteral("select set_config('search_path', ?, false)"), {plan.searchPath});
        } else {
            Sql::exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
            Db::pollForWriteLock(db);
        }
    } catch (const DbError&) {
        Sql::forget(m_name);
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        throw;
    }
}

SideConnection::~SideConnection()
{
    Sql::forget(m_name);
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase SideConnection::db() const { return QSqlDatabase::database(m_name, false); }

QSqlDatabase connection()
{
    return QSqlDatabase::database(kConnection, false);
}

const DbConfig& config() { return current(); }

bool isOpen() { return QSqlDatabase::contains(kConnection) && connection().isOpen(); }

void close()
{
    Sql::forget(kConnection);
    if (!QSqlDatabase::contains(kConnection)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

} // namespace Db
