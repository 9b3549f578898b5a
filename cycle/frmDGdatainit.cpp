/*
 * Seeds one customer's rows of the current period again, starting from a short number typed by the
 * operator. The number is looked up, closed customers are dropped, and the operator settles on one
 * customer and confirms the name. Only then does the seeding run, with the period that load read
 * from the database. If it fails, followPeriod is called with that period.
 */
#include "frmDGdatainit.h"
#include "WindowPeriod.h"
#include "CustomerChooser.h"
#include "DbErrors.h"
#include "PeriodGuard.h"
#include "Prompt.h"
#include "Form.h"
#include "PeriodLogic.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

frmDGdatainit::frmDGdatainit(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDGdatainit"));
    setWindowTitle(QStringLiteral("电表期初初始化      "));
    numberBox = Form::box(this, "Text1");
    auto* numberLabel = Form::control<QLabel>(this, "Label1");
    numberLabel->setText(QStringLiteral("用户编号："));
    auto* noteLabel = Form::control<QLabel>(this, "Label3");
    noteLabel->setText(QStringLiteral("注意：用户编号为用户的后七位编号"));
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("退出"));
    auto* row = new QHBoxLayout;
    row->addWidget(numberLabel);
    row->addWidget(numberBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdclose);
    auto* l = new QVBoxLayout(this);
    l->addLayout(row);
    l->addWidget(noteLabel);
    l->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmDGdatainit::reinitialiseCustomer);
    connect(cmdclose, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmDGdatainit::load()
{
    setClientSizeTwips(4600, 1800);
    placeAt(3000, 1000);
    // The rows belong to the office's current period, whatever this session
    // read at login.
    DbErrors::attempt(QStringLiteral("读取营业期"), [this] { m_period = readSupplyOffice(Sql::db()).period; });
}

void frmDGdatainit::reinitialiseCustomer()
{
    const QString typed = numberBox->text();
    // Refuses unusable input before the database is asked.
    if (!CustomerNumbers::typedNumber(typed)) {
        Prompt::show(QStringLiteral("请输入用户编号的后七位"));
        return;
    }
    // The one customer meant: the operator chooses when several business
    // offices share the short number.
    QList<CustomerNumbers::Candidate> found;
    if (!DbErrors::attempt(QStringLiteral("单个初始化"), [&] { found = CustomerNumbers::Candidates(Sql::db(), typed); }))
        return;
    // Closed customers are left out before the choice, so a short number shared by one open and
    // one closed customer leaves a single candidate.
    QList<CustomerNumbers::Candidate> present;
    for (const auto& c : found)
        if (!c.closed) present << c;
    const CustomerChoice chosen = chooseCustomer(present);
    // A cancelled choice ends without a message, while a choice that found nobody is reported.
    if (chosen.cancelled) return;
    if (!chosen.found()) {
        Prompt::show(QStringLiteral("不存在该用户编号"));
        return;
    }
    // The choice is used by its full number, so the name for the question is looked up among the
    // same candidates.
    QString name;
    for (const auto& c : present)
        if (c.number == chosen.number) name = c.name;
    if (Prompt::show(QStringLiteral("用户名称是%1吗?").arg(name), QStringLiteral("提示"), Prompt::Icon::None,
                     Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
        return;
    const bool done = DbErrors::attempt(QStringLiteral("单个初始化"), [&] {
        Cycle::ReinitialiseCustomer(Sql::db(), CustomerNumber::fromStored(chosen.number), m_period);
    });
    if (!done) {
        // The month moved on meanwhile: the window works in the new one.
        followPeriod(Sql::db(), m_period);
        return;
    }
    Prompt::show(typed + QStringLiteral("初始化完毕"));
    // Cleared only after success; after a refusal, a "no" or an error the typed number stays for
    // another try.
    numberBox->clear();
}
