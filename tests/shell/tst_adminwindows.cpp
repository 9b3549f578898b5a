// The administration windows as a user drives them: operators, the password
// change, the system parameters, backup and restore, the accessory panel
// and the reference documents.
#include "Backup.h"
#include "BackupLog.h"
#include "Clock.h"
#include "Database.h"
#include "DocumentViewer.h"
#include "EditGrid.h"
#include "FormWindow.h"
#include "Password.h"
#include "Printing.h"
#include "Recordset.h"
#include "ReportForm.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmClock.h"
#include "frmMain.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

// Opens the administration windows through the main window, types and clicks in them, and checks
// the messages, the stored rows and the session afterwards. init sets the clock to a fixed time,
// adds an office and logs an operator in; open then brings up a window by name for the test to
// work on. Answers for m_prompt have to be queued before the click that asks for them, and the
// messages it has shown pile up until a test clears them. Work that a window does in timed steps
// goes on when the test moves Clock.
class tst_adminwindows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addedOperatorGetsRoleCAndItsPassword();
    void duplicateNameIsToldAndTheRowStays();
    void initialPasswordMustBeGiven();
    void deletingOperators();
    void operatorEditedElsewhereIsNotWrittenOver();
    void lastAdministratorStays();
    void operatorsRenamedElsewhereAreToldApart();
    void privilegedActsAreLogged();
    void passwordChange_data();
    void passwordChange();
    void operationLogListsItsOwnOpeningAndPrints();
    void parameterSaveReachesTheSessionAtOnce();
    void undoDropsPendingEdits();
    void badParameterTextIsRefused();
    void outOfRangeParameters_data();
    void outOfRangeParameters();
    void valuesTheWindowWouldRoundAreRefused_data();
    void valuesTheWindowWouldRoundAreRefused();
    void invoiceCounterNeverGoesBack();
    void countersChangedElsewhereShowAsTheyNowStand();
    void backupAndRestoreRoundTrip();
    void backupIntoAnUnwritableFolderLogsNothing();
    void restoreAsksFirstAndListsOnlyBackups();
    void panelShowsTheDayAndMovesItsHandsOncePerSecond();
    void panelIsDraggedAndOpensTheDocuments();
    void viewerBlinksUntilATitleIsChosen();
    void viewerWithoutAPage_data();
    void viewerWithoutAPage();

private:
    FormWindow* open(const QString& name);
    QString caption(QWidget* w, const QString& button);
    int count(const QString& table);
    void choose(FormWindow* viewer, int index);
    // The main window of the running test, set by init from loginAs before each one.
    frmMain* m_main = nullptr;
};

void tst_adminwindows::init()
{
    // The tests rely on this moment: log entries are looked up with 09:30:00, and backup copies
    // are named after the day, 20240308.
    startCase(QDateTime(QDate(2024, 3, 8), QTime(9, 30)), {.display = true});
    // The office's name comes back as 单位:城关所 in the printed operation log.
    insertOffice("D001", "城关所", "202403");
    // The only operator at the start, with role g. The tests count on his password being "pw".
    m_main = loginAs("管理员", "g");
}

void tst_adminwindows::cleanup()
{
    endCase();
}

// Opens a window by its object name and fetches it from Shell, since the form is found as the
// current child. Gives null if that child is no FormWindow; a form of another name is warned about
// but still returned.
FormWindow* tst_adminwindows::open(const QString& name)
{
    m_main->openWindow(name);
    // Lets the events queued by the opening run before the window is looked for.
    QApplication::processEvents();
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (!w || w->objectName() != name) qWarning("window %s did not open", qPrintable(name));
    return w;
}

// Used mainly to tell the state of a button that changes its text, such as cmdedit, which reads 修改
// outside edit mode and 撤消 within it.
QString tst_adminwindows::caption(QWidget* w, const QString& button)
{
    return child<QAbstractButton>(w, button)->text();
}

// A table name cannot be bound as a value, so it goes into the text itself; the callers pass
// literals.
int tst_adminwindows::count(const QString& table) { return GetScalar("select count(*) from " + table).toInt(); }

// A title chosen with the keyboard, as a user does.
void tst_adminwindows::choose(FormWindow* viewer, int index)
{
    // One Down key moves one title on, so with nothing chosen (index -1) title 0 takes one press
    // and title 2 takes three. The index must be that of an existing title, because the loop ends
    // only when it is reached.
    auto* combo = child<QComboBox>(viewer, "Combo1");
    combo->setFocus();
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
}

void tst_adminwindows::addedOperatorGetsRoleCAndItsPassword()
{
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->colChoiceList(1), (QStringList{"g", "c", "h", "s", "j", "b", "L"}));
    // The initial password is asked for during the click on cmdadd, so the answer has to be
    // waiting already.
    m_prompt->answerInput("初始密码");
    click(w, "cmdadd");
    // Row 0 is the heading and row 1 the administrator, so the new operator stands in row 2 and
    // starts with role c.
    QCOMPARE(g->rows(), 3);
    QCOMPARE(g->text(2, 1), QString("c"));
    clickCell(g, 2, 0);
    // The blanks around the name must not be stored: the lookups below use the bare name.
    commitCellEditor(g, " 新抄表员 ");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(GetScalar("select 角色 from czy where 名称=?", {"新抄表员"}).toString(), QString("c"));
    // The column does not hold the password as typed, so it is checked with verify and not
    // compared as text.
    QVERIFY(Password::verify(GetScalar("select 密码 from czy where 名称=?", {"新抄表员"}).toString(), "初始密码"));
    // The new operator logs in with it.
    QVERIFY(startSession(m_db->db(), "新抄表员"));
    // startSession has replaced the session of the administrator, so the role is now the
    // newcomer's.
    QCOMPARE(session().OperatorRole, QString("c"));
}

