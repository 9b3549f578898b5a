// The report engine: layouts read from their files, the report operations,
// one drawing for screen, preview, printer and PDF, and the report window's
// fill and printer check.
#include "Clock.h"
#include "Printing.h"
#include "ReportForm.h"
#include "ReportRenderer.h"
#include "Sql.h"
#include "TestSupport.h"
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

// Checks a report engine from a small layout to the finished PDF. Before a test, init() builds a
// fresh database, a scripted prompt and a fixed clock, and writes the layout to m_layoutFile in
// the temporary folder. Some tests load that file and work on the layout or a Report directly; the
// others show a report window, whose load() fills the grid from the database, and then read cells,
// captions, prompts and printer counters. The tests that print install a local printer service,
// which cleanup() takes out again.
class tst_report : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutFile();
    void bodyOperations();
    void filledReportPrintsToPdf();
    void amountsShowInUnits();
    void emptyQueryKeepsDesignCaptions();
    void noPrinterPreviewsButDoesNotPrint();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    QTemporaryDir m_dir;
    QString m_layoutFile;
};

namespace {
// A list report: title, unit and date cells, three column heads on the head's
// bottom row (so three body columns of 120, 60, 80) and a foot cell.
const char* kLayout = R"({
  "paper": 8, "landscape": true, "margins": [100, 150, 100, 100],
  "head": { "height": 90, "cells": [
    {"name": "Item0", "caption": "操作统计表", "rect": [20, 0, 280, 30], "align": "centre",
     "font": {"height": -19, "weight": 700, "face": "宋体"}},
    {"name": "Item7", "caption": "单位：", "rect": [20, 35, 150, 60]},
    {"name": "Item8", "caption": "打印日期：", "rect": [150, 35, 280, 60], "align": "right"},
    {"name": "Item2", "caption": "数量", "rect": [140, 60, 200, 90], "lines": [1, 1, 1, 1, 0, 0], "align": "centre"},
    {"name": "Item1", "caption": "操作员", "rect": [20, 60, 140, 90], "lines": [1, 2, 1, 2, 0, 0], "align": "centre",
     "lineColours": ["#008000", "#ff0000"]},
    {"name": "Item3", "caption": "金额", "rect": [200, 60, 280, 90], "lines": [1, 1, 2, 1, 0, 1], "align": "centre"}
  ] },
  "foot": { "height": 30, "cells": [
    {"name": "Item7", "caption": "制表：", "rect": [20, 0, 280, 30]}
  ] }
})";

class ListReport : public ReportForm {
public:
    explicit ListReport(const QString& layout) : ReportForm("repTest", "操作统计", layout) { standardButtons(); }
    // Stays -1 until load() has run, so a test can tell a window that was not filled from a query
    // that found nothing, which gives 0.
    int rows = -1;

protected:
    void load() override
    {
        // The three selected columns match the three body columns of kLayout. The last argument is
        // the message the user sees when the query returns no rows.
        rows = fill("select 操作员名, 工作站名, 操作内容 from czrz order by 序号", {}, "没有本月数据");
        // Leaving here keeps the layout's own captions in head and foot;
        // emptyQueryKeepsDesignCaptions() relies on it.
        if (rows == 0) return;
        setUnitAndDate("Item7", "Item8");
        // Head and foot both have a cell named Item7. The false picks the foot's, so the unit
        // caption just set in the head stays as it is.
        setCaption("Item7", "制表：管理员", false);
    }
};
// Amounts of a table, one of them a sum under the column's own name.
class AmountReport : public ReportForm {
public:
    explicit AmountReport(const QString& layout) : ReportForm("repAmounts", "容量统计", layout) { standardButtons(); }

protected:
    void load() override
    {
        setSourceTable("zd_tq_byq");
        fill("select 线路编号, sum(额定容量) as 额定容量, max(额定容量) as 额定容量 from zd_tq_byq group by 线路编号 "
             "order by 线路编号");
    }
};
} // namespace

