// The rules under the administration windows: operators and passwords, the
// backup log, backup and restore on the engine in use, the clock face.
#include "Backup.h"
#include "BackupLog.h"
#include "ClockFace.h"
#include "Clock.h"
#include "CoreTestSupport.h"
#include "DbErrors.h"
#include "OperatorAdmin.h"
#include "Password.h"
#include <QRegularExpression>
#include "Rights.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QtMath>

using OperatorAdmin::PasswordChange;

class tst_admin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Operators
    void passwordChange_data();
    void passwordChange();
    void passwordChangedElsewhereIsCheckedAgainstTheStoredHash();
    void passwordLimits();
    void storedHashNeverSetsTheCostOfACheck_data();
    void storedHashNeverSetsTheCostOfACheck();
    void deletingOperators();
    void lastAdministratorWhenAnotherWorkstationDeletedOne();
    void renamedOperatorIsStillHimself();
    void newOperatorNames();
    void newWindowOnAnUpgradedDatabase();

    // Backup log
    void logLineLayout();
    void logFileIsGbkWithCrLfAndCreatedAtFirstSave();
    void longValuesAreNeverCut();
    void handWrittenLines_data();
    void handWrittenLines();
    void unwritableLogKeepsItsFile();

    // Backup and restore
    void backupCopyOpensWithTheSameRows();
    void backupIntoAnUnwritableFolderFails();
    void restoreBringsTheCopyBackAfterASafetyCopy();
    void restoreRefusedWhileAnotherWorkstationIsConnected();
    void restoreRefusesABrokenCopy();

    // Clock
    void clockHands_data();
    void clockHands();
    void weekdayNames();

private:
    int count(const QString& table, QSqlDatabase db = Sql::db());
    qint64 number(const QString& name) { return GetScalar("select 编号 from czy where 名称=?", {name}).toLongLong(); }
    // The file of the day's copy in the folder bak of the test, and that copy taken.
    QString copyPath();
    QString backedUp();
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void tst_admin::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
}

void tst_admin::cleanup()
{
    m_prompt.reset();
    m_db.reset();
}

int tst_admin::count(const QString& table, QSqlDatabase db)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select count(*) from ") + table);
    return q.next() ? q.value(0).toInt() : -1;
}

QString tst_admin::copyPath()
{
    const QString folder = QDir(m_db->folder()).filePath("bak");
    QDir().mkpath(folder);
    return Backup::copyFile(Db::config(), folder, "20240308");
}

QString tst_admin::backedUp()
{
    const QString file = copyPath();
    const Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
    if (!o.ok) qWarning("backup failed: %s %s", qPrintable(o.reason), qPrintable(o.detail));
    return file;
}

void tst_admin::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("outcome");
    QTest::newRow("changed") << "old" << "new" << "new" << int(PasswordChange::Changed);
    QTest::newRow("wrong old") << "olx" << "new" << "new" << int(PasswordChange::WrongOldPassword);
    QTest::newRow("blanks around the old") << " old " << "new" << "new" << int(PasswordChange::WrongOldPassword);
    QTest::newRow("differing new") << "old" << "new" << "neu" << int(PasswordChange::Mismatch);
    QTest::newRow("empty new") << "old" << "" << "" << int(PasswordChange::EmptyNewPassword);
    QTest::newRow("three blanks") << "old" << "   " << "   " << int(PasswordChange::BlankNewPassword);
    QTest::newRow("wide blanks") << "old" << "\u3000\u3000" << "\u3000\u3000" << int(PasswordChange::BlankNewPassword);
    QTest::newRow("blanks around a word") << "old" << " a " << " a " << int(PasswordChange::Changed);
    const QString longest(Password::kMaxLength, u'密');
    QTest::newRow("the longest") << "old" << longest << longest << int(PasswordChange::Changed);
    QTest::newRow("one longer") << "old" << longest + u'x' << longest + u'x' << int(PasswordChange::TooLongNewPassword);
    const QString huge(1000000, u'x');
    QTest::newRow("a million characters") << "old" << huge << huge << int(PasswordChange::TooLongNewPassword);
}

