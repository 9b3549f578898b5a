// Login, the main window, its menus, rights, the operation log and the rights editor.
#include "CapitalsShown.h"
#include "Clock.h"
#include "Database.h"
#include "EditGrid.h"
#include "FormWindow.h"
#include "Password.h"
#include "MenuTable.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmClock.h"
#include "frmMain.h"
#include "frmlog.h"
#include "Platform.h"
#include <QSettings>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include "MessageBoxes.h"
#include <QMdiSubWindow>
#include <QScreen>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

// Drives the login window, the main window and the rights editor through their real widgets and
// checks the results in the database, the session and the recorded messages. Most tests first put
// rows into czy (operators), czyqx (rights) or the office table, then log in, since the windows
// read those rows while they open. Prompts are answered from a queue and ending the program is
// only counted, so an answer has to be queued before the click that asks. The clock is fixed for
// each test, and log times and period warnings depend on it.
class tst_shellwindows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void administratorIsToldOfValuesOutsideTheirDomains();

    // Login
    void firstStartCreatesTheAdministrator();
    void wrongPasswordIsRefusedAndSelected();
    // Qt Test calls the slot ending in _data first and then runs the test of the same name once
    // for each row added there, with init and cleanup around each run.
    void costlyStoredHashIsRefusedUnchecked_data();
    void costlyStoredHashIsRefusedUnchecked();
    void enterInThePasswordBoxLogsIn();
    void passwordIsStoredOnlyAsAHash();
    void quoteInNameOrPasswordSimplyFails_data();
    void quoteInNameOrPasswordSimplyFails();
    void firstStartNameRuleAndLeavingFirstStart();
    void loginWindowFitsAndIsCentred();
    void displayCheck_data();
    void displayCheck();

    // Main window
    void mainWindowAfterLogin();
    void mainWindowOpeningGeometry_data();
    void mainWindowOpeningGeometry();
    void periodWarningOnlyWhenTheMonthDiffers();
    void rightsRows_data();
    void rightsRows();
    void submenuRightsFollowToTheToolbar();
    void periodInitialisationNeedsARightsRow();
    void menuWindowsOpenOneAtATimeAndAreLogged();
    void captionsAreLoggedCharacterForCharacter_data();
    void captionsAreLoggedCharacterForCharacter();
    void windowOpensEvenWhenTheLogCannotBeWritten();
    void exitAsksFirst();
    void reloginAsksAndClosesThePreviousOperatorsWindow();
    void accessoryPanelToggles();
    void helpCalculatorAndAbout();
    void everyMenuWindowIsRegisteredAndReachable();
    void windowIsRefusedWithoutTheRight();
    void unknownRoleDisablesEveryGovernedItem();
    void statusBarFollowsTheSession();

    // Rights editor
    void rightsEditorEditsRoleColumnsOnly();
    void rightsEditorWritesOnlyAChosenFlag();

    void shortDateFormat();
    void shortMessageKeepsItsTitle();
    void capitalsOfANegativeAmountShowTheBox();

private:
    frmlog* openLogin();
    QSqlQuery rightsRow(const QString& caption);
};

// The fixed date is what the period tests count from: an office in period 202612 agrees with it,
// one in 202611 is a month behind. Log entries carry 2026-12-13 09:30:00.
void tst_shellwindows::init()
{
    startCase(QDateTime(QDate(2026, 12, 13), QTime(9, 30)), {.display = true});
}

void tst_shellwindows::cleanup()
{
    endCase();
}

// Rows of czy must be in place before this call, because an empty table puts the window into
// first-start mode. The window is made active so that focus checks and key presses reach it.
// Callers hold it in a QPointer, as a successful login destroys the window.
frmlog* tst_shellwindows::openLogin()
{
    registerProgram();
    auto* login = new frmlog();
    login->show();
    QApplication::setActiveWindow(login);
    return login;
}

// Walks through the refusals first and the accepted entry last, in one window. After each refusal
// czy must still be empty, so a rejected entry leaves no half-made administrator behind.
void tst_shellwindows::firstStartCreatesTheAdministrator()
{
    QPointer<frmlog> login = openLogin();
    QVERIFY(login->isFirstStart());
    QVERIFY(child<QLineEdit>(login, "txtconfirm")->isVisible());
    child<QComboBox>(login, "Dcbouser")->setEditText("张管理");
    typeInto(login, "txtpassword", "s3cret");
    typeInto(login, "txtconfirm", "other");
    click(login, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QString("密码输入不一致，请重新输入！"));
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
    // Blanks only, and more characters than a new password may have.
    for (const QString& typed : {QStringLiteral("   "), QString(Password::kMaxLength + 5, u'x')}) {
        // Both boxes get the same text, so the comparison of the two passes and the rule on the
        // content is what refuses the entry.
        typeInto(login, "txtpassword", typed);
        typeInto(login, "txtconfirm", typed);
        click(login, "cmdOk");
        // The first character tells the two cases apart: a blank expects the message about blanks,
        // an x the one about the length.
        QCOMPARE(m_prompt->lastText(), typed.startsWith(u' ') ? QStringLiteral("密码不能全是空格！")
                                                              : QStringLiteral("密码不能超过64个字符！"));
        QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
    }

    typeInto(login, "txtpassword", "s3cret");
    typeInto(login, "txtconfirm", "s3cret");
    click(login, "cmdOk");
    QCOMPARE(GetScalar("select 角色 from czy where 名称='张管理'").toString(), QString("g"));
    // The administrator's creation is on the log, as his own act.
    QVERIFY(Sql::exists("select 1 from czrz where 操作员名='张管理' and 操作内容='创建第一个管理员 张管理' and 打开窗口=0"));
    // The window is destroyed from the event loop and not inside the click, so the check has to
    // wait for it.
    QTRY_VERIFY(!login);
    frmMain* main = frmMain::existing();
    QVERIFY(main && main->isVisible());
    QCOMPARE(session().OperatorName, QString("张管理"));
    QCOMPARE(session().OperatorRole, QString("g"));
}