void tst_adminwindows::duplicateNameIsToldAndTheRowStays()
{
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    m_prompt->answerInput("pw");
    click(w, "cmdadd");
    clickCell(g, 2, 0);
    commitCellEditor(g, "管理员");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), QString("操作员重名了"));
    // The refused row stays in the grid for mending, while the table still holds only the
    // administrator.
    QCOMPARE(g->rows(), 3);
    QCOMPARE(g->text(2, 0), QString("管理员"));
    QCOMPARE(count("czy"), 1);
    // The row is mended in place and stored.
    m_prompt->clear();
    clickCell(g, 2, 0);
    commitCellEditor(g, "管理员二");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("czy"), 2);
    // Renaming onto an existing name is met when the grid leaves the row.
    clickCell(g, 1, 0);
    commitCellEditor(g, "管理员二");
    clickCell(g, 2, 1);
    // The check runs when the grid leaves the row, which may take a turn of the event loop, hence
    // the waiting compare.
    QTRY_COMPARE(m_prompt->lastText(), QString("操作员重名了"));
    // The refused renaming must have left the old name in the table.
    QVERIFY(Sql::exists("select 1 from czy where 名称='管理员'"));
}

void tst_adminwindows::initialPasswordMustBeGiven()
{
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    // An empty text, given with OK, has a message of its own; so have blanks alone and a text that
    // is too long.
    m_prompt->answerInput(QString());
    click(w, "cmdadd");
    QCOMPARE(m_prompt->lastText(), QString("初始密码不能为空！"));
    m_prompt->answerInput(QStringLiteral("  "));
    click(w, "cmdadd");
    QCOMPARE(m_prompt->lastText(), QString("初始密码不能全是空格！"));
    // One character above the limit, the smallest length that must be refused.
    m_prompt->answerInput(QString(Password::kMaxLength + 1, u'x'));
    click(w, "cmdadd");
    QCOMPARE(m_prompt->lastText(), QString("初始密码不能超过64个字符！"));
    // No value stands for a cancelled question.
    m_prompt->answerInput(std::nullopt);
    click(w, "cmdadd");
    // None of the four tries may add a row: heading and administrator are all there is, in the
    // grid as in the table.
    QCOMPARE(g->rows(), 2);
    QCOMPARE(count("czy"), 1);
}

void tst_adminwindows::deletingOperators()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"抄表员甲", "h", "c"});
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    // Makes sure which row is the operator logged in; the new one stands above him in row 1.
    QCOMPARE(g->text(2, 0), QString("管理员"));
    // The logged-in operator.
    clickCell(g, 2, 1);
    // The click opens the role's editor. It is closed with Escape, so that no edit is open when
    // the deletion is asked for.
    QTRY_VERIFY(g->isEditing());
    QTest::keyClick(g->cellEditor(), Qt::Key_Escape);
    // Yes is queued although a refusal is expected: if the refusal were missing, the row would go
    // and the count below would show it.
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(m_prompt->lastText(), QString("不能删除当前登录的操作员！"));
    QCOMPARE(count("czy"), 2);
    // Another one, after the question.
    g->selectCell(1, 0);
    m_prompt->answer(Prompt::Answer::No);
    click(w, "cmddelete");
    QCOMPARE(count("czy"), 2);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(count("czy"), 1);
    // The heading and the operator logged in are left.
    QCOMPARE(g->rows(), 2);
}

namespace {
// A role chosen in the grid's choice list, as a user does.
void chooseRole(EditGrid* g, int row, const QString& role)
{
    clickCell(g, row, 1);
    // The editor may open only after the click has been handled, so the test waits for it. A wait
    // that fails here returns from this helper only, and the calling test goes on.
    QTRY_VERIFY(g->isEditing());
    // Where the editor is a choice list, the role is picked and confirmed with Return; with
    // another kind of editor it is entered as text.
    if (auto* combo = qobject_cast<QComboBox*>(g->cellEditor())) {
        combo->setCurrentText(role);
        QTest::keyClick(combo, Qt::Key_Return);
    } else {
        commitCellEditor(g, role);
    }
    // The role is in the grid only once the editor has closed, so a click on save must not come
    // earlier.
    QTRY_VERIFY(!g->isEditing());
}
}

// Two administrators change one operator's role and the other one saves
// first: this save is refused and says so, the grid shows the other's role;
// chosen again, it is saved. An operator renamed meanwhile is no longer
// there under the name read: refused likewise, and it leaves the grid.
void tst_adminwindows::operatorEditedElsewhereIsNotWrittenOver()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"抄表员甲", "h", "c"});
    insertRow("czy", {"名称", "密码", "角色"}, {"收费员乙", "h", "s"});
    // A second connection to the same data, which stands for the other administrator.
    OtherWorkstation other;
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->text(1, 0), QString("抄表员甲"));
    QCOMPARE(g->text(2, 0), QString("收费员乙"));
    // Reads the stored role, so that it can be compared with what the grid shows.
    const auto role = [](const char* name) { return GetScalar("select 角色 from czy where 名称=?", {QString(name)}).toString(); };

    // The order matters: the role is changed in the grid first, then the other workstation writes
    // j, and only then is this edit saved over a row that is no longer as read.
    chooseRole(g, 1, "h");
    Sql::exec(other.db(), "update czy set 角色='j' where 名称='抄表员甲'");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(role("抄表员甲"), QString("j"));
    QCOMPARE(g->text(1, 1), QString("j"));
    chooseRole(g, 1, "h");
    click(w, "cmdsave");
    // Still the one message from before: the second save, made on the row as read again, raised
    // none.
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(role("抄表员甲"), QString("h"));

    // Both sides rename 收费员乙, here to 丙 and there to 丁, so the save finds no row under the name it
    // read.
    clickCell(g, 2, 0);
    commitCellEditor(g, "收费员丙");
    Sql::exec(other.db(), "update czy set 名称='收费员丁' where 名称='收费员乙'");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), kDeletedElsewhere);
    QCOMPARE(role("收费员丁"), QString("s"));
    // Three operators are stored, but the grid keeps only the heading and two rows: the one now
    // called 收费员丁 is not shown under his new name.
    QCOMPARE(count("czy"), 3);
    QCOMPARE(g->rows(), 3);
    QCOMPARE(g->text(1, 0), QString("抄表员甲"));
    QCOMPARE(g->text(2, 0), QString("管理员"));
}

