// 电费计算 driven as the operator drives it: the whole office to 100 %, one
// customer with its result on the bill face, an unknown number, a run
// with a meter that cannot be calculated, and one with a transformer whose
// loss cannot be allocated.
#include "BillFace.h"
#include "Clock.h"
#include "Recordset.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmXSDF.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {
// Runs the bill calculation window against a small fixed office and checks both what the operator
// sees and what lands in yh_dbfp. init stores six reading rows before each test, four of which can
// be charged: three segments of one meter and the single row of another. A test adds or changes
// rows where it needs to, then gets the window from open, picks the scope and clicks cmdOk.
// Results are read back from the label, the progress bar, m_prompt and the tables, so a prompt
// left over from an earlier step would spoil the counts.
const QString kPeriod = QStringLiteral("202403");

void put(const QString& table, const QVariantMap& v) { insertRow(table, v.keys(), v.values()); }
// base is a copy, so the caller's map stays as it was. insert replaces a key that is already
// there, which lets a test's value win over the default.
QVariantMap merged(QVariantMap base, const QVariantMap& over)
{
    for (auto it = over.begin(); it != over.end(); ++it) base.insert(it.key(), it.value());
    return base;
}
void customer(const QString& no, const QString& name)
{
    put("yh_jbxx_yh", {{"用户编号", no}, {"用户名称", name}, {"供电电压", "1KV"}, {"开征方式", "未开征"}, {"力率标准", 0},
                       {"计费方式", "单一制"}, {"变损分摊", "不分摊"}, {"变损比例", 0}});
}
void meter(const QString& no, bool timeOfUse = false)
{
    put("yh_jbxx_db", {{"电表编号", no}, {"电价号", "21"}, {"是否峰谷表", timeOfUse ? 1 : 0}, {"是否高扬程", 0},
                       {"抄算周期", "1"}, {"定比定量标志", "1"}, {"抄表日期", "2024-02-20"}});
}
// Stores a reading row that can be charged as it stands: audited, and with figures that agree,
// (200 - 100) x 1 = 100. A test passes in over only the columns that make its row different.
void row(const QString& meter, const QString& segment, const QString& name, const QVariantMap& over = {})
{
    // The district meter's number is built from the first five characters and a 1: 01001000101
    // gives 010011.
    put("yh_dbdf", merged({{"电表编号", meter}, {"用户名称", name}, {"台区电表编号", meter.left(5) + "1"},
                           {"峰平谷", segment}, {"营业期", kPeriod}, {"电价号", "21"}, {"定比定量标志", "1"},
                           {"计费类型", "单一制"}, {"倍率", 1}, {"上期抄见", 100}, {"本期抄见", 200}, {"用电量", 100},
                           {"合计电量", 100}, {"审核标志", 1}, {"抄算标志", 1}, {"抄表日期", "2024-03-18"}},
                          over));
}
int linesOf(const QString& meter)
{
    return Sql::rows(Sql::db(), "select 峰平谷 from yh_dbfp where 电表编号 = ?", {meter}).size();
}
}

class tst_calculation_window : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void officeRunGivesEveryChargeableRowOneLine();
    void oneCustomerShowsItsLinesOnTheFace();
    void unknownCustomer();
    void sharedShortNumberCalculatesTheChosenCustomer();
    void failuresAreCounted();
    void lossAllocationFailureNamesTheDistrict();
    void factorMissingFromTheTableIsTold();
    void roundingSwitchOutOfRangeCalculatesNothing();

private:
    QWidget* open();
};