void tst_admin::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(int, outcome);
    const QString before = Password::hash("old");
    insertRow("czy", {"名称", "密码", "角色"}, {"张三", before, "c"});
    const auto r = OperatorAdmin::changePassword(m_db->db(), number("张三"), oldPassword, newPassword, confirmation);
    QCOMPARE(int(r.outcome), outcome);
    const QString stored = GetScalar("select 密码 from czy where 名称=?", {"张三"}).toString();
    if (r.outcome == PasswordChange::Changed) {
        QCOMPARE(stored, r.newHash);
        QVERIFY(Password::verify(stored, newPassword));
        QVERIFY(!Password::verify(stored, "old"));
    } else {
        QCOMPARE(stored, before);
    }
}

void tst_admin::passwordChangedElsewhereIsCheckedAgainstTheStoredHash()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"张三", Password::hash("old"), "c"});
    const qint64 zhang = number("张三");
    OtherWorkstation other;
    Sql::exec(other.db(), "update czy set 密码=? where 名称=?", {Password::hash("theirs"), "张三"});
    // The password this session logged in with is no longer the stored one.
    QCOMPARE(OperatorAdmin::changePassword(m_db->db(), zhang, "old", "mine", "mine").outcome,
             PasswordChange::WrongOldPassword);
    QCOMPARE(OperatorAdmin::changePassword(m_db->db(), zhang, "theirs", "mine", "mine").outcome, PasswordChange::Changed);
    // Twice in a row: the second change is checked against the first one's password.
    QCOMPARE(OperatorAdmin::changePassword(m_db->db(), zhang, "theirs", "x", "x").outcome, PasswordChange::WrongOldPassword);
    QCOMPARE(OperatorAdmin::changePassword(m_db->db(), zhang, "mine", "x", "x").outcome, PasswordChange::Changed);
    // An operator removed meanwhile has nothing to change.
    Sql::exec(other.db(), "delete from czy where 名称=?", {"张三"});
    QCOMPARE(OperatorAdmin::changePassword(m_db->db(), zhang, "x", "y", "y").outcome, PasswordChange::WrongOldPassword);
}

void tst_admin::storedHashNeverSetsTheCostOfACheck_data()
{
    QTest::addColumn<QString>("parameters"); // in place of the program's own ("" keeps them)
    QTest::addColumn<bool>("exceeded");
    QTest::newRow("the program's own") << "" << false;
    QTest::newRow("fewer passes and less memory") << "$argon2id$v=19$m=8,t=1,p=1$" << false;
    QTest::newRow("no version") << "$argon2id$m=65536,t=2,p=1$" << false;
    QTest::newRow("one pass more") << "$argon2id$v=19$m=65536,t=3,p=1$" << true;
    QTest::newRow("passes without end") << "$argon2id$v=19$m=65536,t=4294967295,p=1$" << true;
    QTest::newRow("one KiB more") << "$argon2id$v=19$m=65537,t=2,p=1$" << true;
    QTest::newRow("memory without end") << "$argon2id$v=19$m=4294967295,t=2,p=1$" << true;
    QTest::newRow("more lanes") << "$argon2id$v=19$m=65536,t=2,p=4$" << true;
    QTest::newRow("figures too long to read") << "$argon2id$v=19$m=000000000065536,t=2,p=1$" << true;
    QTest::newRow("another Argon2") << "$argon2i$v=19$m=65536,t=2,p=1$" << true;
}

// The cost of a check is the program's: a stored hash asking more passes,
// memory or lanes is never checked (it matches nothing, at once), and the
// program's own hashes are checked as always.
void tst_admin::storedHashNeverSetsTheCostOfACheck()
{
    QFETCH(QString, parameters);
    QFETCH(bool, exceeded);
    QString stored = Password::hash("pw");
    if (!parameters.isEmpty()) stored.replace(QRegularExpression("^\\$argon2id\\$v=19\\$m=65536,t=2,p=1\\$"), parameters);
    QCOMPARE(Password::costExceeded(stored), exceeded);
    if (exceeded) QVERIFY(!Password::verify(stored, "pw")); // returns: the check was not made
    else if (parameters.isEmpty()) QVERIFY(Password::verify(stored, "pw"));
    // A text that is no hash costs nothing and matches nothing.
    QVERIFY(!Password::costExceeded("h"));
    QVERIFY(!Password::costExceeded(""));
}

