// The archive and the closing end of the register driven as a user drives
// them: the archive's pages, the paid-edit lock, the district move (its
// refusal, its failure, its own district), meter edits, removal,
// replacement, closing, the line–district cross-reference and the two
// lists of what left the register.
#include "Clock.h"
#include "ArchiveTestSupport.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "MeterPane.h"
#include "Printing.h"
#include "Recordset.h"
#include "ReportForm.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "ArchiveLogic.h"
#include "ReadingLogic.h"
#include <QDateEdit>
#include <QCheckBox>
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmYHDAGL.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <atomic>
#include <thread>

class tst_archive_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void archivePagesFollowTheTree();
    void paidRowsRefuseTheEdit();
    void districtMove();
    void districtMoveFailureChangesNothing();
    void ownDistrictIsNoMove();
    void meterEditWaitsForSave();
    void meterSavedWhileItsReadingIsSaved();
    void emptyDatesStayEmpty();
    void moveRefusedOnceInvoicedAndPaidElsewhere();
    void removal();
    void removalOfTimeOfUseAndMasterMeters();
    void removalSearch();
    void removalPaneShowsTheStoredTariff();
    void removalSearchOfASharedNumber();
    void replacement();
    void replacementCountsFromAReadingSavedMeanwhile();
    void closing();
    void crossReference();
    void closedAccountList();
    void removedMeterList();

    void customerEditedElsewhereIsNotWrittenOver();
    void meterEditedElsewhereIsNotWrittenOver();
private:
    FormWindow* open(const QString& name);
};

namespace {
QString box(QObject* w, const QString& name) { return child<QLineEdit>(w, name)->text(); }
bool on(QObject* w, const QString& name) { return child<QWidget>(w, name)->isEnabled(); }
int count(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toInt(); }
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString(); }
Decimal stored(const QString& sql) { return Decimal::fromStored(GetScalar(sql)); }
KeyedTree* treeOf(QObject* w) { return child<KeyedTree>(w, "TreeView1"); }
int page(QObject* w) { return child<QTabWidget>(w, "SSTab1")->currentIndex(); }

void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // What a user's choice sends.
    emit box->activated(i);
    emit box->textActivated(box->itemText(i));
}

// Another workstation's write begun while this one's transaction is open
// (from inside it): start() runs `work` on a second connection in a thread
// of its own and returns once it waits for one of this workstation's locks
// (LockWatch) or is done; finish() awaits it and gives the DbError message
// it ended with, empty when it ran through.
class WriteMeanwhile {
public:
    WriteMeanwhile(const TestDatabase& test, std::function<void(QSqlDatabase)> work)
        : m_test(test), m_work(std::move(work))
    {
    }
    ~WriteMeanwhile()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    void start()
    {
        if (m_thread.joinable()) return;
        LockWatch watch(m_test);
        m_thread = std::thread([this] {
            {
                QSqlDatabase odb = m_test.openAnother(QStringLiteral("meanwhile"));
                m_session = LockWatch::sessionOf(odb);
                try {
                    m_work(odb);
                } catch (const DbError& e) {
                    m_failure = e.message();
                }
                odb.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("meanwhile"));
            m_done = true;
        });
        m_ordered = watch.untilWaitingOrDone([this] { return m_session.load(); }, [this] { return m_done.load(); });
    }
    QString finish()
    {
        if (!m_thread.joinable()) return QStringLiteral("never started");
        m_thread.join();
        return m_ordered ? m_failure : QStringLiteral("the other workstation neither waited for a lock nor finished");
    }

private:
    const TestDatabase& m_test;
    std::function<void(QSqlDatabase)> m_work;
    std::thread m_thread;
    std::atomic<int> m_session{0};
    std::atomic<bool> m_done{false};
    bool m_ordered = false;
    QString m_failure;
};

// The register's tables.
QStringList snapshot() { return tableRows({"yh_jbxx_yh", "yh_jbxx_db", "yh_jbxx_dbi", "yh_jbxx_dl", "yh_dbdf", "yh_xh_db", "yh_xh_yh"}); }

void network()
{
    insertOffice("01", "城关供电所", "202403");
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "城东线"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"02", "城西线"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型", "线路编号", "产权", "额定容量"},
              {"01001", "一台区", "01", "01", "私有", "50"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型", "线路编号"}, {"01002", "二台区", "03", "01"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010021"});
    insertRow("zd_dbxh", {"编号", "名称"}, {"01", "DD862"});
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV"}, {"21", "0.5", "0.52"});
    insertRow("zd_dj", {"电价号", "1KV", "开征1KV"}, {"22", "0.6", "0.62"});
}

void customer(const QString& number, const QString& name)
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号", "台区电表编号", "供电电压", "开征方式", "抄表序号"},
              {number, name, number.left(5), number.left(5) + "1", "1KV", "已开征", "000"});
}

void meter(const QString& number, const QStringList& columns = {}, const QVariantList& values = {})
{
    QStringList cols{"电表编号", "电表类型", "电表状态", "定比定量标志", "电价号", "子母表标志",
                     "倍率", "电表初值", "是否峰谷表", "拆表标志"};
    QVariantList vals{number, "01", "启用", "1", "21", "非子母表", 1, 1000, 0, "0"};
    for (int i = 0; i < columns.size(); ++i) {
        const int at = cols.indexOf(columns[i]);
        if (at >= 0) {
            vals[at] = values[i];
        } else {
            cols << columns[i];
            vals << values[i];
        }
    }
    insertRow("yh_jbxx_db", cols, vals);
}

