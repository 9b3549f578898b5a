#include "frmZXYHQD.h"
#include "CustomerLogic.h"

frmZXYHQD::frmZXYHQD(QWidget* parent)
    : RegisterListForm({QStringLiteral("frmZXYHQD"), QStringLiteral("注销用户清单"), QStringLiteral(":/layouts/frmZXYHQD.json"),
                        Customer::kClosed,
                        // 销户日期 is text yyyy-mm-dd: text order is date order.
                        QStringLiteral("select 用户编号,用户名称,联系地址,联系电话,用户容量,供电电压,行业类型,力率标准,计费方式,"
                                       "计量方式,预交费余额,欠费,开户日期,销户日期,销户原因,经办人 from yh_xh_yh "
                                       "order by 销户日期, 记录号"),
                        QStringLiteral("未发现注销用户")},
                       parent)
{
}