// A new password is not blanks only and at most kMaxLength characters; a
// check hashes at most kMaxCheckedLength, so that a password stored before
// the limit still logs in and no typed text makes a check slower.
void tst_admin::passwordLimits()
{
    QCOMPARE(Password::refusal(""), QString("密码不能为空！"));
    QCOMPARE(Password::refusal("   "), QString("密码不能全是空格！"));
    QCOMPARE(Password::refusal("\t\u3000 "), QString("密码不能全是空格！"));
    QCOMPARE(Password::refusal(" a "), QString());
    QCOMPARE(Password::refusal(QString(Password::kMaxLength, u'x')), QString());
    QCOMPARE(Password::refusal(QString(Password::kMaxLength + 1, u'x')), QString("密码不能超过64个字符！"));
    const QString older(70, u'p');
    QVERIFY(Password::verify(Password::hash(older), older));
    const QString longest(Password::kMaxCheckedLength, u'q');
    QVERIFY(Password::verify(Password::hash(longest), longest));
    const QString beyond = longest + u'q';
    QVERIFY(!Password::verify(Password::hash(beyond), beyond)); // never hashed to be compared
    QVERIFY(!Password::verify(Password::hash(older), QString(1000000, u'p')));
}

void tst_admin::deletingOperators()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"管理甲", "h", "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"管理乙", "h", "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"抄表丙", "h", "c"});
    const qint64 jia = number("管理甲");
    auto refused = [&](const QString& name, qint64 loggedIn) -> QString {
        try {
            OperatorAdmin::deleteOperator(m_db->db(), number(name), name, loggedIn);
        } catch (const SaveRefused& e) {
            return e.message();
        }
        return {};
    };
    QCOMPARE(refused("管理甲", jia), OperatorAdmin::kDeleteLoggedIn);
    QCOMPARE(refused("抄表丙", jia), QString());
    QCOMPARE(refused("管理乙", jia), QString());
    QCOMPARE(count("czy"), 1);
    // The one left is the last administrator (whoever is logged in).
    QCOMPARE(refused("管理甲", jia + 100), OperatorAdmin::kDeleteLastAdministrator);
    QCOMPARE(count("czy"), 1);
}

void tst_admin::lastAdministratorWhenAnotherWorkstationDeletedOne()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"管理甲", "h", "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"管理乙", "h", "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"管理丙", "h", "g"});
    const qint64 jia = number("管理甲"), yi = number("管理乙"), bing = number("管理丙");
    // This workstation's grid still shows three administrators; the other
    // workstation deletes one of the two that this one does not delete.
    OtherWorkstation other;
    OperatorAdmin::deleteOperator(other.db(), yi, "管理乙", bing);
    OperatorAdmin::deleteOperator(m_db->db(), jia, "管理甲", bing);
    QVERIFY_THROWS_EXCEPTION(SaveRefused, OperatorAdmin::deleteOperator(other.db(), bing, "管理丙", 0));
    QCOMPARE(GetScalar("select 名称 from czy where 角色='g'").toString(), QString("管理丙"));
}

