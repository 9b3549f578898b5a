// The new-customer and new-meter windows driven as a user drives them: the
// tree, the search, 新建 → name → 保存 / 撤消, 增加电表 with the meter pane's
// tariff list, fixed ratios and the reactive-meter rule.
#include "Clock.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "MeterPane.h"
#include "Session.h"
#include "Sql.h"
#include "Recordset.h"
#include "TestSupport.h"
#include "frmYHSZ.h"
#include <QPointer>
#include "frmMain.h"
#include "WindowRegistry.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

// Drives the customer window frmYHSZ and the meter window frmDBSZ through simulated clicks and
// typing, then compares the widgets with what SQL finds in the tables. Before a test runs, the
// fixture fixes the clock and stores a small network of offices, districts and tariffs; tests add
// the customers and meters they need. Questions and messages go to the shared m_prompt, so an
// answer has to be queued before the click that raises the question. Most flows follow one path:
// pick a tree node, start a new record, edit, save or undo, then check both screen and database.
class tst_records_windows : public WindowTest {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so no
    // case sees rows left by another.
    void init();
    void cleanup();
    void newCustomerStoredNamedAndSaved();
    void newCustomerUndoDeletesTheRow();
    void leavingAHalfMadeCustomerAsks_data();
    void leavingAHalfMadeCustomerAsks();
    void newCustomerSaveFailureKeepsTheEdits();
    void newCustomerChangedElsewhereIsNotWrittenOver();
    void newCustomerLinksTheApplication();
    void treeSearchMessages();
    void newMeterWithDefaults();
    void reactiveMeterHasNoTariff();
    void fixedRatioItems();
    void newMeterUndoAndNumberTakenMeanwhile();

private:
    FormWindow* open(const QString& name);
};

namespace {
QString box(QObject* w, const QString& name) { return child<QLineEdit>(w, name)->text(); }
bool on(QObject* w, const QString& name) { return child<QWidget>(w, name)->isEnabled(); }
int count(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toInt(); }
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString(); }
KeyedTree* treeOf(QObject* w) { return child<KeyedTree>(w, "TreeView1"); }

// Picks an item as a user would. The text must match the whole item, including the two spaces in
// "21  0.52". A failed QVERIFY2 returns from this helper only: the test is marked failed, but its
// following lines still run.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt keeps for user choices, so it is emitted
    // by hand for handlers that listen to it.
    emit box->activated(i);
}

// An option button takes clicks on its circle and caption only.
void clickOption(QObject* w, const QString& name)
{
    auto* b = child<QAbstractButton>(w, name);
    // Without a position mouseClick aims at the widget's centre, which on a wide button can lie to
    // the right of a short caption. Six pixels from the left at half height hits the circle.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// The common ground of the tests: two offices with one district each. Numbers nest, so district
// 01001 belongs to office 01 and district 02001 to office 02. The numbers the tests expect are
// built on these prefixes.
void network()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "一台区", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"02001", "南一台区", "03"});
    // The district meter of 01001, which a customer created in that district is expected to take
    // over.
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"01", "东片"});
    insertRow("zd_dbxh", {"编号", "名称"}, {"01", "DD862"});
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV"}, {"21", "0.5", "0.52"});
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV"}, {"22", "0.6", "0.62"});
    // A null levied price, so the tariff list has to cope with a tariff that has only its ordinary
    // price.
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV"}, {"23", "0.4", QVariant()});
}

// Stores a customer directly, without the window. The district is the first five digits of the
// number: 010010001 goes to 01001. 1KV together with 已开征 is what makes the tariff list show the
// 开征1KV prices.
void customer(const QString& number, const QString& name)
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号", "供电电压", "开征方式", "抄表序号"},
              {number, name, number.left(5), "1KV", "已开征", "000"});
}
} // namespace

void tst_records_windows::init()
{
    // The date checks further down expect 2024-03-15 because of this moment; change both together.
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
    network();
}

void tst_records_windows::cleanup()
{
    endCase();
}

FormWindow* tst_records_windows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

// ---------------------------------------------------------------- new customer