// The only operator in czy is offered in the name box without typing. After the refusal the window
// stays, with the focus in the password box and the wrong text selected, so that the next key
// typed replaces it.
void tst_shellwindows::wrongPasswordIsRefusedAndSelected()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"李收费", Password::hash("right"), "s"});
    QPointer<frmlog> login = openLogin();
    QVERIFY(!login->isFirstStart());
    QCOMPARE(child<QComboBox>(login, "Dcbouser")->currentText(), QString("李收费"));
    typeInto(login, "txtpassword", "wrong");
    click(login, "cmdOk");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown[0].text, QString("密码错误，请重新输入"));
    QCOMPARE(m_prompt->shown[0].title, QString("提示"));
    QCOMPARE(m_prompt->shown[0].icon, Prompt::Icon::Information);
    auto* box = child<QLineEdit>(login, "txtpassword");
    QVERIFY(login);
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), QString("wrong"));
    QVERIFY(!frmMain::existing());
}

void tst_shellwindows::costlyStoredHashIsRefusedUnchecked_data()
{
    // Each row changes one of the three parameters and leaves the other two at the program's own
    // values, so each limit is shown to hold by itself. 4294967295 is the largest unsigned 32-bit
    // number.
    QTest::addColumn<QString>("parameters");
    QTest::newRow("passes without end") << "m=65536,t=4294967295,p=1";
    QTest::newRow("memory without end") << "m=4294967295,t=2,p=1";
    QTest::newRow("more lanes") << "m=65536,t=2,p=4";
}

// A stored hash asking more of a check than the program's own is not
// checked (with these figures a check would never return): the operator
// is told to have the password set again, and is not let in.
void tst_shellwindows::costlyStoredHashIsRefusedUnchecked()
{
    QFETCH(QString, parameters);
    // The replacement finds its text only while Password::hash writes exactly m=65536,t=2,p=1. If
    // the program's own parameters change, this string must change with them, or the stored hash
    // stays ordinary and the login succeeds.
    const QString stored = Password::hash("right").replace("m=65536,t=2,p=1", parameters);
    insertRow("czy", {"名称", "密码", "角色"}, {"李收费", stored, "s"});
    QPointer<frmlog> login = openLogin();
    typeInto(login, "txtpassword", "right");
    click(login, "cmdOk");
    // One message in all: the operator is not told as well that the password is wrong, although
    // the one typed is the one that was hashed.
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown[0].text, kPasswordToBeSetAgain);
    QCOMPARE(m_prompt->shown[0].title, QString("提示"));
    QCOMPARE(m_prompt->shown[0].icon, Prompt::Icon::Information);
    QVERIFY(login && login->isVisible());
    QVERIFY(!frmMain::existing());
    QCOMPARE(session().OperatorName, QString());
}

void tst_shellwindows::enterInThePasswordBoxLogsIn()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"王抄表", Password::hash("pw"), "c"});
    QPointer<frmlog> login = openLogin();
    typeInto(login, "txtpassword", "pw");
    // Return in the box has to do what a click on cmdOk does, so no button is pressed in this
    // test.
    QTest::keyClick(child<QLineEdit>(login, "txtpassword"), Qt::Key_Return);
    QTRY_VERIFY(!login);
    QCOMPARE(session().OperatorName, QString("王抄表"));
    QCOMPARE(session().OperatorRole, QString("c"));
}

void tst_shellwindows::passwordIsStoredOnlyAsAHash()
{
    QPointer<frmlog> login = openLogin();
    child<QComboBox>(login, "Dcbouser")->setEditText("admin");
    typeInto(login, "txtpassword", "plain-text");
    typeInto(login, "txtconfirm", "plain-text");
    click(login, "cmdOk");
    const QString stored = GetScalar("select 密码 from czy where 名称='admin'").toString();
    QVERIFY(!stored.contains("plain-text"));
    // A hash cannot be compared with the text directly, so verify works from the stored string.
    // This also shows that what was stored is usable for a later login.
    QVERIFY(Password::verify(stored, "plain-text"));
    // The session keeps a password field of its own, which must not hold the typed text either.
    QVERIFY(!session().OperatorPassword.contains("plain-text"));
}

void tst_shellwindows::quoteInNameOrPasswordSimplyFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("quotes in both") << "a' or '1'='1" << "x' or '1'='1";
    // a's real password with a name that would select a's row if pasted in.
    QTest::newRow("name selecting another row") << "x' or 名称='a" << "pw";
}

// The row for a exists with the password pw. Pasted between quotes, the second name would give the
// condition 名称='x' or 名称='a', which finds that row, and pw would then fit it. Taken as a plain
// value it matches no operator, and the message is the same as for a wrong password.
void tst_shellwindows::quoteInNameOrPasswordSimplyFails()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    insertRow("czy", {"名称", "密码", "角色"}, {"a", Password::hash("pw"), "g"});
    QPointer<frmlog> login = openLogin();
    child<QComboBox>(login, "Dcbouser")->setEditText(name);
    typeInto(login, "txtpassword", password);
    click(login, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QString("密码错误，请重新输入"));
    QVERIFY(login && login->isVisible());
    QVERIFY(!frmMain::existing());
    QCOMPARE(session().OperatorName, QString());
}

// Covers two things: how the name is trimmed, and what happens when czy is filled while a
// first-start window is already open.
void tst_shellwindows::firstStartNameRuleAndLeavingFirstStart()
{
    // The name is stored as looked up: blanks around it do not count.
    QPointer<frmlog> login = openLogin();
    child<QComboBox>(login, "Dcbouser")->setEditText("admin ");
    typeInto(login, "txtpassword", "pw");
    typeInto(login, "txtconfirm", "pw");
    click(login, "cmdOk");
    QTRY_VERIFY(!login);
    QCOMPARE(session().OperatorName, QString("admin"));
    QCOMPARE(GetScalar("select count(*) from czy where 名称='admin'").toInt(), 1);
    // The main window of the first login has to go before the second start, or it would still be
    // there behind the new login window.
    closeAllWindows();

    // Another workstation set up the administrator meanwhile: the refusal
    // leaves first-start mode, and the next 确定 is an ordinary login.
    Sql::exec("delete from czy");
    // With czy emptied again the new window opens in first-start mode and keeps that mode until a
    // click on cmdOk finds out otherwise.
    login = openLogin();
    QVERIFY(login->isFirstStart());
    {
        // The second connection lives only in this block. The row it adds is in the table before
        // the open login window tries to create its own administrator.
        OtherWorkstation other;
        Sql::exec(other.db(), "insert into czy (名称, 密码, 角色) values (?, ?, ?)", {"boss", Password::hash("pw2"), "g"});
    }
    child<QComboBox>(login, "Dcbouser")->setEditText("boss");
    typeInto(login, "txtpassword", "mine");
    typeInto(login, "txtconfirm", "mine");
    click(login, "cmdOk");
    // The name boss is taken by then, but the refusal is about any operator existing. The password
    // mine is not stored, and the count stays at 1.
    QCOMPARE(m_prompt->lastText(), QString("已经有操作员了，请登录。"));
    QVERIFY(!login->isFirstStart());
    QVERIFY(!child<QLineEdit>(login, "txtconfirm")->isVisible());
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
    // Only the password box is filled now: the confirmation box is hidden, and pw2 is the password
    // the other workstation stored.
    typeInto(login, "txtpassword", "pw2");
    click(login, "cmdOk");
    QTRY_VERIFY(!login);
    QCOMPARE(session().OperatorName, QString("boss"));
}

