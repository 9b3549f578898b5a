/*
 * Shows a bill line as an invoice on screen and prints the same texts on paper. A bill row becomes
 * a list of captions indexed by label number; the face puts them into its labels, and the print
 * code draws them at positions with the same numbering. That numbering ties the label boxes, the
 * captions and the print positions together, so a change to one needs the others changed too.
 * Browsing moves the record set first, then refills the face and the navigation buttons from the
 * row it stands on. The ruled form is painted on screen only; printing sends just the texts.
 */
#include "BillFace.h"
#include "BillingTables.h"
#include "CapitalsShown.h"
#include "Clock.h"
#include "Decimal.h"
#include "Printing.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Schema.h"
#include "Session.h"
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>

namespace {

// Millimetres to pixels of the 96-dpi screen the face is drawn for.
constexpr double kPxPerMm = 96.0 / 25.4;
// Adding 0.5 before the cut rounds to the nearest pixel, for sizes of zero or more only: 12.70 mm
// gives 48, 2.91 mm gives 11.
int px(double mm) { return int(mm * kPxPerMm + 0.5); }

// The label boxes of the face: left, top, width, height in mm, alignment.
struct Box {
    double left, top, width, height;
    Qt::Alignment align;
};
constexpr Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment R = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment C = Qt::AlignHCenter | Qt::AlignVCenter;

// The reading table and the item rows share their columns.
const double kReadingX[6] = {12.70, 35.98, 59.27, 82.55, 103.72, 129.12};
const double kReadingW[6] = {21.96, 21.43, 19.31, 19.84, 23.02, 21.96};
const double kReadingTop[3] = {30.99, 36.79, 42.40};
const double kItemX[4] = {12.70, 35.98, 59.27, 82.55};
const double kItemW[4] = {20.90, 20.90, 19.31, 19.31};
// The labels of item rows 1..5 (name, quantity, price, amount).
const int kItemRow[5][4] = {{23, 24, 25, 26}, {28, 29, 30, 31}, {32, 33, 34, 35}, {36, 37, 38, 39}, {41, 42, 43, 44}};
const double kItemTop[5] = {53.55, 59.00, 64.56, 70.11, 75.67};
// Tops of the name column alone. They differ from kItemTop in rows 3 and 5 by about a tenth of a
// millimetre, which px() rounds away (64.49 and 64.56 both give 244), so on screen a row stays
// level; labelRectMm still reports the difference.
const double kItemFirstTop[5] = {53.55, 59.00, 64.49, 70.11, 75.79};

// Boxes by label number: 0 to 4 are the heading, 5 to 22 the three reading rows of six, 23 to 44
// the item rows except 27 and 40, and 45 to 50 the sums and the foot. The item numbers have gaps
// there, which is why they come from kItemRow and not from a formula.
QList<Box> faceBoxes(BillFace::Variant v)
{
    QList<Box> b(BillFace::kLabels);
    const bool collection = v == BillFace::Variant::Collection;
    b[0] = {21.17, 15.29, collection ? 34.13 : 25.66, 3.70, L};
    b[1] = {67.73, 15.29, 27.78, 3.70, L};
    b[2] = {21.17, 21.17, 32.01, 3.44, L};
    b[3] = {67.73, 21.17, 26.19, 3.44, L};
    b[4] = {110.07, 21.17, 40.48, 3.44, L};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) b[5 + 6 * r + c] = {kReadingX[c], kReadingTop[r], kReadingW[c], 5.03, R};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            b[kItemRow[r][c]] = {kItemX[c], c == 0 ? kItemFirstTop[r] : kItemTop[r], kItemW[c], 5.03, c == 0 ? L : R};
    b[27] = {107.95, 55.03, collection ? 36.25 : 42.60, 10.85, L};
    b[40] = {131.23, 70.11, 17.20, 5.03, C};
    b[45] = collection ? Box{131.23, 75.67, 17.20, 4.99, C} : Box{131.23, 76.20, 17.20, 2.91, C};
    b[46] = {48.68, 82.55, 51.06, 2.91, L};
    b[47] = {112.18, 82.55, 36.25, 2.91, L};
    b[48] = {25.40, 87.31, 17.20, 5.03, L};
    b[49] = {80.43, 87.31, 17.20, 5.03, L};
    b[50] = {101.60, 87.31, 42.60, 5.03, R};
    return b;
}

} // namespace

