// The first month of a new office, walked through the windows as its staff
// walk it, every window opened from the menus: the administrator at the
// first start, the office, its business office, a feeder line and a
// district, a tariff, two customers with a meter each, the readings, the
// audit, the calculation, a bill looked up, a bill collected and printed,
// and the reports that show it. The database is checked after each step.
#include "Clock.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "Printing.h"
#include "ReportForm.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmDataInit.h"
#include "frmMain.h"
#include "frmSH.h"
#include "frmlog.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// The month of the date that init() gives the clock, 2026-12-14. Nothing in the walk types it in,
// so if that date moves to another month this value must move with it.
const QString kPeriod = QStringLiteral("202612");

// A null value becomes empty text here, so a comparison with an expected name fails in the
// ordinary way.
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString().trimmed(); }
// Also reads single flag columns such as 记账标志, not only count(*). A null reads as 0, so a check
// for 0 means something only where the row is known to exist.
int count(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toInt(); }
Decimal stored(const QString& sql, const QVariantList& binds = {}) { return Decimal::fromStored(GetScalar(sql, binds)); }
QString box(QObject* w, const QString& name) { return child<QLineEdit>(w, name)->text(); }

// Open a window by its menu item, as the operator does.
FormWindow* viaMenu(const QString& item, const QString& window)
{
    // Callers get a null pointer for an unknown item or a wrong window and must check it with
    // QVERIFY before using it. The warning names the item, which the failed check alone would not.
    QAction* a = frmMain::instance()->menuItem(item);
    if (!a) {
        qWarning("no menu item %s", qPrintable(item));
        return nullptr;
    }
    a->trigger();
    // The name is compared as well as the type, because a menu item that opened nothing could
    // leave the window of an earlier step as the current one.
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (!w || w->objectName() != window) {
        qWarning("%s did not open %s", qPrintable(item), qPrintable(window));
        return nullptr;
    }
    return w;
}

void editCell(EditGrid* g, int row, int col, const QString& text)
{
    clickCell(g, row, col);
    commitCellEditor(g, text);
}

// Searches the header, row 0, and gives -1 when no title matches. Looking the column up by title
// keeps the tariff step independent of the order of the price columns.
int columnOf(EditGrid* g, const QString& title)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->text(0, c).trimmed() == title) return c;
    return -1;
}

// Starts at row 1 so that the header can never match. It gives the first row with that text, or
// -1.
int rowOf(EditGrid* g, int col, const QString& text)
{
    for (int r = 1; r < g->rows(); ++r)
        if (g->text(r, col).trimmed() == text) return r;
    return -1;
}

} // namespace

// The walk is one test slot. The steps are plain private functions, so Qt Test does not run them
// by themselves; each one needs the records that the steps before it left in the database.
class tst_first_month : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstMonthOfAnEmptyOffice();

private:
    void administrator();
    void officeLineAndDistrict();
    void tariff();
    void customersAndMeters();
    void nothingToInitialise();
    void readingsAuditAndCalculation();
    void billLookedUpAndCollected();
    void reportsShowTheBills();

};

void tst_first_month::init()
{
    // The fixed clock decides the business period of the new office. The printer is asked for
    // because the last two steps count the prints and read the printed files.
    startCase(QDateTime(QDate(2026, 12, 14), QTime(9, 0)), {.printer = true, .display = true});
}

void tst_first_month::cleanup()
{
    endCase();
}

void tst_first_month::firstMonthOfAnEmptyOffice()
{
    // A failing QVERIFY or QCOMPARE returns only from the function it stands in. Without the check
    // after each step, the walk would go on with records missing and bury the first failure under
    // later ones.
    administrator();
    if (QTest::currentTestFailed()) return;
    officeLineAndDistrict();
    if (QTest::currentTestFailed()) return;
    tariff();
    if (QTest::currentTestFailed()) return;
    customersAndMeters();
    if (QTest::currentTestFailed()) return;
    nothingToInitialise();
    if (QTest::currentTestFailed()) return;
    readingsAuditAndCalculation();
    if (QTest::currentTestFailed()) return;
    billLookedUpAndCollected();
    if (QTest::currentTestFailed()) return;
    reportsShowTheBills();
    m_prompt->verify();
}

