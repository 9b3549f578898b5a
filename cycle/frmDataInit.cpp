/*
 * Closes the office's business period and opens the next one after the operator has confirmed,
 * showing progress on the way. InitialisePeriod does the work on the window's own thread and
 * reports through a callback. Its outcome then leads to an error with detail, a refusal text or
 * the completion message, and only completion reloads the session.
 */
#include "frmDataInit.h"
#include "Period.h"
#include "DbErrors.h"
#include "Form.h"
#include "PeriodLogic.h"
#include "Prompt.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

frmDataInit::frmDataInit(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDataInit"));
    setWindowTitle(QStringLiteral("期初初始化"));
    warningLabel = Form::control<QLabel>(this, "Label1");
    warningLabel->setText(QStringLiteral("警告：期初初始化工作每月只能进行一次，在每一个营业期工作结束后的次月进行，初始化前首先备份数据，"
                                   "然后进行报装及用电档案调整(可选)，最后，进行初始化。"));
    warningLabel->setWordWrap(true);
    progressLabel = Form::control<QLabel>(this, "Label2");
    progressBar = Form::control<QProgressBar>(this, "ProgressBar1");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定(&O)"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("关闭(&C)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdclose);
    auto* l = new QVBoxLayout(this);
    l->addWidget(warningLabel);
    l->addWidget(progressLabel);
    l->addWidget(progressBar);
    l->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmDataInit::initialisePeriod);
    connect(cmdclose, &QPushButton::clicked, this, &FormWindow::closeForm);
}

const QString frmDataInit::kFirstPeriod =
    QStringLiteral("本所本月启用，第一个营业期不需要初始化：新建的电表已有本月抄表记录，请直接录入本月电量。");

// The office started in the period it stands in: no month has been closed.
bool frmDataInit::firstPeriodOfTheOffice() const
{
    // Stays false when the query fails, so the caller then simply leaves out the extra hint.
    bool first = false;
    DbErrors::attempt(QStringLiteral("读取供电所"), [&] {
        first = Cycle::officeStartedInItsPeriod(Sql::db());
    });
    return first;
}

void frmDataInit::load()
{
    setClientSizeTwips(5400, 2600);
    placeAt(4500, 1500);
}

void frmDataInit::initialisePeriod()
{
    if (!Prompt::yesNo(Cycle::kInitQuestion, QStringLiteral("提示"))) return;
    // An earlier run in this window may have left the bar part way or full.
    progressBar->setValue(0);
    const Cycle::InitResult r = Cycle::InitialisePeriod(Sql::db(), [this](int, int percent, const QString& text) {
        progressBar->setValue(percent);
        progressLabel->setText(text);
        // Lets the window repaint during the run but holds back mouse and keyboard input.
        // Otherwise a second click on the OK button could start another run inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (r.outcome == Cycle::InitOutcome::Failed) {
        Prompt::Message m{Cycle::kInitFailed, QStringLiteral("提示")};
        m.detail = r.detail;
        Prompt::show(m);
        return;
    }
    // Failure was handled above, so what remains besides Done is a refusal with a text of its own.
    if (r.outcome != Cycle::InitOutcome::Done) {
        Prompt::info(Cycle::refusalText(r.outcome));
        // An office in its first period also gets this outcome, and the plain refusal would not
        // tell the operator what to do next. The database is asked only in this case.
        if (r.outcome == Cycle::InitOutcome::AlreadyDone && firstPeriodOfTheOffice()) progressLabel->setText(kFirstPeriod);
        return;
    }
    progressLabel->setText(QStringLiteral("初始化完毕!"));
    progressBar->setValue(100);
    // The session follows the office's new period.
    DbErrors::attempt(QStringLiteral("读取营业期"), [] { reloadSupplyOffice(Sql::db()); });
}