void tst_report::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    // The printed date in Item8 comes from this clock, so filledReportPrintsToPdf() can expect
    // 2003年10月31日 on whatever day it runs.
    Clock::set(QDateTime(QDate(2003, 10, 31), QTime(9, 0)));
    // The office name ends up in the unit caption of the head, 单位:城关供电所.
    insertRow("zd_gds", {"供电所编号", "供电所名称"}, {"D001", "城关供电所"});
    m_layoutFile = m_dir.filePath("repTest.json");
    QFile f(m_layoutFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kLayout);
}

void tst_report::cleanup()
{
    // The service is a local variable of the test function and is gone by now, so the pointer must
    // be cleared before anything asks for a printer again.
    Printing::setService(nullptr);
    m_prompt.reset();
    m_db.reset();
}

void tst_report::layoutFile()
{
    const ReportLayout l = loadReportLayout(m_layoutFile);
    QCOMPARE(l.paper, 8);
    QVERIFY(l.landscape);
    QCOMPARE(l.margins[1], 150);
    QCOMPARE(l.head.height, 90);
    // Cells keep the order of the file, which the indexes below depend on: 0 is the title, 1 and 2
    // are Item7 and Item8, 4 is Item1 and 5 is Item3.
    QCOMPARE(l.head.cells.size(), 6);
    // Body columns: the head's bottom row, left to right.
    QCOMPARE(l.columnWidths, (QList<int>{120, 60, 80}));
    // The body starts at the left edge of the leftmost bottom cell, Item1 at 20. The file lists
    // Item2 before Item1, so the widths 120, 60, 80 also show that the cells are sorted by
    // position.
    QCOMPARE(l.bodyLeft(), 20);
    const ReportCell& title = l.head.cells[0];
    QCOMPARE(title.font.height, -19);
    QCOMPARE(title.font.weight, 700);
    // The alignment is kept in the low bits over a base of 0x24: centre adds 1, right adds 2, and
    // Item7, which names no alignment, keeps the base.
    QCOMPARE(title.format, 0x25);
    QCOMPARE(l.head.cells[2].format, 0x26);
    QCOMPARE(l.head.cells[1].format, 0x24);
    QCOMPARE(l.head.cells[4].lines[ReportCell::Top], 2);
    // Item1 names two colours; the first goes to the bottom line and the second to the top line.
    QCOMPARE(l.head.cells[4].lineColours[ReportCell::Bottom], 0x008000u);
    QCOMPARE(l.head.cells[4].lineColours[ReportCell::Top], 0xff0000u);
    QCOMPARE(l.head.cells[5].lines[ReportCell::Falling], 1);

    // Paper, orientation and margins reach the printer.
    const PageSetup page = ReportRenderer::pageSetup(l);
    QCOMPARE(page.size.id(), QPageSize::A3);
    QCOMPARE(page.orientation, QPageLayout::Landscape);
    // Margins in the file are tenths of a millimetre, so 150 becomes 15.0 mm.
    QCOMPARE(page.marginsMm.top(), 15.0);
    ReportLayout receipt;
    receipt.paper = 109;
    // Paper numbers 109 and 61 give sheets of 241×140 and 210×148 mm, both wider than they are
    // high.
    QCOMPARE(ReportRenderer::pageSetup(receipt).size.size(QPageSize::Millimeter), QSizeF(241, 140));
    receipt.paper = 61;
    QCOMPARE(ReportRenderer::pageSetup(receipt).size.size(QPageSize::Millimeter), QSizeF(210, 148));
    // The layout's 宋体 is drawn with an installed Chinese font.
    QVERIFY(QFontMetrics(ReportRenderer::font(title.font)).inFont(QChar(0x8868))); // 表

    // A file that cannot be read and a cell that has a name but no rectangle both end in a
    // LayoutError instead of a half-filled layout.
    QVERIFY_THROWS_EXCEPTION(LayoutError, loadReportLayout(m_dir.filePath("missing.json")));
    QVERIFY_THROWS_EXCEPTION(LayoutError, parseReportLayout("{\"head\": {\"cells\": [{\"name\": \"x\"}]}}"));
    // A head without a bottom row gives one body column of 80.
    QCOMPARE(parseReportLayout("{\"head\": {\"height\": 40, \"cells\": []}}").columnWidths, QList<int>{80});
}

