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

using schema::BillLines;

namespace {
constexpr int kInvoiced = 3;
}

frmDFCX::frmDFCX(QWidget* parent) : PastBillForm("frmDFCX", QStringLiteral("电费查询"), QStringLiteral("查询"), parent)
{
    cmdZF = Form::button(this, "cmdZF", QStringLiteral("作废"));
    layOut({}, {cmdDY, cmdZF, cmdhelp, cmdexit});

    connect(cmdkp, &QPushButton::clicked, this, &frmDFCX::QueryBills);
    connect(cmdZF, &QPushButton::clicked, this, &frmDFCX::VoidInvoice);
    connect(cmdDY, &QPushButton::clicked, this, &frmDFCX::ReprintInvoice);
}

void frmDFCX::load()
{
    setClientSizeTwips(10800, 7800);
    growToShow(faceArea); // the whole face where the work area has room for it
    PastBillForm::load();
    // The query opens on the business period: this month's bills are the
    // ones asked about most.
    if (const Period business = session().period(); business.isValid()) {
        if (const int y = yearList->findText(business.yearText()); y >= 0) yearList->setCurrentIndex(y);
        if (const int m = monthList->findText(business.monthText()); m >= 0) monthList->setCurrentIndex(m);
    }
}

void frmDFCX::QueryBills() { search(PastBills::Lines::All, false); }

void frmDFCX::UpdateActionButtons()
{
    UpdateNavButtons(*m_bills, m_nav);
    if (!hasLine()) {
        cmdZF->setEnabled(false);
        cmdDY->setEnabled(false);
        stampFrame->hide();
        stampLabel->clear();
        return;
    }
    stampFrame->show();
    const bool invoiced = shownInt(BillLines::state) == kInvoiced;
    const bool voided = shownInt(BillLines::voided) != 0;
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
    stampLabel->clear();
    UpdateActionButtons();
    FillBillFace(*billFace, *m_bills, m_nav);
    UpdateActionButtons(); // the face's own buttons know nothing of 作废 and 打印
    if (!hasLine()) return;
    stampLabel->setText(PastBills::stamp(shownInt(BillLines::state), shownInt(BillLines::paid)));
    fillFace(lateFee());
}

PastBills::ShownInvoice frmDFCX::shownInvoice() const
{
    return {m_bills->get(BillLines::invoice), billLineOf(*m_bills).total, shownInt(BillLines::state),
            shownInt(BillLines::paid), shownInt(BillLines::voided)};
}

void frmDFCX::VoidInvoice()
{
    if (!hasLine()) return;
    const PastBills::LineKey k = shownKey();
    const Period period = shownPeriod();
    // The invoice as shown: another workstation may have voided or reprinted it since.
    const PastBills::ShownInvoice shown = shownInvoice();
    DbErrors::attempt(QStringLiteral("作废发票"), [&] { PastBills::voidInvoice(Sql::db(), m_tables, period, k, shown); });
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
    const Period period = shownPeriod();
    const PastBills::ShownInvoice shown = shownInvoice();
    const QStringList texts = billFace->printTexts();
    // A number that cannot be taken is refused before anything is printed.
    if (!DbErrors::attempt(QStringLiteral("重打发票"), [&] { PastBills::checkReprintNumber(Sql::db(), number); })) return;
    // The new number is kept first, then the page printed with no
    // transaction open; a page that did not come out gives the number back.
    PastBills::Reprinted done;
    if (!DbErrors::attempt(QStringLiteral("重打发票"), [&] {
            done = PastBills::reprintInvoice(Sql::db(), m_tables, period, k, shown, number, session().OperatorName,
                                             Clock::today());
        })) {
        QueryBills();
        return;
    }
    if (printInvoiceFaces(InvoiceLayout::Reprint, {texts}, RefusedPage::KeepTaken) == 0) {
        const bool back = DbErrors::attempt(QStringLiteral("重打发票"),
                                            [&] { PastBills::takeBackReprint(Sql::db(), m_tables, period, done); });
        Prompt::warning(back ? PastBills::kNotPrinted : keptWithoutPaper(done.number));
        QueryBills();
        return;
    }
    emptyList();
    resetSearch();
}