// The first start asks for the administrator; the main window then says
// where a new system begins, and that alone.
void tst_first_month::administrator()
{
    registerProgram();
    // The QPointer turns null when the login window is deleted, and that is how the test sees
    // below that the login went through.
    QPointer<frmlog> login = new frmlog();
    login->show();
    QApplication::setActiveWindow(login);
    QVERIFY(login->isFirstStart());
    // The name is typed as free text, since on a first start there is no operator to choose from
    // the list.
    child<QComboBox>(login, "Dcbouser")->setEditText(QStringLiteral("张管理"));
    typeInto(login, "txtpassword", "s3cret");
    typeInto(login, "txtconfirm", "s3cret");
    click(login, "cmdOk");
    // Keeps the event loop running until the window is gone, as its deletion may come only after
    // the click has returned.
    QTRY_VERIFY(!login);
    QCOMPARE(scalar("select 角色 from czy where 名称=?", {QStringLiteral("张管理")}), QStringLiteral("g"));
    QCOMPARE(session().OperatorName, QStringLiteral("张管理"));
    // The office record first, and no word of an initialisation.
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown.first().text, frmMain::kNoOfficeYet);
    // Later steps demand that no message was shown, so the ones already checked are dropped here.
    m_prompt->clear();
}

// The order matters: the district's number starts with the number of the business office, and the
// district is stored with the line, so both must exist before it.
void tst_first_month::officeLineAndDistrict()
{
    FormWindow* w = viaMenu("mjcxx(0)", "frmGDS");
    QVERIFY(w);
    click(w, "Command1");
    typeInto(w, "Text2", "城关供电所");
    click(w, "Command2");
    // Only the name was typed. The period has to come from the clock, 2026-12 giving 202612, and
    // the running session must take it over without a new login.
    QCOMPARE(scalar("select 营业期 from zd_gds"), kPeriod);
    QCOMPARE(session().period().text(), kPeriod);

    w = viaMenu("mjcxx(1)", "frmYYZ");
    QVERIFY(w);
    click(w, "Command1");
    // The number is proposed by the window, and the first in an empty table is 01. The line below
    // gets its 01 in the same way.
    QCOMPARE(box(w, "Text1"), QStringLiteral("01"));
    typeInto(w, "Text2", "城关营业站");
    click(w, "Command3");
    QCOMPARE(scalar("select 营业站名称 from zd_yyz where 营业站编号='01'"), QStringLiteral("城关营业站"));

    w = viaMenu("mjcxx(2)", "frmXL");
    QVERIFY(w);
    click(w, "Command1");
    QCOMPARE(box(w, "Text1"), QStringLiteral("01"));
    typeInto(w, "Text2", "东线");
    click(w, "Command3");
    QCOMPARE(scalar("select 线路名称 from zd_xl where 线路编号='01'"), QStringLiteral("东线"));

    // 台区维护: 增加 before a business office is chosen says where to start.
    w = viaMenu("mjcxx(3)", "frmTQ");
    QVERIFY(w);
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("请先在左边选择营业站或台区，再增加台区！"));
    QCOMPARE(count("select count(*) from zd_tq_byq"), 0);
    // Node keys are a letter and a number: z01 is business office 01, and the later steps use
    // t01001 for a district and h010010001 for a customer.
    child<KeyedTree>(w, "TreeView1")->clickNode("z01");
    click(w, "Command1");
    // Business office 01 followed by 001, the first district in it.
    QCOMPARE(box(w, "Text1"), QStringLiteral("01001"));
    typeInto(w, "Text2", "东关台区");
    click(w, "Command3");
    QCOMPARE(scalar("select 变压器名称 from zd_tq_byq where 变压器编号='01001'"), QStringLiteral("东关台区"));
    // No line was chosen in the window; the district has the only one there is.
    QCOMPARE(scalar("select 线路编号 from zd_tq_byq where 变压器编号='01001'"), QStringLiteral("01"));
    // Saving the district also creates its own meter, numbered with the district number and a 1:
    // 01001 gives 010011. The customers are tied to this meter later.
    QCOMPARE(count("select count(*) from zd_tq_db where 台区电表编号='010011'"), 1);
    m_prompt->clear();
}

