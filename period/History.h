#pragma once
// The yearly history tables: the reading rows and bill lines of closed
// periods live in "dbdf" + yyyy and "dbfp" + yyyy, one table per year, the
// periods told apart by 营业期. A period's rows are always in the table of
// the period's own year (its first four characters), December included.
//
// Every reader and the one writer (the period initialisation) go through
// here: the year is checked before it becomes part of a table name, a
// reader finds no table for a year that has none (its periods read as
// empty), and the writer creates the year's table the first time it writes.
#include "Period.h"
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace History {

enum class Kind { Readings, Bills }; // dbdf, dbfp

// "dbdf2024" / "dbfp2024" for a year already checked.
QString HistoryTableName(Kind kind, int year);

// The year of a period ("yyyymm") when it is from the office's start year
// (the office's 启用日期; 1900 when unset) to the current period's year
// (its 营业期); nothing otherwise, and nothing for no period.
std::optional<int> periodYear(QSqlDatabase db, const Period& period);

// The table holding the period's rows for a reader, or empty when the year
// is out of range or its table does not exist (nothing to read).
QString tableForReading(QSqlDatabase db, Kind kind, const Period& period);

// The table that receives the period's rows; created (with its indexes) when
// missing, and given any column the current table has gained since. Throws
// DbError for a year out of range. Call inside the writer's transaction.
QString tableForWriting(QSqlDatabase db, Kind kind, const Period& period);

// Where a period's rows are read: the current table for the business period
// (the session's, never empty), the period's yearly table otherwise; empty
// when the period has none. Every reader of a chosen period asks here.
QString tableOf(QSqlDatabase db, Kind kind, const Period& period, const Period& businessPeriod);

// Both tables of a period, or nothing when either is missing.
struct PeriodTables {
    QString readings; // yh_dbdf or dbdf<yyyy>
    QString bills;    // yh_dbfp or dbfp<yyyy>
    bool current = false;
};
std::optional<PeriodTables> tablesOf(QSqlDatabase db, const Period& period, const Period& businessPeriod);

// The years an operator may choose a period from: the office's start year
// (the office's 启用日期; the business year when unset or later) to the
// business period's year; none without a business period.
QList<int> officeYears(QSqlDatabase db, const Period& businessPeriod);

// The yearly table of a year, or empty when it has none (as tableForReading).
QString tableOfYear(QSqlDatabase db, Kind kind, int year);
// Every yearly table of a kind that exists, oldest first.
QStringList existingTables(QSqlDatabase db, Kind kind);

// The columns shared by the current table and its history form, in order.
QStringList columns(Kind kind);
// The current table of a kind: yh_dbdf / yh_dbfp.
QString currentTable(Kind kind);

}
