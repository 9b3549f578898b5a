// The customer papers driven as a user drives them: the settlement list, the
// district notice and the single-customer notice, their messages, their
// printed sheets, and every printing button without a printer.
#include "Clock.h"
#include "FormWindow.h"
#include "History.h"
#include "KeyedTree.h"
#include "Printing.h"
#include "ReportForm.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmDFTZD.h"
#include "frmMain.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

// Each case adds its own bill or reading rows to the small database that init() seeds, opens one
// window as the administrator and works its widgets by name. Results are read back from three
// places: the report grid or labels of the window, the messages and choices recorded by m_prompt,
// and the files and counters of m_printer. Rows a window loads on opening have to be inserted
// before open(), and an answer to a choice has to be queued before the click that asks for it. The
// file-local helpers build rows whose numbers agree with the seeded districts, so a case states
// only the figures it checks.
class tst_notice_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settlementList();
    void settlementListOfASharedNumber();
    void districtNotice();
    void districtNoticeMissingYearAndNoRows();
    void districtNoticeWithoutDistricts();
    void singleNoticePreviewAndPrint();
    void singleNoticeQuotesThePowerRate();
    void singleNoticeSearch();
    void singleNoticeOfASharedNumber();
    // Qt Test pairs this with noPrinterWritesNothing() by the _data suffix and runs that case once
    // for each row, with init() and cleanup() around every run.
    void noPrinterWritesNothing_data();
    void noPrinterWritesNothing();

private:
    FormWindow* open(const QString& name);
};

namespace {

// The same month as the clock date and the office's 营业期 set in init(), so rows of this period are
// found with the pickers left as the window opens.
const QString kPeriod = QStringLiteral("202403");

QString label(QObject* w, const QString& name) { return child<QLabel>(w, name)->text(); }
// isEnabled() is false as well when a parent widget is disabled, so this tells whether the user
// could press the button, not only its own flag.
bool on(QObject* w, const QString& name) { return child<QWidget>(w, name)->isEnabled(); }

// The printed lines of a PDF file as its layout keeps them, without blanks.
QStringList pdfLines(const QString& file)
{
    // Needs pdftotext on the path. The "-" sends the text to standard output, and -layout keeps
    // the two copies of a sheet on the same text line. If the tool cannot start, the list comes
    // back empty and the caller's comparison fails.
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    p.waitForFinished();
    QStringList out;
    for (QString line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // All blanks go, because the gap between the copies and the padding depend on the layout.
        // Two copies of 用户：张三 become the single entry 用户：张三用户：张三.
        line.remove(QRegularExpression("\\s"));
        if (!line.isEmpty()) out << line;
    }
    return out;
}

void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    // QVERIFY2 returns only from this helper: the case is marked as failed, but the caller's next
    // lines still run.
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // Qt emits activated only when a user picks an entry, not from setCurrentIndex(), so it is
    // emitted here for windows that listen to that signal.
    emit box->activated(i);
}

void customer(const QString& number, const QString& name)
{
    // The first five digits of a customer number are the district's: 010010001 belongs to 01001,
    // and its district meter becomes 010011. A number whose district is not in zd_tq_byq would
    // have no node in the tree.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区电表编号"}, {number, name, number.left(5) + "1"});
}

void readingRow(const QString& table, const QString& meter, const QString& segment, const QString& period,
                const QVariant& energy, const QVariant& total)
{
    // The readings stay at 100 and 200 whatever energy is passed, so checks must rest on energy
    // and total. Each of these fills two columns: energy goes to 用电量 and 合计电量, total to 本期电费 and
    // 电费合计.
    insertRow(table, {"电表编号", "用户名称", "台区电表编号", "峰平谷", "营业期", "上期抄见", "本期抄见", "倍率", "用电量",
                      "合计电量", "本期电费", "三峡加价费", "电费合计", "预交费余额"},
              {meter, "张三", meter.left(5) + "1", segment, period, 100, 200, 1, energy, energy, total, "0.1", total, 0});
}

