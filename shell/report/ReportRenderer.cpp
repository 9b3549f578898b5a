/*
 * Draws a report in layout units with one set of helpers, either as a single tall sheet or as
 * printer pages scaled to the device. Head, body rows and foot are stacked downwards, and each
 * helper is told where its part begins. sheetSize() and paintSheet() add up the same heights, so a
 * change to the stacking must be made in both. print() has its own stacking, because it splits the
 * rows into pages and may move the foot to a further page.
 */
#include "ReportRenderer.h"
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace {
// Colours are packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor rgb(quint32 c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

constexpr int kPadding = 3; // layout units between a cell's edge and its text

int qtAlignment(int format)
{
    int a = 0;
    // The horizontal position is a two-bit value, so it is masked out and compared as a whole;
    // values without a case go left.
    switch (format & 0x03) {
    case CellFormat::Centre: a |= Qt::AlignHCenter; break;
    case CellFormat::Right: a |= Qt::AlignRight; break;
    default: a |= Qt::AlignLeft; break;
    }
    if (format & CellFormat::VCentre) a |= Qt::AlignVCenter;
    else if (format & CellFormat::Bottom) a |= Qt::AlignBottom;
    else a |= Qt::AlignTop;
    // Text wraps only with WordBreak set and SingleLine clear; with both set it stays on one line.
    if (!(format & CellFormat::SingleLine) && (format & CellFormat::WordBreak)) a |= Qt::TextWordWrap;
    return a;
}

void drawCell(QPainter& p, const ReportCell& c, int dy)
{
    const QRectF r(c.rect.left(), c.rect.top() + dy, c.rect.width(), c.rect.height());
    // White counts as no background: nothing is filled, and what lies beneath stays visible.
    if (c.background != 0xFFFFFF) p.fillRect(r, rgb(c.background));
    if (!c.caption.isEmpty()) {
        p.setFont(ReportRenderer::font(c.font));
        p.setPen(rgb(c.textColour));
        p.drawText(r.adjusted(kPadding, 0, -kPadding, 0), qtAlignment(c.format), c.caption);
    }
    const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
    // The order is fixed by the indexes of `lines` and `lineColours`: bottom, top, right, left,
    // then the diagonals rising and falling to the right.
    const QLineF edges[6] = {{bl, br}, {tl, tr}, {tr, br}, {tl, bl}, {bl, tr}, {tl, br}};
    for (int e = 0; e < 6; ++e) {
        if (c.lines[e] <= 0) continue;
        QPen pen(rgb(c.lineColours[e]));
        pen.setWidthF(c.lines[e]);
        // Square caps reach half a pen width past the ends, so thick borders close at the corners.
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(edges[e]);
    }
}

void drawArea(QPainter& p, const ReportArea& a, int dy)
{
    for (const ReportCell& c : a.cells) drawCell(p, c, dy);
}

// `first` counts report rows, while `top` is a position on the page. With top 100 and rows 20
// high, the third row drawn lies at 140, whatever `first` is.
void drawRows(QPainter& p, const Report& report, int first, int count, int top)
{
    const ReportLayout& l = report.layout();
    p.setFont(ReportRenderer::font(l.bodyFont));
    QPen grid(Qt::black);
    grid.setWidthF(1);
    for (int r = 0; r < count; ++r) {
        int x = l.bodyLeft();
        const int y = top + r * l.rowHeight;
        for (int c = 0; c < report.ColCount(); ++c) {
            const int w = report.columnWidth(c);
            const QRectF cell(x, y, w, l.rowHeight);
            p.setPen(grid);
            p.drawRect(cell);
            int align = Qt::AlignVCenter;
            switch (report.fieldAlign(c)) {
            case 2: align |= Qt::AlignHCenter; break;
            case 3: align |= Qt::AlignRight; break;
            default: align |= Qt::AlignLeft; break;
            }
            p.drawText(cell.adjusted(kPadding, 0, -kPadding, 0), align, report.cellText(first + r, c));
            x += w;
        }
    }
}

int widthOf(const Report& report)
{
    const ReportLayout& l = report.layout();
    int w = l.bodyLeft();
    for (int c = 0; c < report.ColCount(); ++c) w += report.columnWidth(c);
    // Without rows no column is drawn, so only the head and foot cells decide the width.
    if (report.RowCount() == 0) w = 0;
    for (const ReportArea* a : {&l.head, &l.foot})
        for (const ReportCell& c : a->cells) w = std::max(w, c.rect.right() + 1);
    return w;
}
} // namespace

