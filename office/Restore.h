#pragma once
// Bringing a copy back takes rows, never code. The program makes every
// table, key and index itself, as it defines them for the copy's version,
// and takes from the copy only the rows of the tables it knows, column by
// column, each value checked against its column's type and bound as a
// parameter. Nothing the copy holds runs or stays: no function, trigger,
// view, rule, constraint or extension of the copy's, and a copy holding one
// is refused.
//   SQLite: the copy is opened read-only on a connection of its own; its
//   catalogue must hold plain tables and indexes on plain columns only.
//   PostgreSQL: the dump's table of contents must hold only what a dump of
//   this program's tables holds; the rows are read from pg_restore's text
//   output as data (its COPY blocks), never run, and no connection of the
//   tool's own is made.
#include "Backup.h"
#include <QStringList>

namespace Restore {

// What a copy or a database holds that a restore refuses, one line each
// ("表 yh_jbxx_db（电表编号 01001000101）倍率：“0” 倍率应大于0…", or a
// reason of the whole): every one counted, the first kShown kept to show.
struct Faults {
    static constexpr int kShown = 50;
    QStringList shown;
    qint64 count = 0;
    void add(const QString& line);
    bool isEmpty() const { return count == 0; }
    // The lines kept, one a line, and how many more there are.
    QString text() const;
};

// Whether the copy in `file` can be brought back: intact, of this system,
// of a version this program takes, holding every table of that version
// and nothing that would run. Its rows are checked as they go in.
Backup::Outcome check(const DbConfig& config, const QString& file);

// Whether a copy this program has just made (`file`) would be taken by
// load: its shape, every value against its column, and the checks of the
// whole, each offending row named. `db` is the database it was made of,
// still in the snapshot the copy was made in (PostgreSQL: the whole-copy
// checks run there, as a dump cannot be queried).
Backup::Outcome verify(QSqlDatabase db, const DbConfig& config, const QString& file);

// The values the database holds that its columns' domains refuse (those a
// restore of its copy would refuse), in the same lines as a refused copy.
// Throws DbError.
Faults storedValuesOutsideDomains(QSqlDatabase db);

// Whether the copy in `file` can be read at all (the safety copy of a
// restore: whatever the database holds, its rows are kept).
Backup::Outcome checkIntact(const DbConfig& config, const QString& file);

// Replace the data of `db` by the rows of the copy in `file`, in one
// transaction that holds the period exclusively: every table of the
// database goes (PostgreSQL: the office's schema, made anew), the
// program's tables are made and filled from the copy, an older copy is
// brought to this program's version as a database is at start, and the
// operation log keeps its rows and records the restore. A refused copy
// (a value its column cannot take, a table its version has missing, no
// administrator, a system parameter out of range) and any failure leave
// the database as it was.
Backup::Outcome load(QSqlDatabase db, const DbConfig& config, const QString& file);

}
