// The cycle's windows as an operator uses them: the month's initialisation,
// readings typed into the customer and master-meter grids, and one
// customer's rows seeded again.
#include "Clock.h"
#include "CycleFixture.h"
#include "PeriodLogic.h"
#include "ReadingLogic.h"
#include "EditGrid.h"
#include "FormWindow.h"
#include "PeriodGuard.h"
#include "PeriodLogic.h"
#include "Session.h"
#include "TestSupport.h"
#include "frmMain.h"
#include "WindowRegistry.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include "ReadingGrid.h"
#include <QRadioButton>

using namespace fixture;
using A = Prompt::Answer;

// Qt Test calls the private slots as test functions, feeds each from the slot of the same name
// ending in _data where there is one, and runs init and cleanup around each function and each data
// row. A case therefore starts from the same office, customer and meter and sets up its own month
// rows. The cases drive a real window through the scripted m_prompt, then compare what the grid
// shows with what the tables hold.
class tst_cycle_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void monthInitialisation();
    void customerReadings();
    void rowsChosen_data();
    void rowsChosen();
    void readingOnAStaleGrid_data();
    void readingOnAStaleGrid();
    void masterReadings();
    void negativeReadingIsRefusedBeforeTheRollOver_data();
    void negativeReadingIsRefusedBeforeTheRollOver();
    void typedReadingThatIsNoNumberChangesNothing_data();
    void typedReadingThatIsNoNumberChangesNothing();
    void declinedRollOverKeepsTheReading();
    void oneCustomerAgain();
    void oneCustomerOfASharedNumber();

private:
    FormWindow* open(const QString& name);
};

// The clock stands in April while the office is still in period 202403, so the next month may be
// opened at once and the readings typed belong to March. The meter number is the customer number
// 010010001 followed by 01; the expected grid texts and search results depend on that.
void tst_cycle_windows::init()
{
    startCase(QDateTime(QDate(2024, 4, 3), QTime(9, 0)));
    office("202403");
    customer("010010001", "甲");
    meter({.number = "01001000101", .timeOfUse = 1, .arrears = 10});
}

void tst_cycle_windows::cleanup()
{
    endCase();
}

// The windows are opened with the administrator's rights, which the edit of a previous reading
// needs, and with the scripted prompt, so a message is recorded in it and can be checked.
FormWindow* tst_cycle_windows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

void tst_cycle_windows::monthInitialisation()
{
    // Three segment rows of 2 each are the month's charges. Added to the 10 of arrears from init
    // they give the 16 expected below: 10 + 3 * 2.
    for (const QString seg : {"平", "峰", "谷"}) row("01001000101", seg, {{"电费合计", 2}});
    FormWindow* w = open("frmDataInit");
    QCOMPARE(session().period().text(), QStringLiteral("202403"));
    // The answer is queued before the click because the question comes up while the click is still
    // being handled; afterwards it would be too late.
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(child<QLabel>(w, "Label2")->text(), QStringLiteral("初始化完毕!"));
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    QCOMPARE(session().period().text(), QStringLiteral("202404"));
    // Each of the three segments gets its row in the new month.
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = '202404'"), 3);
    QCOMPARE(stored("select 欠费 from yh_jbxx_db"), Decimal(16));
    // The same month again.
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("本月已经初始化了！"));
    // Two months ahead.
    Clock::set(QDateTime(QDate(2024, 6, 3), QTime(9, 0)));
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("不能跨月初始化，请检查系统当前日期！"));
    // The refused runs must not have added to the rows of 202404, so the count is still the 3 of
    // the first run.
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = '202404'"), 3);
    // The question answered No: nothing runs.
    Clock::set(QDateTime(QDate(2024, 5, 3), QTime(9, 0)));
    m_prompt->answer(A::No);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("真的要进行初始化吗？"));
    QCOMPARE(session().period().text(), QStringLiteral("202404"));
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = '202405'"), 0);
    // A failure rolls back and is told with the engine's report as detail.
    insertRow("tq_db_ds", {"年月", "台区电表编号"}, {"202405", "010011"});
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("初始化错误"));
    QVERIFY(!m_prompt->shown.last().detail.isEmpty());
    QCOMPARE(session().period().text(), QStringLiteral("202404"));
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = '202405'"), 0);
}

