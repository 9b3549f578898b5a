/*
 * Holds the main window's menus and toolbar as constant tables and answers look-ups on them by a
 * plain scan. All menu items stand in one flat list, and the array name is the only link: a top
 * menu gives the array of its items, and a submenu row gives in its target the array of the rows
 * below it. Toolbar buttons refer to menu items by the text that objectName() builds, such as
 * "mykbz(0)". Nothing here checks these strings against each other, so renaming an array or
 * renumbering an item means changing each place that names it.
 */
#include "MenuTable.h"

using K = MenuItemDef::Kind;

// Role letters: g 管理员, s 收费员, c 抄表员, h 审核员, j 计量员, b 报装员, L 录入员.
const QList<TopMenu>& topMenus()
{
    // Built on the first call and shared afterwards, so the returned reference stays good until
    // the program ends. 帮助 has an empty array name: its items stand under mH01, HA and mH02 and
    // are not reached through this table.
    static const QList<TopMenu> t = {
        {"mS", "系统管理(&S)", "mxtgl"},
        {"mI", "基础信息录入(&I)", "mjcxx"},
        {"my", "业扩报装(&Y)", "mykbz"},
        {"md", "电费管理(&D)", "mdfgl"},
        {"mj", "计量管理(&J)", "mjlgl"},
        {"mC", "用电监察(&C)", "mjcgl"},
        {"mb", "统计报表(&B)", "mbbgl"},
        {"mH", "帮助(&H)", ""},
    };
    return t;
}

namespace {
// A window item. The roles have no default, so each row has to state them; rows inside a submenu
// pass "". The single flag at the end is disabled, not checked as in C().
MenuItemDef W(const char* a, int i, const char* cap, const char* key, const char* window, const char* roles,
              bool disabled = false)
{
    MenuItemDef d;
    d.array = QString::fromUtf8(a);
    d.index = i;
    d.caption = QString::fromUtf8(cap);
    d.shortcut = QString::fromUtf8(key);
    d.kind = K::Window;
    d.target = QString::fromUtf8(window);
    d.roles = QString::fromUtf8(roles);
    d.disabledAtDesign = disabled;
    return d;
}
// A separator takes up an index like any other item: mxtgl(3) is a line, and 操作日志 after it is
// mxtgl(4). Removing one therefore leaves a gap or renumbers the items that follow.
MenuItemDef S(const char* a, int i)
{
    MenuItemDef d;
    d.array = QString::fromUtf8(a);
    d.index = i;
    d.caption = QStringLiteral("-");
    d.kind = K::Separator;
    return d;
}
// A command item. It takes no roles, so the field stays empty and the item gets no rights row.
// checked comes before disabled, so a row that is only disabled must still pass false first, as
// mjcgl(7) does.
MenuItemDef C(const char* a, int i, const char* cap, const char* key, const char* command, bool checked = false,
              bool disabled = false)
{
    MenuItemDef d;
    d.array = QString::fromUtf8(a);
    d.index = i;
    d.caption = QString::fromUtf8(cap);
    d.shortcut = QString::fromUtf8(key);
    d.kind = K::Command;
    d.target = QString::fromUtf8(command);
    d.checkedAtDesign = checked;
    d.disabledAtDesign = disabled;
    return d;
}
// An item that opens a submenu. Its target is the array name of the rows below it: mdfgl(2) names
// "mdfgla", which leads to mdfgla(0) and mdfgla(1).
MenuItemDef M(const char* a, int i, const char* cap, const char* sub, const char* roles)
{
    MenuItemDef d;
    d.array = QString::fromUtf8(a);
    d.index = i;
    d.caption = QString::fromUtf8(cap);
    d.kind = K::Submenu;
    d.target = QString::fromUtf8(sub);
    d.roles = QString::fromUtf8(roles);
    return d;
}
} // namespace

