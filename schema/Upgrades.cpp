// The steps between the versions of the tables: each brings a database of
// the version before it to its own version, inside the start's one
// transaction (Schema::create). A new step goes at the end with the next
// number; the last one's number is the current version.
#include "BillingTables.h"
#include "CollectionTables.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "MenuTable.h"
#include "Parts.h"
#include "RecordsTables.h"
#include "ShellTables.h"
#include "StatisticsTables.h"
#include "Statements.h"
#include <QHash>

namespace schema {

namespace {
using Schema::Column;
using Schema::Table;
using Schema::createStatement;
using Schema::find;
using Schema::installMissingRows;
using Schema::reorderColumns;

// Version 2: the right to correct a month's previous reading (a rights row
// that no menu item carries).
void rightsRowsOfVersion2(QSqlDatabase db) { installMissingRows(db, MenuRights::table()); }

// Version 3: the receipt counter is the third column of pjbh, the level the
// column after the shown ones of tj_dldf; the bill lines of the history
// years take 电价a (the current lines take it with every new column) and an
// index on the invoice number.
void positionalColumnsOfVersion3(QSqlDatabase db)
{
    reorderColumns(db, DocumentCounters::table());
    reorderColumns(db, ClassifiedRows::table());
    const Table* bills = find(BillLines::table());
    const Column* price = bills ? bills->column(BillLines::typePrice.name()) : nullptr;
    if (!price) return;
    // Lines written before: the tariff's price is their first item's price.
    auto addPrice = [&](const QString& table) {
        if (!Dialect::tableExists(db, table) || Dialect::tableColumns(db, table).contains(price->name)) return;
        Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, Schema::columnDefinition(db, *price)));
        Sql::exec(db, QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, Sql::quoted(price->name), BillLines::price1.sql()));
    };
    addPrice(BillLines::table());
    addPrice(VoidedLines::table());
    for (int year = 1900; year <= 2200; ++year) {
        const QString yearly = QStringLiteral("dbfp%1").arg(year);
        if (!Dialect::tableExists(db, yearly)) continue;
        addPrice(yearly);
        if (!Dialect::indexNames(db, yearly).contains(QStringLiteral("ix_%1_invoice").arg(yearly)))
            Sql::exec(db, QStringLiteral("CREATE INDEX ix_%1_invoice ON %1 (%2)")
                              .arg(yearly, BillLines::invoice.sql()));
    }
}

const QString& kWindowHasRow() { return Sql::text<"select 1 from {MenuRights} where {MenuRights.window} = ?", MenuRights>; }