// Operators are told apart by their numbers: renamed on another
// workstation, the logged-in operator still cannot delete himself, his
// password change still finds him, and a stale name in the editor reaches
// neither him nor the operator who took that name since.
void tst_admin::renamedOperatorIsStillHimself()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"管理甲", Password::hash("pw"), "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"管理乙", "h", "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"抄表丙", "h", "c"});
    const qint64 me = number("管理甲"), bing = number("抄表丙");
    OtherWorkstation other;
    {
        Transaction tx(other.db());
        Sql::exec(other.db(), "update czy set 名称=? where 名称=?", {"老王", "管理甲"});
        OperatorAdmin::operatorChanged(other.db(), me, "管理甲", "g", "老王", "g");
        tx.commit();
    }
    // The editor here, opened now, shows 老王: not someone else.
    QCOMPARE(OperatorAdmin::numbersByName(m_db->db()).value("老王"), me);
    QVERIFY_THROWS_EXCEPTION(SaveRefused, OperatorAdmin::deleteOperator(m_db->db(), me, "老王", me));
    QCOMPARE(count("czy"), 3);
    QCOMPARE(OperatorAdmin::changePassword(m_db->db(), me, "pw", "新的", "新的").outcome, PasswordChange::Changed);

    // 抄表丙 renamed elsewhere, and a new operator given his old name.
    Sql::exec(other.db(), "update czy set 名称=? where 名称=?", {"抄表丁", "抄表丙"});
    Sql::exec(other.db(), "insert into czy (名称, 密码, 角色) values (?, ?, ?)", {"抄表丙", "h", "c"});
    try {
        OperatorAdmin::deleteOperator(m_db->db(), bing, "抄表丙", me);
        QFAIL("a stale row was deleted");
    } catch (const SaveRefused& e) {
        QCOMPARE(e.message(), OperatorAdmin::kChangedElsewhere.arg("抄表丙"));
    }
    // The editor's rename by the stale name reaches the newcomer's row: refused, taken back.
    {
        Transaction tx(m_db->db());
        Sql::exec(m_db->db(), "update czy set 角色=? where 名称=?", {"s", "抄表丙"});
        QVERIFY_THROWS_EXCEPTION(SaveRefused, OperatorAdmin::operatorChanged(m_db->db(), bing, "抄表丙", "c", "抄表丙", "s"));
    }
    QCOMPARE(GetScalar("select 角色 from czy where 名称='抄表丙'").toString(), QString("c"));
    QCOMPARE(count("czy"), 4);
    QCOMPARE(number("抄表丁"), bing);
}

void tst_admin::newOperatorNames()
{
    QCOMPARE(OperatorAdmin::checkedName("  王五 "), QString("王五"));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, OperatorAdmin::checkedName("   "));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, OperatorAdmin::setPasswordHash(m_db->db(), "没有这个人", "x"));
}

// A database of a program whose menus had no terminal window and whose
// rights rows were keyed by their order: the upgrade keys every row by its
// window and gives the new window the row a new database has.
void tst_admin::newWindowOnAnUpgradedDatabase()
{
    Sql::exec("delete from czyqx where 窗口名 = 'frmCBJLR'");
    // Until then the window is the administrator's alone.
    QVERIFY(Rights::mayOpenWindow(m_db->db(), "g", "frmCBJLR"));
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), "c", "frmCBJLR"));
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), "s", "frmCBJLR"));
    Sql::exec("update czyqx set 窗口名 = null");
    Sql::exec("update schema_version set version = 2");
    Schema::create(m_db->db());
    for (const char* w : {"frmCZYWH", "frmdbhf", "frmXTCS", "mdfgla", "frmDataInit", "修改上期抄见"})
        QVERIFY2(Sql::exists("select 1 from czyqx where 窗口名 = ?", {w}), w);
    QCOMPARE(GetScalar("select 窗口名 from czyqx where 菜单标题 = '操作员管理(&A)'").toString(), QString("frmCZYWH"));
    QVERIFY(Rights::mayOpenWindow(m_db->db(), "c", "frmCBJLR"));
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), "s", "frmCBJLR"));
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), "c", "frmCZYWH"));
    // A caption changed by the office does not move the right.
    Sql::exec("update czyqx set 菜单标题 = '操作员' where 窗口名 = 'frmCZYWH'");
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), "c", "frmCZYWH"));
    QVERIFY(Rights::mayOpenWindow(m_db->db(), "g", "frmCZYWH"));
}

