#include "frmSQQF.h"
#include "WindowPeriod.h"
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

using schema::BillLines;

frmSQQF::frmSQQF(QWidget* parent) : PastBillForm("frmSQQF", QStringLiteral("欠费收缴管理"), QStringLiteral("开票"), parent)
{
    cashOption = Form::control<QRadioButton>(this, "Option4");
    cashOption->setText(QStringLiteral("现金"));
    chequeOption = Form::control<QRadioButton>(this, "Option5");
    chequeOption->setText(QStringLiteral("支票"));
    counterOption = Form::control<QRadioButton>(this, "Option6");
    counterOption->setText(QStringLiteral("坐收"));
    doorToDoorOption = Form::control<QRadioButton>(this, "Option7");
    doorToDoorOption->setText(QStringLiteral("走收"));
    doorToDoorOption->setEnabled(false); // door-to-door bills are booked in 走收电费入账
    auto* kinds = new QGroupBox(QStringLiteral("付款种类"), this);
    auto* kl = new QHBoxLayout(kinds);
    kl->addWidget(cashOption);
    kl->addWidget(chequeOption);
    auto* ways = new QGroupBox(QStringLiteral("收款方式"), this);
    auto* wl = new QHBoxLayout(ways);
    wl->addWidget(counterOption);
    wl->addWidget(doorToDoorOption);
    cashOption->setChecked(true);
    counterOption->setChecked(true);
    m_nav.print = cmdDY;

    layOut({ways, kinds}, {cmdDY, cmdhelp, cmdexit});

    connect(cmdkp, &QPushButton::clicked, this, &frmSQQF::FindArrearsBills);
    connect(cmdDY, &QPushButton::clicked, this, &frmSQQF::PrintArrearsInvoicesAndCollect);
}

void frmSQQF::load()
{
    setClientSizeTwips(10800, 8400);
    growToShow(faceArea); // the whole face where the work area has room for it
    m_openedFor = session().period();
    PastBillForm::load();
}

namespace {
QString feeKey(const PastBills::LineKey& k) { return k.meter().text() + u'\t' + k.segment(); }
}

void frmSQQF::FindArrearsBills()
{
    m_shownFees.clear();
    search(PastBills::Lines::Collectable, true);
}

void frmSQQF::showLine() { drawFace(std::nullopt); }

void frmSQQF::drawFace(std::optional<Decimal> fee)
{
    stampLabel->clear();
    m_lateFee = Decimal();
    FillBillFace(*billFace, *m_bills, m_nav);
    stampFrame->setVisible(hasLine() && shownInt(BillLines::state) == 4);
    if (!hasLine()) return;
    if (shownInt(BillLines::state) == 4) stampLabel->setText(QStringLiteral("已冲账"));
    m_lateFee = fee ? fee : computedLateFee();
    if (m_lateFee) {
        m_lateFee = m_lateFee->round(2);
        m_shownFees.insert(feeKey(shownKey()), *m_lateFee);
    }
    fillFace(m_lateFee.value_or(Decimal()));
}

bool frmSQQF::showAgainAndAsk(const PastBills::AmountsChanged& e, const QList<PastBills::ToCollect>& shown)
{
    DbErrors::attempt(QStringLiteral("读取电费"), [this] { m_bills->requery(); });
    for (const PastBills::ToCollect& c : e.now) m_shownFees.insert(feeKey(c.line), c.lateFee);
    // The first changed line on the face, with the fee the collection found.
    const PastBills::ToCollect& first = e.now[e.changed.first()];
    for (int r = 0; r < m_bills->recordCount(); ++r) {
        const PastBills::LineKey k = keyAt(r);
        if (k == first.line) {
            m_bills->move(r);
            break;
        }
    }
    const bool onFace = hasLine() && shownKey() == first.line;
    drawFace(onFace ? std::optional<Decimal>(first.lateFee) : std::nullopt);
    QStringList entries;
    for (int i : e.changed)
        entries << amountChangedEntry(e.now[i].line, e.now[i].total + e.now[i].lateFee,
                                      shown[i].total + shown[i].lateFee);
    return Prompt::yesNo(amountsChangedQuestion(entries));
}

