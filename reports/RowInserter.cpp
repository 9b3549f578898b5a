#include "RowInserter.h"
#include "Dialect.h"
#include "Schema.h"
#include "Sql.h"
#include "Statements.h"
#include <algorithm>
#include <utility>

namespace {
// Few enough values for every engine's limit on the values of one statement.
constexpr int kMaxValues = 999;
}

namespace {
// How each column goes in a bound array: a number (a Decimal as its stored
// millionths) or a text; empty when a column is not the schema's or holds
// what an array does not carry.
QString arrayTypes(const QString& table, const QStringList& columns)
{
    const Schema::Table* t = Schema::find(table);
    if (!t) return {};
    QString types;
    for (const QString& name : columns) {
        const Schema::Column* c = t->column(name);
        if (!c) return {};
        switch (c->type) {
        case Schema::Type::Integer:
        case Schema::Type::Decimal:
        case Schema::Type::Bool: types += u'N'; break;
        case Schema::Type::Text:
        case Schema::Type::DateTime: types += u'T'; break;
        default: return {};
        }
    }
    return types;
}
constexpr int kRowsAsArrays = 2000;
}

RowInserter::RowInserter(QSqlDatabase db, const QString& table) : m_db(db), m_table(table) {}

RowInserter::RowInserter(QSqlDatabase db, const QString& table, const QStringList& columns) : m_db(db), m_table(table)
{
    setColumns(columns);
}

void RowInserter::setColumns(const QStringList& columns)
{
    m_columns = columns;
    m_perStatement = std::max(1, kMaxValues / std::max(1, int(columns.size())));
    m_types = arrayTypes(m_table, columns);
    m_asArrays = Dialect::isPostgres(m_db) && !m_types.isEmpty();
    if (m_asArrays) m_perStatement = kRowsAsArrays;
}

QString RowInserter::statementFor(int rows) const
{
    const QString tuple = QStringLiteral("(") + QStringList(m_columns.size(), QStringLiteral("?")).join(u',') + u')';
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(m_table, m_columns.join(u','), QStringList(rows, tuple).join(u','));
}

void RowInserter::add(const Sql::Values& row)
{
    const QStringList columns = row.names();
    if (m_columns.isEmpty()) setColumns(columns);
    if (columns != m_columns)
        throw DbError(QStringLiteral("a row of %1 with the columns %2 where %3 were written")
                          .arg(m_table, columns.join(u','), m_columns.join(u',')));
    add(row.values());
}

void RowInserter::add(const QVariantList& values)
{
    if (values.size() != m_columns.size())
        throw DbError(QStringLiteral("%1 values for the %2 columns of %3").arg(values.size()).arg(m_columns.size()).arg(m_table));
    // A number column takes numbers only (an array of numbers would take a
    // text as 0, SQLite would keep the text).
    for (int c = 0; c < m_types.size(); ++c)
        if (m_types[c] == u'N' && values[c].typeId() == QMetaType::QString)
            throw DbError(QStringLiteral("%1 of %2 takes a number, not the text \"%3\"")
                              .arg(m_columns[c], m_table, values[c].toString()));
    m_pending << values;
    if (m_pending.size() == m_perStatement) flush();
}

void RowInserter::flush()
{
    if (m_pending.isEmpty()) return;
    const QList<QVariantList> rows = std::exchange(m_pending, {});
    if (m_asArrays) {
        Dialect::eachRowOf(m_db, QStringLiteral("insert into %1 (%2) select * from %3").arg(m_table, m_columns.join(u','), QStringLiteral("%1")),
                           {}, m_types, rows);
        return;
    }
    QVariantList values;
    values.reserve(rows.size() * m_columns.size());
    for (const QVariantList& r : rows) values << r;
    Sql::exec(m_db, statementFor(int(rows.size())), values);
}