// ------------------------------------------------------------------ the face

BillFace::BillFace(Variant variant, QWidget* parent) : QWidget(parent), m_variant(variant)
{
    setObjectName(QStringLiteral("Picture1"));
    const QSizeF size = pictureSizeMm();
    setFixedSize(px(size.width()), px(size.height()));
    QFont f = font();
    f.setPointSizeF(9);
    const QList<Box> boxes = faceBoxes(variant);
    for (int i = 0; i < kLabels; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("fp%1").arg(i));
        l->setFont(f);
        const Box& b = boxes[i];
        // At least 12 pixels high, so the flattest boxes gain a little: 2.91 mm would be 11
        // pixels.
        l->setGeometry(px(b.left), px(b.top), px(b.width), std::max(px(b.height), 12));
        l->setAlignment(b.align);
        if (i == 27) l->setWordWrap(true);
        // Appended in number order, so that a label's index in m_labels is its number; the other
        // methods rely on this.
        m_labels << l;
    }
}

// The scroll area takes ownership of the face through setWidget. The face keeps its fixed size,
// since the millimetre layout does not stretch; a smaller window scrolls instead.
BillFaceArea::BillFaceArea(BillFace* face, QWidget* parent) : QScrollArea(parent), m_face(face)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidget(face);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize BillFaceArea::sizeHint() const
{
    // The whole face (a scroll area's own hint stops short of it).
    const QMargins m = contentsMargins();
    return m_face->size().grownBy(m);
}

QSize BillFaceArea::minimumSizeHint() const
{
    // About a third of the face in each direction, with its scroll bars.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(m_face->width() / 3 + bar, m_face->height() / 3 + bar);
}

// A number out of range finds a null label and gives an empty text.
QString BillFace::caption(int i) const { return m_labels.value(i) ? m_labels[i]->text() : QString(); }

// Asks isHidden and not isVisible, because isVisible is also false for each label while the window
// itself is not on screen.
bool BillFace::shown(int i) const { return m_labels.value(i) && !m_labels[i]->isHidden(); }

namespace {
// A zero the face hides.
bool hiddenZero(const QString& caption, BillFace::Variant variant)
{
    // Compares the text, whichever label it is for. "0.00" counts only for Collection, whose
    // amounts are written with two decimals; an empty caption is no zero, so its label stays
    // visible but blank.
    return caption == u"0" || (variant == BillFace::Variant::Collection && caption == u"0.00");
}
}

// Sets the text and the visibility of every label each time, so nothing of the previous bill
// remains: a caption missing from a short list becomes empty, and a label hidden for an earlier
// zero comes back.
void BillFace::setCaptions(const QStringList& captions)
{
    for (int i = 0; i < kLabels; ++i) {
        const QString c = captions.value(i);
        m_labels[i]->setText(c);
        m_labels[i]->setVisible(!hiddenZero(c, m_variant));
    }
}

// Gives the texts that setCaptions followed by printTexts would give, without needing a face.
// Hidden zeros become empty strings and are not left out, because the position in the list is the
// label number.
QStringList BillFace::printTextsOf(const QStringList& captions, Variant variant)
{
    QStringList out;
    out.reserve(kLabels);
    for (int i = 0; i < kLabels; ++i) {
        const QString c = captions.value(i);
        out << (hiddenZero(c, variant) ? QString() : c);
    }
    return out;
}

// Shows the labels again as well, since the last bill's zeros may have hidden some.
void BillFace::clear()
{
    for (QLabel* l : m_labels) {
        l->clear();
        l->setVisible(true);
    }
}

QStringList BillFace::printTexts() const
{
    QStringList out;
    for (QLabel* l : m_labels) out << (l->isHidden() ? QString() : l->text());
    return out;
}

// In millimetres, before px() rounds and before the 12-pixel minimum height; a number out of range
// gives an empty rectangle at the origin.
QRectF BillFace::labelRectMm(Variant variant, int i)
{
    const Box b = faceBoxes(variant).value(i);
    return {b.left, b.top, b.width, b.height};
}