void tst_report::bodyOperations()
{
    Report r(loadReportLayout(m_layoutFile));
    QCOMPARE(r.ColCount(), 3);
    r.setRowCount(4);
    for (int i = 0; i < 4; ++i) {
        r.SetCellText(i, 0, QString("行%1").arg(i));
        r.SetCellText(i, 2, QString::number(i + 0.25, 'f', 2));
    }
    r.SetCellText(9, 0, "outside"); // nothing happens beyond the body
    // The amounts are 0.25, 1.25, 2.25 and 3.25, together 7. The next check takes rows 1 and 2,
    // 1.25 + 2.25 = 3.5.
    QCOMPARE(r.SumOfColumn(2, 0, 4), *Decimal::parse(u"7"));
    QCOMPARE(r.SumOfColumn(2, 1, 2), *Decimal::parse(u"3.5"));
    // Rows 1 and 2 go and 行3 moves up to row 1. The second deletion asks for more rows than are
    // left and is cut at the end of the body, leaving row 0.
    r.DeleteRow(1, 2);
    QCOMPARE(r.RowCount(), 2);
    QCOMPARE(r.cellText(1, 0), QString("行3"));
    r.DeleteRow(1, 10);
    QCOMPARE(r.RowCount(), 1);
    r.setRowCount(2); // a grown body keeps its rows
    QCOMPARE(r.cellText(0, 2), QString("0.25"));
    QCOMPARE(r.cellText(1, 2), QString());
    r.SetFieldAlign(2, 3);
    QCOMPARE(r.fieldAlign(2), 3);
    r.setColCount(5);
    // An added column gets a width of 80, the same as the single column of a layout without a
    // bottom row.
    QCOMPARE(r.columnWidth(4), 80);
    // Column 2 is dropped with its texts; reading a cell beyond the body gives an empty string,
    // not an error.
    r.setColCount(2);
    QCOMPARE(r.cellText(0, 2), QString());

    // Named cells of the head, or of the foot after SetOpFocus(false).
    QVERIFY(r.SetGridTitleCellCaption("Item7", "单位:城关供电所"));
    r.SetOpFocus(false);
    QVERIFY(r.SetGridTitleCellCaption("Item7", "制表：甲"));
    // Item8 exists in the head but not in the foot, so with the focus on the foot the call returns
    // false and the head's caption is unchanged.
    QVERIFY(!r.SetGridTitleCellCaption("Item8", "x"));
    QCOMPARE(r.head().cells[1].caption, QString("单位:城关供电所"));
    QCOMPARE(r.foot().cells[0].caption, QString("制表：甲"));
    QCOMPARE(r.head().cells[2].caption, QString("打印日期："));

    // The sheet drawn on screen is as tall as head, rows and foot.
    QCOMPARE(ReportRenderer::sheetSize(r), QSize(280, 90 + 2 * 20 + 30));
}

