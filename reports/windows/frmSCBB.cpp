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
    Label1 = Form::control<QLabel>(this, "Label1");
    Label1->setText(kInstruction);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Animation1 = Form::control<QProgressBar>(this, "Animation1");
    Animation1->setRange(0, 0);
    Animation1->setTextVisible(false);
    Animation1->hide();
    Command1 = Form::button(this, "Command1", QStringLiteral("生成报表"));
    Command2 = Form::button(this, "Command2", QStringLiteral("关闭(&C)"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Animation1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    layout->addLayout(buttons);
    setClientSizeTwips(6000, 2400);

    connect(Command1, &QPushButton::clicked, this, &frmSCBB::build);
    connect(Command2, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmSCBB::build()
{
    Label1->setText(kRunning);
    Label1->repaint();
    Animation1->show();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    QPointer<frmSCBB> self(this);
    const auto failure = BackgroundBuild::run([](QSqlDatabase db, const auto&) { Statistics::buildStatistics(db); });
    if (!self) return;
    Animation1->hide();
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    if (failure) {
        // Nothing was changed: the tables keep the last build.
        Label1->setText(kInstruction);
        DbErrors::report(*failure, QStringLiteral("生成统计报表"));
        return;
    }
    Label1->setText(kDone);
    Label1->repaint();
}
