/*
 * Keeps the table definitions and upgrade steps in one process-wide registry and brings a database
 * into line with them. Both have to be registered before create runs; it applies newer steps
 * first, then adds missing tables, columns and indexes, and records the version last, in one
 * transaction. Definitions become SQL through createStatement and columnDef, while toStored puts
 * defaults and installed values into stored form. The same column definitions drive the checks
 * that return a refusal sentence or an empty string.
 */
#include "Schema.h"
#include "Decimal.h"
#include "Dialect.h"
#include "NumberReader.h"
#include "Sql.h"
#include <QHash>
#include <QSqlQuery>

namespace Schema {

namespace {
struct Registry {
    QList<Table> tables;
    // Lower-case table name to position in tables; positions stay right when the list grows and
    // moves its elements.
    QHash<QString, int> index;
    QList<Upgrade> upgrades;
};
Registry& registry()
{
    static Registry r;
    return r;
}

QString typeName(const QSqlDatabase& db, Type t)
{
    const bool pg = Dialect::isPostgres(db);
    switch (t) {
    // Texts compare and sort by character code on both engines, so that
    // codes, names and prefix ranges order alike everywhere.
    case Type::Text: return pg ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT");
    // PostgreSQL's INTEGER has 32 bits while SQLite's holds up to 64, hence BIGINT on the one
    // engine only.
    case Type::Integer: return pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    case Type::Decimal: return pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"); // millionths
    case Type::Bool: return QStringLiteral("INTEGER");
    case Type::DateTime: return QStringLiteral("TEXT");
    case Type::Blob: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case Type::Identity: return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

QString literal(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>()) return QString::number(v.value<Decimal>().stored());
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString();
        s.replace(u'\'', QLatin1String("''"));
        return u'\'' + s + u'\'';
    }
    return v.toString();
}

QString columnDef(const QSqlDatabase& db, const Column& c)
{
    if (c.type == Type::Identity) return Dialect::identityColumn(db, Sql::quoted(c.name));
    QString s = Sql::quoted(c.name) + u' ' + typeName(db, c.type);
    if (c.notNull) s += QStringLiteral(" NOT NULL");
    // Definitions give defaults in units: a Decimal default of "0.5" becomes DEFAULT 500000.
    if (c.defaultValue.isValid()) s += QStringLiteral(" DEFAULT ") + literal(toStored(c.type, c.defaultValue));
    return s;
}

// Values are matched to rowColumns by position, and the column found there decides the conversion;
// a name the table does not define passes its value unchanged.
void installRows(QSqlDatabase db, const Table& t)
{
    if (t.rows.isEmpty()) return;
    QStringList cols, marks;
    for (const QString& c : t.rowColumns) {
        cols << Sql::quoted(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, cols.join(u','), marks.join(u','));
    for (const QVariantList& r : t.rows) {
        QVariantList binds;
        for (int i = 0; i < r.size(); ++i) {
            const Column* c = t.column(t.rowColumns.value(i));
            binds << (c ? toStored(c->type, r[i]) : r[i]);
        }
        Sql::exec(db, sql, binds);
    }
}

const QString kVersionTable = QStringLiteral("schema_version");

void writeVersion(QSqlDatabase db, int v)
{
    Sql::exec(db, QStringLiteral("DELETE FROM %1").arg(kVersionTable));
    Sql::exec(db, QStringLiteral("INSERT INTO %1 (version) VALUES (?)").arg(kVersionTable), {v});
}
} // namespace

// Version 1: Decimal columns hold a count of millionths instead of a NUMERIC
// value (which SQLite kept as a binary fraction).
void decimalsToMillionths(QSqlDatabase db)
{
    const bool pg = Dialect::isPostgres(db);
    for (const Table& t : registry().tables) {
        if (!Dialect::tableExists(db, t.name)) continue;
        for (const Column& c : t.columns) {
            if (c.type != Type::Decimal) continue;
            // On PostgreSQL the type becomes BIGINT below, so a second run skips the column.
            // SQLite's UPDATE changes values but not the declared type, so there the step relies
            // on running once per database, which create ensures by comparing versions.
            const QString type = Dialect::columnType(db, t.name, c.name).toLower();
            if (!type.startsWith(QLatin1String("numeric"))) continue; // missing, or already converted
            const QString col = Sql::quoted(c.name);
            if (pg) {
                // USING converts the rows but not the default, so the old default goes first and
                // comes back in millionths.
                Sql::exec(db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT").arg(t.name, col));
                Sql::exec(db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE BIGINT USING round(%2 * 1000000)")
                                  .arg(t.name, col));
                if (c.defaultValue.isValid())
                    Sql::exec(db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3")
                                      .arg(t.name, col, literal(toStored(c.type, c.defaultValue))));
            } else {
                // Whole numbers multiply exactly; a fraction kept as a double
                // is rounded to the nearest millionth (exact below 2^53
                // millionths). Texts that are no number stay as they are.
                Sql::exec(db, QStringLiteral("UPDATE %1 SET %2 = CASE WHEN typeof(%2) = 'integer' THEN %2 * 1000000 "
                                             "ELSE CAST(round(%2 * 1000000) AS INTEGER) END "
                                             "WHERE typeof(%2) IN ('integer', 'real')")
                                  .arg(t.name, col));
            }
        }
    }
}

// Looks up each defined row by its key and hands just the absent ones to installRows through a
// copy of the table. A table without a key is left alone, as its rows could not be told apart.
void installMissingRows(QSqlDatabase db, const QString& table)
{
    const Table* t = find(table);
    if (!t || t->key.isEmpty() || !Dialect::tableExists(db, t->name)) return;
    QStringList where;
    for (const QString& k : t->key) where << Sql::quoted(k) + QStringLiteral(" = ?");
    const QString exists = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(t->name, where.join(QStringLiteral(" AND ")));
    Table missing = *t;
    missing.rows.clear();
    for (const QVariantList& r : t->rows) {
        QVariantList key;
        for (const QString& k : t->key) {
            const Column* c = t->column(k);
            const QVariant v = r.value(t->rowColumns.indexOf(k));
            // The key is compared in stored form: a Decimal key of "0.001" is looked for as 1000.
            key << (c ? toStored(c->type, v) : v);
        }
        if (!Sql::exists(db, exists, key)) missing.rows << r;
    }
    installRows(db, missing);
}

void reorderColumns(QSqlDatabase db, const QString& table)
{
    const Table* t = find(table);
    if (!t || !Dialect::tableExists(db, t->name)) return;
    const QStringList have = Dialect::tableColumns(db, t->name);
    QStringList wanted, common;
    for (const Column& c : t->columns) {
        wanted << c.name;
        if (have.contains(c.name)) common << Sql::quoted(c.name);
    }
    // Extra columns after the defined ones are no disorder: a, b, x passes for a, b. When b, a, x
    // is rewritten, though, x is not copied and goes with the old table. A defined column the
    // database lacks also leads to the rewrite and takes its default.
    if (have.mid(0, wanted.size()) == wanted) return;
    const QString old = t->name + QStringLiteral("_old");
    // The old table has to give up its name before the new one is created, and is dropped only
    // after its rows are copied.
    Sql::exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(t->name, old));
    Sql::exec(db, createStatement(db, *t));
    Sql::exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(t->name, common.join(u','), old));
    Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(old)); // its indexes go with it; the start creates them anew
}