void tst_report::filledReportPrintsToPdf()
{
    insertRow("czrz", {"工作站名", "操作员名", "访问时间", "操作内容"}, {"5", "张三", "2003-10-30 08:00:00", "12.5"});
    insertRow("czrz", {"工作站名", "操作员名", "访问时间", "操作内容"}, {"7", "李四", "2003-10-30 09:00:00", "30"});
    PdfPrinterService printer(m_dir.path());
    Printing::setService(&printer);
    ListReport w(m_layoutFile);
    w.show();
    QCOMPARE(w.rows, 2);
    ReportView* g = w.grid();
    QCOMPARE(g->RowCount(), 2);
    QCOMPARE(g->cellText(0, 0), QString("张三"));
    QCOMPARE(g->cellText(1, 2), QString("30"));
    QCOMPARE(g->caption("Item7"), QString("单位:城关供电所"));
    // This caption has a space before the colon, while the text looked for in the PDFs below has
    // none.
    QCOMPARE(g->caption("Item8"), QString("打印日期 ：2003年10月31日"));
    QVERIFY(m_prompt->shown.isEmpty());

    // PDF, preview and print all draw the same filled report.
    const QString file = m_dir.filePath("report.pdf");
    QVERIFY(g->printToPdf(file));
    click(&w, "cmdpreview");
    click(&w, "cmdprint");
    QCOMPARE(printer.previews, 1);
    QCOMPARE(printer.dialogs, 1);
    QCOMPARE(printer.prints, 1);
    // The list joins the file written by printToPdf() with those the service made for preview and
    // print, so one set of texts is checked in all of them.
    for (const QString& f : QStringList{file} + printer.files) {
        const QString text = pdfText(f);
        for (const QString& s : {QString("操作统计表"), QString("单位:城关供电所"), QString("打印日期：2003年10月31日"),
                                 QString("张三"), QString("李四"), QString("12.5"), QString("制表：管理员")})
            QVERIFY2(text.contains(s), qPrintable(s + " not in " + text));
    }
    // The page has the layout's paper: A3 landscape.
    QProcess info;
    // Needs the pdfinfo program on the search path. A3 landscape is 420×297 mm, which at 72 points
    // to 25.4 mm rounds to 1191 x 842.
    info.start("pdfinfo", {file});
    QVERIFY(info.waitForFinished(20000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(pages.contains(QRegularExpression("Page size:\\s+1191 x 842")), qPrintable(pages));
}

void tst_report::amountsShowInUnits()
{
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号", "额定容量"}, {"01001", "东关一台", "01", "100"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号", "额定容量"}, {"01002", "东关二台", "01", "250.5"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号", "额定容量"}, {"02001", "西关一台", "02", "0.001"});
    AmountReport w(m_layoutFile);
    w.show();
    ReportView* g = w.grid();
    QCOMPARE(g->RowCount(), 2);
    const QStringList expected{"01", "350.5", "250.5", "02", "0.001", "0.001"};
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(g->cellText(i / 3, i % 3), expected[i]);
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_report::emptyQueryKeepsDesignCaptions()
{
    ListReport w(m_layoutFile);
    w.show();
    // 0 and not -1: load() ran and the query found nothing in the fresh table.
    QCOMPARE(w.rows, 0);
    QCOMPARE(w.grid()->RowCount(), 0);
    QCOMPARE(m_prompt->lastText(), QString("没有本月数据"));
    QCOMPARE(m_prompt->shown.last().title, QString("提示"));
    QCOMPARE(w.grid()->caption("Item7"), QString("单位："));
    QCOMPARE(w.grid()->caption("Item8"), QString("打印日期："));
}

void tst_report::noPrinterPreviewsButDoesNotPrint()
{
    insertRow("czrz", {"工作站名", "操作员名", "访问时间", "操作内容"}, {"5", "张三", "2003-10-30 08:00:00", "1"});
    // The false makes a service without an installed printer; it still writes its preview as a
    // file.
    PdfPrinterService printer(m_dir.path(), false);
    Printing::setService(&printer);
    ListReport w(m_layoutFile);
    w.show();
    // The preview needs no printer.
    click(&w, "cmdpreview");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(printer.previews, 1);
    QCOMPARE(printer.files.size(), 1);
    // Printing does: the user is told so, nothing is printed.
    click(&w, "cmdprint");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("请安装打印机程序"));
    QCOMPARE(m_prompt->shown.last().icon, Prompt::Icon::Information);
    // Neither counter goes below zero, so a sum of 0 means that no dialog was opened and nothing
    // was printed.
    QCOMPARE(printer.dialogs + printer.prints, 0);
    QCOMPARE(printer.files.size(), 1);
    QVERIFY(!PrinterCheck());
}

// Supplies main() with the application object the windows need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_report)
#include "tst_report.moc"