// The first tariff gets the number of the residential class, and the window
// says which class of the statistics it is counted in.
void tst_first_month::tariff()
{
    FormWindow* w = viaMenu("mjcxx(9)", "frmDFBZWH");
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    click(w, "cmdadd");
    // The header and the one new row.
    QCOMPARE(g->rows(), 2);
    QCOMPARE(g->text(1, 0), QStringLiteral("21"));
    // Fills the name and two price columns, both with 0.5. The calculation step relies on this
    // price: 120 units must come to 60.
    for (const QString& title : {QStringLiteral("电价类别"), QStringLiteral("1KV"), QStringLiteral("开征1KV")}) {
        const int c = columnOf(g, title);
        // Column 0 holds the tariff number, so a right answer is above 0 and the -1 of a missing
        // title fails here too.
        QVERIFY2(c > 0, qPrintable(title));
        editCell(g, 1, c, title == u"电价类别" ? QStringLiteral("居民照明") : QStringLiteral("0.5"));
    }
    click(w, "cmdsave");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(scalar("select 电价类别 from zd_dj where 电价号='21'"), QStringLiteral("居民照明"));
    // The column name is quoted because PostgreSQL folds unquoted names to lower case and would
    // not find the capitals.
    QCOMPARE(stored("select \"开征1KV\" from zd_dj where 电价号='21'"), *Decimal::parse(u"0.5"));
    clickCell(g, 1, 0);
    auto* cls = child<QLabel>(w, "lblClass");
    QCOMPARE(cls->text(), QStringLiteral("分类：居民照明"));
    QVERIFY(cls->toolTip().contains(QStringLiteral("21、31居民照明")));
    // A number outside the classes is said to count in none.
    click(w, "cmdsave"); // 修改
    // The label must follow the number as soon as it is entered, before anything is saved. The
    // number goes back to 21 before the save, because the meters are given tariff 21 in the next
    // step.
    editCell(g, 1, 0, QStringLiteral("20"));
    QCOMPARE(cls->text(), QStringLiteral("分类：无"));
    editCell(g, 1, 0, QStringLiteral("21"));
    click(w, "cmdsave");
    // Still one row: saving the edited tariff did not add a second one.
    QCOMPARE(count("select count(*) from zd_dj where 电价号='21'"), 1);
    // The buttons stay inside the window beside the class.
    QVERIFY(child<QWidget>(w, "cmdexit")->geometry().right() <= w->width());
}

void tst_first_month::customersAndMeters()
{
    FormWindow* w = viaMenu("mykbz(1)", "frmYHSZ");
    QVERIFY(w);
    auto* tree = child<KeyedTree>(w, "TreeView1");
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四")};
    for (const QString& name : names) {
        // The district node is clicked again for each customer, so that each is added under
        // district 01001 whatever the save before it left selected.
        tree->clickNode("t01001");
        click(w, "cmdadd");
        typeInto(w, "txtName", name);
        click(w, "cmdsave");
    }
    // The district number and a running number of four digits, in the order of entry: 01001 and
    // 0001 for the first customer, 0002 for the second.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), names[0]);
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010002'"), names[1]);
    QCOMPARE(scalar("select 台区电表编号 from yh_jbxx_yh where 用户编号='010010002'"), QStringLiteral("010011"));

    w = viaMenu("mykbz(2)", "frmDBSZ");
    QVERIFY(w);
    tree = child<KeyedTree>(w, "TreeView1");
    for (const QString& customer : {QStringLiteral("010010001"), QStringLiteral("010010002")}) {
        tree->clickNode("t01001");
        tree->clickNode("h" + customer);
        click(w, "cmddadd");
        // The customer number and 01 for the first meter, so 010010001 gets meter 01001000101. The
        // later checks find the meters by these numbers.
        QCOMPARE(box(w, "txtFields0"), customer + "01");
        // The only tariff is already selected when the meter is added; the test saves without
        // touching the list.
        QVERIFY(child<QComboBox>(w, "DataCombo3")->currentText().startsWith(QStringLiteral("21")));
        click(w, "cmdsave");
        QCOMPARE(scalar("select 电价号 from yh_jbxx_db where 电表编号=?", {customer + "01"}), QStringLiteral("21"));
        // The meter has its reading row of the month at once.
        QCOMPARE(count("select count(*) from yh_dbdf where 电表编号=? and 营业期=?", {customer + "01", kPeriod}), 1);
    }
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
}

