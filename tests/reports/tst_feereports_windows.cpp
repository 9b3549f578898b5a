// The fee and statistics report windows driven as a user drives them: opened
// from the menu table, pickers chosen, 统计 clicked, previewed and printed.
#include "ArrearsList.h"
#include "ClassifiedBuild.h"
#include "Clock.h"
#include "DailyReceipts.h"
#include "FeeRecovery.h"
#include "FeeSummary.h"
#include "FieldBinder.h"
#include "IndustryClasses.h"
#include "LossReports.h"
#include "NewConnections.h"
#include "NumberText.h"
#include "ReportSheet.h"
#include "SalesAnalysis.h"
#include "TieredTariff.h"
#include "VoltageReport.h"
#include "Printing.h"
#include "ReportStationPicker.h"
#include "ReportView.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QComboBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

// Each test opens a report window by its menu name, works its widgets through their object names,
// and compares the grid's cells and captions, or the last prompt, with literal texts. init() sets
// the date to 7 January 2004 while the business period is 200312, so a caption taken from the
// clock can be told from one taken from the period. The last two tests open no window: they hold
// the sheets' cell names against layouts, and fill a bare ReportView.
class tst_feereports_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void arrearsListByRouteAndDistrict();
    void dailyReceiptsOfAChosenDay();
    void reportsFillAndPrint_data();
    void reportsFillAndPrint();
    void industryStatisticsKeepsTheOpeningSheet();
    void stationPickerNamesAndFiltersTheOffice();
    void everySheetFitsItsLayout_data();
    void everySheetFitsItsLayout();
    void rowsReachTheirCellsByName();

private:
    QWidget* open(const QString& name);
};

namespace {

// The grid is found by its object name. findChild() gives null when there is no such child, and
// the callers use the result unchecked, so a window driven here needs a ReportView named RsGrid1.
ReportView* sheet(QWidget* w) { return w->findChild<ReportView*>("RsGrid1"); }

// Returns the texts of one row without its trailing empty cells, so an expected list may end at
// the last filled column. Empty cells between filled ones stay and keep their positions. Tests
// that look at a single cell use value(), which gives an empty string where the cell was trimmed
// off.
QStringList row(QWidget* w, int r)
{
    QStringList out;
    const Report& rep = sheet(w)->report();
    for (int c = 0; c < rep.ColCount(); ++c) out << rep.cellText(r, c);
    while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// Picks an entry as a user would. setCurrentIndex() alone does not emit activated(), which Qt
// keeps for choices made by the user, so the signal is emitted by hand for windows that listen to
// it.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    // A failed check returns from this helper only; the calling test runs on with the old choice.
    // The message is the text that was not found.
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// Two customers in different districts and on different routes, so either filter picks out exactly
// one: 张三 (district 01001, route 001) owes 12.5 and has no older arrears, 李四 (district 01002,
// route 002) owes 30 and 5 from before. The first five digits of a meter number are the district's
// number.
void fixture()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关营业站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "东村"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "西村"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "城东线"});
    // Both bill rows below give their values in this order, so a column added here needs a value
    // at the same place in each of them.
    const QStringList cols{"电表编号", "用户名称", "电费合计", "累计欠费", "抄算标志", "抄表序号", "线路编号", "计量方式",
                           "电价号",   "合计电量", "定比定量标志", "用电量", "本期电费"};
    insertRow("yh_dbdf", cols, {"01001000101", "张三", "12.5", "0", 2, "001", "01", "低供低计", "21", "25", "4", "25", "12.5"});
    insertRow("yh_dbdf", cols, {"01002000101", "李四", "30", "5", 3, "002", "01", "高供低计", "24", "60", "1", "60", "30"});
    // Only 张三 gets a customer and a meter record. That is why the industry statistics count a
    // single customer in class 85, with capacity 8.
    insertRow("yh_jbxx_yh", {"用户编号", "开户日期", "用户容量", "行业类型"}, {"010010001", "2003-03-10", "8", "85"});
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {"01001000101", "21"});
}

} // namespace

void tst_feereports_windows::init()
{
    startCase(QDateTime(QDate(2004, 1, 7), QTime(9, 30)));
    // The update changes nothing when zd_gds is empty; the query after it notices that and a row
    // is inserted instead. Either way the business period is 200312 before a window is opened.
    Sql::exec("update zd_gds set 营业期 = '200312'");
    if (Sql::rows(Sql::db(), "select 1 from zd_gds").isEmpty())
        insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"01", "城关供电所", "200312"});
    fixture();
    loginAs("admin", "g");
    // Messages from the set-up are dropped, so what a test reads from the prompt comes from its
    // own steps.
    m_prompt->clear();
}

