/*
 * Finds customers, keeps the texts of the current card in m_values by field number and shows them
 * on labels that can be dragged. A search fills the customer list, showCustomer sets the
 * customer's fields, LoadMeterCard adds those of the meter and of the previous December, and
 * showCard copies them all to the labels. The step buttons move m_customer and m_meter, and
 * m_reloadMeters tells LoadMeterCard whether the meters must be read anew. Printing takes the
 * texts from m_values and the positions from the labels.
 */
#include "frmcskp.h"
#include "Period.h"
#include "CardSheet.h"
#include "CustomerChooser.h"
#include "DbErrors.h"
#include "Form.h"
#include "SessionPeriod.h"
#include "OrgCode.h"
#include "Printing.h"
#include "Prompt.h"
#include "Session.h"
#include "CardLogic.h"
#include "Sql.h"
#include <QComboBox>
#include <functional>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// A field's first text and its place on the card picture, in twips from the top left corner. The
// text stands only until showCard replaces it.
struct FieldDesign {
    const char* text;
    int left, top;
};
const FieldDesign kDesign[frmcskp::kFields] = {
    {"户号", 1680, 840},   {"户名", 1680, 1200},   {"换表日期", 3600, 1140}, {"电表厂名", 4680, 1140},
    {"相别", 5520, 1140},  {"安培", 6120, 1140},   {"表号", 6600, 1140},     {"底度", 7440, 1140},
    {"CT", 8040, 1134},    {"倍率", 8520, 1134},   {"换表人", 9000, 1134},   {"变压器", 9600, 1140},
    {"", 600, 1871},       {"地址", 1680, 1560},   {"14", 1680, 6000},       {"15", 3480, 6000},
    {"16", 6480, 6000},
};
constexpr int kHeaderLeft = 1080, kHeaderTop = 360;
constexpr int kCardWidth = 10455, kCardHeight = 6495;
// The card's fields, in the order of kDesign.
enum Card {
    // The values index kDesign, fp11 and m_values alike. Installed to Transformer and
    // DecemberReading to the end must stay unbroken runs, because LoadMeterCard clears them as
    // ranges.
    CustomerNo = 0, CustomerName, Installed, Maker, Phase, Plate, Serial, Start, CT, Ratio, Fitter, Transformer,
    Year, Address, DecemberReading, DecemberRatio, DecemberPrice
};
constexpr int kFirstDecember = DecemberReading;

// The phase text of a meter type: 1–4 三相, 5 单相, 6 电子式.
QString phaseText(const QString& type)
{
    // Text that isn't a number, empty text included, leaves ok false and falls through to 其它, as
    // does a number outside 1 to 6.
    bool ok = false;
    const int t = type.trimmed().toInt(&ok);
    if (ok && t >= 1 && t <= 4) return QStringLiteral("三相");
    if (ok && t == 5) return QStringLiteral("单相");
    if (ok && t == 6) return QStringLiteral("电子式");
    return QStringLiteral("其它");
}

// Turns a label's position in screen pixels into millimetres on paper, by way of twips.
double mmOf(int pixels) { return CardSheet::twipsToMm(twipsOfPixels(pixels)); }

// The card form the texts are printed on, as a picture behind the labels.
class CardPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The tint, frame and lines are only for the screen; print never draws this widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 253, 240));
        p.setPen(QColor(120, 120, 120));
        p.drawRect(rect().adjusted(4, 4, -5, -5));
        for (int top : {1480, 1860, 5950}) p.drawLine(twips(150), twips(top), width() - twips(150), twips(top));
    }
};
}

