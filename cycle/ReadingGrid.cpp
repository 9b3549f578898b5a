/*
 * Fills an EditGrid from query rows or from a caller's text source, turns permitted keys into cell
 * edits, and turns typed text back into a Decimal. Both parsers show their own message when they
 * refuse a text, so a caller that gets nothing back only has to leave the row alone.
 */
#include "ReadingGrid.h"
#include "Codes.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "NumberReader.h"
#include "Prompt.h"
#include "ReadingLogic.h"

namespace ReadingGrid {

void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<bool>& decimal)
{
    // The grid keeps the rows as they came; a cell's text is made when it is
    // shown. A stored number the program cannot hold is refused here, by the
    // caller's step, not while the grid paints.
    for (const QVariantList& row : rows)
        for (int c = 0; c < titles.size(); ++c)
            if (decimal.value(c)) Decimal::fromStoredOrNull(row.value(c));
    // One entry for each title: a Decimal column gets a converter from the stored value, any other
    // column an empty CellText. The lambda takes c by value because it is used after the loop has
    // ended.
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

void typeToEdit(EditGrid* grid, std::function<bool(int col)> editable)
{
    // The key comes by reference. It is set to 0 once it has become the editor's first text; a key
    // outside the range, or a column that may not be edited, leaves it as it was.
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
    if (NumberReader::isBlank(text)) return Decimal();
    auto d = NumberReader::number(text);
    if (!d) Prompt::show(kBadValue);
    return d;
}

std::optional<Decimal> reading(const QString& text, const QString& field)
{
    const NumberReader::Read r = NumberReader::read(text, NumberReader::Sign::NotNegative);
    switch (r.refusal) {
    case NumberReader::Refusal::None: return r.value;
    case NumberReader::Refusal::Empty: Prompt::show(Cycle::emptyReading(field)); break;
    case NumberReader::Refusal::Negative: Prompt::show(Cycle::negativeReading(field)); break;
    default: Prompt::show(kBadValue); break;
    }
    return std::nullopt;
}

}
