#pragma once
// The operation log czrz: one row per window opened from the menus.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace OperationLog {
// Beyond 400 rows the single oldest row goes first, then the new row is added.
void append(QSqlDatabase db, const QString& workstation, const QString& operatorName, const QDateTime& when,
            const QString& content);
}