const QList<MenuItemDef>& menuItems()
{
    // The indexes are written by hand and must rise without duplicates within an array, since
    // nothing sorts them and objectName() has to be unique. Submenu rows may stand between the
    // rows of their parent array, because menuArray() picks by name. Their roles are empty; the
    // roles stand on the parent row, as "gcL" on mdfgl(2) does for both rows of mdfgla.
    static const QList<MenuItemDef> items = {
        W("mxtgl", 0, "操作员管理(&A)", "", "frmCZYWH", "g"),
        W("mxtgl", 1, "修改密码(&B)", "", "frmMMXG", "gscjhbL"),
        W("mxtgl", 2, "操作权限管理(&C)", "", "Frmczyqx", "g"),
        S("mxtgl", 3),
        W("mxtgl", 4, "操作日志(&D)", "", "frmczrz", "g"),
        C("mxtgl", 5, "显示附件箱(&E)", "", "accessory", true),
        S("mxtgl", 6),
        W("mxtgl", 7, "数据备份(&F)", "", "frmdbbf", "g"),
        W("mxtgl", 8, "数据恢复(&G)", "", "frmdbhf", "g"),
        S("mxtgl", 9),
        C("mxtgl", 10, "重新登录(&H)", "Ctrl+A", "relogin"),
        S("mxtgl", 11),
        C("mxtgl", 12, "退出(&X)", "Ctrl+X", "exit"),

        W("mjcxx", 0, "供电所维护(&A)", "", "frmGDS", "gL"),
        W("mjcxx", 1, "营业站维护(&B)", "", "frmYYZ", "gL"),
        W("mjcxx", 2, "线路维护(&C)", "", "frmXL", "gL"),
        W("mjcxx", 3, "台区维护(&D)", "Ctrl+T", "frmTQ", "gL"),
        W("mjcxx", 4, "片区维护(&E)", "", "frmpq", "gL"),
        S("mjcxx", 5),
        W("mjcxx", 6, "职工管理(&F)", "", "Frmzg", "gL"),
        W("mjcxx", 7, "电工管理(&G)", "", "FrmCDG", "gL"),
        S("mjcxx", 8),
        W("mjcxx", 9, "电价标准设置(&H)", "", "frmDFBZWH", "gL"),
        W("mjcxx", 10, "加价项目设置(&I)", "", "frmJJXMWH", "gL"),
        W("mjcxx", 11, "计价方式设置(&J)", "", "frmDJJJFSWH", "gL"),
        W("mjcxx", 12, "电表型号设置(&K)", "", "frmDBXHWH", "gjL"),
        W("mjcxx", 13, "变压器型号设置(&L)", "", "frmBYQXHWH", "gjL"),
        W("mjcxx", 14, "功率因数设置(&M)", "", "frmGLYSWH", "gL"),
        W("mjcxx", 15, "变损速查表设置(&N)", "", "frmBSSC", "gL"),
        W("mjcxx", 16, "固定变损维护表", "", "frmGDBS", "gL"),
        W("mjcxx", 17, "系统参数设置(&O)", "", "frmXTCS", "g"),

        W("mykbz", 0, "报装业务受理(&A)", "", "frmYKBZ", "gb"),
        W("mykbz", 1, "新建用户信息(&B)", "F2", "frmYHSZ", "gbL"),
        W("mykbz", 2, "新建电表信息(&C)", "F3", "frmDBSZ", "gbL"),
        S("mykbz", 3),
        W("mykbz", 4, "改类管理(&D)", "F4", "frmYHDAGL", "gbL"),
        W("mykbz", 5, "销户管理", "", "frmXHGL", "gb"),
        W("mykbz", 6, "拆表管理", "", "frmCBGL", "gbj"),
        W("mykbz", 7, "换表管理", "", "frmHBGL", "gbj"),
        W("mykbz", 8, "注销用户查询(&E)", "", "frmZXYHQD", "gbhj"),
        W("mykbz", 9, "旧表查询(&F)", "", "frmCHDBQD", "gbhj"),
        S("mykbz", 10),
        W("mykbz", 11, "打印交费卡片(&G)", "", "frmyhkp", "gbcs"),
        W("mykbz", 12, "打印抄算卡片(&H)", "", "frmcskp", "gbc"),
        S("mykbz", 13),
        W("mykbz", 14, "线路台区对照", "", "frmXLTQ", "gbL"),

        W("mdfgl", 0, "月初始化(&A)", "Ctrl+J", "frmDataInit", "g", true),
        S("mdfgl", 1),
        M("mdfgl", 2, "手工录入电量(&B)", "mdfgla", "gcL"),
        W("mdfgla", 0, "台区电量", "", "frmZBCB", ""),
        W("mdfgla", 1, "用户电量", "F5", "frmYHCB", ""),
        W("mdfgl", 3, "抄表机电量传输(&C)", "", "frmCBJLR", "gc"),
        S("mdfgl", 4),
        W("mdfgl", 5, "电量审核(&D)", "F6", "frmSH", "gh"),
        S("mdfgl", 6),
        W("mdfgl", 7, "电费计算(&E)", "F7", "frmDFJS", "gh"),
        W("mdfgl", 8, "预交费录入(&F)", "", "frmYJFLR", "gs"),
        W("mdfgl", 9, "走收电费入账(&G)", "", "frmZSJZ", "gs"),
        S("mdfgl", 10),
        M("mdfgl", 11, "打印电费通知单(&H)", "mdfglb", "gsh"),
        W("mdfglb", 0, "单户通知单", "", "frmDFTZD", ""),
        W("mdfglb", 1, "台区通知单", "F8", "RepDFTZT", ""),
        M("mdfgl", 12, "收费管理(&I)", "mdfglc", "gs"),
        W("mdfglc", 0, "收缴当期电费", "F9", "frmDFSQ", ""),
        W("mdfglc", 1, "收缴历史欠费", "", "frmSQQF", ""),
        S("mdfglc", 2),
        W("mdfglc", 3, "打印结算清单", "", "frmdfjsqd", ""),
        W("mdfgl", 13, "预交费冲账(&J)", "", "frmYJFCZ", "gs"),
        W("mdfgl", 14, "电费查询(&K)", "F11", "frmDFCX", "gschb"),
        W("mdfgl", 15, "欠费用户清单(&L)", "", "frmqfqd", "gsh"),
        W("mdfgl", 16, "综合查询(&M)", "", "frmzdybb", "gh"),
        S("mdfgl", 17),
        W("mdfgl", 18, "单个初始化", "", "frmDGdatainit", "g"),

        W("mjlgl", 0, "计量管理信息录入", "", "frmJLLR", "gj"),
        S("mjlgl", 1),
        W("mjlgl", 2, "计量管理信息查询", "", "frmJLCX", "gjh"),

        W("mjcgl", 0, "违章窃电记录", "", "frmWZQD", "gj"),
        W("mjcgl", 1, "电量差错记录", "", "frmdlccjl", "gj"),
        S("mjcgl", 2),
        W("mjcgl", 3, "安全缺陷及消除", "", "frmaqjxjl", "gj"),
        W("mjcgl", 4, "事故记录", "", "frmsgjl", "gj"),
        W("mjcgl", 5, "故障记录", "", "frmgzjl", "gj"),
        S("mjcgl", 6),
        C("mjcgl", 7, "电压质量监测记录", "", "", false, true),
        C("mjcgl", 8, "谐波质量监测记录", "", "", false, true),

        W("mbbgl", 0, "生成报表", "", "frmSCBB", "g", true),
        S("mbbgl", 1),
        W("mbbgl", 2, "营业实收日报", "", "repYYSSRB", "gsh"),
        W("mbbgl", 3, "电费回收月报表", "", "Repdfhstj", "gsh"),
        W("mbbgl", 4, "电量电费统计月报表", "", "REPdldftjb", "gh"),
        W("mbbgl", 5, "电费汇总月报表", "", "frmdfhz", "gsh"),
        S("mbbgl", 6),
        W("mbbgl", 7, "峰谷电量电费统计", "", "REPfgdjtj", "gh"),
        W("mbbgl", 8, "台区线损统计表", "", "RepXSTJB", "gh"),
        W("mbbgl", 9, "居民用电阶梯电价统计", "", "Repjttj", "gh"),
        W("mbbgl", 10, "单台变压器线损考核统计", "", "Repxskhtj", "gh"),
        W("mbbgl", 11, "预交费异常报表", "", "repYJFYC", "gsh"),
        S("mbbgl", 12),
        W("mbbgl", 13, "分期新装用户统计", "", "Repxzyh", "gbh"),
        W("mbbgl", 14, "售电量累计分析图", "", "Repdlfx", "gh"),
        W("mbbgl", 15, "分期电量统计分析图", "", "repXSFXTJT", "gh"),
        S("mbbgl", 16),
        W("mbbgl", 17, "行业分类统计", "", "repHYFLTJ", "gh"),
        W("mbbgl", 18, "高低压电量电费统计", "", "repGDYDLDF", "gh"),

        C("mH01", 0, "帮助主题(&T)", "", "help"),
        S("HA", 0),
        C("mH02", 0, "关于...(&A)", "", "about"),
    };
    return items;
}