void billLine(const QString& table, const QString& meter, const QString& segment, const QString& period,
              const QVariant& amount)
{
    // Two items make two grid rows for each bill line. The amount is both the energy item's and
    // the bill's total; the levy of 60 × 0.004 = 0.24 is not added to it, so expected totals are
    // plain sums of the amounts passed.
    insertRow(table, {"电表编号", "用户名称", "用户地址", "上期抄见", "本期抄见", "差数", "倍率", "加减电量", "合计电量",
                      "项目1", "电量1", "单价1", "金额1", "项目2", "电量2", "单价2", "金额2", "峰平谷", "营业期", "合计金额"},
              {meter, "张三", "东街1号", 100, 160, 60, 1, 0, 60, "电费", 60, "0.5", amount, "三峡加价费", 60, "0.004",
               "0.24", segment, period, amount});
}

} // namespace

void tst_notice_windows::init()
{
    // The date supplies the printed dates the cases expect, such as 2024年3月15日. A printer is
    // present by default; the no-printer case switches it off itself.
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)), {.printer = true});
    // The start date in 2022 and the period in 2024 go with the three years, 2022 to 2024, that
    // the cases expect in the year pickers.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"01", "城关供电所", "2022-05-01", kPeriod});
    // Emptied first so that the name inserted next is the only one the notice titles can take.
    Sql::exec("DELETE FROM zd_xj");
    insertRow("zd_xj", {"县局名称"}, {"某县供电局"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "一台区", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "二台区", "03"});
    customer("010010001", "张三");
    customer("010010002", "李四");
    // The second 张三 sits in the other district on purpose: the search by name has to go on from
    // one district to the next to find him.
    customer("010020001", "张三");
}

void tst_notice_windows::cleanup()
{
    endCase();
}

FormWindow* tst_notice_windows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

// ------------------------------------------------------------ settlement list

void tst_notice_windows::settlementList()
{
    // A time-of-use meter: three lines, each an energy item and a levy.
    billLine("yh_dbfp", "01001000101", "平", kPeriod, "30");
    billLine("yh_dbfp", "01001000101", "峰", kPeriod, "40");
    billLine("yh_dbfp", "01001000101", "谷", kPeriod, "10");
    auto* w = qobject_cast<ReportForm*>(open("frmdfjsqd"));
    QVERIFY(w);
    auto* year = child<QComboBox>(w, "Combo1");
    QCOMPARE(year->count(), 3);
    QCOMPARE(year->itemText(0), "2022");
    QCOMPARE(year->currentText(), "2024");
    QCOMPARE(child<QComboBox>(w, "Combo2")->currentText(), "03");

    // The short number is the customer number without its two office digits: 0010001 stands for
    // 010010001, which the caption below shows in full.
    typeInto(w, "Text1", "0010001");
    QTest::keyClick(child<QLineEdit>(w, "Text1"), Qt::Key_Return);
    QVERIFY(m_prompt->shown.isEmpty());
    // A reference to the window's own report, so the checks after later searches see the new rows
    // without fetching it again.
    const Report& r = w->report();
    QCOMPARE(r.RowCount(), 7); // three blocks of two rows and the total
    QCOMPARE(r.cellText(0, 0), "01表(平)");
    QCOMPARE(r.cellText(0, 7), "电费");
    QCOMPARE(r.cellText(1, 7), "三峡加价费");
    QCOMPARE(r.cellText(2, 0), "01表(峰)");
    QCOMPARE(r.cellText(4, 0), "01表(谷)");
    QCOMPARE(r.cellText(6, 0), "合计");
    // 30 + 40 + 10 = 80; the three levies of 0.24 are not part of the sum.
    QCOMPARE(r.cellText(6, 10), "80");
    QCOMPARE(r.caption("Item12"), "用户编号：010010001");
    QCOMPARE(r.caption("Item13"), "结算期限：2024年03月");
    QCOMPARE(r.caption("Item14"), "用户名称: 张三");
    QCOMPARE(r.caption("Item15"), "用户地址：东街1号");

    // This is the preview button, as the table of the no-printer case has it; the test printer
    // leaves a file for a preview too.
    click(w, "Command1");
    QCOMPARE(m_printer->files.size(), 1);
    QVERIFY(pdfText(m_printer->files.last()).contains("01表(峰)"));

    // A past month of the year: its table has no line of the customer.
    History::tableForWriting(Sql::db(), History::Kind::Bills, Period(2024, 2));
    choose(child<QComboBox>(w, "Combo2"), "02");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "没有本月数据");
    // The March rows must be gone as well, or they would stand under the month now picked.
    QCOMPARE(r.RowCount(), 0);
}

