/*
 * Copies the fee data handed to the constructor into the captions of a receipt layout. load()
 * sizes the sheet first, and FillFeeReceipt() then empties the grid and writes the captions.
 */
#include "frmTFSJ.h"
#include "CapitalsShown.h"
#include "Clock.h"
#include "SessionStart.h"
#include "Session.h"

frmTFSJ::frmTFSJ(const FeeReceiptData& data, QWidget* parent)
    : CounterReceipt(QStringLiteral("frmTFSJ"), QStringLiteral("贴费收款收据"), QStringLiteral(":/layouts/frmTFSJ.json"),
                     parent),
      m_data(data)
{
}

void frmTFSJ::load()
{
    sizeSheet();
    FillFeeReceipt();
}

void frmTFSJ::FillFeeReceipt()
{
    grid()->setRowCount(0);
    // A receipt over nothing keeps its design captions.
    if (m_data.total.isZero()) return;
    placeAt(2000, 1000);
    // The fees go by position: fees[0] to fees[4] land in Item12 to Item16, in the order the
    // header lists them. The total is printed twice, in figures and in capitals, and is taken as
    // given, not added up from the five fees.
    setCaptions({
        {QStringLiteral("Item7"), GetSupplyOfficeName() + QStringLiteral("业扩报装贴费收款收据")},
        {QStringLiteral("Item8"), QStringLiteral("用户名称:") + m_data.applicantName},
        {QStringLiteral("Item22"), QString()},
        {QStringLiteral("Item20"), QStringLiteral("收款日期 ：") + printedDate(Clock::today())},
        {QStringLiteral("Item25"), session().OperatorName},
        {QStringLiteral("Item12"), m_data.fees[0].toString()},
        {QStringLiteral("Item13"), m_data.fees[1].toString()},
        {QStringLiteral("Item14"), m_data.fees[2].toString()},
        {QStringLiteral("Item15"), m_data.fees[3].toString()},
        {QStringLiteral("Item16"), m_data.fees[4].toString()},
        {QStringLiteral("Item17"), m_data.total.toString()},
        {QStringLiteral("Item19"), QStringLiteral("(大写)") + capitalsShown(m_data.total)},
    });
}
