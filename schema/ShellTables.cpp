// Operators, rights, the operation log, system parameters and the bureau.
#include "MenuTable.h"
#include "Parts.h"

using Schema::Column;
using Schema::Table;
using T = Schema::Type;

namespace {
// One rights row per menu item that opens a window or a submenu of windows;
// 月初始化 and 生成报表 are for the administrator only.
Table rightsTable()
{
    Table t{"czyqx",
            {{"菜单编号", T::Text, {}, true},
             {"菜单代码", T::Text},
             {"菜单标题", T::Text},
             {"管理员", T::Bool},
             {"收费员", T::Bool},
             {"抄表员", T::Bool},
             {"审核员", T::Bool},
             {"计量员", T::Bool},
             {"报装员", T::Bool},
             {"录入员", T::Bool},
             {"窗口名", T::Text}},
            {"菜单编号"}};
    // A row belongs to the window (or submenu) its item opens: the menus may
    // change, the row stays that window's.
    t.indexes = {{"ix_czyqx_window", {"窗口名"}, true}};
    t.rowColumns = {"菜单编号", "菜单代码", "菜单标题", "管理员", "收费员", "抄表员", "审核员", "计量员", "报装员", "录入员", "窗口名"};
    const QString order[] = {"g", "s", "c", "h", "j", "b", "L"}; // the flag columns in table order
    int n = 0;
    for (const MenuItemDef& d : menuItems()) {
        if (d.roles.isEmpty()) continue;
        QString code;
        for (const TopMenu& m : topMenus())
            if (m.array == d.array) code = m.name;
        if (code.isEmpty()) continue;
        QVariantList row{QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0')), code, d.caption};
        for (const QString& r : order) row << (d.roles.contains(r) ? 1 : 0);
        row << d.target;
        t.rows << row;
    }
    // A right that no menu item carries: correcting a month's previous
    // reading in the reading window, the administrator's by default.
    QVariantList extra{QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0')), QStringLiteral("md"),
                       QStringLiteral("修改上期抄见")};
    for (const QString& r : order) extra << (r == QStringLiteral("g") ? 1 : 0);
    extra << QStringLiteral("修改上期抄见");
    t.rows << extra;
    return t;
}
} // namespace

Schema::Part schema::shellTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("shell");
    // 编号 tells an operator apart whatever his name becomes; the editor
    // still writes a row by the name it shows, and names stay unique.
    Table czy{"czy",
              {{"名称", T::Text, {}, true},
               {"密码", T::Text, QString()},
               {"角色", T::Text, QStringLiteral("c")},
               {"编号", T::Identity}},
              {"名称"}};
    czy.indexes = {{"ix_czy_role", {"角色"}}, // the meter readers of the area editor
                   {"ix_czy_name", {"名称"}, true}};
    p.tables << czy;
    p.tables << rightsTable();
    // 打开窗口 1: a window opened from the menus (the log keeps the last 400
    // or so of those); 0: a privileged act, kept for good.
    Table czrz{"czrz",
               {{"序号", T::Identity},
                {"工作站名", T::Text},
                {"操作员名", T::Text},
                {"访问时间", T::DateTime},
                {"操作内容", T::Text},
                {"打开窗口", T::Bool, 0}},
               {"序号"}};
    czrz.indexes = {{"ix_czrz_time", {"访问时间"}}, {"ix_czrz_window", {"打开窗口", "序号"}}};
    p.tables << czrz;
    Table xtcs{"xtcs", {{"编号", T::Text, {}, true}, {"名称", T::Text}, {"值", T::Decimal}}, {"编号"}};
    // Row 01 is the lighting late-fee rate: the single-customer notice prints
    // the first row's value as the late fee per day.
    xtcs.indexes = {{"ix_xtcs_name", {"名称"}}}; // parameters are read by name
    xtcs.rowColumns = {"编号", "名称", "值"};
    xtcs.rows = {
        {"01", "照明户滞纳金标准", "0.001"},
        {"02", "动力户滞纳金标准", "0.002"},
        {"03", "一年以上滞纳金标准", "0.003"},
        {"04", "起收滞纳金天数", "30"},
        {"05", "上月上限（%）", "50"},
        {"06", "上月下限（%）", "50"},
        {"07", "上年上限同期（%）", "50"},
        {"08", "上年下限同期（%）", "50"},
        {"09", "取整收费", "0"},
        {"10", "预交费余额不足报警值（元）", "10"},
    };
    p.tables << xtcs;
    Table xj{"zd_xj", {{"县局名称", T::Text}}, {}};
    xj.rowColumns = {"县局名称"};
    xj.rows = {{QStringLiteral("")}};
    p.tables << xj;
    return p;
}