// ------------------------------------------------------------ district notice

// A short number two business offices share among the month's lines: the
// operator chooses one customer and the list is that customer's alone; the
// whole number needs no choice.
void tst_notice_windows::settlementListOfASharedNumber()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    billLine("yh_dbfp", "01001000101", "", kPeriod, "30");
    billLine("yh_dbfp", "02001000101", "", kPeriod, "45");
    billLine("yh_dbfp", "02001000102", "", kPeriod, "5");
    auto* w = qobject_cast<ReportForm*>(open("frmdfjsqd"));
    QVERIFY(w);
    const Report& r = w->report();
    typeInto(w, "Text1", "0010001");
    // Choices count from 0, so 1 takes the second customer offered, 020010001.
    m_prompt->answerChoice(1);
    click(w, "cmdfind");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(m_prompt->choiceRequests[0].rows.size(), 2);
    QCOMPARE(m_prompt->choiceRequests[0].rows[1].value(1), "020010001");
    QCOMPARE(r.caption("Item12"), "用户编号：020010001");
    QCOMPARE(r.RowCount(), 5); // two meters of two rows, and the total
    // 45 + 5 = 50: both meters of the chosen customer are in, the 30 of the other office's
    // customer is not.
    QCOMPARE(r.cellText(4, 10), "50");
    // Closing the list keeps the list shown.
    m_prompt->answerChoice(std::nullopt);
    click(w, "cmdfind");
    QCOMPARE(r.caption("Item12"), "用户编号：020010001");
    QVERIFY(m_prompt->shown.isEmpty());

    typeInto(w, "Text1", "010010001");
    click(w, "cmdfind");
    // The two requests are those of the two searches by short number; the whole number has added
    // none.
    QCOMPARE(m_prompt->choiceRequests.size(), 2);
    QCOMPARE(r.caption("Item12"), "用户编号：010010001");
    QCOMPARE(r.RowCount(), 3);
    QCOMPARE(r.cellText(2, 10), "30");
    typeInto(w, "Text1", "010010009");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "没有本月数据");
    QCOMPARE(r.RowCount(), 0);
}

void tst_notice_windows::districtNotice()
{
    readingRow("yh_dbdf", "01001000101", "", kPeriod, 120, "62.3");
    readingRow("yh_dbdf", "01001000201", "", kPeriod, 20, "12");
    readingRow("yh_dbdf", "01001000301", "", kPeriod, 0, 0); // no bill: left out
    auto* w = qobject_cast<ReportForm*>(open("RepDFTZT"));
    QVERIFY(w);
    QVERIFY(m_prompt->shown.isEmpty());
    auto* year = child<QComboBox>(w, "Combo1");
    QCOMPARE(year->count(), 3);
    // This window's years carry a leading blank, unlike the settlement list's, so choose() must be
    // given " 2023" to find its entry.
    QCOMPARE(year->currentText(), " 2024");
    const Report& r = w->report();
    QCOMPARE(r.caption("Item16"), "城关供电所台区用户电费通知单");
    QCOMPARE(r.caption("Item17"), " 台区：一台区");
    QCOMPARE(r.caption("Item18"), "营业期： 2024年03月");
    QCOMPARE(r.caption("Item19"), "填报日期： 2024年03月15日");

    click(w, "cmdfind");
    QVERIFY(m_prompt->shown.isEmpty());
    // Two billed meters and the total; the third meter has a reading row but no amount.
    QCOMPARE(r.RowCount(), 3);
    QCOMPARE(r.ColCount(), 16);
    QCOMPARE(r.cellText(0, 0), "01001000101");
    QCOMPARE(r.cellText(0, 5), "120");
    QCOMPARE(r.cellText(0, 13), "62.30");
    QCOMPARE(r.cellText(1, 15), "0.00");
    QCOMPARE(r.cellText(2, 0), "合计");
    QCOMPARE(r.cellText(2, 5), "140");
    // 62.3 + 12 = 74.3. The total keeps its own decimals, while the meter rows are shown with two,
    // as 62.30 above.
    QCOMPARE(r.cellText(2, 13), "74.3");
    QCOMPARE(r.fieldAlign(0), 2);
    QCOMPARE(r.fieldAlign(13), 3);

    click(w, "cmdprint");
    QCOMPARE(m_printer->files.size(), 1);
    QVERIFY(pdfText(m_printer->files.last()).contains("62.30"));
}

