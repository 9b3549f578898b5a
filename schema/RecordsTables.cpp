// Customers and meters. Only the columns other subsystems already rely on are
// defined so far; the customer windows complete them.
#include "Parts.h"

using Schema::Table;
using T = Schema::Type;

Schema::Part schema::recordsTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("records");
    Table yh{"yh_jbxx_yh", {{"用户编号", T::Text, {}, true}, {"用户名称", T::Text}, {"自编号", T::Text}}, {"用户编号"}};
    yh.indexes = {{"ix_yh_jbxx_yh_area", {"自编号"}}}; // customers of an area
    p.tables << yh;
    // Industry classes: the pick list of the application and customer windows.
    p.tables << Table{"zd_hyfl", {{"编号", T::Text, {}, true}, {"行业分类名称", T::Text}}, {"编号"}};
    // Service applications. 用户编号 stays the empty text until a customer is
    // created from the application; the pending list compares it with ''.
    Table sq{"yk_yhsq",
             {{"申请编号", T::Text, {}, true}, {"用户名称", T::Text}, {"联系人", T::Text}, {"用户地址", T::Text},
              {"联系电话", T::Text}, {"申请类型", T::Text}, {"电力用途", T::Text}, {"申请照明", T::Decimal},
              {"申请动力", T::Decimal}, {"用电时间", T::Text}, {"技术要求", T::Text}, {"行业代码", T::Text},
              {"申请日期", T::Text}, {"勘察人", T::Text}, {"勘察日期", T::Text}, {"勘察结果", T::Text},
              {"勘察意见", T::Text}, {"收据编号", T::Text}, {"配电贴费", T::Decimal}, {"供电贴费", T::Decimal},
              {"补充贴费", T::Decimal}, {"电表保证金", T::Decimal}, {"电费保证金", T::Decimal},
              {"贴费合计", T::Decimal}, {"收款日期", T::Text}, {"计量方式", T::Text}, {"力率标准", T::Decimal},
              {"计费方式", T::Text}, {"收费方式", T::Text}, {"核准动力", T::Decimal}, {"核准照明", T::Decimal},
              {"供电电压", T::Text}, {"进线保护", T::Text}, {"计量点", T::Text}, {"负荷等级", T::Text},
              {"是否专线", T::Text}, {"抄表日期", T::Text}, {"用户编号", T::Text, QString(""), true}},
             {"申请编号"}};
    sq.indexes = {{"ix_yk_yhsq_customer", {"用户编号"}}}; // the pending list, the application of a customer
    p.tables << sq;
    return p;
}
