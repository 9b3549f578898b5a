#pragma once
// Every window the menus and the toolbar open, in one table; the report
// windows of reports/ enter it themselves (reports/windows/ReportWindow.h).
void registerWindows();
