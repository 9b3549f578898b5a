#include "Operators.h"
#include "Dialect.h"
#include "Sql.h"

namespace Operators {

bool createFirstAdministrator(QSqlDatabase db, const QString& name, const QString& passwordHash)
{
    Transaction tx(db);
    Dialect::lockTable(db, QStringLiteral("czy"));
    if (Sql::exists(db, QStringLiteral("select 1 from czy"))) {
        tx.commit();
        return false;
    }
    Sql::exec(db, QStringLiteral("insert into czy (名称, 密码, 角色) values (?, ?, ?)"),
              {name, passwordHash, QStringLiteral("g")});
    tx.commit();
    return true;
}

}
