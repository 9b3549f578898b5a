#pragma once
// The office's copy made and brought back as the administrator's windows
// make and bring it back, into a fresh database of the same engine, and the
// two databases compared table by table, row by row.
#include "Database.h"
#include <QByteArray>
#include <QMap>
#include <QSqlDatabase>
#include <QStringList>

namespace Bench {

// One table of a database: its columns (sorted by name), its rows and a
// digest of every row's values (type and text of each, in column-name order)
// that does not depend on the rows' order.
struct TableDigest {
    QStringList columns;
    qint64 rows = 0;
    QByteArray digest;
    QStringList rowTexts; // the rows themselves, for the tables asked for
};

// Every table of the database by name; the rows of `keepRows` kept as text.
// Throws DbError.
QMap<QString, TableDigest> digestTables(QSqlDatabase db, const QStringList& keepRows = {});

// What differs between the tables of `before` and `after`, one line per
// table ("yh_dbdf: 1200 rows, 1199 after"); empty when they are the same.
// Rows of the operation log that only `after` holds and that hold
// `ownRecord` are the restore's own record, not a difference.
QStringList tableDifferences(const QMap<QString, TableDigest>& before, const QMap<QString, TableDigest>& after,
                             const QString& ownRecord = {});

struct RoundTrip {
    bool made = false;     // the copy was made and brought back
    QString refused;       // otherwise, what the backup or the restore said
    double backupSeconds = 0, restoreSeconds = 0;
    int tables = 0;
    qint64 rows = 0;
    QStringList differences; // empty: every table came back exactly
};

// Back up the office of `db` as the backup window does (Backup::copyTo, the
// day's file in `folder`), bring the copy back as the restore window does
// (Backup::restore, its safety copy in `folder` too) into `into`, a database
// of the same engine made anew as the program makes one at its first start,
// then compare every table of the two. The session's operator and day are
// the ones the copy and the operation log are made under. Throws DbError
// when the fresh database cannot be made or read.
RoundTrip roundTrip(QSqlDatabase db, const DbConfig& config, const DbConfig& into, const QString& folder);

}
