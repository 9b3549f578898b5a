#include "frmcskp.h"
#include "Period.h"
#include "CardSheet.h"
#include "CustomerChooser.h"
#include "DbErrors.h"
#include "Form.h"
#include "History.h"
#include "SessionPeriod.h"
#include "OrgCode.h"
#include "Printing.h"
#include "Prompt.h"
#include "Session.h"
#include "Sql.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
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
    CustomerNo = 0, CustomerName, Installed, Maker, Phase, Plate, Serial, Start, CT, Ratio, Fitter, Transformer,
    Year, Address, DecemberReading, DecemberRatio, DecemberPrice
};
constexpr int kFirstDecember = DecemberReading;

// The phase text of a meter type: 1–4 三相, 5 单相, 6 电子式.
QString phaseText(const QString& type)
{
    bool ok = false;
    const int t = type.trimmed().toInt(&ok);
    if (ok && t >= 1 && t <= 4) return QStringLiteral("三相");
    if (ok && t == 5) return QStringLiteral("单相");
    if (ok && t == 6) return QStringLiteral("电子式");
    return QStringLiteral("其它");
}

double mmOf(int pixels) { return pixels * 15 / CardSheet::kTwipsPerMm; }

// The card form the texts are printed on, as a picture behind the labels.
class CardPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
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
    Option1 = Form::control<QRadioButton>(this, "Option1");
    Option1->setText(QStringLiteral("台区选"));
    DataCombo1 = Form::control<QComboBox>(this, "DataCombo1");
    DataCombo1->setMinimumWidth(120);
    Option2 = Form::control<QRadioButton>(this, "Option2");
    Option2->setText(QStringLiteral("用户编号"));
    Text1 = Form::box(this, "Text1");
    Text1->setMaximumWidth(90);
    Option3 = Form::control<QRadioButton>(this, "Option3");
    Option3->setText(QStringLiteral("用户名称"));
    Option3->setChecked(true);
    Text2 = Form::box(this, "Text2");
    Command1 = Form::button(this, "Command1", QStringLiteral("查询"));
    Command2 = Form::button(this, "Command2", QStringLiteral("打印"));
    Command3 = Form::button(this, "Command3", QStringLiteral("上一户"));
    Command7 = Form::button(this, "Command7", QStringLiteral("下一户"));
    Command5 = Form::button(this, "Command5", QStringLiteral("上一表"));
    Command6 = Form::button(this, "Command6", QStringLiteral("下一表"));
    Command4 = Form::button(this, "Command4", QStringLiteral("退出"));
    Command5->setEnabled(false);
    Command6->setEnabled(false);

    m_cardArea = new QScrollArea(this);
    m_cardArea->setObjectName(QStringLiteral("cardArea"));
    Picture3 = new CardPicture(m_cardArea);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setFixedSize(twips(kCardWidth), twips(kCardHeight));
    m_cardArea->setWidget(Picture3);
    Label4 = new QLabel(QStringLiteral("营业站名称"), Picture3);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(twips(kHeaderLeft), twips(kHeaderTop));
    Label4->adjustSize();
    Label4->installEventFilter(this);
    for (int i = 0; i < kFields; ++i) {
        auto* l = new QLabel(QString::fromUtf8(kDesign[i].text), Picture3);
        l->setObjectName(QStringLiteral("fp11_%1").arg(i));
        l->move(twips(kDesign[i].left), twips(kDesign[i].top));
        l->setMinimumSize(12, 12);
        l->adjustSize();
        l->installEventFilter(this);
        fp11 << l;
    }

    auto* find = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Option1, DataCombo1, Option2, Text1, Option3, Text2, Command1})
        find->addWidget(w);
    find->addStretch(1);
    auto* steps = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Command3, Command7, Command5, Command6, Command2}) steps->addWidget(w);
    steps->addStretch(1);
    steps->addWidget(Command4);
    auto* l = new QVBoxLayout(this);
    l->addLayout(find);
    l->addLayout(steps);
    l->addWidget(m_cardArea, 1);

    for (QLineEdit* box : {Text1, Text2}) box->installEventFilter(this);
    connect(Text1, &QLineEdit::returnPressed, this, &frmcskp::search);
    connect(Text2, &QLineEdit::returnPressed, this, &frmcskp::search);
    connect(DataCombo1, &QComboBox::activated, this, [this] { Option1->setChecked(true); });
    connect(Command1, &QPushButton::clicked, this, &frmcskp::search);
    connect(Command2, &QPushButton::clicked, this, &frmcskp::print);
    connect(Command3, &QPushButton::clicked, this, [this] { stepCustomer(-1); });
    connect(Command7, &QPushButton::clicked, this, [this] { stepCustomer(1); });
    connect(Command5, &QPushButton::clicked, this, [this] { stepMeter(-1); });
    connect(Command6, &QPushButton::clicked, this, [this] { stepMeter(1); });
    connect(Command4, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmcskp::load()
{
    setClientSizeTwips(12000, 7000);
    placeAt(0, 0);
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        QSqlQuery q = Sql::run(Sql::db(), QStringLiteral("select 变压器编号, 变压器名称 from zd_tq_byq order by 变压器编号"));
        while (q.next())
            DataCombo1->addItem(q.value(QStringLiteral("变压器名称")).toString().trimmed(),
                                q.value(QStringLiteral("变压器编号")).toString());
    });
}

