/*
 * Drives the program's windows with simulated mouse and key events and swaps machine-facing
 * services for test doubles. The doubles register themselves in global hooks when constructed and
 * clear them when destroyed, so their lifetime decides what the program talks to. A case runs from
 * startCase to endCase; in between, loginAs starts a session and shows the main window, openWindow
 * brings up a child window, and the click and typing helpers work on it. Failed lookups are
 * reported through QTest::qFail, which does not stop the calling test.
 */
#include "TestSupport.h"
#include "ShellTables.h"
#include "Password.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include "Startup.h"
#include "EditGrid.h"
#include "frmMain.h"
#include "FormWindow.h"
#include "Clock.h"
#include "Printing.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

// The platform gets a plain pointer to this object, so the destructor must clear it. It clears to
// null rather than to an earlier display, so keep one instance alive at a time.
FakeDisplay::FakeDisplay() { Platform::setDisplay(this); }
FakeDisplay::~FakeDisplay() { Platform::setDisplay(nullptr); }
FakeLauncher::FakeLauncher() { Platform::setLauncher(this); }
FakeLauncher::~FakeLauncher() { Platform::setLauncher(nullptr); }

EndProgramSpy::EndProgramSpy()
{
    // The hook captures this, so it must be emptied before the spy goes; the destructor does that.
    Shell::setEndProgramHook([this] { ++calls; });
}
EndProgramSpy::~EndProgramSpy() { Shell::setEndProgramHook({}); }

void click(QObject* parent, const QString& name)
{
    auto* b = parent->findChild<QAbstractButton*>(name);
    if (!b) {
        QTest::qFail(qPrintable(QStringLiteral("no button %1").arg(name)), __FILE__, __LINE__);
        return;
    }
    QTest::mouseClick(b, Qt::LeftButton);
}

void typeInto(QObject* parent, const QString& name, const QString& text)
{
    auto* e = parent->findChild<QLineEdit*>(name);
    if (!e) {
        QTest::qFail(qPrintable(QStringLiteral("no text box %1").arg(name)), __FILE__, __LINE__);
        return;
    }
    typeInto(e, text);
}

void typeInto(QLineEdit* e, const QString& text)
{
    e->setFocus();
    // Selecting everything first makes the single Delete empty the box, so an empty text leaves it
    // blank.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(e, c.toLatin1());
            continue;
        }
        // Chinese characters arrive as key events that carry only their text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
        QApplication::sendEvent(e, &release);
    }
}

void clickCell(EditGrid* grid, int row, int col)
{
    // Grid row 1 is model row 0, while the column is passed on unshifted.
    const QModelIndex idx = grid->model()->index(row - 1, col);
    // visualRect is in viewport coordinates, so the cell must be scrolled into view before its
    // centre can be clicked.
    grid->scrollTo(idx);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(idx).center());
}

void typeIntoGrid(EditGrid* grid, const QString& text)
{
    grid->setFocus();
    QTest::keyClicks(grid, text);
}

void commitCellEditor(EditGrid* grid, const QString& text)
{
    auto* editor = qobject_cast<QLineEdit*>(grid->cellEditor());
    if (!editor) {
        QTest::qFail("no cell editor is open", __FILE__, __LINE__);
        return;
    }
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid->isEditing()); // the commit is queued by the view
}


void registerProgram() { Startup::registerEverything(); }

frmMain* loginAs(const QString& name, const QString& role)
{
    registerProgram();
    // Hashed once per test run and reused for each operator created here; an operator already in
    // the table keeps its password.
    static const QString knownHash = Password::hash(QStringLiteral("pw"));
    if (!Sql::exists(QStringLiteral("select 1 from czy where 名称=?"), {name}))
        insertRow<schema::OperatorAccounts>({{schema::OperatorAccounts::name, name},
                                             {schema::OperatorAccounts::password, knownHash},
                                             {schema::OperatorAccounts::role, role}});
    else
        Sql::exec(QStringLiteral("update czy set 角色=? where 名称=?"), {role, name});
    // The session must exist before the rights are applied, because the role is read back from it.
    if (!startSession(Sql::db(), name)) {
        QTest::qFail("the operator cannot start a session", __FILE__, __LINE__);
        return nullptr;
    }
    frmMain* main = frmMain::instance();
    ApplyOperatorRights(main, session().OperatorRole);
    main->show();
    return main;
}

void closeAllWindows()
{
    frmMain::destroyInstance();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->close();
        w->deleteLater();
    }
    // deleteLater only posts an event; sending those events here destroys the windows now, without
    // waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Shell::currentChildForm() = nullptr;
}

void WindowTest::startCase(const QDateTime& now, WindowTestNeeds with)
{
    startCase(with);
    Clock::set(now);
    Clock::setServerToday(now.date());
}

void WindowTest::startCase(WindowTestNeeds with)
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    if (with.display) {
        m_display = std::make_unique<FakeDisplay>();
        m_end = std::make_unique<EndProgramSpy>();
    }
    if (with.printer) {
        m_out = std::make_unique<QTemporaryDir>();
        m_printer = std::make_unique<PdfPrinterService>(m_out->path());
        // The service is handed over as a raw pointer while m_printer keeps ownership, so endCase
        // withdraws it before destroying the printer.
        Printing::setService(m_printer.get());
    }
}

void WindowTest::endCase()
{
    // Windows go first, while the database, prompt and printer they may use still exist.
    closeAllWindows();
    if (m_printer) Printing::setService(nullptr);
    m_printer.reset();
    m_out.reset();
    m_end.reset();
    m_display.reset();
    m_prompt.reset();
    m_db.reset();
}

QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    // A failed run gives a marker text instead of an error, so a comparison in the test shows the
    // cause.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return QStringLiteral("pdftotext failed");
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

QWidget* openWindow(const QString& name)
{
    frmMain::instance()->openWindow(name);
    QWidget* w = Shell::currentChildForm().data();
    // A mismatch only warns: the caller may get null or whichever window was current before.
    if (!w || w->objectName() != name) qWarning("window %s did not open", qPrintable(name));
    return w;
}

FormWindow* openAsAdmin(const QString& name, ScriptedPrompt& prompt)
{
    loginAs(QStringLiteral("admin"), QStringLiteral("g"));
    prompt.clear();
    // Null when the window that came up is not a FormWindow.
    return qobject_cast<FormWindow*>(openWindow(name));
}

SlowPrinter::SlowPrinter(const QString& folder, const TestDatabase& test, std::function<void(QSqlDatabase)> meanwhile)
    : PdfPrinterService(folder), m_test(test), m_meanwhile(std::move(meanwhile))
{
}

SlowPrinter::~SlowPrinter() { finish(); }

void SlowPrinter::hold()
{
    // Only the first hand-off counts: a three-page job holds at its first newPage, a one-page job
    // at endDocument.
    if (held) return;
    held = true;
    m_other = std::make_unique<WorkstationThread>(m_test, m_meanwhile);
    m_other->untilWaitingOrDone();
    // The wait ends on either outcome, so work not yet done at this point is waiting for a lock.
    otherWaited = !m_other->isDone();
}

bool SlowPrinter::newPage(QPrinter& printer)
{
    hold();
    return PdfPrinterService::newPage(printer);
}

bool SlowPrinter::endDocument(QPainter& painter, QPrinter& printer)
{
    hold();
    return PdfPrinterService::endDocument(painter, printer);
}

// Empty too when the printer was never reached, as no other workstation was started.
QString SlowPrinter::finish() { return m_other ? m_other->finish() : QString(); }
