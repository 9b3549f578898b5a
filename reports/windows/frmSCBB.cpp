/*
 * Runs the statistics build from a small window and shows its state in one label. A click on the
 * build button swaps the label to the running text, locks both buttons and hands the work to
 * BackgroundBuild. When that returns, the controls are restored and the label shows either the
 * finished text or, after a failure, the instruction again.
 */
#include "frmSCBB.h"
#include "ReportWindow.h"
#include "BackgroundBuild.h"
#include "DbErrors.h"
#include "Form.h"
#include "StatisticsBuild.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

REPORT_WINDOW(frmSCBB)

const QString frmSCBB::kInstruction = QStringLiteral("每月抄算收完成后必须进行一次生成报表操作！");
const QString frmSCBB::kRunning = QStringLiteral("正在生成报表，估计需要几分钟，请稍候！");
const QString frmSCBB::kDone = QStringLiteral("报表成成完毕！");

frmSCBB::frmSCBB(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmSCBB"));
    setWindowTitle(QStringLiteral("生成统计报表"));
    instructionLabel = Form::control<QLabel>(this, "Label1");
    instructionLabel->setText(kInstruction);
    instructionLabel->setAlignment(Qt::AlignCenter);
    instructionLabel->setWordWrap(true);
    Animation1 = Form::control<QProgressBar>(this, "Animation1");
    // Equal minimum and maximum turn a QProgressBar into a busy indicator; build() passes no
    // progress figures to it.
    Animation1->setRange(0, 0);
    Animation1->setTextVisible(false);
    Animation1->hide();
    buildButton = Form::button(this, "Command1", QStringLiteral("生成报表"));
    closeButton = Form::button(this, "Command2", QStringLiteral("关闭(&C)"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instructionLabel);
    layout->addWidget(Animation1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buildButton);
    buttons->addWidget(closeButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    setClientSizeTwips(6000, 2400);

    connect(buildButton, &QPushButton::clicked, this, &frmSCBB::build);
    connect(closeButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmSCBB::build()
{
    instructionLabel->setText(kRunning);
    // Paints the text now instead of waiting for the event loop.
    instructionLabel->repaint();
    Animation1->show();
    buildButton->setEnabled(false);
    closeButton->setEnabled(false);
    // The window may be destroyed before run() returns; the pointer then reads null and build()
    // leaves without touching a member.
    QPointer<frmSCBB> self(this);
    const auto failure = BackgroundBuild::run([](QSqlDatabase db, const auto&) { Statistics::buildStatistics(db); });
    if (!self) return;
    Animation1->hide();
    buildButton->setEnabled(true);
    closeButton->setEnabled(true);
    if (failure) {
        // Nothing was changed: the tables keep the last build.
        instructionLabel->setText(kInstruction);
        DbErrors::report(*failure, QStringLiteral("生成统计报表"));
        return;
    }
    instructionLabel->setText(kDone);
    instructionLabel->repaint();
}
