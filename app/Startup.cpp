#include "Startup.h"
#include "AllSchemas.h"
#include "WindowTable.h"

void Startup::registerEverything()
{
    schema::registerAll();
    registerWindows();
}