void tst_adminwindows::lastAdministratorStays()
{
    // A reader beside the administrator, who can be given role g later on.
    insertRow("czy", {"名称", "密码", "角色"}, {"抄表员甲", "h", "c"});
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->text(2, 0), QString("管理员"));
    // The only administrator cannot give up the role.
    chooseRole(g, 2, "c");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), QString("本系统至少要有一个管理员，不能改变最后一个管理员的角色！"));
    QCOMPARE(GetScalar("select 角色 from czy where 名称='管理员'").toString(), QString("g"));
    // Back to g: nothing is pending any more.
    chooseRole(g, 2, "g");
    // With the old role chosen again, a save has nothing to refuse; the messages are cleared only
    // after it.
    click(w, "cmdsave");
    // Renamed, he is still the operator logged in here.
    m_prompt->clear();
    clickCell(g, 2, 0);
    commitCellEditor(g, "所长");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    // The session takes over the new name at once, without another login.
    QCOMPARE(session().OperatorName, QString("所长"));
    g->selectCell(2, 0);
    QCOMPARE(g->text(2, 0), QString("所长"));
    // The answer is Yes, so only the refusal can keep him from being deleted.
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(m_prompt->lastText(), QString("不能删除当前登录的操作员！"));
    QCOMPARE(GetScalar("select 角色 from czy where 名称='所长'").toString(), QString("g"));
    // With a second administrator the first may step down.
    chooseRole(g, 1, "g");
    chooseRole(g, 2, "c");
    click(w, "cmdsave");
    // The reader was given role g in the row above before the first administrator gave it up, so
    // one administrator is left: the reader.
    QCOMPARE(GetScalar("select count(*) from czy where 角色='g'").toInt(), 1);
    QCOMPARE(GetScalar("select 角色 from czy where 名称='所长'").toString(), QString("c"));
}

// Another workstation renames the operator logged in here: the editor does
// not let him delete himself under his new name. It renames one the editor
// shows and gives his old name to a newcomer: the stale row reaches neither.
void tst_adminwindows::operatorsRenamedElsewhereAreToldApart()
{
    // A second administrator, so that the rule about the last one cannot be what refuses the
    // deletion below.
    insertRow("czy", {"名称", "密码", "角色"}, {"管理员乙", "h", "g"});
    OtherWorkstation other;
    // Renamed after the login and before the editor opens, so the editor reads a name other than
    // the one he logged in with.
    Sql::exec(other.db(), "update czy set 名称=? where 名称=?", {"老王", "管理员"});
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->text(2, 0), QString("老王"));
    g->selectCell(2, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    // The name in the grid is not the one used at login, so the refusal must recognise him by
    // something else.
    QCOMPARE(m_prompt->lastText(), QString("不能删除当前登录的操作员！"));
    QCOMPARE(count("czy"), 2);

    Sql::exec(other.db(), "update czy set 名称=? where 名称=?", {"李", "管理员乙"});
    // The old name now belongs to a different operator with role c, while the grid still shows the
    // first one's row under it.
    Sql::exec(other.db(), "insert into czy (名称, 密码, 角色) values (?, ?, ?)", {"管理员乙", "h", "c"});
    QCOMPARE(g->text(1, 0), QString("管理员乙")); // as the editor read it
    // A role given to the row shown: refused, the newcomer keeps his.
    m_prompt->clear();
    chooseRole(g, 1, "s");
    click(w, "cmdsave");
    // Reported as changed and not as deleted, since a row of that name is there; it just is not
    // the one that was read.
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(GetScalar("select 角色 from czy where 名称='管理员乙'").toString(), QString("c"));
    click(w, "cmdexit");
    w = open("frmCZYWH");
    g = child<EditGrid>(w, "VS");
    // Opened anew, the editor shows the heading and three operators: 李, 管理员乙 and 老王.
    QCOMPARE(g->rows(), 4);
}

// Each privileged act leaves a row: who, where, when, what.
void tst_adminwindows::privilegedActsAreLogged()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"抄表员甲", Password::hash("旧"), "c"});
    FormWindow* w = open("frmCZYWH");
    auto* g = child<EditGrid>(w, "VS");
    m_prompt->answerInput("初始密码");
    click(w, "cmdadd");
    // The new operator comes after the two read from the table, so he is in row 3.
    clickCell(g, 3, 0);
    commitCellEditor(g, "乙");
    click(w, "cmdsave");
    chooseRole(g, 1, "h");
    click(w, "cmdsave");
    g->selectCell(3, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    // A right given.
    FormWindow* rights = open("Frmczyqx");
    auto* grid = child<EditGrid>(rights, "VS");
    // Row 0 is the heading, so 0 serves as "not found" and is ruled out after the loop.
    int row = 0;
    for (int r = 1; r < grid->rows(); ++r)
        if (grid->text(r, 1) == "电量审核(&D)") row = r;
    QVERIFY(row > 0);
    // Column 4 holds the right of the 抄表员, as the log text expected below says. chooseRole cannot
    // be used here because it clicks column 1.
    clickCell(grid, row, 4);
    QVERIFY(grid->isEditing());
    auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
    QVERIFY(combo);
    combo->setCurrentText("1");
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY(!grid->isEditing());
    // The password of the operator logged in.
    FormWindow* p = open("frmMMXG");
    // Old password, new password and its repetition, in this order.
    typeInto(p, "Text1", "pw");
    typeInto(p, "Text2", "neu");
    typeInto(p, "Text3", "neu");
    click(p, "OKButton");
    QCOMPARE(m_prompt->lastText(), QString("密码修改成功！"));
    // The texts are compared whole, so they fix the wording of the log: old and new value are both
    // named for a role and for a right, but a password is never written out.
    const QStringList acts{"增加操作员 乙（角色 c）", "操作员 抄表员甲 的角色 c 改为 h", "删除操作员 乙",
                           "权限：电量审核(&D) 的抄表员 0 改为 1", "操作员 管理员 修改了密码"};
    for (const QString& a : acts) {
        // The clock has not been moved in this test, so each act bears the time set by init.
        QVERIFY2(Sql::exists("select 1 from czrz where 操作内容=? and 操作员名='管理员' and 访问时间=?",
                             {a, "2024-03-08 09:30:00"}),
                 qPrintable(a));
    }
}

