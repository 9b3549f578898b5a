#include "Backup.h"
#include "DbErrors.h"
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
#include <filesystem>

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

Outcome checkSqliteCopy(const QString& file)
{
    const QString name = QStringLiteral("backup-check-") + QUuid::createUuid().toString(QUuid::Id128);
    Outcome result;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(file);
        copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!copy.open()) {
            result = failed(QStringLiteral("备份文件打不开。"), copy.lastError().text());
        } else {
            try {
                QSqlQuery q = Sql::run(copy, QStringLiteral("PRAGMA integrity_check"));
                const QString verdict = q.next() ? q.value(0).toString() : QString();
                Sql::close(q);
                if (verdict != QLatin1String("ok")) result = failed(QStringLiteral("备份文件已损坏。"), verdict);
                else if (!Sql::exists(copy, QStringLiteral("select 1 from sqlite_master where type='table' and name='czy'")))
                    result = failed(QStringLiteral("备份文件不是本系统的数据。"));
                else result.ok = true;
            } catch (const DbError& e) {
                result = failed(QStringLiteral("备份文件不是本系统的数据。"), e.message());
            }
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

void restoreSqlite(QSqlDatabase db, const QString& file)
{
    Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS bak"), {file});
    auto detach = qScopeGuard([db] {
        try {
            Sql::exec(db, QStringLiteral("DETACH DATABASE bak"));
        } catch (const DbError& e) {
            DbErrors::logFailure(e, QStringLiteral("恢复数据"));
        }
    });
    const QString own = QStringLiteral("name not like 'sqlite%'");
    Transaction tx(db);
    for (const QVariantList& t : Sql::rows(db, QStringLiteral("select name from main.sqlite_master where type='table' and ") + own))
        Sql::exec(db, QStringLiteral("DROP TABLE main.") + Sql::quoted(t[0].toString()));
    for (const QVariantList& t :
         Sql::rows(db, QStringLiteral("select name, sql from bak.sqlite_master where type='table' and ") + own)) {
        const QString table = Sql::quoted(t[0].toString());
        Sql::exec(db, t[1].toString()); // created in main
        Sql::exec(db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM bak.%1").arg(table));
    }
    for (const QVariantList& o : Sql::rows(
             db, QStringLiteral("select sql from bak.sqlite_master where type in ('index','trigger','view') and sql is not null and ") + own))
        Sql::exec(db, o[0].toString());
    // The numbers the tables with generated keys give next.
    const QString sequence = QStringLiteral("select 1 from %1.sqlite_master where name='sqlite_sequence'");
    if (Sql::exists(db, sequence.arg(QLatin1String("main"))) && Sql::exists(db, sequence.arg(QLatin1String("bak")))) {
        Sql::exec(db, QStringLiteral("DELETE FROM main.sqlite_sequence"));
        Sql::exec(db, QStringLiteral("INSERT INTO main.sqlite_sequence SELECT * FROM bak.sqlite_sequence"));
    }
    tx.commit();
}

Outcome restorePostgres(const DbConfig& c, const QString& file)
{
    QStringList args{QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                     QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner")};
    args << connectionArgs(c) << QStringLiteral("--dbname=") + c.database << file;
    return runTool(QStringLiteral("pg_restore"), args);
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
    if (!listed.ok) return failed(QStringLiteral("备份文件已损坏或不是数据库备份。"), listed.detail);
    return listed;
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
    auto wait = qScopeGuard([db] { Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 10000")); });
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
        restored = restorePostgres(config, file);
        if (!restored.ok) restored.reason = QStringLiteral("数据恢复失败，数据保持原样。") + restored.reason;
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
