#include "frmCHDBQD.h"
#include "MeterLogic.h"

namespace {
const QString kNoneFound = QStringLiteral("未发现拆换电表");
}

frmCHDBQD::frmCHDBQD(QWidget* parent)
    : ReportForm(QStringLiteral("frmCHDBQD"), QStringLiteral("拆换电表清单"), QStringLiteral(":/layouts/frmCHDBQD.json"),
                 parent)
{
    addPrintButton("cmdprint", QStringLiteral("打印(&P)"));
    addPreviewButton("cmdview", QStringLiteral("预揽(&V)"));
    addButton("cmdsetp", QStringLiteral("设置打印机"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("cmdEXIT", QStringLiteral("退出(&X)"));
    setPlacement(Placement::TopLeftOnActivate);
}

void frmCHDBQD::load() { FillRemovedMeterList(); }

void frmCHDBQD::FillRemovedMeterList()
{
    setSourceTable(Meter::kArchive);
    // The second column, under 用户名称, stays empty; codes show as stored.
    // A retired meter has no 拆换日期 and sorts first on both engines.
    if (fill(QStringLiteral("select 电表编号,'' as 空白,电表类型,型号,倍率,位数,电价号,定比定量标志,子母表标志,是否峰谷表,"
                            "电表终值,峰表终值,谷表终值,装表日期,拆换日期,拆换原因,拆换人 from yh_xh_db "
                            "order by coalesce(拆换日期,''), 记录号"),
             {}, kNoneFound) == 0)
        return;
    setUnitAndDate(QStringLiteral("Item17"), QStringLiteral("Item18"), QStringLiteral("单位："), QStringLiteral("打印日期："));
}
