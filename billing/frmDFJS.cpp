/*
 * Runs the month's bill calculation from a window and reports how it went. Pressing cmdOk reads
 * the rounding switch, then takes either the whole-office path or the one-customer path. Both
 * paths hand their work to calculate(), which catches the exceptions of the run, and afterwards
 * pass the result's notices to tell() and its failures to finish(). The paths share m_period,
 * which load() takes from the session, and m_roundCharging, which is read again before each run.
 */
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

// Only builds, lays out and connects the controls; the period and the preset choices are set in
// load().
frmDFJS::frmDFJS(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDFJS"));
    setWindowTitle(QStringLiteral("电费计算"));

    auto* lossModeLabel = new QLabel(QStringLiteral("变损计算方式："), this);
    lossModeLabel->setObjectName(QStringLiteral("Label4"));
    fixedLossOption = option(this, "Option3", QStringLiteral("固定变损"));
    lossTableOption = option(this, "Option4", QStringLiteral("查变损表"));
    auto* lossGroup = new QButtonGroup(this);
    lossGroup->addButton(fixedLossOption);
    lossGroup->addButton(lossTableOption);

    auto* scopeFrame = Form::control<QGroupBox>(this, "Frame1");
    scopeFrame->setTitle(QStringLiteral("计算范围"));
    allOption = option(scopeFrame, "Option1", QStringLiteral("全部计算"));
    oneCustomerOption = option(scopeFrame, "Option2", QStringLiteral("单户计算"));
    auto* numberLabel = new QLabel(QStringLiteral("用户编号(七位数)"), scopeFrame);
    numberLabel->setObjectName(QStringLiteral("Label3"));
    numberBox = Form::box(scopeFrame, "Text1");
    numberBox->setFixedWidth(90);
    showResultCheck = Form::control<QCheckBox>(scopeFrame, "Check1");
    showResultCheck->setText(QStringLiteral("显示单户计算结果"));
    auto* f1 = new QGridLayout(scopeFrame);
    f1->addWidget(allOption, 0, 0);
    f1->addWidget(oneCustomerOption, 0, 1);
    f1->addWidget(numberLabel, 1, 0);
    f1->addWidget(numberBox, 1, 1);
    f1->addWidget(showResultCheck, 2, 0, 1, 2);

    auto* noticeFrame = Form::control<QGroupBox>(this, "Frame2");
    noticeFrame->setTitle(QStringLiteral("注意"));
    auto* noticeLabel = new QLabel(
        QStringLiteral("    在电费计算前请确保所有用户表和各个台区的总表录入已经完毕。这样计算的数据才能够正确。"), noticeFrame);
    noticeLabel->setObjectName(QStringLiteral("Label1"));
    noticeLabel->setWordWrap(true);
    noticeLabel->setMinimumHeight(60);
    auto* f2 = new QVBoxLayout(noticeFrame);
    f2->addWidget(noticeLabel);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("Label2"));
    statusLabel->setWordWrap(true);
    statusLabel->setMinimumHeight(34);
    calculatedBox = Form::box(this, "Text2");
    calculatedBox->setReadOnly(true);
    progressBar = Form::control<QProgressBar>(this, "ProgressBar1");
    progressBar->setRange(0, 100);
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定(&O)"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("关闭(&C)"));
    cmdHELP = Form::button(this, "cmdHELP", QStringLiteral("帮助(&H)"));

    auto* loss = new QHBoxLayout;
    loss->addWidget(lossModeLabel);
    loss->addWidget(fixedLossOption);
    loss->addWidget(lossTableOption);
    loss->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(scopeFrame, 1);
    top->addWidget(noticeFrame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdclose);
    buttons->addWidget(cmdHELP);
    auto* l = new QVBoxLayout(this);
    l->addLayout(loss);
    l->addLayout(top);
    l->addWidget(statusLabel);
    l->addWidget(calculatedBox);
    l->addWidget(progressBar);
    l->addLayout(buttons);

    // A customer number means nothing for the whole office, so choosing 全部计算 empties the box.
    connect(allOption, &QRadioButton::clicked, numberBox, &QLineEdit::clear);
    connect(cmdOk, &QPushButton::clicked, this, &frmDFJS::RunBillCalculation);
    connect(cmdclose, &QPushButton::clicked, this, &FormWindow::closeForm);
    numberBox->installEventFilter(this);
}

