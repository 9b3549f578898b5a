// Operators, rights, the operation log, system parameters and the bureau.
#include "ShellTables.h"
#include "MenuTable.h"
#include "Parts.h"

namespace schema {

// Builds each row in the order of rowColumns: number, top menu's name, caption, seven role flags,
// then window. Values are matched to columns by position, so a change to either order must be made
// in both.
QList<QVariantList> MenuRights::rows()
{
    QList<QVariantList> rows;
    const QString order[] = {"g", "s", "c", "h", "j", "b", "L"}; // the flag columns in table order
    int n = 0;
    for (const MenuItemDef& d : menuItems()) {
        // Items without roles or without a matching top menu are skipped before n is raised, so
        // the numbers run without gaps: the seventh row kept gets 007.
        if (d.roles.isEmpty()) continue;
        QString code;
        for (const TopMenu& m : topMenus())
            if (m.array == d.array) code = m.name;
        if (code.isEmpty()) continue;
        QVariantList row{QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0')), code, d.caption};
        for (const QString& r : order) row << (d.roles.contains(r) ? 1 : 0);
        // The window column has a unique index, so two items with roles must not share a target.
        row << d.target;
        rows << row;
    }
    // A right that no menu item carries: correcting a month's previous
    // reading in the reading window, the administrator's by default.
    QVariantList extra{QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0')), QStringLiteral("md"),
                       QStringLiteral("修改上期抄见")};
    for (const QString& r : order) extra << (r == QStringLiteral("g") ? 1 : 0);
    // With no window to open, the caption itself fills the unique window column; the version 4
    // upgrade recognises the row by the same text.
    extra << QStringLiteral("修改上期抄见");
    rows << extra;
    return rows;
}

QList<QVariantList> Parameters::rows()
{
    return {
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
}

QList<QVariantList> Bureau::rows() { return {{QStringLiteral("")}}; }

}

Schema::Part schema::shellTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("shell");
    p.tables << Schema::tableOf<OperatorAccounts>() << Schema::tableOf<MenuRights>() << Schema::tableOf<LogEntries>()
             << Schema::tableOf<Parameters>() << Schema::tableOf<Bureau>();
    return p;
}
