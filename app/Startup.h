#pragma once
// What the program sets up before its first window: the tables of every
// subsystem and the windows the menus open.
namespace Startup {
void registerEverything();
}