void tst_calculation_window::init()
{
    // The clock stands inside period 202403, two days after the rows' default reading date.
    startCase(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    put("zd_gds", {{"供电所编号", "D1"}, {"供电所名称", "城关供电所"}, {"营业期", kPeriod}});
    put("zd_tq_byq", {{"变压器编号", "01001"}, {"变压器名称", "东关"}, {"变压器类型", "01"}, {"变压器型号", "S9"},
                      {"额定容量", 315}});
    // The customers are supplied at 1KV, so only the 1KV price columns are filled. The peak and
    // valley prices serve the time-of-use meter.
    put("zd_dj", {{"电价号", "21"}, {"电价类别", "非普工业"}, {"1KV", "0.52"}, {"开征1KV", "0.6"}, {"高峰1KV", "0.8"},
                  {"低谷1KV", "0.3"}});
    // A meter number starts with its customer's nine digits, as 01001000101 does here. The meter
    // rows hold no customer number of their own, so new fixtures must keep to this pattern.
    customer("010010001", "张三");
    meter("01001000101", true);
    for (const char* s : {"峰", "平", "谷"}) row("01001000101", QString::fromUtf8(s), "张三");
    customer("010010002", "李四");
    meter("01001000201");
    row("01001000201", "", "李四");
    meter("01001000202");
    row("01001000202", "", "李四", {{"审核标志", 0}}); // not audited
    meter("01001000203");
    row("01001000203", "", "李四", {{"电价号", "0"}}); // reactive: no line
}

void tst_calculation_window::cleanup()
{
    endCase();
}

// Can return null, or another form if frmDFJS did not open, with no more than a warning in the
// log. That is why each test checks the pointer first.
QWidget* tst_calculation_window::open()
{
    frmMain* main = loginAs(QStringLiteral("管理员"), QStringLiteral("g"));
    // Drops whatever the login prompted, so that m_prompt->shown holds only messages from the
    // window under test.
    m_prompt->clear();
    main->openWindow(QStringLiteral("frmDFJS"));
    QWidget* w = Shell::currentChildForm().data();
    if (!w || w->objectName() != u"frmDFJS") qWarning("frmDFJS did not open");
    return w;
}

void tst_calculation_window::officeRunGivesEveryChargeableRowOneLine()
{
    QWidget* w = open();
    QVERIFY(w);
    QVERIFY(child<QRadioButton>(w, "Option3")->isChecked());
    QVERIFY(child<QCheckBox>(w, "Check1")->isChecked());
    QVERIFY(!child<QRadioButton>(w, "Option1")->isChecked() && !child<QRadioButton>(w, "Option2")->isChecked());
    // Choosing the whole office must empty a customer number typed before it.
    typeInto(w, "Text1", "0010001");
    click(w, "Option1");
    QVERIFY(child<QLineEdit>(w, "Text1")->text().isEmpty());
    click(w, "cmdOk");
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("电费计算完毕!"));
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(linesOf("01001000101"), 3);
    QCOMPARE(linesOf("01001000201"), 1);
    QCOMPARE(linesOf("01001000202"), 0);
    QCOMPARE(linesOf("01001000203"), 0);
    // Run again: still one line each.
    click(w, "cmdOk");
    // Three lines for the time-of-use meter and one for 01001000201. A second run that added lines
    // instead of replacing them would give 8.
    QCOMPARE(Sql::rows(Sql::db(), "select count(*) from yh_dbfp").value(0).value(0).toInt(), 4);
    // The rows start with 抄算标志 1. Only the four charged ones move to 2; the unaudited and the
    // reactive row do not.
    QCOMPARE(Sql::rows(Sql::db(), "select count(*) from yh_dbdf where 抄算标志 = 2").value(0).value(0).toInt(), 4);
}

// 取整收费 written straight into xtcs as 2: the run names it and writes no
// line; put right, the run goes as always.
void tst_calculation_window::roundingSwitchOutOfRangeCalculatesNothing()
{
    Sql::exec("update xtcs set 值 = ? where 名称 = '取整收费'", {Decimal(2).toVariant()});
    QWidget* w = open();
    QVERIFY(w);
    m_prompt->clear();
    click(w, "Option1");
    click(w, "cmdOk");
    QVERIFY2(m_prompt->lastText().contains("“取整收费”"), qPrintable(m_prompt->lastText()));
    QCOMPARE(Sql::rows(Sql::db(), "select count(*) from yh_dbfp").value(0).value(0).toInt(), 0);
    Sql::exec("update xtcs set 值 = ? where 名称 = '取整收费'", {Decimal(1).toVariant()});
    m_prompt->clear();
    // The same window is used again without reopening it, so the corrected switch has to be read
    // at the run, not when the window opens.
    click(w, "cmdOk");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(Sql::rows(Sql::db(), "select count(*) from yh_dbfp").value(0).value(0).toInt(), 4);
}

void tst_calculation_window::oneCustomerShowsItsLinesOnTheFace()
{
    QWidget* w = open();
    QVERIFY(w);
    // A click into the number box is enough to select the single customer option.
    QTest::mouseClick(child<QLineEdit>(w, "Text1"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(w, "Option2")->isChecked());
    // The short number is the customer number without its first two digits, 010010001 less 01. The
    // blanks around it must not matter.
    typeInto(w, "Text1", " 0010001 ");
    QString shown;
    QList<bool> onFirst, onLast;
    // The result dialog is modal, so the click on cmdOk does not return while it is open. The
    // check is therefore queued first and runs inside the dialog's event loop. If another window
    // is active it leaves shown empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmXSDF*>(QApplication::activeModalWidget());
        if (!d) return;
        shown = d->windowTitle() + QLatin1Char(' ') + d->face()->caption(0);
        auto state = [d] {
            QList<bool> s;
            for (const char* n : {"cmdfirst", "cmdup", "cmddown", "cmdlast"}) s << child<QPushButton>(d, n)->isEnabled();
            return s;
        };
        onFirst = state();
        click(d, "cmdlast");
        onLast = state();
        // Closing the dialog lets the click on cmdOk return.
        click(d, "cmdclose");
    });
    click(w, "cmdOk");
    QCOMPARE(shown, QStringLiteral("单户电费计算结果 张三"));
    // Three lines were calculated: on the first one there is nothing before it, on the last one
    // nothing after it, and the buttons follow that.
    QCOMPARE(onFirst, (QList<bool>{false, false, true, true}));
    QCOMPARE(onLast, (QList<bool>{true, true, false, false}));
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("电费计算完毕!"));
    QCOMPARE(linesOf("01001000101"), 3);
    QCOMPARE(linesOf("01001000201"), 0); // another customer: not calculated
}