void tst_adminwindows::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("changed");
    // Each refused row breaks one rule alone. Here the new password and its repetition are fine,
    // so only the old one can be the reason.
    QTest::newRow("wrong old") << "px" << "neu" << "neu" << "对不起！密码错误,不能修改！" << false;
    QTest::newRow("differing") << "pw" << "neu" << "nue" << "密码输入不一致，修改失败。" << false;
    QTest::newRow("empty") << "pw" << "" << "" << "新密码不能为空，修改失败。" << false;
    // Both fields hold the same three blanks, so the comparison of the two passes and only the
    // rule on blanks is left to refuse them.
    QTest::newRow("blanks") << "pw" << "   " << "   " << "新密码不能全是空格，修改失败。" << false;
    // 65 characters, one above the limit of 64.
    const QString tooLong(Password::kMaxLength + 1, u'a');
    QTest::newRow("one too many") << "pw" << tooLong << tooLong << "新密码不能超过64个字符，修改失败。" << false;
    // The box takes one character more than a password may have: a longer
    // text is still refused, never cut to one that would be taken.
    const QString farTooLong(Password::kMaxLength + 20, u'a');
    QTest::newRow("far too many") << "pw" << farTooLong << farTooLong << "新密码不能超过64个字符，修改失败。" << false;
    // The one accepted row must use "neu", because passwordChange checks the stored password
    // against that word.
    QTest::newRow("changed") << "pw" << "neu" << "neu" << "密码修改成功！" << true;
}

void tst_adminwindows::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(bool, changed);
    FormWindow* w = open("frmMMXG");
    // What is typed must not be readable on the screen.
    QCOMPARE(child<QLineEdit>(w, "Text1")->echoMode(), QLineEdit::Password);
    typeInto(w, "Text1", oldPassword);
    typeInto(w, "Text2", newPassword);
    typeInto(w, "Text3", confirmation);
    click(w, "OKButton");
    QCOMPARE(m_prompt->lastText(), message);
    QCOMPARE(m_prompt->shown.last().title, QString(changed ? "提示" : "错误"));
    const QString stored = GetScalar("select 密码 from czy where 名称=?", {"管理员"}).toString();
    // After a refusal "neu" must not open the account and "pw" still must; after a change it is
    // the other way round.
    QCOMPARE(Password::verify(stored, "neu"), changed);
    QCOMPARE(Password::verify(stored, "pw"), !changed);
    // The session keeps the stored form of the password, so it has to follow a change and stay put
    // after a refusal.
    QCOMPARE(session().OperatorPassword, stored);
    QVERIFY(w->isVisible()); // the window stays open
}