void tst_cycle_windows::customerReadings()
{
    // Sets the limit to 15 percent. With 100 used last month the question is due above 115, so the
    // 120 typed below has to raise it.
    Sql::exec("update xtcs set 值 = ? where 编号 = '05'", {Decimal(15).toVariant()});
    row("01001000101", "平", {{"上期抄见", 1000}});
    // The peak row is inserted after the flat one, yet the grid is expected to list it first. Its
    // adjustment column shows 5 + (-2) = 3.
    row("01001000101", "峰", {{"上期抄见", 10}, {"加减电量", 5}, {"峰谷扣减", -2}});
    {
        Transaction tx(m_db->db());
        // The condition 1 = 0 matches no row, so this makes an empty table with the columns of
        // yh_dbdf. It then receives last month's consumption, against which the typed reading is
        // judged.
        Sql::exec("create table dbdf2024 as select * from yh_dbdf where 1 = 0");
        tx.commit();
    }
    Sql::exec("insert into dbdf2024 (电表编号, 峰平谷, 营业期, 合计电量) values ('01001000101', '平', '202402', ?)",
              {Decimal(100).toVariant()});
    FormWindow* w = open("frmYHCB");
    auto* grid = child<EditGrid>(w, "VS");
    // The grid counts its heading as row 0, so two segment rows make 3.
    QCOMPARE(grid->rows(), 3);
    QCOMPARE(grid->text(1, 2), QStringLiteral("峰表01"));
    QCOMPARE(grid->text(2, 2), QStringLiteral("平表01"));
    QCOMPARE(grid->text(1, 0), QStringLiteral("010010001"));
    QCOMPARE(grid->text(1, 8), QStringLiteral("3")); // the operator's adjustment with the reduction added back
    // Two segment rows are unread but the count is 1, because the status bar counts meters and not
    // rows.
    QVERIFY(child<QLabel>(w, "StatusBar1")->text().contains(QStringLiteral("未抄:1")));
    // 1120 against 1000: 120 against last month's 100 passes the 15 % limit.
    m_prompt->answer(A::Yes);
    clickCell(grid, 2, 6);
    commitCellEditor(grid, "1120");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("本月电量是120已经超过了上月上限值,电量是否正常"));
    QCOMPARE(grid->text(2, 7), QStringLiteral("120"));
    // The Yes given to the question is kept as the conclusion 正常 in hmd.
    QCOMPARE(Sql::rows(m_db->db(), "select 结论 from hmd")[0][0].toString(), QStringLiteral("正常"));
    QCOMPARE(grid->currentRow(), 2); // the last row: the cell stays
    // One meter; its peak row is still unread.
    click(w, "Command1");
    QVERIFY(child<QLabel>(w, "StatusBar1")->text().contains(QStringLiteral("应抄:1 ")));
    QVERIFY(child<QLabel>(w, "StatusBar1")->text().contains(QStringLiteral("未抄:1")));
    // The number box finds a customer by the last seven characters.
    grid->selectCell(2, 6);
    typeInto(w, "Text1", "0010001");
    QTest::keyClick(child<QLineEdit>(w, "Text1"), Qt::Key_Return);
    QCOMPARE(grid->currentRow(), 1);
    // The previous reading: the administrator's right, and the edit is logged.
    clickCell(grid, 1, 5);
    // The previous reading is opened by a double click, unlike the current reading in column 6.
    // The model has no heading row, so its index 0 is row 1 of the grid.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 5)).center());
    commitCellEditor(grid, "12");
    QCOMPARE(stored("select 上期抄见 from yh_dbdf where 峰平谷 = '峰'"), Decimal(12));
    QCOMPARE(count("select count(*) from czrz where 操作内容 like '修改上期抄见%'"), 1);
}