frmcskp::frmcskp(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmcskp"));
    setWindowTitle(QStringLiteral("用电抄算卡片"));
    districtOption = Form::control<QRadioButton>(this, "Option1");
    districtOption->setText(QStringLiteral("台区选"));
    districtList = Form::control<QComboBox>(this, "DataCombo1");
    districtList->setMinimumWidth(120);
    numberOption = Form::control<QRadioButton>(this, "Option2");
    numberOption->setText(QStringLiteral("用户编号"));
    numberBox = Form::box(this, "Text1");
    numberBox->setMaximumWidth(90);
    nameOption = Form::control<QRadioButton>(this, "Option3");
    nameOption->setText(QStringLiteral("用户名称"));
    nameOption->setChecked(true);
    nameBox = Form::box(this, "Text2");
    searchButton = Form::button(this, "Command1", QStringLiteral("查询"));
    printButton = Form::button(this, "Command2", QStringLiteral("打印"));
    previousCustomerButton = Form::button(this, "Command3", QStringLiteral("上一户"));
    nextCustomerButton = Form::button(this, "Command7", QStringLiteral("下一户"));
    previousMeterButton = Form::button(this, "Command5", QStringLiteral("上一表"));
    nextMeterButton = Form::button(this, "Command6", QStringLiteral("下一表"));
    exitButton = Form::button(this, "Command4", QStringLiteral("退出"));
    // LoadMeterCard enables both once a customer with more than one meter is shown.
    previousMeterButton->setEnabled(false);
    nextMeterButton->setEnabled(false);

    m_cardArea = new QScrollArea(this);
    m_cardArea->setObjectName(QStringLiteral("cardArea"));
    cardPicture = new CardPicture(m_cardArea);
    cardPicture->setObjectName(QStringLiteral("Picture3"));
    cardPicture->setFixedSize(twips(kCardWidth), twips(kCardHeight));
    m_cardArea->setWidget(cardPicture);
    stationLabel = new QLabel(QStringLiteral("营业站名称"), cardPicture);
    stationLabel->setObjectName(QStringLiteral("Label4"));
    stationLabel->move(twips(kHeaderLeft), twips(kHeaderTop));
    stationLabel->adjustSize();
    // The station name can be dragged like the fields, and print follows its position too.
    stationLabel->installEventFilter(this);
    // The labels must be direct children of cardPicture: eventFilter knows them by that parent,
    // and their positions are then positions on the card.
    for (int i = 0; i < kFields; ++i) {
        auto* l = new QLabel(QString::fromUtf8(kDesign[i].text), cardPicture);
        l->setObjectName(QStringLiteral("fp11_%1").arg(i));
        l->move(twips(kDesign[i].left), twips(kDesign[i].top));
        // Keeps a label with no text large enough to be grabbed, since adjustSize can't go below
        // the minimum.
        l->setMinimumSize(12, 12);
        l->adjustSize();
        l->installEventFilter(this);
        fp11 << l;
    }

    auto* find = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{districtOption, districtList, numberOption, numberBox, nameOption,
                                                      nameBox, searchButton})
        find->addWidget(w);
    find->addStretch(1);
    auto* steps = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{previousCustomerButton, nextCustomerButton, previousMeterButton,
                                                      nextMeterButton, printButton})
        steps->addWidget(w);
    steps->addStretch(1);
    steps->addWidget(exitButton);
    auto* l = new QVBoxLayout(this);
    l->addLayout(find);
    l->addLayout(steps);
    l->addWidget(m_cardArea, 1);

    for (QLineEdit* box : {numberBox, nameBox}) box->installEventFilter(this);
    connect(numberBox, &QLineEdit::returnPressed, this, &frmcskp::search);
    connect(nameBox, &QLineEdit::returnPressed, this, &frmcskp::search);
    // activated comes only from the operator's choice, so filling the list in load doesn't tick
    // the option.
    connect(districtList, &QComboBox::activated, this, [this] { districtOption->setChecked(true); });
    connect(searchButton, &QPushButton::clicked, this, &frmcskp::search);
    connect(printButton, &QPushButton::clicked, this, &frmcskp::print);
    connect(previousCustomerButton, &QPushButton::clicked, this, [this] { stepCustomer(-1); });
    connect(nextCustomerButton, &QPushButton::clicked, this, [this] { stepCustomer(1); });
    connect(previousMeterButton, &QPushButton::clicked, this, [this] { stepMeter(-1); });
    connect(nextMeterButton, &QPushButton::clicked, this, [this] { stepMeter(1); });
    connect(exitButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmcskp::load()
{
    setClientSizeTwips(12000, 7000);
    placeAt(0, 0);
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        // The code goes along as item data; search reads it back from the current item.
        for (const Cards::District& d : Cards::districts(Sql::db())) districtList->addItem(d.name, d.code.text());
    });
}

