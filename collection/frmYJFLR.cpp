#include "frmYJFLR.h"
#include "WindowPeriod.h"
#include "Clock.h"
#include "DbErrors.h"
#include "DistrictList.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "Form.h"
#include "frmYJFSJ.h"
#include "InputFilters.h"
#include "NetworkTables.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "PrepaymentLogic.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include "Session.h"
#include "SessionStart.h"
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
enum Field { Number = 0, Name = 1, Balance = 3 };
// A failed read says "数据错误" and keeps the engine's report as its detail.
template <typename F>
bool readStep(F&& step)
{
    try {
        step();
        return true;
    } catch (const DbError& e) {
        Prompt::Message m;
        m.text = QStringLiteral("数据错误");
        m.title = QStringLiteral("提示");
        m.icon = Prompt::Icon::Information;
        m.detail = DbErrors::detail(e);
        DbErrors::logFailure(e, m.text);
        Prompt::show(m);
        return false;
    }
}
}

frmYJFLR::frmYJFLR(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYJFLR"));
    setWindowTitle(QStringLiteral("预交费录入"));
    DataCombo1 = Form::control<DataCombo>(this, "DataCombo1");
    districts = Form::control<Recordset>(this, "districts");
    customers = Form::control<Recordset>(this, "customers");
    customers->setFieldType(schema::Customers::prepaid.name(), Schema::Type::Decimal);
    VS = Form::control<EditGrid>(this, "VS");
    VS->setWholeRowSelection(true);
    VS->bind(customers);
    Text1 = Form::box(this, "Text1");
    Text1->setText(QStringLiteral("0"));
    Text1->setAlignment(Qt::AlignRight);
    Text1->setMaximumWidth(110);
    NumericKeyFilter(Text1, KeyCode::Minus);
    Combo1 = Form::control<QComboBox>(this, "Combo1");
    Combo1->addItems({QStringLiteral("现金"), QStringLiteral("支票")});
    Combo1->setCurrentIndex(0);
    Command1 = Form::button(this, "Command1", QStringLiteral("确定(&O)"));
    Command3 = Form::button(this, "Command3", QStringLiteral("帮助(&H)"));
    Command4 = Form::button(this, "Command4", QStringLiteral("关闭(&C)"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("台区名称："), this));
    top->addWidget(DataCombo1, 1);
    auto* amount = new QHBoxLayout;
    amount->addWidget(new QLabel(QStringLiteral("本次收取"), this));
    amount->addWidget(Text1);
    amount->addWidget(new QLabel(QStringLiteral("元"), this));
    amount->addSpacing(16);
    amount->addWidget(new QLabel(QStringLiteral("收款方式"), this));
    amount->addWidget(Combo1);
    amount->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(VS, 1);
    l->addLayout(amount);
    l->addLayout(buttons);

    Text1->installEventFilter(this);
    connect(DataCombo1, &DataCombo::chosen, this, [this](const QString& key) { showCustomers(key, false); });
    connect(Command1, &QPushButton::clicked, this, &frmYJFLR::RecordPrepayment);
    connect(Command4, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmYJFLR::load()
{
    setClientSizeTwips(7200, 6000);
    m_period = session().period();
    using schema::Districts;
    const bool ok = readStep([this] {
        districts->setQuery(DistrictList::query());
        districts->requery();
        DataCombo1->setRowSource(districts, Districts::name.name(), Districts::code.name());
    });
    if (!ok) return;
    DataCombo1->setBoundText(districts->recordCount() > 0
                                 ? districts->valueAt(0, districts->fieldIndex(Districts::code.name())).toString()
                                 : QString());
    showCustomers(DataCombo1->boundText(), true);
    const int widths[] = {1300, 2200, 1200, 1400};
    for (int c = 0; c < 4; ++c) VS->setColWidthTwips(c, widths[c]);
    VS->setColFormat(Balance, QStringLiteral("0.00"));
    VS->setColAlignment(Balance, CellAlign::RightCenter);
    placeAt(4000, 1000);
}

void frmYJFLR::showCustomers(const QString& district, bool atLoad)
{
    readStep([&] {
        const Prepayment::Listing l = Prepayment::customerList(DistrictCode::fromStored(district), !atLoad);
        customers->setQuery(l.sql, l.binds);
        customers->requery();
        customers->moveFirst();
    });
}

bool frmYJFLR::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving the amount box goes on to 确定.
    if (watched == Text1 && e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QMetaObject::invokeMethod(this, [this] { Command1->setFocus(); }, Qt::QueuedConnection);
    }
    return FormWindow::eventFilter(watched, e);
}

void frmYJFLR::RecordPrepayment()
{
    if (Text1->text().trimmed().isEmpty()) return;
    if (customers->eof()) {
        Prompt::info(QStringLiteral("请先选择交费的用户。"));
        return;
    }
    const auto amount = Prepayment::parseAmount(Text1->text());
    if (!amount) {
        Prompt::info(QStringLiteral("本次收取的金额不是有效的数字，请重新输入！"));
        Text1->setFocus();
        Text1->selectAll();
        return;
    }
    if (!Prompt::yesNo(QStringLiteral("确信本次收费有效吗？"), QStringLiteral("提示"))) return;

    Prepayment::Payment p;
    p.customer = CustomerNumber::fromStored(customers->value(Number).toString());
    p.amount = *amount;
    p.means = Combo1->currentText();
    p.operatorName = session().OperatorName;
    p.day = Clock::today();
    p.period = m_period;
    Prepayment::Recorded r;
    try {
        r = Prepayment::RecordPrepayment(customers->connection(), p);
    } catch (const PeriodChanged& e) {
        // The month was closed meanwhile: nothing was taken; the window goes
        // on in the new period with the balances as they now stand.
        periodMoved(Sql::db(), e, m_period);
        readStep([this] { customers->requery(); });
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("记录预交费"));
        return;
    }

    // The payment is stored; the receipt shows it with its number.
    m_receipt = new frmYJFSJ({p.customer, r.customerName, p.amount, p.means, r.receiptNumber});
    m_receipt->setAttribute(Qt::WA_DeleteOnClose);
    m_receipt->setWindowModality(Qt::ApplicationModal);
    m_receipt->show();

    readStep([this] {
        customers->requery();
        customers->moveFirst();
    });
    Text1->setText(QStringLiteral("0"));
}