void tst_feereports_windows::cleanup()
{
    endCase();
    Clock::reset();
}

QWidget* tst_feereports_windows::open(const QString& name) { return openWindow(name); }

// Walks one window through its two modes, route and district, and checks that choosing in one
// picker clears the other. The steps build on each other: the empty route further down is left
// over from the district choice before it.
void tst_feereports_windows::arrearsListByRouteAndDistrict()
{
    QWidget* w = open("frmqfqd");
    ReportView* g = sheet(w);
    // Route "001" is chosen, the head names the first district.
    QVERIFY(w->findChild<QRadioButton*>("Option2")->isChecked());
    QCOMPARE(w->findChild<QComboBox*>("Combo1")->currentText(), QString("001"));
    QCOMPARE(g->caption("Item8"), QString("(01001)东村"));
    QCOMPARE(g->caption("Item10"), QString("打印日期2004年01月07日"));
    QCOMPARE(g->caption("Item0"), QString("电表编号"));
    click(w, "cmdexe");
    QCOMPARE(g->RowCount(), 1);
    // Route 001 holds 张三 alone. The last three cells are the bill, the older arrears and their
    // sum: 12.5 + 0 = 12.5. The two empty cells lie between filled ones, so row() keeps them.
    QCOMPARE(row(w, 0), (QStringList{"01001000101", "张三", "", "", "12.5", "0", "12.5"}));

    // A district picked: district mode, the route box cleared.
    choose(w->findChild<DataCombo*>("DataCombo1"), "西村");
    QVERIFY(w->findChild<QRadioButton*>("Option1")->isChecked());
    QCOMPARE(w->findChild<QComboBox*>("Combo1")->currentText(), QString());
    QCOMPARE(g->caption("Item8"), QString("(01002)西村"));
    click(w, "cmdexe");
    // The same three cells for 李四: 30 + 5 = 35.
    QCOMPARE(row(w, 0), (QStringList{"01002000101", "李四", "", "", "30", "5", "35"}));

    // Route mode with no route: nothing owes.
    w->findChild<QRadioButton*>("Option2")->click();
    QCOMPARE(w->findChild<DataCombo*>("DataCombo1")->currentText(), QString());
    click(w, "cmdexe");
    QCOMPARE(m_prompt->lastText(), QString("没有用户欠费"));
    QCOMPARE(g->RowCount(), 0);

    // Picking a route changes the head from a district to the route's number, so Item8 follows
    // whichever picker was used last.
    choose(w->findChild<QComboBox*>("Combo1"), "002");
    QCOMPARE(g->caption("Item8"), QString("第002号"));
    click(w, "cmdexe");
    QCOMPARE(row(w, 0).value(1), QString("李四"));
}

// The clock says January while the period is December. The window opens on today's date, but a
// picked day is taken in the month of the business period.
void tst_feereports_windows::dailyReceiptsOfAChosenDay()
{
    // Two operators, of whom only 张三 takes money. The checks further down expect 李四 and the
    // logged-in admin on the sheet too, although no receipt is theirs.
    insertRow("czy", {"名称"}, {"张三"});
    insertRow("czy", {"名称"}, {"李四"});
    // The amount has nine digits, so a passage through a short floating-point text would lose its
    // cents or show an exponent.
    insertRow("yh_dbfp", {"电表编号", "营业期", "收费员", "付款方式", "记账标志", "收费日期", "合计金额"},
              {"01001000101", "200312", "张三", "现金", 1, "2003-12-05", "1234567.89"});
    QWidget* w = open("repYYSSRB");
    ReportView* g = sheet(w);
    // Today, outside the business period's month.
    QCOMPARE(g->caption("Item10"), QString("收费日期 ：2004-01-07"));
    QCOMPARE(g->caption("Item11"), QString("营业期 ：200312"));
    // The opening day is shown with two digits, 07, while the entry picked next is a plain 5;
    // choose() needs the exact text of the entry.
    QCOMPARE(w->findChild<QComboBox*>("Combo1")->currentText(), QString("07"));

    choose(w->findChild<QComboBox*>("Combo1"), "5");
    // Day 5 joined to period 200312 gives 5 December 2003, not 5 January 2004.
    QCOMPARE(g->caption("Item10"), QString("收费日期 ：2003-12-05"));
    click(w, "cmdTJ");
    // The total is the last row, n - 1, and the loop that gathers the operators' names stops
    // before it.
    const int n = g->RowCount();
    QCOMPARE(row(w, n - 1).value(0), QString("合  计"));
    QCOMPARE(row(w, n - 1).value(2), QString("1234567.89"));
    QStringList names;
    for (int r = 0; r < n - 1; ++r) names << row(w, r).value(0);
    QVERIFY(names.contains("张三") && names.contains("李四") && names.contains("admin"));

    // A day the month does not have is refused; the date stays.
    session().setPeriod(Period::fromText("200311"));
    choose(w->findChild<QComboBox*>("Combo1"), "31");
    QCOMPARE(m_prompt->lastText(), QString("本月没有31日"));
    QCOMPARE(g->caption("Item10"), QString("收费日期 ：2003-12-05"));
}

