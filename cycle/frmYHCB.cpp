/*
 * Lets the operator type meter readings and adjustments into a grid and saves each edited cell at
 * once. showRows loads a snapshot of the rows into m_readings, from which the grid draws its
 * texts; after an edit refreshRow reads that one row again and keeps its values in m_seen. A save
 * is given the period and the values the operator last saw, and a refused save reloads the whole
 * list. Grid row 0 holds the titles, so grid row n belongs to snapshot row n - 1.
 */
#include "frmYHCB.h"
#include "WindowPeriod.h"
#include "Ini.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "CycleTables.h"
#include "ReadingGrid.h"
#include "ReadingList.h"
#include "ReadingQuestions.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The order must match the Col values below, which serve as grid column numbers. The number of
// titles also ends the loop in refreshRow.
const QStringList kTitles = {"用户编号", "用户名称", "电表编号", "电价号", "倍率", "上期抄见",
                             "本期抄见", "用电量",   "加减电量", "换表电量", "预交费余额"};
enum Col {
    Customer = 0, CustomerName, Meter, PriceCode, Ratio, Previous, Current, Consumption, Adjustment, Change, Prepaid
};
using schema::Readings;

// Where each field of the reading rows read stands, found by its column once
// per read; the grid makes its texts from them when it shows a row.
struct Fields {
    int meter, segment, name, priceCode, ratio, previous, current, consumption, own, reduction, change, prepaid, state,
        audited, paid;
    static Fields of(const Cycle::ReadingColumns& v)
    {
        // The values are matched to the members by position alone. All of them are int, so two
        // swapped entries would still compile and show one column under the title of another.
        return {v.column(Readings::meter),      v.column(Readings::segment),   v.column(Readings::customerName),
                v.column(Readings::tariff),     v.column(Readings::multiplier), v.column(Readings::previous),
                v.column(Readings::current),    v.column(Readings::consumption), v.column(Readings::adjustment),
                v.column(Readings::reduction),  v.column(Readings::carried),   v.column(Readings::prepaid),
                v.column(Readings::state),      v.column(Readings::audited),   v.column(Readings::paid)};
    }
};

// What the operator sees of a row: its readings and flags as last read.
Cycle::ReadingSeen seenOf(const Cycle::ReadingColumns& v, int row)
{
    // Null numbers become a default Decimal and null flags become 0, so a row with gaps still
    // gives a complete set of values.
    const Fields f = Fields::of(v);
    return {v.number(row, f.previous).value_or(Decimal()), v.number(row, f.current).value_or(Decimal()),
            v.text(row, f.state).toInt(), v.text(row, f.audited).toInt(), v.text(row, f.paid).toInt()};
}

// A column's text: the customer number, and the meter's own digits after its
// segment ("峰表01"), from the meter number; the adjustment shown is the
// operator's own with a flat row's reduction by its peak and valley rows
// (kept apart in 峰谷扣减) added back. Null reads as the engine gives it.
QString cellText(const Cycle::ReadingColumns& v, const Fields& f, int row, int col)
{
    const auto number = [&](int field) { return v.number(row, field).value_or(Decimal()).toString(); };
    switch (col) {
    case Customer: return OrgCode::customerOf(v.text(row, f.meter));
    case CustomerName: return v.text(row, f.name);
    case Meter:
        // Without a segment or a meter number the cell stays empty instead of showing half a
        // label.
        if (v.text(row, f.segment).isNull() || v.text(row, f.meter).isNull()) return QString();
        return v.text(row, f.segment) + u'表' +
               OrgCode::ownDigits(OrgCode::meterOf(v.text(row, f.meter)), OrgCode::kCustomerWidth);
    case PriceCode: return v.text(row, f.priceCode);
    case Ratio: return number(f.ratio);
    case Previous: return number(f.previous);
    case Current: return number(f.current);
    case Consumption: return number(f.consumption);
    case Adjustment: {
        const auto own = v.number(row, f.own), reduction = v.number(row, f.reduction);
        // A stored adjustment of -20 with a reduction of 30 shows 10. When either value is null
        // the sum is dropped and a default Decimal is shown. The text matters beyond display:
        // readingEdited reads it back and saves it as the adjustment, even when only the reading
        // was changed.
        return (own && reduction ? *own + *reduction : Decimal()).toString();
    }
    case Change: return number(f.change);
    case Prepaid: return number(f.prepaid);
    }
    return QString();
}
}

