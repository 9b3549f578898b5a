#pragma once
// Operator rights: which menu items a role may use (table czyqx).
#include <QList>
#include <QSqlDatabase>
#include <QString>

struct RightsRow {
    QString menuCode;  // mS, mI, my, md, mj, mC, mb
    QString caption;   // blanks around it do not count
    bool enabled = false;
};

namespace Rights {
// The flag column of a role letter (case-sensitive); empty for an unknown role.
QString roleColumn(const QString& role);
// The rows in table order with the role's flag (null reads as false).
// Nothing for an unknown role.
QList<RightsRow> forRole(QSqlDatabase db, const QString& role);
}
