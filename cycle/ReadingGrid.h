#pragma once
// What the two reading windows share: an unbound grid filled from a query,
// each finished edit saved at once, typing only digits, "." and "/".
#include "Decimal.h"
#include "EditGrid.h"
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

class EditGrid;

namespace ReadingGrid {
// Fill the grid with the rows of a query (header from the given titles);
// Decimal columns come as stored millionths and are shown as numbers.
void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<bool>& decimal);
// The same for rows the caller keeps: text gives a cell's text when asked.
void fill(EditGrid* grid, const QStringList& titles, int rows, const CellSource& text);

// Let the keys 46..57 (".", "/", digits) start an edit in the given columns.
void typeToEdit(EditGrid* grid, std::function<bool(int col)> editable);
// The number in a cell (NumberReader), or nothing (and the grid's message)
// when it is none. An emptied adjustment is no adjustment: 0.
std::optional<Decimal> number(const QString& text);
// The same for a register reading typed into `field`: an emptied one and a
// negative one are none either (a message naming the field); nothing is
// asked and the row stays as it stood.
std::optional<Decimal> reading(const QString& text, const QString& field);
inline const QString kBadValue = QStringLiteral("你输入的数据不合法,请重新输入!");
}