// Version 4: the rights rows keyed by the window their item opens (column
// 窗口名): rows of an older database get the window of the item they name,
// and a window of the menus without a row gets its installed row (the next
// 菜单编号). Run it again in a later step when the menus gain a window.
void rightsRowsByWindowOfVersion4(QSqlDatabase db)
{
    const QString table = MenuRights::table();
    if (!Dialect::tableExists(db, table)) return;
    if (!Dialect::tableColumns(db, table).contains(MenuRights::window.name()))
        Sql::exec(db, Sql::text<"ALTER TABLE {MenuRights} ADD COLUMN {MenuRights.window} %1", MenuRights>.arg(
                          Dialect::isPostgres(db) ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT")));
    // Rows of the items as they stand in the table: by top menu and caption.
    using Unkeyed = Sql::Row<MenuRights::menuNumber, MenuRights::menuCode, MenuRights::menuTitle>;
    for (const Unkeyed& r : Sql::read<Unkeyed>(db, Sql::text<"select {columns} from {MenuRights} where {MenuRights.window} "
                                                             "is null or {MenuRights.window} = ''",
                                                             MenuRights, Unkeyed>)) {
        const QString caption = r[MenuRights::menuTitle].trimmed();
        QString window;
        for (const MenuItemDef& d : menuArray(arrayOfTopMenu(r[MenuRights::menuCode].trimmed())))
            if ((d.kind == MenuItemDef::Kind::Window || d.kind == MenuItemDef::Kind::Submenu) && d.caption == caption) {
                window = d.target;
                break;
            }
        if (window.isEmpty() && caption == QLatin1String("修改上期抄见")) window = caption;
        if (window.isEmpty() || Sql::exists(db, kWindowHasRow(), {window})) continue;
        Sql::exec(db, Sql::text<"update {MenuRights} set {MenuRights.window} = ? where {MenuRights.menuNumber} = ?", MenuRights>,
                  {window, r[MenuRights::menuNumber]});
    }
    // The windows without a row get the row a new database has.
    const Schema::Table* t = Schema::find(table);
    if (!t) return;
    const int windowAt = t->rowColumns.indexOf(MenuRights::window.name());
    int next = 0;
    using Number = Sql::Row<MenuRights::menuNumber>;
    for (const Number& r : Sql::read<Number>(db, Sql::text<"select {columns} from {MenuRights}", MenuRights, Number>))
        next = std::max(next, r[MenuRights::menuNumber].trimmed().toInt());
    QStringList cols, marks;
    for (const QString& c : t->rowColumns) {
        cols << Sql::quoted(c);
        marks << QStringLiteral("?");
    }
    const QString insert = Sql::text<"insert into {MenuRights} (%1) values (%2)", MenuRights>.arg(cols.join(u','), marks.join(u','));
    for (QVariantList row : t->rows) {
        if (Sql::exists(db, kWindowHasRow(), {row.value(windowAt)})) continue;
        row[0] = QStringLiteral("%1").arg(++next, 3, 10, QLatin1Char('0'));
        Sql::exec(db, insert, row);
    }
}

// Each table's room on its pages, as declared.
void declaredRoomOnPages(QSqlDatabase db)
{
    for (const Table* t : Schema::tables())
        if (t->fillPercent && Dialect::tableExists(db, t->name)) Dialect::setTableStorage(db, t->name, t->fillPercent);
}

// Version 5: the month's tables keep room on their pages for the rows'
// updated in place, and the reading rows lose the index on their state
// (every step of the month changes the state, so every update wrote that
// index and all the others; no reader asks for a state alone).
void roomForUpdatesOfVersion5(QSqlDatabase db)
{
    declaredRoomOnPages(db);
    Sql::exec(db, QStringLiteral("DROP INDEX IF EXISTS ix_yh_dbdf_state"));
}

// Version 6: every operator has a number of his own (czy.编号), the table's
// key, by which the program tells him apart whatever his name becomes; the
// name keeps a unique index. Existing operators are numbered in name order.
void operatorNumbersOfVersion6(QSqlDatabase db)
{
    const QString number = OperatorAccounts::number.name();
    const Table* t = find(OperatorAccounts::table());
    if (!t || !Dialect::tableExists(db, t->name) || Dialect::tableColumns(db, t->name).contains(number)) return;
    if (Dialect::isPostgres(db)) {
        // An identity column added to a table numbers its rows at once (1 to
        // n, in no order); they are put in name order before it is the key.
        QStringList keys;
        for (const QVariantList& r : Sql::rows(db, QStringLiteral("SELECT conname FROM pg_constraint "
                                                                 "WHERE conrelid = to_regclass(?) AND contype = 'p'"),
                                               {t->name}))
            keys << r.value(0).toString();
        for (const QString& k : keys)
            Sql::exec(db, QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(t->name, Sql::quoted(k)));
        const QString col = Sql::quoted(number), name = OperatorAccounts::name.sql();
        Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER GENERATED BY DEFAULT AS IDENTITY").arg(t->name, col));
        Sql::exec(db, QStringLiteral("UPDATE %1 SET %2 = n.r FROM (SELECT %3, row_number() OVER (ORDER BY %3) AS r FROM %1) n "
                                     "WHERE %1.%3 = n.%3")
                          .arg(t->name, col, name));
        Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2)").arg(t->name, col));
        return;
    }
    // SQLite sets a table's key only when it makes the table.
    QStringList kept;
    const QStringList have = Dialect::tableColumns(db, t->name);
    for (const Column& c : t->columns)
        if (have.contains(c.name)) kept << Sql::quoted(c.name);
    const QString old = t->name + QStringLiteral("_old");
    Sql::exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(t->name, old));
    Sql::exec(db, createStatement(db, *t));
    Sql::exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY %4")
                      .arg(t->name, kept.join(u','), old, OperatorAccounts::name.sql()));
    Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(old));
}

// Version 7: the reading rows keep half of each page free (a step of the
// month writes all of a page's rows in one transaction; with less room
// half of them moved to other pages, writing every index again). Pages
// written from now on keep that room.
void roomForWholePagesOfVersion7(QSqlDatabase db) { declaredRoomOnPages(db); }

// Version 8: the meters keep half of each page free too, for the same
// reason (the month's start and each district's readings write all of a
// page's meters at once).
void roomForWholePagesOfVersion8(QSqlDatabase db) { declaredRoomOnPages(db); }

} // namespace

QList<Schema::Upgrade> upgrades()
{
    return {
        {1, Schema::decimalsToMillionths},
        {2, rightsRowsOfVersion2},
        {3, positionalColumnsOfVersion3},
        {4, rightsRowsByWindowOfVersion4},
        {5, roomForUpdatesOfVersion5, {RetiredNumbers::table()}},
        {6, operatorNumbersOfVersion6},
        {7, roomForWholePagesOfVersion7},
        {8, roomForWholePagesOfVersion8},
    };
}

} // namespace schema
