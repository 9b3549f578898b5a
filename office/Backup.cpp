#include "Backup.h"
#include "Restore.h"
#include "Database.h"
#include "DbErrors.h"
#include "Session.h"
#include "Sql.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace Backup {

namespace {
bool isSqlite(const DbConfig& c) { return c.engine == DbConfig::Engine::SQLite; }

Outcome failed(const QString& reason, const QString& detail = {}) { return {false, reason, detail}; }

// A tool of the PostgreSQL client, run without a shell; its exit code decides.
Outcome runTool(const QString& tool, const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return failed(QStringLiteral("找不到程序 %1（PostgreSQL 客户端）。").arg(tool));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A table another session holds must not make the tool wait for ever.
    env.insert(QStringLiteral("PGOPTIONS"),
               (env.value(QStringLiteral("PGOPTIONS")) + QStringLiteral(" -c lock_timeout=15000")).trimmed());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted()) return failed(QStringLiteral("程序 %1 无法启动。").arg(tool), p.errorString());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit)
        return failed(QStringLiteral("程序 %1 异常中止。").arg(tool), err);
    if (p.exitCode() != 0)
        return failed(QStringLiteral("程序 %1 出错（返回 %2）。").arg(tool).arg(p.exitCode()), err);
    return {true, {}, err};
}

// A value in a libpq connection string: quoted, its quotes and
// backslashes escaped, so that it stays one value.
QString connectionValue(const QString& v)
{
    QString escaped = v;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

// Where and as whom the PostgreSQL tools connect: the program's own
// settings, each the value of its option and never a word of its own. The
// database's name goes as a connection string holding nothing but the name
// (a name written as a connection string would be read as one); the schema
// as a quoted name (a bare one is a pattern).
QStringList connectionArgs(const DbConfig& c)
{
    QStringList a{QStringLiteral("--no-password")};
    if (!c.host.isEmpty()) a << QStringLiteral("--host=") + c.host;
    a << QStringLiteral("--port=%1").arg(c.port);
    if (!c.user.isEmpty()) a << QStringLiteral("--username=") + c.user;
    if (!c.database.isEmpty()) a << QStringLiteral("--dbname=dbname=") + connectionValue(c.database);
    if (!c.schema.isEmpty()) {
        QString name = c.schema;
        a << QStringLiteral("--schema=\"") + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    return a;
}

// Put a finished copy in the place of its final name (replacing an older one).
Outcome putInPlace(const QString& written, const QString& file)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(written).toStdString(), QFile::encodeName(file).toStdString(), ec);
    if (ec) {
        QFile::remove(written);
        return failed(QStringLiteral("备份文件写不进：%1").arg(QDir::toNativeSeparators(file)),
                      QString::fromLocal8Bit(ec.message().c_str()));
    }
    return {true, {}, {}};
}

// How a copy is checked once written: a backup must restore; the safety
// copy of a restore must only be readable, whatever the database holds.
enum class Checked { Restorable, Readable };

Outcome checked(QSqlDatabase db, const DbConfig& c, const QString& file, Checked how)
{
    return how == Checked::Restorable ? Restore::verify(db, c, file) : Restore::checkIntact(c, file);
}

Outcome copySqlite(QSqlDatabase db, const DbConfig& c, const QString& file, const QString& written, Checked how)
{
    try {
        Sql::exec(db, QStringLiteral("VACUUM INTO ?"), {written});
    } catch (const DbError& e) {
        QFile::remove(written);
        return failed(QStringLiteral("备份文件写不进：%1").arg(QDir::toNativeSeparators(file)), e.message());
    }
    const Outcome check = checked(db, c, written, how);
    if (!check.ok) {
        QFile::remove(written);
        return check;
    }
    return putInPlace(written, file);
}