void tst_records_windows::newCustomerStoredNamedAndSaved()
{
    FormWindow* w = open("frmYHSZ");
    KeyedTree* tree = treeOf(w);
    // Node keys are a letter and a number: z for an office, t for a district, h for a customer, b
    // for a meter.
    QCOMPARE(tree->selectedKey(), "z01");

    // 新建 on an office does nothing.
    click(w, "cmdadd");
    QCOMPARE(count("select count(*) from yh_jbxx_yh"), 0);

    // The district supplies the first five digits of the new number and a four-digit sequence
    // follows: 01001 and 0001 give 010010001.
    tree->clickNode("t01001");
    click(w, "cmdadd");
    // Stored at once with the defaults.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "新用户");
    QCOMPARE(scalar("select 台区电表编号 from yh_jbxx_yh where 用户编号='010010001'"), "010011");
    QCOMPARE(scalar("select 开户日期 from yh_jbxx_yh where 用户编号='010010001'"), "2024-03-15");
    QCOMPARE(box(w, "txtNumber"), "010010001");
    QCOMPARE(tree->selectedKey(), "h010010001");
    QCOMPARE(tree->nodeText("h010010001"), "新用户");
    // While a customer is being created the tree and 新建 are locked and Frame1 takes input. Saving
    // turns all three round again, which is checked after the save.
    QVERIFY(!tree->isEnabled());
    QVERIFY(!on(w, "cmdadd"));
    QVERIFY(on(w, "Frame1"));
    QCOMPARE(child<QComboBox>(w, "cboVoltage")->currentText(), "1KV");
    QCOMPARE(child<QComboBox>(w, "cboIndustry")->currentText(), "居民生活");

    // The node follows the name as it is typed.
    typeInto(w, "txtName", "张三");
    QCOMPARE(tree->nodeText("h010010001"), "张三");
    click(w, "cmdsave");
    // The save changes the row stored at 新建, found under the same number.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "张三");
    QVERIFY(tree->isEnabled());
    QVERIFY(on(w, "cmdadd"));
    QVERIFY(!on(w, "Frame1"));
    QVERIFY(!on(w, "cmdundo"));

    // 新建 with a customer selected creates in that customer's district.
    tree->clickNode("h010010001");
    QCOMPARE(box(w, "txtName"), "张三");
    click(w, "cmdadd");
    // 0001 is taken by the saved customer, so the sequence goes on to 0002.
    QCOMPARE(box(w, "txtNumber"), "010010002");
    QCOMPARE(tree->parentKey("h010010002"), "t01001");
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_records_windows::newCustomerUndoDeletesTheRow()
{
    FormWindow* w = open("frmYHSZ");
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    click(w, "cmdadd");
    typeInto(w, "txtName", "李四");
    click(w, "cmdundo");
    // The row existed from the moment of 新建, so a count of 0 means undo deleted it, not merely
    // that nothing was written.
    QCOMPARE(count("select count(*) from yh_jbxx_yh"), 0);
    QVERIFY(!tree->hasNode("h010010001"));
    QVERIFY(tree->isEnabled());
    QVERIFY(box(w, "txtNumber").isEmpty());
    // The number was never used: it is offered again.
    tree->clickNode("t01001");
    click(w, "cmdadd");
    QCOMPARE(box(w, "txtNumber"), "010010001");
}

void tst_records_windows::leavingAHalfMadeCustomerAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("stored"); // the customer's name afterwards; empty: no row
    QTest::newRow("save") << int(Prompt::Answer::Yes) << true << "李四";
    QTest::newRow("do not save") << int(Prompt::Answer::No) << true << "";
    // The typed name reaches the table only with a save, so after staying the row still carries
    // the default name.
    QTest::newRow("stay") << int(Prompt::Answer::Cancel) << false << "新用户";
}

void tst_records_windows::leavingAHalfMadeCustomerAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, stored);
    FormWindow* w = open("frmYHSZ");
    // The closed window may be deleted or just hidden. QPointer turns null on deletion, so the
    // later check can test for either without touching a dead object.
    QPointer<FormWindow> alive(w);
    treeOf(w)->clickNode("t01001");
    click(w, "cmdadd");
    typeInto(w, "txtName", "李四");
    m_prompt->answer(Prompt::Answer(answer));
    click(w, "cmdexit");
    QCOMPARE(m_prompt->lastText(), kLeaveNewCustomer);
    QCOMPARE(!alive || !alive->isVisible(), closed);
    if (stored.isEmpty()) QCOMPARE(count("select count(*) from yh_jbxx_yh"), 0);
    else QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), stored);
    if (!closed) {
        // Still creating: the typed name is kept for the save.
        QCOMPARE(box(w, "txtName"), "李四");
        click(w, "cmdsave");
        QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "李四");
    }
    // Another menu window asks the same.
    if (closed && stored.isEmpty()) {
        FormWindow* again = open("frmYHSZ");
        treeOf(again)->clickNode("t01001");
        click(again, "cmdadd");
        QCOMPARE(box(again, "txtNumber"), "010010001");
        // Queued before open, because opening the other window is what raises the question this
        // time.
        m_prompt->answer(Prompt::Answer::No);
        FormWindow* other = open("frmYKBZ");
        QVERIFY(other);
        QCOMPARE(count("select count(*) from yh_jbxx_yh"), 0);
    }
}

