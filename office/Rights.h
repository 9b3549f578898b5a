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
// The rows in table order with the role's flag (null reads as false). A role
// outside the seven letters may use nothing: every row reads as false.
QList<RightsRow> forRole(QSqlDatabase db, const QString& role);

// Every item of the seven governed menus that opens a window or a submenu
// (its object name, "mxtgl(0)") with the role's flag from the row of that
// window (column 窗口名). An item whose window has no row is the
// administrator's only.
QList<QPair<QString, bool>> governedItems(QSqlDatabase db, const QString& role);

// Whether the role may open the window of that name: one of the menu items
// that open it is usable. A governed item is usable when its flag says so,
// another one when it is enabled as designed; an item of a submenu needs its
// submenu's item too. A window that no menu item opens is not governed.
bool mayOpenWindow(QSqlDatabase db, const QString& role, const QString& window);

// The rights editor's rows: number, title and the seven role flags of every
// row in 菜单编号 order, edited in the rights table (a record set's query).
QString editorQuery();
}
