/*
 * Takes a prepayment from a customer picked in a district's list. Choosing a district refills the
 * customers recordset, to which the grid is bound, and the recordset's current row is the customer
 * who pays. RecordPrepayment checks the amount, asks for confirmation, stores the payment under
 * the period noted at load, opens the receipt and reads the balances again. Database reads go
 * through readStep, which reports a failure and lets the window carry on.
 */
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
// Positions in the customer list: Number picks the value from the recordset, Balance the grid
// column to format. They depend on the column order of the query from Prepayment::customerList, so
// a change there must be followed here.
enum Field { Number = 0, Name = 1, Balance = 3 };
// A failed read says "数据错误" and keeps the engine's report as its detail.
template <typename F>
bool readStep(F&& step)
{
    // Only a DbError is turned into a message; other exceptions pass through. The result matters
    // to load(), which stops on false, while the other callers go on with what the recordset
    // holds.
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
    districtList = Form::control<DataCombo>(this, "DataCombo1");
    districts = Form::control<Recordset>(this, "districts");
    customers = Form::control<Recordset>(this, "customers");
    customers->setFieldType(schema::Customers::prepaid.name(), Schema::Type::Decimal);
    customerGrid = Form::control<EditGrid>(this, "VS");
    customerGrid->setWholeRowSelection(true);
    customerGrid->bind(customers);
    amountBox = Form::box(this, "Text1");
    amountBox->setText(QStringLiteral("0"));
    amountBox->setAlignment(Qt::AlignRight);
    amountBox->setMaximumWidth(110);
    // Minus is let through because a negative amount is a valid entry that corrects an earlier
    // payment. The filter judges keys and not the finished text, so RecordPrepayment still has to
    // parse it.
    NumericKeyFilter(amountBox, KeyCode::Minus);
    meansList = Form::control<QComboBox>(this, "Combo1");
    meansList->addItems({QStringLiteral("现金"), QStringLiteral("支票")});
    meansList->setCurrentIndex(0);
    okButton = Form::button(this, "Command1", QStringLiteral("确定(&O)"));
    helpButton = Form::button(this, "Command3", QStringLiteral("帮助(&H)"));
    closeButton = Form::button(this, "Command4", QStringLiteral("关闭(&C)"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("台区名称："), this));
    top->addWidget(districtList, 1);
    auto* amount = new QHBoxLayout;
    amount->addWidget(new QLabel(QStringLiteral("本次收取"), this));
    amount->addWidget(amountBox);
    amount->addWidget(new QLabel(QStringLiteral("元"), this));
    amount->addSpacing(16);
    amount->addWidget(new QLabel(QStringLiteral("收款方式"), this));
    amount->addWidget(meansList);
    amount->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(helpButton);
    buttons->addWidget(closeButton);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(customerGrid, 1);
    l->addLayout(amount);
    l->addLayout(buttons);

    // Without this registration eventFilter() would not see the box lose its focus.
    amountBox->installEventFilter(this);
    connect(districtList, &DataCombo::chosen, this, [this](const QString& key) { showCustomers(key, false); });
    connect(okButton, &QPushButton::clicked, this, &frmYJFLR::RecordPrepayment);
    connect(closeButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmYJFLR::load()
{
    setClientSizeTwips(7200, 6000);
    m_period = session().period();
    using schema::Districts;
    const bool ok = readStep([this] {
        districts->setQuery(DistrictList::query());
        districts->requery();
        districtList->setRowSource(districts, Districts::name.name(), Districts::code.name());
    });
    // With no district list there is nothing to choose customers by, so the remaining set-up is
    // skipped.
    if (!ok) return;
    districtList->setBoundText(districts->recordCount() > 0
                                 ? districts->valueAt(0, districts->fieldIndex(Districts::code)).toString()
                                 : QString());
    // Called directly because only this first listing passes true; the connection to chosen passes
    // false.
    showCustomers(districtList->boundText(), true);
    // Twips, like the window size: the four columns take 6100 of the 7200 across, which leaves
    // 1100 for margins and a scroll bar.
    const int widths[] = {1300, 2200, 1200, 1400};
    for (int c = 0; c < 4; ++c) customerGrid->setColWidthTwips(c, widths[c]);
    customerGrid->setColFormat(Balance, QStringLiteral("0.00"));
    customerGrid->setColAlignment(Balance, CellAlign::RightCenter);
    placeAt(4000, 1000);
}

void frmYJFLR::showCustomers(const QString& district, bool atLoad)
{
    readStep([&] {
        // The flag is turned round: customerList gets false at load and true when the cashier
        // chose the district.
        const Prepayment::Listing l = Prepayment::customerList(DistrictCode::fromStored(district), !atLoad);
        customers->setQuery(l.sql, l.binds);
        customers->requery();
        // RecordPrepayment charges the current row, so a fresh list starts on a definite one. For
        // a list without customers it relies on eof().
        customers->moveFirst();
    });
}

bool frmYJFLR::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving the amount box goes on to 确定.
    if (watched == amountBox && e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Only the Tab keys are redirected; a mouse click elsewhere or a switch to another window
        // keeps its own target. The call is queued because this event arrives while Qt is still
        // moving the focus, and a focus set at once could be overridden by the move in progress.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QMetaObject::invokeMethod(this, [this] { okButton->setFocus(); }, Qt::QueuedConnection);
    }
    // The event is passed on, since the box still has to do its own focus-out work.
    return FormWindow::eventFilter(watched, e);
}

void frmYJFLR::RecordPrepayment()
{
    // An emptied box counts as nothing to record and ends without a message, unlike text that is
    // not a number.
    if (amountBox->text().trimmed().isEmpty()) return;
    if (customers->eof()) {
        Prompt::info(QStringLiteral("请先选择交费的用户。"));
        return;
    }
    const auto amount = Prepayment::parseAmount(amountBox->text());
    if (!amount) {
        Prompt::info(QStringLiteral("本次收取的金额不是有效的数字，请重新输入！"));
        amountBox->setFocus();
        amountBox->selectAll();
        return;
    }
    // The question names the amount, so that a minus typed is seen.
    if (!Prompt::yesNo(QStringLiteral("本次收取%1元，确信本次收费有效吗？").arg(amount->toFixed(2)), QStringLiteral("提示")))
        return;

    Prepayment::Payment p;
    // Taken from the recordset's current row, which the eof() test above has shown to exist.
    p.customer = CustomerNumber::fromStored(customers->value(Number).toString());
    p.amount = *amount;
    p.means = meansList->currentText();
    p.operatorName = session().OperatorName;
    p.day = Clock::today();
    // The period from load(), not the session's present one: this is what lets a month closed in
    // between come back as PeriodChanged.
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
    // The receipt has no parent and deletes itself on closing. m_receipt is a QPointer, so it then
    // turns null and receipt() does not return a dangling pointer.
    m_receipt->setAttribute(Qt::WA_DeleteOnClose);
    m_receipt->setWindowModality(Qt::ApplicationModal);
    // show() returns at once, so the list and the amount box below are refreshed while the receipt
    // is still open; the modality keeps the cashier from starting another payment behind it.
    m_receipt->show();

    readStep([this] {
        customers->requery();
        customers->moveFirst();
    });
    // Back to the starting value, so this amount is not carried over to the next customer.
    amountBox->setText(QStringLiteral("0"));
}
