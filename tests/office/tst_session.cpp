// Starting a session, the values it follows afterwards, and the strict
// scripted prompt every test relies on.
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "Password.h"
#include "Rights.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QSignalSpy>

// QtTest runs init() and cleanup() around each test function, and around each row of a data-driven
// one. What a test writes to czy, xtcs, zd_gds or czyqx therefore goes into its own TestDatabase
// and cannot reach the next test.
class tst_session : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startFillsTheSessionFromTheDatabase();
    void emptyDatabaseGivesTheNoPeriod();
    void nameRuleIsTheSameForStoreAndLookUp();
    void systemParametersReload();
    void parametersOutOfRangeCountAsZeroAndAreNamed();
    void officeReloadTellsTheListeners();
    void unknownRoleMayUseNothing_data();
    void unknownRoleMayUseNothing();
    void windowRights_data();
    void windowRights();
    void scriptedPromptIsStrict();

private:
    // Declared before m_prompt, so it is also destroyed after it, the same order cleanup() uses.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void tst_session::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
}

void tst_session::cleanup()
{
    m_prompt.reset();
    m_db.reset();
}

void tst_session::startFillsTheSessionFromTheDatabase()
{
    // No where clause and no insert: this relies on a new TestDatabase already holding a zd_xj
    // row.
    Sql::exec("update zd_xj set 县局名称='某县供电局'");
    // Inserted out of key order: the smallest 供电所编号 wins everywhere.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D002", "第二所", "202602"});
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关所", "202601"});
    insertRow("czy", {"名称", "密码", "角色"}, {"李收费", Password::hash("pw"), "s"});
    // The xtcs rows are updated, not inserted, so they must exist under exactly these names. A
    // mistyped name changes no row and shows up only in the comparisons below.
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal::parse(QStringLiteral("1"))->toVariant(), QStringLiteral("取整收费")});
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal::parse(QStringLiteral("35"))->toVariant(), QStringLiteral("上月上限（%）")});
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal::parse(QStringLiteral("12.5"))->toVariant(), QStringLiteral("上年下限同期（%）")});

    // Created after the setup and directly before the start, so the count of 1 below means
    // operator, office and parameters together are announced by a single signal.
    QSignalSpy changed(sessionEvents(), &SessionEvents::sessionChanged);
    QVERIFY(startSession(m_db->db(), "李收费"));
    const Session& s = session();
    QCOMPARE(s.OperatorName, QString("李收费"));
    QCOMPARE(s.OperatorRole, QString("s"));
    QVERIFY(Password::verify(s.OperatorPassword, "pw"));
    QCOMPARE(s.BureauName, QString("某县供电局"));
    QCOMPARE(s.SupplyOfficeName, QString("城关所"));
    QCOMPARE(s.period().text(), QString("202601"));
    QCOMPARE(GetSupplyOfficeName(), s.SupplyOfficeName);
    QCOMPARE(s.RoundCharging, 1);
    QCOMPARE(s.ReadingLimitUpperLastMonth, Decimal(35));
    // Not set by this test: 50 is what the session gets from an untouched TestDatabase, which
    // shows that the updates above hit only their own parameters.
    QCOMPARE(s.ReadingLimitLowerLastMonth, Decimal(50));
    QCOMPARE(s.ReadingLimitLowerLastYear, *Decimal::parse(u"12.5"));
    QCOMPARE(changed.count(), 1);

    // Nobody of that name: the session stays as it was.
    QVERIFY(!startSession(m_db->db(), "nobody"));
    QCOMPARE(session().OperatorName, QString("李收费"));
}

void tst_session::emptyDatabaseGivesTheNoPeriod()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"a", Password::hash("pw"), "g"});
    // Without this leftover the check for an empty name could pass merely because nothing had ever
    // been written. The start has to overwrite the old name even when zd_gds has no row.
    session().SupplyOfficeName = "left over";
    QVERIFY(startSession(m_db->db(), "a"));
    QCOMPARE(session().SupplyOfficeName, QString());
    // The period without an office is the readable "190001", not an invalid Period, whose text()
    // would be empty.
    QCOMPARE(session().period().text(), QString("190001"));
}