// The office started this month: the month needs no initialisation, and the
// window says so beside the refusal.
void tst_first_month::nothingToInitialise()
{
    FormWindow* w = viaMenu("mdfgl(0)", "frmDataInit");
    QVERIFY(w);
    // The answer is set before the click, since the question comes up while the click is being
    // handled.
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("本月已经初始化了！"));
    QCOMPARE(child<QLabel>(w, "Label2")->text(), frmDataInit::kFirstPeriod);
    QCOMPARE(session().period().text(), kPeriod);
    // One row for each of the two meters, as before: the refused run neither added rows nor took
    // any away.
    QCOMPARE(count("select count(*) from yh_dbdf"), 2);
    m_prompt->clear();
}

void tst_first_month::readingsAuditAndCalculation()
{
    FormWindow* w = viaMenu("mdfgla(1)", "frmYHCB");
    QVERIFY(w);
    auto* g = child<EditGrid>(w, "VS");
    // The header and one row for each meter.
    QCOMPARE(g->rows(), 3);
    const QList<std::pair<QString, QString>> readings{{"010010001", "120"}, {"010010002", "80"}};
    for (const auto& [customer, reading] : readings) {
        const int r = rowOf(g, 0, customer);
        QVERIFY2(r > 0, qPrintable(customer));
        clickCell(g, r, 6);
        commitCellEditor(g, reading);
    }
    // No opening reading was entered for these meters, so the energy equals the reading typed.
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号='01001000101'"), Decimal(120));
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号='01001000201'"), Decimal(80));
    // Entering a reading moves 抄算标志 from 0 to 1. The calculation then sets it to 2 and the
    // collection to 3, as checked further on.
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志=1"), 2);

    // 电费审核 says how a row is audited; the right-button menu audits all.
    auto* audit = qobject_cast<frmSH*>(viaMenu("mdfgl(5)", "frmSH"));
    QVERIFY(audit);
    auto* hint = child<QLabel>(audit, "lblHint");
    QVERIFY(hint->isVisible());
    QVERIFY(hint->text().contains(QStringLiteral("审核标志")) && hint->text().contains(QStringLiteral("右键")));
    // The action is triggered directly, so the menu does not have to be open on the screen.
    audit->popupMenu()->findChild<QAction*>("QBSH")->trigger();
    QCOMPARE(count("select count(*) from yh_dbdf where 审核标志=1 and 审核员=?", {QStringLiteral("张管理")}), 2);

    w = viaMenu("mdfgl(7)", "frmDFJS");
    QVERIFY(w);
    click(w, "Option1");
    click(w, "cmdOk");
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("电费计算完毕!"));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志=2"), 2);
    QCOMPARE(count("select count(*) from yh_dbfp"), 2);
    // 120 units at 0.5 make 60, and 80 units make 40. The two price cells of the tariff are not
    // added together, which would have given 120 and 80.
    QCOMPARE(stored("select 合计金额 from yh_dbfp where 电表编号='01001000101'"), Decimal(60));
    QCOMPARE(stored("select 合计金额 from yh_dbfp where 电表编号='01001000201'"), Decimal(40));
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
}