void tst_calculation_window::unknownCustomer()
{
    QWidget* w = open();
    QVERIFY(w);
    QTest::mouseClick(child<QLineEdit>(w, "Text1"), Qt::LeftButton);
    typeInto(w, "Text1", "0099999");
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("未发现用户!"));
    // The run stops before the finished text is set.
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QString());
    QCOMPARE(Sql::rows(Sql::db(), "select count(*) from yh_dbfp").value(0).value(0).toInt(), 0);
}

void tst_calculation_window::sharedShortNumberCalculatesTheChosenCustomer()
{
    // A second station whose customer 020010001 shares the short number 0010001 with 010010001.
    put("zd_yyz", {{"营业站编号", "02"}, {"营业站名称", "南关站"}});
    customer("020010001", "南张三");
    meter("02001000101");
    row("02001000101", "", "南张三");
    QWidget* w = open();
    QVERIFY(w);
    child<QCheckBox>(w, "Check1")->setChecked(false);
    QTest::mouseClick(child<QLineEdit>(w, "Text1"), Qt::LeftButton);
    typeInto(w, "Text1", "0010001");
    // The answer must be waiting before the click. Choices count from 0, so 1 picks the second row
    // offered, 南张三.
    m_prompt->answerChoice(1);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(m_prompt->choiceRequests.first().rows[0].mid(1, 2), (QStringList{"010010001", "张三"}));
    QCOMPARE(m_prompt->choiceRequests.first().rows[1].mid(0, 3), (QStringList{"南关站", "020010001", "南张三"}));
    QCOMPARE(linesOf("02001000101"), 1);
    QCOMPARE(linesOf("01001000101"), 0);
    // The whole number: no choice.
    typeInto(w, "Text1", "010010001");
    click(w, "cmdOk");
    // Still the one request from the first run.
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(linesOf("01001000101"), 3);
}

void tst_calculation_window::failuresAreCounted()
{
    // init stores tariff 21 alone, so looking up 99 fails for this row.
    row("01002000101", "", "王五", {{"电价号", "99"}}); // no such tariff
    customer("010020001", "王五");
    meter("01002000101");
    QWidget* w = open();
    QVERIFY(w);
    click(w, "Option1");
    click(w, "cmdOk");
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    const QString text = child<QLabel>(w, "Label2")->text();
    // The finished text still comes first, followed by the number of failures.
    QVERIFY2(text.startsWith(QStringLiteral("电费计算完毕!")) && text.contains(QStringLiteral("1处")), qPrintable(text));
    QCOMPARE(linesOf("01001000201"), 1); // the others are charged
}

void tst_calculation_window::lossAllocationFailureNamesTheDistrict()
{
    // A customer's own transformer whose capacity the fixed loss table lacks.
    put("zd_tq_byq", {{"变压器编号", "01002"}, {"变压器名称", "西关专变"}, {"变压器类型", "03"}, {"变压器型号", "S9"},
                      {"额定容量", 100}});
    QWidget* w = open();
    QVERIFY(w);
    click(w, "Option1");
    click(w, "cmdOk");
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    // The message gives the count, while its detail names the transformer and the capacity that
    // was not found.
    QCOMPARE(m_prompt->shown.size(), 1);
    const Prompt::Message& told = m_prompt->shown.first();
    QVERIFY2(told.text.contains(QStringLiteral("1处")), qPrintable(told.text));
    QVERIFY2(told.detail.startsWith(QStringLiteral("西关专变（01002）：电费计算出错，")), qPrintable(told.detail));
    QVERIFY2(told.detail.contains(QStringLiteral("100千伏安")), qPrintable(told.detail));
    QCOMPARE(linesOf("01001000201"), 1); // the meters are charged all the same
}

void tst_calculation_window::factorMissingFromTheTableIsTold()
{
    // 李四's power factor (100 active, 1000 reactive) is not in the table.
    put("zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准90", "-0.75"}});
    // init gives customers a standard of 0. With 0.9 set, a factor is worked out: 100 / √(100² +
    // 1000²) is about 0.1, and the table holds 0.9 alone.
    Sql::exec(Sql::db(), "update yh_jbxx_yh set 力率标准 = ? where 用户编号 = '010010002'", {Decimal::fromText(u"0.9").toVariant()});
    Sql::exec(Sql::db(), "update yh_dbdf set 合计电量 = ? where 电表编号 = '01001000203'", {Decimal(1000).toVariant()});
    QWidget* w = open();
    QVERIFY(w);
    click(w, "Option1");
    click(w, "cmdOk");
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("电费计算完毕!"));
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown.first().text, QStringLiteral("对不起力率因数可能有错，请核实数据。"));
    // The missing factor is told, yet the active row still gets its line.
    QCOMPARE(linesOf("01001000201"), 1);
}

QTEST_MAIN(tst_calculation_window)
#include "tst_calculation_window.moc"

