#include "frmDFJS.h"
#include "WindowPeriod.h"
#include "CustomerChooser.h"
#include "BillCalculator.h"
#include "DbErrors.h"
#include "Form.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Prompt.h"
#include "Session.h"
#include "SessionStart.h"
#include "SystemParameters.h"
#include "frmXSDF.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QRadioButton* option(QWidget* parent, const char* name, const QString& caption)
{
    auto* o = Form::control<QRadioButton>(parent, name);
    o->setText(caption);
    return o;
}
}

frmDFJS::frmDFJS(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDFJS"));
    setWindowTitle(QStringLiteral("电费计算"));

    auto* Label4 = new QLabel(QStringLiteral("变损计算方式："), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Option3 = option(this, "Option3", QStringLiteral("固定变损"));
    Option4 = option(this, "Option4", QStringLiteral("查变损表"));
    auto* lossGroup = new QButtonGroup(this);
    lossGroup->addButton(Option3);
    lossGroup->addButton(Option4);

    auto* Frame1 = Form::control<QGroupBox>(this, "Frame1");
    Frame1->setTitle(QStringLiteral("计算范围"));
    Option1 = option(Frame1, "Option1", QStringLiteral("全部计算"));
    Option2 = option(Frame1, "Option2", QStringLiteral("单户计算"));
    auto* Label3 = new QLabel(QStringLiteral("用户编号(七位数)"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Text1 = Form::box(Frame1, "Text1");
    Text1->setFixedWidth(90);
    Check1 = Form::control<QCheckBox>(Frame1, "Check1");
    Check1->setText(QStringLiteral("显示单户计算结果"));
    auto* f1 = new QGridLayout(Frame1);
    f1->addWidget(Option1, 0, 0);
    f1->addWidget(Option2, 0, 1);
    f1->addWidget(Label3, 1, 0);
    f1->addWidget(Text1, 1, 1);
    f1->addWidget(Check1, 2, 0, 1, 2);

    auto* Frame2 = Form::control<QGroupBox>(this, "Frame2");
    Frame2->setTitle(QStringLiteral("注意"));
    auto* Label1 = new QLabel(
        QStringLiteral("    在电费计算前请确保所有用户表和各个台区的总表录入已经完毕。这样计算的数据才能够正确。"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumHeight(60);
    auto* f2 = new QVBoxLayout(Frame2);
    f2->addWidget(Label1);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setMinimumHeight(34);
    Text2 = Form::box(this, "Text2");
    Text2->setReadOnly(true);
    ProgressBar1 = Form::control<QProgressBar>(this, "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定(&O)"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("关闭(&C)"));
    cmdHELP = Form::button(this, "cmdHELP", QStringLiteral("帮助(&H)"));

    auto* loss = new QHBoxLayout;
    loss->addWidget(Label4);
    loss->addWidget(Option3);
    loss->addWidget(Option4);
    loss->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(Frame1, 1);
    top->addWidget(Frame2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdclose);
    buttons->addWidget(cmdHELP);
    auto* l = new QVBoxLayout(this);
    l->addLayout(loss);
    l->addLayout(top);
    l->addWidget(Label2);
    l->addWidget(Text2);
    l->addWidget(ProgressBar1);
    l->addLayout(buttons);

    connect(Option1, &QRadioButton::clicked, Text1, &QLineEdit::clear);
    connect(cmdOk, &QPushButton::clicked, this, &frmDFJS::RunBillCalculation);
    connect(cmdclose, &QPushButton::clicked, this, &FormWindow::closeForm);
    Text1->installEventFilter(this);
}

void frmDFJS::load()
{
    setClientSizeTwips(7200, 4600);
    placeAt(4000, 400);
    m_period = session().period();
    Option3->setChecked(true);
    Check1->setChecked(true);
    ProgressBar1->setValue(0);
}

bool frmDFJS::eventFilter(QObject* o, QEvent* e)
{
    if (o == Text1 && e->type() == QEvent::MouseButtonPress) {
        Option2->setChecked(true);
        ProgressBar1->setValue(0);
    }
    return FormWindow::eventFilter(o, e);
}

void frmDFJS::RunBillCalculation()
{
    // The rounding switch as it is stored now, checked before anything is
    // calculated with it.
    if (!DbErrors::attempt(QStringLiteral("电费计算"), [this] {
            m_roundCharging = SystemParameters::value(Sql::db(), SystemParameters::kRoundCharging) != Decimal();
        }))
        return;
    if (Option1->isChecked()) runOffice();
    else runOneCustomer();
}

void frmDFJS::runOneCustomer()
{
    ProgressBar1->setValue(0);
    // The one customer meant: the operator chooses when several business
    // offices share the short number.
    QList<CustomerNumbers::Candidate> candidates;
    if (!DbErrors::attempt(QStringLiteral("电费计算"), [&] {
            candidates = Count::customerCandidates(Sql::db(), Text1->text());
        }))
        return;
    const CustomerChoice chosen = chooseCustomer(candidates);
    if (chosen.cancelled) return;
    const QString number = chosen.number;
    Count::CustomerRows rows;
    if (chosen.found() && !DbErrors::attempt(QStringLiteral("电费计算"), [&] {
            rows = Count::customerRows(Sql::db(), CustomerNumber::fromStored(number));
        }))
        return;
    if (rows.chargeable == 0) {
        Prompt::info(chosen.found() && rows.invoiced ? CustomerNumbers::kAlreadyInvoiced : QStringLiteral("未发现用户!"));
        return;
    }
    Count::RunResult result;
    if (!calculate([&] {
            Count::BillCalculator calc(Sql::db(), m_period, m_roundCharging);
            result = calc.calculateCustomer(number);
        }))
        return;
    Text2->setText(number);
    ProgressBar1->setValue(100);
    tell(result.notices);
    if (Check1->isChecked()) {
        frmXSDF result(number, this);
        result.exec();
    }
    finish(result.failures);
}

void frmDFJS::runOffice()
{
    ProgressBar1->setValue(0);
    const Count::LossMode mode = Option3->isChecked() ? Count::LossMode::Fixed : Count::LossMode::Table;
    // The names the progress shows, read once for the run.
    Count::RunNames names;
    DbErrors::attempt(QStringLiteral("读取台区"), [&] { names = Count::runNames(Sql::db()); });
    Count::RunResult result;
    const bool ran = calculate([&] {
        Count::BillCalculator calc(Sql::db(), m_period, m_roundCharging);
        result = calc.calculateOffice(mode, [&](int done, int total, const QString& meter) {
            ProgressBar1->setValue(total > 0 ? int(qint64(done) * 100 / total) : 100);
            if (!meter.isEmpty())
                Label2->setText(names.districts.value(meter.left(OrgCode::kDistrictWidth)) + QLatin1Char('/')
                                + names.customers.value(meter));
            ProgressBar1->repaint();
            Label2->repaint();
        });
    });
    tell(result.notices);
    if (!ran) return;
    finish(result.failures);
}

bool frmDFJS::calculate(const std::function<void()>& run)
{
    try {
        run();
        return true;
    } catch (const PeriodChanged& e) {
        // The month was closed on another workstation: nothing more is
        // calculated into it; the window now works on the new month.
        periodMoved(Sql::db(), e, m_period);
        Label2->setText(e.message());
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("电费计算"));
        return true;
    }
    return false;
}

void frmDFJS::tell(const QStringList& notices)
{
    for (const QString& n : notices)
        Prompt::show(n, QStringLiteral("提示"),
                     n == Count::kFactorNotInTable ? Prompt::Icon::Information : Prompt::Icon::Exclamation);
}

void frmDFJS::finish(const QList<Count::Failure>& failures)
{
    ProgressBar1->setValue(100);
    QString text = QStringLiteral("电费计算完毕!");
    if (failures.isEmpty()) {
        Label2->setText(text);
        Label2->setToolTip(QString());
        return;
    }
    text += QStringLiteral("有%1处未能计算，请核对数据后重新计算。").arg(failures.size());
    // Each meter (or transformer) not calculated, by name and number, with
    // the reason; the list can be read and copied from the message.
    QStringList lines;
    for (const Count::Failure& f : failures) {
        const QString what = f.code.size() == OrgCode::kDistrictWidth ? QStringLiteral("读取台区") : QStringLiteral("读取用户");
        const QString name = DbErrors::orDefault(what, QString(), [&] { return Count::failureName(Sql::db(), f); });
        const QString who = name.isEmpty() || name == QLatin1String("0") ? f.code
                                                                       : QStringLiteral("%1（%2）").arg(name, f.code);
        lines << who + QStringLiteral("：") + f.reason;
    }
    Label2->setText(text);
    Label2->setToolTip(lines.join(QLatin1Char('\n')));
    Prompt::Message m{text, QStringLiteral("提示"), Prompt::Icon::Exclamation};
    m.detail = lines.join(QLatin1Char('\n'));
    Prompt::show(m);
}
