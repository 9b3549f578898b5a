#include "Backup.h"
#include "Database.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OperationLog.h"
#include "PeriodGuard.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QRegularExpression>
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

// Where and as whom the PostgreSQL tools connect: the program's own settings.
QStringList connectionArgs(const DbConfig& c)
{
    QStringList a{QStringLiteral("--no-password")};
    if (!c.host.isEmpty()) a << QStringLiteral("--host=") + c.host;
    a << QStringLiteral("--port=%1").arg(c.port);
    if (!c.user.isEmpty()) a << QStringLiteral("--username=") + c.user;
    if (!c.schema.isEmpty()) a << QStringLiteral("--schema=") + c.schema;
    return a;
}

const QString kDamaged = QStringLiteral("备份文件已损坏。");
const QString kForeign = QStringLiteral("备份文件不是本系统的数据。");

// The tables a copy of any version holds, with the columns it needs.
const QList<QPair<QString, QStringList>>& basicTables()
{
    static const QList<QPair<QString, QStringList>> t = {
        {QStringLiteral("czy"), {QStringLiteral("名称"), QStringLiteral("密码"), QStringLiteral("角色")}},
        {QStringLiteral("czyqx"), {QStringLiteral("菜单编号"), QStringLiteral("菜单标题")}},
        {QStringLiteral("xtcs"), {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("值")}},
        {QStringLiteral("zd_gds"), {QStringLiteral("营业期")}},
    };
    return t;
}

// Whether the tables `db` sees are a database of this system that this
// program can take: not newer than the program, and every system table with
// its columns (a copy of an older version: the tables every version has).
Outcome checkSystemTables(QSqlDatabase db)
{
    const int v = Schema::version(db);
    if (v > Schema::currentVersion())
        return failed(QStringLiteral("备份数据的版本（%1）比本程序（%2）新，不能恢复。").arg(v).arg(Schema::currentVersion()));
    QStringList missing;
    auto need = [&](const QString& table, const QStringList& columns) {
        if (!Dialect::tableExists(db, table)) {
            missing << table;
            return;
        }
        const QStringList have = Dialect::tableColumns(db, table);
        for (const QString& c : columns)
            if (!have.contains(c)) missing << table + u'.' + c;
    };
    if (v == Schema::currentVersion()) {
        for (const Schema::Table* t : Schema::tables()) {
            QStringList cols;
            for (const Schema::Column& c : t->columns) cols << c.name;
            need(t->name, cols);
        }
    } else {
        for (const auto& t : basicTables()) need(t.first, t.second);
    }
    if (!missing.isEmpty()) return failed(kForeign, QStringLiteral("缺少：") + missing.join(QStringLiteral("，")));
    return {true, {}, {}};
}

// A copy's tables are plain tables: never a view, which would run the
// copy's own text when read.
bool onlyPlainTables(QSqlDatabase copy)
{
    for (const Schema::Table* t : Schema::tables()) {
        QSqlQuery q = Sql::run(copy, QStringLiteral("select type from sqlite_master where lower(name)=?"), {t->name});
        while (q.next())
            if (q.value(0).toString() != QLatin1String("table") && q.value(0).toString() != QLatin1String("index"))
                return false;
    }
    return true;
}