void tst_admin::logLineLayout()
{
    BackupLog log(QDir(m_db->folder()).filePath("baklog.txt"));
    log.add("20031031", "张三", "/srv/bak/", true);
    const BackupRecord& r = log.records().first();
    QCOMPARE(r.date.size(), 12);
    QCOMPARE(r.user.size(), 12);
    QCOMPARE(r.path.size(), 64);
    const QString line = BackupLog::encode(r);
    QCOMPARE(line, "\"20031031    \"\t\"张三" + QString(10, ' ') + "\"\t\"/srv/bak/" + QString(55, ' ') + "\"\t\"1\"");
    // Read back: the same padded values.
    const BackupRecord back = BackupLog::decode(line);
    QCOMPARE(back.date, r.date);
    QCOMPARE(back.user, r.user);
    QCOMPARE(back.path, r.path);
    QVERIFY(back.isBackup());
    QCOMPARE(BackupLog::encode({"20031031    ", "", "", "0"}), QString("\"20031031    \"\t\t\t\"0\""));
}

void tst_admin::logFileIsGbkWithCrLfAndCreatedAtFirstSave()
{
    const QString file = QDir(m_db->folder()).filePath("baklog.txt");
    {
        BackupLog log(file);
        QVERIFY(log.records().isEmpty());
        QVERIFY(log.readError().isEmpty());
        QVERIFY(!QFile::exists(file));
        log.add("20240308", "管理员", "/srv/bak/", true);
        log.add("20240309", "管理员", "/srv/bak/", false);
        QVERIFY(log.save());
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.contains(QByteArray::fromHex("b9dcc0edd4b1"))); // 管理员 in GBK
    QCOMPARE(bytes.count("\r\n"), 2);
    QVERIFY(bytes.endsWith("\"0\"\r\n"));
    BackupLog again(file);
    QCOMPARE(again.records().size(), 2);
    QCOMPARE(again.records()[0].user.trimmed(), QString("管理员"));
    QVERIFY(again.records()[0].isBackup());
    QVERIFY(!again.records()[1].isBackup());
}

void tst_admin::longValuesAreNeverCut()
{
    const QString file = QDir(m_db->folder()).filePath("baklog.txt");
    const QString path = "/srv/" + QString(80, 'p') + "/";
    const QString user = QString(15, QChar(0x5f20)); // 张 ×15
    {
        BackupLog log(file);
        log.add("20240308", user, path, true);
        QVERIFY(log.save());
    }
    BackupLog back(file);
    QCOMPARE(back.records().first().path, path);
    QCOMPARE(back.records().first().user, user);
}

void tst_admin::handWrittenLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("without quotes") << "20240308\tli\t/bak/\t1" << QStringList{"20240308", "li", "/bak/", "1"};
    QTest::newRow("one quote only") << "\"20240308\t\"li\"\t/bak/\t1" << QStringList{"20240308", "li", "/bak/", "1"};
    QTest::newRow("short line") << "\"20240308\"\t\"li\"" << QStringList{"20240308", "li", "li", "li"};
    QTest::newRow("extra pieces") << "a\tb\tc\td\te" << QStringList{"a", "b", "c", "d"};
}

void tst_admin::handWrittenLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const BackupRecord r = BackupLog::decode(line);
    QCOMPARE((QStringList{r.date, r.user, r.path, r.bz}), fields);
}

// A folder nobody can write into, whoever runs the test: a plain file
// stands where the folder should be.
static QString unwritableFolder(const QString& base)
{
    const QString blocker = QDir(base).filePath("not-a-folder");
    QFile f(blocker);
    f.open(QIODevice::WriteOnly);
    return blocker + "/bak";
}