void frmDFJS::load()
{
    setClientSizeTwips(7200, 4600);
    placeAt(4000, 400);
    m_period = session().period();
    fixedLossOption->setChecked(true);
    showResultCheck->setChecked(true);
    progressBar->setValue(0);
}

bool frmDFJS::eventFilter(QObject* o, QEvent* e)
{
    // A click into the number box implies a single customer, so it selects 单户计算 and clears the
    // progress of the last run. Only a mouse press does this: reaching the box with the Tab key
    // leaves the scope as it was.
    if (o == numberBox && e->type() == QEvent::MouseButtonPress) {
        oneCustomerOption->setChecked(true);
        progressBar->setValue(0);
    }
    // Returning true here would swallow the click, and the box would not get its cursor.
    return FormWindow::eventFilter(o, e);
}

void frmDFJS::RunBillCalculation()
{
    // The rounding switch as it is stored now, checked before anything is
    // calculated with it.
    if (!DbErrors::attempt(QStringLiteral("电费计算"), [this] {
            // Any stored value other than zero turns rounding on. If the read fails, the run ends
            // before anything is calculated.
            m_roundCharging = SystemParameters::value(Sql::db(), SystemParameters::kRoundCharging) != Decimal();
        }))
        return;
    // Everything except a checked 全部计算 goes to the single customer, including the state after
    // load(), which presets neither scope.
    if (allOption->isChecked()) runOffice();
    else runOneCustomer();
}

void frmDFJS::runOneCustomer()
{
    progressBar->setValue(0);
    // The one customer meant: the operator chooses when several business
    // offices share the short number.
    QList<CustomerNumbers::Candidate> candidates;
    if (!DbErrors::attempt(QStringLiteral("电费计算"), [&] {
            candidates = Count::customerCandidates(Sql::db(), numberBox->text());
        }))
        return;
    // Cancelling and finding nobody are different outcomes: a cancelled choice ends silently,
    // while a number without a customer goes on to the message below.
    const CustomerChoice chosen = chooseCustomer(candidates);
    if (chosen.cancelled) return;
    const QString number = chosen.number;
    Count::CustomerRows rows;
    // The rows are read only for a customer that was found; without one the && skips the query.
    if (chosen.found() && !DbErrors::attempt(QStringLiteral("电费计算"), [&] {
            rows = Count::customerRows(Sql::db(), CustomerNumber::fromStored(number));
        }))
        return;
    if (rows.chargeable == 0) {
        // With nothing to charge there are two answers: the customer exists and is already
        // invoiced, or there is nothing to calculate under this number.
        Prompt::info(chosen.found() && rows.invoiced ? CustomerNumbers::kAlreadyInvoiced : QStringLiteral("未发现用户!"));
        return;
    }
    Count::RunResult result;
    // The calculator is created inside the lambda, so that an exception from its constructor is
    // handled by calculate() too.
    if (!calculate([&] {
            Count::BillCalculator calc(Sql::db(), m_period, m_roundCharging);
            result = calc.calculateCustomer(number);
        }))
        return;
    calculatedBox->setText(number);
    progressBar->setValue(100);
    tell(result.notices);
    if (showResultCheck->isChecked()) {
        // Inside this block, result is the dialog and hides the run's result of the same name.
        // exec() waits until the dialog is closed; finish() below then gets the failures of the
        // run.
        frmXSDF result(number, this);
        result.exec();
    }
    finish(result.failures);
}

