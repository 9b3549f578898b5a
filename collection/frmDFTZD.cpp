/*
 * Finds one customer in the organisation tree and prepares its payment notice twice over: as
 * labels on screen and as m_notice, the data for the printed sheet. Clicking a district adds its
 * customers to the tree, and clicking a customer calls FillNoticePreview, which sets both forms
 * and m_hasBill. PrintSingleNotice then prints the customer previewed last, provided there is a
 * bill. find and findNext share matchFrom, which walks the nodes the tree holds at that moment and
 * remembers where to go on. load supplies the tree and the title before any of this.
 */
#include "frmDFTZD.h"
#include "CustomerChooser.h"
#include "Clock.h"
#include "CustomerLogic.h"
#include "DbErrors.h"
#include "Form.h"
#include "KeyedTree.h"
#include "OrgCode.h"
#include "Printing.h"
#include "Session.h"
#include "Sql.h"
#include "StationTree.h"
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

const QString kUserPrefix = QStringLiteral("用户：");

// Every key of the tree in display order.
QStringList keysInOrder(KeyedTree* tree)
{
    // The iterator goes depth first, each parent before its children, and includes collapsed
    // branches. An index into this list holds only for the tree as it stands: if two customers are
    // added under the node at index 0, the node at index 1 moves to 3.
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) out << tree->keyOf(*it);
    return out;
}

QLabel* label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    return l;
}

QLabel* value(QWidget* parent, const char* name)
{
    auto* l = Form::control<QLabel>(parent, name);
    // The minimum width keeps the underlined blank visible while there is no figure to show.
    l->setMinimumWidth(56);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("border-bottom: 1px solid black;"));
    return l;
}

// One copy of the notice on screen.
QWidget* copy(QWidget* parent, QLabel* title, QLabel* user, QLabel* energy, QLabel* amount, QLabel* fee, QLabel* date)
{
    // The labels passed in were created as children of the window; adding them to this widget's
    // layouts makes them children of the copy.
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(6, 4, 6, 4);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    v->addWidget(user);
    // Sets up to three widgets in a row; b and c may be null for a line of plain text. The closing
    // stretch keeps the parts together at the left.
    auto line = [&](QWidget* a, QWidget* b, QWidget* c) {
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(a);
        if (b) h->addWidget(b);
        if (c) h->addWidget(c);
        h->addStretch();
        v->addLayout(h);
    };
    // The captions form one running sentence broken across rows: 千瓦 ends this row and 时 opens the
    // next, together the unit 千瓦时. Changing the wording or order of one row affects its
    // neighbours.
    line(label(w, QStringLiteral("你户本月实用电")), energy, label(w, QStringLiteral("千瓦")));
    line(label(w, QStringLiteral("时，电费")), amount, label(w, QStringLiteral("元。请接通之后")));
    line(label(w, QStringLiteral("三日内交清电费，如按期不交，每日")), nullptr, nullptr);
    line(label(w, QStringLiteral("加收违约金")), fee, label(w, QStringLiteral("元。")));
    date->setAlignment(Qt::AlignRight);
    v->addWidget(date);
    v->addStretch();
    return w;
}

} // namespace

