#pragma once
// The bill face: the invoice as the operator sees it, 51 labels fp(0)..fp(50)
// laid over a picture of the pre-printed invoice form and filled from one
// bill line (yh_dbfp, or a yearly copy of it). The single-customer result
// and the collection windows share it, and the invoicing windows print it
// (PrintBillFace) at the positions of their print layout.
//
// A window holds its bill list in a Recordset (all columns of the line, in
// table order), its face and its browse buttons:
//
//   typeBillFields(list);                    // amounts read as amounts, any bill table
//   FillBillFace(*face, list, nav);          // after every move of the list
//   browse(list, Browse::Next); FillBillFace(...);
#include "BillLine.h"
#include <QDate>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class Recordset;

class BillFace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabels = 51;
    // Calculation: the single-customer result (zeros "0" hidden, amounts
    // plain). Collection: the invoicing windows (amounts with two decimals,
    // "0" and "0.00" hidden, "起止:" before the dates).
    enum class Variant { Calculation, Collection };
    explicit BillFace(Variant variant = Variant::Calculation, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    QLabel* label(int i) const { return m_labels.value(i); }
    QString caption(int i) const;
    // Whether fp(i) shows on the face (a hidden label keeps its caption).
    bool shown(int i) const;

    // The captions of the current line, before the zeros are hidden.
    void setCaptions(const QStringList& captions);
    // Every caption empty, every label shown (an empty list).
    void clear();
    // What is printed: the caption of every label the face shows, empty for
    // the hidden ones (print labels fp11).
    QStringList printTexts() const;
    // The same for captions not shown on a face (no widget: any thread).
    static QStringList printTextsOf(const QStringList& captions, Variant variant);
    // A label's box on the picture, in millimetres from its top-left corner.
    static QRectF labelRectMm(Variant variant, int i);
    // The picture's size in millimetres.
    static QSizeF pictureSizeMm() { return {161.13, 97.63}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Variant m_variant;
    QList<QLabel*> m_labels;
};

// The face inside a window: shown whole where the window has room for it,
// scrolled where the window is smaller (a main window on a small screen),
// so that the window's buttons keep their places beside it.
class BillFaceArea : public QScrollArea {
    Q_OBJECT
public:
    explicit BillFaceArea(BillFace* face, QWidget* parent = nullptr);
    BillFace* face() const { return m_face; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    BillFace* m_face;
};

// The captions of one bill line as the face writes them; `operatorName`
// and `today` fill fp(49) and fp(50). With a late fee (the collection
// windows over past periods) the total and its capitals include it, and a
// fee above 0 shows as "违约金" in the fifth item row.
QStringList billFaceCaptions(const BillLine& line, BillFace::Variant variant, const QString& operatorName,
                             const QDate& today, std::optional<Decimal> lateFee = std::nullopt);
// The same for the current record of a bill list.
QStringList billFaceCaptions(const Recordset& list, BillFace::Variant variant, const QString& operatorName,
                             const QDate& today);
// The current record of a bill list (any table with the bill line's columns) as a line.
BillLine billLineOf(const Recordset& list);

// Make the amount and energy columns of a bill list read as amounts, for
// any table with the bill line's columns (the yearly copies included).
void typeBillFields(Recordset& list);

// The four browse buttons of a face window, and its print button if any.
struct BillNavButtons {
    QPushButton* first = nullptr;    // cmdfirst 第一张
    QPushButton* previous = nullptr; // cmdup 前一张
    QPushButton* next = nullptr;     // cmddown 后一张
    QPushButton* last = nullptr;     // cmdlast 最后一张
    QPushButton* print = nullptr;    // 打印: enabled while the list has a line
};
// Makes the four browse buttons (named and captioned) as children of `parent`.
BillNavButtons makeBillNavButtons(QWidget* parent);

// The four browse buttons two by two in their frame (浏览发票), each as
// narrow as its caption allows: the column beside the face leaves the face
// its width in a main window of 800×600.
void layOutBillNavButtons(QGroupBox* frame, const BillNavButtons& nav);

// Enables the browse buttons by where the current line stands: none on an
// empty list, first/previous unless on the first line, next/last unless on
// the last line. The print button follows the list's emptiness.
void UpdateNavButtons(const Recordset& list, const BillNavButtons& nav);

// UpdateNavButtons, then the face from the current line (blank on an empty
// list); the operator and the date from the session and the clock.
void FillBillFace(BillFace& face, const Recordset& list, const BillNavButtons& nav);

// One press of a browse button. A list standing outside its lines does not
// move and says "已到记录头！" (first, previous) or "已到记录未！" (next, last).
enum class Browse { First, Previous, Next, Last };
void browse(Recordset& list, Browse where);
// Wires the four buttons: browse, then FillBillFace.
void connectBillNavButtons(BillFace& face, Recordset& list, const BillNavButtons& nav);

// ------------------------------------------------------------------ printing
// Where each print label is printed on the pre-printed form, in millimetres
// from the top-left corner of the printable area: the current-period
// invoice, the arrears invoice and the reprint (the last two 3 mm further
// right, each with its own small corrections).
enum class InvoiceLayout { CurrentPeriod, Arrears, Reprint };
QList<QPointF> invoicePrintPositions(InvoiceLayout layout);

// Draws one face: every non-empty text at its print position (the text's
// top-left corner), font 宋体 9 pt. The caller's painter is on the printer.
void PrintBillFace(QPainter& painter, const QStringList& texts, InvoiceLayout layout);

// One print job of invoices on the printer service, without a dialog. The
// invoices are recorded (and committed) before their job starts: the job
// runs with no transaction open, so that no other workstation ever waits for
// a printer, and every page shows a line as it was recorded. An invoice
// whose page did not come out is then taken back by its caller.
//
// When the printer refuses a page (the job could not start, a page was
// refused, the printer failed, or the job could not be handed to the
// spooler), the job ends there:
enum class RefusedPage {
    KeepTaken, // the pages before it stay printed (a customer's invoices)
    Abandon,   // the job is given up whole (a district's print run)
};
// Prints pages[i] as page i. Returns how many pages came out, from the
// first: all of them, those before the refused page (KeepTaken), or none.
// The caller checks for a printer first.
int printInvoiceFaces(InvoiceLayout layout, const QList<QStringList>& pages, RefusedPage refused);
