#include "TestSupport.h"
#include "Clock.h"
#include "Database.h"
#include "Password.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include "Startup.h"
#include "EditGrid.h"
#include "frmMain.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStandardPaths>

TestDatabase::TestDatabase()
{
    QStandardPaths::setTestModeEnabled(true);
    Startup::registerEverything();
    resetSession();
    Paths::setProgramFolder(m_dir.path());
    DbConfig c;
    m_pg = qEnvironmentVariable("BRELLIN_TEST_DB").compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0;
    if (m_pg) {
        c.engine = DbConfig::Engine::PostgreSQL;
        c.host = qEnvironmentVariable("PGHOST");
        bool ok = false;
        const int port = qEnvironmentVariable("PGPORT").toInt(&ok);
        if (ok) c.port = port;
        c.database = qEnvironmentVariable("BRELLIN_TEST_PG_DATABASE", QStringLiteral("brellin_test"));
        c.user = qEnvironmentVariable("PGUSER");
        m_schema = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->bounded(1u << 30));
        c.schema = m_schema;
    } else {
        c.file = m_dir.filePath(QStringLiteral("VREX.db"));
    }
    Db::open(c);
    session().ConnectionString = c.description();
}

TestDatabase::~TestDatabase()
{
    if (m_pg && Db::isOpen()) {
        try {
            Sql::exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Sql::quoted(m_schema)));
        } catch (const DbError&) {
        }
    }
    Db::close();
    Clock::reset();
}

QSqlDatabase TestDatabase::db() const { return Db::connection(); }

void TestDatabase::writeSystemIni(const QString& text) const
{
    QFile f(m_dir.filePath(QStringLiteral("system.ini")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
}

ScriptedPrompt::ScriptedPrompt() { Prompt::setHandler(this); }
ScriptedPrompt::~ScriptedPrompt() { Prompt::setHandler(nullptr); }

bool ScriptedPrompt::saw(const QString& text) const
{
    for (const Prompt::Message& m : shown)
        if (m.text == text) return true;
    return false;
}

Prompt::Answer ScriptedPrompt::ask(const Prompt::Message& m)
{
    shown << m;
    if (m.buttons == Prompt::Buttons::Ok) {
        if (!m_answers.isEmpty() && m_answers.first() == Prompt::Answer::Ok) m_answers.removeFirst();
        return Prompt::Answer::Ok;
    }
    if (!m_answers.isEmpty()) return m_answers.takeFirst();
    unanswered << m.text;
    return m.buttons == Prompt::Buttons::YesNo || m.buttons == Prompt::Buttons::YesNoCancel ? Prompt::Answer::No
                                                                                            : Prompt::Answer::Cancel;
}

std::optional<QString> ScriptedPrompt::input(const QString& text, const QString&, const QString&)
{
    inputPrompts << text;
    if (m_inputs.isEmpty()) return std::nullopt;
    return m_inputs.takeFirst();
}

FakeDisplay::FakeDisplay() { Platform::setDisplay(this); }
FakeDisplay::~FakeDisplay() { Platform::setDisplay(nullptr); }
FakeLauncher::FakeLauncher() { Platform::setLauncher(this); }
FakeLauncher::~FakeLauncher() { Platform::setLauncher(nullptr); }

EndProgramSpy::EndProgramSpy()
{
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
    e->setFocus();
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
    const QModelIndex idx = grid->model()->index(row - 1, col);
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

void insertRow(const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList q, m;
    for (const QString& c : columns) {
        q << Sql::quoted(c);
        m << QStringLiteral("?");
    }
    Sql::exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, q.join(u','), m.join(u',')), values);
}

frmMain* loginAs(const QString& name, const QString& role)
{
    static const QString knownHash = Password::hash(QStringLiteral("pw"));
    if (!Sql::exists(QStringLiteral("select 1 from czy where 名称=?"), {name}))
        insertRow(QStringLiteral("czy"), {"名称", "密码", "角色"}, {name, knownHash, role});
    Session& s = session();
    s.OperatorName = name;
    s.OperatorRole = role;
    s.OperatorPassword = knownHash;
    QSqlQuery q = Sql::run(QStringLiteral("select 供电所名称, 营业期 from zd_gds"));
    if (q.next()) {
        s.SupplyOfficeName = q.value(0).toString();
        s.BusinessPeriod = q.value(1).toString();
    } else {
        s.SupplyOfficeName.clear();
        s.BusinessPeriod = QStringLiteral("190001");
    }
    frmMain* main = frmMain::instance();
    ApplyOperatorRights(main, role);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session().CurrentChildForm = nullptr;
}