Outcome checkSqliteCopy(const QString& file)
{
    const QString name = QStringLiteral("backup-check-") + QUuid::createUuid().toString(QUuid::Id128);
    Outcome result;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(file);
        copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!copy.open()) {
            result = failed(kDamaged, copy.lastError().text());
        } else {
            QString verdict;
            try {
                QSqlQuery q = Sql::run(copy, QStringLiteral("PRAGMA integrity_check"));
                verdict = q.next() ? q.value(0).toString() : QString();
                Sql::close(q);
            } catch (const DbError& e) {
                verdict = e.message(); // not a database file at all
            }
            if (verdict != QLatin1String("ok")) {
                result = failed(kDamaged, verdict);
            } else {
                try {
                    result = checkSystemTables(copy);
                    if (result.ok && !onlyPlainTables(copy)) result = failed(kForeign);
                } catch (const DbError& e) {
                    result = failed(kForeign, e.message());
                }
            }
            Sql::forget(copy.connectionName());
            copy.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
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

Outcome copySqlite(QSqlDatabase db, const QString& file, const QString& written)
{
    try {
        Sql::exec(db, QStringLiteral("VACUUM INTO ?"), {written});
    } catch (const DbError& e) {
        QFile::remove(written);
        return failed(QStringLiteral("备份文件写不进：%1").arg(QDir::toNativeSeparators(file)), e.message());
    }
    Outcome checked = checkSqliteCopy(written);
    if (!checked.ok) {
        QFile::remove(written);
        return checked;
    }
    return putInPlace(written, file);
}

Outcome copyPostgres(const DbConfig& c, const QString& file, const QString& written)
{
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--file=") + written};
    args << connectionArgs(c) << c.database;
    Outcome dumped = runTool(QStringLiteral("pg_dump"), args);
    if (dumped.ok) dumped = checkCopy(c, written);
    if (!dumped.ok) {
        QFile::remove(written);
        return dumped;
    }
    return putInPlace(written, file);
}

// The yearly tables of closed periods (dbdf2023, dbfp2023).
bool isYearlyTable(const QString& name)
{
    static const QRegularExpression yearly(QStringLiteral("^(dbdf|dbfp)[0-9]{4}$"));
    return yearly.match(name).hasMatch();
}

// Copy the rows of the checked copy into the program's own tables, table by
// table, in one transaction that holds the period exclusively. Nothing of
// the copy's own text (its CREATE statements, triggers, views) is run: the
// tables are the program's, the yearly tables are made from the copy's
// column list. The database then carries the copy's version, so that the
// start's upgrade brings an older copy to this program's version.
void restoreSqlite(QSqlDatabase db, const QString& file)
{
    Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS bak"), {file});
    auto detach = qScopeGuard([db] {
        try {
            Sql::forget(db.connectionName());
            Sql::exec(db, QStringLiteral("DETACH DATABASE bak"));
        } catch (const DbError& e) {
            DbErrors::logFailure(e, QStringLiteral("恢复数据"));
        }
    });
    auto columnsOf = [&](const QString& schema, const QString& table) {
        QStringList out;
        QSqlQuery q = Sql::run(db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, Sql::quoted(table)));
        while (q.next()) out << q.value(1).toString();
        return out;
    };
    auto tablesOf = [&](const QString& schema) {
        QStringList out;
        for (const QVariantList& r : Sql::rows(db, QStringLiteral("select name from %1.sqlite_master where type='table'").arg(schema)))
            out << r[0].toString();
        return out;
    };
    Transaction tx(db);
    PeriodGuard::holdExclusive(db);
    const QStringList copyTables = tablesOf(QStringLiteral("bak"));
    const int version = copyTables.contains(QStringLiteral("schema_version"))
        ? Sql::rows(db, QStringLiteral("select max(version) from bak.schema_version")).value(0).value(0).toInt()
        : 0;
    for (const Schema::Table* t : Schema::tables()) {
        if (!Dialect::tableExists(db, t->name)) continue;
        const QString name = Sql::quoted(t->name);
        Sql::exec(db, QStringLiteral("DELETE FROM main.%1").arg(name));
        if (!copyTables.contains(t->name)) continue;
        const QStringList there = columnsOf(QStringLiteral("bak"), t->name);
        QStringList common;
        for (const QString& c : columnsOf(QStringLiteral("main"), t->name))
            if (there.contains(c)) common << Sql::quoted(c);
        if (common.isEmpty()) continue;
        Sql::exec(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM bak.%1").arg(name, common.join(u',')));
    }
    // The yearly tables: those of the copy, and no others.
    for (const QString& t : tablesOf(QStringLiteral("main")))
        if (isYearlyTable(t)) Sql::exec(db, QStringLiteral("DROP TABLE main.%1").arg(Sql::quoted(t)));
    for (const QString& t : copyTables) {
        if (!isYearlyTable(t)) continue;
        QStringList cols;
        for (const QString& c : columnsOf(QStringLiteral("bak"), t)) cols << Sql::quoted(c);
        Sql::exec(db, QStringLiteral("CREATE TABLE main.%1 AS SELECT %2 FROM bak.%1").arg(t, cols.join(u',')));
        if (cols.contains(Sql::quoted(QStringLiteral("电表编号"))) && cols.contains(Sql::quoted(QStringLiteral("营业期"))))
            Sql::exec(db, QStringLiteral("CREATE INDEX main.ix_%1_meter ON %1 (%2, %3)")
                              .arg(t, Sql::quoted(QStringLiteral("电表编号")), Sql::quoted(QStringLiteral("营业期"))));
    }
    Sql::exec(db, QStringLiteral("DELETE FROM main.schema_version"));
    Sql::exec(db, QStringLiteral("INSERT INTO main.schema_version (version) VALUES (?)"), {version});
    tx.commit();
}

// The dump goes into a fresh schema of the office's name while the schema in
// use waits under another name; only a restored schema that passes the
// check takes its place, and the old one is then dropped whole, so nothing
// made after the backup survives. Any failure puts the old schema back.
Outcome restorePostgres(QSqlDatabase db, const DbConfig& c, const QString& file)
{
    const QString schema = c.schema.isEmpty() ? QStringLiteral("public") : c.schema;
    const QString before = schema.left(40) + QStringLiteral("_before_restore");
    const QString quotedSchema = Sql::quoted(schema), quotedBefore = Sql::quoted(before);
    auto putBack = [&] {
        Sql::forget(db.connectionName());
        Sql::exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quotedSchema));
        Sql::exec(db, QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quotedBefore, quotedSchema));
    };
    try {
        Sql::exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quotedBefore));
        Transaction tx(db);
        PeriodGuard::holdExclusive(db);
        Sql::exec(db, QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quotedSchema, quotedBefore));
        Sql::exec(db, QStringLiteral("CREATE SCHEMA %1").arg(quotedSchema));
        tx.commit();
    } catch (const DbError& e) {
        return failed(QStringLiteral("数据恢复失败，数据保持原样。"), e.message());
    }
    Sql::forget(db.connectionName());
    QStringList args{QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                     QStringLiteral("--no-owner"), QStringLiteral("--no-acl")};
    DbConfig into = c;
    into.schema = schema;
    args << connectionArgs(into) << QStringLiteral("--dbname=") + c.database << file;
    Outcome restored = runTool(QStringLiteral("pg_restore"), args);
    try {
        if (restored.ok) {
            restored = checkSystemTables(db);
            if (!restored.ok) restored.reason = QStringLiteral("数据没有恢复：") + restored.reason;
        } else {
            restored.reason = QStringLiteral("数据恢复失败，数据保持原样。") + restored.reason;
        }
        if (!restored.ok) {
            putBack();
            return restored;
        }
        Sql::exec(db, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(quotedBefore));
    } catch (const DbError& e) {
        try {
            putBack();
        } catch (const DbError& again) {
            return failed(QStringLiteral("数据恢复失败，原有数据保存在 %1 中，请与系统管理员联系。").arg(before),
                          e.message() + u'\n' + again.message());
        }
        return failed(QStringLiteral("数据恢复失败，数据保持原样。"), e.message());
    }
    return restored;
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
    const QString written = file + QStringLiteral(".part");
    QFile::remove(written);
    return isSqlite(config) ? copySqlite(db, file, written) : copyPostgres(config, file, written);
}

Outcome checkCopy(const DbConfig& config, const QString& file)
{
    if (!QFileInfo(file).isFile())
        return failed(QStringLiteral("找不到备份文件：%1").arg(QDir::toNativeSeparators(file)));
    if (isSqlite(config)) return checkSqliteCopy(file);
    Outcome listed = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    if (!listed.ok) return failed(kDamaged, listed.detail);
    return listed;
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
    Outcome safety = copyTo(db, config, safetyFile);
    if (!safety.ok)
        return failed(QStringLiteral("恢复前的安全备份没有做成，数据未恢复。") + safety.reason, safety.detail);
    Outcome restored{true, {}, {}};
    if (isSqlite(config)) {
        try {
            restoreSqlite(db, file);
        } catch (const DbError& e) {
            restored = failed(QStringLiteral("数据恢复失败，数据保持原样。"), e.message());
        }
    } else {
        restored = restorePostgres(db, config, file);
    }
    if (!restored.ok) return restored;
    try {
        Schema::create(db); // a copy of an older version
    } catch (const DbError& e) {
        return failed(QStringLiteral("数据已恢复，但数据表没能升级到本程序的版本。"), e.message());
    }
    return restored;
}

}
