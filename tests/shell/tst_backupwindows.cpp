// Backup and restore as the administrator uses them, and what they must
// never do to the database in use: the file dialogs leave the engine's locks
// alone, and a restore takes only a checked copy of this system.
#include "Backup.h"
#include "BackupLog.h"
#include "Clock.h"
#include "Communal.h"
#include "Database.h"
#include "FormWindow.h"
#include "MessageBoxes.h"
#include "Prompt.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Whether this process holds a lock on the file, asked by a child process:
// opening and closing the file here would itself drop the locks.
bool locked(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

class tst_backupwindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialogLeavesTheDatabaseLocked();

private:
    FormWindow* open(const QString& name);
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    frmMain* m_main = nullptr;
};

void tst_backupwindows::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    Clock::set(QDateTime(QDate(2024, 3, 8), QTime(9, 30)));
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关所", "202403"});
    m_main = loginAs("管理员", "g");
}

void tst_backupwindows::cleanup()
{
    closeAllWindows();
    m_prompt.reset();
    m_db.reset();
}

FormWindow* tst_backupwindows::open(const QString& name)
{
    m_main->openWindow(name);
    QApplication::processEvents();
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (!w || w->objectName() != name) qWarning("window %s did not open", qPrintable(name));
    return w;
}

void tst_backupwindows::dialogLeavesTheDatabaseLocked()
{
    if (m_db->isPostgres()) QSKIP("the server keeps its own files");
    const QString file = Db::config().file;
    GetScalar("select count(*) from czy");
    QVERIFY(locked(file));
    FormWindow* b = open("frmdbbf");
    // The real dialog, browsed into the program folder and cancelled.
    m_prompt.reset();
    Prompt::installMessageBoxes();
    bool browsed = false;
    QTimer poke;
    connect(&poke, &QTimer::timeout, this, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        poke.stop();
        d->setViewMode(QFileDialog::Detail);
        d->setDirectory(Paths::programFolder());
        QTest::qWait(1500); // the listing, its icons and types
        browsed = true;
        d->reject();
    });
    poke.start(50);
    click(b, "cmdOk");
    QTRY_VERIFY(browsed);
    QTest::qWait(1200);
    QVERIFY(locked(file));
    QVERIFY(!QFile::exists(BackupLog::defaultFile())); // cancelled: no backup
    // Another program that leaves now must find this one still there, and
    // keep the write-ahead log that this one still uses.
    Sql::exec("insert into czy (名称, 角色) values ('甲', 'c')");
    {
        QSqlDatabase other = m_db->openAnother("leaving program");
        GetScalar(other, "select count(*) from czy");
        other.close();
    }
    QSqlDatabase::removeDatabase("leaving program");
    QVERIFY(QFile::exists(file + "-wal"));
    QCOMPARE(GetScalar("select count(*) from czy where 名称='甲'").toInt(), 1);
}

QTEST_MAIN(tst_backupwindows)
#include "tst_backupwindows.moc"