// Checked in first-start mode because the hint and the confirmation box are visible then and need
// room as well.
void tst_shellwindows::loginWindowFitsAndIsCentred()
{
    QPointer<frmlog> login = openLogin();
    QVERIFY(login->isFirstStart());
    auto* hint = child<QLabel>(login, "Label6");
    QVERIFY(hint->isVisible());
    const QRect inside = login->rect();
    for (const char* name : {"Label6", "txtconfirm", "cmdOk", "Command1", "Dcbouser"}) {
        auto* w = child<QWidget>(login, name);
        // A child's own position is relative to its parent, which need not be the window. Mapping
        // its corner to the login window makes the rectangles comparable at any depth of nesting.
        QVERIFY2(inside.contains(QRect(w->mapTo(login.data(), QPoint(0, 0)), w->size())), name);
    }
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width())); // every line of the hint shows
    // The window has to fit a screen of 640 by 480 with something to spare.
    QVERIFY(login->width() < 640 && login->height() < 480);
    const QPoint centre = login->screen()->availableGeometry().center();
    // The frame is centred, title bar included, not only the client area. Up to 2 pixels in both
    // directions together are allowed, since halving odd sizes rounds.
    QVERIFY2((login->frameGeometry().center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4 centre %5,%6").arg(login->x()).arg(login->y()).arg(login->width()).arg(login->height()).arg(centre.x()).arg(centre.y())));
}
void tst_shellwindows::displayCheck_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("answer"); // -1: no question expected
    // The enumerations travel as int, so that answer can also hold -1, which is no valid answer.
    QTest::addColumn<int>("switchResult");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("message");
    using R = Platform::Display::SwitchResult;
    QTest::newRow("800x600 asks nothing") << QSize(800, 600) << -1 << int(R::Done) << false << "";
    // The result Done plays no part in this row, as a refusal means no switch is tried.
    QTest::newRow("refused ends the program") << QSize(1024, 768) << int(Prompt::Answer::No) << int(R::Done) << true << "";
    // The width already fits and only the height differs, which is enough for the question.
    QTest::newRow("switched") << QSize(800, 768) << int(Prompt::Answer::Yes) << int(R::Done) << false << "";
    // A failed switch does not end the program: a critical message follows the question and the
    // count of ends stays 0.
    QTest::newRow("switch fails") << QSize(1024, 600) << int(Prompt::Answer::Yes) << int(R::Failed) << false << "设定有误";
}

// Screen size, switch result and answer are all set before openLogin, because the check runs while
// the login window opens.
void tst_shellwindows::displayCheck()
{
    QFETCH(QSize, screen);
    QFETCH(int, answer);
    QFETCH(int, switchResult);
    QFETCH(bool, ends);
    QFETCH(QString, message);
    m_display->size = screen;
    m_display->result = Platform::Display::SwitchResult(switchResult);
    if (answer >= 0) m_prompt->answer(Prompt::Answer(answer));
    openLogin();
    if (answer < 0) {
        QVERIFY(m_prompt->shown.isEmpty());
        return;
    }
    // The question is the first message. When the switch fails a second one follows, which is why
    // the text and icon of the failure are read from the last.
    QCOMPARE(m_prompt->shown.first().text,
             QString("您的显示器的分辨率是%1/%2本软件必须运行在800*600的模式下，需要程序自动调整吗？")
                 .arg(screen.width())
                 .arg(screen.height()));
    QCOMPARE(m_end->calls, ends ? 1 : 0);
    QCOMPARE(m_display->switches, answer == int(Prompt::Answer::Yes) ? 1 : 0);
    if (!message.isEmpty()) {
        QCOMPARE(m_prompt->lastText(), message);
        QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Critical);
    }
}

// Logs in twice in one test, first as 钱 with role c and then as 赵 with role g, against the same
// faulty meter row.
void tst_shellwindows::administratorIsToldOfValuesOutsideTheirDomains()
{
    // A meter stored with 倍率 0 before the column had its domain: the
    // administrator hears where at login, other operators are not troubled.
    insertOffice("D001", "城关所", "202403");
    insertRow("czy", {"名称", "密码", "角色"}, {"赵", Password::hash("pw"), "g"});
    insertRow("czy", {"名称", "密码", "角色"}, {"钱", Password::hash("pw"), "c"});
    insertRow("yh_jbxx_db", {"电表编号", "倍率"}, {"00101000101", 0});
    for (const QString& name : {QStringLiteral("钱"), QStringLiteral("赵")}) {
        // Forgets the messages of the previous login, so that each operator is judged by his own.
        m_prompt->shown.clear();
        QPointer<frmlog> login = openLogin();
        child<QComboBox>(login, "Dcbouser")->setEditText(name);
        typeInto(login, "txtpassword", "pw");
        click(login, "cmdOk");
        QVERIFY(frmMain::existing());
        QList<Prompt::Message> told;
        // The office is in period 202403 while the clock says 2026, so other messages can be among
        // those shown. Only the one announcing exactly 1 value is collected.
        for (const Prompt::Message& m : m_prompt->shown)
            if (m.text == kValuesOutsideDomains.arg(1)) told << m;
        if (name == QStringLiteral("钱")) {
            QVERIFY(told.isEmpty());
            continue;
        }
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].icon, Prompt::Icon::Exclamation);
        // The detail leads the administrator to the record: table, key field with its value,
        // column, the stored value and the rule it breaks.
        QVERIFY2(told[0].detail.startsWith("表 yh_jbxx_db（电表编号 00101000101）倍率：“0” 倍率应大于0"), qPrintable(told[0].detail));
    }
}