void tst_admin::unwritableLogKeepsItsFile()
{
    const QString file = QDir(unwritableFolder(m_db->folder())).filePath("baklog.txt");
    BackupLog log(file);
    log.add("20240309", "a", "/x/", true);
    QString reason;
    QVERIFY(!log.save(&reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!QFile::exists(file));
}

void tst_admin::backupCopyOpensWithTheSameRows()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"张三", "h", "c"});
    insertRow("czy", {"名称", "密码", "角色"}, {"管理员", "h", "g"});
    insertRow("zgb", {"职工名称"}, {"李四"});
    const QString file = copyPath();
    const QString folder = QFileInfo(file).absolutePath();
    QVERIFY(QFileInfo(file).fileName().startsWith("20240308"));
    for (int round = 0; round < 2; ++round) { // the second replaces the first
        const Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
        QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    }
    QVERIFY(QFileInfo(file).size() > 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
    QVERIFY(Backup::checkCopy(Db::config(), file).ok);
    if (m_db->isPostgres()) return; // the copy is read back by restore below
    QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "copy");
    copy.setDatabaseName(file);
    QVERIFY(copy.open());
    QCOMPARE(count("czy", copy), 2);
    QCOMPARE(count("zgb", copy), 1);
    QCOMPARE(count("xtcs", copy), count("xtcs"));
    copy.close();
    copy = QSqlDatabase();
    QSqlDatabase::removeDatabase("copy");
}

void tst_admin::backupIntoAnUnwritableFolderFails()
{
    const QString folder = unwritableFolder(m_db->folder());
    const QString file = Backup::copyFile(Db::config(), folder, "20240308");
    const Backup::Outcome o = Backup::copyTo(m_db->db(), Db::config(), file);
    QVERIFY(!o.ok);
    QVERIFY(o.reason.contains(QDir::toNativeSeparators(file)) || !o.detail.isEmpty());
    QVERIFY(!QFile::exists(file));
}

void tst_admin::restoreBringsTheCopyBackAfterASafetyCopy()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"管理员", "h", "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"张三", "h", "c"});
    insertRow("zgb", {"职工名称"}, {"备份前"});
    const QString file = backedUp();
    QVERIFY(Backup::checkCopy(Db::config(), file).ok);

    // After the backup: a changed row, a new row, a deleted row.
    Sql::exec("update zgb set 职工名称='改过'");
    insertRow("zgb", {"职工名称"}, {"备份后"});
    Sql::exec("delete from czy where 名称 = '张三'");
    const QString safety = Backup::copyFile(Db::config(), QDir(m_db->folder()).filePath("safety"), "20240308120000");

    const Backup::Outcome o = Backup::restore(m_db->db(), Db::config(), file, safety);
    QVERIFY2(o.ok, qPrintable(o.reason + " " + o.detail));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("备份前"));
    QCOMPARE(count("zgb"), 1);
    QCOMPARE(count("czy"), 2);
    // A new card after the restore takes a key of its own.
    insertRow("zgb", {"职工名称"}, {"新"});
    QCOMPARE(GetScalar("select count(distinct 职工编号) from zgb").toInt(), 2);

    // The safety copy holds the data as it was before the restore.
    QVERIFY(Backup::checkCopy(Db::config(), safety).ok);
    QVERIFY(Backup::restore(m_db->db(), Db::config(), safety, safety + ".2").ok);
    QCOMPARE(count("czy"), 1);
    QCOMPARE(count("zgb"), 2);
}

void tst_admin::restoreRefusedWhileAnotherWorkstationIsConnected()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"管理员", "h", "g"});
    insertRow("zgb", {"职工名称"}, {"备份前"});
    const QString file = backedUp();
    QVERIFY(Backup::checkCopy(Db::config(), file).ok);
    Sql::exec("update zgb set 职工名称='备份后'");
    const QString safety = QDir(m_db->folder()).filePath("safety/s");
    {
        OtherWorkstation other;
        // SQLite sees only a workstation that is reading or writing.
        if (!m_db->isPostgres()) {
            // A reader that began on an emptied log reads the file alone.
            Sql::exec("PRAGMA wal_checkpoint(TRUNCATE)");
            Sql::exec(other.db(), "BEGIN");
            QCOMPARE(count("zgb", other.db()), 1);
        }
        QVERIFY(Backup::othersConnected(m_db->db(), Db::config()));
        const Backup::Outcome o = Backup::restore(m_db->db(), Db::config(), file, safety);
        QVERIFY(!o.ok);
        QCOMPARE(o.reason, Backup::kOthersConnected);
        QVERIFY(!QFile::exists(safety));
        QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("备份后"));
        if (!m_db->isPostgres()) Sql::exec(other.db(), "COMMIT");
        if (!m_db->isPostgres()) {
            // Idle, the other connection does not hold the file, and it
            // reads the restored rows afterwards.
            QVERIFY(!Backup::othersConnected(m_db->db(), Db::config()));
            QVERIFY(Backup::restore(m_db->db(), Db::config(), file, safety).ok);
            QCOMPARE(GetScalar(other.db(), "select 职工名称 from zgb").toString(), QString("备份前"));
        }
    }
    // The server ends the other session's process a moment after it closed
    // (awaited as long as a busy server takes; the bound only ends a hang).
    QTRY_VERIFY_WITH_TIMEOUT(!Backup::othersConnected(m_db->db(), Db::config()), 300000);
}

