#include "frmZXYHQD.h"
#include "CustomerLogic.h"

namespace {
const QString kNoneFound = QStringLiteral("未发现注销用户");
}

frmZXYHQD::frmZXYHQD(QWidget* parent)
    : ReportForm(QStringLiteral("frmZXYHQD"), QStringLiteral("注销用户清单"), QStringLiteral(":/layouts/frmZXYHQD.json"),
                 parent)
{
    addPrintButton("cmdprint", QStringLiteral("打印(&P)"));
    addPreviewButton("cmdview", QStringLiteral("预揽(&V)"));
    addButton("cmdsetp", QStringLiteral("设置打印机"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("cmdEXIT", QStringLiteral("退出(&X)"));
    setPlacement(Placement::TopLeftOnActivate);
}

void frmZXYHQD::load() { FillClosedAccountList(); }

void frmZXYHQD::FillClosedAccountList()
{
    setSourceTable(Customer::kClosed);
    // 销户日期 is text yyyy-mm-dd: text order is date order.
    if (fill(QStringLiteral("select 用户编号,用户名称,联系地址,联系电话,用户容量,供电电压,行业类型,力率标准,计费方式,"
                            "计量方式,预交费余额,欠费,开户日期,销户日期,销户原因,经办人 from yh_xh_yh "
                            "order by 销户日期, 记录号"),
             {}, kNoneFound) == 0)
        return;
    setUnitAndDate(QStringLiteral("Item17"), QStringLiteral("Item18"), QStringLiteral("单位："), QStringLiteral("打印日期："));
}
