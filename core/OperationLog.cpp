/*
 * Writes rows to the log table through one shared insert, which marks each row as a window opening
 * or an act. Window openings are thinned as they are added. Acts take the path record(), append(),
 * insert(), where record() fills in workstation, operator and time itself. append() takes them
 * from the caller, for acts done while no operator is logged in.
 */
#include "OperationLog.h"
#include "Clock.h"
#include "Ini.h"
#include "Session.h"
#include "Sql.h"

namespace {
// The time is stored as text from year down to second, so comparing the texts also compares the
// times.
void insert(QSqlDatabase db, const QString& workstation, const QString& operatorName, const QDateTime& when,
            const QString& content, bool window)
{
    Sql::exec(db, QStringLiteral("insert into czrz (工作站名, 操作员名, 访问时间, 操作内容, 打开窗口) values (?, ?, ?, ?, ?)"),
              {workstation, operatorName, when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), content, window ? 1 : 0});
}
}

void OperationLog::windowOpened(QSqlDatabase db, const QString& workstation, const QString& operatorName,
                                const QDateTime& when, const QString& caption)
{
    // Only window rows are counted and deleted here, so privileged acts are never pushed out by
    // opened windows. The lowest 序号 counts as the oldest.
    const qlonglong rows = GetScalar(db, QStringLiteral("select count(*) from czrz where 打开窗口 = 1")).toLongLong();
    if (rows > kWindowRows)
        Sql::exec(db, QStringLiteral("delete from czrz where 序号 = (select min(序号) from czrz where 打开窗口 = 1)"));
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