bool frmcskp::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == numberBox || watched == nameBox) {
        // Entering one box empties the other, so a number and a name don't stand side by side. A
        // double click also ticks the option belonging to the box.
        if (e->type() == QEvent::FocusIn) (watched == numberBox ? nameBox : numberBox)->clear();
        if (e->type() == QEvent::MouseButtonDblClick) (watched == numberBox ? numberOption : nameOption)->setChecked(true);
        // The box must still handle the event itself.
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || label->parentWidget() != cardPicture) return false;
    // The cast holds only for mouse events; me is used in no other case below.
    auto* me = static_cast<QMouseEvent*>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton) return false;
        m_dragged = label;
        // The grabbed point within the label, and where the label stood in case the drop misses
        // the card.
        m_grab = me->position().toPoint();
        m_origin = label->pos();
        return true;
    case QEvent::MouseMove:
        // Keeps the grabbed point under the pointer: grabbed at (5, 3) with the pointer at (105,
        // 43) on the card, the label moves to (100, 40).
        if (m_dragged == label) label->move(cardPicture->mapFromGlobal(me->globalPosition().toPoint()) - m_grab);
        return m_dragged == label;
    case QEvent::MouseButtonRelease: {
        if (m_dragged != label) return false;
        // Dropped on the card: the grabbed point goes under the drop point;
        // dropped elsewhere, the label stays where it was.
        const QPoint drop = label->mapTo(cardPicture, me->position().toPoint());
        label->move(cardPicture->rect().contains(drop) ? drop - m_grab : m_origin);
        m_dragged = nullptr;
        return true;
    }
    default: return false;
    }
}

void frmcskp::search()
{
    // A typed number is one present customer: the operator chooses when
    // several business offices share the short number.
    CustomerNumber chosenNumber;
    // A ticked number option with a blank box doesn't count as a search by number and ends at the
    // empty card below.
    const bool byNumber = numberOption->isChecked() && !numberBox->text().trimmed().isEmpty();
    if (byNumber) {
        CustomerChoice chosen;
        if (!DbErrors::attempt(QStringLiteral("查找用户"),
                               [&] { chosen = choosePresentCustomer(Sql::db(), numberBox->text()); }))
            return;
        // The choice is made before anything is cleared, so cancelling or a failed lookup leaves
        // the present customers and card in place.
        if (chosen.cancelled) return;
        chosenNumber = CustomerNumber::fromStored(chosen.number);
    }
    // From here the old result is gone, whatever the new search finds. The meters must be
    // reloaded, as they belonged to the former customer.
    m_customers.clear();
    m_customer = -1;
    m_reloadMeters = true;
    m_values.fill(QString());
    m_meters.clear();
    m_meter = -1;
    m_shown = {};
    previousMeterButton->setEnabled(false);
    nextMeterButton->setEnabled(false);

    // Each branch only picks the query and copies its argument into it; it runs once further down,
    // under one error message.
    std::function<QList<Cards::Customer>(QSqlDatabase)> found;
    if (districtOption->isChecked()) {
        const DistrictCode district = DistrictCode::fromStored(districtList->currentData().toString());
        found = [district](QSqlDatabase db) { return Cards::customersOf(db, district); };
    } else if (byNumber) {
        found = [chosenNumber](QSqlDatabase db) { return Cards::customer(db, chosenNumber); };
    } else if (nameOption->isChecked() && !nameBox->text().trimmed().isEmpty()) {
        const QString name = nameBox->text().trimmed();
        found = [name](QSqlDatabase db) { return Cards::customersNamed(db, name); };
    } else {
        // Nothing to look for: an empty card of the year.
        m_values[Year] = SessionPeriod::current().yearText();
        showCard();
        return;
    }
    if (!DbErrors::attempt(QStringLiteral("查找用户"), [&] { m_customers = found(Sql::db()); }))
        return;
    if (m_customers.isEmpty()) {
        Prompt::show(QStringLiteral("用户不存在,请重新查找!"));
        return;
    }
    m_customer = 0;
    showCustomer();
}

// Needs m_customer to be a valid index; search and stepCustomer check that before calling. The
// values are emptied first, so nothing of the previous customer remains.
void frmcskp::showCustomer()
{
    const Cards::Customer& c = m_customers[m_customer];
    m_values.fill(QString());
    m_values[CustomerNo] = c.number.caption();
    m_values[CustomerName] = c.name;
    m_values[Year] = SessionPeriod::current().yearText();
    m_values[Address] = c.address;
    // Kept for stepMeter, which loads another meter of the same customer.
    m_shown = c.number;
    LoadMeterCard(m_shown);
    showCard();
}

// Only the text and size of a label change, never its position, so labels dragged into place stay
// there from card to card.
void frmcskp::showCard()
{
    stationLabel->setText(m_header);
    stationLabel->adjustSize();
    for (int i = 0; i < kFields; ++i) {
        fp11[i]->setText(m_values[i]);
        fp11[i]->adjustSize();
    }
}

