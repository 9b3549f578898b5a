/*
 * Turns the operator's picks into one bound SELECT and runs it on a separate read-only connection.
 * compose() checks the table, columns and conditions against the schema and collects the text, the
 * binds in the order of their placeholders, and the names of the decimal fields. run() opens a
 * ReadOnlyConnection, prepares and executes that statement, and has Inspection::readRows turn the
 * result into texts. Picks that do not fit are refused with SaveRefused before a connection is
 * opened; database failures come as DbError.
 */
#include "AdHocQuery.h"
#include "NumberReader.h"
#include "CycleTables.h"
#include "Decimal.h"
#include "Dialect.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

namespace AdHocQuery {

namespace {

const QString kIn = QStringLiteral(" in");
const QString kLike = QStringLiteral(" like ");

// Never returns, which is why columnOf and bindValue may end in a call to it without a return
// value.
[[noreturn]] void refuse(const QString& sentence) { throw SaveRefused(sentence); }

// A value typed the old way, with its quotes ('21'), means the text inside.
QString unquoted(const QString& typed)
{
    const QString t = typed.trimmed();
    // Needs both quotes, so a lone quote mark stays as typed. Doubled quotes inside become one:
    // 'it''s' gives it's.
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\''))
        return t.mid(1, t.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return t;
}

// The items of an " in" value: "(a, 'b,c', 3)"; commas inside quotes belong
// to the item.
QStringList listItems(const QString& typed)
{
    QString t = typed.trimmed();
    if (t.startsWith(u'(') && t.endsWith(u')')) t = t.mid(1, t.size() - 2);
    QStringList items;
    QString item;
    // Commas split only while this is false. The quotes stay in the item here and are taken off by
    // unquoted() at the end: (a, 'b,c', 3) yields a, then b,c, then 3.
    bool quoted = false;
    for (QChar ch : t) {
        if (ch == u'\'') quoted = !quoted; // '' inside quotes toggles twice
        if (ch == u',' && !quoted) {
            items << item;
            item.clear();
        } else {
            item += ch;
        }
    }
    items << item;
    QStringList out;
    // Blank items are dropped, so (1,,2) has two items, but a quoted empty text '' is not blank
    // and stays as an empty item.
    for (const QString& i : items)
        if (!i.trimmed().isEmpty()) out << unquoted(i);
    return out;
}

const Schema::Column& columnOf(const Schema::Table& table, const QString& name)
{
    // The caller goes on with the registered column, so its spelling, not the typed one, reaches
    // the SQL.
    for (const Schema::Column& c : table.columns)
        if (c.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return c;
    refuse(QStringLiteral("“%1”不是表 %2 的字段。").arg(name.trimmed(), table.name));
}

// The value to bind for a column, from the text (quotes taken off).
QVariant bindValue(const Schema::Column& column, const QString& text)
{
    switch (column.type) {
    case Schema::Type::Text:
    case Schema::Type::DateTime:
        return text;
    case Schema::Type::Integer:
    case Schema::Type::Identity:
    case Schema::Type::Bool: {
        const auto d = NumberReader::number(text);
        // A number with a fraction, such as 3.5, is refused for a whole-number column rather than
        // cut off.
        if (!d || d->fix() != *d) refuse(QStringLiteral("“%1”的值“%2”不是整数。").arg(column.name, text));
        return QVariant(qlonglong(d->toInt64()));
    }
    case Schema::Type::Decimal: {
        const auto d = NumberReader::number(text);
        if (!d) refuse(QStringLiteral("“%1”的值“%2”不是数字。").arg(column.name, text));
        return d->toVariant();
    }
    case Schema::Type::Blob:
        // Leaves the switch for the refusal at the end: a blob column cannot be compared.
        break;
    }
    refuse(QStringLiteral("“%1”不能作为查询条件。").arg(column.name));
}

// "%" and "_" in a typed pattern match themselves; the pattern matches
// wherever it stands in the text. Wildcards typed the old way at its ends
// ('%张%') are dropped, the match being "contains" anyway.
QString containsPattern(const QString& text)
{
    QString t = text;
    while (t.startsWith(u'%')) t.remove(0, 1);
    while (t.endsWith(u'%')) t.chop(1);
    // The backslash must be doubled first, or the ones put before % and _ would be doubled as
    // well. Typed %50%_a% is first trimmed to 50%_a, becomes 50\%\_a and is returned as %50\%\_a%.
    t.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + t + u'%';
}

QString conditionSql(const Schema::Table& table, const Condition& c, QVariantList& binds)
{
    const Schema::Column& column = columnOf(table, c.column);
    const QString name = Sql::quoted(column.name);
    // Compared with its blanks, exactly as operators() spells it. Because of this check the
    // operator can be placed in the SQL text as it is.
    if (!operators().contains(c.op)) refuse(QStringLiteral("不能识别的比较符“%1”。").arg(c.op.trimmed()));
    const QString typed = c.value.trimmed();
    if (typed.size() > kMaxValueLength) refuse(QStringLiteral("“%1”的值太长。").arg(column.name));
    if (c.op == kIn) {
        const QStringList items = listItems(typed);
        if (items.isEmpty()) refuse(QStringLiteral("“in”的值要写成括号中的列表，如 (1,2,3)。"));
        if (items.size() > kMaxListItems) refuse(QStringLiteral("“in”的列表最多 %1 项。").arg(kMaxListItems));
        QStringList marks;
        for (const QString& item : items) {
            // Value and placeholder are added together, so the binds stay in step with the
            // question marks across all conditions.
            binds << bindValue(column, item);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("%1 in (%2)").arg(name, marks.join(QStringLiteral(", ")));
    }
    if (c.op == kLike) {
        if (column.type != Schema::Type::Text) refuse(QStringLiteral("“like”只能用于文字字段。"));
        binds << containsPattern(unquoted(typed));
        return name + QStringLiteral(" like ? escape '\\'");
    }
    binds << bindValue(column, unquoted(typed));
    // The comparison operators carry their own blanks on both sides, so none are added.
    return name + c.op + u'?';
}

} // namespace

const QList<Source>& sources()
{
    static const QList<Source> s{
        {"Option3", "电量电费", schema::Readings::table()},
        {"Option4", "电表信息", schema::Meters::table()},
        {"Option5", "用户信息", schema::Customers::table()},
    };
    return s;
}

QList<Source> availableSources()
{
    QList<Source> out;
    for (const Source& s : sources())
        if (Schema::find(s.table)) out << s;
    return out;
}

static const Schema::Table* sourceTable(const QString& table)
{
    // A table must be one of the sources and also be registered in the schema. Otherwise the null
    // result gives columnsOf() an empty list and makes compose() refuse.
    for (const Source& s : sources())
        if (s.table == table) return Schema::find(table);
    return nullptr;
}

QStringList columnsOf(const QString& table)
{
    QStringList out;
    if (const Schema::Table* t = sourceTable(table))
        for (const Schema::Column& c : t->columns) out << c.name;
    return out;
}

const QStringList& operators()
{
    // " in" and " like " must stay equal to kIn and kLike, by which conditionSql picks their
    // branches.
    static const QStringList ops{" = ", " > ", " >= ", " < ", " <= ", " <> ", " in", " like "};
    return ops;
}

QString chooseColumn(const QString& shown, const QString& name)
{
    for (const QString& n : shown.split(u','))
        if (n.trimmed().compare(name, Qt::CaseInsensitive) == 0) return shown;
    if (shown.trimmed().isEmpty()) return name;
    return shown + u',' + name;
}

QString conditionText(const Condition& c)
{
    // Text for display only; compose() works from the fields of the condition, not from this.
    return c.column + c.op + c.value.trimmed() + (c.orNext ? QStringLiteral(" or ") : QStringLiteral(" and "));
}

Statement compose(const QString& table, const QString& display, const QList<Condition>& conditions, int rowCap)
{
    const Schema::Table* t = sourceTable(table);
    if (!t) refuse(QStringLiteral("没有数据表 %1。").arg(table));

    // The display columns: every column for "*" or nothing chosen.
    QStringList names;
    bool all = false;
    for (const QString& n : display.split(u',')) {
        const QString name = n.trimmed();
        if (name.isEmpty()) continue;
        if (name == u'*') {
            all = true;
            // The names beside a "*" are still checked, so one unknown column refuses the query
            // even when all columns are shown.
            continue;
        }
        const QString real = columnOf(*t, name).name;
        // Repeats are dropped after the lookup, so a name typed twice in different case is
        // selected once.
        if (!names.contains(real)) names << real;
    }
    if (all || names.isEmpty()) {
        names.clear();
        for (const Schema::Column& c : t->columns) names << c.name;
    }

    Statement s;
    QStringList fields;
    for (const QString& n : names) {
        fields << Sql::quoted(n);
        // Kept under the registered name, since readRows matches these against the result's field
        // names.
        if (t->column(n)->type == Schema::Type::Decimal) s.decimalFields << n;
    }
    s.text = QStringLiteral("select %1 from %2").arg(fields.join(QStringLiteral(", ")), t->name);
    if (!conditions.isEmpty()) {
        QString where;
        for (int i = 0; i < conditions.size(); ++i) {
            where += conditionSql(*t, conditions[i], s.binds);
            // No parentheses are added, so SQL's own precedence holds: a or b and c means a or (b
            // and c).
            if (i + 1 < conditions.size()) where += conditions[i].orNext ? QStringLiteral(" or ") : QStringLiteral(" and ");
        }
        s.text += QStringLiteral(" where ") + where;
    }
    // One row beyond the cap tells whether there are more.
    s.text += QStringLiteral(" limit %1").arg(qMax(1, rowCap) + 1);
    // A cap of 2000 ends the text with limit 2001; a cap below 1 counts as 1 and gives limit 2.
    // run() should get the same cap, or its sign of further rows will not match.
    return s;
}

ReadOnlyConnection::ReadOnlyConnection(QSqlDatabase source)
    : m_own(std::make_unique<Db::SideConnection>(Db::SideConnection::planFor(source)))
{
    try {
        QSqlDatabase db = this->db();
        if (Dialect::isPostgres(db)) {
            Sql::exec(db, Sql::text<"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY">);
            // Thirty seconds, in milliseconds. Set before the transaction begins, so the rollback
            // at the end does not undo it.
            Sql::exec(db, Sql::text<"SET statement_timeout = 30000">);
        } else {
            Sql::exec(db, Sql::text<"PRAGMA query_only = ON">);
        }
        if (!db.transaction()) throw DbError(db.lastError().text());
        if (Dialect::isPostgres(db)) Sql::exec(db, Sql::text<"SET TRANSACTION READ ONLY">);
    } catch (const DbError&) {
        // The destructor does not run for an object whose constructor throws, so the transaction
        // is ended here before the error goes on.
        close();
        throw;
    }
}

ReadOnlyConnection::~ReadOnlyConnection() { close(); }

QSqlDatabase ReadOnlyConnection::db() const { return m_own ? m_own->db() : QSqlDatabase(); }

void ReadOnlyConnection::close()
{
    if (!m_own) return;
    {
        // The handle lives in a block of its own, so that it is gone before reset() gives up the
        // connection it refers to.
        QSqlDatabase db = this->db();
        if (db.isOpen()) db.rollback(); // it wrote nothing; the transaction only ends
    }
    m_own.reset();
}

Rows run(QSqlDatabase db, const Statement& statement, int rowCap)
{
    if (!statement.text.startsWith(QLatin1String("select "), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("只能执行查询语句。"), statement.text);
    Sql::refuseUnkeptText(statement.binds);
    // Declared before the query, so it is destroyed after it and the connection outlives its
    // statement.
    ReadOnlyConnection ro(db);
    // Prepared, so that the engine takes exactly one statement.
    QSqlQuery q(ro.db());
    q.setForwardOnly(true);
    if (!q.prepare(statement.text)) Sql::fail(q, statement.text);
    // Values are bound by position, in the order compose() collected them. A Decimal goes as the
    // integer from stored(), the form that readRows turns back with Decimal::fromStored.
    for (const QVariant& v : statement.binds)
        q.addBindValue(v.metaType() == QMetaType::fromType<Decimal>() ? QVariant(qlonglong(v.value<Decimal>().stored())) : v);
    if (!q.exec()) Sql::fail(q, statement.text);
    Rows out = Inspection::readRows(q, statement.decimalFields, rowCap);
    Sql::close(q);
    return out;
}

}