// Copies the matching rows in table order, so the promised index order rests on the order of the
// rows in menuItems(). An unknown or empty name gives an empty list.
QList<MenuItemDef> menuArray(const QString& array)
{
    QList<MenuItemDef> out;
    for (const MenuItemDef& d : menuItems())
        if (d.array == array) out << d;
    return out;
}

// The comparison is case-sensitive, which matters because the codes mix both cases (mC, mb). An
// unknown code and mH both give an empty string, so a caller cannot tell them apart by the result.
QString arrayOfTopMenu(const QString& code)
{
    for (const TopMenu& t : topMenus())
        if (t.name == code) return t.array;
    return {};
}

const QList<ToolButtonDef>& toolButtons()
{
    // The last field must match a menu item's objectName() exactly. 抄表管理 opens frmYHCB, the window
    // of mdfgla(1), but follows mdfgl(2), because the roles stand on that parent row; 打印电费发票
    // follows mdfgl(12) in the same way. If an item is renumbered in menuItems(), its button has
    // to be changed here too.
    static const QList<ToolButtonDef> b = {
        {"BZ", "报装管理", 1, "frmYKBZ", "mykbz(0)"},
        {"YHGL", "用户管理", 2, "frmYHSZ", "mykbz(1)"},
        {"DBGL", "电表管理", 3, "frmDBSZ", "mykbz(2)"},
        {"CBGL", "抄表管理", 4, "frmYHCB", "mdfgl(2)"},
        {"DYFP", "打印电费发票", 5, "frmDFSQ", "mdfgl(12)"},
        {"DFCX", "电费查询", 6, "frmDFCX", "mdfgl(14)"},
        {"CXDL", "重新登录", 7, "relogin", ""},
        {"JSQ", "计算器", 8, "calculator", ""},
        {"BANGZHU", "帮助", 9, "help", ""},
        {"TC", "退出系统", 10, "exit", ""},
    };
    return b;
}
