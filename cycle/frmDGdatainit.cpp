#include "frmDGdatainit.h"
#include "DbErrors.h"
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
    Text1 = Form::box(this, "Text1");
    auto* Label1 = Form::control<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("用户编号："));
    auto* Label3 = Form::control<QLabel>(this, "Label3");
    Label3->setText(QStringLiteral("注意：用户编号为用户的后七位编号"));
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("退出"));
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Text1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdclose);
    auto* l = new QVBoxLayout(this);
    l->addLayout(row);
    l->addWidget(Label3);
    l->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmDGdatainit::reinitialiseCustomer);
    connect(cmdclose, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmDGdatainit::load()
{
    setClientSizeTwips(4600, 1800);
    placeAt(3000, 1000);
}

void frmDGdatainit::reinitialiseCustomer()
{
    DbErrors::attempt(QStringLiteral("单个初始化"), [this] {
        // The rows belong to the office's current period, whatever this session read at login.
        const QString period = readSupplyOffice(Sql::db()).period;
        if (Cycle::ReinitialiseCustomer(Sql::db(), Text1->text(), period) == Cycle::ReinitOutcome::Done) Text1->clear();
    });
}