void tst_admin::restoreRefusesABrokenCopy()
{
    insertRow("zgb", {"职工名称"}, {"现在"});
    const QString file = copyPath();
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QString safety = QDir(m_db->folder()).filePath("safety/s");
    Backup::Outcome o = Backup::restore(m_db->db(), Db::config(), file, safety);
    QVERIFY(!o.ok);
    QVERIFY(!QFile::exists(safety));
    o = Backup::restore(m_db->db(), Db::config(), file + "-missing", safety);
    QVERIFY(!o.ok);
    QVERIFY(o.reason.startsWith("找不到备份文件"));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("现在"));
}

void tst_admin::clockHands_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<double>("hourAngle");   // degrees from 12 o'clock, clockwise
    QTest::addColumn<double>("minuteAngle");
    QTest::addColumn<double>("secondAngle");
    QTest::newRow("3:00:00") << QTime(3, 0, 0) << 90.0 << 0.0 << 0.0;
    QTest::newRow("12:30:00") << QTime(12, 30, 0) << 15.0 << 180.0 << 0.0;
    QTest::newRow("9:45:15") << QTime(9, 45, 15) << 292.5 << 271.5 << 90.0;
}

void tst_admin::clockHands()
{
    QFETCH(QTime, time);
    QFETCH(double, hourAngle);
    QFETCH(double, minuteAngle);
    QFETCH(double, secondAngle);
    const QList<QLineF> l = ClockFace::lines(time);
    QCOMPARE(l.size(), 15);
    auto angleFromTwelve = [](const QLineF& line) {
        // y grows downwards: 12 o'clock is (0, −1).
        double a = qRadiansToDegrees(std::atan2(line.dx(), -line.dy()));
        return a < 0 ? a + 360 : a;
    };
    auto near = [](double a, double b) { return std::abs(std::remainder(a - b, 360.0)) < 0.5; };
    QVERIFY2(near(angleFromTwelve(l[ClockFace::kHourHand]), hourAngle), qPrintable(QString::number(angleFromTwelve(l[0]))));
    QVERIFY(near(angleFromTwelve(l[ClockFace::kMinuteHand]), minuteAngle));
    QVERIFY(near(angleFromTwelve(l[ClockFace::kSecondHand]), secondAngle));
    QVERIFY(qFuzzyCompare(l[ClockFace::kHourHand].length(), 0.5));
    QVERIFY(qFuzzyCompare(l[ClockFace::kMinuteHand].length(), 0.7));
    QVERIFY(qFuzzyCompare(l[ClockFace::kSecondHand].length(), 0.8));
    // The marks: element 9 at 12 o'clock, element 12 at 3 o'clock.
    QVERIFY(std::abs(l[9].p2().y() + 1) < 1e-9 && std::abs(l[9].p2().x()) < 1e-9);
    QVERIFY(std::abs(l[12].p1().x() - 0.9) < 1e-9 && std::abs(l[12].p1().y()) < 1e-9);
}

void tst_admin::weekdayNames()
{
    const QStringList expected{"天", "一", "二", "三", "四", "五", "六"};
    for (int i = 0; i < 7; ++i) QCOMPARE(ChineseWeekdayName(i), expected[i]);
    QCOMPARE(ChineseWeekdayName(7), QString());
    QCOMPARE(ChineseWeekdayName(-1), QString());
}

QTEST_MAIN(tst_admin)
#include "tst_admin.moc"