void tst_session::nameRuleIsTheSameForStoreAndLookUp()
{
    // The stored name goes through operatorNameKey(), the looked-up one is passed raw with a
    // trailing blank. Both must come down to "admin", and the session keeps that form, not the
    // typed one.
    insertRow("czy", {"名称", "密码", "角色"}, {operatorNameKey(" admin "), Password::hash("pw"), "g"});
    QVERIFY(startSession(m_db->db(), "admin "));
    QCOMPARE(session().OperatorName, QString("admin"));
}

void tst_session::systemParametersReload()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"a", Password::hash("pw"), "g"});
    QVERIFY(startSession(m_db->db(), "a"));
    QCOMPARE(session().RoundCharging, 0);
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal::parse(QStringLiteral("1"))->toVariant(), QStringLiteral("取整收费")});
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal::parse(QStringLiteral("80"))->toVariant(), QStringLiteral("上年上限同期（%）")});
    // Set up after startSession(), so the signal of the start is not counted and the 1 belongs to
    // loadSystemParameters() alone.
    QSignalSpy changed(sessionEvents(), &SessionEvents::sessionChanged);
    loadSystemParameters(m_db->db());
    QCOMPARE(session().RoundCharging, 1);
    QCOMPARE(session().ReadingLimitUpperLastYear, Decimal(80));
    QCOMPARE(changed.count(), 1);
}

// The session still starts (the administrator must get in to put them
// right), but carries none of the values and names each refused one.
void tst_session::parametersOutOfRangeCountAsZeroAndAreNamed()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"a", Password::hash("pw"), "g"});
    // 2 is refused where 1 is accepted, and -20 is refused for being negative. Both are written
    // before the start, so startSession() itself has to cope with them.
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal(2).toVariant(), QStringLiteral("取整收费")});
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal(-20).toVariant(), QStringLiteral("上月下限（%）")});
    QVERIFY(startSession(m_db->db(), "a"));
    QCOMPARE(session().RoundCharging, 0);
    QCOMPARE(session().ReadingLimitLowerLastMonth, Decimal());
    // A refused value does not drag down its neighbours: this limit keeps its 50.
    QCOMPARE(session().ReadingLimitUpperLastMonth, Decimal(50));
    QCOMPARE(session().ParameterFaults.size(), 2);
    // The index matters: faults are expected with 取整收费 ahead of 上月下限（%）, each name inside Chinese
    // quotation marks.
    QVERIFY(session().ParameterFaults[0].contains("“取整收费”"));
    QVERIFY(session().ParameterFaults[1].contains("“上月下限（%）”"));
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal(1).toVariant(), QStringLiteral("取整收费")});
    Sql::exec("update xtcs set 值=? where 名称=?", {Decimal(20).toVariant(), QStringLiteral("上月下限（%）")});
    loadSystemParameters(m_db->db());
    QCOMPARE(session().RoundCharging, 1);
    QCOMPARE(session().ReadingLimitLowerLastMonth, Decimal(20));
    // The reload builds the list anew; if it only appended, the two old faults would still be
    // here.
    QVERIFY(session().ParameterFaults.isEmpty());
}

void tst_session::officeReloadTellsTheListeners()
{
    insertRow("czy", {"名称", "密码", "角色"}, {"a", Password::hash("pw"), "g"});
    QVERIFY(startSession(m_db->db(), "a"));
    // Added after the start, so the session began without an office and the name and period below
    // can only come from reloadSupplyOffice().
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关所", "202603"});
    QSignalSpy changed(sessionEvents(), &SessionEvents::sessionChanged);
    reloadSupplyOffice(m_db->db());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(session().SupplyOfficeName, QString("城关所"));
    QCOMPARE(session().period().text(), QString("202603"));
}

// Near misses of the administrator's "g", and no role at all: a role must match exactly, without
// folding case or trimming blanks.
void tst_session::unknownRoleMayUseNothing_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("upper case G") << "G";
    QTest::newRow("g with a blank") << "g ";
    QTest::newRow("no letter") << "";
}

