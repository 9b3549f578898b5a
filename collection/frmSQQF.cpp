#include "frmSQQF.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Form.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Printing.h"
#include "Recordset.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmSQQF::frmSQQF(QWidget* parent) : PastBillForm("frmSQQF", QStringLiteral("欠费收缴管理"), QStringLiteral("开票"), parent)
{
    Option4 = Form::control<QRadioButton>(this, "Option4");
    Option4->setText(QStringLiteral("现金"));
    Option5 = Form::control<QRadioButton>(this, "Option5");
    Option5->setText(QStringLiteral("支票"));
    Option6 = Form::control<QRadioButton>(this, "Option6");
    Option6->setText(QStringLiteral("坐收"));
    Option7 = Form::control<QRadioButton>(this, "Option7");
    Option7->setText(QStringLiteral("走收"));
    Option7->setEnabled(false); // door-to-door bills are booked in 走收电费入账
    auto* kinds = new QGroupBox(QStringLiteral("付款种类"), this);
    auto* kl = new QHBoxLayout(kinds);
    kl->addWidget(Option4);
    kl->addWidget(Option5);
    auto* ways = new QGroupBox(QStringLiteral("收款方式"), this);
    auto* wl = new QHBoxLayout(ways);
    wl->addWidget(Option6);
    wl->addWidget(Option7);
    Option4->setChecked(true);
    Option6->setChecked(true);
    m_nav.print = cmdDY;

    auto* middle = new QHBoxLayout;
    middle->addWidget(Frame2);
    middle->addWidget(kinds);
    middle->addWidget(ways);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdDY);
    buttons->addWidget(cmdhelp);
    buttons->addWidget(cmdexit);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Frame1);
    l->addWidget(Picture1, 0, Qt::AlignHCenter);
    l->addLayout(middle);
    l->addLayout(buttons);

    connect(cmdkp, &QPushButton::clicked, this, &frmSQQF::FindArrearsBills);
    connect(cmdDY, &QPushButton::clicked, this, &frmSQQF::PrintArrearsInvoicesAndCollect);
}

void frmSQQF::load()
{
    setClientSizeTwips(10800, 8400);
    m_openedFor = session().BusinessPeriod;
    PastBillForm::load();
}

void frmSQQF::FindArrearsBills() { search(PastBills::Lines::Collectable, true); }

void frmSQQF::showLine()
{
    Label7->clear();
    m_lateFee = Decimal();
    FillBillFace(*Picture1, *Adodc1, m_nav);
    Shape1->setVisible(hasLine() && shownInt("抄算标志") == 4);
    if (!hasLine()) return;
    if (shownInt("抄算标志") == 4) Label7->setText(QStringLiteral("已冲账"));
    m_lateFee = computedLateFee().round(2);
    fillFace(m_lateFee);
}

void frmSQQF::PrintArrearsInvoicesAndCollect()
{
    if (!Printing::service().hasPrinter()) {
        Prompt::show(kNoPrinter, QStringLiteral("提示"));
        resetSearch();
        return;
    }
    // The lines to collect: those of the one customer shown (the customer
    // chosen by number, or the one browsed to among a name's lines).
    QList<int> records;
    const QString shownCustomer = OrgCode::customerOf(shownKey().meter);
    for (int r = 0; r < Adodc1->recordCount(); ++r) {
        const QString meter = Adodc1->valueAt(r, Adodc1->fieldIndex(QStringLiteral("电表编号"))).toString();
        if (OrgCode::customerOf(meter) == shownCustomer) records << r;
    }
    if (!hasLine()) records.clear();
    // Each line's invoice as its face shows it.
    const int back = Adodc1->position();
    QList<PastBills::ToCollect> lines;
    QList<QStringList> pages;
    for (int r : records) {
        Adodc1->move(r);
        showLine();
        lines << PastBills::ToCollect{shownKey(), m_lateFee};
        pages << Picture1->printTexts();
    }
    if (!records.isEmpty()) Adodc1->move(back);
    const PastBills::Payment payment{Option4->isChecked() ? QStringLiteral("现金") : QStringLiteral("支票"),
                                     session().OperatorName, Clock::today(), m_openedFor};
    bool collected = lines.isEmpty();
    if (!lines.isEmpty()) {
        try {
            PastBills::collect(Sql::db(), m_tables, m_period, lines, payment);
            collected = true;
        } catch (const PeriodChanged& e) {
            // The month was closed meanwhile: nothing was collected; the
            // window goes on in the new period.
            DbErrors::report(e, QStringLiteral("收缴欠费"));
            DbErrors::attempt(QString(), [this] {
                reloadSupplyOffice(Sql::db());
                m_openedFor = session().BusinessPeriod;
            });
            emptyList();
            resetSearch();
            return;
        } catch (const DbError& e) {
            DbErrors::report(e, QStringLiteral("收缴欠费"));
        }
    }
    if (!collected) {
        showLine();
        return;
    }
    if (!pages.isEmpty()) {
        const int printed = printInvoiceJob(int(pages.size()), InvoiceLayout::Arrears,
                                            [&](int i) { return std::optional<QStringList>(pages.value(i)); });
        if (printed < pages.size())
            Prompt::warning(QStringLiteral("电费已收缴入账，但有%1张发票没有打印出来，请在电费查询中作废后重新打印。")
                                .arg(pages.size() - printed));
    }
    emptyList();
    resetSearch();
}