namespace ReportRenderer {

QFont font(const ReportFont& f)
{
    QFont font;
    font.setFamilies({f.face, QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("AR PL UMing CN")});
    // The height's sign is dropped and a pixel size must be positive: -16 gives 16, and 0 gives 1.
    font.setPixelSize(std::max(1, std::abs(f.height)));
    font.setWeight(f.weight >= 600 ? QFont::Bold : QFont::Normal);
    return font;
}

PageSetup pageSetup(const ReportLayout& l)
{
    PageSetup s;
    // Codes other than 9 and 8 take their measurements from the layout; ExactMatch keeps Qt from
    // replacing them with a standard size that is nearly the same.
    s.size = l.paper == 9 ? QPageSize(QPageSize::A4)
           : l.paper == 8 ? QPageSize(QPageSize::A3)
                          : QPageSize(ReportLayout::paperSizeMm(l.paper), QPageSize::Millimeter,
                                      QStringLiteral("Paper %1").arg(l.paper), QPageSize::ExactMatch);
    s.orientation = l.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Layout margins are tenths of a millimetre: 100 becomes 10 mm.
    s.marginsMm = QMarginsF(l.margins[0] / 10.0, l.margins[1] / 10.0, l.margins[2] / 10.0, l.margins[3] / 10.0);
    return s;
}

QSize sheetSize(const Report& report)
{
    const ReportLayout& l = report.layout();
    return {widthOf(report), l.head.height + report.RowCount() * l.rowHeight + l.foot.height};
}

void paintSheet(QPainter& p, const Report& report)
{
    const ReportLayout& l = report.layout();
    // The painter belongs to the caller, so its font, pen and hints are put back afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    drawArea(p, l.head, 0);
    drawRows(p, report, 0, report.RowCount(), l.head.height);
    drawArea(p, l.foot, l.head.height + report.RowCount() * l.rowHeight);
    p.restore();
}

void print(const Report& report, QPrinter* printer)
{
    const ReportLayout& l = report.layout();
    QPainter p;
    if (!p.begin(printer)) return;
    // Layout units are 1/96 inch: at 1200 dpi the scale is 12.5, and a printable height of 14000
    // device pixels is 1120 units.
    const double scale = printer->resolution() / 96.0;
    p.scale(scale, scale);
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int pageHeight = std::max(1, int(page.height() / scale));
    // Only the head is taken off here, not the foot: page 1000, head 100 and rows of 20 give 45
    // rows. At least one row is taken, so the loop advances even when the head fills the page.
    const int perPage = std::max(1, (pageHeight - l.head.height) / std::max(1, l.rowHeight));

    int row = 0;
    bool first = true;
    // The body runs at least once, so a report without rows still prints its head and foot.
    do {
        if (!first) printer->newPage();
        first = false;
        drawArea(p, l.head, 0);
        // The last page takes what is left: 100 rows at 45 a page go out as 45, 45 and 10.
        const int count = std::min(perPage, report.RowCount() - row);
        drawRows(p, report, row, count, l.head.height);
        row += count;
        if (row >= report.RowCount() && !l.foot.cells.isEmpty()) {
            int top = l.head.height + count * l.rowHeight;
            // After 45 rows of 20 below a head of 100, the foot would begin at 1000 and run off a
            // page of 1000, so it starts a further page at the top. With no rows on the page it
            // stays below the head.
            if (top + l.foot.height > pageHeight && count > 0) {
                printer->newPage();
                top = 0;
            }
            drawArea(p, l.foot, top);
        }
    } while (row < report.RowCount());
    p.end();
}

} // namespace ReportRenderer