bool frmcskp::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Text1 || watched == Text2) {
        if (e->type() == QEvent::FocusIn) (watched == Text1 ? Text2 : Text1)->clear();
        if (e->type() == QEvent::MouseButtonDblClick) (watched == Text1 ? Option2 : Option3)->setChecked(true);
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || label->parentWidget() != Picture3) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton) return false;
        m_dragged = label;
        m_grab = me->position().toPoint();
        m_origin = label->pos();
        return true;
    case QEvent::MouseMove:
        if (m_dragged == label) label->move(Picture3->mapFromGlobal(me->globalPosition().toPoint()) - m_grab);
        return m_dragged == label;
    case QEvent::MouseButtonRelease: {
        if (m_dragged != label) return false;
        // Dropped on the card: the grabbed point goes under the drop point;
        // dropped elsewhere, the label stays where it was.
        const QPoint drop = label->mapTo(Picture3, me->position().toPoint());
        label->move(Picture3->rect().contains(drop) ? drop - m_grab : m_origin);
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
    QString chosenNumber;
    const bool byNumber = Option2->isChecked() && !Text1->text().trimmed().isEmpty();
    if (byNumber) {
        CustomerChoice chosen;
        if (!DbErrors::attempt(QStringLiteral("查找用户"), [&] { chosen = choosePresentCustomer(Sql::db(), Text1->text()); }))
            return;
        if (chosen.cancelled) return;
        chosenNumber = chosen.number;
    }
    m_customers.clear();
    m_customer = -1;
    m_reloadMeters = true;
    m_values.fill(QString());
    m_meters.clear();
    m_meter = -1;
    m_shown.clear();
    Command5->setEnabled(false);
    Command6->setEnabled(false);

    QString where;
    QVariantList binds;
    if (Option1->isChecked()) {
        const QString district = DataCombo1->currentData().toString();
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("用户编号")), district);
        where = district.isEmpty() ? QStringLiteral("1 = 0") : c.sql;
        binds = c.binds;
    } else if (byNumber) {
        where = QStringLiteral("用户编号 = ?");
        binds = {chosenNumber};
    } else if (Option3->isChecked() && !Text2->text().trimmed().isEmpty()) {
        where = QStringLiteral("用户名称 = ?");
        binds = {Text2->text().trimmed()};
    } else {
        // Nothing to look for: an empty card of the year.
        m_values[Year] = SessionPeriod::current().yearText();
        showCard();
        return;
    }
    if (!DbErrors::attempt(QStringLiteral("查找用户"), [&] {
            QSqlQuery q = Sql::run(
                Sql::db(),
                QStringLiteral("select 用户编号, 用户名称, 联系地址 from yh_jbxx_yh where %1 order by 用户编号").arg(where),
                binds);
            while (q.next())
                m_customers << CardCustomer{q.value(QStringLiteral("用户编号")).toString().trimmed(),
                                            q.value(QStringLiteral("用户名称")).toString().trimmed(),
                                            q.value(QStringLiteral("联系地址")).toString().trimmed()};
        }))
        return;
    if (m_customers.isEmpty()) {
        Prompt::show(QStringLiteral("用户不存在,请重新查找!"));
        return;
    }
    m_customer = 0;
    showCustomer();
}

void frmcskp::showCustomer()
{
    const CardCustomer& c = m_customers[m_customer];
    m_values.fill(QString());
    m_values[CustomerNo] = c.number;
    m_values[CustomerName] = c.name;
    m_values[Year] = SessionPeriod::current().yearText();
    m_values[Address] = c.address;
    m_shown = c.number;
    LoadMeterCard(m_shown);
    showCard();
}

void frmcskp::showCard()
{
    Label4->setText(m_header);
    Label4->adjustSize();
    for (int i = 0; i < kFields; ++i) {
        fp11[i]->setText(m_values[i]);
        fp11[i]->adjustSize();
    }
}

