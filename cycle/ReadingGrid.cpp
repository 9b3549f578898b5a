#include "ReadingGrid.h"
#include "Codes.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "Prompt.h"
#include "Sql.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>

namespace ReadingGrid {

void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<bool>& decimal)
{
    // The grid keeps the rows as they came; a cell's text is made when it is
    // shown. A stored number the program cannot hold is refused here, by the
    // caller's step, not while the grid paints.
    for (const QVariantList& row : rows)
        for (int c = 0; c < titles.size(); ++c)
            if (decimal.value(c)) Decimal::fromStoredOrNull(row.value(c));
    QList<CellText> shown;
    for (int c = 0; c < titles.size(); ++c) {
        if (decimal.value(c)) shown << [c](const QVariantList& v) { return Decimal::fromStored(v.value(c)).toString(); };
        else shown << CellText();
    }
    grid->setAllRows(titles, rows, shown);
    grid->resetRowHeights();
    grid->widenColumnsToContents();
}

void fill(EditGrid* grid, const QStringList& titles, int rows, const CellSource& text)
{
    grid->setAllRows(titles, rows, text);
    grid->resetRowHeights();
    grid->widenColumnsToContents();
}

namespace {
// A stored Decimal is never this: it stands for null.
constexpr qint64 kNull = std::numeric_limits<qint64>::min();
}

Columns Columns::read(QSqlDatabase db, const QString& statement, const QVariantList& binds, const QList<bool>& decimal)
{
    QSqlQuery q = Sql::run(db, statement, binds);
    return fromQuery(q, decimal);
}

Columns Columns::read(QSqlDatabase db, const QString& statement, const QVariantList& binds,
                      const QStringList& decimalColumns)
{
    QSqlQuery q = Sql::run(db, statement, binds);
    const QSqlRecord r = q.record();
    QList<bool> decimal(r.count(), false);
    for (const QString& name : decimalColumns) {
        const int i = r.indexOf(name);
        if (i < 0) throw DbError(QStringLiteral("查询没有列 %1").arg(name), statement);
        decimal[i] = true;
    }
    return fromQuery(q, decimal);
}

Columns Columns::fromQuery(QSqlQuery& q, const QList<bool>& decimal)
{
    Columns c;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) c.m_names.insert(r.fieldName(i), i);
    const int n = int(decimal.size());
    c.m_texts.resize(n);
    c.m_numbers.resize(n);
    QStringList previous(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            if (decimal[i]) {
                const std::optional<Decimal> d = Decimal::fromStoredOrNull(v);
                c.m_numbers[i].append(d ? d->stored() : kNull);
                continue;
            }
            QString t = v.toString();
            if (t.isNull() && !v.isNull()) t = QStringLiteral("");
            // A text equal to the one above shares its memory (segments,
            // price codes, a customer's meters one after another).
            if (t == previous[i] && t.isNull() == previous[i].isNull()) t = previous[i];
            else previous[i] = t;
            c.m_texts[i].append(t);
        }
        ++c.m_rows;
    }
    return c;
}

std::optional<Decimal> Columns::number(int row, int col) const
{
    const qint64 stored = m_numbers.at(col).at(row);
    if (stored == kNull) return std::nullopt;
    return Decimal::fromRaw(stored);
}

void typeToEdit(EditGrid* grid, std::function<bool(int col)> editable)
{
    QObject::connect(grid, &EditGrid::gridKeyPress, grid, [grid, editable](int& key) {
        if (key < KeyCode::Dot || key > KeyCode::Nine) return;
        if (grid->currentRow() < 1 || !editable(grid->currentCol())) return;
        grid->setPendingEditorText(QString(QChar(key)));
        grid->editCell();
        key = 0;
    });
}

std::optional<Decimal> number(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return Decimal();
    auto d = Decimal::parse(t);
    if (!d) Prompt::show(kBadValue);
    return d;
}

}