void tst_first_month::billLookedUpAndCollected()
{
    FormWindow* w = viaMenu("mdfgl(14)", "frmDFCX");
    QVERIFY(w);
    // The window starts on the current period, split over two boxes that join to 202612.
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText() + child<QComboBox>(w, "Combo2")->currentText(), kPeriod);
    // The last seven digits are enough to find customer 010010001.
    typeInto(w, "txtid", "0010001");
    click(w, "cmdkp");
    QCOMPARE(child<QLabel>(w, "fp0")->text().trimmed(), QStringLiteral("张三"));
    QCOMPARE(child<QLabel>(w, "Label7")->text(), QStringLiteral("未开票"));
    m_prompt->clear();

    w = viaMenu("mdfglc(0)", "frmDFSQ");
    QVERIFY(w);
    typeInto(w, "txtid", "0010001");
    click(w, "cmdkp");
    // One click both collects and prints: the checks below want one print, the bill marked as paid
    // and an invoice number on it.
    click(w, "cmdDY");
    QCOMPARE(m_printer->prints, 1);
    QVERIFY(pdfText(m_printer->files.last()).contains(QStringLiteral("张三")));
    QCOMPARE(count("select 记账标志 from yh_dbfp where 电表编号='01001000101'"), 1);
    QVERIFY(!scalar("select 发票编号 from yh_dbfp where 电表编号='01001000101'").isEmpty());
    // The second customer's bill stays unpaid. The next step needs this difference to tell billed
    // amounts from collected ones.
    QCOMPARE(count("select 记账标志 from yh_dbfp where 电表编号='01001000201'"), 0);
    QCOMPARE(count("select 抄算标志 from yh_dbdf where 电表编号='01001000101'"), 3);
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
}

void tst_first_month::reportsShowTheBills()
{
    // The fee summary of an office without statistical types of its own
    // shows the tariff its bills carry.
    FormWindow* w = viaMenu("mbbgl(5)", "frmdfhz");
    QVERIFY(w);
    // The report belongs to the window. The pointer is taken once and read again after each run,
    // then taken anew for the second report window.
    Report* r = &qobject_cast<ReportForm*>(w)->report();
    click(w, "Command1");
    QCOMPARE(r->RowCount(), 2);
    QCOMPARE(r->cellText(0, 0), QStringLiteral("居民照明"));
    // Both bills count: 120 and 80 units make 200, and 60 and 40 make the 100 of the amount
    // column.
    QCOMPARE(r->cellText(0, 2), QStringLiteral("200"));
    QCOMPARE(r->cellText(0, 5), QStringLiteral("100"));
    QCOMPARE(r->cellText(1, 0), QStringLiteral("合 计"));
    QCOMPARE(r->cellText(1, 5), QStringLiteral("100"));
    child<QComboBox>(w, "Combo1")->setEditText(QStringLiteral("实收"));
    click(w, "Command1");
    // With 实收 chosen only the collected bill remains, 120 units and 60 in money.
    QCOMPARE(r->cellText(0, 2), QStringLiteral("120"));
    QCOMPARE(r->cellText(1, 5), QStringLiteral("60"));
    click(w, "Command2");
    QVERIFY(pdfText(m_printer->files.last()).contains(QStringLiteral("居民照明")));

    // The classified report counts the tariff under the class the tariff
    // window named.
    w = viaMenu("mbbgl(4)", "REPdldftjb");
    QVERIFY(w);
    r = &qobject_cast<ReportForm*>(w)->report();
    click(w, "cmdexe");
    QCOMPARE(r->RowCount(), 4);
    QCOMPARE(r->cellText(0, 1), QStringLiteral("东线"));
    // Both meters are counted here, the unpaid one included.
    QCOMPARE(r->cellText(0, 3), QStringLiteral("200")); // 居民照明
    QCOMPARE(r->cellText(0, 12), QStringLiteral("200")); // 售电量合计
    QCOMPARE(r->cellText(1, 3), QStringLiteral("200"));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_first_month)
#include "tst_first_month.moc"