frmYHCB::frmYHCB(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYHCB"));
    setWindowTitle(QStringLiteral("录入用户电表抄见数"));
    readingGrid = Form::control<EditGrid>(this, "VS");
    m_rowsShown = new ReadingRowSelector(this, {.allName = "Option1", .districtWithRoute = true});
    countButton = Form::button(this, "Command1", QStringLiteral("统计户数"));
    Cmdquit = Form::button(this, "Cmdquit", QStringLiteral("退出"));
    StatusBar1 = Form::control<QLabel>(this, "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_rowsShown->searchCaption());
    bottom->addWidget(m_rowsShown->searchBox());
    bottom->addStretch(1);
    bottom->addWidget(countButton);
    bottom->addWidget(Cmdquit);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_rowsShown);
    l->addWidget(readingGrid, 1);
    l->addLayout(bottom);
    l->addWidget(StatusBar1);

    connect(m_rowsShown, &ReadingRowSelector::rowsChosen, this, &frmYHCB::showRows);
    m_rowsShown->searchIn(readingGrid, Customer);
    connect(countButton, &QPushButton::clicked, this, &frmYHCB::countReadings);
    connect(Cmdquit, &QPushButton::clicked, this, &FormWindow::closeForm);

    GridRules rules;
    rules.clickNeedsEditMode = false;
    // readingEdited chooses the next cell itself after a save.
    rules.enterMovesNext = false;
    // The flag is read at each click, so unlocking the previous reading takes effect without
    // applying the rules again.
    rules.clickEdits = [this](int, int col) {
        return col == Current || col == Adjustment || (col == Previous && m_previousUnlocked);
    };
    applyGridRules(readingGrid, rules);
    // Typing starts an edit in these two columns only. The previous reading needs a click or
    // double click even once it is unlocked.
    ReadingGrid::typeToEdit(readingGrid, [](int col) { return col == Current || col == Adjustment; });
    connect(readingGrid, &EditGrid::gridAfterEdit, this, &frmYHCB::readingEdited);
    connect(readingGrid, &EditGrid::gridDoubleClick, this, &frmYHCB::unlockPreviousReading);
}

