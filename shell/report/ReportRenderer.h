#pragma once
// The one drawing of a report, used by the on-screen report grid, the print
// preview, the printer and PDF files alike. Layout units are pixels of the
// 96-dpi design screen (ReportLayout::kUnitMm); a printer page is drawn
// scaled to its resolution.
#include "Printing.h"
#include "ReportLayout.h"
#include <QFont>
#include <QSize>

class QPainter;
class QPrinter;

namespace ReportRenderer {
// The font of a cell: "宋体" and the other faces of the layouts fall back to
// the installed Chinese fonts.
QFont font(const ReportFont& f);
// Paper, orientation and margins of the layout.
PageSetup pageSetup(const ReportLayout& layout);
// The whole report as one sheet (head, every body row, foot), in layout units.
QSize sheetSize(const Report& report);
void paintSheet(QPainter& p, const Report& report);
// The report on the printer, page by page: the head on every page, as many
// body rows as fit, the foot after the last row.
void print(const Report& report, QPrinter* printer);
}
