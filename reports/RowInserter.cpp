#include "RowInserter.h"
#include "Sql.h"
#include <algorithm>
#include <utility>

namespace {
// Few enough values for every engine's limit on the values of one statement.
constexpr int kMaxValues = 999;
}

RowInserter::RowInserter(QSqlDatabase db, const QString& table, const QStringList& columns)
    : m_db(db), m_table(table), m_columns(columns),
      m_perStatement(std::max(1, kMaxValues / std::max(1, int(columns.size()))))
{
}

QString RowInserter::statementFor(int rows) const
{
    const QString tuple = QStringLiteral("(") + QStringList(m_columns.size(), QStringLiteral("?")).join(u',') + u')';
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(m_table, m_columns.join(u','), QStringList(rows, tuple).join(u','));
}

void RowInserter::add(const QVariantList& values)
{
    if (values.size() != m_columns.size())
        throw DbError(QStringLiteral("%1 values for the %2 columns of %3").arg(values.size()).arg(m_columns.size()).arg(m_table));
    m_pending << values;
    if (++m_rows == m_perStatement) flush();
}

void RowInserter::flush()
{
    if (m_rows == 0) return;
    const QVariantList values = std::exchange(m_pending, {});
    const int rows = std::exchange(m_rows, 0);
    Sql::exec(m_db, statementFor(rows), values);
}
