// The statistics build window and the loss and fee reports driven as an
// operator drives them: build, pick, 统计, preview and print.
#include "Clock.h"
#include "Dialect.h"
#include "FormWindow.h"
#include "Printing.h"
#include "ReportForm.h"
#include "Session.h"
#include "Sql.h"
#include "StatisticsBuild.h"
#include "StatsFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSCBB.h"
#include "repXSFXTJT.h"
#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>

using namespace StatsFixture;

// Opens the statistics and report windows, works their boxes and buttons, and compares captions,
// grid cells and PDF text with figures worked out by hand. A test first fills the tables from a
// fixture, then most often builds tj_tqxsb from them or writes its rows directly, and only then
// opens a window. Picking in a box changes captions at once, while the body follows the window's
// own button, so the order of choose, click and read matters. Messages and print jobs are read
// back from the shared m_prompt and m_printer.
class tst_stats_windows : public WindowTest {
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after each test function, and around each data row too,
    // so no case sees another's tables or messages. cleanup runs even when a check has failed.
    void init();
    void cleanup();
    void statisticsBuild();
    void failedBuildChangesNothing();
    void classifiedReport();
    void classifiedReportWithoutLevels();
    void districtLoss();
    void lossChart();
    void assessment();
    // Qt Test pairs this with the test of the same name by the _data suffix; renaming one means
    // renaming the other.
    void lossWindowsCountTheAdjustmentOnce_data();
    void lossWindowsCountTheAdjustmentOnce();
    void feeSummary();
    void peakValley();

private:
    FormWindow* open(const QString& name);
};

namespace {
// A query that returns no row counts as 0, since value(0) on an empty list gives an invalid
// QVariant and toInt turns that into 0.
int count(const QString& sql) { return Sql::rows(Sql::db(), sql).value(0).value(0).toInt(); }
QList<QVariantList> rowsOf(const QString& sql) { return Sql::rows(Sql::db(), sql); }
QString label(QObject* w) { return child<QLabel>(w, "Label1")->text(); }
// The window must be a ReportForm, since the cast gives null for any other type.
Report& reportOf(FormWindow* w) { return qobject_cast<ReportForm*>(w)->report(); }

// Picks an entry as an operator would. A text missing from the list records a failure and leaves
// the box as it was.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so it is
    // emitted by hand for the handlers tied to it.
    emit box->activated(i);
}

// Asks the pdfinfo tool and parses its "Pages:" line: the six characters of the label are cut and
// the rest trimmed, so "Pages:   1" gives 1. Without such a line, as when the tool cannot start,
// the result is -1, which matches no real page count.
int pdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished();
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}
}

void tst_stats_windows::init()
{
    // The expected captions rest on this date: 打印日期 reads 2003年10月15日, and the default periods
    // fall in September or October 2003.
    startCase(QDateTime(QDate(2003, 10, 15), QTime(9, 30)), {.printer = true});
}

void tst_stats_windows::cleanup()
{
    endCase();
}

FormWindow* tst_stats_windows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

// Another workstation's build holds the tables while this one starts: the
// window says it is working, waits, then reports the end; each district has
// one row after both.
void tst_stats_windows::statisticsBuild()
{
    districts();
    FormWindow* w = open("frmSCBB");
    QCOMPARE(label(w), frmSCBB::kInstruction);
    QSqlDatabase db = m_db->db();
    // Stays open after tjbb has filled the table, so the lock is still held when the window's own
    // build begins.
    auto other = std::make_unique<Transaction>(db);
    Dialect::lockTable(db, QStringLiteral("tj_tqxsb"));
    Statistics::tjbb(db);
    QString whileRunning;
    bool stillWaiting = false;
    // Armed before the click because click returns only when the build has ended. The callback
    // fires while the window waits, notes the label and the disabled button, then commits; without
    // that commit the lock would stay and the wait would have nothing to end it.
    QTimer::singleShot(400, [&] {
        whileRunning = label(w);
        stillWaiting = !child<QWidget>(w, "Command1")->isEnabled();
        other->commit();
    });
    click(w, "Command1");
    // Checked after the click, as a failing QCOMPARE inside the callback would leave only the
    // callback.
    QCOMPARE(whileRunning, frmSCBB::kRunning);
    QVERIFY(stillWaiting);
    QCOMPARE(label(w), frmSCBB::kDone);
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("select count(*) from tj_tqxsb"), 4);

    // A later build must replace the rows: the supply of district 01001 goes from 1000 to 1200
    // while the table keeps its four rows.
    Sql::exec("update tq_db_ds set 有功用电量=? where 台区电表编号='010011'", {Decimal(1200).toVariant()});
    click(w, "Command1");
    QCOMPARE(label(w), frmSCBB::kDone);
    QCOMPARE(count("select count(*) from tj_tqxsb"), 4);
    QCOMPARE(Decimal::fromStored(rowsOf("select 供电量 from tj_tqxsb where 台区编号='01001'")[0][0]), Decimal(1200));
}

