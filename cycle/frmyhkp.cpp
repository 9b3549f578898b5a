/*
 * Lays out a sheet of ten payment cards as labels and prints customers' cards from those same
 * labels. The constructor places the labels from kSlots, and load() fills the district list. The
 * print button runs PrintPaymentCards(), which reads the customers of one district or a single
 * customer, shows the counts, then fills the labels page by page and writes each text at its
 * label's place in millimetres. Screen and paper therefore share one geometry: moving a slot in
 * kSlots moves the printed text too.
 */
#include "frmyhkp.h"
#include "CardSheet.h"
#include "CustomerChooser.h"
#include "DbErrors.h"
#include "Form.h"
#include "OrgCode.h"
#include "Printing.h"
#include "Prompt.h"
#include "CardLogic.h"
#include "Sql.h"
#include <QComboBox>
#include <functional>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
const QString kOfficeLine = QStringLiteral("供 电 所：Pellarin供电营业所");
// Card slots: the office line's left and top, and the tops of the five
// field rows (twips on the sheet).
struct Slot {
    // Object name given to the label that carries the office line.
    const char* office;
    int left, top;
    // One top for each caption and value pair; both labels of a pair stand on it.
    int rows[5];
};
const Slot kSlots[frmyhkp::kCardsPerPage] = {
    {"Label1", 360, 795, {1140, 1485, 1830, 2175, 2520}},
    {"Label2", 5880, 795, {1140, 1485, 1830, 2175, 2520}},
    {"Label3", 360, 4080, {4440, 4800, 5160, 5520, 5880}},
    {"Label4", 5880, 4080, {4440, 4800, 5160, 5520, 5880}},
    {"Label5", 360, 7440, {7800, 8160, 8520, 8880, 9240}},
    {"Label6", 5880, 7440, {7800, 8160, 8520, 8880, 9240}},
    {"Label7", 360, 10800, {11160, 11520, 11880, 12240, 12600}},
    {"Label8", 5880, 10800, {11160, 11520, 11880, 12240, 12600}},
    {"Label11", 360, 14160, {14520, 14880, 15240, 15600, 15960}},
    {"Label12", 5880, 14160, {14520, 14880, 15240, 15600, 15960}},
};
// The printed texts stand 15 mm right of their labels.
constexpr double kPrintShiftMm = 15;
constexpr int kSheetWidth = 10335, kSheetHeight = 16835;

// The label's position on the sheet in millimetres.
QPointF mm(const QLabel* l)
{
    // A label keeps its place in whole pixels, so the way back to millimetres goes through twips,
    // and rounding to pixels can shift the result slightly from the kSlots figure.
    return {CardSheet::twipsToMm(twipsOfPixels(l->x())), CardSheet::twipsToMm(twipsOfPixels(l->y()))};
}
}