void tst_shellwindows::mainWindowAfterLogin()
{
    // An update is enough because zd_xj already holds its row. The name has to be there before the
    // login window opens, which shows it in Label3.
    Sql::exec("update zd_xj set 县局名称='某县供电局'");
    insertOffice("D001", "城关所", "200310");
    insertRow("czy", {"名称", "密码", "角色"}, {"赵", Password::hash("pw"), "g"});
    QPointer<frmlog> login = openLogin();
    QCOMPARE(child<QLabel>(login, "Label3")->text(), QString("某县供电局"));
    // No name is entered: 赵 is the only operator and is already chosen in the name box.
    typeInto(login, "txtpassword", "pw");
    click(login, "cmdOk");
    frmMain* main = frmMain::existing();
    QVERIFY(main);
    QCOMPARE(main->windowTitle(), QString("Quorvane（网络版）"));
    // The first panel joins bureau and office without a space, 某县供电局 and 城关所, and the second turns
    // the stored 200310 into 2003年10期.
    QCOMPARE(main->statusPanel(1)->text(), QString("核算单位：某县供电局城关所"));
    QCOMPARE(main->statusPanel(2)->text(), QString("营业期：2003年10期"));
    QCOMPARE(main->statusPanel(3)->text(), QString("操作员：赵"));
    QCOMPARE(session().BureauName, QString("某县供电局"));
    QCOMPARE(session().SupplyOfficeName, QString("城关所"));
    QCOMPARE(session().period().text(), QString("200310"));
    QVERIFY(main->accessoryPanel() && main->accessoryPanel()->isVisible());
    QCOMPARE(main->accessoryPanel()->frame()->pos(), QPoint(0, 0));
    // The test screen of 800×600 has no room for 800×600 and a frame.
    QVERIFY(main->isMaximized());
    QCOMPARE(main->menuItem("mxtgl(10)")->shortcut(), QKeySequence("Ctrl+A"));
    QCOMPARE(main->menuItem("mxtgl(0)")->text(), QString("操作员管理(&A)"));
}

// The expected client areas follow from a frame of 4 pixels at the left, right and bottom and 30
// at the top, so a client area of 800 by 600 takes 808 by 634 in all.
void tst_shellwindows::mainWindowOpeningGeometry_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("client");
    const QMargins frame = frmMain::kTypicalFrame;
    // Across, (1024 - 808) / 2 = 108, plus 4 for the frame gives 112. Down, (738 - 634) / 2 = 52,
    // plus 30 gives 82.
    QTest::newRow("1024x768 less a panel") << QRect(0, 0, 1024, 738) << QRect(112, 82, 800, 600); // the frame centred
    // The top of the work area counts too: 40 + (984 - 634) / 2 + 30 = 245, and across (1280 -
    // 808) / 2 + 4 = 240.
    QTest::newRow("1280x1024, panel at the top") << QRect(0, 40, 1280, 984) << QRect(240, 245, 800, 600);
    QTest::newRow("just room") << QRect(0, 0, 808, 634) << QRect(QPoint(4, 30), frmMain::kDesignedSize);
    QTest::newRow("800x600 less a panel") << QRect(0, 0, 800, 570) << QRect(0, 0, 800, 570).marginsRemoved(frame);
    // The height is one less than the 634 needed, so the client takes the whole work area less the
    // frame, 1016 by 599 at (4, 30), even though the width alone would have room.
    QTest::newRow("a pixel short") << QRect(0, 0, 1024, 633) << QRect(0, 0, 1024, 633).marginsRemoved(frame);
}

void tst_shellwindows::mainWindowOpeningGeometry()
{
    QFETCH(QRect, workArea);
    QFETCH(QRect, client);
    // The calculation takes the work area and frame as arguments and needs no window, so it can be
    // checked for screens the test machine does not have.
    QCOMPARE(frmMain::openingGeometry(workArea, frmMain::kTypicalFrame), client);
}

// Three logins with a growing office record. The windows are closed between them because the
// messages belong to the opening of the main window.
void tst_shellwindows::periodWarningOnlyWhenTheMonthDiffers()
{
    // A new system (no office row, period 190001) hears where it starts,
    // the office record, and nothing of an initialisation.
    loginAs("a", "g");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown[0].text, frmMain::kNoOfficeYet);
    QVERIFY(m_prompt->shown[0].text.contains(QString("“基础信息录入”菜单的“供电所维护”")));
    QCOMPARE(frmMain::existing()->statusPanel(2)->text(), QString("营业期：1900年01期"));
    closeAllWindows();
    // The recorded messages have to be dropped here, or the one about the missing office would
    // still count in the next check.
    m_prompt->clear();
    insertOffice("D001", "所", "202612");
    loginAs("a", "g");
    QVERIFY(m_prompt->shown.isEmpty());
    // An office behind the calendar hears only the warning.
    closeAllWindows();
    // The clock stands in 2026-12, so 202611 is a single month behind and already brings the
    // warning.
    Sql::exec("update zd_gds set 营业期='202611'");
    loginAs("a", "g");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown[0].text, QString("系统日期与电费营业期不一致,\n软件不能正常运行,\n请进行本期初始化操作！"));
    QCOMPARE(m_prompt->shown[0].icon, Prompt::Icon::None);
}

QSqlQuery tst_shellwindows::rightsRow(const QString& caption)
{
    return Sql::run("select 管理员 from czyqx where 菜单标题=?", {caption});
}