// 张三 with meters 01 (fixed ratio, items 011 and 012) and 02, current rows
// for both; 李四 in the same district; 二台区 has numbers up to 0042.
void archiveFixture()
{
    customer("010010001", "张三");
    customer("010010002", "李四");
    customer("010020042", "王五");
    meter("01001000101", {"定比定量标志"}, {"2"});
    meter("01001000102", {"电表状态"}, {"停用"});
    insertRow("yh_jbxx_dbi", {"定比编号", "电价", "电价号", "定比值"}, {"010010001011", "0.52", "21", "0.3"});
    insertRow("yh_jbxx_dbi", {"定比编号", "电价", "电价号", "定比值"}, {"010010001012", "0.62", "22", "0.7"});
    readingRow("01001000101", 1);
    readingRow("01001000102", 2);
}
} // namespace

void tst_archive_windows::init()
{
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)), {.printer = true});
    network();
}

void tst_archive_windows::cleanup()
{
    endCase();
}

FormWindow* tst_archive_windows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

// ---------------------------------------------------------------- archive

void tst_archive_windows::archivePagesFollowTheTree()
{
    archiveFixture();
    meter("01001000111", {"拆表标志"}, {"1"});
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    QVERIFY(w);
    KeyedTree* tree = treeOf(w);
    QCOMPARE(tree->selectedKey(), "root");

    tree->clickNode("z01");
    QCOMPARE(page(w), int(frmYHDAGL::ListPage));
    QCOMPARE(child<QLabel>(w, "lbtqll")->text(), "城关站用户浏览");
    QCOMPARE(child<EditGrid>(w, "VS2")->rows() - 1, 3);

    tree->clickNode("t01001");
    QCOMPARE(page(w), int(frmYHDAGL::DistrictPage));
    QCOMPARE(child<QLabel>(w, "lbtqll")->text(), "一台区用户浏览");
    QCOMPARE(box(w, "txtTQ1"), "一台区");
    // Names for the codes, and an amount in its units.
    QCOMPARE(box(w, "txtTQ2"), "农改");
    QCOMPARE(box(w, "txtTQ3"), "城东线");
    QCOMPARE(box(w, "txtTQ16"), "50");
    QCOMPARE(child<QComboBox>(w, "cboProperty")->currentText(), "私有");
    QCOMPARE(child<EditGrid>(w, "VS1")->rows() - 1, 1);
    QCOMPARE(tree->childKeys("t01001"), (QStringList{"h010010001", "h010010002"}));

    tree->clickNode("h010010001");
    QCOMPARE(page(w), int(frmYHDAGL::CustomerPage));
    QCOMPARE(box(w, "txtFields7"), "010010001");
    QCOMPARE(box(w, "txtFields9"), "张三");
    QCOMPARE(child<DataCombo>(w, "DataCombo11")->boundText(), "01001");
    // Meters with their pictures: in use, out of use, removed; 11 shows as 电表1.
    QCOMPARE(tree->childKeys("h010010001"), (QStringList{"b01001000101", "b01001000102", "b01001000111"}));
    QCOMPARE(tree->nodePicture("b01001000101"), "db");
    QCOMPARE(tree->nodePicture("b01001000102"), "ty");
    QCOMPARE(tree->nodePicture("b01001000111"), "cc");
    QCOMPARE(tree->nodeText("b01001000111"), "电表1");
    // A second click adds nothing twice.
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    QCOMPARE(tree->childKeys("h010010001").size(), 3);

    tree->clickNode("b01001000101");
    QCOMPARE(page(w), int(frmYHDAGL::MeterPage));
    QCOMPARE(w->pane()->meterNumber(), "01001000101");
    QCOMPARE(child<EditGrid>(w->pane(), "VS")->rows() - 1, 2);
    // The meter page does not reload the customer page.
    QCOMPARE(box(w, "txtFields7"), "010010001");

    tree->clickNode("root");
    QCOMPARE(page(w), int(frmYHDAGL::ListPage));
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_archive_windows::paidRowsRefuseTheEdit()
{
    archiveFixture();
    readingRow("01001000102", 3, 0, "峰"); // a later row of the other meter is invoiced
    customer("010010003", "赵六");
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "cmdxg");
    QCOMPARE(m_prompt->lastText(), "对不起，该用户已交费，修改用户信息会导致报表数据错误！");
    QVERIFY(!w->isEditingCustomer());
    QVERIFY(!on(w, "Frame5"));
    QVERIFY(tree->isEnabled());

    // The meter itself has no invoiced row: its page may be edited.
    m_prompt->clear();
    tree->clickNode("b01001000101");
    click(w, "cmdgl");
    QVERIFY(m_prompt->shown.isEmpty());
    QVERIFY(w->isEditingMeter());
    QVERIFY(!tree->isEnabled());
    QVERIFY(!on(w, "Frame6"));
    click(w, "cmdcancel");
    QVERIFY(tree->isEnabled());
    // The invoiced meter is refused.
    tree->clickNode("b01001000102");
    click(w, "cmdgl");
    QCOMPARE(m_prompt->lastText(), "对不起，该用户已交费，修改用户信息会导致报表数据错误！");
    QVERIFY(!w->isEditingMeter());

    // A customer without current rows (new since the period began) is edited.
    m_prompt->clear();
    tree->clickNode("h010010003");
    click(w, "cmdxg");
    QVERIFY(m_prompt->shown.isEmpty());
    QVERIFY(w->isEditingCustomer());
    typeInto(w, "txtFields9", "赵六六");
    QCOMPARE(tree->nodeText("h010010003"), "赵六六");
    click(w, "cmdbc");
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010003'"), "赵六六");
    QVERIFY(!w->isEditingCustomer());

    // 修改 with a district chosen does nothing.
    tree->clickNode("t01001");
    click(w, "cmdxg");
    QVERIFY(!w->isEditingCustomer());
}