// One row for each window: the buttons to click, the number of rows expected from fixture() and a
// text to look for on the printed page. The counts include a closing total where the sheet has
// one; fee recovery gives 3 for two districts.
void tst_feereports_windows::reportsFillAndPrint_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("fill");      // the compute button; empty: filled at opening
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("print");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("printed");   // texts the printed page holds
    // Neighbouring cells run together in the text taken from the page, so the expected text joins
    // the meter number and the name without a space. 居民照明2525 below is likewise a name followed by
    // two cells of 25.
    QTest::newRow("arrears") << "frmqfqd" << "cmdexe" << "cmdprintview" << "cmdprint" << 1 << "01001000101张三";
    QTest::newRow("daily receipts") << "repYYSSRB" << "cmdTJ" << "cmdYL" << "cmdDY" << 2 << "营业实收日报表";
    QTest::newRow("high and low voltage") << "repGDYDLDF" << "cmdexe" << "cmdprintview" << "cmdprint" << 3
                                          << "城东线高压";
    QTest::newRow("tiered tariff") << "Repjttj" << "Command1" << "Command3" << "Command2" << 3 << "01001东村1";
    // An empty fill text means that no compute button is clicked: the thirteen rows must be there
    // once the window is open.
    QTest::newRow("new connections") << "Repxzyh" << "" << "Command1" << "Command2" << 13 << "新报装用户统计表";
    QTest::newRow("sales analysis") << "Repdlfx" << "Command1" << "Command3" << "Command2" << 7 << "居民照明2525";
    QTest::newRow("fee recovery") << "Repdfhstj" << "Command1" << "Command3" << "Command2" << 3 << "东村12.512.5";
    QTest::newRow("industry classes") << "repHYFLTJ" << "" << "Command1" << "Command2" << 90 << "2003年12月行业分类统计表";
}

void tst_feereports_windows::reportsFillAndPrint()
{
    QFETCH(QString, window);
    QFETCH(QString, fill);
    QFETCH(QString, preview);
    QFETCH(QString, print);
    QFETCH(int, rows);
    QFETCH(QString, printed);
    QTemporaryDir out;
    // The printer service writes its pages as files into a temporary directory, which is removed
    // when the test function ends.
    PdfPrinterService printer(out.path());
    Printing::setService(&printer);
    QWidget* w = open(window);
    if (!fill.isEmpty()) click(w, fill);
    QCOMPARE(sheet(w)->RowCount(), rows);
    click(w, preview);
    click(w, print);
    // The preview and the print each produce one file, in the order of the clicks, so index 1 is
    // the printed page.
    QCOMPARE(printer.files.size(), 2);
    QVERIFY2(pdfText(printer.files.value(1)).contains(printed), qPrintable(pdfText(printer.files.value(1))));

    // Without a printer the user is told so and nothing is printed.
    printer.printerInstalled = false;
    click(w, print);
    QCOMPARE(m_prompt->lastText(), QString("请安装打印机程序"));
    QCOMPARE(printer.files.size(), 2);
    // The service is a local object, so Printing must let go of it before it goes out of scope.
    Printing::setService(nullptr);
}

// The sheet shows the figures computed at opening. A later Command4 brings the table tj_hyfl up to
// date but leaves the open sheet alone.
void tst_feereports_windows::industryStatisticsKeepsTheOpeningSheet()
{
    QWidget* w = open("repHYFLTJ");
    ReportView* g = sheet(w);
    QCOMPARE(g->caption("Item8"), QString("填报单位：城关供电所"));
    // Row 84 is class 85: one customer with capacity 8 and an energy of 25, repeated in the three
    // energy cells.
    QCOMPARE(row(w, 84), (QStringList{"居民生活", "1", "8", "25", "25", "25"}));
    // Every bill gains 10 kWh, so a new computation gives 35 for this class. The sheet must still
    // say 25, and only the table may hold 35.
    Sql::exec("update yh_dbdf set 合计电量 = 合计电量 + ?", {Decimal(10).toVariant()});
    click(w, "Command4");
    QCOMPARE(row(w, 84).value(3), QString("25"));
    QCOMPARE(Decimal::fromStored(GetScalar(Sql::db(), "select 本月用电量 from tj_hyfl where 行业编号 = '85'")), Decimal(35));
}

