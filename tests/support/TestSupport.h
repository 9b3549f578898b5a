#pragma once
// What the window tests share besides the database: a fake display and
// launcher, and small helpers to drive windows.
#include "CoreTestSupport.h"
#include "Platform.h"
#include "Printing.h"
#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

class FakeDisplay : public Platform::Display {
public:
    FakeDisplay();
    ~FakeDisplay() override;
    QSize size{800, 600};
    SwitchResult result = SwitchResult::Done;
    int switches = 0;
    bool restarted = false;
    QSize screenSize() override { return size; }
    SwitchResult switchTo800x600(bool) override
    {
        ++switches;
        return result;
    }
    void restartComputer() override { restarted = true; }
};

class FakeLauncher : public Platform::Launcher {
public:
    FakeLauncher();
    ~FakeLauncher() override;
    QStringList started, opened;
    bool start(const QString& program, const QStringList&) override
    {
        started << program;
        return true;
    }
    bool open(const QString& file) override
    {
        opened << file;
        return true;
    }
};

// Replace "end the program" with a flag.
class EndProgramSpy {
public:
    EndProgramSpy();
    ~EndProgramSpy();
    int calls = 0;
};

template <typename T = QWidget>
T* child(QObject* parent, const QString& name)
{
    T* w = parent->findChild<T*>(name);
    if (!w) qWarning("no child %s", qPrintable(name));
    return w;
}

// Click a button found by its objectName.
void click(QObject* parent, const QString& name);
// Replace the text of a line edit as a user types it.
void typeInto(QObject* parent, const QString& name, const QString& text);
void typeInto(QLineEdit* box, const QString& text);

class EditGrid;
// Click a grid cell (grid coordinates: data rows from 1).
void clickCell(EditGrid* grid, int row, int col);
// Type text into the grid as keystrokes (not into an open editor).
void typeIntoGrid(EditGrid* grid, const QString& text);
// Commit the open cell editor with Enter.
void commitCellEditor(EditGrid* grid, const QString& text);


// The windows of the menus, the tables, and how re-login shows the login
// window (loginAs does it; a test that opens the login window first calls it).
void registerProgram();

// Log in an operator as the login window does: creates the operator (password
// "pw") when missing or gives it the role, starts the session (startSession),
// opens the main window and applies the rights. Returns the main window.
class frmMain;
frmMain* loginAs(const QString& name, const QString& role);
// Open a window of the window table as the menus open it; the window that
// came up (a warning names the window that did not).
QWidget* openWindow(const QString& name);
// Log in as the administrator, forget the main window's period warning the
// prompt was shown, and open the window.
class FormWindow;
class ScriptedPrompt;
FormWindow* openAsAdmin(const QString& name, ScriptedPrompt& prompt);
// Close every window and forget the main window (between tests).
void closeAllWindows();

// What a window test case needs besides the database, the prompt and the clock.
struct WindowTestNeeds {
    bool printer = false; // a PDF printer service writing into m_out
    bool display = false; // a fake display and the end-of-program spy
};

// The surroundings of a window test, made fresh for every case. A test class
// derives from it, calls startCase() in init() and endCase() in cleanup(),
// and uses the members in its cases.
class WindowTest : public QObject {
protected:
    // A fresh database, the scripted prompt, the clock at `now` (the
    // database server's date that day too, Clock::setServerToday), and what
    // `with` asks for.
    void startCase(const QDateTime& now, WindowTestNeeds with = {});
    // The same with the clock left as it stands.
    void startCase(WindowTestNeeds with = {});
    // Closes every window, then takes back what startCase set up, the last
    // first (the prompt checks that every scripted answer was used).
    void endCase();

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<FakeDisplay> m_display;
    std::unique_ptr<EndProgramSpy> m_end;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<PdfPrinterService> m_printer;
};

// A printer whose first hand-off of a page to the spooler (a new page, or
// the end of the job) is held until another workstation's work, started
// there on a second connection, is done or waits for a lock. A job that
// kept a lock while its printer worked would make the other wait: the
// printer then notes it and lets the job go on, so that nothing hangs.
class SlowPrinter : public PdfPrinterService {
public:
    SlowPrinter(const QString& folder, const TestDatabase& test, std::function<void(QSqlDatabase)> meanwhile);
    ~SlowPrinter() override;
    bool newPage(QPrinter& printer) override;
    bool endDocument(QPainter& painter, QPrinter& printer) override;
    // After the job: waits for the other workstation's work to end and
    // gives the DbError it ended with (empty when it ran through).
    QString finish();
    bool held = false;        // the printer was reached and held
    bool otherWaited = false; // the other workstation waited for a lock meanwhile

private:
    void hold();
    const TestDatabase& m_test;
    std::function<void(QSqlDatabase)> m_meanwhile;
    std::unique_ptr<WorkstationThread> m_other;
};

// The text of a printed PDF file (pdftotext), without blanks and line breaks.
QString pdfText(const QString& file);
