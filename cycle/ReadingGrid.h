#pragma once
// What the two reading windows share: an unbound grid filled from a query,
// each finished edit saved at once, typing only digits, "." and "/".
#include "Decimal.h"
#include "EditGrid.h"
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

class EditGrid;
class QSqlQuery;

namespace ReadingGrid {
// Fill the grid with the rows of a query (header from the given titles);
// Decimal columns come as stored millionths and are shown as numbers.
void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<bool>& decimal);
// The same for rows the caller keeps: text gives a cell's text when asked.
void fill(EditGrid* grid, const QStringList& titles, int rows, const CellSource& text);

// The rows of a query kept column by column: texts, and Decimal columns as
// their stored millionths. Tens of thousands of rows take a fraction of the
// memory (and of the time to read) of a list of QVariant rows.
class Columns {
public:
    // Every row of the statement; decimal marks the Decimal columns.
    static Columns read(QSqlDatabase db, const QString& statement, const QVariantList& binds,
                        const QList<bool>& decimal);
    // The same, the Decimal columns named.
    static Columns read(QSqlDatabase db, const QString& statement, const QVariantList& binds,
                        const QStringList& decimalColumns);
    int rows() const { return m_rows; }
    // The position of a column by its name in the statement; -1 when it has none.
    int column(const QString& name) const { return m_names.value(name, -1); }
    // A text column's value; a null is a null QString, an empty text is not.
    QString text(int row, int col) const { return m_texts.at(col).at(row); }
    // A Decimal column's value, nothing for a null.
    std::optional<Decimal> number(int row, int col) const;

private:
    static Columns fromQuery(QSqlQuery& q, const QList<bool>& decimal);
    int m_rows = 0;
    QHash<QString, int> m_names;
    QList<QStringList> m_texts;     // per column; empty for a Decimal column
    QList<QList<qint64>> m_numbers; // per column; empty for a text column
};

// Let the keys 46..57 (".", "/", digits) start an edit in the given columns.
void typeToEdit(EditGrid* grid, std::function<bool(int col)> editable);
// The number in a cell, or nothing (and the grid's message) when it is none.
std::optional<Decimal> number(const QString& text);
inline const QString kBadValue = QStringLiteral("你输入的数据不合法,请重新输入!");
}