void tst_shellwindows::rightsRows_data()
{
    // Rows of czyqx for role s (收费员): menu code, caption, flag; then the item
    // and whether it ends enabled.
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("trailing blanks still match")
        << QVariantList{QVariantList{"mS", "操作员管理(&A)   ", 0}} << "mxtgl(0)" << false;
    // A row that names no item's window governs nothing: the item is then
    // the administrator's alone.
    QTest::newRow("without the access key governs nothing")
        << QVariantList{QVariantList{"mS", "操作员管理", 1}} << "mxtgl(0)" << false;
    // An empty flag counts as not granted, the same as 0.
    QTest::newRow("null flag disables") << QVariantList{QVariantList{"mS", "操作员管理(&A)", QVariant()}} << "mxtgl(0)"
                                        << false;
    // The flag is 0 and the item still ends enabled, so rows with the help menu's code have no
    // say.
    QTest::newRow("help menu code is ignored") << QVariantList{QVariantList{"mH", "帮助主题(&T)", 0}} << "mH01" << true;
    QTest::newRow("unknown code is ignored") << QVariantList{QVariantList{"zz", "操作员管理(&A)", 1}} << "mxtgl(0)" << false;
    // The two rows contradict each other. The loop in the test gives the window name to the first
    // row alone, so its 0 decides and the 1 of the second has no effect.
    QTest::newRow("one row per window: the first keeps it")
        << QVariantList{QVariantList{"mS", "操作员管理(&A)", 0}, QVariantList{"mS", "操作员管理(&A)", 1}} << "mxtgl(0)" << false;
    QTest::newRow("flag enables a disabled item") << QVariantList{QVariantList{"mb", "生成报表", 1}} << "mbbgl(0)" << true;
}

void tst_shellwindows::rightsRows()
{
    QFETCH(QVariantList, rows);
    QFETCH(QString, item);
    QFETCH(bool, enabled);
    // Without the rows already in the table, what the item ends as can come only from the rows of
    // this case.
    Sql::exec("delete from czyqx");
    int n = 0;
    for (const QVariant& r : rows) {
        const QVariantList row = r.toList();
        // Keyed by the window of the item the row names, as the upgrade does.
        QVariant window;
        // Captions are compared after trimming, so 操作员管理(&A) with trailing blanks still finds its
        // item, while 操作员管理 without the access key finds none and leaves the window null. A window
        // already held by an earlier row is not given out again.
        for (const MenuItemDef& d : menuArray(arrayOfTopMenu(row[0].toString())))
            if (d.caption == row[1].toString().trimmed() && !Sql::exists("select 1 from czyqx where 窗口名=?", {d.target}))
                window = d.target;
        // The numbers run 001, 002 and so on, which gives each row its own 菜单编号 in the order of
        // the data.
        insertRow("czyqx", {"菜单编号", "菜单代码", "菜单标题", "收费员", "窗口名"},
                  {QString::number(++n).rightJustified(3, '0'), row[0], row[1], row[2], window});
    }
    // The login comes after the rows are in place, because that is when the menu takes on the
    // rights.
    frmMain* main = loginAs("s1", "s");
    QCOMPARE(main->menuItem(item)->isEnabled(), enabled);
}

void tst_shellwindows::submenuRightsFollowToTheToolbar()
{
    // Everything is granted first and two captions are withdrawn afterwards, so a disabled item or
    // button below can only come from those two rows.
    Sql::exec("update czyqx set 收费员=1");
    Sql::exec("update czyqx set 收费员=0 where 菜单标题 in ('收费管理(&I)', '手工录入电量(&B)')");
    frmMain* main = loginAs("s1", "s");
    QVERIFY(!main->menuItem("mdfgl(12)")->isEnabled());
    QVERIFY(!main->toolButton("DYFP")->isEnabled());
    QVERIFY(!main->toolButton("CBGL")->isEnabled());
    QVERIFY(main->toolButton("DFCX")->isEnabled());
    // These four buttons stay usable whatever the flags say.
    for (const char* always : {"CXDL", "JSQ", "BANGZHU", "TC"}) QVERIFY(main->toolButton(always)->isEnabled());
}

void tst_shellwindows::periodInitialisationNeedsARightsRow()
{
    frmMain* main = loginAs("c1", "c");
    QAction* init = main->menuItem("mdfgl(0)");
    QCOMPARE(init->shortcut(), QKeySequence("Ctrl+J"));
    QVERIFY(!init->isEnabled());
    // A disabled action does not react to its shortcut either, so the key must not open the window
    // by a side way.
    QTest::keyClick(main, Qt::Key_J, Qt::ControlModifier);
    QVERIFY(!Shell::currentChildForm());
    closeAllWindows();

    main = loginAs("g1", "g");
    QVERIFY(main->menuItem("mdfgl(0)")->isEnabled());
    // Qt delivers a window's shortcut only while that window is active.
    QApplication::setActiveWindow(main);
    QTest::keyClick(main, Qt::Key_J, Qt::ControlModifier);
    QVERIFY(Shell::currentChildForm());
    QCOMPARE(Shell::currentChildForm()->windowTitle(), QString("期初初始化"));
}

void tst_shellwindows::menuWindowsOpenOneAtATimeAndAreLogged()
{
    // The workstation name in the log comes from this file, so it is written before the first
    // window is opened and logged.
    m_db->writeSystemIni("[SERVER]\nNAME=收费一号机\n");
    frmMain* main = loginAs("op", "g");
    main->menuItem("mjcxx(17)")->trigger(); // 系统参数设置
    QPointer<QWidget> first = Shell::currentChildForm();
    QVERIFY(first);
    main->menuItem("mxtgl(2)")->trigger(); // 操作权限管理
    // Opening the second window closes the first, but its destruction is left to the event loop,
    // so the check waits.
    QTRY_VERIFY(!first);
    QCOMPARE(Shell::currentChildForm()->objectName(), QString("Frmczyqx"));
    QCOMPARE(main->mdiArea()->subWindowList().size(), 2); // the accessory panel and the one window
    const auto rows = Sql::rows(Sql::db(), "select 工作站名, 操作员名, 访问时间, 操作内容 from czrz order by 序号");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toString(), QString("收费一号机"));
    QCOMPARE(rows[0][1].toString(), QString("op"));
    QCOMPARE(rows[0][2].toString(), QString("2026-12-13 09:30:00"));
    // What is logged is not the text of the menu item: 系统参数设置 is logged as 系统参数维护, and 操作权限管理 as
    // 操作员授权.
    QCOMPARE(rows[0][3].toString(), QString("系统参数维护"));
    QCOMPARE(rows[1][3].toString(), QString("操作员授权"));
    // The same item again: closed and opened afresh.
    QPointer<QWidget> second = Shell::currentChildForm();
    main->menuItem("mxtgl(2)")->trigger();
    // The old pointer going null shows that the open window was not simply brought to the front
    // again.
    QTRY_VERIFY(!second);
    QVERIFY(Shell::currentChildForm());
}

