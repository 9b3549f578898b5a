#include "OperationLog.h"
#include "Clock.h"
#include "Ini.h"
#include "Session.h"
#include "Sql.h"

void OperationLog::append(QSqlDatabase db, const QString& workstation, const QString& operatorName,
                          const QDateTime& when, const QString& content)
{
    const qlonglong rows = GetScalar(db, QStringLiteral("select count(*) from czrz")).toLongLong();
    if (rows > 400) Sql::exec(db, QStringLiteral("delete from czrz where 序号=(select min(序号) from czrz)"));
    Sql::exec(db, QStringLiteral("insert into czrz (工作站名, 操作员名, 访问时间, 操作内容) values (?, ?, ?, ?)"),
              {workstation, operatorName, when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), content});
}

void OperationLog::record(QSqlDatabase db, const QString& what)
{
    append(db, WorkstationName(), session().OperatorName, Clock::now(), what);
}
