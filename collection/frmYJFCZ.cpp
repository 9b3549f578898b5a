/*
 * Runs the prepayment offset for the period noted when the window loaded. After the cashier
 * confirms, the slot makes one blocking call to Prepayment::OffsetPrepayments, which reports back
 * through a callback that moves the bar and names the meter. The outcome comes back either as a
 * Settlement value, handled by the switch, or as an exception, handled by the two catch blocks.
 * Both exception paths clear the progress display before telling the cashier what was kept.
 */
#include "frmYJFCZ.h"
#include "WindowPeriod.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Form.h"
#include "PeriodGuard.h"
#include "PrepaymentLogic.h"
#include "Prompt.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

frmYJFCZ::frmYJFCZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYJFCZ"));
    setWindowTitle(QStringLiteral("预交费冲帐 "));
    warningLabel = Form::control<QLabel>(this, "Label1");
    warningLabel->setText(QStringLiteral("警告：预交费冲帐工作每月只能进行一次，在预交费冲帐之前应将所有电表抄完方可进行。"));
    warningLabel->setWordWrap(true);
    progressLabel = Form::control<QLabel>(this, "Label2");
    progressBar = Form::control<QProgressBar>(this, "ProgressBar1");
    // The range matches the callback's percent, which is put into the bar unscaled.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("退出"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdclose);
    buttons->addStretch(1);
    auto* l = new QVBoxLayout(this);
    l->addWidget(warningLabel);
    l->addWidget(progressLabel);
    l->addWidget(progressBar);
    l->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, &frmYJFCZ::OffsetPrepayments);
    connect(cmdclose, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmYJFCZ::load()
{
    setClientSizeTwips(6000, 2800);
    placeAt(3000, 400);
    // Read once here and passed to the run at the click, so a month closed while the window stands
    // open does not silently change the period being settled.
    m_period = session().period();
}

void frmYJFCZ::OffsetPrepayments()
{
    if (Prompt::show(QStringLiteral("真的要进行预交费冲帐吗？"), QStringLiteral("警告"), Prompt::Icon::Question,
                     Prompt::Buttons::OkCancel)
        != Prompt::Answer::Ok)
        return;
    progressBar->setValue(0);
    // Only a starting value: the call below overwrites it, and both catch blocks return, so the
    // switch sees only what the run itself returned.
    auto result = Prepayment::Settlement::AlreadyDone;
    try {
        result = Prepayment::OffsetPrepayments(
            Sql::db(), m_period, session().OperatorName, Clock::today(),
            [this](const QString& meter, const QString& name, int percent) {
                progressLabel->setText(meter + QStringLiteral("/") + name);
                progressBar->setValue(percent);
                // The run blocks this thread, so the label and bar repaint only if events are
                // processed here. User input is held back until the run is over; otherwise a click
                // on 确定 or 退出 could re-enter this method or close the window in the middle of it.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
    } catch (const Prepayment::SettlementInterrupted& e) {
        progressBar->setValue(0);
        progressLabel->clear();
        Prompt::Message m;
        m.title = QStringLiteral("提示");
        m.icon = Prompt::Icon::Critical;
        m.detail = e.message();
        if (e.periodChanged()) {
            // The month was closed meanwhile: the window goes on in the new period.
            m.text = PeriodGuard::changedSentence();
            followPeriod(Sql::db(), m_period);
        } else if (e.settled() == 0) {
            // Nothing of the run was kept: the flag stays unset and it can be repeated.
            m.text = QStringLiteral("错误：预交费冲帐没有完成，所有数据保持原样。");
        } else {
            // Part of the run was kept. With 50 customers and 12 settled the text names 12 done
            // and 38 untouched, and asks for the run to be repeated.
            m.text = QStringLiteral("错误：预交费冲帐没有完成，已冲帐%1户，其余%2户保持原样，请再次进行预交费冲帐。")
                         .arg(e.settled())
                         .arg(e.customers() - e.settled());
        }
        Prompt::show(m);
        return;
    } catch (const DbError& e) {
        progressBar->setValue(0);
        progressLabel->clear();
        Prompt::Message m;
        m.text = QStringLiteral("错误：预交费冲帐没有完成，所有数据保持原样。");
        m.title = QStringLiteral("提示");
        m.icon = Prompt::Icon::Critical;
        m.detail = DbErrors::detail(e);
        // Logged under the same sentence the cashier reads, so a reported message can be matched
        // to its log entry.
        DbErrors::logFailure(e, m.text);
        Prompt::show(m);
        return;
    }
    switch (result) {
    case Prepayment::Settlement::AlreadyDone:
        Prompt::show(QStringLiteral("本月预交费冲帐已经进行,如有疑问请于系统管理员联系"), QStringLiteral("警告"),
                     Prompt::Icon::Question);
        return;
    case Prepayment::Settlement::NotCalculated:
        Prompt::show(QStringLiteral("本月还有已审核的电表没有计算电费，请先进行电费计算，再进行预交费冲帐。"),
                     QStringLiteral("警告"), Prompt::Icon::Exclamation);
        return;
    case Prepayment::Settlement::Done:
        // Set outright, so a finished run shows a full bar whatever percent the callback reported
        // last, or if it was not called at all.
        progressBar->setValue(100);
        progressLabel->setText(QStringLiteral("预交费冲账完成！"));
        return;
    }
}