void tst_notice_windows::districtNoticeMissingYearAndNoRows()
{
    readingRow("yh_dbdf", "01001000101", "", kPeriod, 120, "62.3");
    auto* w = qobject_cast<ReportForm*>(open("RepDFTZT"));
    QVERIFY(w);
    click(w, "cmdfind");
    // One meter and the total. The list has to be filled first, or the empty grids checked below
    // would prove nothing.
    QCOMPARE(w->report().RowCount(), 2);

    choose(child<QComboBox>(w, "Combo1"), " 2023");
    // The second blank after the colon is the one that belongs to the picked entry " 2023".
    QCOMPARE(w->report().caption("Item18"), "营业期：  2023年03月");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "请检查历史数据库是否存在！");
    QCOMPARE(w->report().RowCount(), 0);

    // The year's table exists but holds nothing of the district.
    History::tableForWriting(Sql::db(), History::Kind::Readings, Period(2023, 3));
    // Cleared so that the next message and its title can only come from the following click.
    m_prompt->clear();
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "没有本月数据");
    QCOMPARE(m_prompt->shown.last().title, "提示");
    QCOMPARE(w->report().RowCount(), 0);
}

// Nothing to load is said at once; 查询 then lists nothing rather than
// every district.
void tst_notice_windows::districtNoticeWithoutDistricts()
{
    readingRow("yh_dbdf", "01001000101", "", kPeriod, 120, "62.3");
    // Deleted before the window opens, since it loads its districts then. The reading row stays,
    // so a query without a district filter would have something to list.
    Sql::exec("DELETE FROM zd_tq_byq");
    auto* w = qobject_cast<ReportForm*>(open("RepDFTZT"));
    QVERIFY(w);
    QCOMPARE(m_prompt->lastText(), "数据错误");
    click(w, "cmdfind");
    QCOMPARE(m_prompt->lastText(), "没有本月数据");
    QCOMPARE(w->report().RowCount(), 0);
}

// ------------------------------------------------------------ single notice