void tst_stats_windows::failedBuildChangesNothing()
{
    districts();
    Statistics::buildStatistics(m_db->db());
    const auto before = rowsOf("select * from tj_tqxsb order by 台区编号");
    // Changes the input first, so a build that got part of the way would store 1200 and differ
    // from the rows kept in before.
    Sql::exec("update tq_db_ds set 有功用电量=? where 台区电表编号='010011'", {Decimal(1200).toVariant()});
    // With this table gone under its name, the build fails.
    Sql::exec("alter table yh_dbdf rename to yh_dbdf_away");
    FormWindow* w = open("frmSCBB");
    click(w, "Command1");
    // Put back ahead of the checks, because a failing check returns from the test at once.
    Sql::exec("alter table yh_dbdf_away rename to yh_dbdf");
    QCOMPARE(m_prompt->shown.size(), 1);
    QVERIFY(label(w) != frmSCBB::kDone);
    QCOMPARE(rowsOf("select * from tj_tqxsb order by 台区编号"), before);
}

void tst_stats_windows::classifiedReport()
{
    lines();
    FormWindow* w = open("REPdldftjb");
    QVERIFY(m_prompt->shown.isEmpty());
    Report& r = reportOf(w);
    QCOMPARE(r.caption("BT"), QStringLiteral("Pellarin供电所生产任务完成情况及各类用电分类表"));
    QCOMPARE(r.caption("YYQ"), QStringLiteral("营业期： 200309"));
    QCOMPARE(r.caption("YYZ"), QStringLiteral("电压等级：0.4KV"));
    QCOMPARE(r.layout().paper, 8);
    QVERIFY(r.layout().landscape);
    // The second click must refill the grid; appended rows would give 12.
    for (int twice = 0; twice < 2; ++twice) {
        click(w, "cmdexe");
        QCOMPARE(r.RowCount(), 6);
    }
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    QCOMPARE(r.cellText(0, 1), QStringLiteral("一线"));
    QCOMPARE(r.cellText(0, 12), QStringLiteral("700"));
    QCOMPARE(r.cellText(2, 1), QStringLiteral("合  计"));
    QCOMPARE(r.cellText(2, 17), QStringLiteral("0.46"));
    QCOMPARE(r.cellText(5, 0), QStringLiteral("累计"));

    // Another level names itself at once; the body waits for 统计.
    choose(child<QComboBox>(w, "DataCombo1"), "10KV");
    QCOMPARE(r.caption("YYZ"), QStringLiteral("电压等级：10KV"));
    QCOMPARE(r.cellText(0, 12), QStringLiteral("700"));
    // The preview prints the report as it stands, with the new level in the caption and the lines
    // of the last 统计 below it.
    click(w, "cmdprintview");
    const QString text = pdfText(m_printer->files.last());
    QVERIFY(text.contains(QStringLiteral("电压等级：10KV")));
    QVERIFY(text.contains(QStringLiteral("一线")));
    click(w, "cmdexe");
    QCOMPARE(r.RowCount(), 6);
    QCOMPARE(r.cellText(0, 12), QStringLiteral("300"));

    m_printer->printerInstalled = false;
    click(w, "cmdprint");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("请安装打印机程序"));
    // The count is still 0 although a preview was made above, so a preview adds a file but is no
    // print.
    QCOMPARE(m_printer->prints, 0);
}

void tst_stats_windows::classifiedReportWithoutLevels()
{
    office();
    Sql::exec("delete from zd_dydj");
    // Opening alone must raise the message; no button is pressed.
    open("REPdldftjb");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("尚未建立电压等级信息，不能操作此模块！"));
}