void tst_records_windows::newCustomerSaveFailureKeepsTheEdits()
{
    FormWindow* w = open("frmYHSZ");
    treeOf(w)->clickNode("t01001");
    click(w, "cmdadd");
    typeInto(w, "txtName", "王五");
    // Two decimal points, so the text cannot be read as a number.
    typeInto(w, "txtLossShare", "1.2.3");
    click(w, "cmdsave");
    // The sentence, then the field.
    QCOMPARE(m_prompt->lastText(), "数据类型错误，请检查！变损比例");
    // Nothing was stored and the customer is still being created.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "新用户");
    QVERIFY(on(w, "Frame1"));
    QVERIFY(!treeOf(w)->isEnabled());
    QCOMPARE(box(w, "txtName"), "王五");
    typeInto(w, "txtLossShare", "0.5");
    click(w, "cmdsave");
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "王五");
    // Raw values count millionths, so 0.5 is 500000. Comparing as Decimal keeps the check
    // independent of how the column stores the number.
    QCOMPARE(Decimal::fromStored(GetScalar("select 变损比例 from yh_jbxx_yh")), Decimal::fromRaw(500000));
}

// The new customer's row is stored at 新建; another workstation that changes
// it meanwhile is not written over: the save says so and the fields show
// the row as it now stands, still open.
void tst_records_windows::newCustomerChangedElsewhereIsNotWrittenOver()
{
    FormWindow* w = open("frmYHSZ");
    treeOf(w)->clickNode("t01001");
    click(w, "cmdadd");
    typeInto(w, "txtName", "王五");
    {
        // The change has to fall between 新建, which stores the row, and the save, which must notice
        // the difference. The block ends the other workstation before the save starts.
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_jbxx_yh set 用户名称='王小五' where 用户编号='010010001'");
    }
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "王小五");
    QCOMPARE(box(w, "txtName"), "王小五");
    QVERIFY(on(w, "Frame1"));
    // The window now holds the row as the other workstation left it, so the same edit typed again
    // is accepted.
    typeInto(w, "txtName", "王五");
    click(w, "cmdsave");
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "王五");
    QVERIFY(!on(w, "Frame1"));
}

void tst_records_windows::newCustomerLinksTheApplication()
{
    Sql::exec("create table if not exists yk_yhsq (申请编号 varchar(20), 用户编号 varchar(20))");
    Sql::exec("insert into yk_yhsq (申请编号, 用户编号) values ('0100001', '')");
    FormWindow* w = open("frmYHSZ");
    treeOf(w)->clickNode("t01001");
    click(w, "cmdadd");
    // The application picker leaves the application's number in the session.
    session().CurrentApplicationNo = "0109999"; // not there: the save fails as a whole
    typeInto(w, "txtName", "赵六");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), "数据类型错误，请检查！");
    // The valid name is not stored when the application cannot be linked: both changes succeed
    // together or not at all.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "新用户");

    // The customer is still open after the failure, so correcting the number and saving again is
    // enough.
    session().CurrentApplicationNo = "0100001";
    click(w, "cmdsave");
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "赵六");
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='0100001'"), "010010001");
    // A successful save uses the number up, so the next new customer is not tied to the same
    // application.
    QVERIFY(session().CurrentApplicationNo.isEmpty());
}

