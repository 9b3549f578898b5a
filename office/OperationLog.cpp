/*
 * Writes the rows of the operation log and gives the query that lists them. windowOpened and
 * append both end in the one insert helper and differ in the flag that marks a row as a window
 * opening; record takes workstation, operator and time from the running session and passes them to
 * append. No transaction is opened here, so a row belongs to whatever transaction the caller has
 * running.
 */
#include "OperationLog.h"
#include "Clock.h"
#include "Ini.h"
#include "Session.h"
#include "ShellTables.h"
#include "Statements.h"

namespace {
using schema::LogEntries;


void insert(QSqlDatabase db, const QString& workstation, const QString& operatorName, const QDateTime& when,
            const QString& content, bool window)
{
    using Entry = Sql::Row<LogEntries::workstation, LogEntries::operatorName, LogEntries::time, LogEntries::content,
                           LogEntries::windowOpened>;
    Entry e;
    e[LogEntries::workstation] = workstation;
    e[LogEntries::operatorName] = operatorName;
    // Kept as text to the second, year first and with fixed widths, so that text order is also
    // time order.
    e[LogEntries::time] = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    e[LogEntries::content] = content;
    e[LogEntries::windowOpened] = window;
    Sql::exec(db, Sql::text<"insert into {LogEntries} ({columns}) values ({values})", LogEntries, Entry>, e.values());
}
}

void OperationLog::windowOpened(QSqlDatabase db, const QString& workstation, const QString& operatorName,
                                const QDateTime& when, const QString& caption)
{
    const qint64 rows = Sql::count(
        db, Sql::text<"select count(*) as {Counted.rows} from {LogEntries} where {LogEntries.windowOpened} = 1", LogEntries,
                      Sql::Counted>);
    // The count is taken before the new row goes in: at 400 nothing is deleted and the openings
    // reach 401; from then on each call removes one and adds one. Just one row goes per call, so a
    // larger surplus is not worked off.
    if (rows > kWindowRows)
        Sql::exec(db, Sql::text<"delete from {LogEntries} where {LogEntries.number} = (select min({LogEntries.number}) "
                                "from {LogEntries} where {LogEntries.windowOpened} = 1)",
                                LogEntries>);
    insert(db, workstation, operatorName, when, caption, true);
}

void OperationLog::append(QSqlDatabase db, const QString& workstation, const QString& operatorName,
                          const QDateTime& when, const QString& content)
{
    insert(db, workstation, operatorName, when, content, false);
}

void OperationLog::record(QSqlDatabase db, const QString& what)
{
    append(db, WorkstationName(), session().OperatorName, Clock::now(), what);
}

QString OperationLog::listQuery()
{
    using Listed = Sql::Row<LogEntries::number, LogEntries::workstation, LogEntries::operatorName, LogEntries::time,
                            LogEntries::content>;
    return Sql::text<"select {columns} from {LogEntries} order by {LogEntries.number}", LogEntries, Listed>;
}