frmyhkp::frmyhkp(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmyhkp"));
    setWindowTitle(QStringLiteral("用户卡片打印"));
    auto* choiceFrame = Form::control<QGroupBox>(this, "Frame1");
    batchOption = Form::control<QRadioButton>(choiceFrame, "Option1");
    batchOption->setText(QStringLiteral("成批打印"));
    batchOption->setChecked(true);
    districtList = Form::control<QComboBox>(choiceFrame, "DataCombo1");
    districtList->setMinimumWidth(140);
    singleOption = Form::control<QRadioButton>(choiceFrame, "Option2");
    singleOption->setText(QStringLiteral("单户打印"));
    numberBox = Form::box(choiceFrame, "Text1");
    numberBox->setMaximumWidth(90);
    customerCountLabel = Form::control<QLabel>(choiceFrame, "Label9");
    customerCountLabel->setText(QStringLiteral("用户数"));
    pageCountLabel = Form::control<QLabel>(choiceFrame, "Label10");
    pageCountLabel->setText(QStringLiteral("打印页数"));
    auto* f1 = new QHBoxLayout(choiceFrame);
    for (QWidget* w : std::initializer_list<QWidget*>{batchOption, districtList, singleOption, numberBox}) f1->addWidget(w);
    f1->addSpacing(12);
    f1->addWidget(customerCountLabel, 1);
    f1->addWidget(pageCountLabel, 1);

    auto* buttonFrame = Form::control<QGroupBox>(this, "Frame2");
    printButton = Form::button(buttonFrame, "Command1", QStringLiteral("打印"));
    exitButton = Form::button(buttonFrame, "Command3", QStringLiteral("退出"));
    auto* f2 = new QHBoxLayout(buttonFrame);
    f2->addWidget(printButton);
    f2->addWidget(exitButton);

    sheetArea = Form::control<QScrollArea>(this, "Frame3");
    // The area's own bar is hidden but still does the scrolling: sheetScroll sets its value.
    sheetArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sheetPicture = Form::control<QWidget>(sheetArea, "Picture3");
    sheetPicture->setFixedSize(twips(kSheetWidth), twips(kSheetHeight));
    sheetPicture->setAutoFillBackground(true);
    sheetPicture->setPalette(QPalette(Qt::white));
    sheetArea->setWidget(sheetPicture);
    sheetScroll = Form::control<QScrollBar>(this, "VScroll1");
    sheetScroll->setOrientation(Qt::Vertical);
    sheetScroll->setRange(0, 1080);

    // The sheet: the slot rectangles (shown, never printed), office lines and fields.
    for (int k = 0; k < kCardsPerPage; ++k) {
        const Slot& s = kSlots[k];
        auto* shape = new QFrame(sheetPicture);
        shape->setObjectName(QStringLiteral("Shape%1").arg(k + 1));
        shape->setFrameShape(QFrame::Box);
        // The frame starts 120 twips outside the office line and ends 360 below the top of the
        // last row. For the first slot that is top 675, height 2520 - 795 + 480 = 2205, bottom
        // 2880.
        shape->setGeometry(twips(s.left - 120), twips(s.top - 120), twips(5160), twips(s.rows[4] - s.top + 480));
        auto* office = new QLabel(sheetPicture);
        office->setObjectName(QString::fromLatin1(s.office));
        office->move(twips(s.left), twips(s.top));
        m_office << office;
    }
    for (int i = 1; i <= kCardsPerPage * 10; ++i) {
        // Label numbers count from 1, ten to a slot, odd ones captions and even ones values.
        // Number 37 gives k = 3 and offset 7: a caption in the fourth slot, on row (7 - 1) / 2 =
        // 3, top 5520.
        const int k = (i - 1) / 10, offset = (i - 1) % 10 + 1;
        const Slot& s = kSlots[k];
        const bool caption = offset % 2 == 1;
        // Values stand 1080 twips right of their captions, except in the last slot, where they
        // start at 7080 instead of 6960.
        const int valueLeft = k == 9 ? 7080 : s.left + 1080;
        auto* l = new QLabel(sheetPicture);
        l->setObjectName(QStringLiteral("lkp_%1").arg(i));
        l->move(twips(caption ? s.left : valueLeft), twips(s.rows[(offset - 1) / 2]));
        lkp << l;
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(choiceFrame, 1);
    buttons->addWidget(buttonFrame);
    auto* sheet = new QHBoxLayout;
    sheet->addWidget(sheetArea, 1);
    sheet->addWidget(sheetScroll);
    auto* l = new QVBoxLayout(this);
    l->addLayout(buttons);
    l->addLayout(sheet, 1);

    // activated comes only from the operator's own choice, so filling the list in load() does not
    // touch the option buttons.
    connect(districtList, &QComboBox::activated, this, [this] { batchOption->setChecked(true); });
    connect(printButton, &QPushButton::clicked, this, [this] {
        if (PrinterCheck()) PrintPaymentCards();
    });
    connect(exitButton, &QPushButton::clicked, this, &FormWindow::closeForm);
    // One step of the bar is 10 twips of sheet, which keeps its range small: 1080 stands for 10800
    // twips.
    connect(sheetScroll, &QScrollBar::valueChanged, this,
            [this](int v) { sheetArea->verticalScrollBar()->setValue(twips(10 * v)); });
}

void frmyhkp::load()
{
    setClientSizeTwips(10530, 6810);
    placeAt(1200, 0);
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        // The name is what the operator sees; the code travels as item data and is what
        // PrintPaymentCards() reads back.
        for (const Cards::District& d : Cards::districts(Sql::db())) districtList->addItem(d.name, d.code.text());
    });
}