void frmcskp::LoadMeterCard(const QString& customer)
{
    QSqlDatabase db = Sql::db();
    DbErrors::attempt(QStringLiteral("读取卡片抬头"), [&] {
        // A station or line missing from the reference tables leaves its part empty.
        auto first = [&](const QString& statement, const QString& key, const QString& column) {
            QSqlQuery q = Sql::run(db, statement, {key});
            const QString text = q.next() ? q.value(column).toString().trimmed() : QString();
            Sql::close(q);
            return text;
        };
        const QString station = first(QStringLiteral("select 营业站名称 from zd_yyz where 营业站编号 = ?"),
                                      OrgCode::officeOf(customer), QStringLiteral("营业站名称"));
        const QString line = first(QStringLiteral("select l.线路名称 from zd_tq_byq t join zd_xl l on l.线路编号 = t.线路编号 "
                                                  "where t.变压器编号 = ?"),
                                   OrgCode::districtOf(customer), QStringLiteral("线路名称"));
        m_header = line + QStringLiteral("       ") + station;
    });
    if (m_reloadMeters) {
        m_meters.clear();
        m_meter = -1;
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), customer);
        DbErrors::attempt(QStringLiteral("读取电表"), [&] {
            QSqlQuery q = Sql::run(db,
                                   QStringLiteral("select 装表日期, 生产厂家, 电表类型, 电表铭牌号, 出厂编号, 电表初值, %1, 倍率, "
                                                  "电表编号 from yh_jbxx_db where %2 order by 电表编号")
                                       .arg(Sql::quoted(QStringLiteral("CT变比")), c.sql),
                                   c.binds);
            const auto field = [&q](const char* name) { return q.value(QString::fromUtf8(name)); };
            while (q.next())
                m_meters << CardMeter{field("装表日期").toString().trimmed(),
                                      field("生产厂家").toString().trimmed(),
                                      field("电表类型").toString(),
                                      field("电表铭牌号").toString().trimmed(),
                                      field("出厂编号").toString().trimmed(),
                                      field("CT变比").toString().trimmed(),
                                      field("电表编号").toString(),
                                      Decimal::fromStored(field("电表初值")),
                                      Decimal::fromStored(field("倍率"))};
        });
        if (!m_meters.isEmpty()) m_meter = 0;
    }
    for (int i = Installed; i <= Transformer; ++i) m_values[i].clear();
    for (int i = kFirstDecember; i < kFields; ++i) m_values[i].clear();
    Command5->setEnabled(m_meters.size() > 1);
    Command6->setEnabled(m_meters.size() > 1);
    if (m_meter < 0 || m_meter >= m_meters.size()) return;

    const CardMeter& m = m_meters[m_meter];
    m_values[Installed] = m.installed;
    m_values[Maker] = m.maker;
    m_values[Phase] = phaseText(m.type);
    m_values[Plate] = m.plate;
    m_values[Serial] = m.serial;
    m_values[Start] = m.start.toString();
    m_values[CT] = m.ct;
    m_values[Ratio] = m.ratio.toString();

    // The previous December's row, in that year's history table.
    const Period business = SessionPeriod::current();
    if (!business.isValid()) return;
    const QString december = Period(business.year() - 1, 12).text();
    DbErrors::attempt(QStringLiteral("读取上年12月抄见"), [&] {
        const QString table = SessionPeriod::historyTableOf(db, History::Kind::Readings, december);
        if (table.isEmpty()) return;
        QSqlQuery q = Sql::run(db,
                               QStringLiteral("select 本期抄见, 倍率, 电价号 from %1 where 电表编号 = ? and 营业期 = ? "
                                              "order by 峰平谷")
                                   .arg(table),
                               {m.number, december});
        if (!q.next()) return;
        m_values[DecemberReading] = Decimal::fromStored(q.value(QStringLiteral("本期抄见"))).toString();
        m_values[DecemberRatio] = Decimal::fromStored(q.value(QStringLiteral("倍率"))).toString();
        m_values[DecemberPrice] = q.value(QStringLiteral("电价号")).toString().trimmed();
        Sql::close(q);
    });
}

void frmcskp::stepCustomer(int step)
{
    m_meters.clear();
    m_meter = -1;
    m_reloadMeters = true;
    if (m_customers.isEmpty()) return;
    const int n = int(m_customers.size());
    if ((step < 0 && m_customer < 0) || (step > 0 && m_customer >= n)) return;
    m_customer += step;
    if (m_customer >= 0 && m_customer < n) showCustomer();
}

void frmcskp::stepMeter(int step)
{
    const int n = int(m_meters.size());
    if ((step < 0 && m_meter < 0) || (step > 0 && m_meter >= n)) return;
    m_meter += step;
    m_reloadMeters = false;
    if (m_meter < 0) {
        Command5->setEnabled(false);
        return;
    }
    if (m_meter >= n) {
        Command6->setEnabled(false);
        return;
    }
    LoadMeterCard(m_shown);
    showCard();
}

void frmcskp::print()
{
    if (!PrinterCheck()) return;
    showCard();
    PageSetup page;
    page.marginsMm = {0, 0, 0, 0};
    Printing::print(page, [this](QPrinter* printer) {
        CardSheet::Writer out(printer);
        if (!out.isActive()) return;
        out.text(mmOf(Label4->x()), mmOf(Label4->y()), m_header);
        out.setFont(9);
        for (int i = 0; i < kFields; ++i)
            out.text(mmOf(fp11[i]->x()), mmOf(fp11[i]->y()) + (i < kFirstDecember ? 2 : 16), m_values[i]);
    }, this);
}