void tst_cycle_windows::rowsChosen_data()
{
    QTest::addColumn<QString>("choice"); // the control that chooses
    QTest::addColumn<QString>("value");  // the district or route picked
    QTest::addColumn<QStringList>("meters");
    QTest::addColumn<QString>("counted");
    // The expected meters are full numbers in listing order. The space after the count is part of
    // the text looked for, so that 应抄:1 does not also match 10 or more.
    QTest::newRow("all") << "Option1" << "" << QStringList{"01002000101", "01001000101", "01001000201"} << "应抄:3 ";
    QTest::newRow("district") << "DataComTQ" << "二台区" << QStringList{"01002000101"} << "应抄:1 ";
    QTest::newRow("route") << "Combo1" << "002" << QStringList{"01001000201", "01002000101"} << "应抄:2 ";
}

// The three choices of rows and the meters each lists (a district and the
// whole office in the reader's order, a route in meter order); the count
// is the chosen district's, also while a route is listed.
void tst_cycle_windows::rowsChosen()
{
    QFETCH(QString, choice);
    QFETCH(QString, value);
    QFETCH(QStringList, meters);
    QFETCH(QString, counted);
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "二台区"});
    customer("010010002", "乙");
    customer("010020001", "丙");
    row("01001000101", "平");
    row("01001000201", "平", {{"抄表序号", "002"}});
    // This meter has the highest number but 自编号 00. It is expected first for the whole office and
    // last in route 002, which tells the reader's order from meter order.
    row("01002000101", "平", {{"台区电表编号", "010021"}, {"抄表序号", "002"}, {"自编号", "00"}});
    FormWindow* w = open("frmYHCB");
    auto* grid = child<EditGrid>(w, "VS");
    auto* districts = child<QComboBox>(w, "DataComTQ");
    // Starts from 一台区, so that picking 二台区 is a real change and the route case has a chosen
    // district to count.
    districts->setCurrentIndex(districts->findText("一台区"));
    if (choice == "Option1") {
        click(w, "Option1");
        QVERIFY(!districts->isEnabled());
    } else {
        auto* list = child<QComboBox>(w, choice);
        list->setCurrentIndex(list->findText(value));
        // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand to make the window react as it would to the operator.
        emit list->activated(list->currentIndex());
        QVERIFY(child<QRadioButton>(w, choice == "DataComTQ" ? "Opttq" : "Optxh")->isChecked());
        QVERIFY(districts->isEnabled());
    }
    QStringList listed;
    // Rebuilds the meter number from the grid: customer number 010010001 and the last two
    // characters of 平表01 give 01001000101.
    for (int r = 1; r < grid->rows(); ++r) listed << grid->text(r, 0) + grid->text(r, 2).right(2);
    QCOMPARE(listed, meters);
    QVERIFY2(child<QLabel>(w, "StatusBar1")->text().contains(counted), qPrintable(child<QLabel>(w, "StatusBar1")->text()));
}

void tst_cycle_windows::readingOnAStaleGrid_data()
{
    QTest::addColumn<bool>("monthClosed");
    QTest::newRow("the row read on another workstation") << false;
    QTest::newRow("the month closed on another workstation") << true;
}

// The grid was filled before another workstation changed the row or closed
// the month: the typed reading is refused, nothing is written, and the grid
// shows the rows as they now stand (the new month's after a close).
void tst_cycle_windows::readingOnAStaleGrid()
{
    QFETCH(bool, monthClosed);
    row("01001000101", "平", {{"上期抄见", 1000}});
    row("01001000101", "峰", {{"上期抄见", 10}});
    FormWindow* w = open("frmYHCB");
    auto* grid = child<EditGrid>(w, "VS");
    // Finds the flat row by its label each time it is needed, since the refused edit fills the
    // grid again and a remembered row number might no longer fit. It returns -1 when the row is
    // not listed.
    auto flatRow = [grid] {
        for (int r = 1; r < grid->rows(); ++r)
            if (grid->text(r, 2) == QStringLiteral("平表01")) return r;
        return -1;
    };
    // Proves that the grid holds the old values before the other workstation writes; otherwise the
    // edit below would not be made on stale rows.
    QCOMPARE(grid->text(flatRow(), 5), QStringLiteral("1000"));
    {
        OtherWorkstation other;
        if (monthClosed) {
            QCOMPARE(int(Cycle::InitialisePeriod(other.db()).outcome), int(Cycle::InitOutcome::Done));
        } else {
            // Sets the reading and its flag but leaves 用电量 at 0, so any consumption found
            // afterwards would have come from the refused edit.
            Sql::exec(other.db(), "update yh_dbdf set 本期抄见 = ?, 抄算标志 = 1 where 峰平谷 = '平'",
                      {Decimal(1100).toVariant()});
        }
    }
    clickCell(grid, flatRow(), 6);
    commitCellEditor(grid, "1120");
    QCOMPARE(m_prompt->lastText(), monthClosed ? PeriodGuard::changedSentence() : StaleData::defaultSentence());
    QCOMPARE(count("select count(*) from yh_dbdf where 本期抄见 = ? or 用电量 <> 0", {Decimal(1120).toVariant()}), 0);
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(100));
    // After a close the row shown is the new month's: its previous reading is 100, the same as
    // 电表初值, and its current reading is 0. Otherwise the March row stays, now with the other
    // workstation's 1100.
    QCOMPARE(grid->text(flatRow(), 5), monthClosed ? QStringLiteral("100") : QStringLiteral("1000"));
    QCOMPARE(grid->text(flatRow(), 6), monthClosed ? QStringLiteral("0") : QStringLiteral("1100"));
    QCOMPARE(session().period().text(), monthClosed ? QStringLiteral("202404") : QStringLiteral("202403"));
}

