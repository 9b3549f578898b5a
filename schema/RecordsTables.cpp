// Customers and meters: the customer and meter registers, the split items of
// a meter, the two small dictionaries of the customer record, and the
// archives of closed accounts and of meters that left the register.
//
// The archives repeat the register's columns in the same order and add their
// own columns behind them; a number can stand in an archive more than once
// (a meter replaced twice), so each archive row has a key of its own at the
// very end.
#include "Parts.h"

using Schema::Column;
using Schema::Table;
using T = Schema::Type;

namespace {

QList<Column> customerColumns()
{
    return {{"用户编号", T::Text, {}, true},
            {"用户名称", T::Text},
            {"台区编号", T::Text},
            {"法人代表", T::Text},
            {"自编号", T::Text},
            {"联系地址", T::Text},
            {"联系电话", T::Text},
            {"开户银行", T::Text},
            {"银行账号", T::Text},
            {"抄表序号", T::Text},
            {"预交费余额", T::Decimal, 0},
            {"税号", T::Text},
            {"变损比例", T::Decimal},
            {"用户容量", T::Decimal},
            {"抄表日期", T::Text},
            {"变损分摊", T::Text},
            {"开征方式", T::Text},
            {"台区电表编号", T::Text},
            {"行业类型", T::Text},
            {"计费方式", T::Text},
            {"力率标准", T::Decimal},
            {"计量方式", T::Text},
            {"供电电压", T::Text},
            {"用户性质", T::Text},
            {"负荷等级", T::Text},
            {"欠费", T::Decimal, 0},
            {"开户日期", T::Text}};
}

QList<Column> meterColumns()
{
    return {{"电表编号", T::Text, {}, true},
            {"电表类型", T::Text},
            {"型号", T::Text},
            {"电表状态", T::Text},
            {"电价号", T::Text},
            {"子母表标志", T::Text},
            {"母表编号", T::Text},
            {"CT变比", T::Text},
            {"CT变比值", T::Decimal},
            {"PT变比", T::Text},
            {"PT变比值", T::Decimal},
            {"倍率", T::Decimal},
            {"位数", T::Integer},
            {"电表初值", T::Decimal},
            {"峰表初值", T::Decimal},
            {"谷表初值", T::Decimal},
            {"是否峰谷表", T::Integer, 0},
            {"是否高扬程", T::Integer, 0},
            {"扬程高度", T::Decimal},
            {"抄算周期", T::Text},
            {"生产厂家", T::Text},
            {"出厂编号", T::Text},
            {"电表铭牌号", T::Text},
            {"最大用电量", T::Decimal},
            {"产权分界点", T::Text},
            {"装表日期", T::Text},
            {"校验日期", T::Text},
            {"定比定量标志", T::Text},
            {"拆表标志", T::Text},
            {"用电性质", T::Integer, 0},
            {"欠费", T::Decimal, 0},
            {"存零", T::Decimal, 0},
            {"抄表日期", T::Text},
            {"用电量", T::Decimal},
            {"峰用电量", T::Decimal},
            {"谷用电量", T::Decimal},
            {"电表终值", T::Decimal},
            {"峰表终值", T::Decimal},
            {"谷表终值", T::Decimal}};
}

// An archive: the register's columns (none of them a key there) followed by
// its own columns and its row key.
Table archiveOf(const char* name, QList<Column> columns, const QStringList& extra)
{
    for (Column& c : columns) c.notNull = false;
    for (const QString& e : extra) columns << Column{e, T::Text};
    columns << Column{"记录号", T::Identity};
    return Table{name, columns, {"记录号"}};
}

} // namespace

Schema::Part schema::recordsTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("records");
    // Customers and meters are found by number (the key): a district's
    // customers and a customer's meters by a range on the number.
    Table yh{"yh_jbxx_yh", customerColumns(), {"用户编号"}};
    yh.indexes = {{"ix_yh_jbxx_yh_area", {"自编号"}}}; // customers of an area
    p.tables << yh;
    Table closed = archiveOf("yh_xh_yh", customerColumns(), {"销户日期", "销户原因", "经办人"});
    closed.indexes = {{"ix_yh_xh_yh_number", {"用户编号"}}}; // numbering looks here too
    p.tables << closed;
    // Numbers that left the register without an archive row of their own
    // (a customer moved to another district and its meters): numbering looks
    // here too, so that no number is given twice.
    p.tables << Table{"yh_yybh", {{"编号", T::Text, {}, true}, {"新编号", T::Text}, {"停用日期", T::Text}}, {"编号"}};
    Table db{"yh_jbxx_db", meterColumns(), {"电表编号"}};
    db.indexes = {{"ix_yh_jbxx_db_parent_flag", {"子母表标志"}}, // the master meters
                  {"ix_yh_jbxx_db_parent", {"母表编号"}}};       // a master's sub-meters
    db.fillPercent = 80; // the month writes a meter's figures and start readings again
    p.tables << db;
    Table removed = archiveOf("yh_xh_db", meterColumns(), {"拆换日期", "拆换原因", "拆换人"});
    removed.indexes = {{"ix_yh_xh_db_number", {"电表编号"}}};
    p.tables << removed;

    // Split items; the grid and the bill calculation address their first four
    // columns by position.
    p.tables << Table{"yh_jbxx_dbi",
                      {{"定比编号", T::Text, {}, true}, {"电价", T::Decimal}, {"电价号", T::Text}, {"定比值", T::Decimal}},
                      {"定比编号"}};
    // The allowance tier rows share one 定量编号 ("优待1", "优待2"), one row
    // per tier, so the rows carry a key of their own behind the four.
    p.tables << Table{"yh_jbxx_dl",
                      {{"定量编号", T::Text}, {"电价", T::Decimal}, {"电价号", T::Text}, {"电量", T::Decimal},
                       {"记录号", T::Identity}},
                      {"记录号"}};
    p.tables.last().indexes = {{"ix_yh_jbxx_dl_key", {"定量编号"}}}; // a meter's items, the tiers

    Table hyfl{"zd_hyfl", {{"编号", T::Text, {}, true}, {"行业分类名称", T::Text}}, {"编号"}};
    hyfl.rowColumns = {"编号", "行业分类名称"};
    hyfl.rows = {{"85", "居民生活"}, {"01", "农、林、牧、渔业"}, {"02", "工业"}, {"03", "建筑业"},
                 {"04", "交通运输、仓储和邮政业"}, {"05", "批发和零售业"}, {"06", "住宿和餐饮业"}, {"07", "公共服务"}};
    p.tables << hyfl;
    Table yhxz{"zd_yhxz", {{"编号", T::Text, {}, true}, {"用户性质", T::Text}}, {"编号"}};
    yhxz.rowColumns = {"编号", "用户性质"};
    yhxz.rows = {{"0", "普通用户"}, {"1", "重要用户"}, {"2", "临时用户"}};
    p.tables << yhxz;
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
