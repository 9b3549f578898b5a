#pragma once
// A report window enters the window table where it is defined, under its
// class name, which is its designed name and the name its menu line opens
// (schema/MenuTable.cpp):
//
//   class repGDYDLDF : public ReportForm { ... };
//   REPORT_WINDOW(repGDYDLDF)
//
// at namespace scope in the window's .cpp. Nothing else names the window, so
// the library of the report windows is linked whole (reports/CMakeLists.txt)
// and the program starts with every one of them registered.
#include "WindowRegistry.h"

#define REPORT_WINDOW(W)                                                                                     \
    namespace {                                                                                              \
    [[maybe_unused]] const bool W##Registered =                                                              \
        (WindowRegistry::add(QString::fromLatin1(#W), []() -> FormWindow* { return new W(); }), true);       \
    }
