#include "ReadingGrid.h"
#include "Codes.h"
#include "Decimal.h"
#include "EditGrid.h"
#include "Prompt.h"

namespace ReadingGrid {

void fill(EditGrid* grid, const QStringList& titles, const QList<QVariantList>& rows, const QList<bool>& decimal)
{
    grid->setCols(titles.size());
    grid->setRows(rows.size() + 1);
    for (int c = 0; c < titles.size(); ++c) grid->setText(0, c, titles[c]);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < titles.size(); ++c) {
            const QVariant v = rows[r].value(c);
            grid->setText(r + 1, c, decimal.value(c) ? Decimal::fromStored(v).toString() : v.toString());
        }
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
