/*
 * Lists the month's master meters, of the districts or of the feeder lines, in one grid and saves
 * a row as soon as a cell of it is edited. Loading takes the business period first, because
 * showView reads the list by it. An edit goes to masterReadingEdited, which collects the row from
 * the grid, saves it with the previous readings the operator saw and writes the new usage back.
 * Unreadable input or a declined roll-over restores the row through showRowAgain; a moved period
 * or stale data reloads the whole list.
 */
#include "frmZBCB.h"
#include "WindowPeriod.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "PeriodGuard.h"
#include "ReadingGrid.h"
#include "ReadingQuestions.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Positions in the rows that masterMonths returns, so they must follow its column order. The grid
// is filled and read back by the same numbers.
enum Col { Number = 0, ActivePrevious = 4, Active = 5, ReactivePrevious = 6, Reactive = 7, ActiveUse = 8, ReactiveUse = 9, ActiveAdj = 10, ReactiveAdj = 11,
           ActiveLoss = 12, ReactiveLoss = 13 };
}

frmZBCB::frmZBCB(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmZBCB"));
    readingGrid = Form::control<EditGrid>(this, "VS");
    Opttqzb = Form::control<QRadioButton>(this, "Opttqzb");
    Opttqzb->setText(QStringLiteral("台变总表"));
    optxlzb = Form::control<QRadioButton>(this, "optxlzb");
    optxlzb->setText(QStringLiteral("线路总表"));
    Cmdquit = Form::button(this, "Cmdquit", QStringLiteral("关闭(&C)"));
    auto* top = new QHBoxLayout;
    top->addWidget(Opttqzb);
    top->addWidget(optxlzb);
    top->addStretch(1);
    top->addWidget(Cmdquit);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(readingGrid, 1);

    connect(Opttqzb, &QRadioButton::clicked, this, [this] { showView(true); });
    connect(optxlzb, &QRadioButton::clicked, this, [this] { showView(false); });
    connect(Cmdquit, &QPushButton::clicked, this, &FormWindow::closeForm);

    // Columns 5, 7 and 10 upwards can be typed in; the previous readings and the usage can't.
    // masterReadingEdited repeats this test, so change both together.
    auto editable = [](int col) { return col == Active || col == Reactive || col > ReactiveUse; };
    GridRules rules;
    rules.clickNeedsEditMode = false;
    rules.enterMovesNext = false;
    rules.clickEdits = [editable](int, int col) { return editable(col); };
    applyGridRules(readingGrid, rules);
    ReadingGrid::typeToEdit(readingGrid, editable);
    connect(readingGrid, &EditGrid::gridAfterEdit, this, &frmZBCB::masterReadingEdited);
}

void frmZBCB::load()
{
    setClientSizeTwips(9000, 5400);
    placeAt(2000, 300);
    m_period = session().period();
    // Checking the button in code doesn't emit clicked, so the list is shown by a call of its own.
    Opttqzb->setChecked(true);
    showView(true);
}

void frmZBCB::showView(bool districts)
{
    m_districts = districts;
    // Cleared before the read, so that a failed read leaves no losses of the list shown before.
    m_lossSeen.clear();
    DbErrors::attempt(QStringLiteral("读取总表"), [&] {
        const Cycle::MasterMonthList listed = Cycle::masterMonths(Sql::db(), m_period, districts);
        m_lossSeen = listed.losses;
        ReadingGrid::fill(readingGrid, listed.titles, listed.rows, listed.decimal);
    });
}

// Finds the meter by its number in a fresh list, not by its position. A number no longer listed
// leaves the row as it is.
void frmZBCB::showRowAgain(int row)
{
    const QString number = readingGrid->text(row, Number);
    DbErrors::attempt(QStringLiteral("读取总表"), [&] {
        const Cycle::MasterMonthList listed = Cycle::masterMonths(Sql::db(), m_period, m_districts);
        for (const QVariantList& r : listed.rows) {
            if (r.value(Number).toString() != number) continue;
            for (int c = 0; c < r.size(); ++c)
                readingGrid->setText(row, c,
                                     listed.decimal.value(c)
                                         ? Decimal::fromStoredOrNull(r.value(c)).value_or(Decimal()).toString()
                                         : r.value(c).toString());
        }
    });
}