frmDFTZD::frmDFTZD(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDFTZD"));
    setWindowTitle(QStringLiteral("打印电费通知单(单户)"));

    customerTree = Form::control<KeyedTree>(this, "TreeView1");
    InstallStationPictures(customerTree);
    customerTree->setMinimumWidth(170);

    auto* frame = Form::control<QGroupBox>(this, "Frame1");
    frame->setTitle(QStringLiteral("查询"));
    txtid = Form::box(frame, "txtid");
    txtname = Form::box(frame, "txtname");
    cmdfind = Form::button(frame, "cmdfind", QStringLiteral("查找"));
    cmdnextfind = Form::button(frame, "cmdnextfind", QStringLiteral("继续查找"));
    // There is nothing to continue until find has counted some customers.
    cmdnextfind->setEnabled(false);
    auto* sg = new QGridLayout(frame);
    sg->setContentsMargins(4, 2, 4, 2);
    Form::place(sg, 0, 0, QStringLiteral("用户编号"), txtid);
    Form::place(sg, 1, 0, QStringLiteral("用户名称"), txtname);
    auto* sb = new QHBoxLayout;
    sb->addWidget(cmdfind);
    sb->addWidget(cmdnextfind);
    sg->addLayout(sb, 2, 0, 1, 2);

    firstTitle = Form::control<QLabel>(this, "Label2");
    secondTitle = Form::control<QLabel>(this, "Label3");
    labuser1 = Form::control<QLabel>(this, "labuser1");
    labuser2 = Form::control<QLabel>(this, "labuser2");
    labdl1 = value(this, "labdl1");
    labdl2 = value(this, "labdl2");
    labdf1 = value(this, "labdf1");
    labdf2 = value(this, "labdf2");
    labwy1 = value(this, "labwy1");
    labwy2 = value(this, "labwy2");
    labdate = Form::control<QLabel>(this, "labdate");
    labdate1 = Form::control<QLabel>(this, "labdate1");
    for (QLabel* l : {labuser1, labuser2}) l->setText(kUserPrefix);
    for (QLabel* l : {labdate, labdate1}) l->setText(QStringLiteral("年月日"));

    // The two copies in a frame, a vertical rule between them.
    auto* notice = Form::control<QFrame>(this, "Frame2");
    notice->setFrameShape(QFrame::Box);
    auto* nh = new QHBoxLayout(notice);
    nh->setContentsMargins(2, 2, 2, 2);
    nh->addWidget(copy(notice, firstTitle, labuser1, labdl1, labdf1, labwy1, labdate));
    auto* rule = Form::control<QFrame>(notice, "Line1");
    rule->setFrameShape(QFrame::VLine);
    nh->addWidget(rule);
    nh->addWidget(copy(notice, secondTitle, labuser2, labdl2, labdf2, labwy2, labdate1));

    auto* cmdadd = Form::button(this, "cmdadd", QStringLiteral("打印"));
    auto* helpButton = Form::button(this, "Command1", QStringLiteral("帮助(&H)"));
    auto* cmdexit = Form::button(this, "cmdexit", QStringLiteral("关闭(&C)"));

    auto* left = new QVBoxLayout;
    left->addWidget(customerTree, 1);
    left->addWidget(frame);
    auto* right = new QVBoxLayout;
    right->addWidget(notice);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdadd);
    buttons->addWidget(helpButton);
    buttons->addWidget(cmdexit);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right, 2);

    connect(customerTree, &KeyedTree::nodeClick, this, &frmDFTZD::nodeClicked);
    connect(cmdfind, &QPushButton::clicked, this, &frmDFTZD::find);
    connect(cmdnextfind, &QPushButton::clicked, this, &frmDFTZD::findNext);
    connect(cmdadd, &QPushButton::clicked, this, &frmDFTZD::PrintSingleNotice);
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
    // Typing into one search box empties the other.
    connect(txtid, &QLineEdit::textEdited, txtname, &QLineEdit::clear);
    // textEdited is emitted for typing but not for clear(), so the two connections do not set each
    // other off.
    connect(txtname, &QLineEdit::textEdited, txtid, &QLineEdit::clear);
}

void frmDFTZD::load()
{
    placeAt(2000, 200);
    BuildStationTree(customerTree, Sql::db());
    customerTree->expandNode(OrgCode::kRootKey);
    const QString title = session().BureauName + QStringLiteral("电费通知单");
    firstTitle->setText(title);
    secondTitle->setText(title);
    // The same text goes to both screen copies and to the printed notice. FillNoticePreview does
    // not touch the title, so it is set here once for all customers.
    m_notice.title = title;
}

