#pragma once
// The printer service: the one place that knows which printer the program
// prints on. Report windows, receipts, invoices and cards all print through
// it; tests put a PDF printer in its place so that every printing window
// runs headless.
//
//   if (!PrinterCheck()) return;               // "请安装打印机程序" when there is no printer
//   Printing::print(page, paint, this);        // printer dialog, then paint every page
//   Printing::preview(page, paint, this);      // print preview window
//   Printing::toPdf(file, page, paint);        // a PDF file, no printer needed
//
// `paint` draws the whole document on the printer it is given (it calls
// QPrinter::newPage() between pages).
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

struct PageSetup {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};
};

using PaintDocument = std::function<void(QPrinter* printer)>;

class PrinterService {
public:
    virtual ~PrinterService() = default;
    // Whether the system has at least one printer.
    virtual bool hasPrinter();
    // A printer for this page, on the default printer.
    virtual std::unique_ptr<QPrinter> makePrinter(const PageSetup& page);
    // The printer dialog; false when the user cancels.
    virtual bool choosePrinter(QPrinter& printer, QWidget* parent);
    // The print preview window over `paint`.
    virtual void showPreview(QPrinter& printer, const PaintDocument& paint, QWidget* parent);
    // Paint the document on the printer (after the dialog).
    virtual void printDocument(QPrinter& printer, const PaintDocument& paint);
    // The next page of a job under way; false when the printer refused it.
    virtual bool newPage(QPrinter& printer);
    // Ends a job under way (`painter` is active on `printer`): its pages go
    // to the spooler. False when the printer failed.
    virtual bool endDocument(QPainter& painter, QPrinter& printer);
    // Gives up a job under way: the printer is asked to cancel it, so that
    // nothing of it is printed. (A printer that took pages already may have
    // printed them: a job whose pages all depend on each other is drawn only
    // once nothing can stop it but the printer.)
    virtual void abandonDocument(QPainter& painter, QPrinter& printer);
};

// A printer that writes PDF files and asks nothing: every preview and every
// print is written to the next file in `folder` (preview-1.pdf, print-2.pdf …).
class PdfPrinterService : public PrinterService {
public:
    explicit PdfPrinterService(const QString& folder, bool printerInstalled = true);
    bool printerInstalled;
    QStringList files;        // written files, in order
    QStringList abandoned;    // files of jobs given up (removed)
    int previews = 0;
    int prints = 0;
    int dialogs = 0;
    bool cancelDialog = false; // answer the printer dialog with Cancel

    bool hasPrinter() override { return printerInstalled; }
    std::unique_ptr<QPrinter> makePrinter(const PageSetup& page) override;
    bool choosePrinter(QPrinter& printer, QWidget* parent) override;
    void showPreview(QPrinter& printer, const PaintDocument& paint, QWidget* parent) override;
    void printDocument(QPrinter& printer, const PaintDocument& paint) override;
    void abandonDocument(QPainter& painter, QPrinter& printer) override;

private:
    QString nextFile(const QString& kind);
    QString m_folder;
};

namespace Printing {
PrinterService& service();
// nullptr restores the system's printers.
void setService(PrinterService* s);

// Printer dialog, then print; false when cancelled.
bool print(const PageSetup& page, const PaintDocument& paint, QWidget* parent = nullptr);
void preview(const PageSetup& page, const PaintDocument& paint, QWidget* parent = nullptr);
// Write a PDF file without asking; false when the file cannot be written.
bool toPdf(const QString& file, const PageSetup& page, const PaintDocument& paint);
}

// Before printing: when no printer is installed, say so ("请安装打印机程序",
// or the caller's own sentence) and give false.
bool PrinterCheck(const QString& message = QStringLiteral("请安装打印机程序"));
