#include "Startup.h"
#include "AllSchemas.h"
#include "WindowTable.h"
#include "frmMain.h"
#include "frmlog.h"

void Startup::registerEverything()
{
    schema::registerAll();
    registerWindows();
    Shell::setLoginWindowFactory([] { (new frmlog())->show(); });
}