void tst_session::unknownRoleMayUseNothing()
{
    QFETCH(QString, role);
    // With every flag set, a refusal can come only from the role; a flag left at 0 would hide a
    // role wrongly accepted.
    Sql::exec("update czyqx set 管理员=1, 收费员=1, 抄表员=1, 审核员=1, 计量员=1, 报装员=1, 录入员=1");
    const auto items = Rights::governedItems(m_db->db(), role);
    // An empty list would pass the loop below without checking anything.
    QVERIFY(items.size() > 10);
    QStringList names;
    for (const auto& i : items) {
        // Each item pairs a name with whether the role may use it; the name is printed on failure
        // to show which item was open.
        QVERIFY2(!i.second, qPrintable(i.first));
        names << i.first;
    }
    QVERIFY(names.contains("mxtgl(0)")); // 操作员管理
    QVERIFY(names.contains("mxtgl(8)")); // 数据恢复
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), role, "frmCZYWH"));
    QVERIFY(!Rights::mayOpenWindow(m_db->db(), role, "frmdbhf"));
}

void tst_session::windowRights_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("change"); // a statement on czyqx first, or empty
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("allowed");
    // The next three rows belong together: "g" may open the window, "s" may not, and "s" may once
    // 收费员 is 1 for that menu title. The flag decides, not the role letter alone.
    QTest::newRow("administrator, rights editor") << "g" << "" << "Frmczyqx" << true;
    QTest::newRow("cashier, rights editor") << "s" << "" << "Frmczyqx" << false;
    QTest::newRow("flag set for the cashier")
        << "s" << "update czyqx set 收费员=1 where 菜单标题='操作权限管理(&C)'" << "Frmczyqx" << true;
    // Null counts as not allowed, even for the administrator. That differs from a missing row,
    // which the next case grants to "g".
    QTest::newRow("null flag") << "g" << "update czyqx set 管理员=null where 菜单标题='操作员管理(&A)'" << "frmCZYWH"
                               << false;
    QTest::newRow("no row: the administrator's") << "g" << "delete from czyqx where 窗口名='frmDataInit'"
                                                 << "frmDataInit" << true;
    QTest::newRow("no row: nobody else's") << "c" << "delete from czyqx where 窗口名='mdfgla'"
                                           << "frmYHCB" << false;
    // Only the flag of the submenu 收费管理 is taken away, yet the window below it closes. The row
    // after this one is the control: with nothing changed, "s" may open the same window.
    QTest::newRow("submenu item follows its submenu")
        << "s" << "update czyqx set 收费员=0 where 菜单标题='收费管理(&I)'" << "frmDFSQ" << false;
    QTest::newRow("submenu item with its submenu allowed") << "s" << "" << "frmDFSQ" << true;
    // A window no menu opens is not governed by czyqx and is open even to "c", while a menu window
    // whose row is missing is refused to that role.
    QTest::newRow("not opened by a menu") << "c" << "" << "frmSomethingElse" << true;
}

void tst_session::windowRights()
{
    QFETCH(QString, role);
    QFETCH(QString, change);
    QFETCH(QString, window);
    QFETCH(bool, allowed);
    // Has to run before mayOpenWindow(), which is asked once per row on a fresh database.
    if (!change.isEmpty()) Sql::exec(change);
    QCOMPARE(Rights::mayOpenWindow(m_db->db(), role, window), allowed);
}

void tst_session::scriptedPromptIsStrict()
{
    // A second prompt while m_prompt from init() still exists. The static Prompt calls below are
    // answered by p, so the faults provoked on purpose are recorded there.
    ScriptedPrompt p;
    Prompt::info("only OK: needs no answer");
    QVERIFY(p.faults().isEmpty());
    p.answer(Prompt::Answer::Yes);
    // An unused answer counts as a fault only while it waits: the yesNo() below consumes it and
    // the list is empty again.
    QCOMPARE(p.faults().size(), 1); // scripted, not yet used
    QVERIFY(Prompt::yesNo("first?"));
    QVERIFY(p.faults().isEmpty());
    QVERIFY(!Prompt::yesNo("second?")); // not scripted: No, and a fault
    QVERIFY(!Prompt::input("name?"));
    // Hands the faults over in the order they arose and clears them, as the last check confirms.
    const QStringList f = p.takeFaults();
    QCOMPARE(f.size(), 2);
    QVERIFY(f[0].contains("second?"));
    QVERIFY(f[1].contains("name?"));
    QVERIFY(p.faults().isEmpty());
}

QTEST_GUILESS_MAIN(tst_session)
#include "tst_session.moc"
