// Tables of the statistics build and the loss and fee reports: the three
// statistics tables the monthly build fills, the working tables of the
// classified report and the fee summaries, and their two small lists.
//
// Amounts, energies and rates are Decimal columns (exact). The working
// tables carry a 序号 after their shown columns, so that they read back in
// the order their build wrote them.
#include "Parts.h"

using Schema::Column;
using Schema::Table;
using T = Schema::Type;

namespace {

QList<Column> decimals(std::initializer_list<const char*> names)
{
    QList<Column> c;
    for (const char* n : names) c << Column{QString::fromUtf8(n), T::Decimal, 0};
    return c;
}

} // namespace

Schema::Part schema::statisticsTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("reports");

    // Line loss per district and period; the column order is the report's.
    QList<Column> tq{{"台区编号", T::Text, {}, true}};
    tq << decimals({"供电量", "售电量", "变损", "损失电量", "线损", "线变损"});
    tq << Column{"日期", T::Text, {}, true};
    p.tables << Table{"tj_tqxsb", tq, {"日期", "台区编号"}};

    // Sales by class per district and period, with the total meter's energy.
    QList<Column> dl{{"日期", T::Text, {}, true}, {"台区编号", T::Text, {}, true}, {"变压器类型", T::Text},
                     {"户数", T::Integer, 0}};
    dl << decimals({"电量农灌", "金额农灌", "电量农业", "金额农业", "电量商业", "金额商业", "电量工业", "金额工业",
                    "电量照明", "金额照明", "电量非照明", "金额非照明", "电量合计", "电费合计", "总表电量"});
    Table dldftjb{"tj_dldftjb", dl, {"日期", "台区编号"}};
    dldftjb.indexes = {{"ix_tj_dldftjb_type", {"日期", "变压器类型"}}};
    p.tables << dldftjb;

    // Peak and valley energy and amounts per customer of the period built last.
    QList<Column> fg{{"用户", T::Text, {}, true}};
    for (const char* cls : {"农业", "工业", "非居民照明", "商业"})
        for (const char* slot : {"低谷", "高峰", "正常"})
            for (const char* kind : {"电量", "金额"})
                fg << Column{QString::fromUtf8(kind) + QString::fromUtf8(cls) + QString::fromUtf8(slot), T::Decimal, 0};
    fg << decimals({"电量合计", "电费合计", "力率"});
    fg << Column{"日期", T::Text};
    p.tables << Table{"tj_fgdjtj", fg, {"用户"}};

    // The classified quantity and fee report of one level, rebuilt each time.
    QList<Column> cl{{"日期", T::Text}, {"线路名称", T::Text}};
    cl << decimals({"供电量", "居民照明d", "非居照明d", "非普工业d", "工业用电d", "商业用电d", "农业生产d", "农业灌溉d1",
                    "农业灌溉d2", "农业灌溉d3", "售电量合计", "线损率", "本期电费", "变损电费", "合计电费", "平均单价"});
    // The shown columns may be empty (a line without its supply row).
    for (int i = 2; i < cl.size(); ++i) cl[i].defaultValue = {};
    // The level stands right after the shown columns; the build order last.
    cl << Column{"电压等级", T::Text} << Column{"序号", T::Integer, 0};
    p.tables << Table{"tj_dldf", cl, {}};

    // The voltage levels the classified report is built for.
    Table dydj{"zd_dydj", {{"编号", T::Text, {}, true}, {"电压等级", T::Text}}, {"编号"}};
    dydj.rowColumns = {"编号", "电压等级"};
    dydj.rows = {{"1", "1KV"}, {"2", "10KV"}, {"3", "35KV"}, {"4", "110KV"}};
    p.tables << dydj;

    // Statistical tariff types of the fee summaries, entered by the office.
    p.tables << Table{"zd_tjdjlx", {{"编号", T::Text, {}, true}, {"电价名称", T::Text}, {"电价", T::Decimal}}, {"编号"}};

    // Receivable and collected fee summaries, rebuilt by every build.
    for (const char* name : {"tj_ysdfhz", "tj_ssdfhz"}) {
        QList<Column> s{{"类别", T::Text}, {"单价", T::Decimal}};
        s << decimals({"电度", "电费", "变损电费", "电费合计"});
        s << Column{"序号", T::Integer, 0};
        p.tables << Table{QString::fromUtf8(name), s, {}};
    }
    return p;
}