void tst_shellwindows::captionsAreLoggedCharacterForCharacter_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("logged");
    QTest::newRow("台区电量 has no caption") << "mdfgla(0)" << "";
    QTest::newRow("预交费冲账 keeps its blank") << "mdfgl(13)" << "预交费冲帐 ";
    QTest::newRow("单个初始化 keeps six blanks") << "mdfgl(18)" << "电表期初初始化      ";
    QTest::newRow("toolbar 电费查询") << "DFCX" << "电费查询";
}

void tst_shellwindows::captionsAreLoggedCharacterForCharacter()
{
    QFETCH(QString, item);
    QFETCH(QString, logged);
    frmMain* main = loginAs("op", "g");
    // The data mixes names of menu items and keys of toolbar buttons. The menu is asked first, and
    // only a name it does not know is looked up on the toolbar.
    QAction* a = main->menuItem(item) ? main->menuItem(item) : main->toolButton(item);
    a->trigger();
    QCOMPARE(GetScalar("select 操作内容 from czrz").toString(), logged);
    // The text has to match inside the database as well, trailing blanks included, and exactly one
    // entry may carry it.
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容=?", {logged}).toInt(), 1);
}

void tst_shellwindows::windowOpensEvenWhenTheLogCannotBeWritten()
{
    frmMain* main = loginAs("op", "g");
    main->menuItem("mjcxx(17)")->trigger();
    QPointer<QWidget> first = Shell::currentChildForm();
    // With the table gone the next attempt to log fails, while the window asked for must open all
    // the same.
    Sql::exec("drop table czrz");
    main->menuItem("mxtgl(2)")->trigger();
    QVERIFY(Shell::currentChildForm());
    QCOMPARE(Shell::currentChildForm()->objectName(), QString("Frmczyqx"));
    QVERIFY(first); // the previous window stays open, no longer tracked
}

// The menu item and the toolbar button TC lead to the same question. Ending is only counted here,
// so the test can go on after the answer Yes.
void tst_shellwindows::exitAsksFirst()
{
    frmMain* main = loginAs("op", "g");
    m_prompt->answer(Prompt::Answer::No);
    main->menuItem("mxtgl(12)")->trigger();
    QCOMPARE(m_prompt->lastText(), QString("你一定要退出吗？"));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Question);
    QVERIFY(main->isVisible());
    QCOMPARE(m_end->calls, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    main->toolButton("TC")->trigger();
    QCOMPARE(m_end->calls, 1);
}

void tst_shellwindows::reloginAsksAndClosesThePreviousOperatorsWindow()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"b-cashier", Password::hash("pw2"), "s"});
    // The cashier's right to the editor is withdrawn beforehand, so the last check can tell
    // whether the menu follows the new operator or still shows the administrator's rights.
    Sql::exec("update czyqx set 收费员=0 where 菜单标题='操作权限管理(&C)'");
    frmMain* main = loginAs("a-admin", "g");
    main->menuItem("mxtgl(2)")->trigger();
    QPointer<QWidget> opened = Shell::currentChildForm();
    // A window that a window opened inside the main window, not tracked.
    QPointer<FormWindow> other = new FormWindow;
    main->mdiArea()->addSubWindow(other)->show();

    // Answering No has to leave everything as it was: main window, open window and session.
    m_prompt->answer(Prompt::Answer::No);
    main->menuItem("mxtgl(10)")->trigger();
    QCOMPARE(m_prompt->lastText(), QString("你一定要重新登陆吗？"));
    QVERIFY(main->isVisible());
    QVERIFY(opened);

    m_prompt->answer(Prompt::Answer::Yes);
    main->toolButton("CXDL")->trigger();
    // The main window is only hidden and the same object is shown again after the login, so its
    // rights and status panels must be set anew for the next operator.
    QVERIFY(!main->isVisible());
    // Both windows must go, the tracked one and the one known only to the MDI area. Otherwise the
    // next operator would find a window he may have no right to.
    QTRY_VERIFY(!opened); // the administrator's rights editor does not stay for the cashier
    QTRY_VERIFY(!other);
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
    QVERIFY(main->accessoryPanel());
    QCOMPARE(main->mdiArea()->subWindowList().first()->widget(), main->accessoryPanel());
    frmlog* login = nullptr;
    // The main window creates this login window itself and does not hand it out, so it is looked
    // for among the top-level widgets. Hidden login windows are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<frmlog*>(w); l && l->isVisible()) login = l;
    QVERIFY(login);
    child<QComboBox>(login, "Dcbouser")->setCurrentText("b-cashier");
    typeInto(login, "txtpassword", "pw2");
    click(login, "cmdOk");
    QVERIFY(main->isVisible());
    QCOMPARE(session().OperatorName, QString("b-cashier"));
    QCOMPARE(main->statusPanel(3)->text(), QString("操作员：b-cashier"));
    QVERIFY(!main->menuItem("mxtgl(2)")->isEnabled());
}

void tst_shellwindows::accessoryPanelToggles()
{
    frmMain* main = loginAs("op", "g");
    QAction* item = main->menuItem("mxtgl(5)");
    QVERIFY(item->isChecked());
    QWidget* frame = main->accessoryPanel()->frame();
    // The panel is moved away from its opening place at (0, 0), so that the last check shows the
    // position being kept while it is hidden.
    frame->move(40, 30);
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!frame->isVisible());
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->pos(), QPoint(40, 30));
}

void tst_shellwindows::helpCalculatorAndAbout()
{
    FakeLauncher launcher;
    frmMain* main = loginAs("op", "g");
    const QString oldCurrent = QDir::currentPath();
    // The help file is looked for in the current folder, so the test moves there and back again.
    // The calculator is checked after the return, which shows that CALC.EXE is found without
    // relying on the current folder.
    QDir::setCurrent(m_db->folder());
    main->menuItem("mH01")->trigger();
    QVERIFY(launcher.opened.isEmpty()); // no Help.hlp: nothing
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Only its existence matters, as the launcher merely records what it is asked
    // to open.
    QFile(QDir(m_db->folder()).filePath("Help.hlp")).open(QIODevice::WriteOnly);
    main->toolButton("BANGZHU")->trigger();
    QCOMPARE(launcher.opened.size(), 1);
    QVERIFY(launcher.opened[0].endsWith("Help.hlp"));
    QDir::setCurrent(oldCurrent);

    QFile(QDir(m_db->folder()).filePath("CALC.EXE")).open(QIODevice::WriteOnly);
    main->toolButton("JSQ")->trigger();
    QCOMPARE(launcher.started, QStringList{QDir(m_db->folder()).filePath("CALC.EXE")});

    QString title, product, version;
    // Must be set up before the menu item is triggered: the dialog is modal and the trigger
    // returns only once it is closed. The timer fires inside the dialog's own event loop, copies
    // the texts while the labels exist and clicks the button.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(about);
        title = about->windowTitle();
        product = child<QLabel>(about, "lblTitle")->text();
        version = child<QLabel>(about, "lblVersion")->text();
        click(about, "cmdOk");
    });
    main->menuItem("mH02")->trigger();
    QCOMPARE(title, QString("关于我的应用程序"));
    QCOMPARE(product, QString("Quorvane（C/S版）"));
    QCOMPARE(version, QString("版本V 4.40"));
}