void tst_archive_windows::districtMove()
{
    archiveFixture();
    meter("01001000201", {"子母表标志", "母表编号"}, {"子表", "01001000101"});
    readingRow("01001000201", 1);
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "cmdxg");
    auto* districts = child<DataCombo>(w, "DataCombo11");

    // No: the list goes back to the customer's district.
    m_prompt->answer(Prompt::Answer::No);
    choose(districts, "二台区");
    QCOMPARE(m_prompt->lastText(), "改变用户所属台区吗？");
    QCOMPARE(districts->boundText(), "01001");
    QVERIFY(w->moveTarget().isEmpty());

    m_prompt->answer(Prompt::Answer::Yes);
    choose(districts, "二台区");
    QCOMPARE(w->moveTarget(), "01002");
    QCOMPARE(child<DataCombo>(w, "DataCombo9")->boundText(), "010021");
    click(w, "cmdbc");
    m_prompt->verify();

    QCOMPARE(scalar("select 台区编号 from yh_jbxx_yh where 用户编号='010020043'"), "01002");
    QCOMPARE(scalar("select 台区电表编号 from yh_jbxx_yh where 用户编号='010020043'"), "010021");
    QCOMPARE(count("select count(*) from yh_jbxx_yh where 用户编号='010010001'"), 0);
    QCOMPARE(count("select count(*) from yh_jbxx_db where 电表编号 in ('01002004301','01002004302')"), 2);
    QCOMPARE(count("select count(*) from yh_jbxx_dbi where 定比编号 in ('010020043011','010020043012')"), 2);
    QCOMPARE(scalar("select 母表编号 from yh_jbxx_db where 电表编号='01001000201'"), "01002004301");
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 like '010010001%'"), 0);
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号='01001000201'"), 1);
    // The old node left the tree; the page shows the new number.
    QVERIFY(!tree->hasNode("h010010001"));
    QCOMPARE(box(w, "txtFields7"), "010020043");
    QVERIFY(!w->isEditingCustomer());
    QVERIFY(tree->isEnabled());
    tree->clickNode("t01002");
    QVERIFY(tree->hasNode("h010020043"));
}

void tst_archive_windows::districtMoveFailureChangesNothing()
{
    archiveFixture();
    // A stray item row holds the key the first item would move to.
    insertRow("yh_jbxx_dbi", {"定比编号", "定比值"}, {"010020043011", "1"});
    const QStringList before = snapshot();
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "cmdxg");
    m_prompt->answer(Prompt::Answer::Yes);
    choose(child<DataCombo>(w, "DataCombo11"), "二台区");
    typeInto(w, "txtFields9", "张三丰");
    click(w, "cmdbc");
    QCOMPARE(m_prompt->lastText(), "改变用户所属台区失败，用户档案未作任何改动！");
    QCOMPARE(snapshot(), before);
    // Still editing, with the number it had; 撤消 puts everything back.
    QVERIFY(w->isEditingCustomer());
    QCOMPARE(box(w, "txtFields7"), "010010001");
    click(w, "cmdcx");
    QVERIFY(!w->isEditingCustomer());
    QCOMPARE(box(w, "txtFields9"), "张三");
    QVERIFY(tree->hasNode("h010010001"));
    QCOMPARE(snapshot(), before);
}

void tst_archive_windows::ownDistrictIsNoMove()
{
    archiveFixture();
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "cmdxg");
    auto* districts = child<DataCombo>(w, "DataCombo11");
    m_prompt->answer(Prompt::Answer::Yes);
    choose(districts, "二台区");
    // Back to its own district: no question, no move.
    choose(districts, "一台区");
    QVERIFY(w->moveTarget().isEmpty());
    click(w, "cmdbc");
    m_prompt->verify();
    QCOMPARE(scalar("select 台区编号 from yh_jbxx_yh where 用户编号='010010001'"), "01001");
    QCOMPARE(scalar("select 台区电表编号 from yh_jbxx_yh where 用户编号='010010001'"), "010011");
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 like '010010001%'"), 2);
    QVERIFY(tree->hasNode("h010010001"));
}