void BillFace::paintEvent(QPaintEvent*)
{
    // The pre-printed form: its frame, the reading table and the item rows.
    QPainter p(this);
    p.fillRect(rect(), QColor(0xfb, 0xf7, 0xe8));
    p.setPen(QColor(0x3b, 0x7a, 0x57));
    // One pixel smaller each way, because drawRect with a thin pen draws its right and bottom
    // edges just past the given size and they would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont title = font();
    title.setPointSize(13);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, px(3), width(), px(8)), Qt::AlignCenter, QStringLiteral("电 费 发 票"));
    QFont small = font();
    small.setPointSizeF(7.5);
    p.setFont(small);
    auto caption = [&](double x, double y, double w, const QString& t) {
        p.drawText(QRectF(px(x), px(y), px(w), px(3.7)), Qt::AlignLeft | Qt::AlignVCenter, t);
    };
    caption(3, 15.29, 18, QStringLiteral("户名"));
    caption(50, 15.29, 17, QStringLiteral("户号"));
    caption(3, 21.17, 18, QStringLiteral("地址"));
    caption(50, 21.17, 17, QStringLiteral("账号"));
    caption(96, 21.17, 14, QStringLiteral("开户行"));
    const QStringList heads{"上期抄见", "本期抄见", "差数", "倍率", "合计电量", "加减电量"};
    for (int c = 0; c < 6; ++c) {
        p.drawRect(QRectF(px(kReadingX[c]), px(26.5), px(kReadingW[c]), px(4.3)));
        p.drawText(QRectF(px(kReadingX[c]), px(26.5), px(kReadingW[c]), px(4.3)), Qt::AlignCenter, heads[c]);
        for (int r = 0; r < 3; ++r)
            p.drawRect(QRectF(px(kReadingX[c]), px(kReadingTop[r]), px(kReadingW[c]), px(5.03)));
    }
    const QStringList itemHeads{"项目", "电量", "单价", "金额"};
    for (int c = 0; c < 4; ++c) {
        p.drawText(QRectF(px(kItemX[c]), px(49.0), px(kItemW[c]), px(4.3)), Qt::AlignCenter, itemHeads[c]);
        for (int r = 0; r < 5; ++r) p.drawRect(QRectF(px(kItemX[c]), px(kItemTop[r]), px(kItemW[c]), px(5.03)));
    }
    caption(108, 70.11, 23, QStringLiteral("累计欠费"));
    caption(108, 76.0, 23, QStringLiteral("本月欠费"));
    caption(12.7, 82.55, 36, QStringLiteral("合计金额(大写)"));
    caption(102, 82.55, 10, QStringLiteral("¥"));
    caption(12.7, 87.31, 12, QStringLiteral("抄表员"));
    caption(62, 87.31, 18, QStringLiteral("收款员"));
}

// ------------------------------------------------------------------ filling