void tst_adminwindows::operationLogListsItsOwnOpeningAndPrints()
{
    QTemporaryDir out;
    PdfPrinterService printer(out.path());
    Printing::setService(&printer);
    // Declared after the printer, so it runs before the printer is destroyed and Printing is never
    // left with a dangling pointer.
    auto restore = qScopeGuard([] { Printing::setService(nullptr); });
    // The log takes the workstation's name from this file, so it is written before the first
    // window is opened.
    m_db->writeSystemIni("[SERVER]\nNAME=营业厅一号机\n");
    // Opened only for its log entry, so that the list has a row before its own.
    open("frmMMXG");
    auto* w = qobject_cast<ReportForm*>(open("frmczrz"));
    QVERIFY(w);
    Report& r = w->report();
    QCOMPARE(r.RowCount(), count("czrz"));
    // The two openings and nothing else: the list already contains the entry made by opening
    // itself.
    QCOMPARE(r.RowCount(), 2);
    const int last = r.RowCount() - 1;
    QCOMPARE(r.cellText(last, 1), QString("营业厅一号机"));
    QCOMPARE(r.cellText(last, 2), QString("管理员"));
    QCOMPARE(r.cellText(last, 3), QString("2024-03-08 09:30:00"));
    QCOMPARE(r.cellText(last, 4), QString("操作日志"));
    QCOMPARE(r.cellText(0, 4), QString("密码修改"));
    // The first column is a number that grows with each entry, so the list runs from the oldest to
    // the newest.
    QVERIFY(r.cellText(0, 0).toInt() < r.cellText(last, 0).toInt());
    QCOMPARE(r.caption("Item7"), QString("单位:城关所"));
    QCOMPARE(r.caption("Item8"), QString("打印日期 ：2024年03月08日"));
    QCOMPARE(caption(w, "cmdpreview"), QString("预揽(&V)"));
    click(w, "cmdprint");
    QCOMPARE(printer.files.size(), 1);
    // The PDF is turned back into text to see that title, headings, rows and office reached the
    // paper.
    const QString text = pdfText(printer.files.last());
    for (const QString& s : {"Quorvane操作日志", "工作站名", "营业厅一号机", "密码修改", "操作日志", "单位:城关所"})
        QVERIFY2(text.contains(s), qPrintable(s));
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_adminwindows::parameterSaveReachesTheSessionAtOnce()
{
    FormWindow* w = open("frmXTCS");
    auto* g = child<EditGrid>(w, "VS");
    // Ties row 5 to the parameter whose session value is checked before and after the save.
    QCOMPARE(g->text(5, 1), QString("上月上限（%）"));
    // Starts at 50, so the 30 seen after the save can only come from the edit.
    QCOMPARE(session().ReadingLimitUpperLastMonth, Decimal(50));
    // Outside edit mode a click opens nothing.
    clickCell(g, 5, 2);
    QVERIFY(!g->isEditing());
    QVERIFY(!child<QWidget>(w, "Frame3")->isEnabled());
    click(w, "cmdedit");
    QCOMPARE(caption(w, "cmdedit"), QString("撤消"));
    QVERIFY(child<QWidget>(w, "Frame3")->isEnabled());
    clickCell(g, 5, 1); // 名称 is never edited
    QVERIFY(!g->isEditing());
    clickCell(g, 5, 2);
    commitCellEditor(g, "30");
    typeInto(w, "Text1", "某县供电局");
    typeInto(w, "Text2", "1200");
    click(w, "cmdsave");
    QCOMPARE(caption(w, "cmdedit"), QString("修改"));
    QVERIFY(m_prompt->shown.isEmpty());
    // The session has the new limit right after the save, with no new login.
    QCOMPARE(session().ReadingLimitUpperLastMonth, Decimal(30));
    QCOMPARE(GetScalar("select 县局名称 from zd_xj").toString(), QString("某县供电局"));
    QCOMPARE(GetScalar("select 发票编号 from pjbh").toInt(), 1200);
    // A save without a change still reads the parameters again.
    Sql::exec(QStringLiteral("update xtcs set 值=? where 名称='取整收费'"), {Decimal(1).toVariant()});
    click(w, "cmdsave");
    QCOMPARE(session().RoundCharging, 1);
}

void tst_adminwindows::undoDropsPendingEdits()
{
    FormWindow* w = open("frmXTCS");
    auto* g = child<EditGrid>(w, "VS");
    click(w, "cmdedit");
    clickCell(g, 10, 2); // the last row: its edit stays pending
    commitCellEditor(g, "25");
    // The edit is seen in the grid first, so that its disappearance below means something.
    QCOMPARE(g->text(10, 2), QString("25"));
    typeInto(w, "Text1", "改过的县局");
    typeInto(w, "Text4", "77");
    click(w, "cmdedit"); // 撤消
    QCOMPARE(caption(w, "cmdedit"), QString("修改"));
    QVERIFY(!child<QWidget>(w, "Frame3")->isEnabled());
    QCOMPARE(g->text(10, 2), QString("10"));
    // The text fields go back to what is stored: an empty office name and a counter of 0.
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "Text4")->text(), QString("0"));
    // Saving after the undo shows that the edits are dropped and not just hidden; otherwise 25,
    // the name and 77 would be written now.
    click(w, "cmdsave");
    QCOMPARE(Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='10'")), Decimal(10));
    QCOMPARE(GetScalar("select 县局名称 from zd_xj").toString(), QString());
    QCOMPARE(GetScalar("select 贴费编号 from pjbh").toInt(), 0);
}

void tst_adminwindows::badParameterTextIsRefused()
{
    FormWindow* w = open("frmXTCS");
    auto* g = child<EditGrid>(w, "VS");
    click(w, "cmdedit");
    clickCell(g, 10, 2);
    commitCellEditor(g, "abc");
    // The refusal comes when the cell is committed, before any save, and the cell takes its old
    // value back.
    QCOMPARE(m_prompt->lastText(), QString("你输入的数据不合法,请重新输入!"));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::None);
    QCOMPARE(g->text(10, 2), QString("10"));
}

void tst_adminwindows::outOfRangeParameters_data()
{
    // Each row gives the grid row of a parameter, the text typed and whether it may be stored.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("negative lighting rate") << 1 << "-0.001" << false;
    QTest::newRow("power rate far too high") << 2 << "10000000000" << false;
    // A value at the edge that is still taken, like the 3650 days of grace below.
    QTest::newRow("rate of a whole per day") << 3 << "1" << true;
    QTest::newRow("negative grace") << 4 << "-3650" << false;
    QTest::newRow("grace of ten years") << 4 << "3650" << true;
    // Within the range, but grace is given in whole days, so the fraction is refused.
    QTest::newRow("grace of a fraction") << 4 << "1.5" << false;
    QTest::newRow("percentage below zero") << 5 << "-1" << false;
    // A switch knows only 0 and 1.
    QTest::newRow("rounding switch 2") << 9 << "2" << false;
    QTest::newRow("rounding switch 1") << 9 << "1" << true;
    QTest::newRow("negative alarm") << 10 << "-5" << false;
}

void tst_adminwindows::outOfRangeParameters()
{
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    FormWindow* w = open("frmXTCS");
    auto* g = child<EditGrid>(w, "VS");
    // The name is read from the grid, since it is needed to find the stored value as well as the
    // log entry.
    const QString name = g->text(row, 1);
    const Decimal before = Decimal::fromStored(GetScalar("select 值 from xtcs where 名称=?", {name}));
    click(w, "cmdedit");
    clickCell(g, row, 2);
    commitCellEditor(g, value);
    click(w, "cmdsave");
    const Decimal now = Decimal::fromStored(GetScalar("select 值 from xtcs where 名称=?", {name}));
    // An entry begins with the parameter's name, followed by what changed, hence the search by its
    // beginning.
    const bool logged = Sql::exists("select 1 from czrz where 操作内容 like ?", {"系统参数：" + name + "%"});
    if (taken) {
        QVERIFY(m_prompt->shown.isEmpty());
        QCOMPARE(now, *Decimal::parse(value));
        QVERIFY(logged);
    } else {
        // Only part of the text is looked for, because a message may put its own reason in front
        // of it.
        QVERIFY2(m_prompt->lastText().contains("你输入的数据不合法"), qPrintable(m_prompt->lastText()));
        // A refused value leaves neither a changed row nor a log entry.
        QCOMPARE(now, before);
        QVERIFY(!logged);
    }
}

