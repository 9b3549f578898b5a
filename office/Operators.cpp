/*
 * Creates the very first operator account, in role g, and logs it in the same transaction, with
 * the table locked from before the check for existing operators until the end.
 */
#include "Operators.h"
#include "Clock.h"
#include "Dialect.h"
#include "Ini.h"
#include "OperationLog.h"
#include "ShellTables.h"
#include "Statements.h"

namespace Operators {

using schema::OperatorAccounts;

bool createFirstAdministrator(QSqlDatabase db, const QString& name, const QString& passwordHash)
{
    Transaction tx(db);
    Dialect::lockTable(db, OperatorAccounts::table());
    if (Sql::exists(db, Sql::text<"select 1 from {OperatorAccounts}", OperatorAccounts>)) {
        // Nothing was written; the commit just ends the transaction and with it the table lock, so
        // that a waiting workstation can go on.
        tx.commit();
        return false;
    }
    using First = Sql::Row<OperatorAccounts::name, OperatorAccounts::password, OperatorAccounts::role>;
    First first;
    // The hash is stored as it comes; hashing the password is the caller's part.
    first[OperatorAccounts::name] = name;
    first[OperatorAccounts::password] = passwordHash;
    first[OperatorAccounts::role] = QStringLiteral("g");
    Sql::exec(db, Sql::text<"insert into {OperatorAccounts} ({columns}) values ({values})", OperatorAccounts, First>,
              first.values());
    // Nobody is logged in yet: the act is the new administrator's own.
    OperationLog::append(db, WorkstationName(), name, Clock::now(), QStringLiteral("创建第一个管理员 %1").arg(name));
    tx.commit();
    return true;
}

}