QString columnDefinition(const QSqlDatabase& db, const Column& column) { return columnDef(db, column); }

void setUpgrades(const QList<Upgrade>& steps) { registry().upgrades = steps; }

const Column* Table::column(const QString& n) const
{
    for (const Column& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

int Table::indexOf(const QString& n) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name == n) return i;
    return -1;
}

void createIndexes(QSqlDatabase db, const Table& t)
{
    for (const Index& ix : t.indexes) {
        QStringList cols;
        for (const QString& c : ix.columns) cols << Sql::quoted(c);
        // IF NOT EXISTS goes by name alone: an index whose columns changed under the same name is
        // not rebuilt.
        Sql::exec(db, QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                          .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), Sql::quoted(ix.name), t.name,
                               cols.join(u',')));
    }
}

void createTable(QSqlDatabase db, const Table& t)
{
    Sql::exec(db, createStatement(db, t));
    createIndexes(db, t);
}

void add(const Part& part)
{
    Registry& r = registry();
    for (const Table& t : part.tables) {
        const QString key = t.name.toLower();
        if (r.index.contains(key)) {
            r.tables[r.index[key]] = t; // re-registration replaces
            continue;
        }
        // The size before appending is the new table's position, so this line has to come before
        // the append.
        r.index.insert(key, r.tables.size());
        r.tables << t;
    }
}