// The picked office heads the sheet and its districts are the body.
void tst_feereports_windows::stationPickerNamesAndFiltersTheOffice()
{
    // The second office gets the district 02001, whose number begins with the office's number 02.
    // It has no bills, so its sheets show what an office without sales looks like.
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "乡镇营业站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"02001", "南村"});
    QWidget* w = open("Repdfhstj");
    ReportView* g = sheet(w);
    QCOMPARE(g->caption("Item16"), QString("营业站:城关营业站"));
    QCOMPARE(g->caption("Item17"), QString("2004年01月"));
    click(w, "Command1");
    QCOMPARE(g->RowCount(), 3);
    // Amounts are written as short as they go (12.5, 0), while the last two cells have two fixed
    // decimals even at zero.
    QCOMPARE(row(w, 0), (QStringList{"东村", "12.5", "12.5", "0", "0", "12.5", "12.5", "0.00", "0.00"}));
    choose(w->findChild<ReportStationPicker*>("DataCombo1"), "乡镇营业站");
    QCOMPARE(g->caption("Item16"), QString("营业站乡镇营业站"));
    click(w, "Command1");
    // 南村 is listed although it has no bills: one district row and the closing row make 2.
    QCOMPARE(g->RowCount(), 2);
    QCOMPARE(row(w, 0).value(0), QString("南村"));
    QCOMPARE(w->findChild<QProgressBar*>("ProgressBar1")->value(), 100);

    QWidget* s = open("Repdlfx");
    QCOMPARE(sheet(s)->caption("Item7"), QString("营业站:城关营业站"));
    // This window names two months at once: Item14 follows the business period, December 2003, and
    // Item6 the clock, January 2004, there without a leading zero.
    QCOMPARE(sheet(s)->caption("Item14"), QString("营业期： 2003年12月"));
    QCOMPARE(sheet(s)->caption("Item6"), QString("城关供电所2004年1月售电量分类统计报表"));
    click(s, "Command1");
    QCOMPARE(row(s, 0), (QStringList{"居民照明", "25", "25", "25", "0", "0", "0", "100.00", "100.00", "100.00"}));
    choose(s->findChild<ReportStationPicker*>("DataCombo1"), "乡镇营业站");
    QCOMPARE(sheet(s)->caption("Item7"), QString("营业站:乡镇营业站"));
    click(s, "Command1");
    // Row 6 is the last of the seven, the total. Only its first two cells are compared, and the
    // sum is a written 0, not an empty cell.
    QCOMPARE(row(s, 6).mid(0, 2), (QStringList{"合   计", "0"}));

    // No office: the window says so and stays open.
    click(s, "Command4");
    // The offices are deleted after the earlier windows were used, so only the window opened next
    // meets the empty table.
    Sql::exec("delete from zd_yyz");
    open("Repdlfx");
    QCOMPARE(m_prompt->lastText(), QString("尚未建立营业站信息，不能操作此模块！"));
}

// Each report's rows and the layout of its window agree: every body column
// of the layout is one cell of the row's sheet, and every cell of the sheet
// is a body column.
void tst_feereports_windows::everySheetFitsItsLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("arrears") << "frmqfqd" << ArrearsList::Owed::sheet().names();
    QTest::newRow("daily receipts") << "repYYSSRB" << DailyReceipts::Takings::sheet().names();
    QTest::newRow("high and low voltage") << "repGDYDLDF" << VoltageReport::LineSales::sheet().names();
    QTest::newRow("tiered tariff") << "Repjttj" << TieredTariff::DistrictBands::sheet().names();
    QTest::newRow("new connections") << "Repxzyh" << NewConnections::Month::sheet().names();
    QTest::newRow("industry classes") << "repHYFLTJ" << IndustryClasses::ClassRow::sheet().names();
    QTest::newRow("sales analysis") << "Repdlfx" << SalesAnalysis::ClassSales::sheet().names();
    QTest::newRow("fee recovery") << "Repdfhstj" << FeeRecovery::Recovery::sheet().names();
    QTest::newRow("classified") << "REPdldftjb" << Classified::Line::sheet().names();
    QTest::newRow("fee summary") << "frmdfhz" << FeeSummary::TypeSums::sheet().names();
    QTest::newRow("district loss") << "RepXSTJB" << LossReports::DistrictLoss::sheet().names();
    QTest::newRow("assessment") << "Repxskhtj" << LossReports::Assessment::sheet().names();
    QTest::newRow("peak and valley") << "REPfgdjtj" << LossReports::PeakValleyRow::sheet().names();
}