void tst_archive_windows::meterEditWaitsForSave()
{
    archiveFixture();
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    tree->clickNode("b01001000101");
    click(w, "cmdgl");
    // An item row added waits for 保存; 撤消 drops it.
    click(w->pane(), "cmdadd");
    QCOMPARE(count("select count(*) from yh_jbxx_dbi"), 2);
    click(w, "cmdcancel");
    QCOMPARE(count("select count(*) from yh_jbxx_dbi"), 2);
    QCOMPARE(child<EditGrid>(w->pane(), "VS")->rows() - 1, 2);

    // A save that fails (the meter was deleted meanwhile) says so; the node
    // keeps its picture and the page stays in editing.
    click(w, "cmdgl");
    choose(child<QComboBox>(w->pane(), "Combo1"), "停用");
    click(w->pane(), "cmdadd");
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "delete from yh_jbxx_db where 电表编号='01001000101'");
    }
    click(w, "cmdsave");
    QVERIFY(!m_prompt->shown.isEmpty());
    QCOMPARE(tree->nodePicture("b01001000101"), "db");
    QVERIFY(w->isEditingMeter());
    QCOMPARE(count("select count(*) from yh_jbxx_dbi"), 2);
    click(w, "cmdcancel");

    // Saved: the items and the meter together, the picture after the save;
    // a reactive meter loses its tariff.
    m_prompt->clear();
    tree->clickNode("b01001000102");
    click(w, "cmdgl");
    choose(child<QComboBox>(w->pane(), "Combo1"), "启用");
    choose(child<QComboBox>(w->pane(), "DataCombo1"), "三相四线无功表");
    typeInto(w->pane(), "txtFields26", "88");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QVERIFY(!w->isEditingMeter());
    QCOMPARE(scalar("select 电表状态 from yh_jbxx_db where 电表编号='01001000102'"), "启用");
    QCOMPARE(tree->nodePicture("b01001000102"), "db");
    QCOMPARE(scalar("select 电价号 from yh_jbxx_db where 电表编号='01001000102'"), "0");
    QCOMPARE(stored("select 电表终值 from yh_jbxx_db where 电表编号='01001000102'"), Decimal(88));
}

// The meter window stores a meter whose tariff was changed while another
// workstation saves the meter's reading: the reading waits for the window,
// whose month rows follow the meter without waiting for the reading; both
// are stored, neither is refused.
void tst_archive_windows::meterSavedWhileItsReadingIsSaved()
{
    customer("010010001", "张三");
    meter("01001000101");
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "上期抄见", "电价号", "倍率", "是否子母表", "电表类型"},
              {"01001000101", "", "202403", 1000, "21", 1, "非子母表", "01"});
    const Cycle::ReadingSeen seen = *Cycle::readingSeen(m_db->db(), rowKey("01001000101"));
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    tree->clickNode("b01001000101");
    click(w, "cmdgl");
    choose(child<QComboBox>(w->pane(), "DataCombo3"), "22  0.62");
    WriteMeanwhile reading(*m_db, [&](QSqlDatabase odb) {
        Decimal typed = 1100;
        Cycle::SaveMeterReading(odb, Period::fromText("202403"), rowKey("01001000101"), seen, typed, 0, {});
    });
    // The other workstation types the reading once the window has written
    // the meter, its transaction still open.
    Recordset* meters = w->pane()->meterRecords();
    meters->setAfterUpdate([&](QSqlDatabase, const QVariantList&, const QVariantList&) { reading.start(); });
    click(w, "cmdsave");
    meters->setAfterUpdate({});
    QCOMPARE(reading.finish(), QString());
    QVERIFY(m_prompt->shown.isEmpty());
    QVERIFY(!w->isEditingMeter());
    QCOMPARE(Sql::rows(m_db->db(), "select 电价号, 抄算标志 from yh_dbdf"), (QList<QVariantList>{{"22", 1}}));
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(100));
    QCOMPARE(scalar("select 电价号 from yh_jbxx_db"), "22");
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(1100));
}

void tst_archive_windows::emptyDatesStayEmpty()
{
    archiveFixture();
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    tree->clickNode("b01001000101");
    // Only the maker is typed: the dates nobody typed stay empty.
    click(w, "cmdgl");
    typeInto(w->pane(), "txtFields2", "宁波表厂");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    const QString where = " from yh_jbxx_db where 电表编号='01001000101'";
    QCOMPARE(scalar("select 生产厂家" + where), "宁波表厂");
    QCOMPARE(count("select count(*)" + where + " and 装表日期 is null and 校验日期 is null"), 1);
    // A date set is stored, the other stays empty.
    click(w, "cmdgl");
    child<QDateEdit>(w->pane(), "DTPzbrq")->setDate(QDate(2024, 3, 1));
    click(w, "cmdsave");
    QCOMPARE(scalar("select 装表日期" + where), "2024-03-01");
    QCOMPARE(count("select count(*)" + where + " and 校验日期 is null"), 1);
}

