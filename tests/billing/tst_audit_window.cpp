// 电费审核 driven as the auditor drives it: F6, typing into the 审核标志
// column, the popup's 全部审核 / 全部销审, and 关闭 with rows still to audit.
#include "Clock.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "FormWindow.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSH.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>

namespace {
// The grid column of 审核标志, checked against the header in the first test. The tests type into this
// column by its number.
const int kFlag = 9;

// Inserts a reading row that is neither audited nor charged, with whatever over replaces. The
// district meter follows from the meter number: 01001000101 gives 010011. The total is left at 0
// although its parts, 100, 5, 3 and 2, make 110, so a test can see whether the audit works it out.
void row(const QString& meter, const QString& segment, const QVariantMap& over)
{
    QVariantMap v{{"电表编号", meter}, {"用户名称", "张三"}, {"台区电表编号", meter.left(5) + "1"}, {"峰平谷", segment},
                  {"电价号", "21"}, {"倍率", 1}, {"上期抄见", 100}, {"本期抄见", 200}, {"用电量", 100}, {"加减电量", 5},
                  {"换表电量", 3}, {"变损电量", 2}, {"合计电量", 0}, {"审核标志", 0}, {"抄算标志", 0}};
    for (auto it = over.begin(); it != over.end(); ++it) v.insert(it.key(), it.value());
    // A QVariantMap gives its keys and its values in the same order, so each column meets its own
    // value.
    insertRow("yh_dbdf", v.keys(), v.values());
}

// Meter and segment together pick the row, as the reading of a meter can be split into segments
// such as 峰. A column name cannot be bound, so it is quoted and put into the text.
QVariant value(const QString& column, const QString& meter, const QString& segment = {})
{
    return GetScalar(QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(Sql::quoted(column)),
                     {meter, segment});
}

// The grid row of a meter segment, by the customer and meter columns.
int gridRow(EditGrid* g, const QString& meter, const QString& segment = {})
{
    // Column 0 has the customer number, the first nine digits, and column 2 the segment, 表 and the
    // last two digits. Meter 01001000201 with 峰 is therefore the row with 010010002 and 峰表01.
    // Without a match the result is -1.
    for (int r = 1; r < g->rows(); ++r)
        if (g->text(r, 0) == meter.left(9) && g->text(r, 2) == segment + "表" + meter.right(2)) return r;
    return -1;
}
}

// Each test starts from the four rows that init() inserts and opens the window itself, because
// some must change the database before the grid is loaded.
class tst_audit_window : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typingAFlagAuditsTheRow();
    void unauditRefusedOnceCalculated();
    void popupAuditsTheChosenDistrict();
    void closeWarnsAboutOpenRows();
    void routeAndSearch();

private:
    frmSH* open();
    void type(EditGrid* g, int r, const QString& text);
};

void tst_audit_window::init()
{
    startCase(QDateTime(QDate(2024, 3, 20), QTime(9, 30)));
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D1", "城关供电所", "202403"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "东关", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "西关", "01"});
    // Three rows are open: one with no total yet, one with its total and reading entered, and one
    // in the other district. The tests count on these differences.
    row("01001000101", "", {});
    row("01001000201", "峰", {{"合计电量", 50}, {"抄算标志", 1}});
    row("01002000101", "", {{"合计电量", 0}});
    row("01001000301", "", {{"抄算标志", 2}, {"合计电量", 80}}); // charged: not shown
}

void tst_audit_window::cleanup()
{
    endCase();
}

frmSH* tst_audit_window::open()
{
    frmMain* main = loginAs(QStringLiteral("审核员甲"), QStringLiteral("h"));
    // Drops whatever the login showed, so that the tests see only messages of the audit window.
    m_prompt->clear();
    main->activateWindow();
    QApplication::setActiveWindow(main);
    // The key goes to the widget that has the focus, or to the main window if none has, with the
    // main window made active first.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_F6);
    auto* w = qobject_cast<frmSH*>(Shell::currentChildForm().data());
    if (!w) qWarning("frmSH did not open");
    return w;
}

void tst_audit_window::type(EditGrid* g, int r, const QString& text)
{
    clickCell(g, r, kFlag);
    // If the click has not opened the editor, the first character typed does. The whole text is
    // then committed through the editor.
    if (!g->isEditing()) typeIntoGrid(g, text.left(1));
    QTRY_VERIFY(g->isEditing());
    commitCellEditor(g, text);
}

