#pragma once
// What the program sets up before its first window: the tables of every
// subsystem and the windows the menus open.
namespace Startup {
void registerEverything();
// Mark this program as running on its database for as long as it runs, so
// that a restore on another workstation waits for it to end.
void markRunning();
}
