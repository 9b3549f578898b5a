/*
 * Fills a report grid from computed rows and runs the work that precedes it. Both read() forms
 * fetch the rows under DbErrors::attempt and call show() only on success, while build() passes a
 * step to BackgroundBuild and leaves the grid alone.
 */
#include "ReportSheet.h"
#include "DbErrors.h"
#include "ReportView.h"
#include <QPointer>
#include <QProgressBar>

namespace ReportSheet {

int gridCode(Align align)
{
    switch (align) {
    case Align::AsDesigned: return 0;
    case Align::Left: return 1;
    case Align::Centre: return 2;
    case Align::Right: return 3;
    }
    return 0;
}

void show(ReportView* grid, const SheetRows& rows, Alignments aligned)
{
    Report& r = grid->report();
    // Going through zero rows drops the old body instead of resizing it.
    r.setRowCount(0);
    r.setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        for (int j = 0; j < rows[i].size(); ++j) r.SetCellText(i, j, rows[i][j]);
    for (const Columns& c : aligned)
        for (int col = c.first; col <= c.last; ++col) r.SetFieldAlign(col, gridCode(c.align));
    grid->refresh();
}

std::optional<int> read(ReportView* grid, const QString& what, const std::function<SheetRows()>& rows,
                        Alignments aligned)
{
    SheetRows read;
    if (!DbErrors::attempt(what, [&] { read = rows(); })) return std::nullopt;
    show(grid, read, aligned);
    return int(read.size());
}

std::optional<int> read(ReportView* grid, QProgressBar* bar, const QString& what, const Counted& rows,
                        Alignments aligned)
{
    bar->setValue(0);
    SheetRows read;
    const bool ok = DbErrors::attempt(what, [&] {
        read = rows([bar](int done, int count) {
            // A count of 0 would divide by zero. The division is whole: 3 of 8 gives 37.
            if (count > 0) bar->setValue(done * 100 / count);
        });
    });
    if (!ok) return std::nullopt;
    show(grid, read, aligned);
    // Set here because the reading may report no progress at all; after a failure the bar stays
    // where it stopped.
    bar->setValue(100);
    return int(read.size());
}

bool build(QWidget* window, QProgressBar* bar, const QString& what, const BackgroundBuild::Step& step)
{
    // QPointer turns null when its widget is destroyed, which can happen during the run.
    QPointer<QWidget> self(window);
    QPointer<QProgressBar> shown(bar);
    const auto failure = BackgroundBuild::run(step, [shown](int value) {
        if (shown) shown->setValue(value);
    });
    // Checked before the failure, so a window already gone gets no message.
    if (!self) return false;
    if (failure) {
        DbErrors::report(*failure, what);
        return false;
    }
    return true;
}

}
