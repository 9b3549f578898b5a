#include "frmDFCX.h"
#include "Period.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Form.h"
#include "Printing.h"
#include "Recordset.h"
#include "Session.h"
#include <QComboBox>
#include "Sql.h"
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kInvoiced = 3;
}

frmDFCX::frmDFCX(QWidget* parent) : PastBillForm("frmDFCX", QStringLiteral("电费查询"), QStringLiteral("查询"), parent)
{
    cmdZF = Form::button(this, "cmdZF", QStringLiteral("作废"));
    auto* middle = new QHBoxLayout;
    middle->addWidget(Frame2);
    middle->addStretch(1);
    middle->addWidget(cmdDY);
    middle->addWidget(cmdZF);
    middle->addWidget(cmdhelp);
    middle->addWidget(cmdexit);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Frame1);
    l->addWidget(Picture1, 0, Qt::AlignHCenter);
    l->addLayout(middle);

    connect(cmdkp, &QPushButton::clicked, this, &frmDFCX::QueryBills);
    connect(cmdZF, &QPushButton::clicked, this, &frmDFCX::VoidInvoice);
    connect(cmdDY, &QPushButton::clicked, this, &frmDFCX::ReprintInvoice);
}

void frmDFCX::load()
{
    setClientSizeTwips(10800, 7800);
    PastBillForm::load();
    // The query opens on the business period: this month's bills are the
    // ones asked about most.
    if (const Period business = Period::fromText(session().BusinessPeriod); business.isValid()) {
        if (const int y = Combo1->findText(business.yearText()); y >= 0) Combo1->setCurrentIndex(y);
        if (const int m = Combo2->findText(business.monthText()); m >= 0) Combo2->setCurrentIndex(m);
    }
}

void frmDFCX::QueryBills() { search(PastBills::Lines::All, false); }

void frmDFCX::UpdateActionButtons()
{
    UpdateNavButtons(*m_bills, m_nav);
    if (!hasLine()) {
        cmdZF->setEnabled(false);
        cmdDY->setEnabled(false);
        Shape1->hide();
        Label7->clear();
        return;
    }
    Shape1->show();
    const bool invoiced = shownInt("抄算标志") == kInvoiced;
    const bool voided = shownInt("作废标志") != 0;
    cmdZF->setEnabled(invoiced && !voided);
    cmdDY->setEnabled(invoiced && voided);
}

Decimal frmDFCX::lateFee()
{
    // A fee collected is kept with its line; an unpaid bill's fee is what it
    // would be today. The query only shows it: the fee is reckoned again when
    // the bill is collected, so nothing is stored here.
    const PastBills::LineKey k = shownKey();
    Decimal fee;
    DbErrors::attempt(QStringLiteral("读取滞纳金"),
                      [&] { fee = PastBills::storedLateFee(Sql::db(), m_tables, shownPeriod(), k); });
    if (fee > Decimal()) return fee;
    return computedLateFee().value_or(Decimal()).round(0);
}

void frmDFCX::showLine()
{
    Label7->clear();
    UpdateActionButtons();
    FillBillFace(*Picture1, *m_bills, m_nav);
    UpdateActionButtons(); // the face's own buttons know nothing of 作废 and 打印
    if (!hasLine()) return;
    Label7->setText(PastBills::stamp(shownInt("抄算标志"), shownInt("记账标志")));
    fillFace(lateFee());
}

void frmDFCX::VoidInvoice()
{
    if (!hasLine()) return;
    const PastBills::LineKey k = shownKey();
    const QString period = shownPeriod();
    DbErrors::attempt(QStringLiteral("作废发票"), [&] { PastBills::voidInvoice(Sql::db(), m_tables, period, k); });
    QueryBills();
}

void frmDFCX::ReprintInvoice()
{
    if (!hasLine()) return;
    if (!Printing::service().hasPrinter()) {
        Prompt::show(kNoPrinter, QStringLiteral("提示"));
        resetSearch();
        return;
    }
    const std::optional<QString> typed = Prompt::input(PastBills::kNumberPrompt, PastBills::kNumberTitle, QString());
    const QString number = typed.value_or(QString()).trimmed();
    if (number.isEmpty()) return; // nothing printed, nothing written
    const PastBills::LineKey k = shownKey();
    const QString period = shownPeriod();
    const QStringList texts = Picture1->printTexts();
    // A number that cannot be taken is refused before anything is printed.
    if (!DbErrors::attempt(QStringLiteral("重打发票"), [&] { PastBills::checkReprintNumber(Sql::db(), number); })) return;
    // The new number is kept only once the page is on the printer.
    bool reprinted = false;
    printInvoicePages(1, InvoiceLayout::Reprint, [&](int, const DrawInvoice& draw) {
        reprinted = DbErrors::attempt(QStringLiteral("重打发票"), [&] {
            PastBills::reprintInvoice(Sql::db(), m_tables, period, k, number, session().OperatorName, Clock::today(),
                                      [&] { return draw(texts); });
        });
        return false;
    });
    if (!reprinted) return;
    emptyList();
    resetSearch();
}