void tst_cycle_windows::masterReadings()
{
    insertRow("tq_db_ds", {"年月", "台区电表编号", "有功上期抄见", "倍率"}, {"202403", "010011", 1000, 30});
    insertRow("xl_db_ds", {"年月", "线路电表编号", "有功上期抄见", "倍率"}, {"202403", "011", 9990, 2});
    FormWindow* w = open("frmZBCB");
    auto* grid = child<EditGrid>(w, "VS");
    clickCell(grid, 1, 5);
    // Consumption is the difference times the multiplier: (1250 - 1000) * 30 = 7500. The reading
    // itself is also carried to 有功初值 of the district meter.
    commitCellEditor(grid, "1250");
    QCOMPARE(grid->text(1, 8), QStringLiteral("7500"));
    QCOMPARE(stored("select 有功初值 from zd_tq_db"), Decimal(1250));
    // The same grid now lists the line meters, so row 1 is another meter, as the number 011
    // confirms.
    child<QRadioButton>(w, "optxlzb")->click();
    QCOMPARE(grid->text(1, 0), QStringLiteral("011"));
    m_prompt->answer(A::Ok); // rolled over
    clickCell(grid, 1, 5);
    // 5 is below the previous 9990, so the register is taken to have passed its four digits: 10000
    // - 9990 + 5 = 15, and times the multiplier 2 that is 30.
    commitCellEditor(grid, "5");
    QCOMPARE(grid->text(1, 8), QStringLiteral("30"));
    QCOMPARE(stored("select 有功用电量 from xl_db_ds"), Decimal(30));
}

void tst_cycle_windows::negativeReadingIsRefusedBeforeTheRollOver_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");
    // Column 5 is the previous reading in frmYHCB but the current active reading in frmZBCB, so
    // the window and the column have to be given together.
    QTest::newRow("本期抄见") << "frmYHCB" << 6 << "本期抄见";
    QTest::newRow("上期抄见") << "frmYHCB" << 5 << "上期抄见";
    QTest::newRow("有功本期抄见") << "frmZBCB" << 5 << "有功本期抄见";
    QTest::newRow("无功本期抄见") << "frmZBCB" << 7 << "无功本期抄见";
}

