#pragma once
// Backup and restore of the database in use.
//   SQLite: the copy is written by the engine itself (VACUUM INTO) while the
//   program runs, and checked before it takes its place.
//   PostgreSQL: pg_dump of the office's schema in its custom format, server,
//   port, user and database from the configuration (system.ini [DATABASE]);
//   the password comes from libpq's password file, never from the command
//   line.
// A restore takes the copy's rows into tables the program makes, never the
// copy's own definitions or code (Restore.h), in one transaction, so
// that the file in use stays the same file.
// A copy is first written beside its final name and only then put in place,
// so that a failed backup never spoils an earlier copy of the same day.
#include "Database.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace Backup {

// The file of a day's copy in `folder`: <yyyymmdd>data.db (SQLite) or
// <yyyymmdd>data.dump (PostgreSQL).
QString copyFile(const DbConfig& config, const QString& folder, const QString& day);

// Where a restore keeps the data it replaces: the folder 恢复前备份 in the
// program folder, the copy named after the moment.
QString safetyFile(const DbConfig& config, const QDateTime& now);

struct Outcome {
    bool ok = false;
    QString reason; // the sentence for the user
    QString detail; // what the engine or the tool said
};

// Copy the database into `file` (a copy already there is replaced) and check
// the copy.
Outcome copyTo(QSqlDatabase db, const DbConfig& config, const QString& file);

// Whether a copy can be brought back: it exists, is intact, is of this
// system and of a version this program takes, holds every table of that
// version and nothing that would run (Restore::check).
Outcome checkCopy(const DbConfig& config, const QString& file);

// Whether other workstations are connected to the database now.
// PostgreSQL: other sessions of the program on the database. SQLite: another
// connection is reading or writing the file at this moment.
bool othersConnected(QSqlDatabase db, const DbConfig& config);

// Bring the copy in `file` back over the database in use: the copy is
// checked, the restore is refused while other workstations are connected,
// and the current data is first copied to `safetyFile`. Then Restore::load:
// the copy's rows in the program's tables, brought to the program's version,
// the operation log kept and the restore recorded in it; a copy refused on
// the way changes nothing.
Outcome restore(QSqlDatabase db, const DbConfig& config, const QString& file, const QString& safetyFile);

// A running program's mark on its database, held for the program's life.
// SQLite: a shared lock on a small file beside it. PostgreSQL: a shared
// advisory lock, keyed by the program's schema, on a connection of its own.
// The restore needs the mark exclusively, so it sees every program started
// on the database, idle or not; while a restore holds it, no mark is had.
class WorkstationPresence {
public:
    explicit WorkstationPresence(const DbConfig& config);
    ~WorkstationPresence();
    WorkstationPresence(const WorkstationPresence&) = delete;
    WorkstationPresence& operator=(const WorkstationPresence&) = delete;
    // Whether the mark is held.
    bool held() const { return m_fd >= 0 || !m_connection.isEmpty(); }
    int fd() const { return m_fd; }
    QString connectionName() const { return m_connection; }

private:
    int m_fd = -1;         // SQLite
    QString m_connection;  // PostgreSQL
};
// This program's own mark, taken at start: false when it could not be had
// (a restore holds it, or the file beside the database or the database
// cannot be reached); asked again, a mark not had is tried once more.
bool announceWorkstation(const DbConfig& config);

// The exclusive hold of the mark while a restore runs: ok() when no other
// program is on the database. Given back when it ends.
class AloneOnDatabase {
public:
    explicit AloneOnDatabase(const DbConfig& config);
    ~AloneOnDatabase();
    AloneOnDatabase(const AloneOnDatabase&) = delete;
    AloneOnDatabase& operator=(const AloneOnDatabase&) = delete;
    bool ok() const { return m_alone; }

private:
    int m_fd = -1;
    bool m_ownFd = false;
    QString m_connection; // PostgreSQL: where the exclusive lock is held
    bool m_ownConnection = false;
    bool m_alone = false;
};

inline const QString kOthersConnected =
    QStringLiteral("还有其他工作站连接着数据库，不能恢复。请所有用户退出本系统后再恢复。");
}
