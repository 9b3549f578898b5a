/*
 * Shows the operation log as a report: load() fills the layout from the log query, and only when
 * rows were found does it place the window and set the unit and date items.
 */
#include "frmczrz.h"
#include "OperationLog.h"

frmczrz::frmczrz(QWidget* parent)
    : ReportForm(QStringLiteral("frmczrz"), QStringLiteral("操作日志"), QStringLiteral(":/layouts/frmczrz.json"), parent)
{
    addPreviewButton("cmdpreview", QStringLiteral("预揽(&V)"));
    addPrintButton("cmdprint", QStringLiteral("打印(&P)"));
    addCloseButton("cmdclose", QStringLiteral("关闭(&C)"));
}

void frmczrz::load()
{
    setClientSizeTwips(10000, 7100);
    if (fill(OperationLog::listQuery(), {},
             QStringLiteral("没有本月数据"))
        == 0)
        return;
    placeAt(2000, 0);
    setUnitAndDate(QStringLiteral("Item7"), QStringLiteral("Item8"));
}
