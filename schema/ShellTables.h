#pragma once
// Operators, rights, the operation log, system parameters and the bureau.
#include "Columns.h"

namespace schema {
using namespace Schema::Options;

// The operators. 编号 tells an operator apart whatever his name becomes;
// the editor still writes a row by the name it shows, and names stay unique.
struct OperatorAccounts {
    TABLE(OperatorAccounts, "czy")
    COLUMN(name, QString, "名称", Text, NotNull)
    COLUMN(password, QString, "密码", Text, EmptyText)
    COLUMN(role, QString, "角色", Text, DefaultText(u"c"))
    COLUMN(number, int, "编号", Identity)
    static constexpr Schema::Key key{name};
    static constexpr Schema::IndexOn indexes[]{{"ix_czy_role", role}, // the meter readers of the area editor
                                               Schema::IndexOn{"ix_czy_name", name}.unique()};
};

// One rights row per menu item that opens a window or a submenu of windows;
// 月初始化 and 生成报表 are for the administrator only.
struct MenuRights {
    TABLE(MenuRights, "czyqx")
    COLUMN(menuNumber, QString, "菜单编号", Text, NotNull)
    COLUMN(menuCode, QString, "菜单代码", Text)
    COLUMN(menuTitle, QString, "菜单标题", Text)
    COLUMN(administrator, bool, "管理员", Bool)
    COLUMN(cashier, bool, "收费员", Bool)
    COLUMN(reader, bool, "抄表员", Bool)
    COLUMN(auditor, bool, "审核员", Bool)
    COLUMN(metering, bool, "计量员", Bool)
    COLUMN(installer, bool, "报装员", Bool)
    COLUMN(clerk, bool, "录入员", Bool)
    COLUMN(window, QString, "窗口名", Text)
    static constexpr Schema::Key key{menuNumber};
    // A row belongs to the window (or submenu) its item opens: the menus may
    // change, the row stays that window's.
    static constexpr Schema::IndexOn indexes[]{Schema::IndexOn{"ix_czyqx_window", window}.unique()};
    static constexpr Schema::ColumnList rowColumns{menuNumber, menuCode,  menuTitle, administrator, cashier, reader,
                                                   auditor,    metering,  installer, clerk,         window};
    static QList<QVariantList> rows();
};

// 打开窗口 1: a window opened from the menus (the log keeps the last 400 or
// so of those); 0: a privileged act, kept for good.
struct LogEntries {
    TABLE(LogEntries, "czrz")
    COLUMN(number, qint64, "序号", Identity)
    COLUMN(workstation, QString, "工作站名", Text)
    COLUMN(operatorName, QString, "操作员名", Text)
    COLUMN(time, QString, "访问时间", DateTime)
    COLUMN(content, QString, "操作内容", Text)
    COLUMN(windowOpened, bool, "打开窗口", Bool, Zero)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_czrz_time", time}, {"ix_czrz_window", windowOpened, number}};
};

// System parameters. Row 01 is the lighting late-fee rate: the
// single-customer notice prints the first row's value as the late fee per day.
struct Parameters {
    TABLE(Parameters, "xtcs")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "名称", Text)
    COLUMN(value, Decimal, "值", Decimal)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_xtcs_name", name}}; // parameters are read by name
    static constexpr Schema::ColumnList rowColumns{number, name, value};
    static QList<QVariantList> rows();
};

// The county bureau's name; one row.
struct Bureau {
    TABLE(Bureau, "zd_xj")
    COLUMN(name, QString, "县局名称", Text)
    static constexpr Schema::ColumnList rowColumns{name};
    static QList<QVariantList> rows();
};

}
