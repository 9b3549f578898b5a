/*
 * Fills the schema and window registries and sets the factory for the login window, then claims
 * this workstation's mark on the database; a refused claim shows one message and returns false.
 */
#include "Startup.h"
#include "AllSchemas.h"
#include "Backup.h"
#include "Database.h"
#include "Prompt.h"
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

bool Startup::markRunning() { return markRunning(DbConfig::forProgramFolder(Paths::programFolder())); }

bool Startup::markRunning(const DbConfig& config)
{
    if (Backup::announceWorkstation(config)) return true;
    Prompt::error(kCannotMarkRunning);
    return false;
}
