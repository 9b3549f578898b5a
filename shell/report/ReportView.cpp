/*
 * Shows a report on a white sheet inside a scroll area and sends it to preview, printer or PDF.
 * The view owns the report, and the sheet reads it through a pointer each time it paints. Changes
 * that can alter the sheet's size go through refresh(), which fits and repaints it; texts,
 * captions and alignment only need a repaint. Printing works on a copy of the report.
 */
#include "ReportView.h"
#include "Printing.h"
#include "ReportRenderer.h"
#include <QPainter>
#include <QPrinter>

namespace {
class Sheet : public QWidget {
public:
    Sheet(const Report* report, QWidget* parent) : QWidget(parent), m_report(report)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
    // The 8 extra pixels are a border of 4 on each side; they go with the translate(4, 4) in
    // paintEvent, so change both together.
    void fit() { setFixedSize(ReportRenderer::sheetSize(*m_report).grownBy({0, 0, 8, 8})); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.translate(4, 4);
        ReportRenderer::paintSheet(p, *m_report);
    }

private:
    const Report* m_report;
};
} // namespace

ReportView::ReportView(QWidget* parent) : QScrollArea(parent)
{
    m_sheet = new Sheet(&m_report, this);
    setWidget(m_sheet);
    // The sheet keeps the size fit() gives it, and the area scrolls when that is larger than the
    // window.
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
    refresh();
}

void ReportView::refresh()
{
    static_cast<Sheet*>(m_sheet)->fit();
    // Needed besides fit(), since a sheet whose size stays the same would not repaint by itself.
    m_sheet->update();
}

void ReportView::setReportLayout(const ReportLayout& layout)
{
    m_report.setLayout(layout);
    refresh();
}

void ReportView::setRowCount(int rows)
{
    m_report.setRowCount(rows);
    refresh();
}

void ReportView::setColCount(int cols)
{
    m_report.setColCount(cols);
    refresh();
}

void ReportView::SetCellText(int row, int col, const QString& text)
{
    m_report.SetCellText(row, col, text);
    // Text does not change the size of the sheet, so fit() is left out. Qt merges pending updates,
    // so filling many cells in a row does not paint for each one.
    m_sheet->update();
}

void ReportView::SetFieldAlign(int col, int value)
{
    m_report.SetFieldAlign(col, value);
    m_sheet->update();
}

void ReportView::DeleteRow(int start, int count)
{
    m_report.DeleteRow(start, count);
    refresh();
}

bool ReportView::SetGridTitleCellCaption(const QString& name, const QString& caption)
{
    const bool found = m_report.SetGridTitleCellCaption(name, caption);
    m_sheet->update();
    return found;
}

void ReportView::PrintGrid(bool preview, bool printSetup)
{
    const PageSetup page = ReportRenderer::pageSetup(m_report.layout());
    // The preview can paint again while its window is open; the copy keeps its pages the same even
    // if the report changes meanwhile.
    const Report snapshot = m_report;
    auto paint = [snapshot](QPrinter* printer) { ReportRenderer::print(snapshot, printer); };
    // `preview` wins when both flags are set.
    if (preview) {
        Printing::preview(page, paint, window());
    } else if (printSetup) {
        Printing::print(page, paint, window());
    } else {
        auto printer = Printing::service().makePrinter(page);
        Printing::service().printDocument(*printer, paint);
    }
}

bool ReportView::printToPdf(const QString& file) const
{
    const Report snapshot = m_report;
    // A reference is enough here, as toPdf() has finished painting when it returns.
    return Printing::toPdf(file, ReportRenderer::pageSetup(m_report.layout()),
                           [&snapshot](QPrinter* printer) { ReportRenderer::print(snapshot, printer); });
}