void frmSQQF::PrintArrearsInvoicesAndCollect()
{
    if (!Printing::service().hasPrinter()) {
        Prompt::show(kNoPrinter, QStringLiteral("提示"));
        resetSearch();
        return;
    }
    // No bill is collected without its late fee: parameters still refused
    // are told again, and nothing is printed.
    if (hasLine() && !feeParametersReady()) return;
    // The lines to collect: those of the one customer shown (the customer
    // chosen by number, or the one browsed to among a name's lines).
    QList<int> records;
    const CustomerNumber shownCustomer = shownKey().meter().customer();
    for (int r = 0; r < m_bills->recordCount(); ++r)
        if (keyAt(r).meter().customer() == shownCustomer) records << r;
    if (!hasLine()) records.clear();
    if (records.isEmpty()) {
        emptyList();
        resetSearch();
        return;
    }
    // Each line with the amounts the face showed it with; a line the
    // cashier did not page to goes with its fee as it is now. The
    // collection compares them under lock.
    QList<PastBills::LineKey> keys;
    for (int r : records) keys << keyAt(r);
    QList<Decimal> feesNow;
    if (!DbErrors::attempt(QStringLiteral("计算滞纳金"),
                           [&] { feesNow = PastBills::lateFees(Sql::db(), m_tables, m_period, keys, *m_fee); }))
        return;
    QList<PastBills::ToCollect> lines;
    for (int i = 0; i < records.size(); ++i) {
        const BillLine line = BillLine::fromValues(
            [&](const QString& column) { return m_bills->valueAt(records[i], m_bills->fieldIndex(column)); });
        const int booked = m_bills->getAt(records[i], BillLines::paid);
        lines << PastBills::ToCollect{keys[i], m_shownFees.value(feeKey(keys[i]), feesNow[i]), line.total, line.state,
                                      booked};
    }
    const PastBills::Payment payment{cashOption->isChecked() ? QStringLiteral("现金") : QStringLiteral("支票"),
                                     session().OperatorName, Clock::today(), m_openedFor, *m_fee};
    // The collection is kept first; its invoices are printed afterwards,
    // with no transaction open, from the lines as it recorded them. Amounts
    // changed since they were shown (a new day's fee among them) are shown
    // again and collected only when the cashier agrees.
    QList<PastBills::Collected> collected;
    try {
        for (;;) {
            try {
                collected = PastBills::collect(Sql::db(), m_tables, m_period, lines, payment);
                break;
            } catch (const PastBills::AmountsChanged& e) {
                if (!showAgainAndAsk(e, lines)) return;
                lines = e.now;
            }
        }
    } catch (const PeriodChanged& e) {
        // The month was closed meanwhile: nothing was collected; the window
        // goes on in the new period.
        DbErrors::report(e, QStringLiteral("收缴欠费"));
        followPeriod(Sql::db(), m_openedFor);
        emptyList();
        resetSearch();
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("收缴欠费"));
        showLine();
        return;
    }
    QList<QStringList> pages;
    for (const PastBills::Collected& c : collected) {
        billFace->setCaptions(billFaceCaptions(c.recorded, billFace->variant(), session().OperatorName, Clock::today(),
                                               c.lateFee));
        pages << billFace->printTexts();
    }
    const int out = printInvoiceFaces(InvoiceLayout::Arrears, pages, RefusedPage::KeepTaken);
    if (out < collected.size()) {
        // The invoices whose pages did not come out are taken back.
        QStringList printed, unprinted;
        QList<Invoicing::Issued> toTakeBack;
        for (int i = 0; i < collected.size(); ++i) {
            if (i < out) printed << QString::number(collected[i].invoice);
            else {
                toTakeBack << collected[i].issued;
                unprinted << collected[i].issued.number;
            }
        }
        Invoicing::TakenBack takenBack;
        if (!DbErrors::attempt(QStringLiteral("收缴欠费"),
                               [&] { takenBack = Invoicing::takeBack(Sql::db(), m_openedFor, toTakeBack); }))
            takenBack.left = unprinted;
        Prompt::warning(notPrintedMessage(printed));
        if (!takenBack.left.isEmpty()) Prompt::warning(Invoicing::keptWithoutPaper(takenBack.left));
    }
    emptyList();
    resetSearch();
}

QString frmSQQF::amountChangedEntry(const PastBills::LineKey& line, Decimal now, Decimal shown)
{
    return QStringLiteral("电表%1%2应收%3元（原显示%4元）")
        .arg(line.meter().caption(), line.segment().isEmpty() ? QString() : QStringLiteral("（%1）").arg(line.segment()),
             now.toFixed(2), shown.toFixed(2));
}

QString frmSQQF::amountsChangedQuestion(const QStringList& entries)
{
    return QStringLiteral("下列电费在显示后已经改变，已按现在的金额重新显示：\n%1\n是否按现在的金额收费并打印发票？")
        .arg(entries.join(u'\n'));
}

QString frmSQQF::notPrintedMessage(const QStringList& kept)
{
    if (kept.isEmpty()) return QStringLiteral("发票没有送到打印机，没有开票，也没有收费。");
    return QStringLiteral("打印机出错，只有发票%1已打印并收费，其余欠费没有收取。").arg(kept.join(QStringLiteral("、")));
}