bool hasParts() { return !registry().tables.isEmpty(); }

// "dbo.CZYQX" and "czyqx" find the same table. The pointer leads into the registry's list, so do
// not hold it across a later add.
const Table* find(const QString& table)
{
    Registry& r = registry();
    QString key = table.toLower();
    if (key.startsWith(QLatin1String("dbo."))) key = key.mid(4);
    auto it = r.index.constFind(key);
    return it == r.index.constEnd() ? nullptr : &r.tables[*it];
}

QList<const Table*> tables()
{
    QList<const Table*> out;
    for (const Table& t : registry().tables) out << &t;
    return out;
}

QString createStatement(const QSqlDatabase& db, const Table& t)
{
    QStringList parts;
    bool hasIdentity = false;
    for (const Column& c : t.columns) {
        parts << columnDef(db, c);
        hasIdentity = hasIdentity || c.type == Type::Identity;
    }
    if (!t.key.isEmpty() && !hasIdentity) {
        QStringList k;
        for (const QString& c : t.key) k << Sql::quoted(c);
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(k.join(u','));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)%3")
        .arg(t.name, parts.join(QStringLiteral(", ")), Dialect::tableStorage(db, t.fillPercent));
}

namespace {
const QString kRetype = QStringLiteral("，请核对后重新输入！");
QString limitText(qint64 millionths) { return Decimal::fromRaw(millionths).toString(); }
}

QString outsideDomain(const Column& c, const QVariant& value, bool stored)
{
    const Domain& d = c.domain;
    if (!value.isValid() || value.isNull()) return {};
    switch (c.type) {
    case Type::Text:
    case Type::DateTime:
        if (d.longest > 0 && value.toString().size() > d.longest)
            return QStringLiteral("%1最多%2个字").arg(c.name).arg(d.longest) + kRetype;
        return {};
    case Type::Decimal:
    case Type::Integer:
        break;
    default:
        return {};
    }
    if (!d.limitsNumbers()) return {};
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()) return {};
    std::optional<Decimal> n;
    // The source decides how the number is read: with stored set, a Decimal column's 1500000 means
    // 1.5, whereas entered text goes through NumberReader. A double goes by its decimal text, so
    // 0.1 is compared as 0.1 and not as its binary neighbour.
    if (c.type == Type::Decimal && stored) n = Decimal::fromStoredOrNull(value);
    else if (value.typeId() == QMetaType::QString)
        n = stored ? Decimal::parse(value.toString()) : NumberReader::number(value.toString());
    else if (value.metaType() == QMetaType::fromType<Decimal>()) n = value.value<Decimal>();
    else if (value.typeId() == QMetaType::Double) n = Decimal::parse(value.toString());
    else n = Decimal(qlonglong(value.toLongLong()));
    if (!n) return {}; // not a number: the type refuses it
    // Limits are millionths for counts too: a least of 1000000 admits 1. With leastExcluded and a
    // least of 0, 0 is refused and 0.000001 passes.
    const bool low = d.hasLeast && (d.leastExcluded ? *n <= Decimal::fromRaw(d.least) : *n < Decimal::fromRaw(d.least));
    const bool high = d.hasGreatest && *n > Decimal::fromRaw(d.greatest);
    if (!low && !high) return {};
    // The range sentence fits only when both ends are allowed values; with an excluded lower end,
    // the sentence names the one limit that was crossed.
    if (d.hasLeast && d.hasGreatest && !d.leastExcluded)
        return QStringLiteral("%1应在%2到%3之间").arg(c.name, limitText(d.least), limitText(d.greatest)) + kRetype;
    if (low && d.leastExcluded) return QStringLiteral("%1应大于%2").arg(c.name, limitText(d.least)) + kRetype;
    if (low) return QStringLiteral("%1不能小于%2").arg(c.name, limitText(d.least)) + kRetype;
    return QStringLiteral("%1不能大于%2").arg(c.name, limitText(d.greatest)) + kRetype;
}

