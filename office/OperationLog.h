#pragma once
// The operation log czrz: one row per window opened from the menus, and one
// per privileged act (rights, roles, passwords, operators, the first
// administrator, backup, restore, parameters, tariffs, the month close, one
// customer re-initialised, void, reprint). The window openings are kept to
// the last 400 or so; a privileged act is never pushed out by them.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace OperationLog {
// The most window openings kept: beyond that the oldest opening goes first,
// then the new row is added.
inline constexpr int kWindowRows = 400;

// The log as the log window lists it, by number (a report's query).
QString listQuery();

// A window opened from the menus.
void windowOpened(QSqlDatabase db, const QString& workstation, const QString& operatorName, const QDateTime& when,
                  const QString& caption);

// A privileged act, with who did it, where and when. Throws DbError; call
// it inside the act's own transaction where it has one.
void append(QSqlDatabase db, const QString& workstation, const QString& operatorName, const QDateTime& when,
            const QString& content);

// A privileged act of the logged-in operator on this workstation, now:
// `what` says what was done to what ("操作员 甲 的角色 c 改为 g").
void record(QSqlDatabase db, const QString& what);
}
