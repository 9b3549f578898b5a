/*
 * Answers what a role letter may use by laying the flag columns of the MenuRights table over the
 * menu definitions held in code. roleFlag turns the letter into a column, flagOf selects that
 * column under one fixed alias, and isSet reads the alias back without knowing which column stood
 * behind it. governedItems pairs these flags with the items of topMenus, and mayOpenWindow puts
 * that result over the design state of menuItems to decide on one window. No rights are kept
 * between calls, so a changed flag counts at the next call.
 */
#include "Rights.h"
#include "Decimal.h"
#include "Dialect.h"
#include "MenuTable.h"
#include "Schema.h"
#include "ShellTables.h"
#include "Statements.h"
#include <QHash>

using schema::MenuRights;

namespace {
// The flag column of each role letter.
const Schema::ColumnOf<bool>* roleFlag(const QString& role)
{
    static const QList<QPair<QString, const Schema::ColumnOf<bool>*>> cols = {
        {"g", &MenuRights::administrator}, {"s", &MenuRights::cashier}, {"c", &MenuRights::reader},
        {"h", &MenuRights::auditor},       {"j", &MenuRights::metering}, {"b", &MenuRights::installer},
        {"L", &MenuRights::clerk},
    };
    for (const auto& p : cols)
        if (p.first == role) return p.second;
    // The comparison is exact, so "G" or an empty role ends here; both callers have to handle
    // null.
    return nullptr;
}

// The role's flag as a select list's item (%1 of the statements below); an
// unknown role reads a flag that is never set.
struct Flag {
    COLUMNS(Flag)
    COLUMN(on, QString, "flag", Text)
};
QString flagOf(const QString& role)
{
    const Schema::ColumnOf<bool>* col = roleFlag(role);
    // The role text itself never enters the SQL, only a column from the fixed list. An unknown
    // role selects null under the same alias, so the statement stays valid and still returns its
    // rows.
    return (col ? col->sql() : QStringLiteral("null")) + QStringLiteral(" as ") + Flag::on.sql();
}
// Set: neither NULL nor zero.
bool isSet(const Sql::RowRecords& r)
{
    const QVariant f = r.value(Flag::on.view());
    // NULL is tested before the conversion. A flag need not be 1: any other nonzero number counts
    // as set too.
    return !f.isNull() && !Decimal::fromVariant(f).isZero();
}
} // namespace

QString Rights::roleColumn(const QString& role)
{
    const Schema::ColumnOf<bool>* col = roleFlag(role);
    return col ? col->name() : QString();
}

QList<RightsRow> Rights::forRole(QSqlDatabase db, const QString& role)
{
    QList<RightsRow> out;
    Sql::RowRecords rows;
    Sql::each(db,
              Sql::text<"select {MenuRights.menuCode}, {MenuRights.menuTitle}, %1 from {MenuRights} "
                        "order by {MenuRights.menuNumber}",
                        MenuRights>
                  .arg(flagOf(role)),
              {}, [&](const QSqlQuery& q) {
                  const Sql::RowRecords& r = rows.at(q);
                  RightsRow row;
                  row.menuCode = Sql::get(r, MenuRights::menuCode);
                  row.caption = Sql::get(r, MenuRights::menuTitle).trimmed();
                  row.enabled = isSet(r);
                  out << row;
              });
    return out;
}

QList<QPair<QString, bool>> Rights::governedItems(QSqlDatabase db, const QString& role)
{
    QHash<QString, bool> byWindow;
    Sql::RowRecords rows;
    Sql::each(db,
              Sql::text<"select {MenuRights.window}, %1 from {MenuRights} where {MenuRights.window} is not null "
                        "order by {MenuRights.menuNumber}",
                        MenuRights>
                  .arg(flagOf(role)),
              {}, [&](const QSqlQuery& q) {
                  const Sql::RowRecords& r = rows.at(q);
                  // The key is trimmed because it is later compared exactly with an item's target.
                  // If two rows name the same window, the one with the higher menuNumber replaces
                  // the other.
                  byWindow.insert(Sql::get(r, MenuRights::window).trimmed(), isSet(r));
              });
    QList<QPair<QString, bool>> out;
    for (const TopMenu& m : topMenus()) {
        if (m.array.isEmpty()) continue;
        for (const MenuItemDef& d : menuArray(m.array)) {
            if (d.kind != MenuItemDef::Kind::Window && d.kind != MenuItemDef::Kind::Submenu) continue;
            // The default applies only where the window has no row: true for "g", false for the
            // other roles. A row whose flag is off denies "g" as well.
            out << qMakePair(d.objectName(), byWindow.value(d.target, role == QLatin1String("g")));
        }
    }
    return out;
}

bool Rights::mayOpenWindow(QSqlDatabase db, const QString& role, const QString& window)
{
    QHash<QString, bool> usable;
    for (const MenuItemDef& d : menuItems()) usable.insert(d.objectName(), !d.disabledAtDesign);
    // This must follow the design states, since insert overwrites them: a governed item disabled
    // at design becomes usable when its flag is set, and an enabled one is barred when it is not.
    for (const auto& g : governedItems(db, role)) usable.insert(g.first, g.second);
    // The item of a submenu: the submenu's own item in the array above it.
    QHash<QString, QString> parentOf;
    // Keyed by the array the submenu opens, which is what d.array names for the items inside it.
    for (const MenuItemDef& d : menuItems())
        if (d.kind == MenuItemDef::Kind::Submenu) parentOf.insert(d.target, d.objectName());
    bool opened = false;
    for (const MenuItemDef& d : menuItems()) {
        if (d.kind != MenuItemDef::Kind::Window || d.target != window) continue;
        opened = true;
        bool ok = usable.value(d.objectName());
        // Both flags are needed here: an item set to true under a submenu set to false does not
        // open the window by this path, but another item may still do so.
        if (parentOf.contains(d.array)) ok = ok && usable.value(parentOf.value(d.array));
        if (ok) return true;
    }
    return !opened;
}

QString Rights::editorQuery()
{
    using Shown = Sql::Row<MenuRights::menuNumber, MenuRights::menuTitle, MenuRights::administrator, MenuRights::cashier,
                           MenuRights::reader, MenuRights::auditor, MenuRights::metering, MenuRights::installer,
                           MenuRights::clerk>;
    return Sql::text<"select {columns} from {MenuRights} order by {MenuRights.menuNumber}", MenuRights, Shown>;
}