// "-5" typed over a previous reading of 100 is no roll-over: the window
// says the value is not one the field takes, asks nothing, stores nothing
// and shows the stored reading again.
void tst_cycle_windows::negativeReadingIsRefusedBeforeTheRollOver()
{
    QFETCH(QString, window);
    QFETCH(int, column);
    QFETCH(QString, field);
    row("01001000101", "平", {{"上期抄见", 100}});
    insertRow("tq_db_ds", {"年月", "台区电表编号", "有功上期抄见", "无功上期抄见", "倍率"}, {"202403", "010011", 100, 100, 30});
    // Takes the whole rows of the month tables and of the meter tables behind them, so a change to
    // a field that the test does not name is noticed too.
    auto snapshot = [this] {
        QStringList out;
        for (const char* t : {"yh_dbdf", "yh_jbxx_db", "tq_db_ds", "zd_tq_db"})
            for (const QVariantList& r : Sql::rows(m_db->db(), QString("select * from %1").arg(t))) {
                QStringList values;
                for (const QVariant& v : r) values << v.toString();
                out << QString(t) + ": " + values.join('|');
            }
        return out;
    };
    // Taken before the window opens, so opening it must not write to these tables either.
    const QStringList before = snapshot();
    FormWindow* w = open(window);
    auto* grid = child<EditGrid>(w, "VS");
    const QString shown = grid->text(1, column);
    clickCell(grid, 1, column);
    // Just the customer grid's previous reading needs the double click; the other three columns
    // take the text after a plain click.
    if (column == 5 && window == "frmYHCB")
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 5)).center());
    commitCellEditor(grid, "-5");
    QCOMPARE(m_prompt->lastText(), Cycle::negativeReading(field));
    // Goes through all the messages, because the last one alone would not show that the roll-over
    // question had been asked before the refusal.
    for (const Prompt::Message& m : m_prompt->shown) QVERIFY(m.text != Cycle::kRolledOverQuestion);
    QCOMPARE(snapshot(), before);
    QCOMPARE(grid->text(1, column), shown);
}

void tst_cycle_windows::typedReadingThatIsNoNumberChangesNothing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Both windows get the same inputs: one emptied cell and six texts each, which makes 14 rows.
    // The emptied cell has its own sentence naming the field, the others share one.
    for (const auto& [window, column, field] :
         {std::tuple{"frmYHCB", 6, "本期抄见"}, std::tuple{"frmZBCB", 5, "有功本期抄见"}}) {
        // An emptied reading is no reading: never 0.
        QTest::addRow("%s emptied", field) << window << column << "" << Cycle::emptyReading(field);
        // Each of these resembles a number and a lenient conversion might take it: an exponent,
        // hexadecimal, a thousands separator, full-width digits, an ideographic full stop and a
        // leading plus.
        for (const char* typed : {"1e3", "0x10", "1,000", "１２", "1。5", "+5"})
            QTest::addRow("%s %s", field, typed) << window << column << typed << ReadingGrid::kBadValue;
    }
}

// What is typed into a reading cell and is no number (or nothing) is
// refused with the window's sentence: nothing is asked or stored and the
// cell shows the stored reading again.
void tst_cycle_windows::typedReadingThatIsNoNumberChangesNothing()
{
    QFETCH(QString, window);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // The row is stored as already read and consistent, (62 - 50) * 30 = 360, so a typed text that
    // was taken as a number or as 0 would show up as a changed value.
    row("01001000101", "平", {{"上期抄见", 50}, {"本期抄见", 62}, {"用电量", 360}, {"倍率", 30}});
    insertRow("tq_db_ds", {"年月", "台区电表编号", "有功上期抄见", "有功本期抄见", "倍率"}, {"202403", "010011", 50, 62, 30});
    const auto snapshot = [this] {
        return Sql::rows(m_db->db(), "select 本期抄见, 用电量, 抄算标志 from yh_dbdf") +
               Sql::rows(m_db->db(), "select 有功本期抄见, 有功用电量 from tq_db_ds") +
               Sql::rows(m_db->db(), "select 电表初值 from yh_jbxx_db union all select 有功初值 from zd_tq_db");
    };
    const auto before = snapshot();
    FormWindow* w = open(window);
    auto* grid = child<EditGrid>(w, "VS");
    QCOMPARE(grid->text(1, column), QStringLiteral("62"));
    clickCell(grid, 1, column);
    commitCellEditor(grid, typed);
    // Exactly one message means that the refusal came without a question before or after it.
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), message);
    QCOMPARE(snapshot(), before);
    QCOMPARE(grid->text(1, column), QStringLiteral("62"));
}