void tst_notice_windows::singleNoticePreviewAndPrint()
{
    readingRow("yh_dbdf", "01001000101", "平", kPeriod, 100, "50.5");
    readingRow("yh_dbdf", "01001000101", "峰", kPeriod, 50, "27.25");
    auto* w = qobject_cast<frmDFTZD*>(open("frmDFTZD"));
    QVERIFY(w);
    KeyedTree* tree = child<KeyedTree>(w, "TreeView1");
    QCOMPARE(tree->nodeText("root"), "城关供电所");
    QCOMPARE(label(w, "Label2"), "某县供电局电费通知单");
    QCOMPARE(label(w, "Label3"), "某县供电局电费通知单");
    QCOMPARE(label(w, "labuser1"), "用户：");
    QVERIFY(!on(w, "cmdnextfind"));

    tree->clickNode("t01001");
    // The second click must not list the customers twice: the district still holds each of its two
    // once, and none of district 01002.
    tree->clickNode("t01001");
    QCOMPARE(tree->childKeys("t01001"), (QStringList{"h010010001", "h010010002"}));
    tree->clickNode("h010010001");
    QCOMPARE(label(w, "labuser2"), "用户：张三");
    QCOMPARE(label(w, "labdl1"), "150");
    // The meter's two segments are summed: 50.5 + 27.25 = 77.75, and likewise 100 + 50 = 150 for
    // the energy.
    QCOMPARE(label(w, "labdf2"), "77.75");
    // The day's fee of this bill: 77.75 yuan at 0.001 a day.
    QCOMPARE(label(w, "labwy1"), "0.08");
    QCOMPARE(label(w, "labdate1"), "2024年3月15日");

    click(w, "cmdadd");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(m_printer->files.size(), 1);
    // The sheet's lines, two copies side by side.
    const QStringList printed = pdfLines(m_printer->files.last());
    // Each entry is one printed line with its text twice. The sentence wraps at the sheet's width,
    // so 千瓦时 is split over two entries; a change of wording, font or width moves these breaks.
    const QStringList expected{"某县供电局电费通知单某县供电局电费通知单",
                               "用户：张三用户：张三",
                               "你户本月实用电150千瓦你户本月实用电150千瓦",
                               "时，电费77.75元。请接通知后时，电费77.75元。请接通知后",
                               "三日内交清电费，如按期不交，每日三日内交清电费，如按期不交，每日",
                               "加收违约金0.08元。加收违约金0.08元。",
                               "交费地点交费地点",
                               "2024年3月15日2024年3月15日"};
    QCOMPARE(printed, expected);

    // No bill this period: name and date, empty figures, and no sheet.
    tree->clickNode("h010010002");
    QCOMPARE(label(w, "labuser1"), "用户：李四");
    QVERIFY(label(w, "labdf1").isEmpty());
    QVERIFY(label(w, "labwy2").isEmpty());
    click(w, "cmdadd");
    // Still the one file of the first customer: the button printed nothing for a customer without
    // a bill.
    QCOMPARE(m_printer->files.size(), 1);
}

// A power customer's bill is charged 动力户滞纳金标准 when late: the window and
// the sheet quote that rate's day, not the lighting one.
void tst_notice_windows::singleNoticeQuotesThePowerRate()
{
    Sql::exec("update xtcs set 值 = ? where 名称 = '照明户滞纳金标准'", {Decimal::parse(u"0.001")->toVariant()});
    // The two rates differ so that the fee shows which one was used: 200 × 0.002 = 0.40, where the
    // lighting rate would give 0.20.
    Sql::exec("update xtcs set 值 = ? where 名称 = '动力户滞纳金标准'", {Decimal::parse(u"0.002")->toVariant()});
    // The rate follows from the price number on the meter's own row, so this row has to exist
    // before the notice is filled.
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {"01001000101", "24"});
    readingRow("yh_dbdf", "01001000101", "", kPeriod, 400, "200");
    auto* w = qobject_cast<frmDFTZD*>(open("frmDFTZD"));
    QVERIFY(w);
    KeyedTree* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("t01001");
    tree->clickNode("t01001");
    tree->clickNode("h010010001");
    QCOMPARE(label(w, "labdf1"), "200");
    QCOMPARE(label(w, "labwy1"), "0.40");
    QCOMPARE(label(w, "labwy2"), "0.40");
    click(w, "cmdadd");
    QCOMPARE(m_printer->files.size(), 1);
    // The sheet drops the trailing zero that the window's labels keep: 0.4 against 0.40.
    QVERIFY(pdfLines(m_printer->files.last()).contains("加收违约金0.4元。加收违约金0.4元。"));
}