void frmDFJS::runOffice()
{
    progressBar->setValue(0);
    // Only the office run takes a loss mode; calculateCustomer() is called without one.
    const Count::LossMode mode = fixedLossOption->isChecked() ? Count::LossMode::Fixed : Count::LossMode::Table;
    // The names the progress shows, read once for the run.
    Count::RunNames names;
    // The outcome is not checked because the names serve only the status text: a failed read does
    // not stop the calculation.
    DbErrors::attempt(QStringLiteral("读取台区"), [&] { names = Count::runNames(Sql::db()); });
    Count::RunResult result;
    const bool ran = calculate([&] {
        Count::BillCalculator calc(Sql::db(), m_period, m_roundCharging);
        result = calc.calculateOffice(mode, [&](int done, int total, const QString& meter) {
            // Percentage done, for example 50 of 200 gives 25. The product is formed in 64 bits
            // because done * 100 would overflow an int above 21,474,836. A total of 0 counts as
            // complete, which also avoids dividing by zero.
            progressBar->setValue(total > 0 ? int(qint64(done) * 100 / total) : 100);
            // A step without a meter moves only the bar and leaves the last text standing. The
            // district is looked up by the leading kDistrictWidth characters of the meter number,
            // the customer by the whole number.
            if (!meter.isEmpty())
                statusLabel->setText(names.districts.value(meter.left(OrgCode::kDistrictWidth)) + QLatin1Char('/')
                                + names.customers.value(meter));
            // repaint() draws at once; update() would wait for the event loop, which gets no turn
            // while this callback's caller is still calculating.
            progressBar->repaint();
            statusLabel->repaint();
        });
    });
    // result is assigned only when calculateOffice() returns, so a run ended by an exception has
    // no notices to show here.
    tell(result.notices);
    if (!ran) return;
    finish(result.failures);
}

// Takes the run as a function so that both scopes share one set of catch blocks. On false the
// callers stop before finish(), which would otherwise overwrite the closed-month message in
// statusLabel.
bool frmDFJS::calculate(const std::function<void()>& run)
{
    try {
        run();
        return true;
    } catch (const PeriodChanged& e) {
        // The month was closed on another workstation: nothing more is
        // calculated into it; the window now works on the new month.
        periodMoved(Sql::db(), e, m_period);
        statusLabel->setText(e.message());
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("电费计算"));
        return true;
    }
    return false;
}

void frmDFJS::tell(const QStringList& notices)
{
    // Notices are told apart by their text: kFactorNotInTable is shown as information, the others
    // as a warning. An empty list shows nothing.
    for (const QString& n : notices)
        Prompt::show(n, QStringLiteral("提示"),
                     n == Count::kFactorNotInTable ? Prompt::Icon::Information : Prompt::Icon::Exclamation);
}

void frmDFJS::finish(const QList<Count::Failure>& failures)
{
    progressBar->setValue(100);
    QString text = QStringLiteral("电费计算完毕!");
    if (failures.isEmpty()) {
        statusLabel->setText(text);
        // Clears the failure list an earlier run may have left in the tooltip.
        statusLabel->setToolTip(QString());
        return;
    }
    text += QStringLiteral("有%1处未能计算，请核对数据后重新计算。").arg(failures.size());
    // Each meter (or transformer) not calculated, by name and number, with
    // the reason; the list can be read and copied from the message.
    QStringList lines;
    for (const Count::Failure& f : failures) {
        // The length of the code tells what failed: a code of exactly kDistrictWidth characters is
        // a transformer district, any other a meter. This only selects the caption used if reading
        // the name fails.
        const QString what = f.code.size() == OrgCode::kDistrictWidth ? QStringLiteral("读取台区") : QStringLiteral("读取用户");
        const QString name = DbErrors::orDefault(what, QString(), [&] { return Count::failureName(Sql::db(), f); });
        // An empty name or a stored "0" is no use to the reader, so the code stands alone.
        // Otherwise name A with code B gives A（B）. Passing both to one arg() call fills them in a
        // single pass, so a %2 inside a name is not replaced.
        const QString who = name.isEmpty() || name == QLatin1String("0") ? f.code
                                                                       : QStringLiteral("%1（%2）").arg(name, f.code);
        lines << who + QStringLiteral("：") + f.reason;
    }
    statusLabel->setText(text);
    // The tooltip keeps the list within reach after the message box is closed.
    statusLabel->setToolTip(lines.join(QLatin1Char('\n')));
    Prompt::Message m{text, QStringLiteral("提示"), Prompt::Icon::Exclamation};
    m.detail = lines.join(QLatin1Char('\n'));
    Prompt::show(m);
}