namespace {
// Zero is a given value; null, invalid and blank text count as missing.
bool missing(const QVariant& value)
{
    return !value.isValid() || value.isNull()
        || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}
}

QString refusedWhenMissing(const Column& c, const QVariant& value)
{
    if (!c.domain.required) return {};
    return missing(value) ? c.name + QStringLiteral("不能为空") + kRetype : QString();
}

QString refusedWhenEmptied(const Column& c, const QVariant& before, const QVariant& after)
{
    if (!c.domain.required && !c.domain.kept) return {};
    // Only the change from given to missing is refused, so a row that never had the value passes.
    return !missing(before) && missing(after) ? c.name + QStringLiteral("不能为空") + kRetype : QString();
}

// Takes units, so a plain number already in millionths must not come through again: 1000 would
// become 1000000000. A Decimal object is returned as it is, and blank text for a Decimal column
// becomes null.
QVariant toStored(Type type, const QVariant& value)
{
    if (type != Type::Decimal || !value.isValid() || value.isNull()) return value;
    if (value.metaType() == QMetaType::fromType<Decimal>()) return value;
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()) return QVariant();
    return Decimal::fromVariant(value).toVariant();
}

int currentVersion() { return registry().upgrades.isEmpty() ? 0 : registry().upgrades.last().version; }

QStringList tablesAfter(int version)
{
    QStringList out;
    for (const Upgrade& u : registry().upgrades)
        if (u.version > version) out << u.newTables;
    return out;
}

int version(QSqlDatabase db)
{
    if (!Dialect::tableExists(db, kVersionTable)) return 0;
    QSqlQuery q = Sql::run(db, QStringLiteral("SELECT max(version) FROM %1").arg(kVersionTable));
    return q.next() ? q.value(0).toInt() : 0;
}

void create(QSqlDatabase db)
{
    Transaction tx(db);
    int have = 0;
    if (Dialect::tableExists(db, kVersionTable)) {
        have = version(db);
    } else {
        bool older = false; // tables without a version: written before versions were kept
        for (const Table& t : registry().tables) older = older || Dialect::tableExists(db, t.name);
        // A database with none of the registered tables is new and skips the steps, as its tables
        // are created in current form below. A single registered table marks it as old, and then
        // each step with a version above 0 runs.
        have = older ? 0 : currentVersion();
        Sql::exec(db, QStringLiteral("CREATE TABLE %1 (version INTEGER NOT NULL)").arg(kVersionTable));
    }
    if (have > currentVersion())
        throw DbError(QStringLiteral("数据库的版本（%1）比本程序（%2）新，请使用新版程序。").arg(have).arg(currentVersion()));
    // Steps run before the loop below, so they meet the tables in their old form and may find
    // newer ones absent.
    for (const Upgrade& u : registry().upgrades)
        if (u.version > have) u.apply(db);
    for (const Table& t : registry().tables) {
        if (!Dialect::tableExists(db, t.name)) {
            Sql::exec(db, createStatement(db, t));
            // Rows go in here only with a newly created table, so rows deleted from an existing
            // one do not return at the next start.
            installRows(db, t);
            createIndexes(db, t);
            continue;
        }
        const QStringList have = Dialect::tableColumns(db, t.name);
        for (const Column& c : t.columns) {
            if (have.contains(c.name)) continue;
            Column added = c;
            // An added column is plain and nullable: existing rows have no identity value, and
            // both engines refuse NOT NULL without a default once rows exist.
            if (added.type == Type::Identity) added.type = Type::Integer;
            added.notNull = false;
            Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.name, columnDef(db, added)));
        }
        createIndexes(db, t);
    }
    // Shares the commit with the steps, so converted values and the new version number take effect
    // together.
    writeVersion(db, currentVersion());
    tx.commit();
}

// Opens no transaction of its own. Removing the version along with the tables makes the next
// create treat the database as new.
void dropAll(QSqlDatabase db)
{
    for (const Table& t : registry().tables)
        if (Dialect::tableExists(db, t.name)) Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(t.name));
    if (Dialect::tableExists(db, kVersionTable)) Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(kVersionTable));
}

} // namespace Schema
