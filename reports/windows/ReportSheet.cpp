/*
 * Carries computed texts into a report grid and wraps the reading or build before it with error
 * telling and progress. The templates in the header turn rows into texts and call showCells inside
 * attemptShow, so a layout that does not fit is told like a failed read. build() is the path for
 * long work, during which the window may disappear.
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

void showCells(ReportView* grid, const QStringList& names, const QList<Align>& aligns, const QList<QStringList>& texts)
{
    Report& r = grid->report();
    const Sheet::Placement p = Sheet::place(r.layout(), names);
    // Checked before the first change to the sheet, so a misfit leaves the old rows in place.
    if (!p.problems.isEmpty())
        throw DbError(QStringLiteral("报表格式与报表内容不符：%1").arg(p.problems.join(QStringLiteral("；"))));
    r.setRowCount(0);
    r.setRowCount(int(texts.size()));
    // Text j goes to the column found for name j, so no row may hold more texts than there are
    // names.
    for (int i = 0; i < texts.size(); ++i)
        for (int j = 0; j < texts[i].size(); ++j) r.SetCellText(i, p.columns[j], texts[i][j]);
    for (int j = 0; j < aligns.size(); ++j)
        if (aligns[j] != Align::AsDesigned) r.SetFieldAlign(p.columns[j], gridCode(aligns[j]));
    grid->refresh();
}

std::optional<int> attemptShow(const QString& what, const std::function<int()>& reading)
{
    int shown = 0;
    // Also catches the DbError that showCells throws for a misfit.
    if (!DbErrors::attempt(what, [&] { shown = reading(); })) return std::nullopt;
    return shown;
}

void startBar(QProgressBar* bar) { bar->setValue(0); }

Counter counterOf(QProgressBar* bar)
{
    return [bar](int done, int count) {
        // A count of 0 would divide by zero, so it leaves the bar alone. The division drops the
        // fraction: 1 of 3 gives 33.
        if (count > 0) bar->setValue(done * 100 / count);
    };
}

void finishBar(QProgressBar* bar) { bar->setValue(100); }

bool build(QWidget* window, QProgressBar* bar, const QString& what, const BackgroundBuild::Step& step)
{
    // The event loop runs during the build, so the operator can close the window; guarded pointers
    // turn null when it and its bar are destroyed.
    QPointer<QWidget> self(window);
    QPointer<QProgressBar> shown(bar);
    const auto failure = BackgroundBuild::run(step, [shown](int value) {
        if (shown) shown->setValue(value);
    });
    // Comes before the failure is looked at: with the window gone, a failure is not told either.
    if (!self) return false;
    if (failure) {
        DbErrors::report(*failure, what);
        return false;
    }
    return true;
}

}