void tst_records_windows::treeSearchMessages()
{
    // Chosen to collide twice: both names contain 张, and both numbers end in 0010001 after the
    // office digits.
    customer("010010001", "张三");
    customer("020010001", "张_三");
    FormWindow* w = open("frmYHSZ");
    KeyedTree* tree = treeOf(w);

    // No district opened yet: the first result shows, with the message.
    typeInto(w, "txtname", "张");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "用户尚未加载，请点击用户所在台区后再查！");
    QCOMPARE(box(w, "txtNumber"), "010010001");
    QVERIFY(on(w, "cmdnextfind"));

    // A click into the number box empties the name box.
    QTest::mouseClick(child<QLineEdit>(w, "txtid"), Qt::LeftButton);
    QVERIFY(box(w, "txtname").isEmpty());

    // Clicking the districts loads their customers, so the searches below can select nodes instead
    // of asking for the district to be opened.
    tree->clickNode("t01001");
    tree->clickNode("t02001");
    m_prompt->clear();
    typeInto(w, "txtid", "0010001"); // the same short number in both offices: the operator chooses
    // Choices count from 0, so 1 takes the second row, the customer 020010001.
    m_prompt->answerChoice(1);
    click(w, "cmdfind");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    // Only the first three columns are compared, so further columns in the list do not matter
    // here.
    QCOMPARE(m_prompt->choiceRequests[0].rows[0].mid(0, 3), (QStringList{"城关站", "010010001", "张三"}));
    QCOMPARE(m_prompt->choiceRequests[0].rows[1].mid(0, 3), (QStringList{"南站", "020010001", "张_三"}));
    QCOMPARE(tree->selectedKey(), "h020010001");
    QCOMPARE(box(w, "txtName"), "张_三");
    QVERIFY(!on(w, "cmdnextfind"));
    // The whole number names one customer.
    typeInto(w, "txtid", "010010001");
    click(w, "cmdfind");
    // Still 1 from the search before: the full number was found without a second question.
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(tree->selectedKey(), "h010010001");
    // A name found twice steps on with 继续查找.
    typeInto(w, "txtname", "张");
    click(w, "cmdfind");
    QCOMPARE(tree->selectedKey(), "h010010001");
    click(w, "cmdnextfind");
    QCOMPARE(tree->selectedKey(), "h020010001");
    // There are two matches, so this second step runs past the last one: a message appears, the
    // selection has nowhere to go and the button is disabled.
    click(w, "cmdnextfind");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown[0].text, "已到文件未！");
    QCOMPARE(m_prompt->shown[0].title, "提示");
    QCOMPARE(m_prompt->shown[0].icon, Prompt::Icon::Information);
    QVERIFY(!on(w, "cmdnextfind"));

    // "_" is a plain character in a name.
    m_prompt->clear();
    // In an SQL LIKE pattern "_" stands for any one character. Left unescaped it would match 张三 as
    // well, and the search would stop at 010010001 with 继续查找 enabled.
    typeInto(w, "txtname", "_");
    click(w, "cmdfind");
    QCOMPARE(tree->selectedKey(), "h020010001");
    QVERIFY(!on(w, "cmdnextfind"));
    typeInto(w, "txtname", "没有这个人");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "没有该用户!");
}

// ---------------------------------------------------------------- new meter