void frmyhkp::PrintPaymentCards()
{
    std::function<QList<Cards::Customer>(QSqlDatabase)> found;
    if (batchOption->isChecked()) {
        const DistrictCode district = DistrictCode::fromStored(districtList->currentData().toString());
        // Captured by value, because found runs only after this block and its local have ended.
        // The same holds for the number below.
        found = [district](QSqlDatabase db) { return Cards::customersOf(db, district); };
    } else {
        // One customer: the whole or short number typed, chosen by the
        // operator when several business offices share the short number.
        CustomerChoice chosen;
        if (!DbErrors::attempt(QStringLiteral("读取用户"),
                               [&] { chosen = choosePresentCustomer(Sql::db(), numberBox->text()); }))
            return;
        // Cancelling the choice ends quietly, before the counts on screen are changed.
        if (chosen.cancelled) return;
        const CustomerNumber number = CustomerNumber::fromStored(chosen.number);
        found = [number](QSqlDatabase db) { return Cards::customer(db, number); };
    }
    QList<Cards::Customer> rows;
    if (!DbErrors::attempt(QStringLiteral("读取用户"), [&] { rows = found(Sql::db()); })) return;
    const int n = int(rows.size());
    // Rounds up: 10 customers give 19 / 10 = 1 page, 11 give 20 / 10 = 2, and none gives 0.
    const int pages = (n + kCardsPerPage - 1) / kCardsPerPage;
    customerCountLabel->setText(QStringLiteral("用户数  %1  户").arg(n));
    pageCountLabel->setText(QStringLiteral("共  %1  页").arg(pages));
    // Painted at once, since the printing that follows would otherwise hold up the new counts
    // until control returns to the event loop.
    customerCountLabel->repaint();
    pageCountLabel->repaint();
    // The zero counts are already shown; no print job is started.
    if (n == 0) return;

    auto texts = [](const Cards::Customer& c) {
        // Ten texts, caption before value, in the order of a slot's ten labels. The loop below
        // takes them by offset, so a text added or moved here needs the same change in the label
        // layout.
        return QStringList{QStringLiteral("户    号："),
                           OrgCode::ownDigits(c.number.text(), OrgCode::kOfficeWidth),
                           QStringLiteral("户    名："),
                           c.name,
                           QStringLiteral("地    址："),
                           c.address,
                           QStringLiteral("抄表日期："),
                           QStringLiteral("每月") + c.readingDay + QStringLiteral("日"),
                           QStringLiteral("缴费日期："),
                           QStringLiteral("当月20号以前")};
    };
    PageSetup page;
    // The label positions already include the sheet's blank edges. A caption at left 360 twips is
    // 6.35 mm in, and with the shift it prints at about 21.35 mm.
    page.marginsMm = {0, 0, 0, 0};
    Printing::print(page, [&](QPrinter* printer) {
        CardSheet::Writer out(printer);
        if (!out.isActive()) return;
        // Runs on across pages and is never reset. With 23 customers the pages take rows 0 to 9,
        // 10 to 19 and 20 to 22, and the inner loop stops when next reaches n.
        int next = 0;
        for (int p = 0; p < pages; ++p) {
            if (p > 0) out.newPage();
            // The office line goes into all ten slots of a page, also when fewer customers are
            // left than slots.
            for (QLabel* office : m_office) {
                office->setText(kOfficeLine);
                office->adjustSize();
                out.text(mm(office).x() + kPrintShiftMm, mm(office).y(), kOfficeLine);
            }
            for (int k = 0; k < kCardsPerPage && next < n; ++k, ++next) {
                const QStringList t = texts(rows[next]);
                for (int offset = 1; offset <= 10; ++offset) {
                    QLabel* l = lkp[10 * k + offset - 1];
                    l->setText(t[offset - 1]);
                    // The labels are created empty, so each must grow to its text to be seen
                    // whole; its top left corner, which fixes the printed place, stays put.
                    l->adjustSize();
                    out.text(mm(l).x() + kPrintShiftMm, mm(l).y(), t[offset - 1]);
                }
            }
        }
    }, this);
}