void tst_adminwindows::valuesTheWindowWouldRoundAreRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("refusal");
    const QString rounded = QStringLiteral("参数值最多保留6位小数，你输入的数据不合法,请重新输入!");
    const QString notANumber = QStringLiteral("你输入的数据不合法,请重新输入!");
    // 0.4 millionths would be stored as 0, and the 1.5 millionths of the next row cannot be kept
    // either, as six decimals are all there is room for.
    QTest::newRow("below a millionth") << "0.0000004" << "" << rounded;
    QTest::newRow("a millionth and a bit") << "0.0000015" << "" << rounded;
    // An exponent is no number as typed, whatever it would give.
    QTest::newRow("with an exponent") << "4E-7" << "" << notANumber;
    QTest::newRow("a millionth") << "0.000001" << "0.000001" << "";
    // Eleven decimals as typed, but the value is 0.0025, or 2500 millionths, so nothing is lost
    // and it is taken.
    QTest::newRow("trailing zeros") << "0.00250000000" << "0.0025" << "";
    // This equals 0.0025 exactly and would fit; it is refused for the way it is written.
    QTest::newRow("an exponent it would keep") << "25E-4" << "" << notANumber;
}

void tst_adminwindows::valuesTheWindowWouldRoundAreRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, refusal);
    FormWindow* w = open("frmXTCS");
    auto* g = child<EditGrid>(w, "VS");
    // Makes sure that row 1 is the parameter whose stored value is read below by name.
    QCOMPARE(g->text(1, 1), QStringLiteral("照明户滞纳金标准"));
    click(w, "cmdedit");
    clickCell(g, 1, 2);
    commitCellEditor(g, typed);
    click(w, "cmdsave");
    const Decimal now = Decimal::fromStored(GetScalar("select 值 from xtcs where 名称='照明户滞纳金标准'"));
    if (stored.isEmpty()) {
        QCOMPARE(m_prompt->lastText(), refusal);
        // The grid goes back to the stored 0.001 and does not keep the refused text.
        QCOMPARE(g->text(1, 2), QStringLiteral("0.001"));
        QCOMPARE(now, *Decimal::parse(u"0.001"));
        QVERIFY(!Sql::exists("select 1 from czrz where 操作内容 like '系统参数：%'"));
    } else {
        QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
        QCOMPARE(now, *Decimal::parse(stored));
    }
}

void tst_adminwindows::invoiceCounterNeverGoesBack()
{
    // Invoice 120 is the highest number already given out, so the counter may not be set below it.
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "营业期", "发票编号"}, {"01001000101", "", "202403", "120"});
    insertRow("yh_zffp", {"电表编号", "峰平谷", "营业期", "发票编号"}, {"01001000201", "", "202403", "99"});
    FormWindow* w = open("frmXTCS");
    // One negative number, and one just below the highest invoice.
    for (const char* v : {"-5", "119"}) {
        // Cleared in each round, so that the message checked belongs to the value just typed.
        m_prompt->clear();
        click(w, "cmdedit");
        typeInto(w, "Text2", v);
        click(w, "cmdsave");
        QVERIFY2(m_prompt->lastText().contains("你输入的数据不合法"), v);
        QCOMPARE(GetScalar("select 发票编号 from pjbh").toInt(), 0);
        click(w, "cmdedit"); // 撤消
    }
    m_prompt->clear();
    click(w, "cmdedit");
    // The highest number itself is allowed: the counter may stand at 120 but not at 119.
    typeInto(w, "Text2", "120");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(GetScalar("select 发票编号 from pjbh").toInt(), 120);
    QVERIFY(Sql::exists("select 1 from czrz where 操作内容 = ?", {"票据编号：发票编号 由 0 改为 120"}));
}

// The counters row has no key: a cashier's invoice number taken while the
// administrator edits it is a change, never a deletion, and the fields show
// the row as it now stands.
void tst_adminwindows::countersChangedElsewhereShowAsTheyNowStand()
{
    FormWindow* w = open("frmXTCS");
    click(w, "cmdedit");
    // Pending in the window, not saved, while the cashier works.
    typeInto(w, "Text4", "77");
    {
        // The block ends the cashier's connection before the administrator saves.
        OtherWorkstation cashier;
        Sql::exec(cashier.db(), "update pjbh set 发票编号 = 发票编号 + 1");
    }
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(GetScalar("select count(*) from pjbh").toInt(), 1);
    // The cashier's step from 0 to 1 stays, and the 77 has not been written over the changed row.
    QCOMPARE(GetScalar("select 发票编号 from pjbh").toInt(), 1);
    QCOMPARE(GetScalar("select 贴费编号 from pjbh").toInt(), 0);
    QCOMPARE(child<QLineEdit>(w, "Text2")->text(), QString("1"));
    QCOMPARE(child<QLineEdit>(w, "Text4")->text(), QString("0"));
    QVERIFY(!Sql::exists("select 1 from czrz where 操作内容 like '票据编号：%'"));
    // Typed again over the row as it stands, the edit is kept.
    m_prompt->clear();
    // The window is still in edit mode after the refusal, so cmdedit is not clicked again.
    typeInto(w, "Text4", "77");
    click(w, "cmdsave");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(GetScalar("select 贴费编号 from pjbh").toInt(), 77);
    // The second save changes 贴费编号 and leaves the number taken by the cashier alone.
    QCOMPARE(GetScalar("select 发票编号 from pjbh").toInt(), 1);
}