void tst_notice_windows::singleNoticeSearch()
{
    readingRow("yh_dbdf", "01001000101", "", kPeriod, 100, "50");
    auto* w = qobject_cast<frmDFTZD*>(open("frmDFTZD"));
    QVERIFY(w);
    KeyedTree* tree = child<KeyedTree>(w, "TreeView1");
    const QString before = tree->selectedKey();
    // The district is not open yet: nothing found, nothing said.
    typeInto(w, "txtid", "0010002");
    click(w, "cmdfind");
    QCOMPARE(tree->selectedKey(), before);

    tree->clickNode("t01001");
    // Customers enter the tree only when their district is clicked. The second district is opened
    // now for the search by name further down.
    tree->clickNode("t01002");
    click(w, "cmdfind");
    QCOMPARE(tree->selectedKey(), "h010010002");
    QVERIFY(label(w, "labuser1") == "用户："); // selecting does not preview

    // Typing a name empties the number; two customers are named 张三.
    typeInto(w, "txtname", "张三");
    QVERIFY(child<QLineEdit>(w, "txtid")->text().isEmpty());
    click(w, "cmdfind");
    QCOMPARE(tree->selectedKey(), "h010010001");
    QVERIFY(on(w, "cmdnextfind"));
    click(w, "cmdnextfind");
    QCOMPARE(tree->selectedKey(), "h010020001");
    // The button stays enabled on the last match; only the next press, which finds nobody,
    // disables it, and it does so without a message.
    QVERIFY(on(w, "cmdnextfind"));
    click(w, "cmdnextfind");
    QVERIFY(!on(w, "cmdnextfind"));
    QVERIFY(m_prompt->shown.isEmpty());

}

void tst_notice_windows::singleNoticeOfASharedNumber()
{
    // A short number of two business offices: the operator chooses one,
    // and only that customer's node is found.
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"02001", "南一台区", "01"});
    customer("020010002", "南李四");
    auto* w = qobject_cast<frmDFTZD*>(open("frmDFTZD"));
    QVERIFY(w);
    KeyedTree* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("t01001");
    // Both districts are open, so both customers who share the short number are in the tree and
    // the selection shows that the choice was followed.
    tree->clickNode("t02001");
    typeInto(w, "txtid", "0010002");
    m_prompt->answerChoice(1);
    click(w, "cmdfind");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    // Only office, number and name are compared; later columns of the row are left out.
    QCOMPARE(m_prompt->choiceRequests.first().rows[1].mid(0, 3), (QStringList{"南关站", "020010002", "南李四"}));
    QCOMPARE(tree->selectedKey(), "h020010002");
    typeInto(w, "txtid", "010010002");
    click(w, "cmdfind");
    QCOMPARE(tree->selectedKey(), "h010010002");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
}

// ------------------------------------------------------------ no printer

void tst_notice_windows::noPrinterWritesNothing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    // Tells the two outcomes apart: a preview must open without a printer, a print must be refused
    // with a message.
    QTest::addColumn<bool>("preview");
    QTest::newRow("settlement list preview") << "frmdfjsqd" << "Command1" << true;
    QTest::newRow("settlement list print") << "frmdfjsqd" << "Command2" << false;
    QTest::newRow("district preview") << "RepDFTZT" << "cmdprintview" << true;
    QTest::newRow("district print") << "RepDFTZT" << "cmdprint" << false;
    QTest::newRow("single notice print") << "frmDFTZD" << "cmdadd" << false;
}

void tst_notice_windows::noPrinterWritesNothing()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    // Only the single notice draws on this row. The list windows are used without a search, so
    // their buttons are pressed on a report nobody has filled.
    readingRow("yh_dbdf", "01001000101", "", kPeriod, 100, "50");
    m_printer->printerInstalled = false;
    FormWindow* w = open(window);
    QVERIFY(w);
    if (auto* notice = qobject_cast<frmDFTZD*>(w)) {
        // Without a filled preview the print button does nothing and says nothing, as for a
        // customer without a bill, and the refusal expected below would not appear. The two list
        // windows skip this block because the cast gives null.
        notice->FillNoticePreview("010010001");
        QVERIFY(notice->hasPreview());
    }
    QFETCH(bool, preview);
    click(w, button);
    // Neither a print job nor a printer dialog may have been started, whichever button was
    // pressed.
    QCOMPARE(m_printer->prints + m_printer->dialogs, 0);
    if (preview) {
        // A preview needs no printer.
        QVERIFY(m_prompt->shown.isEmpty());
        QCOMPARE(m_printer->previews, 1);
        return;
    }
    QCOMPARE(m_prompt->lastText(), "请安装打印机程序");
    QCOMPARE(m_prompt->shown.last().title, "提示");
    QVERIFY(m_printer->files.isEmpty());
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_notice_windows)
#include "tst_notice_windows.moc"