void frmDFTZD::nodeClicked(const QString& key)
{
    m_foundNode = keysInOrder(customerTree).indexOf(key);
    // codeOfKey gives empty text for a key of another kind, so these two tests sort the click: a
    // district loads its customers, a customer fills the preview, other nodes do nothing more.
    if (const QString district = OrgCode::codeOfKey(key, OrgCode::Node::District); !district.isEmpty()) {
        DbErrors::attempt(QStringLiteral("读取台区用户"), [&] {
            // Customers are added when their district is clicked. Their keys are built with
            // treeKey so that a later click, or a search, can get the customer number back with
            // codeOfKey.
            for (const StationEntry& c : CustomersOfDistrict(Sql::db(), district))
                customerTree->addNode(key, OrgCode::treeKey(OrgCode::Node::Customer, c.code), c.name, c.picture);
        });
    } else if (const QString customer = OrgCode::codeOfKey(key, OrgCode::Node::Customer); !customer.isEmpty()) {
        FillNoticePreview(customer);
    }
}

void frmDFTZD::FillNoticePreview(const QString& customer)
{
    DbErrors::attempt(QStringLiteral("读取通知单数据"), [&] {
        QSqlDatabase db = Sql::db();
        const CustomerNumber number = CustomerNumber::fromStored(customer);
        // The figures and the fee are read before the first label or member is changed. If a read
        // fails, the preview, m_notice and m_hasBill all still belong to the previous customer and
        // agree with one another.
        const Notices::NoticeFigures f = Notices::noticeFigures(db, number);
        // The notice names the yuan a day of delay adds to this bill, at
        // the rates its late fee is charged at (a missing parameter: 0).
        const Decimal fee = Notices::customerFeePerDay(db, number, LateFee::loadParameters(db));
        labuser1->setText(kUserPrefix + f.name);
        labuser2->setText(labuser1->text());
        m_notice.name = f.name;
        m_notice.date = Clock::today();
        labdate->setText(Notices::noticeDate(m_notice.date));
        labdate1->setText(labdate->text());
        // Decides both what is shown and whether printing is possible. Without a bill the blanks
        // stay empty instead of showing zeros, although m_notice still receives the figures.
        m_hasBill = f.hasBill();
        m_notice.energy = f.energy;
        m_notice.amount = f.amount;
        m_notice.lateFee = fee;
        const QString energy = m_hasBill ? f.energy.toString() : QString();
        const QString amount = m_hasBill ? f.amount.toString() : QString();
        // The daily charge is shown with two decimals, so 1.5 appears as 1.50; energy and amount
        // keep the form their own toString gives.
        const QString perDay = m_hasBill ? fee.toFixed(2) : QString();
        for (QLabel* l : {labdl1, labdl2}) l->setText(energy);
        for (QLabel* l : {labdf1, labdf2}) l->setText(amount);
        for (QLabel* l : {labwy1, labwy2}) l->setText(perDay);
    });
}

void frmDFTZD::PrintSingleNotice()
{
    if (!PrinterCheck()) return;
    // Nothing to ask for without a positive bill: no sheet.
    if (!m_hasBill) return;
    // The sheet carries the day of printing, which may be later than the day the preview was
    // filled.
    m_notice.date = Clock::today();
    PageSetup page;
    std::unique_ptr<QPrinter> printer = Printing::service().makePrinter(page);
    Printing::service().printDocument(*printer, [this](QPrinter* p) { paintNotice(p); });
}