void tst_adminwindows::backupAndRestoreRoundTrip()
{
    insertRow("zgb", {"职工名称"}, {"备份前"});
    const QString folder = QDir(m_db->folder()).filePath("备份");
    QDir().mkpath(folder);
    FormWindow* b = open("frmdbbf");
    // The question gives back a file name, of which the window uses the folder; the copy gets a
    // name of its own.
    m_prompt->answerFile(folder + "/vrex");
    click(b, "cmdOk");
    QCOMPARE(m_prompt->fileRequests.last().title, QString("指定备份路径"));
    // The click only starts the backup. The work is done at the window's next step, so nothing may
    // be reported yet.
    QVERIFY(!m_prompt->saw("备份完毕，请退出"));
    Clock::advance(1000); // the window's step, once a second
    QVERIFY(m_prompt->saw("备份完毕，请退出"));
    const QString copy = Backup::copyFile(Db::config(), folder, "20240308");
    QVERIFY(QFile::exists(copy));
    {
        BackupLog log(BackupLog::defaultFile());
        QCOMPARE(log.records().size(), 1);
        // The log pads the date with blanks to twelve characters: eight digits and four blanks.
        QCOMPARE(log.records()[0].date, QString("20240308    "));
        QCOMPARE(log.records()[0].user.trimmed(), QString("管理员"));
        QCOMPARE(log.records()[0].path.trimmed(), QDir::toNativeSeparators(folder + "/"));
        QVERIFY(log.records()[0].isBackup());
    }

    // Changed after the backup, so that the restore has something to bring back.
    Sql::exec("update zgb set 职工名称='备份后'");
    // The next day, so that the entry made by the restore differs in date from that of the backup.
    Clock::set(QDateTime(QDate(2024, 3, 9), QTime(10, 0)));
    FormWindow* r = open("frmdbhf");
    auto* list = child<QTreeWidget>(r, "ListView1");
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QString("20240308    "));
    QCOMPARE(list->topLevelItem(0)->text(2), QDir::toNativeSeparators(folder + "/"));
    // There is nothing to restore until a copy is chosen in the list.
    QVERIFY(!child<QPushButton>(r, "cmdOk")->isEnabled());
    // A tree widget takes its mouse clicks on the viewport, so the position is that of the item
    // within it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    QVERIFY(child<QPushButton>(r, "cmdOk")->isEnabled());
    m_prompt->clear();
    m_prompt->answer(Prompt::Answer::Yes);
    click(r, "cmdOk");
    // The list is hidden while the restore is under way.
    QVERIFY(!list->isVisible());
    Clock::advance(1000);
    QVERIFY(m_prompt->saw("恢复完毕，请退出"));
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("备份前"));
    // The data it replaced was kept first.
    const QString safety = Backup::safetyFile(Db::config(), QDateTime(QDate(2024, 3, 9), QTime(10, 0, 1)));
    QVERIFY(QFile::exists(safety));
    // The copy kept must itself be one that could be restored.
    QVERIFY(Backup::checkCopy(Db::config(), safety).ok);
    BackupLog log(BackupLog::defaultFile());
    QCOMPARE(log.records().size(), 2);
    QCOMPARE(log.records()[1].date.trimmed(), QString("20240309"));
    // Logged, but not as a backup; the restore window lists backups only.
    QVERIFY(!log.records()[1].isBackup());
}

void tst_adminwindows::backupIntoAnUnwritableFolderLogsNothing()
{
    // A plain file stands where the folder should be.
    const QString blocker = QDir(m_db->folder()).filePath("blocker");
    // Creates the empty file and closes it at once, as the temporary QFile ends with the
    // statement. No folder can be made below a plain file.
    QFile(blocker).open(QIODevice::WriteOnly);
    FormWindow* b = open("frmdbbf");
    m_prompt->answerFile(blocker + "/bak/vrex");
    click(b, "cmdOk");
    Clock::advance(1000);
    QVERIFY(!m_prompt->shown.isEmpty());
    QVERIFY(m_prompt->lastText().startsWith("备份失败："));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Critical);
    QVERIFY(!m_prompt->saw("备份完毕，请退出"));
    // Not even the log file may come into being, as nothing was backed up.
    QVERIFY(!QFile::exists(BackupLog::defaultFile()));
    // Cancelling the folder does nothing at all.
    m_prompt->answerFile(std::nullopt);
    click(b, "cmdOk");
    Clock::advance(1000);
    // The one message is still the failure from before: a cancelled choice brings neither a
    // message nor a backup.
    QCOMPARE(m_prompt->shown.size(), 1);
}

void tst_adminwindows::restoreAsksFirstAndListsOnlyBackups()
{
    insertRow("zgb", {"职工名称"}, {"现在"});
    const QString folder = QDir(m_db->folder()).filePath("bak");
    QDir().mkpath(folder);
    // A real copy, made while the table still says 现在, so that the first entry of the log could be
    // restored.
    QVERIFY(Backup::copyTo(m_db->db(), Db::config(), Backup::copyFile(Db::config(), folder, "20240301")).ok);
    BackupLog log(BackupLog::defaultFile());
    // The last argument tells whether the entry is a backup. The second entry is not, and so must
    // be missing from the list; the third names a folder without a copy.
    log.add("20240301", "甲", folder + "/", true);
    log.add("20240302", "乙", folder + "/", false);
    log.add("20240303", "丙", "/nowhere/", true);
    QVERIFY(log.save());
    // Differs from the content of the copy, so that an unwanted restore would show.
    Sql::exec("update zgb set 职工名称='之后'");
    FormWindow* r = open("frmdbhf");
    auto* list = child<QTreeWidget>(r, "ListView1");
    // Two of the three entries, so row 1 of the list is the third entry, that of 丙.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(1).trimmed(), QString("丙"));
    // No: nothing happens.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    m_prompt->answer(Prompt::Answer::No);
    click(r, "cmdOk");
    // Time is given for a step, in case the restore had been started in spite of the No.
    Clock::advance(1000);
    QVERIFY(list->isVisible());
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("之后"));
    // A copy that is gone: the reason, the data as it was, the list back.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    m_prompt->answer(Prompt::Answer::Yes);
    click(r, "cmdOk");
    Clock::advance(1000);
    QVERIFY(m_prompt->lastText().startsWith("找不到备份文件"));
    QVERIFY(list->isVisible());
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("之后"));
    // The failed restore adds no entry: the log still has the three written above.
    QCOMPARE(BackupLog(BackupLog::defaultFile()).records().size(), 3);
}

