// Backup and restore as the administrator uses them, and what they must
// never do to the database in use: the file dialogs leave the engine's locks
// alone, a restore is logged and keeps the log, and a refused copy is told
// and changes nothing. What a restore takes from a copy: tst_restore.
#include "Backup.h"
#include "Startup.h"
#include "BackupLog.h"
#include "Clock.h"
#include "Database.h"
#include "Dialect.h"
#include "OperationLog.h"
#include "FormWindow.h"
#include "MessageBoxes.h"
#include "Prompt.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QFileSystemModel>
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

class tst_backupwindows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialogLeavesTheDatabaseLocked();
    void idleWorkstationIsSeen();
    void startDuringARestoreSaysSoAndStops();
    void restoreIsLoggedAndKeepsTheLog();
    void refusedCopyIsToldAndChangesNothing();
    void backupNamesTheLogMustHold_data();
    void backupNamesTheLogMustHold();

private:
    FormWindow* open(const QString& name);
    QString backup(const QString& day);
    // The copy of `day` listed in the backup log, chosen in 数据恢复 and
    // confirmed; the window's last message once it is done.
    QString restoreInWindow(const QString& day);
    Backup::Outcome restore(const QString& file);
    frmMain* m_main = nullptr;
};

void tst_backupwindows::init()
{
    startCase(QDateTime(QDate(2024, 3, 8), QTime(9, 30)));
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关所", "202403"});
    m_main = loginAs("管理员", "g");
}

void tst_backupwindows::cleanup()
{
    endCase();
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
        // The listing of the program folder, its icons and types, as the
        // dialog's file model reports it done.
        auto* files = d->findChild<QFileSystemModel*>();
        QSignalSpy listed(files, &QFileSystemModel::directoryLoaded);
        d->setDirectory(Paths::programFolder());
        const QString folder = QDir(Paths::programFolder()).absolutePath();
        const auto done = [&] {
            for (const QList<QVariant>& signal : listed)
                if (QDir(signal.value(0).toString()).absolutePath() == folder) return true;
            return false;
        };
        while (!done() && listed.wait(60000)) {
        }
        browsed = done();
        d->reject();
    });
    poke.start(50);
    click(b, "cmdOk");
    QVERIFY(browsed);
    Clock::advance(1000); // the window's step, once a second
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

QString tst_backupwindows::backup(const QString& day)
{
    const QString folder = QDir(m_db->folder()).filePath("bak");
    QDir().mkpath(folder);
    const QString file = Backup::copyFile(Db::config(), folder, day);
    const Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
    if (!o.ok) qWarning("backup failed: %s %s", qPrintable(o.reason), qPrintable(o.detail));
    return file;
}

QString tst_backupwindows::restoreInWindow(const QString& day)
{
    BackupLog log(BackupLog::defaultFile());
    log.add(day, "管理员", QDir(m_db->folder()).filePath("bak") + "/", true);
    if (!log.save()) qWarning("the backup log was not written");
    FormWindow* r = open("frmdbhf");
    auto* list = child<QTreeWidget>(r, "ListView1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    m_prompt->answer(Prompt::Answer::Yes);
    click(r, "cmdOk");
    const int asked = int(m_prompt->shown.size());
    Clock::advance(1000); // the window's step, once a second
    if (m_prompt->shown.size() <= asked) qWarning("the restore said nothing");
    return m_prompt->lastText();
}

Backup::Outcome tst_backupwindows::restore(const QString& file)
{
    return Backup::restore(m_db->db(), Db::config(), file, Backup::safetyFile(Db::config(), Clock::now()));
}

void tst_backupwindows::idleWorkstationIsSeen()
{
    insertRow("zgb", {"职工名称"}, {"现在"});
    const QString file = backup("20240301");
    Sql::exec("update zgb set 职工名称='之后'");
    {
        // Started, logged in, a window open, doing nothing.
        Backup::WorkstationPresence otherProgram(Db::config());
        OtherWorkstation other;
        GetScalar(other.db(), "select count(*) from czy");
        const Backup::Outcome o = restore(file);
        QVERIFY(!o.ok);
        QCOMPARE(o.reason, Backup::kOthersConnected);
        QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("之后"));
    }
    const Backup::Outcome o = restore(file);
    QVERIFY2(o.ok, qPrintable(o.reason + o.detail));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("现在"));
}

