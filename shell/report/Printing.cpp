/*
 * Prepares printers and decides whether, and how often, a document's paint callback runs on them;
 * the callback itself does all the drawing. The procedures in Printing ask service() for a printer
 * and hand that same printer on to the dialog, the preview or the painting. The service can be
 * swapped for the PDF variant, which overrides the steps that would open a window and keeps
 * counters and file lists of what was asked of it. toPdf() stands apart: it builds its own PDF
 * printer and never consults the service.
 */
#include "Printing.h"
#include "Prompt.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
PrinterService& systemService()
{
    static PrinterService s;
    return s;
}
// Not owned: whoever calls setService() keeps the object alive until another one, or nullptr,
// takes its place.
PrinterService* g_service = nullptr;

void applyPage(QPrinter& printer, const PageSetup& page)
{
    // Size, orientation and margins go in as one layout, so the margins are measured against the
    // new paper and not the previous one.
    printer.setPageLayout(QPageLayout(page.size, page.orientation, page.marginsMm, QPageLayout::Millimeter));
}
} // namespace

bool PrinterService::hasPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

std::unique_ptr<QPrinter> PrinterService::makePrinter(const PageSetup& page)
{
    // HighResolution means device pixels far smaller than screen pixels: the paint callback has to
    // scale by the printer's resolution.
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    applyPage(*p, page);
    return p;
}

bool PrinterService::choosePrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void PrinterService::showPreview(QPrinter& printer, const PaintDocument& paint, QWidget* parent)
{
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // The dialog asks for its pages again when, for example, the user turns the paper, so `paint`
    // must be repeatable. Capturing it by reference holds because exec() returns only once the
    // dialog is closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(p); });
    dialog.exec();
}

void PrinterService::printDocument(QPrinter& printer, const PaintDocument& paint) { paint(&printer); }

bool PrinterService::newPage(QPrinter& printer) { return printer.newPage(); }

bool PrinterService::endDocument(QPainter& painter, QPrinter& printer)
{
    // The painter ends first, since that sends the last of the job; only then does the printer's
    // state tell whether the whole job went through.
    const bool ended = painter.end();
    return ended && printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

void PrinterService::abandonDocument(QPainter& painter, QPrinter& printer)
{
    // The job is cancelled with the printer; the painter then has nothing left to send.
    printer.abort();
    if (painter.isActive()) painter.end();
}

// ---------------------------------------------------------------- PDF printer

PdfPrinterService::PdfPrinterService(const QString& folder, bool installed)
    : printerInstalled(installed), m_folder(folder)
{
}

QString PdfPrinterService::nextFile(const QString& kind)
{
    // One number runs across both kinds: after preview-1.pdf the first print becomes print-2.pdf.
    // Abandoned files stay in `files`, so their numbers are not used again.
    const QString f = QDir(m_folder).filePath(QStringLiteral("%1-%2.pdf").arg(kind).arg(files.size() + 1));
    files << f;
    return f;
}

std::unique_ptr<QPrinter> PdfPrinterService::makePrinter(const PageSetup& page)
{
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    applyPage(*p, page);
    return p;
}

bool PdfPrinterService::choosePrinter(QPrinter&, QWidget*)
{
    ++dialogs;
    return !cancelDialog;
}

void PdfPrinterService::showPreview(QPrinter& printer, const PaintDocument& paint, QWidget*)
{
    ++previews;
    // The name must be set before painting, because the printer opens its output when a painter
    // begins on it.
    printer.setOutputFileName(nextFile(QStringLiteral("preview")));
    paint(&printer);
}

void PdfPrinterService::printDocument(QPrinter& printer, const PaintDocument& paint)
{
    ++prints;
    printer.setOutputFileName(nextFile(QStringLiteral("print")));
    paint(&printer);
}

void PdfPrinterService::abandonDocument(QPainter& painter, QPrinter& printer)
{
    // A PDF job is given up by not keeping its file.
    const QString file = printer.outputFileName();
    // The base class ends the painter first, so the file is no longer being written when it is
    // removed.
    PrinterService::abandonDocument(painter, printer);
    QFile::remove(file);
    abandoned << file;
}

// ---------------------------------------------------------------- the procedures

namespace Printing {
PrinterService& service() { return g_service ? *g_service : systemService(); }
void setService(PrinterService* s) { g_service = s; }

bool print(const PageSetup& page, const PaintDocument& paint, QWidget* parent)
{
    auto printer = service().makePrinter(page);
    // A cancelled dialog returns before `paint` has run at all.
    if (!service().choosePrinter(*printer, parent)) return false;
    service().printDocument(*printer, paint);
    return true;
}

void preview(const PageSetup& page, const PaintDocument& paint, QWidget* parent)
{
    auto printer = service().makePrinter(page);
    service().showPreview(*printer, paint, parent);
}

bool toPdf(const QString& file, const PageSetup& page, const PaintDocument& paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    applyPage(printer, page);
    paint(&printer);
    return QFileInfo::exists(file);
}
} // namespace Printing

bool PrinterCheck(const QString& message)
{
    if (Printing::service().hasPrinter()) return true;
    Prompt::show(message, QStringLiteral("提示"), Prompt::Icon::Information);
    return false;
}