void frmYHCB::load()
{
    setClientSizeTwips(11400, 6600);
    placeAt(0, 0);
    m_period = session().period();
    // Must come before the limits are copied from the session below. If it fails, the copy takes
    // whatever the session held already.
    DbErrors::attempt(QStringLiteral("读取抄表限值"), [] { loadSystemParameters(Sql::db()); });
    const Session& s = session();
    m_limits = {s.ReadingLimitUpperLastMonth, s.ReadingLimitLowerLastMonth, s.ReadingLimitUpperLastYear,
                s.ReadingLimitLowerLastYear};
    // The districts come first, because the rows shown next are chosen by the selector's
    // condition.
    m_rowsShown->loadDistricts(Sql::db());
    showRows(Rows::District);
    // The columns typed into are on screen without scrolling.
    readingGrid->fitColumnsToContents();
    // Widens the two columns to hold ten characters and a small margin, and keeps a larger fitted
    // width. It has to follow fitColumnsToContents, which would otherwise set the widths anew.
    for (int col : {int(Current), int(Adjustment)})
        readingGrid->setColumnWidth(
            col, qMax(readingGrid->columnWidth(col),
                      readingGrid->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")) + 12));
    growToShow(readingGrid);
}

void frmYHCB::showRows(Rows which)
{
    m_rowsShown->choose(which);
    const OrgCode::Condition c = m_rowsShown->condition();
    DbErrors::attempt(QStringLiteral("读取抄表数据"), [&] {
        // The grid's text function holds its own share of this snapshot, so the rows it draws from
        // stay alive even after m_readings points to a newer one. The read comes before any member
        // changes: if it throws, the old grid, m_readings and m_seen still belong together.
        auto rows = std::make_shared<const Cycle::ReadingColumns>(Cycle::readingList(Sql::db(), c, which == Rows::Route));
        m_readings = rows;
        // The entries are keyed by grid row, and the same row number may mean another meter in the
        // new list.
        m_seen.clear();
        const Fields f = Fields::of(*rows);
        ReadingGrid::fill(readingGrid, kTitles, rows->rows(),
                          [rows, f](int row, int col) { return cellText(*rows, f, row, col); });
    });
    countReadings();
}

void frmYHCB::countReadings()
{
    // The counts follow the district condition, not the condition used for the list, so they can
    // cover more rows than the grid shows.
    const OrgCode::Condition district = m_rowsShown->districtCondition();
    DbErrors::attempt(QStringLiteral("统计户数"), [&] {
        // The meters to read and those with a row still unread.
        const Cycle::ReadingCounts counts = Cycle::readingCounts(Sql::db(), district);
        const qint64 n = counts.toRead, u = counts.unread;
        // The middle figure is derived: 120 meters to read with 15 unread gives 105 read.
        StatusBar1->setText(QStringLiteral("           应抄:%1            实抄:%2            未抄:%3").arg(n).arg(n - u).arg(u));
    });
}

void frmYHCB::refreshRow(int row)
{
    // Row 0 is the title row, and before the first successful read there is no snapshot to take a
    // key from.
    if (!m_readings || row < 1 || row > m_readings->rows()) return;
    DbErrors::attempt(QStringLiteral("读取抄表数据"), [&] {
        const Fields shown = Fields::of(*m_readings);
        const MeterSegment key(MeterNumber::fromStored(m_readings->text(row - 1, shown.meter)),
                               m_readings->text(row - 1, shown.segment));
        const auto one = Cycle::readingListRow(Sql::db(), key);
        // The row no longer exists in the database; its cells and seen values stay as they were.
        if (one.rows() == 0) return;
        const Fields f = Fields::of(one);
        // Starts at the previous reading: the customer, meter, price code and ratio cells keep the
        // text of the snapshot.
        for (int c = Previous; c < kTitles.size(); ++c) readingGrid->setText(row, c, cellText(one, f, 0, c));
        // The snapshot is constant, so the fresh values are kept beside it for the next save of
        // this row.
        m_seen.insert(row, seenOf(one, 0));
    });
}

Cycle::ReadingSeen frmYHCB::seenAt(int row) const
{
    // Values read again after an edit take precedence over the snapshot. Without them a second
    // edit of the same row would present the figures from before the first one as those the
    // operator saw. The caller must have checked the row and that a snapshot exists.
    return m_seen.contains(row) ? m_seen.value(row) : seenOf(*m_readings, row - 1);
}

void frmYHCB::refused(const SaveRefused& e, int row)
{
    // The month was closed elsewhere: this window now shows the new one.
    if (const auto* moved = dynamic_cast<const PeriodChanged*>(&e)) {
        periodMoved(Sql::db(), *moved, m_period);
    } else {
        DbErrors::report(e);
    }
    // The whole list is read again, since a refusal means that the window may be out of date.
    showRows(m_rowsShown->chosen());
    // The new list can be shorter, so the old row is selected only if it still exists.
    if (row < readingGrid->rows()) readingGrid->selectCell(row, Current);
}

void frmYHCB::readingEdited(int row, int col)
{
    if (!m_readings || row < 1 || row > m_readings->rows()) return;
    const Fields f = Fields::of(*m_readings);
    const MeterSegment key(MeterNumber::fromStored(m_readings->text(row - 1, f.meter)), m_readings->text(row - 1, f.segment));
    // Text that is not a valid reading saves nothing, and refreshRow puts the stored value back. A
    // refusal returns early because refused has already reloaded the grid, while another database
    // error is reported and then falls through to the refresh.
    if (col == Previous) {
        const auto v = ReadingGrid::reading(readingGrid->text(row, Previous), Readings::previous.name());
        if (v) {
            try {
                Cycle::correctPreviousReading(Sql::db(), m_period, key, seenAt(row), *v, WorkstationName(),
                                              session().OperatorName);
            } catch (const SaveRefused& e) {
                refused(e, row);
                return;
            } catch (const DbError& e) {
                DbErrors::report(e, QStringLiteral("修改上期抄见"));
            }
        }
        refreshRow(row);
        return;
    }
    if (col != Current && col != Adjustment) return;
    const auto current = ReadingGrid::reading(readingGrid->text(row, Current), Readings::current.name());
    // Parsed only when the reading is valid, so the one test below covers both cells. An edit in
    // either column saves both values together.
    const auto adjustment = current ? ReadingGrid::number(readingGrid->text(row, Adjustment)) : std::nullopt;
    if (!adjustment) {
        refreshRow(row);
        return;
    }
    Decimal reading = *current;
    try {
        const Cycle::ReadingAnswers answers = Cycle::askOperator();
        Cycle::SaveMeterReading(Sql::db(), m_period, key, seenAt(row), reading, *adjustment, answers);
        // The check is given the meter's key and no reading, so it has to follow the save to judge
        // the new figure. When the save throws, the check is skipped.
        Cycle::PlausibilityCheck(Sql::db(), key, m_period, m_limits, session().OperatorName, answers.plausible);
    } catch (const SaveRefused& e) {
        // Nothing was written: the grid shows the rows as they stand now.
        refused(e, row);
        return;
    } catch (const DbError& e) {
        // After this message the code goes on to refresh the row, so the grid shows what is stored
        // and not what was typed.
        Prompt::Message m{QStringLiteral("数据出错")};
        m.detail = DbErrors::detail(e);
        DbErrors::logFailure(e, m.text);
        Prompt::show(m);
    }
    refreshRow(row);
    // Moves down to the next meter's reading, so a column can be typed without the mouse. On the
    // last row the selection stays.
    if (row < readingGrid->rows() - 1) readingGrid->selectCell(row + 1, Current);
}

void frmYHCB::unlockPreviousReading()
{
    if (readingGrid->currentCol() != Previous || m_previousUnlocked) return;
    // Stays false when the role cannot be read, so a failed query denies the edit.
    bool allowed = false;
    DbErrors::attempt(QStringLiteral("读取权限"), [&] {
        allowed = Cycle::mayEditPreviousReading(Sql::db(), session().OperatorRole);
    });
    if (!allowed) {
        Prompt::info(QStringLiteral("你没有修改上期抄见的权限！"));
        return;
    }
    // From now on a single click edits the column too, and later double clicks return at the top
    // without asking for the right again.
    m_previousUnlocked = true;
    readingGrid->editCell();
}