void tst_records_windows::newMeterWithDefaults()
{
    customer("010010001", "张三");
    // A meter number is the customer's nine digits and a two-digit sequence. The gap between 02
    // and 12 shows below how the next number is chosen.
    for (const char* m : {"01001000101", "01001000102", "01001000112"})
        insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "定比定量标志"}, {m, "0", "启用", "1"});
    FormWindow* w = open("frmDBSZ");
    KeyedTree* tree = treeOf(w);
    QCOMPARE(tree->selectedKey(), "root");

    // 增加电表 before a customer was clicked does nothing.
    click(w, "cmddadd");
    QVERIFY(tree->isEnabled());

    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    QCOMPARE(tree->childKeys("h010010001"), (QStringList{"b01001000101", "b01001000102", "b01001000112"}));
    // Captions do not identify a meter: 02 and 12 both read 电表2. Use the node key to address one.
    QCOMPARE(tree->nodeText("b01001000101"), "电表1");
    QCOMPARE(tree->nodeText("b01001000102"), "电表2");
    QCOMPARE(tree->nodeText("b01001000112"), "电表2");
    QCOMPARE(box(w, "txtFields0"), "01001000101");

    // The tariff list: the customer's levied 1KV prices by number and price; 23 has no levied price and offers its own.
    auto* tariffs = child<QComboBox>(w, "DataCombo3");
    QCOMPARE(tariffs->count(), 3);
    // The price shown is the levied 0.52, not the ordinary 0.5.
    QCOMPARE(tariffs->itemText(0), "21  0.52");

    tree->clickNode("b01001000112");
    click(w, "cmddadd");
    // The sequence continues after the highest number, 12, and does not fill the gap from 03 to
    // 11.
    QCOMPARE(box(w, "txtFields0"), "01001000113");
    QCOMPARE(tree->nodeText("b01001000113"), "电表13");
    QCOMPARE(tree->selectedKey(), "b01001000113");
    QVERIFY(!tree->isEnabled());
    QVERIFY(on(w, "Frame2"));
    QVERIFY(!on(w, "cmdadd")); // ordinary meter: no items
    // The first tariff in the list is the default, which is why 21 is expected in the stored row.
    QCOMPARE(tariffs->currentText(), "21  0.52");
    click(w, "cmdsave");
    const auto row = Sql::rows(Sql::db(),
                               "select 电表类型,型号,电表状态,电价号,子母表标志,\"CT变比\",抄算周期,倍率,位数,用电性质,"
                               "拆表标志,定比定量标志,装表日期,校验日期,是否峰谷表 from yh_jbxx_db where 电表编号='01001000113'");
    QCOMPARE(row.size(), 1);
    // In the order of the columns in the select above; a column added there needs its value at the
    // same place here.
    const QStringList expected{"01", "01", "启用", "21", "非子母表", "30/5", "1", "1", "6", "0",
                               "0", "1", "2024-03-15", "2024-03-15", "0"};
    // Index 7 is 倍率, a decimal. It is compared through Decimal, so a stored form with trailing
    // zeros still equals "1".
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(i == 7 ? Decimal::fromStored(row[0][i]).toString() : row[0][i].toString(), expected[i]);
    QVERIFY(tree->isEnabled());
    QVERIFY(!on(w, "Frame2"));
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_records_windows::reactiveMeterHasNoTariff()
{
    customer("010010001", "张三");
    FormWindow* w = open("frmDBSZ");
    treeOf(w)->clickNode("t01001");
    treeOf(w)->clickNode("h010010001");
    click(w, "cmddadd");
    QCOMPARE(box(w, "txtFields0"), "01001000101");
    // The tariff is picked before the type on purpose: the stored 0 then shows that the reactive
    // type overrides a tariff already chosen.
    choose(child<QComboBox>(w, "DataCombo3"), "22  0.62");
    choose(child<QComboBox>(w, "DataCombo1"), "三相四线无功表");
    click(w, "cmdsave");
    QCOMPARE(scalar("select 电表类型 from yh_jbxx_db where 电表编号='01001000101'"), "02");
    QCOMPARE(scalar("select 电价号 from yh_jbxx_db where 电表编号='01001000101'"), "0");
}

void tst_records_windows::fixedRatioItems()
{
    customer("010010001", "张三");
    FormWindow* w = open("frmDBSZ");
    treeOf(w)->clickNode("t01001");
    treeOf(w)->clickNode("h010010001");
    click(w, "cmddadd");
    // This option switches the meter to fixed-ratio items and so enables cmdadd, which is disabled
    // for an ordinary meter.
    clickOption(w, "opb");
    QVERIFY(on(w, "cmdadd"));
    click(w, "cmdadd");
    click(w, "cmdadd");
    auto* grid = child<EditGrid>(w, "VS");
    // The heading counts as row 0, so two items make three rows and the first item is row 1.
    QCOMPARE(grid->rows(), 3);
    // An item number is the meter number and one more digit: 01001000101 and 1 give 010010001011.
    QCOMPARE(grid->text(1, 0), "010010001011");
    QCOMPARE(grid->text(2, 0), "010010001012");

    // The tariff list lies over the price cell.
    auto* list = child<QComboBox>(w, "cboDJ");
    clickCell(grid, 1, 1);
    QVERIFY(list->isVisible());
    // The model does not count the heading, so grid row 1 is model row 0. The list must start
    // exactly at that cell's corner.
    QCOMPARE(list->geometry().topLeft(), grid->visualRect(grid->model()->index(0, 1)).topLeft());
    choose(list, "21  0.52");
    QVERIFY(!list->isVisible());
    // One choice fills two cells: the price in column 1 and the tariff number in column 2.
    QCOMPARE(grid->text(1, 1), "0.52");
    QCOMPARE(grid->text(1, 2), "21");
    clickCell(grid, 2, 1);
    choose(list, "21  0.52");
    QCOMPARE(m_prompt->lastText(), "电价类型不能重复！");
    // The refused duplicate leaves no tariff number behind, so the same cell can be chosen again.
    QVERIFY(grid->text(2, 2).isEmpty());
    clickCell(grid, 2, 1);
    choose(list, "22  0.62");
    QCOMPARE(grid->text(2, 2), "22");

    clickCell(grid, 1, 3);
    // The first attempt sums to 0.3 + 0.6 = 0.9, so the save has to refuse it.
    commitCellEditor(grid, "0.3");
    clickCell(grid, 2, 3);
    commitCellEditor(grid, "0.6");
    m_prompt->clear();
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), "定比值之必须等于1！");
    // Neither table may hold anything: a meter stored without its items would be half a record.
    QCOMPARE(count("select count(*) from yh_jbxx_db"), 0);
    QCOMPARE(count("select count(*) from yh_jbxx_dbi"), 0);
    QVERIFY(on(w, "Frame3"));
    // After the refusal the grid stands on the first item's share, ready to be corrected.
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(grid->currentCol(), 3);
    grid->setFocus(); // leave the opened editor

    // Shares that are no fractions of the energy are refused as they are
    // typed, whatever they would sum to: the cell keeps its share and
    // nothing is stored.
    for (const QString& wrong : {QStringLiteral("1.5"), QStringLiteral("-0.5")}) {
        clickCell(grid, 1, 3);
        m_prompt->clear();
        commitCellEditor(grid, wrong);
        QCOMPARE(m_prompt->lastText(), QString("数据格式错误，请核对后重新输入！")); // as letters are answered
        // Compared as numbers, so the way the cell formats 0.3 does not matter.
        QCOMPARE(Decimal::parse(grid->text(1, 3)), Decimal::parse(QStringLiteral("0.3")));
        grid->setFocus();
    }
    QCOMPARE(count("select count(*) from yh_jbxx_db"), 0);
    QCOMPARE(count("select count(*) from yh_jbxx_dbi"), 0);

    // The first share is still 0.3 after the refused entries, so 0.7 brings the sum to exactly 1.
    clickCell(grid, 2, 3);
    commitCellEditor(grid, "0.7");
    click(w, "cmdsave");
    // 2 marks a meter with fixed-ratio items; the ordinary meter in newMeterWithDefaults is stored
    // with 1.
    QCOMPARE(scalar("select 定比定量标志 from yh_jbxx_db where 电表编号='01001000101'"), "2");
    const auto items = Sql::rows(Sql::db(), "select 定比编号, 电价, 电价号, 定比值 from yh_jbxx_dbi order by 定比编号");
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0][0].toString(), "010010001011");
    QCOMPARE(Decimal::fromStored(items[0][1]).toString(), "0.52");
    QCOMPARE(items[1][2].toString(), "22");
    QCOMPARE(Decimal::fromStored(items[1][3]).toString(), "0.7");
    QVERIFY(!on(w, "Frame3"));
}

