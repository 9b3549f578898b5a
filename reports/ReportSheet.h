#pragma once
// Putting computed rows into a report window's sheet: the body texts, the
// alignment of its columns, and the reading (or the build) that comes first,
// its failure told and its progress shown.
#include "BackgroundBuild.h"
#include "SheetRows.h"
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

class QProgressBar;
class QWidget;
class ReportView;

namespace ReportSheet {

// How a body column's texts sit in their cells.
enum class Align { AsDesigned, Left, Centre, Right };

// Body columns first .. last, both counted, and how they sit.
struct Columns {
    int first;
    int last;
    Align align;
};
using Alignments = std::initializer_list<Columns>;

// The report grid's code of an alignment.
int gridCode(Align align);

// The rows replace the body; the columns named take their alignment and the
// sheet shows them at once.
void show(ReportView* grid, const SheetRows& rows, Alignments aligned = {});

// Reads the rows and shows them; gives the number of rows shown. A failure
// is told as reading `what` and gives nothing; the sheet is left as it was.
std::optional<int> read(ReportView* grid, const QString& what, const std::function<SheetRows()>& rows,
                        Alignments aligned = {});

// The same, for a reading that counts its work done of its whole: the bar
// goes from 0 to 100 as it does.
using Counted = std::function<SheetRows(const std::function<void(int done, int count)>& progress)>;
std::optional<int> read(ReportView* grid, QProgressBar* bar, const QString& what, const Counted& rows,
                        Alignments aligned = {});

// Runs a build on a connection of its own (BackgroundBuild) while `bar`, when
// given, shows its progress. False when it failed (told as `what`) or when
// `window` was closed while it ran; the caller then stops.
bool build(QWidget* window, QProgressBar* bar, const QString& what, const BackgroundBuild::Step& step);

}
