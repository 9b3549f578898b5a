#pragma once
// What the program sets up before its first window: the tables of every
// subsystem and the windows the menus open.
#include <QString>

struct DbConfig;

namespace Startup {
void registerEverything();
// Mark this program as running on its database for as long as it runs, so
// that a restore on another workstation waits for it to end. When the mark
// cannot be had (a restore is running) the user is told, and false says
// the program must not go on.
bool markRunning();
// The same on the database `config` names.
bool markRunning(const DbConfig& config);
inline const QString kCannotMarkRunning =
    QStringLiteral("本工作站不能登记到数据库上，可能其他工作站正在进行数据恢复。请等恢复完毕后再启动本程序。");
}