void tst_audit_window::typingAFlagAuditsTheRow()
{
    frmSH* w = open();
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    QCOMPARE(g->rows(), 4); // header + three rows not yet charged
    QCOMPARE(g->text(0, kFlag), QStringLiteral("审核标志"));
    const int r = gridRow(g, "01001000101");
    QVERIFY(r > 0);

    // A letter opens nothing.
    g->selectCell(r, kFlag);
    // The cell is selected and not clicked, so that the letter alone could open an editor.
    typeIntoGrid(g, "a");
    QVERIFY(!g->isEditing());

    type(g, r, "1");
    QCOMPARE(value("审核标志", "01001000101").toInt(), 1);
    QCOMPARE(value("审核员", "01001000101").toString(), QStringLiteral("审核员甲"));
    QCOMPARE(value("审核日期", "01001000101").toString(), QStringLiteral("2024-03-20"));
    // The audit also moves 抄算标志 from 0 to 1. That is what lets the same row be unaudited further
    // down.
    QCOMPARE(value("抄算标志", "01001000101").toInt(), 1);
    // The total was 0 and is now worked out: 100 + 5 + 3 + 2 = 110.
    QCOMPARE(Decimal::fromStored(value("合计电量", "01001000101")), Decimal(110));
    QCOMPARE(g->text(r, kFlag), QStringLiteral("1"));
    QCOMPARE(g->text(r, 15), QStringLiteral("110"));

    // A row with its total keeps it; a flag of 2 is stored as typed.
    const int t = gridRow(g, "01001000201", "峰");
    type(g, t, "2");
    QCOMPARE(value("审核标志", "01001000201", "峰").toInt(), 2);
    QCOMPARE(Decimal::fromStored(value("合计电量", "01001000201", "峰")), Decimal(50));

    // Taking the audit back of a row whose reading is entered.
    type(g, r, "0");
    QCOMPARE(value("审核标志", "01001000101").toInt(), 0);
    QCOMPARE(value("审核员", "01001000101").toString(), QString());
    // A withdrawn audit leaves 1900-01-01 as its date, not a null.
    QCOMPARE(value("审核日期", "01001000101").toString(), QStringLiteral("1900-01-01"));
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_audit_window::unauditRefusedOnceCalculated()
{
    // Done before the window opens, so that the grid loads both rows as audited.
    Sql::exec("update yh_dbdf set 审核标志 = 1 where 电表编号 in ('01001000201', '01001000101')");
    frmSH* w = open();
    auto* g = child<EditGrid>(w, "VS");
    const int r = gridRow(g, "01001000201", "峰");
    // Meanwhile the calculation run charged the row on another workstation.
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_dbdf set 抄算标志 = 2 where 电表编号 = '01001000201'");
    }
    // The grid was loaded before the charge and knows nothing of it, so the refusal has to rest on
    // the row as the database holds it now. The cell must also go back to 1.
    type(g, r, "0");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("此用户已计算完毕，不能销审！"));
    QCOMPARE(value("审核标志", "01001000201", "峰").toInt(), 1);
    QCOMPARE(g->text(r, kFlag), QStringLiteral("1"));

    // A row whose reading is not entered (抄算标志 0) is refused too.
    m_prompt->clear();
    // The update at the top set only 审核标志, so this row still has the 抄算标志 0 of the fixture.
    const int z = gridRow(g, "01001000101");
    type(g, z, "0");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("此用户已计算完毕，不能销审！"));
    QCOMPARE(value("审核标志", "01001000101").toInt(), 1);
}

