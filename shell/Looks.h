#pragma once
// The program's look and language: Qt's own dialogs and standard buttons in
// Chinese, the office's 9-point 宋体 (served by an installed CJK font), and
// the program's icon on every window.
#include <QIcon>
#include <QString>

class QApplication;

namespace Shell {
// The point size the windows' twip layouts were designed for.
inline constexpr int kDesignPointSize = 9;

// Install all of it; the program calls it once at start, window tests may too.
void installLookAndLanguage(QApplication& app);
// The program's icon (a meter with a lightning bolt).
QIcon programIcon();
// The installed family that stands in for 宋体 (empty when none is found).
QString cjkFamily();
}
