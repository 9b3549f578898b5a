#include "Schema.h"
#include "Dialect.h"
#include "Sql.h"
#include <QHash>

namespace Schema {

namespace {
struct Registry {
    QList<Table> tables;
    QHash<QString, int> index;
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
    case Type::Integer: return pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    case Type::Decimal: return QStringLiteral("NUMERIC");
    case Type::Bool: return QStringLiteral("INTEGER");
    case Type::DateTime: return QStringLiteral("TEXT");
    case Type::Blob: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case Type::Identity: return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

QString literal(const QVariant& v)
{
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
    if (c.defaultValue.isValid()) s += QStringLiteral(" DEFAULT ") + literal(c.defaultValue);
    return s;
}

void installRows(QSqlDatabase db, const Table& t)
{
    if (t.rows.isEmpty()) return;
    QStringList cols, marks;
    for (const QString& c : t.rowColumns) {
        cols << Sql::quoted(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, cols.join(u','), marks.join(u','));
    for (const QVariantList& r : t.rows) Sql::exec(db, sql, r);
}
} // namespace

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

void add(const Part& part)
{
    Registry& r = registry();
    for (const Table& t : part.tables) {
        const QString key = t.name.toLower();
        if (r.index.contains(key)) {
            r.tables[r.index[key]] = t; // re-registration replaces
            continue;
        }
        r.index.insert(key, r.tables.size());
        r.tables << t;
    }
}

bool hasParts() { return !registry().tables.isEmpty(); }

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
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, parts.join(QStringLiteral(", ")));
}

void create(QSqlDatabase db)
{
    Transaction tx(db);
    for (const Table& t : registry().tables) {
        if (!Dialect::tableExists(db, t.name)) {
            Sql::exec(db, createStatement(db, t));
            installRows(db, t);
            continue;
        }
        const QStringList have = Dialect::tableColumns(db, t.name);
        for (const Column& c : t.columns) {
            if (have.contains(c.name)) continue;
            Column added = c;
            if (added.type == Type::Identity) added.type = Type::Integer;
            added.notNull = false;
            Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.name, columnDef(db, added)));
        }
    }
    tx.commit();
}

void dropAll(QSqlDatabase db)
{
    for (const Table& t : registry().tables)
        if (Dialect::tableExists(db, t.name)) Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(t.name));
}

} // namespace Schema