void tst_audit_window::popupAuditsTheChosenDistrict()
{
    frmSH* w = open();
    auto* g = child<EditGrid>(w, "VS");
    auto* districts = child<QComboBox>(w, "DataComTQ");
    QVERIFY(!districts->isEnabled());
    child<QAbstractButton>(w, "Opttq")->click();
    QVERIFY(districts->isEnabled());
    districts->setCurrentIndex(districts->findText("东关"));
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it.
    emit districts->activated(districts->currentIndex());
    // The header and the two open rows of 东关; the charged row of that district is not listed.
    QCOMPARE(g->rows(), 3);

    QMenu* popup = w->popupMenu();
    QCOMPARE(popup->objectName(), QStringLiteral("SH"));
    auto* all = popup->findChild<QAction*>("QBSH");
    QVERIFY(all);
    QCOMPARE(all->text(), QStringLiteral("全部审核"));
    all->trigger();
    QCOMPARE(value("审核标志", "01001000101").toInt(), 1);
    QCOMPARE(value("审核员", "01001000101").toString(), QStringLiteral("审核员甲"));
    QCOMPARE(Decimal::fromStored(value("合计电量", "01001000101")), Decimal(110));
    QCOMPARE(value("审核标志", "01001000301").toInt(), 1); // charged rows are audited too
    // The command for all rows stops at the chosen district: 西关 keeps both its flags at 0.
    QCOMPARE(value("审核标志", "01002000101").toInt(), 0);
    QCOMPARE(value("抄算标志", "01002000101").toInt(), 0);
    QCOMPARE(g->text(gridRow(g, "01001000101"), kFlag), QStringLiteral("1"));

    popup->findChild<QAction*>("QBXS")->trigger();
    // Possible because auditing had raised this row's 抄算标志 to 1.
    QCOMPARE(value("审核标志", "01001000101").toInt(), 0);
    QCOMPARE(value("审核标志", "01001000301").toInt(), 1); // charged: stays audited
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_audit_window::closeWarnsAboutOpenRows()
{
    frmSH* w = open();
    QPointer<frmSH> alive(w);
    // The district list stands on its first district (东关), which has an
    // unaudited row with energy.
    Sql::exec("update yh_dbdf set 合计电量 = ?", {Decimal(10).toVariant()});
    click(w, "Cmdquit");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("用户尚未全部审核完毕!"));
    // The message is a warning only, and the window closes all the same.
    QTRY_VERIFY(alive.isNull());

    m_prompt->clear();
    // The row of 01002 stays unaudited and has energy, yet closing is now silent: only the
    // district the list stands on is looked at.
    Sql::exec("update yh_dbdf set 审核标志 = 1 where 电表编号 like '01001%'");
    w = open();
    alive = w;
    click(w, "Cmdquit");
    QVERIFY(m_prompt->shown.isEmpty());
    QTRY_VERIFY(alive.isNull());
}

// A route lists its rows with the district list set aside, as 村电工 does;
// the number box finds a customer by the whole number or its last seven.
void tst_audit_window::routeAndSearch()
{
    Sql::exec("update yh_dbdf set 抄表序号 = '002' where 电表编号 = '01002000101'");
    frmSH* w = open();
    auto* g = child<EditGrid>(w, "VS");
    auto* districts = child<QComboBox>(w, "DataComTQ");
    auto* routes = child<QComboBox>(w, "Combo1");
    routes->setCurrentIndex(routes->findText("002"));
    emit routes->activated(routes->currentIndex());
    // Choosing a route switches the option button by itself.
    QVERIFY(child<QRadioButton>(w, "Optxh")->isChecked());
    QVERIFY(!districts->isEnabled());
    QCOMPARE(g->rows(), 2);
    QCOMPARE(gridRow(g, "01002000101"), 1);

    child<QAbstractButton>(w, "Opttq")->click();
    QVERIFY(districts->isEnabled());
    child<QAbstractButton>(w, "Optcdg")->click();
    QVERIFY(!districts->isEnabled());
    QVERIFY(!child<QRadioButton>(w, "Opttq")->isChecked());

    child<QAbstractButton>(w, "OptCun")->click();
    // OptCun brings back the open rows of both districts, three and the header.
    QCOMPARE(g->rows(), 4);
    for (const QString typed : {"010020001", "0010002"}) {
        // Puts the cursor on the first row before each search, so that a position left by the
        // search before cannot pass for a find.
        g->selectCell(1, 0);
        auto* box = child<QLineEdit>(w, "Text1");
        box->setText(typed);
        QTest::keyClick(box, Qt::Key_Return);
        // The nine digits are a whole customer number, 010020001. The seven are the end of
        // 010010002, whose only row is the 峰 segment.
        QCOMPARE(g->currentRow(), gridRow(g, typed.size() == 9 ? "01002000101" : "01001000201", typed.size() == 9 ? "" : "峰"));
    }
}

QTEST_MAIN(tst_audit_window)
#include "tst_audit_window.moc"
