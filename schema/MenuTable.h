#pragma once
// The main window's menus as designed: one row per item, in menu order. The
// main window is built from this table, and the installed rights rows are
// derived from it.
#include <QList>
#include <QString>

struct TopMenu {
    QString name;     // control name: mS, mI, ...
    QString caption;  // 系统管理(&S) ...
    QString array;    // item array: mxtgl ...
};

struct MenuItemDef {
    enum class Kind { Window, Separator, Submenu, Command };
    QString array;    // mxtgl, mdfgla ...
    int index = 0;
    QString caption;  // exactly as in the menu, access key included; "-" for a separator
    QString shortcut; // "Ctrl+A", "F5" ...
    Kind kind = Kind::Window;
    QString target;   // window name, submenu array, or command name
    bool disabledAtDesign = false;
    bool checkedAtDesign = false;
    // Roles whose installed rights row enables the item; empty: no rights row.
    QString roles;

    QString objectName() const { return QStringLiteral("%1(%2)").arg(array).arg(index); }
};

const QList<TopMenu>& topMenus();
const QList<MenuItemDef>& menuItems();
// The items of one array, index order.
QList<MenuItemDef> menuArray(const QString& array);
// Top-menu code of the rights table → item array ("mS" → "mxtgl"); empty when not governed.
QString arrayOfTopMenu(const QString& code);

// Toolbar buttons in order (separators between them).
struct ToolButtonDef {
    QString key;     // BZ, YHGL ...
    QString label;   // 报装管理 ...
    int image;       // image number 1..10
    QString target;  // window name, or command: relogin, calculator, help, exit
    QString followsItem; // object name of the menu item whose enabled state it copies; empty: always enabled
};
const QList<ToolButtonDef>& toolButtons();