// A program started while a restore holds the workstations' mark gets no
// mark of its own: it says so and does not go on. Started after the
// restore, it holds its mark, and another program's restore waits for it.
void tst_backupwindows::startDuringARestoreSaysSoAndStops()
{
    {
        Backup::AloneOnDatabase restoring(Db::config()); // as a restore holds it while it runs
        QVERIFY(restoring.ok());
        QVERIFY(!Startup::markRunning(Db::config()));
        QCOMPARE(m_prompt->lastText(), Startup::kCannotMarkRunning);
        QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Critical);
    }
    m_prompt->clear();
    QVERIFY(Startup::markRunning(Db::config()));
    QVERIFY(m_prompt->shown.isEmpty());
    // Another program on the database: a restore of its own finds this one.
    const QString file = backup("20240301");
    Backup::WorkstationPresence otherProgram(Db::config());
    QVERIFY(otherProgram.held());
    QVERIFY(!Backup::AloneOnDatabase(Db::config()).ok());
    Sql::exec("update zgb set 职工名称='之后'");
    const Backup::Outcome o = restore(file);
    QVERIFY(!o.ok);
    QCOMPARE(o.reason, Backup::kOthersConnected);
}

void tst_backupwindows::restoreIsLoggedAndKeepsTheLog()
{
    insertRow("zgb", {"职工名称"}, {"备份前"});
    backup("20240301");
    // Made after the backup: a closed year's table, a row, a log row.
    Sql::exec("CREATE TABLE dbdf2023 (电表编号 text, 营业期 text)");
    Sql::exec("update zgb set 职工名称='备份后'");
    OperationLog::record(m_db->db(), "备份后");
    QCOMPARE(restoreInWindow("20240301"), QString("恢复完毕，请退出"));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("备份前"));
    QVERIFY(!Dialect::tableExists(m_db->db(), "dbdf2023"));
    // The log keeps what was written since the backup, the opening of the
    // window among it, and the restore.
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 = '备份后'").toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 = '数据恢复'").toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 like '数据恢复：%' and 操作员名='管理员'").toInt(), 1);
}

void tst_backupwindows::refusedCopyIsToldAndChangesNothing()
{
    // While no operator is an administrator, no copy is made: it would
    // not restore.
    Sql::exec("update czy set 角色='c'");
    insertRow("zgb", {"职工名称"}, {"备份前"});
    const QString folder = QDir(m_db->folder()).filePath("bak");
    QDir().mkpath(folder);
    const QString file = Backup::copyFile(Db::config(), folder, "20240301");
    const Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
    QVERIFY(!o.ok);
    QVERIFY2(o.detail.contains("没有管理员"), qPrintable(o.detail));
    QVERIFY(!QFile::exists(file));
    // A copy made, then damaged.
    Sql::exec("update czy set 角色='g' where 名称='管理员'");
    backup("20240301");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }
    Sql::exec("update zgb set 职工名称='备份后'");
    QVERIFY(restoreInWindow("20240301").contains("已损坏"));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("备份后"));
    QCOMPARE(GetScalar("select 角色 from czy where 名称='管理员'").toString(), QString("g"));
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 like '数据恢复：%'").toInt(), 0);
    // The window offers the list again.
    auto* r = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    QVERIFY(child<QTreeWidget>(r, "ListView1")->isVisible());
    QVERIFY(child<QPushButton>(r, "cmdOk")->isEnabled());
}

void tst_backupwindows::backupNamesTheLogMustHold_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("taken");
    QTest::newRow("chinese folder") << "备份一" << true;
    QTest::newRow("folder outside GBK") << QString("備份") + QChar(0x0E01) << false;
    QTest::newRow("TAB in folder") << "a\tb" << false;
    QTest::newRow("quote in folder") << "a\"b" << false;
}

void tst_backupwindows::backupNamesTheLogMustHold()
{
    QFETCH(QString, folder);
    QFETCH(bool, taken);
    const QString path = QDir(m_db->folder()).filePath(folder);
    QVERIFY(QDir().mkpath(path));
    FormWindow* b = open("frmdbbf");
    m_prompt->answerFile(path + "/vrex");
    click(b, "cmdOk");
    if (taken) {
        Clock::advance(1000); // the window's step, once a second
        QVERIFY(m_prompt->saw("备份完毕，请退出"));
        BackupLog log(BackupLog::defaultFile());
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records()[0].path.trimmed(), QDir::toNativeSeparators(path + "/"));
        QCOMPARE(log.records()[0].user.trimmed(), QString("管理员"));
        QVERIFY(Sql::exists("select 1 from czrz where 操作内容 like '数据备份：%' and 操作员名='管理员'"));
    } else {
        QVERIFY(m_prompt->lastText().contains("备份记录不能保存的字符"));
        Clock::advance(1000);
        QVERIFY(!QFile::exists(BackupLog::defaultFile()));
        QVERIFY(QDir(path).entryList(QDir::Files).isEmpty());
    }
}

QTEST_MAIN(tst_backupwindows)
#include "tst_backupwindows.moc"
