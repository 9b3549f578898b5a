/*
 * Fills a printable receipt from the payment data handed to the constructor, which only stores it.
 * The work happens in load(): the sheet is sized and placed, then captions are set by item name.
 * Only the office name is read from the database here.
 */
#include "frmYJFSJ.h"
#include "Capitals.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "OrgCode.h"
#include "PrepaymentLogic.h"
#include "Session.h"
#include "Sql.h"

frmYJFSJ::frmYJFSJ(const PrepaymentReceiptData& data, QWidget* parent)
    : CounterReceipt(QStringLiteral("frmYJFSJ"), QStringLiteral("预交费收款收据"), QStringLiteral(":/layouts/frmYJFSJ.json"),
                     parent),
      m_data(data)
{
}

void frmYJFSJ::load()
{
    sizeSheet();
    placeAt(2000, 1000);
    FillPrepaymentReceipt();
}

void frmYJFSJ::FillPrepaymentReceipt()
{
    // This receipt consists of captions alone, so the grid keeps no rows.
    grid()->setRowCount(0);
    // An office missing from the register leaves its name empty.
    const QString office = DbErrors::orDefault(QStringLiteral("读取营业站名称"), QString(),
                                               [this] { return Prepayment::officeName(Sql::db(), m_data.customer); });
    // The amount appears twice, as figures in Item11 and as capitals in Item15, both from
    // m_data.amount so that they agree. The date is today's at opening, because the data carries
    // none.
    setCaptions({
        {QStringLiteral("Item0"), GetSupplyOfficeName() + QStringLiteral("预交费收款收据")},
        {QStringLiteral("Item1"), QStringLiteral("营业站名:") + office},
        {QStringLiteral("Item2"), QStringLiteral("收款日期:") + printedDate(Clock::today())},
        {QStringLiteral("Item3"), Prepayment::receiptNumberText(m_data.number)},
        {QStringLiteral("Item5"), m_data.customer.caption()},
        {QStringLiteral("Item7"), m_data.name},
        {QStringLiteral("Item9"), QStringLiteral("电费预交费")},
        {QStringLiteral("Item11"), m_data.amount.toString()},
        {QStringLiteral("Item13"), m_data.means},
        // A negative amount corrects an earlier payment: its capitals carry the sign.
        {QStringLiteral("Item15"), SignedAmountInChineseCapitals(m_data.amount)},
        {QStringLiteral("Item19"), session().OperatorName},
    });
}
