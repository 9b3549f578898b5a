/*
 * Finds the column of each named cell in a report layout. bodyColumns() derives the column order
 * from the head, and place() looks the names up in it and collects every mismatch before giving
 * up.
 */
#include "SheetMap.h"
#include <algorithm>

namespace Sheet {

QStringList bodyColumns(const ReportLayout& layout)
{
    // As the layout derives its column widths: the bottom row, left to right.
    QList<const ReportCell*> bottomRow;
    // QRect::bottom() is top + height - 1, hence the + 1: a cell at 20 of height 10 has bottom 29
    // and touches a head of height 30.
    for (const ReportCell& c : layout.head.cells)
        if (c.rect.bottom() + 1 == layout.head.height) bottomRow << &c;
    std::stable_sort(bottomRow.begin(), bottomRow.end(),
                     [](const ReportCell* a, const ReportCell* b) { return a->rect.left() < b->rect.left(); });
    QStringList out;
    for (const ReportCell* c : bottomRow) out << c->name;
    return out;
}

Placement place(const ReportLayout& layout, const QStringList& names)
{
    const QStringList body = bodyColumns(layout);
    Placement p;
    QList<int> filled(body.size(), 0);
    for (const QString& name : names) {
        const int at = int(body.indexOf(name));
        if (at < 0) {
            p.problems << QStringLiteral("格式中没有数据列 %1").arg(name);
            continue;
        }
        if (body.lastIndexOf(name) != at) p.problems << QStringLiteral("格式中有两个数据列名为 %1").arg(name);
        ++filled[at];
        p.columns << at;
    }
    for (int c = 0; c < body.size(); ++c) {
        if (filled[c] == 0) p.problems << QStringLiteral("数据列 %1 没有内容").arg(body[c]);
        if (filled[c] > 1) p.problems << QStringLiteral("数据列 %1 有两种内容").arg(body[c]);
    }
    // All or nothing: unknown names were skipped, so a partial list would no longer run parallel
    // to names.
    if (!p.problems.isEmpty()) p.columns.clear();
    return p;
}

} // namespace Sheet
