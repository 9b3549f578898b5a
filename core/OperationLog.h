#pragma once
// The operation log czrz: one row per window opened from the menus, and one
// per privileged act (rights, roles, passwords, operators, backup, restore,
// parameters, the month close, one customer re-initialised, void, reprint).
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace OperationLog {
// Beyond 400 rows the single oldest row goes first, then the new row is added.
void append(QSqlDatabase db, const QString& workstation, const QString& operatorName, const QDateTime& when,
            const QString& content);

// A privileged act of the logged-in operator on this workstation, now:
// `what` says what was done to what ("操作员 甲 的角色 c 改为 g"). Throws
// DbError; call it inside the act's own transaction where it has one.
void record(QSqlDatabase db, const QString& what);
}