// The office's schema only, whatever else the database holds.
Outcome copyPostgres(QSqlDatabase db, const DbConfig& config, const QString& file, const QString& written, Checked how)
{
    DbConfig c = config;
    if (c.schema.isEmpty()) {
        try {
            c.schema = Sql::rows(db, QStringLiteral("select current_schema()")).value(0).value(0).toString();
        } catch (const DbError& e) {
            return failed(QStringLiteral("备份文件写不进：%1").arg(QDir::toNativeSeparators(file)), e.message());
        }
    }
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--file=") + QFileInfo(written).absoluteFilePath()};
    args << connectionArgs(c);
    // A copy to be restored is checked in the very snapshot it was dumped
    // from: the checks of its whole read the database as the dump did.
    const bool snapshot = how == Checked::Restorable;
    auto ended = qScopeGuard([db, snapshot] {
        if (snapshot) QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    });
    if (snapshot) {
        try {
            Sql::exec(db, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
            args << QStringLiteral("--snapshot=")
                        + Sql::rows(db, QStringLiteral("select pg_export_snapshot()")).value(0).value(0).toString();
        } catch (const DbError& e) {
            return failed(QStringLiteral("备份文件写不进：%1").arg(QDir::toNativeSeparators(file)), e.message());
        }
    }
    Outcome dumped = runTool(QStringLiteral("pg_dump"), args);
    if (dumped.ok) dumped = checked(db, c, written, how);
    if (!dumped.ok) {
        QFile::remove(written);
        return dumped;
    }
    return putInPlace(written, file);
}

Outcome writeCopy(QSqlDatabase db, const DbConfig& config, const QString& file, Checked how)
{
    const QString written = file + QStringLiteral(".part");
    QFile::remove(written);
    return isSqlite(config) ? copySqlite(db, config, file, written, how)
                            : copyPostgres(db, config, file, written, how);
}
} // namespace

QString copyFile(const DbConfig& config, const QString& folder, const QString& day)
{
    return QDir(folder).filePath(day + (isSqlite(config) ? QStringLiteral("data.db") : QStringLiteral("data.dump")));
}

QString safetyFile(const DbConfig& config, const QDateTime& now)
{
    return copyFile(config, Paths::inProgramFolder(QStringLiteral("恢复前备份")),
                    now.toString(QStringLiteral("yyyyMMddhhmmss")));
}

Outcome copyTo(QSqlDatabase db, const DbConfig& config, const QString& file)
{
    return writeCopy(db, config, file, Checked::Restorable);
}

Outcome checkCopy(const DbConfig& config, const QString& file)
{
    if (!QFileInfo::exists(file))
        return failed(QStringLiteral("找不到备份文件：%1").arg(QDir::toNativeSeparators(file)));
    return Restore::check(config, file);
}

