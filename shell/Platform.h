#pragma once
// Small layers over what the desktop offers: the display size and the
// 800×600 switch, the user's short date format, starting another program,
// and the help file. Each can be replaced in tests.
#include <QDate>
#include <QSize>
#include <QString>
#include <optional>

namespace Prompt {
struct FileRequest;
}

namespace Platform {

class Display {
public:
    enum class SwitchResult { Done, RestartNeeded, Failed };
    virtual ~Display() = default;
    virtual QSize screenSize() = 0;
    // Switch to 800×600 for this session (persistent = store it as the setting).
    virtual SwitchResult switchTo800x600(bool persistent) = 0;
    virtual void restartComputer() = 0;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Start a program without waiting; false when it could not start.
    virtual bool start(const QString& program, const QStringList& arguments = {}) = 0;
    // Open a document with the desktop's viewer.
    virtual bool open(const QString& file) = 0;
};

Display& display();
void setDisplay(Display* d); // nullptr: the real one
Launcher& launcher();
void setLauncher(Launcher* l);

// The per-user short date format of this program ("yyyy-MM-dd" after a login).
QString shortDateFormat();
// Keeps a format that equals the wanted one ignoring case; otherwise stores it.
void SetShortDateFormat(const QString& wanted);
// A date as text in the user's short date format.
QString shortDate(const QDate& d);

// The calculator: CALC.EXE in the program folder when present, else one of
// the desktop's calculators; nothing when there is none.
void startCalculator();
// The help file Help.hlp in the current folder, when present.
void showHelp();

// The program's file dialog. It never opens the files it lists (their type
// and icon come from the name alone): closing a handle on the database file
// would drop the locks the database engine holds on it. Without a folder of
// the request's own it starts in the user's home folder, not the program's.
std::optional<QString> chooseFile(const Prompt::FileRequest& request);
}
