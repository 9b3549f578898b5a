#pragma once
// What the tests share: a fresh database per test (SQLite by default,
// PostgreSQL when BRELLIN_TEST_DB=postgres), a scripted prompt service, a
// fake display and launcher, and small helpers to drive windows.
//
// PostgreSQL: the server of PGHOST/PGPORT (local socket by default), database
// BRELLIN_TEST_PG_DATABASE (default brellin_test), user PGUSER; each test gets
// a schema of its own that is dropped afterwards.
#include "Prompt.h"
#include "Platform.h"
#include <QAbstractButton>
#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

class TestDatabase {
public:
    // Registers every table, opens a fresh empty database and makes its
    // folder the program folder.
    TestDatabase();
    ~TestDatabase();
    QString folder() const { return m_dir.path(); }
    QSqlDatabase db() const;
    bool isPostgres() const { return m_pg; }
    // Write system.ini in the program folder.
    void writeSystemIni(const QString& text) const;

private:
    QTemporaryDir m_dir;
    bool m_pg = false;
    QString m_schema;
};

// Answers message boxes from a script and records what was shown.
class ScriptedPrompt : public Prompt::Handler {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;
    // Answers for the next questions, in order. Boxes with only OK need none.
    void answer(Prompt::Answer a) { m_answers << a; }
    void answerInput(const std::optional<QString>& text) { m_inputs << text; }
    QList<Prompt::Message> shown;
    QStringList inputPrompts;
    // A question for which no answer was scripted (answered No / Cancel).
    QStringList unanswered;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    bool saw(const QString& text) const;
    void clear() { shown.clear(); unanswered.clear(); inputPrompts.clear(); }

    Prompt::Answer ask(const Prompt::Message& m) override;
    std::optional<QString> input(const QString& text, const QString& title, const QString& initial) override;

private:
    QList<Prompt::Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
};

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

class EditGrid;
// Click a grid cell (grid coordinates: data rows from 1).
void clickCell(EditGrid* grid, int row, int col);
// Type text into the grid as keystrokes (not into an open editor).
void typeIntoGrid(EditGrid* grid, const QString& text);
// Commit the open cell editor with Enter.
void commitCellEditor(EditGrid* grid, const QString& text);

// Insert a row; values in the order of `columns`.
void insertRow(const QString& table, const QStringList& columns, const QVariantList& values);

// Log in an operator as the login window does: creates the operator with a
// known password hash when missing, fills the session, opens the main window
// and applies the rights. Returns the main window.
class frmMain;
frmMain* loginAs(const QString& name, const QString& role);
// Close every window and forget the main window (between tests).
void closeAllWindows();