namespace {
// The file beside the database on which every running program holds a
// shared lock (an open file description lock: it is the description's, so
// two programs, or two holders in one process, see each other).
QString presenceFile(const DbConfig& c) { return c.file + QStringLiteral("-workstations"); }

bool lockFd(int fd, short type)
{
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// This program's own mark and the database it is on (a process opens one
// database; tests open many, one after the other).
struct OwnPresence {
    QString database;
    int fd = -1;
    QString connection;
};
OwnPresence& ownPresenceRecord()
{
    static OwnPresence own;
    return own;
}
QString databaseKey(const DbConfig& c)
{
    return QStringList{c.file, c.host, QString::number(c.port), c.database, c.user, c.schema}.join(u'|');
}
// The mark's file description, or its connection, when it is on `config`'s database.
int ownPresence(const DbConfig& config)
{
    const OwnPresence& o = ownPresenceRecord();
    return o.database == databaseKey(config) ? o.fd : -1;
}

// PostgreSQL: the advisory lock of the mark, one per schema (the offices of
// one server do not meet), and this program's connection that holds it.
const QString kPresenceKey = QStringLiteral("5330510, hashtext(current_schema())");
QString ownPresenceConnection(const DbConfig& config)
{
    const OwnPresence& o = ownPresenceRecord();
    return o.database == databaseKey(config) ? o.connection : QString();
}

// A connection of the mark's own: not one of the program's sessions that
// the restore counts (othersConnected), nor a session the program uses.
QString openPresenceConnection(const DbConfig& config)
{
    const QString name = QStringLiteral("workstation-presence-") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        QSqlDatabase db = Db::connect(config, name);
        Sql::exec(db, QStringLiteral("select set_config('application_name', ?, false)"),
                  {config.applicationName().left(40) + QStringLiteral(" presence")});
        return name;
    } catch (const DbError&) {
        return {};
    }
}

void closePresenceConnection(const QString& name)
{
    if (name.isEmpty()) return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

bool advisoryLock(const QString& connection, const QString& function)
{
    try {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        return Sql::rows(db, QStringLiteral("select %1(%2)").arg(function, kPresenceKey)).value(0).value(0).toBool();
    } catch (const DbError&) {
        return false;
    }
}
} // namespace

WorkstationPresence::WorkstationPresence(const DbConfig& config)
{
    if (!isSqlite(config)) {
        m_connection = openPresenceConnection(config);
        if (!m_connection.isEmpty() && !advisoryLock(m_connection, QStringLiteral("pg_try_advisory_lock_shared"))) {
            closePresenceConnection(m_connection);
            m_connection.clear();
        }
        return;
    }
    if (config.file.isEmpty()) return;
    m_fd = ::open(QFile::encodeName(presenceFile(config)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0 && !lockFd(m_fd, F_RDLCK)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

WorkstationPresence::~WorkstationPresence()
{
    if (m_fd >= 0) ::close(m_fd);
    closePresenceConnection(m_connection); // the lock goes with its session
}

bool announceWorkstation(const DbConfig& config)
{
    static std::unique_ptr<WorkstationPresence> own;
    OwnPresence& record = ownPresenceRecord();
    if (own && own->held() && record.database == databaseKey(config)) return true;
    record = {};
    own = std::make_unique<WorkstationPresence>(config);
    if (own->held()) record = {databaseKey(config), own->fd(), own->connectionName()};
    return own->held();
}

AloneOnDatabase::AloneOnDatabase(const DbConfig& config)
{
    if (!isSqlite(config)) {
        // Our own shared lock's session asks for the exclusive one (a
        // session's own locks never stand in its way); without one, a
        // connection of our own asks.
        m_connection = ownPresenceConnection(config);
        if (m_connection.isEmpty()) {
            m_connection = openPresenceConnection(config);
            m_ownConnection = true;
        }
        m_alone = !m_connection.isEmpty() && advisoryLock(m_connection, QStringLiteral("pg_try_advisory_lock"));
        return;
    }
    // Our own shared lock is turned into the exclusive one (and back after);
    // without one, a description of our own asks.
    m_fd = ownPresence(config);
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(presenceFile(config)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        m_ownFd = m_fd >= 0;
    }
    m_alone = m_fd >= 0 && lockFd(m_fd, F_WRLCK);
}

AloneOnDatabase::~AloneOnDatabase()
{
    if (!m_connection.isEmpty()) {
        if (m_ownConnection) closePresenceConnection(m_connection);
        else if (m_alone) advisoryLock(m_connection, QStringLiteral("pg_advisory_unlock"));
        return;
    }
    if (m_fd < 0) return;
    if (m_ownFd) ::close(m_fd);
    else lockFd(m_fd, F_RDLCK);
}

bool othersConnected(QSqlDatabase db, const DbConfig& config)
{
    if (!isSqlite(config)) {
        QSqlQuery q = Sql::run(db,
                               QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                              "and pid <> pg_backend_pid() and application_name = ?"),
                               {config.applicationName()});
        return q.next() && q.value(0).toLongLong() > 0;
    }
    // Whoever reads or writes the file holds a lock that this test cannot
    // pass; asked without waiting.
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 0"));
    auto wait = qScopeGuard([db] { Db::pollForWriteLock(db); });
    const bool logged = Sql::rows(db, QStringLiteral("PRAGMA journal_mode")).value(0).value(0).toString().compare(
                            QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (!logged) {
        try {
            Sql::exec(db, QStringLiteral("BEGIN EXCLUSIVE"));
        } catch (const DbError&) {
            return true;
        }
        Sql::exec(db, QStringLiteral("COMMIT"));
        return false;
    }
    // With the write-ahead log, readers do not lock the file. A writer holds
    // the write lock; a reader holds back the copying of the log into the
    // file. So: write one page to the log (the header's user version, set to
    // what it is), then ask for the whole log to be copied and emptied.
    try {
        Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const DbError&) {
        return true;
    }
    try {
        const qint64 version = Sql::rows(db, QStringLiteral("PRAGMA user_version")).value(0).value(0).toLongLong();
        Sql::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
        Sql::exec(db, QStringLiteral("COMMIT"));
    } catch (const DbError&) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    const QVariantList checkpoint = Sql::rows(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).value(0);
    return checkpoint.value(0).toInt() != 0;
}

Outcome restore(QSqlDatabase db, const DbConfig& config, const QString& file, const QString& safetyFile)
{
    Outcome checked = checkCopy(config, file);
    if (!checked.ok) return checked;
    try {
        if (othersConnected(db, config)) return failed(kOthersConnected);
    } catch (const DbError& e) {
        return failed(QStringLiteral("无法确认其他工作站是否已经退出。"), e.message());
    }
    // No other program may start while the copy goes in.
    AloneOnDatabase alone(config);
    if (!alone.ok()) return failed(kOthersConnected);
    QDir().mkpath(QFileInfo(safetyFile).absolutePath());
    Outcome safety = writeCopy(db, config, safetyFile, Checked::Readable);
    if (!safety.ok)
        return failed(QStringLiteral("恢复前的安全备份没有做成，数据未恢复。") + safety.reason, safety.detail);
    return Restore::load(db, config, file);
}

}