void tst_archive_windows::moveRefusedOnceInvoicedAndPaidElsewhere()
{
    archiveFixture();
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "抄算标志"}, {"01001000101", "", 2});
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "cmdxg"); // nothing paid yet: the editing begins
    m_prompt->answer(Prompt::Answer::Yes);
    choose(child<DataCombo>(w, "DataCombo11"), "二台区");
    // Another workstation invoices and collects the customer's bill.
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_dbdf set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = '01001000101'");
        Sql::exec(other.db(), "update yh_dbfp set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = '01001000101'");
    }
    const QStringList before = snapshot();
    click(w, "cmdbc");
    QCOMPARE(m_prompt->lastText(), Archive::kPaidRefusal);
    QCOMPARE(snapshot(), before);
    QCOMPARE(count("select count(*) from yh_dbfp where 记账标志 = 1"), 1);
}

// ---------------------------------------------------------------- removal

void tst_archive_windows::removal()
{
    customer("010010001", "张三");
    meter("01001000101", {"倍率"}, {20});
    FormWindow* w = open("frmCBGL");
    KeyedTree* tree = treeOf(w);
    auto* pane = w->findChild<MeterPane*>();
    // Nothing chosen yet, then a customer: 拆表 does nothing.
    QVERIFY(!pane->hasMeter());
    click(w, "Command1");
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    QCOMPARE(pane->meterNumber(), "01001000101");
    click(w, "Command1");
    QVERIFY(m_prompt->shown.isEmpty());

    tree->clickNode("b01001000101");
    m_prompt->answer(Prompt::Answer::Yes);
    m_prompt->answerInput(QStringLiteral("1234.5"));
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->inputPrompts, QStringList{"请输入抄见数"});
    QCOMPARE(m_prompt->shown.first().text, "真的要拆除电表01001000101吗？");
    const QString where = " from yh_jbxx_db where 电表编号='01001000101'";
    QCOMPARE(stored("select 电表终值" + where), *Decimal::parse(u"1234.5"));
    QCOMPARE(stored("select 用电量" + where), *Decimal::parse(u"234.5"));
    QCOMPARE(scalar("select 拆表标志" + where), "1");
    QCOMPARE(tree->nodePicture("b01001000101"), "cc");
    QCOMPARE(box(pane, "txtFields26"), "1234.5");

    // Removed once is removed: refused, nothing asked.
    m_prompt->clear();
    click(w, "Command1");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), "该电表已经拆除，不能再拆！");
}

void tst_archive_windows::removalOfTimeOfUseAndMasterMeters()
{
    customer("010010001", "张三");
    meter("01001000101", {"是否峰谷表", "峰表初值", "谷表初值"}, {1, 500, 200});
    meter("01001000102", {"子母表标志"}, {"母表"});
    meter("01001000103", {"子母表标志", "母表编号"}, {"子表", "01001000102"});
    FormWindow* w = open("frmCBGL");
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    const QStringList before = snapshot();

    // A master meter with its sub-meter: refused before anything is asked.
    tree->clickNode("b01001000102");
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), "此表有子表套接不能删除！");
    QCOMPARE(m_prompt->shown.size(), 1);

    // All three readings of a time-of-use meter are needed; Cancel ends it.
    tree->clickNode("b01001000101");
    m_prompt->answer(Prompt::Answer::Yes);
    m_prompt->answerInput(QStringLiteral("1500"));
    m_prompt->answerInput(std::nullopt);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), "必须输入抄见数!");
    QCOMPARE(snapshot(), before);

    // A reading below its start asks; No writes nothing.
    m_prompt->answer(Prompt::Answer::Yes);
    for (const char* r : {"1500", "600", "150"}) m_prompt->answerInput(QString::fromLatin1(r));
    m_prompt->answer(Prompt::Answer::No);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), "抄见数小于电表初值，用电量为负数，确定吗？");
    QCOMPARE(m_prompt->inputPrompts.mid(m_prompt->inputPrompts.size() - 3),
             (QStringList{"请输入平表抄见数", "请输入峰表抄见数", "请输入谷表抄见数"}));
    QCOMPARE(snapshot(), before);

    m_prompt->answer(Prompt::Answer::Yes);
    for (const char* r : {"1500", "600", "150"}) m_prompt->answerInput(QString::fromLatin1(r));
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    const QString where = " from yh_jbxx_db where 电表编号='01001000101'";
    QCOMPARE(stored("select 用电量" + where), Decimal(500));
    QCOMPARE(stored("select 峰用电量" + where), Decimal(100));
    QCOMPARE(stored("select 谷用电量" + where), Decimal(-50));
    QCOMPARE(scalar("select 拆表标志" + where), "1");
}

void tst_archive_windows::removalSearch()
{
    customer("010010001", "张三");
    meter("01001000101");
    FormWindow* w = open("frmCBGL");
    KeyedTree* tree = treeOf(w);
    // Seven digits or no search.
    typeInto(w, "txtid", "10001' or '1'='1");
    click(w, "Command1"); // nothing chosen: nothing happens
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "没有该用户!");
    typeInto(w, "txtid", "0010001");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "用户尚未加载，请点击用户所在台区后再查！");
    tree->clickNode("t01001");
    m_prompt->clear();
    click(w, "cmdfind");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(tree->selectedKey(), "h010010001");
    // The pane shows the customer's meter, but only a chosen meter node is acted on.
    click(w, "Command1");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 拆表标志 from yh_jbxx_db"), "0");
}

// ---------------------------------------------------------------- replacement

