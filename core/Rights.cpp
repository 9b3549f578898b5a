/*
 * Answers what a role may use from czyqx, where each role letter has its own flag column. The
 * letter is mapped to its column, and the queries read that column as yes or no. Item rights are
 * matched through 窗口名, so keyRowsByWindow has to fill that column before governedItems reads it;
 * mayOpenWindow then lays those rights over the menu's design state.
 */
#include "Rights.h"
#include "Decimal.h"
#include "Dialect.h"
#include "MenuTable.h"
#include "Schema.h"
#include "Sql.h"
#include <QHash>
#include <QSqlQuery>

// The letter must match exactly: "L" finds 录入员 while "l" finds nothing. Callers test for the empty
// result before quoting it as a column.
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
    const QString col = roleColumn(role);
    const QString flag = col.isEmpty() ? QStringLiteral("null") : Sql::quoted(col);
    QHash<QString, bool> byWindow;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 窗口名, %1 from czyqx where 窗口名 is not null order by 菜单编号").arg(flag));
    while (q.next()) {
        const QVariant f = q.value(1);
        // A window named by several rows keeps the flag of the last one, since insert replaces the
        // earlier value.
        byWindow.insert(q.value(0).toString().trimmed(), !f.isNull() && !Decimal::fromVariant(f).isZero());
    }
    QList<QPair<QString, bool>> out;
    for (const TopMenu& m : topMenus()) {
        if (m.array.isEmpty()) continue;
        for (const MenuItemDef& d : menuArray(m.array)) {
            if (d.kind != MenuItemDef::Kind::Window && d.kind != MenuItemDef::Kind::Submenu) continue;
            // Without a row for its target an item is open to role g and closed to the others; a
            // row with a null or zero flag closes it for g too.
            out << qMakePair(d.objectName(), byWindow.value(d.target, role == QLatin1String("g")));
        }
    }
    return out;
}

// Can be run again on a finished table: the column is added once, rows with a window name are left
// alone, and a window that has a row gets no second one.
void Rights::keyRowsByWindow(QSqlDatabase db)
{
    const QString table = QStringLiteral("czyqx");
    if (!Dialect::tableExists(db, table)) return;
    if (!Dialect::tableColumns(db, table).contains(QStringLiteral("窗口名")))
        Sql::exec(db, QStringLiteral("ALTER TABLE czyqx ADD COLUMN %1 %2")
                          .arg(Sql::quoted(QStringLiteral("窗口名")),
                               Dialect::isPostgres(db) ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT")));
    // Rows of the items as they stand in the table: by top menu and caption.
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 菜单编号, 菜单代码, 菜单标题 from czyqx "
                                                                "where 窗口名 is null or 窗口名 = ''"))) {
        const QString caption = r[2].toString().trimmed();
        QString window;
        for (const MenuItemDef& d : menuArray(arrayOfTopMenu(r[1].toString().trimmed())))
            if ((d.kind == MenuItemDef::Kind::Window || d.kind == MenuItemDef::Kind::Submenu) && d.caption == caption) {
                window = d.target;
                break;
            }
        if (window.isEmpty() && caption == QLatin1String("修改上期抄见")) window = caption;
        // A row that matches no item, or whose window another row already holds, stays blank.
        if (window.isEmpty() || Sql::exists(db, QStringLiteral("select 1 from czyqx where 窗口名 = ?"), {window})) continue;
        Sql::exec(db, QStringLiteral("update czyqx set 窗口名 = ? where 菜单编号 = ?"), {window, r[0]});
    }
    // The windows without a row get the row a new database has.
    const Schema::Table* t = Schema::find(table);
    if (!t) return;
    const int windowAt = t->rowColumns.indexOf(QStringLiteral("窗口名"));
    int next = 0;
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 菜单编号 from czyqx")))
        next = std::max(next, r[0].toString().trimmed().toInt());
    QStringList cols, marks;
    for (const QString& c : t->rowColumns) {
        cols << Sql::quoted(c);
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("insert into czyqx (%1) values (%2)").arg(cols.join(u','), marks.join(u','));
    for (QVariantList row : t->rows) {
        if (Sql::exists(db, QStringLiteral("select 1 from czyqx where 窗口名 = ?"), {row.value(windowAt)})) continue;
        // With 041 as the highest number in use, the added row gets 042 in place of its defined
        // number, which may already be taken.
        row[0] = QStringLiteral("%1").arg(++next, 3, 10, QLatin1Char('0'));
        Sql::exec(db, insert, row);
    }
}

bool Rights::mayOpenWindow(QSqlDatabase db, const QString& role, const QString& window)
{
    QHash<QString, bool> usable;
    for (const MenuItemDef& d : menuItems()) usable.insert(d.objectName(), !d.disabledAtDesign);
    // Inserted second, so that a flag from the table overrides the design state.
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
        // An item inside a submenu also needs the submenu's own item. If that one is off, the
        // search goes on, since another item may open the same window.
        if (parentOf.contains(d.array)) ok = ok && usable.value(parentOf.value(d.array));
        if (ok) return true;
    }
    // A window that no menu item opens is allowed; one whose items all failed is refused.
    return !opened;
}
