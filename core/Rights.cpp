#include "Rights.h"
#include "Decimal.h"
#include "MenuTable.h"
#include "Sql.h"
#include <QSqlQuery>

QString Rights::roleColumn(const QString& role)
{
    static const QList<QPair<QString, QString>> cols = {
        {"g", "管理员"}, {"s", "收费员"}, {"c", "抄表员"}, {"h", "审核员"},
        {"j", "计量员"}, {"b", "报装员"}, {"L", "录入员"},
    };
    for (const auto& p : cols)
        if (p.first == role) return p.second;
    return {};
}

QList<RightsRow> Rights::forRole(QSqlDatabase db, const QString& role)
{
    QList<RightsRow> out;
    const QString col = roleColumn(role);
    // An unknown role reads a flag that is never set.
    const QString flag = col.isEmpty() ? QStringLiteral("null") : Sql::quoted(col);
    QSqlQuery q = Sql::run(db, QStringLiteral("select 菜单代码, 菜单标题, %1 from czyqx order by 菜单编号").arg(flag));
    while (q.next()) {
        RightsRow r;
        r.menuCode = q.value(0).toString();
        r.caption = q.value(1).toString().trimmed();
        const QVariant f = q.value(2);
        r.enabled = !f.isNull() && !Decimal::fromVariant(f).isZero();
        out << r;
    }
    return out;
}

QList<QPair<QString, bool>> Rights::governedItems(QSqlDatabase db, const QString& role)
{
    QList<QPair<QString, bool>> out;
    for (const RightsRow& r : forRole(db, role)) {
        const QString array = arrayOfTopMenu(r.menuCode);
        if (array.isEmpty()) continue;
        for (const MenuItemDef& d : menuArray(array)) {
            if (d.kind == MenuItemDef::Kind::Separator || d.caption != r.caption) continue;
            out << qMakePair(d.objectName(), r.enabled);
            break;
        }
    }
    return out;
}

bool Rights::mayOpenWindow(QSqlDatabase db, const QString& role, const QString& window)
{
    QHash<QString, bool> usable;
    for (const MenuItemDef& d : menuItems()) usable.insert(d.objectName(), !d.disabledAtDesign);
    for (const auto& g : governedItems(db, role)) usable.insert(g.first, g.second);
    // The item of a submenu: the submenu's own item in the array above it.
    QHash<QString, QString> parentOf;
    for (const MenuItemDef& d : menuItems())
        if (d.kind == MenuItemDef::Kind::Submenu) parentOf.insert(d.target, d.objectName());
    bool opened = false;
    for (const MenuItemDef& d : menuItems()) {
        if (d.kind != MenuItemDef::Kind::Window || d.target != window) continue;
        opened = true;
        bool ok = usable.value(d.objectName());
        if (parentOf.contains(d.array)) ok = ok && usable.value(parentOf.value(d.array));
        if (ok) return true;
    }
    return !opened;
}