void tst_shellwindows::rightsEditorEditsRoleColumnsOnly()
{
    // The editor is the administrator's, but rights flags decide: let role c open it here.
    Sql::exec("update czyqx set 抄表员=1 where 菜单标题='操作权限管理(&C)'");
    frmMain* main = loginAs("c1", "c");
    QVERIFY(main->menuItem("mdfgl(5)")->isEnabled() == false); // 电量审核 is not a reader's item
    QVERIFY(ShowChildForm(WindowRegistry::create("Frmczyqx")));
    QWidget* w = Shell::currentChildForm();
    auto* grid = child<EditGrid>(w, "VS");
    QCOMPARE(grid->cols(), 9);
    QCOMPARE(grid->text(0, 4), QString("抄表员"));
    int row = 0;
    // Row 0 holds the headings, so the search starts at 1, and a row still at 0 afterwards means
    // the caption was not found.
    for (int r = 1; r < grid->rows(); ++r)
        if (grid->text(r, 1) == "电量审核(&D)") row = r;
    QVERIFY(row > 0);
    clickCell(grid, row, 2); // 管理员: never editable here
    QVERIFY(!grid->isEditing());
    clickCell(grid, row, 1);
    QVERIFY(!grid->isEditing());
    clickCell(grid, row, 4);
    QVERIFY(grid->isEditing());
    auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
    QVERIFY(combo);
    // The choice in the combo box is only a draft. Return ends the editing and writes the flag to
    // the row.
    combo->setCurrentText("1");
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY(!grid->isEditing());
    // Stored at once.
    QCOMPARE(GetScalar("select 抄表员 from czyqx where 菜单标题='电量审核(&D)'").toInt(), 1);
    QVERIFY(!main->menuItem("mdfgl(5)")->isEnabled()); // not applied before 退出
    // Leaving by this button applies the stored flags to the running menu, so the item becomes
    // usable for role c without a new login.
    click(w, "Command1");
    QVERIFY(main->menuItem("mdfgl(5)")->isEnabled());
}

// An empty flag and 0 both refuse the window, but the editor must not turn one into the other
// merely by being opened, clicked or left.
void tst_shellwindows::rightsEditorWritesOnlyAChosenFlag()
{
    Sql::exec("update czyqx set 收费员=null where 菜单标题='电量审核(&D)'");
    frmMain* main = loginAs("admin", "g");
    main->menuItem("mxtgl(2)")->trigger();
    QWidget* w = Shell::currentChildForm();
    auto* grid = child<EditGrid>(w, "VS");
    int row = 0;
    for (int r = 1; r < grid->rows(); ++r)
        if (grid->text(r, 1) == "电量审核(&D)") row = r;
    QVERIFY(row > 0);
    // Asks for null itself, since toInt would read an empty flag as 0 and hide the very difference
    // that is tested.
    auto isNull = [] { return Sql::rows(Sql::db(), "select 收费员 from czyqx where 菜单标题='电量审核(&D)'")[0][0].isNull(); };
    QVERIFY(isNull()); // opening the list writes nothing
    clickCell(grid, row, 3);
    QVERIFY(grid->isEditing());
    auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QString()); // no choice shown for an empty flag
    // Return with nothing chosen ends the editing and must leave the flag empty.
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY(!grid->isEditing());
    clickCell(grid, row + 1, 1); // and leave the row
    QVERIFY(isNull());
    // A choice made is stored.
    clickCell(grid, row, 3);
    // The editor is fetched again because the first one belonged to an editing that has ended.
    combo = qobject_cast<QComboBox*>(grid->cellEditor());
    QVERIFY(combo);
    combo->setCurrentText("0");
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY(!grid->isEditing());
    QVERIFY(!isNull());
    // The stored value is a real 0 now, told apart from the empty flag by the check before.
    QCOMPARE(GetScalar("select 收费员 from czyqx where 菜单标题='电量审核(&D)'").toInt(), 0);
}

// Compares the registry with the ways to reach it in both directions: each window named by the
// menu, the toolbar or the accessory panel must be registered, and each registered window must be
// named by one of them.
void tst_shellwindows::everyMenuWindowIsRegisteredAndReachable()
{
    registerProgram();
    QSet<QString> reachable;
    for (const MenuItemDef& d : menuItems())
        if (d.kind == MenuItemDef::Kind::Window) {
            QVERIFY2(WindowRegistry::contains(d.target), qPrintable(d.objectName() + " " + d.target));
            reachable << d.target;
        }
    // These targets are actions and not windows, so they have no entry in the registry and are
    // left out.
    const QStringList commands = {"relogin", "calculator", "help", "exit"};
    for (const ToolButtonDef& b : toolButtons()) {
        if (commands.contains(b.target)) continue;
        QVERIFY2(WindowRegistry::contains(b.target), qPrintable(b.key + " " + b.target));
        reachable << b.target;
    }
    // The reference documents open from the accessory panel.
    for (const frmClock::DocumentButton& b : frmClock::documentButtons()) {
        QVERIFY2(WindowRegistry::contains(b.window), b.window);
        reachable << QString::fromLatin1(b.window);
    }
    // The opposite direction: a window registered without a menu item, button or document entry
    // fails here by name. A new window therefore needs both.
    for (const QString& name : WindowRegistry::names()) QVERIFY2(reachable.contains(name), qPrintable(name));
}