// Fills the header and the meter's fields in m_values, without touching the labels; the caller
// runs showCard afterwards. With m_reloadMeters set it reads the customer's meters and starts at
// the first, otherwise it keeps the list and the row chosen by stepMeter.
void frmcskp::LoadMeterCard(const CustomerNumber& customer)
{
    QSqlDatabase db = Sql::db();
    DbErrors::attempt(QStringLiteral("读取卡片抬头"), [&] { m_header = Cards::meterCardHeader(db, customer); });
    if (m_reloadMeters) {
        m_meters.clear();
        m_meter = -1;
        DbErrors::attempt(QStringLiteral("读取电表"), [&] { m_meters = Cards::meters(db, customer); });
        if (!m_meters.isEmpty()) m_meter = 0;
    }
    // Clears fields 2 to 11 and 14 to 16, which belong to the meter. Number, name, year and
    // address stay, since stepping between meters doesn't set them again.
    for (int i = Installed; i <= Transformer; ++i) m_values[i].clear();
    for (int i = kFirstDecember; i < kFields; ++i) m_values[i].clear();
    // This also brings back a button that stepMeter disabled at an end of the list.
    previousMeterButton->setEnabled(m_meters.size() > 1);
    nextMeterButton->setEnabled(m_meters.size() > 1);
    // With no meters, or when reading them failed, the meter's fields stay blank.
    if (m_meter < 0 || m_meter >= m_meters.size()) return;

    const Cards::Meter& m = m_meters[m_meter];
    m_values[Installed] = m.installed;
    m_values[Maker] = m.maker;
    m_values[Phase] = phaseText(m.type);
    m_values[Plate] = m.plate;
    m_values[Serial] = m.serial;
    m_values[Start] = m.start.toString();
    m_values[CT] = m.ct;
    m_values[Ratio] = m.ratio.toString();

    // The previous December's row, in that year's history table.
    DbErrors::attempt(QStringLiteral("读取上年12月抄见"), [&] {
        const auto december = Cards::previousDecember(db, m.number, SessionPeriod::current());
        // Without a December row its three fields stay blank, as cleared above; the meter's own
        // fields are already set.
        if (!december) return;
        m_values[DecemberReading] = december->reading.toString();
        m_values[DecemberRatio] = december->ratio.toString();
        m_values[DecemberPrice] = december->tariff;
    });
}

// Moves through the customers and may stop one place outside the list, where the card shown stays.
// With 3 customers, a step on from index 2 gives 3 and shows nothing new, a further step on is
// ignored, and a step back shows index 2 again.
void frmcskp::stepCustomer(int step)
{
    m_meters.clear();
    m_meter = -1;
    // The next customer shown has other meters, so stepMeter's false must not last.
    m_reloadMeters = true;
    if (m_customers.isEmpty()) return;
    const int n = int(m_customers.size());
    if ((step < 0 && m_customer < 0) || (step > 0 && m_customer >= n)) return;
    m_customer += step;
    if (m_customer >= 0 && m_customer < n) showCustomer();
}

// Works like stepCustomer, with one place outside at either end. With 2 meters, a step on from
// index 1 gives 2, disables the next button and leaves the card; a step back gives 1, reloads that
// meter and enables both buttons.
void frmcskp::stepMeter(int step)
{
    const int n = int(m_meters.size());
    if ((step < 0 && m_meter < 0) || (step > 0 && m_meter >= n)) return;
    m_meter += step;
    // Keeps LoadMeterCard from reading the list again, which would set the row back to the first
    // meter.
    m_reloadMeters = false;
    if (m_meter < 0) {
        previousMeterButton->setEnabled(false);
        return;
    }
    if (m_meter >= n) {
        nextMeterButton->setEnabled(false);
        return;
    }
    LoadMeterCard(m_shown);
    showCard();
}

void frmcskp::print()
{
    if (!PrinterCheck()) return;
    // Brings the labels in line with m_values, so the screen shows the texts that are printed.
    showCard();
    PageSetup page;
    // No margins, because the label positions already count from the corner of the card.
    page.marginsMm = {0, 0, 0, 0};
    Printing::print(page, [this](QPrinter* printer) {
        CardSheet::Writer out(printer);
        if (!out.isActive()) return;
        // Written before setFont, so the size of 9 applies to the fields and not to the station
        // name.
        out.text(mmOf(stationLabel->x()), mmOf(stationLabel->y()), m_header);
        out.setFont(9);
        // Fields 0 to 13 go 2 mm below their label's position, the December fields 16 mm. A label
        // at 840 twips is about 14.8 mm down and prints at 16.8 mm; one at 6000 twips is about
        // 105.8 mm down and prints at 121.8 mm.
        for (int i = 0; i < kFields; ++i)
            out.text(mmOf(fp11[i]->x()), mmOf(fp11[i]->y()) + (i < kFirstDecember ? 2 : 16), m_values[i]);
    }, this);
}