QStringList billFaceCaptions(const BillLine& line, BillFace::Variant variant, const QString& operatorName,
                             const QDate& today, std::optional<Decimal> lateFee)
{
    const bool collection = variant == BillFace::Variant::Collection;
    // Starts as empty strings, so labels not set below, such as the second and third reading rows
    // (11 to 22), show and print nothing.
    QStringList c(BillFace::kLabels);
    // The two decimals for Collection go together with hiddenZero, which recognises "0.00" for
    // that variant.
    auto amount = [&](Decimal v) { return collection ? v.toFixed(2) : v.toString(); };
    c[0] = line.customerName;
    c[1] = line.meter;
    c[2] = line.address;
    c[3] = line.account;
    c[4] = line.bank;
    c[5] = line.previous.toString();
    c[6] = line.current.toString();
    c[7] = line.difference.toString();
    c[8] = line.multiplier.toString();
    c[9] = line.energy.toString();
    c[10] = line.adjustment.toString();
    for (int slot = 0; slot < 5; ++slot) {
        const BillItem& item = line.items[slot];
        c[kItemRow[slot][0]] = item.name;
        c[kItemRow[slot][1]] = item.quantity.toString();
        c[kItemRow[slot][2]] = item.price.toString();
        c[kItemRow[slot][3]] = amount(item.amount);
    }
    c[27] = (collection ? QStringLiteral("起止:") : QStringLiteral("电费起止日期")) + line.fromDate + QStringLiteral("至")
            + line.toDate;
    c[40] = amount(line.arrears);
    c[45] = amount(line.monthArrears);
    c[46] = capitalsShown(line.total);
    c[47] = amount(line.total);
    // A fee, even zero, rewrites the total in figures and in capitals, always with two decimals.
    // The fee is rounded before it is added, so the printed sum matches the printed fee: 100.00
    // and 1.50 give 101.50. Only a fee above zero takes over the name and amount of the fifth item
    // row; that row's quantity and price keep the item's values.
    if (lateFee) {
        const Decimal total = line.total + lateFee->round(2);
        c[46] = capitalsShown(total);
        c[47] = total.toFixed(2);
        if (*lateFee > Decimal()) {
            c[kItemRow[4][0]] = QStringLiteral("违约金");
            c[kItemRow[4][3]] = lateFee->toFixed(2);
        }
    }
    c[48] = line.reader;
    c[49] = operatorName;
    // Month and day are padded to two digits (3 becomes 03), which keeps the date's width constant
    // in its right-aligned label.
    c[50] = QStringLiteral(" %1    %2     %3")
                .arg(today.year(), 4, 10, QLatin1Char('0'))
                .arg(today.month(), 2, 10, QLatin1Char('0'))
                .arg(today.day(), 2, 10, QLatin1Char('0'));
    return c;
}

BillLine billLineOf(const Recordset& list)
{
    return BillLine::fromValues([&list](const QString& column) { return list.value(column); });
}

// Passes no late fee, so the total and the fifth item row appear as the row holds them.
QStringList billFaceCaptions(const Recordset& list, BillFace::Variant variant, const QString& operatorName,
                             const QDate& today)
{
    return billFaceCaptions(billLineOf(list), variant, operatorName, today);
}

// Takes the types by column name from the schema's bill line table; when the schema does not know
// the table, the list is left as it is.
void typeBillFields(Recordset& list)
{
    if (const Schema::Table* t = Schema::find(schema::BillLines::table()))
        for (const Schema::Column& col : t->columns) list.setFieldType(col.name, col.type);
}

// Auto-default is switched off so that Enter in a dialog does not press one of these buttons. The
// print button is not made here.
BillNavButtons makeBillNavButtons(QWidget* parent)
{
    auto make = [parent](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    BillNavButtons nav;
    nav.first = make("cmdfirst", QStringLiteral("第一张"));
    nav.previous = make("cmdup", QStringLiteral("前一张"));
    nav.next = make("cmddown", QStringLiteral("后一张"));
    nav.last = make("cmdlast", QStringLiteral("最后一张"));
    return nav;
}

// All four buttons must exist, and the frame should have no layout yet. They share the width of
// the last one, whose caption is the longest, and fill two rows: first and previous, then next and
// last.
void layOutBillNavButtons(QGroupBox* frame, const BillNavButtons& nav)
{
    const int width = frame->fontMetrics().horizontalAdvance(nav.last->text()) + 16;
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 2, 4, 4);
    grid->setSpacing(3);
    const QList<QPushButton*> buttons{nav.first, nav.previous, nav.next, nav.last};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setParent(frame);
        buttons[i]->setFixedWidth(width);
        grid->addWidget(buttons[i], i / 2, i % 2);
    }
}

// With three rows, position 0 disables first and previous, and position 2 or beyond disables next
// and last; with one row or none all four are off. Buttons that are null are passed over, so a
// window may lack some of them.
void UpdateNavButtons(const Recordset& list, const BillNavButtons& nav)
{
    const int n = list.recordCount();
    const int pos = list.position();
    const bool empty = n == 0;
    const bool atFirst = empty || pos <= 0;
    const bool atLast = empty || pos >= n - 1;
    for (QPushButton* b : {nav.first, nav.previous})
        if (b) b->setEnabled(!atFirst);
    for (QPushButton* b : {nav.next, nav.last})
        if (b) b->setEnabled(!atLast);
    if (nav.print) nav.print->setEnabled(!empty);
}