// Draws each character into a grid of cells instead of drawing whole strings, so that columns line
// up in any font. It only reads m_notice and takes all measures from the given printer, so its
// resolution may vary.
void frmDFTZD::paintNotice(QPrinter* printer) const
{
    QPainter painter(printer);
    const double dpi = printer->resolution();
    // A point is 1/72 inch. At 600 dpi a 14-point line has a cell of 7 points, about 58.3 device
    // units, and the 16-point title one of 8 points, about 66.7.
    auto points = [dpi](double pt) { return pt * dpi / 72.0; };
    const QStringList lines = Notices::noticeLines(m_notice);
    double y = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // A wide character takes two cells of half its height: the layout
        // stands whatever the face's own widths are.
        QFont font = painter.font();
        font.setPointSize(i == 0 ? 16 : 14);
        font.setBold(i == 0);
        painter.setFont(font);
        const QFontMetricsF fm(font, printer);
        const double cell = points(font.pointSizeF() / 2.0);
        // y is the baseline of the current line. It is advanced before drawing so that the first
        // line lies below the top edge, and the rectangles below start one ascent above it.
        y += fm.lineSpacing();
        // Counts cells, not characters. In 电A the first character covers cells 0 and 1, A covers
        // cell 2, and the next one starts at 3.
        int at = 0;
        for (const QChar c : lines[i]) {
            const int width = Notices::cellWidth(QString(c));
            // A space is not drawn but still advances the position, which keeps the text after it
            // in its column.
            if (!c.isSpace())
                painter.drawText(QRectF(at * cell, y - fm.ascent(), width * cell, fm.height()), Qt::AlignCenter,
                                 QString(c));
            at += width;
        }
    }
    // The rule between the two copies.
    painter.setPen(QPen(Qt::black, 0));
    // The rule has a fixed place on the sheet, independent of the text lines. In twips, 1440 to
    // the inch, 5200 lies about 3.6 inches from the left, and the line runs from about 0.35 to 3.5
    // inches down.
    painter.drawLine(QPointF(twipsAt(5200, dpi), twipsAt(500, dpi)), QPointF(twipsAt(5200, dpi), twipsAt(5000, dpi)));
}

// Only customer nodes can match. The number is compared with m_chosenNumber, not with the typed
// text, so find must have resolved it first; while it is empty nothing matches by number, since
// customer is not empty here. A name has to equal the whole node text after trimming, and an empty
// box matches nothing.
bool frmDFTZD::matches(const QString& key) const
{
    const QString customer = OrgCode::codeOfKey(key, OrgCode::Node::Customer);
    if (customer.isEmpty()) return false;
    const QString number = txtid->text().trimmed();
    const QString name = txtname->text().trimmed();
    return (!number.isEmpty() && customer == m_chosenNumber) ||
           (!name.isEmpty() && customerTree->nodeText(key).trimmed() == name);
}

// Returns the first match at or after from, with a negative start treated as 0. A hit at index 7
// sets m_nextPosition to 8, so the next search does not find the same node again; a miss leaves
// selection and position as they were.
int frmDFTZD::matchFrom(int from)
{
    const QStringList keys = keysInOrder(customerTree);
    for (int i = qMax(0, from); i < keys.size(); ++i) {
        if (!matches(keys[i])) continue;
        customerTree->selectNode(keys[i]);
        customerTree->expandNode(keys[i]);
        m_foundNode = i;
        m_nextPosition = i + 1;
        return i;
    }
    return -1;
}

void frmDFTZD::find()
{
    m_resultCount = 0;
    m_resultRow = 0;
    // A typed number names one customer, chosen by the operator when several
    // business offices share it.
    m_chosenNumber.clear();
    if (!txtid->text().trimmed().isEmpty()) {
        CustomerChoice chosen;
        if (!DbErrors::attempt(QStringLiteral("查找用户"), [&] { chosen = chooseCustomer(Sql::db(), txtid->text()); }))
            return;
        if (chosen.cancelled) return;
        m_chosenNumber = chosen.number;
    }
    // Customers whose name ends with the typed text (all of them for none).
    DbErrors::attempt(QStringLiteral("查找用户"), [&] {
        m_resultCount = Notices::customersNamedEndingWith(Sql::db(), txtname->text().trimmed());
    });
    // A new search starts at the top of the tree. Without a hit the position is reset too, so
    // continuing also begins at the first node and not where an earlier search stopped.
    if (matchFrom(0) < 0) m_nextPosition = 0;
    customerTree->setFocus();
    // The database count decides here, whether or not a node was selected. If the count could not
    // be read it is still 0 from above and the button stays disabled.
    cmdnextfind->setEnabled(m_resultCount > 0);
}

// m_resultRow counts the presses since the last find, hit or miss. With a count of 3 the third
// press still searches and then disables the button.
void frmDFTZD::findNext()
{
    ++m_resultRow;
    matchFrom(m_nextPosition);
    customerTree->setFocus();
    if (m_resultRow >= m_resultCount) cmdnextfind->setEnabled(false);
}
