/*
 * Lists customers with low prepaid balances, two side by side on a grid row. load() prepares the
 * heading and a single blank row; the balances are read only when the display button is pressed.
 * FillPrepaymentAlarmReport() then renews the heading, and changes the grid only once the month is
 * known to be settled.
 */
#include "repYJFYC.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "OrgCode.h"
#include "PrepaymentLogic.h"
#include "Prompt.h"
#include "Sql.h"
#include <QPushButton>

repYJFYC::repYJFYC(QWidget* parent)
    : ReportForm(QStringLiteral("repYJFYC"), QStringLiteral("预交费异常报表"), QStringLiteral(":/layouts/repYJFYC.json"),
                 parent)
{
    connect(addButton("cmdexe", QStringLiteral("显示")), &QPushButton::clicked, this,
            &repYJFYC::FillPrepaymentAlarmReport);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    setPlacement(Placement::WideOnActivate);
}

void repYJFYC::load()
{
    setClientSizeTwips(11400, 6600);
    grid()->setRowCount(1);
    fillHead();
    setCaption(QStringLiteral("dw"), GetSupplyOfficeName());
}

void repYJFYC::fillHead()
{
    // Taken at each call, so a window left open past midnight gets the new date when the report is
    // next displayed.
    const QDate today = Clock::today();
    setCaption(QStringLiteral("bm"), GetSupplyOfficeName() + today.toString(QStringLiteral("yyyy年MM月")) +
                                         QStringLiteral("预交费异常表"));
    setCaption(QStringLiteral("rq"), QStringLiteral("填报日期： ") + printedDate(today));
}

void repYJFYC::FillPrepaymentAlarmReport()
{
    fillHead();
    setCaption(QStringLiteral("dw"),
               QStringLiteral("营业站名称：") +
                   DbErrors::orDefault(QStringLiteral("读取营业站名称"), QString(),
                                       [] { return Prepayment::firstOfficeName(Sql::db()); }));
    QList<Prepayment::LowBalance> list;
    bool settled = false;
    // The inner return leaves just the lambda, so settled is what tells an unsettled month from a
    // failed read. Without an alarm value the list stays empty and ends in the no-data message.
    const bool ok = DbErrors::attempt(QStringLiteral("读取预交费余额"), [&] {
        QSqlDatabase db = Sql::db();
        settled = Prepayment::settlementDone(db);
        if (!settled) return;
        if (const auto alarm = Prepayment::balanceAlarmValue(db)) list = Prepayment::lowBalances(db, *alarm);
    });
    if (!ok) return;
    if (!settled) {
        Prompt::info(QStringLiteral("本月没有进行预交费冲帐，请先进行预交费冲帐。"));
        return;
    }
    ReportView* g = grid();
    g->DeleteRow(0, g->RowCount());
    g->setRowCount(1);
    if (list.isEmpty()) {
        Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
        return;
    }
    // Rounds up: 5 customers give (5 + 1) / 2 = 3 rows, the last with its right half unfilled.
    g->setRowCount(int((list.size() + 1) / 2));
    for (int i = 0; i < list.size(); ++i) {
        const Prepayment::LowBalance& c = list[i];
        // Four columns to a customer: i = 3 gives row 1, column 4, the right half of the second
        // row.
        const int row = i / 2, col = (i % 2) * 4;
        // The short number: the customer number without its office.
        g->SetCellText(row, col, OrgCode::ownDigits(c.customer.text(), OrgCode::kOfficeWidth));
        g->SetCellText(row, col + 1, c.name);
        g->SetCellText(row, col + 2, c.bill.toString());
        g->SetCellText(row, col + 3, c.balance.toString());
    }
}
