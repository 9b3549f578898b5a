#pragma once
// Every window the menus and the toolbar open, in one table.
void registerWindows();