void tst_archive_windows::removalPaneShowsTheStoredTariff()
{
    customer("010010001", "张三");
    meter("01001000101", {"电价号"}, {"22"});
    FormWindow* w = open("frmCBGL");
    auto* pane = w->findChild<MeterPane*>();
    QCOMPARE(child<QCheckBox>(pane, "Check1")->text(), "峰谷表");
    QCOMPARE(child<QCheckBox>(pane, "Check2")->text(), "高扬程");
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    tree->clickNode("b01001000101");
    QCOMPARE(child<DataCombo>(pane, "DataCombo3")->currentText(), "22");
}

void tst_archive_windows::removalSearchOfASharedNumber()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型", "线路编号"}, {"02001", "南一台区", "01", "01"});
    customer("010010001", "张三");
    customer("020010001", "南张三");
    meter("01001000101");
    meter("02001000101");
    FormWindow* w = open("frmCBGL");
    auto* pane = w->findChild<MeterPane*>();
    typeInto(w, "txtid", "0010001");
    m_prompt->answerChoice(1);
    click(w, "cmdfind");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(pane->meterNumber(), "02001000101");
    // The whole number.
    typeInto(w, "txtid", "010010001");
    click(w, "cmdfind");
    QCOMPARE(pane->meterNumber(), "01001000101");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
}

void tst_archive_windows::replacement()
{
    customer("010010001", "张三");
    meter("01001000101", {"电表初值", "生产厂家"}, {4800, "老厂"});
    FormWindow* w = open("frmHBGL");
    KeyedTree* tree = treeOf(w);
    auto* pane = w->findChild<MeterPane*>();
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    click(w, "Command1"); // a customer chosen: nothing
    QVERIFY(m_prompt->shown.isEmpty());
    tree->clickNode("b01001000101");
    QVERIFY(!on(w, "Command4"));

    m_prompt->answer(Prompt::Answer::Yes);
    m_prompt->answerInput(QStringLiteral("5000"));
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), "真的要更换电表01001000101吗？");
    // Replacement open: the pane takes the new meter; no search, no leaving.
    QCOMPARE(box(pane, "txtFields26"), "5000");
    QVERIFY(on(w, "Command4"));
    QVERIFY(!tree->isEnabled());
    QVERIFY(!on(w, "cmdfind"));
    QVERIFY(!on(w, "Command3"));
    QVERIFY(pane->meterFrame()->isEnabled());
    typeInto(pane, "txtFields4", "0");
    typeInto(pane, "txtFields2", "新厂");
    QCOMPARE(count("select count(*) from yh_xh_db"), 0);
    // Leaving the window asks first; No keeps the replacement open.
    m_prompt->answer(Prompt::Answer::No);
    w->closeForm();
    m_prompt->verify();
    QCOMPARE(Shell::currentChildForm().data(), w);
    QVERIFY(w->isVisible());
    m_prompt->clear();

    click(w, "Command4");
    QVERIFY(m_prompt->shown.isEmpty()); // stored without a word
    const QString live = " from yh_jbxx_db where 电表编号='01001000101'";
    QCOMPARE(stored("select 用电量" + live), Decimal(200));
    QCOMPARE(stored("select 电表终值" + live), Decimal(5000));
    QCOMPARE(stored("select 电表初值" + live), Decimal(0));
    QCOMPARE(scalar("select 生产厂家" + live), "新厂");
    QCOMPARE(count("select count(*) from yh_xh_db"), 1);
    const QString arch = " from yh_xh_db where 电表编号='01001000101'";
    QCOMPARE(scalar("select 拆换日期" + arch), "2024-03-15");
    QCOMPARE(scalar("select 拆换原因" + arch), "换表");
    QCOMPARE(scalar("select 拆换人" + arch), "admin");
    QCOMPARE(scalar("select 生产厂家" + arch), "老厂");
    QCOMPARE(stored("select 电表初值" + arch), Decimal(4800));
    QCOMPARE(stored("select 用电量" + arch), Decimal(200));
    QCOMPARE(tree->nodePicture("b01001000101"), "hb");
    QVERIFY(tree->isEnabled());
    QVERIFY(!on(w, "Command4"));
    QVERIFY(on(w, "cmdfind"));

    // A second replacement of the same meter adds a second archive row.
    Clock::set(QDateTime(QDate(2024, 4, 2), QTime(9, 30)));
    m_prompt->answer(Prompt::Answer::Yes);
    m_prompt->answerInput(QStringLiteral("120"));
    click(w, "Command1");
    click(w, "Command4");
    m_prompt->verify();
    QCOMPARE(count("select count(*) from yh_xh_db where 电表编号='01001000101'"), 2);
    QCOMPARE(count("select count(*) from yh_xh_db where 拆换日期='2024-03-15'"), 1);
    // The month was not closed in between: the second meter's 120 adds to
    // the first one's 200, and its archive row keeps its own 120.
    QCOMPARE(stored("select 用电量" + live), Decimal(320));
    QCOMPARE(stored("select 用电量 from yh_xh_db where 拆换日期='2024-04-02'"), Decimal(120));
}