void tst_stats_windows::districtLoss()
{
    districts();
    Statistics::buildStatistics(m_db->db());
    // Gives Combo2 a second period to pick. Its supply of 10 must stay out of the first report,
    // whose total is 1520 and not 1530.
    insertRow("tj_tqxsb", {"台区编号", "供电量", "售电量", "日期"}, {"01001", 10, 5, "200308"});
    FormWindow* w = open("RepXSTJB");
    Report& r = reportOf(w);
    QCOMPARE(r.caption("bm"), QStringLiteral("Pellarin供电所2003年10月台区线损统计报表"));
    QCOMPARE(r.caption("rq"), QStringLiteral("营业期： 2003年10月"));
    QCOMPARE(r.caption("dw"), QStringLiteral("营业站:城关营业站"));
    auto* periods = child<QComboBox>(w, "Combo2");
    QCOMPARE(periods->currentText(), kPeriod);
    click(w, "cmdexe");
    QCOMPARE(r.RowCount(), 3);
    QCOMPARE(r.cellText(0, 0), QStringLiteral("一号台区"));
    // 1000 supplied and 900 sold lose 100, and 100 / 1000 is 10%.
    QCOMPARE(r.cellText(0, 5), QStringLiteral("10%"));
    QCOMPARE(r.cellText(1, 0), QStringLiteral("二号台区"));
    QCOMPARE(r.cellText(2, 0), QStringLiteral("合计"));
    // The supply of both districts: 1000 + 520.
    QCOMPARE(r.cellText(2, 1), QStringLiteral("1520"));
    // The names as designed, the figures right-aligned (the grid's code 3).
    QCOMPARE(r.fieldAlign(0), 0);
    for (int c = 1; c <= 6; ++c) QCOMPARE(r.fieldAlign(c), 3);
    click(w, "cmdprintview");
    const QString text = pdfText(m_printer->files.last());
    QVERIFY(text.contains(QStringLiteral("二号台区")));
    QVERIFY(text.contains(QStringLiteral("1520")));

    choose(periods, "200308");
    QCOMPARE(r.caption("bm"), QStringLiteral("Pellarin供电所2003年08月台区线损统计报表"));
    QCOMPARE(r.caption("rq"), QStringLiteral("营业期： 200308"));
    // The only row of 200308 belongs to 一号台区, which was listed under 城关营业站, so this station finds
    // nothing. The three rows shown before must go as well.
    choose(child<QComboBox>(w, "DataCombo1"), "河西营业站");
    click(w, "cmdexe");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("没有本月数据"));
    QCOMPARE(r.RowCount(), 0);
}

void tst_stats_windows::lossChart()
{
    districts();
    // Fills 22 months for 二号台区, from 200201 (i = 0) to 200310 (i = 21: year 2002 + 1, month 9 +
    // 1). The figures are tags, not a real balance: supply is the period itself, sales the year
    // and loss the month, so a cell tells which row and column it came from.
    for (int i = 0; i < 22; ++i) {
        const int year = 2002 + i / 12, month = i % 12 + 1;
        const QString period = QStringLiteral("%1%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        insertRow("tj_tqxsb", {"台区编号", "供电量", "售电量", "损失电量", "日期"},
                  {"01002", year * 100 + month, year, month, period});
    }
    auto* w = qobject_cast<repXSFXTJT*>(open("repXSFXTJT"));
    QVERIFY(w);
    QCOMPARE(w->title(), QStringLiteral("2003年09月一号台区电量分期统计分析图"));
    QCOMPARE(w->value(5, 1), QStringLiteral("0"));
    // The axes' titles read as text does: no title is turned on its side,
    // and the energy axis's stands upright left of the plot.
    auto* view = child<QChartView>(w, "MSChart1");
    for (QAbstractAxis* axis : view->chart()->axes(Qt::Vertical)) QVERIFY(!axis->isTitleVisible());
    QGraphicsSimpleTextItem* energy = nullptr;
    // The title is found by its text, two characters with a line break between them, which stack
    // upright without any rotation.
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item); text && text->text() == QStringLiteral("电\n量"))
            energy = text;
    QVERIFY(energy && energy->isVisible());
    const QTransform turned = energy->sceneTransform();
    // A quarter turn would make m12 and m21 non-zero, and a half turn would make m11 negative.
    QVERIFY(turned.m12() == 0 && turned.m21() == 0 && turned.m11() > 0);
    const QRectF shown = energy->sceneBoundingRect();
    // plotArea is in the chart's coordinates and must be mapped to the scene before it can be
    // compared with the title's rectangle.
    const QRectF plot = view->chart()->mapRectToScene(view->chart()->plotArea());
    QVERIFY(shown.right() < plot.left() && shown.left() >= 0);
    QVERIFY(shown.top() > plot.top() && shown.bottom() < plot.bottom());
    click(w, "Command1");
    // The window opens on 一号台区, for which no rows were inserted.
    QCOMPARE(m_prompt->lastText(), QStringLiteral("该台区在本期没有数据"));
    choose(child<QComboBox>(w, "DataCombo1"), "二号台区");
    QCOMPARE(w->title(), QStringLiteral("2003年09月二号台区电量分期统计分析图"));
    click(w, "Command1");
    // Row n holds month n. Months up to October come from 2003, while 11 and 12 come from 2002, so
    // row 11 shows 200211.
    QCOMPARE(w->value(1, 1), QStringLiteral("200301"));
    QCOMPARE(w->value(10, 1), QStringLiteral("200310"));
    QCOMPARE(w->value(10, 3), QStringLiteral("10"));
    QCOMPARE(w->value(11, 1), QStringLiteral("200211"));
    QCOMPARE(w->value(12, 2), QStringLiteral("2002"));
    click(w, "Command2");
    QCOMPARE(m_printer->prints, 1);
    QCOMPARE(pdfPages(m_printer->files.last()), 1);
}

