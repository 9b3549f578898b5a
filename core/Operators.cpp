/*
 * Creates the administrator of an empty operator table, and does nothing once any operator exists.
 * The table lock, the check, the insert and the log row share one transaction, so two workstations
 * starting together cannot both succeed. False means that somebody was already there.
 */
#include "Operators.h"
#include "Clock.h"
#include "Dialect.h"
#include "Ini.h"
#include "OperationLog.h"
#include "Sql.h"

namespace Operators {

bool createFirstAdministrator(QSqlDatabase db, const QString& name, const QString& passwordHash)
{
    Transaction tx(db);
    Dialect::lockTable(db, QStringLiteral("czy"));
    if (Sql::exists(db, QStringLiteral("select 1 from czy"))) {
        // Nothing was written; the commit just ends the transaction.
        tx.commit();
        return false;
    }
    // Role "g" is the one OperatorAdmin counts as administrator when it protects the last one.
    Sql::exec(db, QStringLiteral("insert into czy (名称, 密码, 角色) values (?, ?, ?)"),
              {name, passwordHash, QStringLiteral("g")});
    // Nobody is logged in yet: the act is the new administrator's own.
    OperationLog::append(db, WorkstationName(), name, Clock::now(), QStringLiteral("创建第一个管理员 %1").arg(name));
    tx.commit();
    return true;
}

}
