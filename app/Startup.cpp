#include "Startup.h"
#include "AllSchemas.h"
#include "Backup.h"
#include "Database.h"
#include "Session.h"
#include "WindowTable.h"
#include "frmMain.h"
#include "frmlog.h"

void Startup::registerEverything()
{
    schema::registerAll();
    registerWindows();
    Shell::setLoginWindowFactory([] { (new frmlog())->show(); });
}

void Startup::markRunning()
{
    Backup::announceWorkstation(DbConfig::forProgramFolder(Paths::programFolder()));
}
