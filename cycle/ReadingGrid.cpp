#include "ReadingGrid.h"
#include "Codes.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "Prompt.h"

namespace ReadingGrid {

CellText valueAt(int place, bool decimal)
{
    if (decimal) return [place](const QVariantList& v) { return Decimal::fromStored(v.value(place)).toString(); };
    return [place](const QVariantList& v) { return v.value(place).toString(); };
}

void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<bool>& decimal)
{
    QList<CellText> shown;
    for (int c = 0; c < titles.size(); ++c) shown << (decimal.value(c) ? valueAt(c, true) : CellText());
    fill(grid, titles, rows, shown);
}

void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<CellText>& shown)
{
    // The grid keeps the rows as they came; a cell's text is made when it is shown.
    grid->setAllRows(titles, rows, shown);
    grid->resetRowHeights();
    grid->widenColumnsToContents();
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