// The final reading 150 is typed while the meter starts at 100; before the
// replacement is confirmed, the month's reading 130 is saved on another
// workstation. The meter carries what it gave after that reading (20), the
// month's row bills the 30 before it: 50 kWh, billed once.
void tst_archive_windows::replacementCountsFromAReadingSavedMeanwhile()
{
    customer("010010001", "张三");
    meter("01001000101", {"电表初值"}, {100});
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "上期抄见", "电价号", "倍率", "是否子母表", "电表类型"},
              {"01001000101", "", "202403", 100, "21", 1, "非子母表", "01"});
    FormWindow* w = open("frmHBGL");
    auto* pane = w->findChild<MeterPane*>();
    treeOf(w)->clickNode("t01001");
    treeOf(w)->clickNode("h010010001");
    treeOf(w)->clickNode("b01001000101");
    m_prompt->answer(Prompt::Answer::Yes);
    m_prompt->answerInput(QStringLiteral("150"));
    click(w, "Command1");
    m_prompt->verify();
    typeInto(pane, "txtFields4", "0");
    {
        OtherWorkstation other;
        Decimal typed = 130;
        Cycle::SaveMeterReading(other.db(), Period::fromText("202403"), rowKey("01001000101"), *Cycle::readingSeen(other.db(), rowKey("01001000101")),
                                typed, 0, {});
    }
    m_prompt->clear();
    click(w, "Command4");
    QVERIFY(m_prompt->shown.isEmpty());
    const QString live = " from yh_jbxx_db where 电表编号='01001000101'";
    QCOMPARE(stored("select 用电量" + live), Decimal(20));
    QCOMPARE(stored("select 电表终值" + live), Decimal(150));
    QCOMPARE(stored("select 电表初值" + live), Decimal(0));
    QCOMPARE(stored("select 用电量 from yh_xh_db"), Decimal(20));
    QCOMPARE(stored("select 电表初值 from yh_xh_db"), Decimal(130));
    QCOMPARE(stored("select 合计电量 from yh_dbdf"), Decimal(30));
    // The pane shows what was stored.
    QCOMPARE(box(pane, "txtFields26"), "150");
}

// ---------------------------------------------------------------- closing

void tst_archive_windows::closing()
{
    customer("010010001", "张三");
    meter("01001000101", {"拆表标志"}, {"1"});
    FormWindow* w = open("frmXHGL");
    KeyedTree* tree = treeOf(w);
    click(w, "Command1"); // the root chosen: nothing
    tree->clickNode("t01001");
    click(w, "Command1"); // a district: nothing
    QVERIFY(m_prompt->shown.isEmpty());
    tree->clickNode("h010010001");
    QCOMPARE(box(w, "txtFields9"), "张三");
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), "该用户下有电表存在，不能删除!");
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Information);
    QCOMPARE(count("select count(*) from yh_xh_yh"), 0);

    // Two period initialisations later the removed meter has left the register.
    Sql::exec("update yh_jbxx_db set 拆表标志='2'");
    click(w, "Command1");
    QCOMPARE(count("select count(*) from yh_xh_yh"), 0);
    Sql::exec("insert into yh_xh_db (电表编号, 拆表标志) select 电表编号, 拆表标志 from yh_jbxx_db");
    Sql::exec("delete from yh_jbxx_db");

    m_prompt->answer(Prompt::Answer::No);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(count("select count(*) from yh_jbxx_yh"), 1);

    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "Command1");
    m_prompt->verify();
    QCOMPARE(m_prompt->lastText(), "确信要删除改用户吗？");
    QCOMPARE(count("select count(*) from yh_jbxx_yh"), 0);
    QCOMPARE(scalar("select 用户名称 from yh_xh_yh where 用户编号='010010001'"), "张三");
    QCOMPARE(scalar("select 销户日期 from yh_xh_yh"), "2024-03-15");
    QCOMPARE(scalar("select 销户原因 from yh_xh_yh"), "销户");
    QCOMPARE(scalar("select 经办人 from yh_xh_yh"), "admin");
    QVERIFY(!tree->hasNode("h010010001"));
    QVERIFY(box(w, "txtFields9").isEmpty());
    // Nothing more to close there.
    m_prompt->clear();
    click(w, "Command1");
    QVERIFY(m_prompt->shown.isEmpty());
}

// ---------------------------------------------------------------- cross-reference

void tst_archive_windows::crossReference()
{
    FormWindow* w = open("frmXLTQ");
    KeyedTree* tree = treeOf(w);
    QCOMPARE(tree->childKeys("root"), (QStringList{"x01", "x02"}));
    tree->clickNode("x01");
    QCOMPARE(tree->childKeys("x01"), (QStringList{"t01001", "t01002"}));
    QCOMPARE(box(w, "Text1"), "2");
    tree->clickNode("x02");
    QCOMPARE(box(w, "Text1"), "0");
    tree->clickNode("x01");
    QCOMPARE(tree->childKeys("x01").size(), 2);
    QCOMPARE(box(w, "Text1"), "2");
    tree->clickNode("t01001");
    tree->clickNode("root");
    QCOMPARE(box(w, "Text1"), "2");
    QVERIFY(m_prompt->shown.isEmpty());
}

// ---------------------------------------------------------------- lists