void tst_records_windows::newMeterUndoAndNumberTakenMeanwhile()
{
    customer("010010001", "张三");
    FormWindow* w = open("frmDBSZ");
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "cmddadd");
    click(w, "cmdcancel");
    // Unlike a new customer, a new meter is not stored until it is saved. Undo has only the node
    // and the fields to take back.
    QCOMPARE(count("select count(*) from yh_jbxx_db"), 0);
    QVERIFY(!tree->hasNode("b01001000101"));
    QVERIFY(box(w, "txtFields0").isEmpty());
    QVERIFY(tree->isEnabled());

    // Proposed again; another workstation stores that number before the
    // save, and an archived meter holds the next: the meter moves on.
    tree->clickNode("h010010001");
    click(w, "cmddadd");
    QCOMPARE(box(w, "txtFields0"), "01001000101");
    clickOption(w, "opb");
    click(w, "cmdadd");
    auto* grid = child<EditGrid>(w, "VS");
    clickCell(grid, 1, 3);
    // A single item must carry the whole energy, so its share is 1 and the sum check passes.
    commitCellEditor(grid, "1");
    // Both rows come after 01001000101 was proposed, so the save has to check again: 01 is now in
    // use, 02 is archived, and 03 is the first free number.
    insertRow("yh_jbxx_db", {"电表编号"}, {"01001000101"});
    insertRow("yh_xh_db", {"电表编号"}, {"01001000102"});
    click(w, "cmdsave");
    // The change of number is made without a message.
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 定比定量标志 from yh_jbxx_db where 电表编号='01001000103'"), "2");
    // The item follows its meter to the new number: 01001000103 and 1 give 010010001031, in place
    // of the 010010001011 that went with the first proposal.
    QCOMPARE(scalar("select 定比编号 from yh_jbxx_dbi"), "010010001031");
    // The tree node moves to the new key as well, so no node is left under the number the other
    // workstation took.
    QVERIFY(tree->hasNode("b01001000103"));
    QVERIFY(!tree->hasNode("b01001000101"));
}

// Supplies main with the QApplication that widgets need. The class is declared in a .cpp file, so
// its generated moc code has to be included below it.
QTEST_MAIN(tst_records_windows)
#include "tst_records_windows.moc"