void frmZBCB::masterReadingEdited(int row, int col)
{
    // Row 0 holds the titles.
    if (row < 1 || !(col == Active || col == Reactive || col > ReactiveUse)) return;
    const QString number = readingGrid->text(row, Number);
    // The list shown names the kind of master meter: a district's or a line's.
    const auto district = DistrictMeterNumber::fromStored(number);
    // Both kinds are made from the same text, but only the one matching m_districts is passed on
    // below.
    const auto line = LineMeterNumber::fromStored(number);
    std::optional<Decimal> v[4];
    // This order is the order of the arguments to the save: v[0] and v[1] are the readings, v[2]
    // and v[3] the adjustments.
    const int cols[4] = {Active, Reactive, ActiveAdj, ReactiveAdj};
    for (int i = 0; i < 4; ++i) {
        // The readings never below zero; the adjustments may be.
        v[i] = i < 2 ? ReadingGrid::reading(readingGrid->text(row, cols[i]), readingGrid->text(0, cols[i]))
                     : ReadingGrid::number(readingGrid->text(row, cols[i]));
        if (!v[i]) {
            // Nothing is saved: the row shows what is stored.
            showRowAgain(row);
            return;
        }
    }
    // The previous readings are not editable: they are what the operator saw.
    const auto activePrevious = ReadingGrid::number(readingGrid->text(row, ActivePrevious));
    const auto reactivePrevious = ReadingGrid::number(readingGrid->text(row, ReactivePrevious));
    if (!activePrevious || !reactivePrevious) return;
    try {
        const Cycle::MasterSeen seen{*activePrevious, *reactivePrevious};
        const Cycle::MasterReadingSaved r =
            m_districts ? Cycle::SaveMasterMeterReading(Sql::db(), m_period, district, seen, *v[0], *v[1], *v[2], *v[3],
                                                        Cycle::askOperator().rolledOver)
                        : Cycle::SaveMasterMeterReading(Sql::db(), m_period, line, seen, *v[0], *v[1], *v[2], *v[3],
                                                        Cycle::askOperator().rolledOver);
        if (!r.written) {
            // A roll-over declined: the row shows what it holds.
            showRowAgain(row);
            return;
        }
        // The loss is saved only for districts, only when a loss column was edited (12 or higher)
        // and only after the reading was written. An edited adjustment in column 10 or 11 stops
        // before this.
        if (m_districts && col >= ActiveLoss) {
            const auto a = ReadingGrid::number(readingGrid->text(row, ActiveLoss));
            const auto b = ReadingGrid::number(readingGrid->text(row, ReactiveLoss));
            if (a && b) {
                Cycle::saveDistrictLoss(Sql::db(), m_period, district, m_lossSeen.value(district), {*a, *b});
                // The stored loss is now the one seen, so a second edit of this row is compared
                // with it and not with the older value.
                m_lossSeen.insert(district, {*a, *b});
            }
        }
        readingGrid->setText(row, ActiveUse, r.active.toString());
        readingGrid->setText(row, ReactiveUse, r.reactive.toString());
    } catch (const SaveRefused& e) {
        if (const auto* moved = dynamic_cast<const PeriodChanged*>(&e)) {
            periodMoved(Sql::db(), *moved, m_period);
        } else {
            DbErrors::report(e);
        }
        // The rows on the grid are out of date here, so the list is read again and the selection
        // doesn't move on.
        if (dynamic_cast<const PeriodChanged*>(&e) || dynamic_cast<const StaleData*>(&e)) {
            showView(m_districts);
            return;
        }
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("保存总表抄见"));
    }
    // rows() counts the title row: with 5 rows the last meter is row 4, and the selection stays
    // there.
    if (row < readingGrid->rows() - 1) readingGrid->selectCell(row + 1, Active);
}