// A slip of the keys over a saved reading asks the roll-over question;
// declined, the row keeps the reading it had, and the cell shows it.
void tst_cycle_windows::declinedRollOverKeepsTheReading()
{
    row("01001000101", "平", {{"上期抄见", 50}, {"倍率", 30}});
    FormWindow* w = open("frmYHCB");
    auto* grid = child<EditGrid>(w, "VS");
    clickCell(grid, 1, 6);
    // The first reading is above the previous 50 and is saved without a question: (62 - 50) * 30 =
    // 360. It also moves 电表初值 to 62.
    commitCellEditor(grid, "62");
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(360));
    m_prompt->answer(A::Cancel);
    clickCell(grid, 1, 6);
    // 7 is below the previous reading of 50, which is what raises the roll-over question; Cancel
    // is already waiting for it.
    commitCellEditor(grid, "7");
    QCOMPARE(m_prompt->lastText(), Cycle::kRolledOverQuestion);
    QCOMPARE(stored("select 本期抄见 from yh_dbdf"), Decimal(62));
    QCOMPARE(stored("select 用电量 from yh_dbdf"), Decimal(360));
    // The meter's own value has to stay with the kept reading. Were it 7, the meter and its month
    // row would disagree.
    QCOMPARE(stored("select 电表初值 from yh_jbxx_db"), Decimal(62));
    QCOMPARE(grid->text(1, 6), QStringLiteral("62"));
    QCOMPARE(grid->text(1, 7), QStringLiteral("360"));
}

void tst_cycle_windows::oneCustomerAgain()
{
    FormWindow* w = open("frmDGdatainit");
    typeInto(w, "Text1", "0010001");
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("0010001初始化完毕"));
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString());
    // The case starts without month rows for this customer, so the 3 are the ones seeded here, one
    // for each segment of the time-of-use meter.
    QCOMPARE(count("select count(*) from yh_dbdf where 营业期 = '202403'"), 3);
}

void tst_cycle_windows::oneCustomerOfASharedNumber()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    customer("020010001", "乙");
    // This meter is not set to time of use, so its month has one row with an empty segment, and
    // the count expected after seeding is 1 instead of 3.
    meter({.number = "02001000101"});
    // Both customers start with a row marked as read. A cleared mark then shows whose rows were
    // seeded again, and a mark still set shows whose were left alone.
    row("01001000101", "平", {{"抄算标志", 1}, {"本期抄见", 150}});
    row("02001000101", "", {{"抄算标志", 1}, {"本期抄见", 150}});
    FormWindow* w = open("frmDGdatainit");
    // Seven digits of two offices: the operator picks 乙, then confirms.
    typeInto(w, "Text1", "0010001");
    // The choice counts from 0, so 1 is the second customer listed, the one checked in rows[1]
    // below.
    m_prompt->answerChoice(1);
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(m_prompt->choiceRequests.first().rows[1].mid(0, 3), (QStringList{"南关站", "020010001", "乙"}));
    QVERIFY(m_prompt->saw(QStringLiteral("用户名称是乙吗?")));
    QCOMPARE(m_prompt->lastText(), QStringLiteral("0010001初始化完毕"));
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 = '02001000101' and 抄算标志 = 0"), 1);
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 = '01001000101' and 抄算标志 = 1"), 1);
    // The whole number needs no choice; closing the list does nothing.
    typeInto(w, "Text1", "010010001");
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    // Still the one request from the first run, so the full nine-digit number went to the
    // confirmation without a list.
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(count("select count(*) from yh_dbdf where 电表编号 = '01001000101' and 抄算标志 = 1"), 0);
    typeInto(w, "Text1", "0010001");
    m_prompt->answerChoice(std::nullopt);
    // Empties the recorded messages, so that the size of 0 below speaks for this click alone.
    m_prompt->clear();
    click(w, "cmdOk");
    QCOMPARE(m_prompt->shown.size(), 0);
    // Wrong lengths and unknown numbers.
    typeInto(w, "Text1", "001000");
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("请输入用户编号的后七位"));
    typeInto(w, "Text1", "0019999");
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("不存在该用户编号"));
    // A paid customer is refused with the window's sentence.
    Sql::exec("update yh_dbdf set 记账标志 = 1 where 电表编号 = '02001000101'");
    typeInto(w, "Text1", "020010001");
    m_prompt->answer(A::Yes);
    click(w, "cmdOk");
    QCOMPARE(m_prompt->lastText(), Cycle::kReinitCharged);
}

// Supplies main and runs the class. The moc include after it is needed because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_cycle_windows)
#include "tst_cycle_windows.moc"