void tst_stats_windows::assessment()
{
    districts();
    Statistics::buildStatistics(m_db->db());
    FormWindow* w = open("Repxskhtj");
    Report& r = reportOf(w);
    QCOMPARE(r.caption("Item20"), QStringLiteral("Pellarin供电所2003年09单台变压器线损考核统计表（农建）"));
    QCOMPARE(r.caption("Item21"), QStringLiteral("打印日期 ：2003年10月15日"));
    click(w, "Command1");
    QCOMPARE(r.RowCount(), 2);
    QCOMPARE(r.cellText(0, 1), QStringLiteral("一号台区"));
    QCOMPARE(r.cellText(0, 18), QStringLiteral("100")); // 1000 supplied, 900 sold
    QCOMPARE(r.cellText(1, 0), QStringLiteral("合计"));
    // Every column centred (the grid's code 2) but the district's name.
    QCOMPARE(r.fieldAlign(1), 0);
    for (int c : {0, 2, 10, 19}) QCOMPARE(r.fieldAlign(c), 2);
    click(w, "Command3");
    QVERIFY(pdfText(m_printer->files.last()).contains(QStringLiteral("一号台区")));

    choose(child<QComboBox>(w, "Combo1"), "专变");
    // The text is compared exactly: the title for 专变 has plain brackets, the opening one for 农建
    // has full-width ones.
    QCOMPARE(r.caption("Item20"), QStringLiteral("Pellarin供电所2003年09单台变压器线损考核统计表(专变)"));
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("总表电量未抄,不能计算线损!"));
    // The refused calculation also empties the grid, which held two rows.
    QCOMPARE(r.RowCount(), 0);
}

// A total meter read 1000 → 1500 with an adjustment, 400 kWh sold: the
// saved 有功用电量 holds the adjustment already, and every loss window shows
// the district's supply with it counted once.
void tst_stats_windows::lossWindowsCountTheAdjustmentOnce_data()
{
    QTest::addColumn<int>("adjustment");
    QTest::addColumn<QString>("supplied");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("rate");      // the district's, two places
    QTest::addColumn<QString>("totalRate"); // the total row's, whole percent
    // 500 + 20 = 520 supplied, less 400 sold is 120 lost, and 120 / 520 = 23.08%. Counting the
    // adjustment twice would show 540 and 140.
    QTest::newRow("+20") << 20 << "520" << "120" << "23.08" << "23%";
    // 500 - 10 = 490 supplied, 90 lost, and 90 / 490 = 18.37%. The negative sign shows that a
    // reduction is carried through too.
    QTest::newRow("-10") << -10 << "490" << "90" << "18.37" << "18%";
}