// The buttons are updated before the early return, so that an empty list disables them too. The
// operator and the date come from the session and the clock at the time of filling, not from the
// bill row.
void FillBillFace(BillFace& face, const Recordset& list, const BillNavButtons& nav)
{
    UpdateNavButtons(list, nav);
    if (list.recordCount() == 0 || list.eof()) {
        face.clear();
        return;
    }
    face.setCaptions(billFaceCaptions(list, face.variant(), session().OperatorName, Clock::today()));
}

// The message appears only when the list already stands outside its rows. Single steps are held
// within the rows: with 5 rows at position 4, Next gives min(4, 5) = 4 and stays on the last bill.
void browse(Recordset& list, Browse where)
{
    const bool backward = where == Browse::First || where == Browse::Previous;
    const bool outside = backward ? list.bof() : list.eof();
    if (outside) {
        Prompt::info(backward ? QStringLiteral("已到记录头！") : QStringLiteral("已到记录未！"));
        return;
    }
    switch (where) {
    case Browse::First: list.moveFirst(); break;
    case Browse::Previous: list.move(std::max(0, list.position() - 1)); break;
    case Browse::Next: list.move(std::min(list.recordCount() - 1, list.position() + 1)); break;
    case Browse::Last: list.moveLast(); break;
    }
}

// Call it once for a set of buttons; a second call would make each click move twice. The handlers
// end with the face but hold the list by reference, so the list must live as long as the face.
// They hold a copy of nav, so a print button put into nav after this call is not updated by their
// clicks.
void connectBillNavButtons(BillFace& face, Recordset& list, const BillNavButtons& nav)
{
    const std::pair<QPushButton*, Browse> buttons[] = {
        {nav.first, Browse::First}, {nav.previous, Browse::Previous}, {nav.next, Browse::Next}, {nav.last, Browse::Last}};
    for (const auto& [button, where] : buttons) {
        if (!button) continue;
        QObject::connect(button, &QPushButton::clicked, &face, [&face, &list, nav, where] {
            browse(list, where);
            FillBillFace(face, list, nav);
        });
    }
}

// ------------------------------------------------------------------ printing

QList<QPointF> invoicePrintPositions(InvoiceLayout layout)
{
    // Left edges and tops in millimetres for what differs between layouts; tops common to all of
    // them are written out below. The initialisers go by position, so a field added or moved here
    // must be added or moved in all three.
    struct Spec {
        double name[2], addr[3], yHead, yAddr;
        double read[6], yRead1[6], yRead2[6];
        double item[4];
        double range, arrears, capitals, total;
        double sign[3], ySign;
    };
    // The reading rows' tops differ by label; rows 3 and the item rows do not.
    const Spec current{{6.35, 48.68},
                       {6.35, 48.68, 97.37},
                       18.84,
                       23.08,
                       {0.00, 23.28, 46.57, 66.15, 87.84, 109.27},
                       {34.51, 34.51, 34.45, 34.51, 34.45, 34.45},
                       {39.50, 39.50, 39.48, 39.50, 39.48, 39.48},
                       {0.00, 23.28, 46.57, 66.15},
                       84.67,
                       107.95,
                       27.52,
                       91.02,
                       {12.70, 71.97, 97.37},
                       91.34};
    // Mostly the current layout moved 3 mm right (6.35 to 9.35, 84.67 to 87.67), but the reading
    // columns do not all follow that shift, so it cannot be reduced to an offset.
    const Spec arrears{{9.35, 51.68},
                       {9.35, 51.68, 100.37},
                       18.84,
                       23.07,
                       {5.12, 24.17, 47.45, 69.15, 90.84, 112.27},
                       {34.45, 34.50, 34.50, 34.50, 34.45, 34.45},
                       {39.48, 39.50, 39.50, 39.50, 39.48, 39.48},
                       {3.00, 24.17, 47.45, 69.15},
                       87.67,
                       110.95,
                       30.52,
                       94.02,
                       {15.70, 74.97, 100.37},
                       90.81};
    const Spec reprint{{9.35, 51.68},
                       {9.35, 51.68, 100.37},
                       18.84,
                       23.60,
                       {3.00, 26.28, 49.57, 71.26, 90.84, 112.27},
                       {34.51, 34.51, 34.45, 34.45, 34.45, 34.45},
                       {39.50, 39.50, 39.48, 39.48, 39.48, 39.48},
                       {3.00, 26.28, 49.57, 71.26},
                       87.67,
                       110.95,
                       32.63,
                       94.02,
                       {15.70, 74.97, 100.37},
                       90.81};
    const Spec& s = layout == InvoiceLayout::CurrentPeriod ? current : layout == InvoiceLayout::Arrears ? arrears : reprint;
    // Indexed by label number like the face's boxes, so that text i is drawn at position i.
    QList<QPointF> p(BillFace::kLabels);
    p[0] = {s.name[0], s.yHead};
    p[1] = {s.name[1], s.yHead};
    for (int i = 0; i < 3; ++i) p[2 + i] = {s.addr[i], s.yAddr};
    for (int c = 0; c < 6; ++c) {
        p[5 + c] = {s.read[c], s.yRead1[c]};
        p[11 + c] = {s.read[c], s.yRead2[c]};
        p[17 + c] = {s.read[c], 44.51};
    }
    const double itemY[5] = {56.41, 62.50, 68.32, 74.40, 80.49};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) p[kItemRow[r][c]] = {s.item[c], itemY[r]};
    p[27] = {s.range, 58.00};
    p[40] = {s.arrears, 74.40};
    p[45] = {s.arrears, 80.49};
    p[46] = {s.capitals, 85.52};
    p[47] = {s.total, 85.52};
    for (int i = 0; i < 3; ++i) p[48 + i] = {s.sign[i], s.ySign};
    return p;
}