void tst_adminwindows::panelShowsTheDayAndMovesItsHandsOncePerSecond()
{
    auto* panel = qobject_cast<frmClock*>(m_main->accessoryPanel());
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(child<QLabel>(panel, "Label1")->text(), QString("2024年03月08日"));
    QCOMPARE(child<QLabel>(panel, "Label2")->text(), QString("     星期五"));
    // The panel counts how often it has moved its hands, so a needless move can be noticed as well
    // as a missing one.
    const int moves = panel->handMoves();
    const QList<QLineF> before = panel->faceLines();
    // Still within 09:30:00, so the hands must not be moved.
    Clock::advance(350); // ticks within the same second
    QCOMPARE(panel->handMoves(), moves);
    Clock::set(QDateTime(QDate(2024, 3, 8), QTime(9, 30, 1)));
    QCOMPARE(panel->handMoves(), moves + 1);
    QVERIFY(panel->faceLines()[14] != before[14]); // the second hand
    QCOMPARE(panel->faceLines()[9], before[9]);     // the marks stay
    // The day stays the day of start-up.
    Clock::set(QDateTime(QDate(2024, 3, 9), QTime(0, 0, 5)));
    // A jump over many hours is one move and not one for each second passed.
    QCOMPARE(panel->handMoves(), moves + 2);
    QCOMPARE(child<QLabel>(panel, "Label1")->text(), QString("2024年03月08日"));
}

void tst_adminwindows::panelIsDraggedAndOpensTheDocuments()
{
    auto* panel = qobject_cast<frmClock*>(m_main->accessoryPanel());
    QWidget* frame = panel->frame();
    // The frame is what moves, not the panel inside it, so its position is remembered.
    const QPoint start = frame->pos();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(60, 200));
    // Built by hand, so that the event carries the left button as held down, which makes the move
    // a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 230), panel->mapToGlobal(QPointF(90, 230)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(90, 230));
    // From (60, 200) to (90, 230) is 30 each way, and the frame follows by just that much.
    QCOMPARE(frame->pos(), start + QPoint(30, 30));

    const int logged = count("czrz");
    click(panel, "Command4");
    QCOMPARE(Shell::currentChildForm()->objectName(), QString("frmzcfg"));
    // Opening a document window from the panel leaves a log entry, as opening it in another way
    // would.
    QCOMPARE(count("czrz"), logged + 1);
    click(panel, "Command1");
    QCOMPARE(Shell::currentChildForm()->objectName(), QString("frmyygk"));
    // 退出 asks first.
    m_prompt->answer(Prompt::Answer::No);
    click(panel, "Command6");
    // m_end counts the requests to end the program, so the test can go on after one.
    QCOMPARE(m_end->calls, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    click(panel, "Command6");
    QCOMPARE(m_end->calls, 1);
}

void tst_adminwindows::viewerBlinksUntilATitleIsChosen()
{
    // The pages are looked for in a folder htm beside the data.
    const QString htm = QDir(m_db->folder()).filePath("htm");
    QDir().mkpath(htm);
    QFile page(QDir(htm).filePath("使用条例.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GBK");
    // The page is written in GBK and says so in its head, so the Chinese text looked for below
    // appears only if the viewer decodes it accordingly.
    page.write(gbk(QStringLiteral("<html><head><meta charset=\"gbk\"></head><body><h1>电力供应与使用条例</h1><p>第一条</p></body></html>")));
    page.close();

    FormWindow* w = open("frmzcfg");
    auto* prompt = child<QLabel>(w, "Label1");
    QCOMPARE(prompt->text(), QString("政策法规选择→"));
    // Asks the label anew at each call, since the colour changes while the test runs.
    auto colour = [prompt] { return prompt->palette().color(QPalette::WindowText); };
    QCOMPARE(colour(), QColor(Qt::black));
    Clock::advance(500); // it blinks twice a second
    QCOMPARE(colour(), QColor(0, 128, 0));
    Clock::advance(500);
    QCOMPARE(colour(), QColor(Qt::black));
    Clock::advance(500);
    QCOMPARE(colour(), QColor(0, 128, 0));
    choose(w, 1);
    QVERIFY(!static_cast<DocumentViewer*>(w)->isBlinking());
    // Whichever of the two colours the label has at that moment is the one it should keep.
    const QColor settled = colour();
    Clock::advance(500);
    Clock::advance(500);
    QCOMPARE(colour(), settled);
    QVERIFY(child<QTextBrowser>(w, "WebBrowser1")->toPlainText().contains("第一条"));
    // This label carries the note about a page that cannot be shown, so it stays hidden when there
    // is one.
    QVERIFY(!child<QLabel>(w, "Label2")->isVisible());
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_adminwindows::viewerWithoutAPage_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("title");
    QTest::addColumn<QString>("note");
    // No pages are written in this test, so a title that names a file finds none, and the note
    // gives the file's name.
    QTest::newRow("file missing") << "frmyygk" << 0 << "基本概况.htm";
    // This title has no file behind it at all, so the note says that there is no material.
    QTest::newRow("no page named") << "frmsfzn" << 2 << "本项暂无资料";
}

void tst_adminwindows::viewerWithoutAPage()
{
    QFETCH(QString, window);
    QFETCH(int, title);
    QFETCH(QString, note);
    FormWindow* w = open(window);
    // Title 0 has to be chosen too: the viewer starts with none, and the blinking stops only at a
    // choice.
    choose(w, title);
    QVERIFY(!static_cast<DocumentViewer*>(w)->isBlinking());
    QVERIFY(child<QTextBrowser>(w, "WebBrowser1")->toPlainText().isEmpty());
    QVERIFY(child<QLabel>(w, "Label2")->isVisible());
    QVERIFY(child<QLabel>(w, "Label2")->text().contains(note));
    // The note inside the window is enough; no message box may come up as well.
    QVERIFY(m_prompt->shown.isEmpty());
}

// Qt Test's main function for this class; the moc output follows because the class is defined in
// this same source.
QTEST_MAIN(tst_adminwindows)
#include "tst_adminwindows.moc"
