#pragma once
// Putting computed rows into a report window's sheet: each row's values in
// the body columns their type's sheet names (Sheet::Map, reports/SheetMap.h),
// with the columns' alignment, and the reading (or the build) that comes
// first, its failure told and its progress shown.
//
//   ReportSheet::read(grid(), QStringLiteral("读取台区线损"),
//                     [&] { return LossReports::districtLossRows(Sql::db(), office, period); });
#include "BackgroundBuild.h"
#include "SheetMap.h"
#include <QString>
#include <functional>
#include <optional>

class QProgressBar;
class QWidget;
class ReportView;

namespace ReportSheet {

using Align = Sheet::Align;

// The report grid's code of an alignment.
int gridCode(Align align);

// The texts of a sheet, by cell name: the rows replace the body, each text
// in the column whose head cell has its name. Throws DbError when the
// names do not fit the grid's layout (a program fault: none reaches the
// sheet then).
void showCells(ReportView* grid, const QStringList& names, const QList<Align>& aligns, const QList<QStringList>& texts);

// The rows replace the body and the sheet shows them at once.
template <class Row> void show(ReportView* grid, const QList<Row>& rows)
{
    const Sheet::Map<Row>& map = Row::sheet();
    QList<Align> aligns;
    for (const Sheet::Cell<Row>& c : map.cells()) aligns << c.align;
    showCells(grid, map.names(), aligns, map.texts(rows));
}

// Shows what `reading` gives; gives the number of rows shown. A failure is
// told as reading `what` and gives nothing; the sheet is left as it was.
std::optional<int> attemptShow(const QString& what, const std::function<int()>& reading);

// Reads the rows and shows them.
template <class Read> std::optional<int> read(ReportView* grid, const QString& what, const Read& rows)
{
    return attemptShow(what, [&] {
        const auto got = rows();
        show(grid, got);
        return int(got.size());
    });
}

// The same, for a reading that counts its work done of its whole: the bar
// goes from 0 to 100 as it does.
using Counter = std::function<void(int done, int count)>;
void startBar(QProgressBar* bar);
Counter counterOf(QProgressBar* bar);
void finishBar(QProgressBar* bar);
template <class Read> std::optional<int> read(ReportView* grid, QProgressBar* bar, const QString& what, const Read& rows)
{
    startBar(bar);
    const auto shown = read(grid, what, [&] { return rows(counterOf(bar)); });
    if (shown) finishBar(bar);
    return shown;
}

// Runs a build on a connection of its own (BackgroundBuild) while `bar`, when
// given, shows its progress. False when it failed (told as `what`) or when
// `window` was closed while it ran; the caller then stops.
bool build(QWidget* window, QProgressBar* bar, const QString& what, const BackgroundBuild::Step& step);

}
