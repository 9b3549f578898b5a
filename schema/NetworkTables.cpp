// The supply office, its business offices, lines, districts and areas, the
// staff cards, and the dictionaries the bill calculation reads.
#include "Parts.h"

using Schema::Table;
using T = Schema::Type;

namespace {
Table codeNameTable(const char* name)
{
    return Table{name, {{"编号", T::Text, {}, true}, {"名称", T::Text}}, {"编号"}};
}

Table tariffTable()
{
    Table t{"zd_dj", {{"电价号", T::Text, {}, true}, {"电价类别", T::Text}}, {"电价号"}};
    for (const char* prefix : {"", "开征", "高峰", "低谷"})
        for (const char* volt : {"1KV", "10KV", "35KV", "110KV"})
            t.columns << Schema::Column{QString::fromUtf8(prefix) + QString::fromUtf8(volt), T::Decimal};
    for (const char* band : {"高扬程50-100", "高扬程101-200", "高扬程201-300", "高扬程300以上"})
        t.columns << Schema::Column{QString::fromUtf8(band), T::Decimal};
    return t;
}
} // namespace

Schema::Part schema::networkTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("network");
    p.tables << Table{"zd_gds",
                      {{"供电所编号", T::Text, {}, true}, {"供电所名称", T::Text}, {"启用日期", T::Text}, {"营业期", T::Text},
                       {"负责人", T::Text}, {"联系电话", T::Text}, {"正式职工数", T::Integer}, {"临时职工数", T::Integer},
                       {"所辖台区数", T::Integer}, {"容量", T::Decimal}, {"所辖用户数", T::Integer}, {"所辖电表数", T::Integer},
                       {"线路条数", T::Integer}, {"线路公里数", T::Decimal}, {"备注", T::Text}, {"预交费冲账", T::Integer, 0}},
                      {"供电所编号"}};
    p.tables << Table{"zd_yyz",
                      {{"营业站编号", T::Text, {}, true}, {"营业站名称", T::Text}, {"建立日期", T::Text}, {"负责人", T::Text},
                       {"联系电话", T::Text}, {"正式职工数", T::Integer}, {"临时职工数", T::Integer}, {"所辖台区数", T::Integer},
                       {"辖区总容量", T::Decimal}, {"所辖用户数", T::Integer}, {"所辖电表数", T::Integer}, {"塔杆数", T::Integer},
                       {"线路里程", T::Decimal}, {"备注", T::Text}},
                      {"营业站编号"}};
    p.tables << Table{"zd_xl",
                      {{"线路编号", T::Text, {}, true}, {"线路名称", T::Text}, {"变电站", T::Text}, {"线路起点", T::Text},
                       {"线路终点", T::Text}, {"标示牌颜色", T::Text}, {"线损率", T::Decimal}, {"电压等级", T::Text},
                       {"电容器个数", T::Integer}, {"电容器容量", T::Decimal}, {"塔杆数量", T::Integer}, {"线路长度", T::Decimal},
                       {"备注", T::Text}},
                      {"线路编号"}};
    p.tables << Table{"zd_xl_db",
                      {{"线路电表编号", T::Text, {}, true}, {"线路电表名称", T::Text}, {"有功初值", T::Decimal},
                       {"无功初值", T::Decimal}, {"倍率", T::Decimal}, {"电价号", T::Text}, {"功率因数", T::Decimal}},
                      {"线路电表编号"}};
    Table byq{"zd_tq_byq",
                      {{"变压器编号", T::Text, {}, true}, {"变压器名称", T::Text}, {"变压器类型", T::Text}, {"变压器型号", T::Text},
                       {"额定容量", T::Decimal}, {"线路编号", T::Text}, {"村电工编号", T::Integer}, {"产权", T::Text},
                       {"额定电压", T::Text}, {"额定电流", T::Text}, {"阻抗电压", T::Text}, {"相数", T::Text}, {"周率", T::Text},
                       {"低压侧电压", T::Text}, {"高压侧电流", T::Text}, {"低压侧电流", T::Text}, {"自重", T::Text},
                       {"油重", T::Text}, {"总重量", T::Text}, {"变压器用油", T::Text}, {"线圈连接组别", T::Text},
                       {"出厂编号", T::Text}, {"运行年限", T::Text}, {"出厂日期", T::Text}, {"安装日期", T::Text},
                       {"安装地点", T::Text}, {"制造厂家", T::Text}, {"结余变损", T::Decimal, 0}, {"累加标志", T::Integer, 0},
                       {"已分摊", T::Integer, 0}},
                      {"变压器编号"}};
    // Districts by line (a line in use is not deleted); by office and by code
    // the key serves.
    byq.indexes = {{"ix_zd_tq_byq_line", {"线路编号"}}};
    p.tables << byq;
    p.tables << Table{"zd_tq_db",
                      {{"台区电表编号", T::Text, {}, true}, {"台区电表名称", T::Text}, {"有功初值", T::Decimal},
                       {"无功初值", T::Decimal}, {"倍率", T::Decimal}, {"电价号", T::Text}, {"电价", T::Decimal},
                       {"功率因数", T::Decimal}},
                      {"台区电表编号"}};
    p.tables << Table{"zd_pq",
                      {{"片区编号", T::Text, {}, true}, {"片区名称", T::Text}, {"片区描述", T::Text}, {"抄表员", T::Text}},
                      {"片区编号"}};

    p.tables << Table{"zgb",
                      {{"职工编号", T::Identity}, {"职工名称", T::Text}, {"身份证号", T::Text}, {"性别", T::Text},
                       {"出生日期", T::Text}, {"民族", T::Text}, {"文化程度", T::Text}, {"籍贯", T::Text}, {"详细住址", T::Text},
                       {"职称", T::Text}, {"职务", T::Text}, {"联系电话", T::Text}, {"参加工作时间", T::Text}, {"简历", T::Text},
                       {"照片", T::Blob}},
                      {"职工编号"}};
    p.tables << Table{"cdg",
                      {{"电工编号", T::Identity}, {"电工名称", T::Text}, {"身份证号", T::Text}, {"性别", T::Text},
                       {"出生日期", T::Text}, {"民族", T::Text}, {"文化程度", T::Text}, {"籍贯", T::Text}, {"详细住址", T::Text},
                       {"职称", T::Text}, {"电工证书编号", T::Text}, {"工作岗位", T::Text}, {"联系电话", T::Text},
                       {"参加工作时间", T::Text}, {"个人简历", T::Text}, {"照片", T::Blob}},
                      {"电工编号"}};

    // Dictionaries.
    p.tables << tariffTable();
    Table jjxm{"zd_jjxm", {{"编号", T::Text, {}, true}, {"项目名称", T::Text}, {"加价标准", T::Decimal}}, {"编号"}};
    // The first two rows are the two surcharges of every catalogue tariff; the
    // office enters their rates.
    jjxm.rowColumns = {"编号", "项目名称", "加价标准"};
    jjxm.rows = {{"01", "三峡加价费", 0}, {"02", "电建加价费", 0}};
    p.tables << jjxm;
    p.tables << Table{"zd_jjfs", {{"编号", T::Text, {}, true}, {"计价方式", T::Text}, {"说明", T::Text}}, {"编号"}};
    p.tables << codeNameTable("zd_dbxh");
    Table dblx = codeNameTable("zd_dblx");
    dblx.rowColumns = {"编号", "名称"};
    dblx.rows = {{"01", "三相四线有功表"}, {"02", "三相四线无功表"}, {"03", "三相三线有功表"},
                 {"04", "三相三线无功表"}, {"05", "单相单线有功表"}, {"06", "电子式单线有功表"}};
    p.tables << dblx;
    Table byqxh = codeNameTable("zd_byqxh");
    byqxh.rowColumns = {"编号", "名称"};
    byqxh.rows = {{"01", "S7"}}; // the model of a new district
    p.tables << byqxh;
    Table byqlx = codeNameTable("zd_byqlx");
    byqlx.rowColumns = {"编号", "名称"};
    byqlx.rows = {{"01", "农改"}, {"02", "未改"}, {"03", "专用变"}, {"04", "农建"}};
    p.tables << byqlx;
    p.tables << Table{"zd_glys",
                      {{"编号", T::Text, {}, true}, {"功率因数", T::Text}, {"标准80", T::Decimal}, {"标准85", T::Decimal},
                       {"标准90", T::Decimal}},
                      {"编号"}};
    Table bsb{"zd_bsb",
              {{"编号", T::Text, {}, true}, {"电量范围", T::Decimal}, {"变压器型号", T::Text}, {"容量", T::Decimal},
               {"有功变损", T::Decimal}, {"无功变损", T::Decimal}},
              {"编号"}};
    // The loss look-up searches by model, by capacity, or both.
    bsb.indexes = {{"ix_zd_bsb_model", {"变压器型号", "容量"}}, {"ix_zd_bsb_capacity", {"容量"}}};
    p.tables << bsb;
    p.tables << Table{"gdbs", {{"额定容量", T::Decimal, {}, true}, {"月损耗", T::Decimal}}, {"额定容量"}};
    return p;
}