void PrintBillFace(QPainter& painter, const QStringList& texts, InvoiceLayout layout)
{
    const QList<QPointF> at = invoicePrintPositions(layout);
    // The painter works in device pixels of the printer: millimetres through its resolution.
    const double dotsPerMm = painter.device()->logicalDpiX() / 25.4;
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(9);
    painter.setFont(f);
    // Measured for the painter's device: screen metrics would give the ascent in the wrong pixels
    // and shift every line.
    const QFontMetricsF m(painter.font(), painter.device());
    for (int i = 0; i < BillFace::kLabels && i < texts.size(); ++i) {
        if (texts[i].isEmpty()) continue;
        const QPointF topLeft = at[i] * dotsPerMm;
        // drawText takes the baseline, while the positions are tops, hence the ascent. At 600 dpi,
        // 6.35 mm from the left is 150 dots.
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + m.ascent()), texts[i]);
    }
}

// Returns how many pages were handed over: 0 for no pages, a job that did not start, one
// abandoned, or one the spooler refused.
int printInvoiceFaces(InvoiceLayout layout, const QList<QStringList>& pages, RefusedPage refused)
{
    if (pages.isEmpty()) return 0;
    PageSetup setup;
    setup.marginsMm = {0, 0, 0, 0};
    PrinterService& service = Printing::service();
    auto printer = service.makePrinter(setup);
    printer->setFullPage(false);
    int out = 0;
    service.printDocument(*printer, [&](QPrinter* p) {
        const auto failed = [p] { return p->printerState() == QPrinter::Error || p->printerState() == QPrinter::Aborted; };
        QPainter painter;
        int drawn = 0;
        for (const QStringList& texts : pages) {
            // The first page begins the painter, later ones ask for a new page. A failure leaves
            // the loop before the page is counted, so drawn holds only pages drawn without a
            // printer error.
            if (drawn == 0 ? !painter.begin(p) : !service.newPage(*p)) break;
            PrintBillFace(painter, texts, layout);
            if (failed()) break;
            ++drawn;
        }
        if (!painter.isActive()) return; // the job never started: nothing came out
        // If the third of five pages is refused, drawn is 2: Abandon drops the whole job and
        // returns 0, otherwise the two pages are finished and counted.
        if (drawn < pages.size() && refused == RefusedPage::Abandon) {
            service.abandonDocument(painter, *p);
            return;
        }
        // The pages drawn go to the spooler; a job the spooler does not take is lost whole.
        out = service.endDocument(painter, *p) ? drawn : 0;
    });
    return out;
}
