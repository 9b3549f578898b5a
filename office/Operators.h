#pragma once
// The operators table (czy): what the login and the operator editor write.
#include <QSqlDatabase>
#include <QString>

namespace Operators {
// Store `name` as the administrator (role "g") with `passwordHash`, only
// while no operator exists. The table is locked before it is checked, so two
// workstations starting at once cannot both create one. Returns false, and
// writes nothing, when an operator exists already. The creation is on the
// operation log, in the same transaction. Throws DbError.
bool createFirstAdministrator(QSqlDatabase db, const QString& name, const QString& passwordHash);
}