void tst_feereports_windows::everySheetFitsItsLayout()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, cells);
    // The layout is loaded from the program's resources, whose paths are case-sensitive, so the
    // spelling in the data table must match exactly. Each mismatch adds a problem, and the failure
    // message lists them together.
    const Sheet::Placement p = Sheet::place(loadReportLayout(":/layouts/" + layout + ".json"), cells);
    QVERIFY2(p.problems.isEmpty(), qPrintable(p.problems.join("; ")));
}

namespace {
// Two values and a name, their sheet in another order than the layout's.
struct Pair {
    QString name;
    Decimal left, right;
    // The map is built at the first call and shared afterwards. An entry ties a cell name to a
    // member and may add a number format and an alignment; the name entry has neither.
    static const Sheet::Map<Pair>& sheet()
    {
        static const Sheet::Map<Pair> map{{"R", Sheet::as(&Pair::right, NumberText::general), Sheet::Align::Right},
                                          {"N", &Pair::name},
                                          {"L", Sheet::as(&Pair::left, NumberText::twoDecimals), Sheet::Align::Centre}};
        return map;
    }
};
// A sheet that names a cell the layout does not have.
struct Stray {
    QString name;
    static const Sheet::Map<Stray>& sheet()
    {
        static const Sheet::Map<Stray> map{{"N", &Stray::name}, {"L", &Stray::name}, {"X", &Stray::name}};
        return map;
    }
};
} // namespace

// The sheet finds each value's column by its cell's name and aligns it so;
// a sheet that does not fit its layout is refused with the sheet left as
// it was.
void tst_feereports_windows::rowsReachTheirCellsByName()
{
    ReportView grid;
    // Three columns side by side, N, L and R from left to right. The map of Pair lists them as R,
    // N, L, so a sheet filled by position would put the values into the wrong columns.
    grid.setReportLayout(parseReportLayout(R"({"head": {"height": 30, "cells": [
        {"name": "N", "caption": "名称", "rect": [0, 0, 100, 30]},
        {"name": "L", "caption": "左", "rect": [100, 0, 200, 30]},
        {"name": "R", "caption": "右", "rect": [200, 0, 300, 30]}]}})"));
    // read() calls the function to get the rows, fills the grid and returns how many there were;
    // when it refuses, the result has no value.
    const auto shown = ReportSheet::read(&grid, "读取", [] {
        return QList<Pair>{{"甲", Decimal(1), *Decimal::parse(u"2.5")}, {"合计", *Decimal::parse(u"0.125"), Decimal(3)}};
    });
    QCOMPARE(shown, std::optional<int>(2));
    // A reference to the grid's own report, not a copy. The checks after the refused read rely on
    // this to see the grid as it then is.
    const Report& r = grid.report();
    // left is 1 and has two fixed decimals, so column L shows 1.00; right is 2.5 in the general
    // form and stands in column R.
    QCOMPARE((QStringList{r.cellText(0, 0), r.cellText(0, 1), r.cellText(0, 2)}), (QStringList{"甲", "1.00", "2.5"}));
    // 0.125 lies halfway between two cents and goes up to 0.13; a whole 3 in the general form has
    // no decimals.
    QCOMPARE((QStringList{r.cellText(1, 0), r.cellText(1, 1), r.cellText(1, 2)}), (QStringList{"合计", "0.13", "3"}));
    QCOMPARE(r.fieldAlign(0), 0);
    QCOMPARE(r.fieldAlign(1), ReportSheet::gridCode(Sheet::Align::Centre));
    QCOMPARE(r.fieldAlign(2), ReportSheet::gridCode(Sheet::Align::Right));
    QVERIFY(m_prompt->shown.isEmpty());

    // Stray differs from the layout twice: X has no column there, and column R gets no content.
    // The user still sees a single message, and the two rows from before stay.
    QVERIFY(!ReportSheet::read(&grid, "读取", [] { return QList<Stray>{{"乙"}}; }));
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->shown.last().title, QString("错误提示"));
    QCOMPARE(r.RowCount(), 2);
    QCOMPARE(r.cellText(0, 0), QString("甲"));
}

// These tests create widgets and so need the main function that sets up a QApplication. The moc
// file is included below because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(tst_feereports_windows)
#include "tst_feereports_windows.moc"