void tst_archive_windows::closedAccountList()
{
    FormWindow* empty = open("frmZXYHQD");
    QCOMPARE(m_prompt->lastText(), "未发现注销用户");
    QCOMPARE(m_prompt->shown.last().title, "提示");
    QCOMPARE(qobject_cast<ReportForm*>(empty)->report().RowCount(), 0);
    closeAllWindows();

    insertRow("yh_xh_yh", {"用户编号", "用户名称", "欠费", "销户日期", "销户原因", "经办人"},
              {"010010002", "李四", "12.5", "2024-02-01", "销户", "王五"});
    insertRow("yh_xh_yh", {"用户编号", "用户名称", "欠费", "销户日期", "销户原因", "经办人"},
              {"010010001", "张三", "0", "2023-05-06", "销户", "王五"});
    auto* w = qobject_cast<ReportForm*>(open("frmZXYHQD"));
    QVERIFY(m_prompt->shown.isEmpty());
    Report& r = w->report();
    QCOMPARE(r.RowCount(), 2);
    QCOMPARE(r.cellText(0, 1), "张三");
    QCOMPARE(r.cellText(1, 1), "李四");
    QCOMPARE(r.cellText(1, 11), "12.5");
    QCOMPARE(r.cellText(1, 13), "2024-02-01");
    QCOMPARE(r.layout().paper, 8);
    QVERIFY(r.layout().landscape);
    click(w, "cmdview");
    QCOMPARE(m_printer->previews, 1);
    const QString text = pdfText(m_printer->files.last());
    QVERIFY(text.contains("注销用户清单"));
    QVERIFY(text.contains("单位：城关供电所"));
    QVERIFY(text.contains("打印日期：2024年03月15日"));
    QVERIFY(text.indexOf("张三") < text.indexOf("李四"));
}

void tst_archive_windows::removedMeterList()
{
    insertRow("yh_xh_db", {"电表编号", "型号", "电表终值", "拆换日期", "拆换原因", "拆换人"},
              {"01001000102", "01", "5000", "2024-03-01", "换表", "admin"});
    insertRow("yh_xh_db", {"电表编号", "型号", "电表终值", "拆表标志"}, {"01001000101", "02", "1234.5", "2"});
    insertRow("yh_xh_db", {"电表编号", "型号", "拆换日期", "拆换原因", "拆换人"},
              {"01001000103", "01", "2024-01-20", "换表", "admin"});
    auto* w = qobject_cast<ReportForm*>(open("frmCHDBQD"));
    QVERIFY(m_prompt->shown.isEmpty());
    Report& r = w->report();
    QCOMPARE(r.RowCount(), 3);
    // The retired meter, without a date of change, leads.
    QCOMPARE(r.cellText(0, 0), "01001000101");
    QCOMPARE(r.cellText(0, 10), "1234.5");
    QCOMPARE(r.cellText(1, 0), "01001000103");
    QCOMPARE(r.cellText(2, 0), "01001000102");
    QCOMPARE(r.cellText(2, 15), "换表");
    QVERIFY(r.cellText(2, 1).isEmpty());
    QCOMPARE(r.layout().paper, 8);
    QVERIFY(r.layout().landscape);
    closeAllWindows();

    Sql::exec("delete from yh_xh_db");
    open("frmCHDBQD");
    QCOMPARE(m_prompt->lastText(), "未发现拆换电表");
}

// Two workstations rename one customer and the other one saves first: this
// save is refused and says so, the page shows the other's name and stays
// open; typed again over it, the name is saved.
void tst_archive_windows::customerEditedElsewhereIsNotWrittenOver()
{
    archiveFixture();
    customer("010010003", "赵六");
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010003");
    click(w, "cmdxg");
    typeInto(w, "txtFields9", "赵六六");
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_jbxx_yh set 用户名称='赵小六' where 用户编号='010010003'");
    }
    click(w, "cmdbc");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010003'"), "赵小六");
    QCOMPARE(box(w, "txtFields9"), "赵小六");
    QVERIFY(w->isEditingCustomer());

    typeInto(w, "txtFields9", "赵六六");
    click(w, "cmdbc");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010003'"), "赵六六");
    QVERIFY(!w->isEditingCustomer());
}

// Two workstations change one meter's multiplier, 40 there first, 30 here:
// this save is refused and says so, the pane shows 40 and stays open; typed
// again, 30 is saved.
void tst_archive_windows::meterEditedElsewhereIsNotWrittenOver()
{
    archiveFixture();
    auto* w = qobject_cast<frmYHDAGL*>(open("frmYHDAGL"));
    KeyedTree* tree = treeOf(w);
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    tree->clickNode("b01001000102");
    const QString multiplier = "select 倍率 from yh_jbxx_db where 电表编号='01001000102'";
    QCOMPARE(stored(multiplier), Decimal(1));
    click(w, "cmdgl");
    typeInto(w->pane(), "txtFields6", "30");
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update yh_jbxx_db set 倍率=? where 电表编号='01001000102'", {Decimal(40).toVariant()});
    }
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(stored(multiplier), Decimal(40));
    QCOMPARE(box(w->pane(), "txtFields6"), "40");
    QVERIFY(w->isEditingMeter());

    typeInto(w->pane(), "txtFields6", "30");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(stored(multiplier), Decimal(30));
    QVERIFY(!w->isEditingMeter());
}

QTEST_MAIN(tst_archive_windows)
#include "tst_archive_windows.moc"
