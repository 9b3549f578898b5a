#include "frmczrz.h"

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
    if (fill(QStringLiteral("select 序号, 工作站名, 操作员名, 访问时间, 操作内容 from czrz order by 序号"), {},
             QStringLiteral("没有本月数据"))
        == 0)
        return;
    placeAt(2000, 0);
    setUnitAndDate(QStringLiteral("Item7"), QStringLiteral("Item8"));
}