// The right is checked at three points, the state of the menu item, openWindow and ShowChildForm,
// and each has to refuse by itself.
void tst_shellwindows::windowIsRefusedWithoutTheRight()
{
    frmMain* main = loginAs("s1", "s");
    QVERIFY(!main->menuItem("mxtgl(2)")->isEnabled());
    // The disabled item is not the only guard: opening by name is refused too.
    main->openWindow("Frmczyqx");
    QCOMPARE(m_prompt->lastText(), kNoRightMessage);
    QVERIFY(!Shell::currentChildForm());
    // A refused window leaves no entry in the log, as nothing was opened.
    QCOMPARE(GetScalar("select count(*) from czrz").toInt(), 0);
    m_prompt->clear();
    // Goes past openWindow to show that the function which puts a window into the main window asks
    // for the right too.
    QVERIFY(!ShowChildForm(WindowRegistry::create("Frmczyqx")));
    QCOMPARE(m_prompt->lastText(), kNoRightMessage);
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1); // the accessory panel only
    // A window of the role opens.
    main->openWindow("frmDFCX");
    QVERIFY(Shell::currentChildForm());
    QCOMPARE(GetScalar("select count(*) from czrz").toInt(), 1);
    // The right taken away on another workstation: the menu item still looks
    // usable here, the window is refused all the same.
    {
        // The flag changes after the login, so the menu of the running main window knows nothing
        // of it.
        OtherWorkstation other;
        Sql::exec(other.db(), "update czyqx set 收费员=0 where 菜单标题='电费查询(&K)'");
    }
    QVERIFY(main->menuItem("mdfgl(14)")->isEnabled());
    m_prompt->clear();
    QPointer<QWidget> before = Shell::currentChildForm();
    // The right is read from the database again at this moment, not taken from the state of the
    // item. The window already open stays, and the log keeps its single entry.
    main->menuItem("mdfgl(14)")->trigger();
    QCOMPARE(m_prompt->lastText(), kNoRightMessage);
    QCOMPARE(Shell::currentChildForm().data(), before.data());
    QCOMPARE(GetScalar("select count(*) from czrz").toInt(), 1);
}

void tst_shellwindows::unknownRoleDisablesEveryGovernedItem()
{
    // All role columns are granted, so a disabled item can come only from the role G not being
    // recognised. Roles are told apart by case: g is the administrator, G is nobody.
    Sql::exec("update czyqx set 管理员=1, 收费员=1, 抄表员=1, 审核员=1, 计量员=1, 报装员=1, 录入员=1");
    frmMain* main = loginAs("x", "G");
    for (const char* item : {"mxtgl(0)", "mxtgl(8)", "mjcxx(0)", "mdfgl(14)"}) QVERIFY2(!main->menuItem(item)->isEnabled(), item);
    QVERIFY(!main->toolButton("DFCX")->isEnabled());
    QVERIFY(main->menuItem("mxtgl(10)")->isEnabled()); // re-login is not governed
}

void tst_shellwindows::statusBarFollowsTheSession()
{
    frmMain* main = loginAs("op", "g");
    QCOMPARE(main->statusPanel(2)->text(), QString("营业期：1900年01期"));
    insertOffice("D001", "城关所", "202612");
    // Reading the office again is enough: the panels change without any call to the main window,
    // and the operator's panel keeps its text.
    reloadSupplyOffice(Sql::db());
    QCOMPARE(main->statusPanel(1)->text(), QString("核算单位：城关所"));
    QCOMPARE(main->statusPanel(2)->text(), QString("营业期：2026年12期"));
    QCOMPARE(main->statusPanel(3)->text(), QString("操作员：op"));
}

void tst_shellwindows::shortDateFormat()
{
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Quorvane", "Brellin").setValue("ShortDateFormat", "YYYY-MM-DD");
    Platform::SetShortDateFormat("yyyy-MM-dd");
    QCOMPARE(Platform::shortDateFormat(), QString("YYYY-MM-DD")); // equal ignoring case: left alone
    // Qt's own date patterns write year and day in small letters, yet the stored YYYY-MM-DD still
    // has to give a proper date.
    QCOMPARE(Platform::shortDate(QDate(2026, 3, 5)), QString("2026-03-05"));
    // This format differs in more than case, so it is replaced.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Quorvane", "Brellin").setValue("ShortDateFormat", "yyyy/M/d");
    Platform::SetShortDateFormat("yyyy-MM-dd");
    QCOMPARE(Platform::shortDateFormat(), QString("yyyy-MM-dd"));
}

// The real message box: a two-word message shows the program's title in full.
// A window's capitals: the words of an amount, and for a negative one the
// box "无效的数字" when it is spelled, with nothing written on the face.
void tst_shellwindows::capitalsOfANegativeAmountShowTheBox()
{
    // The words end in 整 because nothing follows the 5 tenths: 12 yuan, 5 jiao and no fen.
    QCOMPARE(capitalsShown(*Decimal::parse(QStringLiteral("12.5"))), QStringLiteral("壹拾贰元伍角整"));
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(capitalsShown(Decimal(-5)), QString());
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QStringLiteral("无效的数字"));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::None);
    // A hundredth below zero is already negative. It returns an empty text and shows the box a
    // second time, so the count goes from 1 to 2.
    QCOMPARE(capitalsShown(*Decimal::parse(QStringLiteral("-0.01"))), QString());
    QCOMPARE(m_prompt->shown.size(), 2);
}

void tst_shellwindows::shortMessageKeepsItsTitle()
{
    // The recording prompt has to go first, so that the real message boxes take its place.
    m_prompt.reset();
    Prompt::installMessageBoxes();
    QString title;
    int width = 0, needed = 0;
    QTimer poke;
    // Prompt::show blocks until the box is closed, so the box is measured and accepted from a
    // timer. It tries again every 20 ms until the box is up, and stops itself before accepting.
    connect(&poke, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poke.stop();
        title = box->windowTitle();
        width = box->width();
        needed = box->fontMetrics().horizontalAdvance(title);
        box->accept();
    });
    poke.start(20);
    Prompt::show(QStringLiteral("设定有误"), {}, Prompt::Icon::Critical);
    QCOMPARE(title, kProgramTitle);
    // The title needs its own text width and 120 pixels more for the rest of the title bar: a
    // title 150 wide asks for a box of at least 270.
    QVERIFY2(width >= needed + 120, qPrintable(QStringLiteral("%1 <= %2").arg(width).arg(needed)));
}

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_shellwindows)
#include "tst_shellwindows.moc"