void tst_stats_windows::lossWindowsCountTheAdjustmentOnce()
{
    QFETCH(int, adjustment);
    QFETCH(QString, supplied);
    QFETCH(QString, lost);
    QFETCH(QString, rate);
    QFETCH(QString, totalRate);
    oneDistrict(adjustment);
    // Fixes the starting point: the stored energy includes the adjustment before any build has
    // run.
    QCOMPARE(Decimal::fromStored(rowsOf("select 有功用电量 from tq_db_ds")[0][0]), Decimal(500 + adjustment));
    click(open("frmSCBB"), "Command1");

    FormWindow* loss = open("RepXSTJB");
    click(loss, "cmdexe");
    Report& l = reportOf(loss);
    QCOMPARE(l.RowCount(), 2);
    QCOMPARE(l.cellText(0, 1), supplied);
    QCOMPARE(l.cellText(0, 4), lost);
    QCOMPARE(l.cellText(0, 5), rate + "%");
    QCOMPARE(l.cellText(1, 0), QStringLiteral("合计"));
    QCOMPARE(l.cellText(1, 1), supplied);
    QCOMPARE(l.cellText(1, 5), totalRate);

    FormWindow* assessment = open("Repxskhtj");
    click(assessment, "Command1");
    Report& a = reportOf(assessment);
    QCOMPARE(a.cellText(0, 1), QStringLiteral("二号台区"));
    QCOMPARE(a.cellText(0, 18), lost);
    // The same rate as in the loss report, here without the percent sign.
    QCOMPARE(a.cellText(0, 19), rate);

    auto* chart = qobject_cast<repXSFXTJT*>(open("repXSFXTJT"));
    QVERIFY(chart);
    click(chart, "Command1");
    // Row 9 is September 2003, the period this build wrote, with supply, sales and loss in columns
    // 1 to 3. The chart opens on the fixture's one district, so none is chosen.
    QCOMPARE(chart->value(9, 1), supplied);
    QCOMPARE(chart->value(9, 2), QStringLiteral("400"));
    QCOMPARE(chart->value(9, 3), lost);
}

void tst_stats_windows::feeSummary()
{
    office();
    feeFixture();
    FormWindow* w = open("frmdfhz");
    Report& r = reportOf(w);
    QCOMPARE(r.caption("Item7"), QStringLiteral("2003年09月"));
    click(w, "Command1");
    QCOMPARE(r.caption("Item6"), QStringLiteral("Pellarin供电所应收电费汇总表"));
    QCOMPARE(r.RowCount(), 4);
    QCOMPARE(r.cellText(3, 0), QStringLiteral("合 计"));
    QCOMPARE(r.cellText(3, 5), QStringLiteral("293"));
    auto* choice = child<QComboBox>(w, "Combo1");
    // Changes the text alone; the total stays 293 until Command1 reads the new choice.
    choice->setEditText(QStringLiteral("实收"));
    QCOMPARE(r.cellText(3, 5), QStringLiteral("293"));
    click(w, "Command1");
    QCOMPARE(r.caption("Item6"), QStringLiteral("Pellarin供电所实收电费汇总表"));
    // A cell without a figure is blank, not "0".
    QCOMPARE(r.cellText(1, 2), QString());
    QCOMPARE(r.cellText(3, 5), QStringLiteral("53"));
    click(w, "Command3");
    QCOMPARE(m_printer->prints, 1);
    const QString text = pdfText(m_printer->files.last());
    QVERIFY(text.contains(QStringLiteral("居民生活")));
    QVERIFY(text.contains(QStringLiteral("实收电费汇总表")));
}

void tst_stats_windows::peakValley()
{
    districts();
    Statistics::buildStatistics(m_db->db());
    FormWindow* w = open("REPfgdjtj");
    Report& r = reportOf(w);
    QCOMPARE(r.caption("bm"), QStringLiteral("Pellarin供电所2003年09月峰谷电量电费统计报表"));
    QCOMPARE(r.caption("rq"), QStringLiteral("营业期： 2003年10月"));
    click(w, "cmdexe");
    // One customer's row and the total.
    QCOMPARE(r.RowCount(), 2);
    QCOMPARE(r.cellText(0, 0), QStringLiteral("010010002 红星厂"));
    QCOMPARE(r.cellText(1, 0), QStringLiteral("合计"));
    QCOMPARE(r.cellText(1, 25), QStringLiteral("110"));
    QCOMPARE(r.cellText(1, 27), QStringLiteral("2"));
    click(w, "cmdprint");
    QVERIFY(pdfText(m_printer->files.last()).contains(QStringLiteral("红星厂")));

    choose(child<QComboBox>(w, "DataCombo1"), "河西营业站");
    click(w, "cmdexe");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("没有本月数据"));
    // An empty result clears the two rows of the earlier station, so old figures cannot stand
    // under the new choice.
    QCOMPARE(r.RowCount(), 0);
}

// Supplies main with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_stats_windows)
#include "tst_stats_windows.moc"
