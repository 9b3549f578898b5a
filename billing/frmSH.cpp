/*
 * Lists the month's reading rows in a grid and lets the auditor set or clear the audit flag, row
 * by row or all at once. showRows() fills the grid and m_keys together, and an edited cell finds
 * its database row through m_keys. Single edits go through auditRowEdited(), the menu's bulk
 * actions through guarded(). Writes carry m_period; when one reports that the month has changed,
 * periodChanged() moves the window to the new month and reloads the rows.
 */
#include "frmSH.h"
#include "WindowPeriod.h"
#include "AuditLogic.h"
#include "Clock.h"
#include "DbErrors.h"
#include "PeriodGuard.h"
#include "EditGrid.h"
#include "Form.h"
#include "OrgCode.h"
#include "ReadingGrid.h"
#include "Session.h"
#include "SessionStart.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// kTitles, kDecimal, cellsOf() and Col all depend on the same column order, so a column added or
// moved in one must be changed in the others. Flag = 9 is 审核标志, counted from 0.
const QStringList kTitles = {"用户编号", "用户名称", "电表编号", "电价号", "倍率",   "上期抄见", "本期抄见", "用电量",
                             "加减电量", "审核标志", "审核员",   "审核日期", "抄算标志", "换表电量", "变损电量", "合计电量"};
// Marks the columns whose cells hold a Decimal in stored form; refreshRow() converts exactly these
// before showing them.
const QList<bool> kDecimal = {false, false, false, false, true,  true,  true,  true,
                              true,  false, false, false, false, true,  true,  true};
enum Col { Customer = 0, Flag = 9 };
// A listed row in the grid's columns (Decimals in their stored form, as the grid reads them).
QVariantList cellsOf(const Audit::ListedRow& r)
{
    return {r.customer,
            r.name,
            r.meter,
            r.tariff,
            r.multiplier.toVariant(),
            r.previous.toVariant(),
            r.current.toVariant(),
            r.consumption.toVariant(),
            r.adjustment.toVariant(),
            r.audited,
            r.auditor,
            r.auditedOn,
            r.state,
            r.carried.toVariant(),
            r.loss.toVariant(),
            r.total.toVariant()};
}
const QString kAuditHint = QStringLiteral("审核标志栏输入1审核、0销审；按鼠标右键可全部审核或全部销审。");
}

frmSH::frmSH(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmSH"));
    setWindowTitle(QStringLiteral("电费审核"));
    readingGrid = Form::control<EditGrid>(this, "VS");
    m_rowsShown = new ReadingRowSelector(this, {.allName = "OptCun", .districtWithRoute = false});
    Optcdg = m_rowsShown->addChoice("Optcdg", QStringLiteral("村电工"));
    Cmdquit = Form::button(this, "Cmdquit", QStringLiteral("关闭(&C)"));

    // One menu serves two places: right clicks in the grid arrive through gridMouseDown, those on
    // the window itself through mousePressEvent().
    SH = new QMenu(QStringLiteral("审核"), this);
    SH->setObjectName(QStringLiteral("SH"));
    QBSH = SH->addAction(QStringLiteral("全部审核"));
    QBSH->setObjectName(QStringLiteral("QBSH"));
    QBXS = SH->addAction(QStringLiteral("全部销审"));
    QBXS->setObjectName(QStringLiteral("QBXS"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_rowsShown->searchCaption());
    bottom->addWidget(m_rowsShown->searchBox());
    // How a row is audited: typed into its 审核标志 cell, or all at once from
    // the right-button menu.
    auto* hint = new QLabel(kAuditHint, this);
    hint->setObjectName(QStringLiteral("lblHint"));
    bottom->addWidget(hint, 1, Qt::AlignCenter);
    readingGrid->setToolTip(kAuditHint);
    bottom->addWidget(Cmdquit);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_rowsShown);
    l->addWidget(readingGrid, 1);
    l->addLayout(bottom);

    connect(m_rowsShown, &ReadingRowSelector::rowsChosen, this, &frmSH::showRows);
    m_rowsShown->searchIn(readingGrid, Customer);
    connect(Cmdquit, &QPushButton::clicked, this, &frmSH::closeAuditForm);
    connect(QBSH, &QAction::triggered, this, &frmSH::auditAll);
    connect(QBXS, &QAction::triggered, this, &frmSH::unauditAll);

    GridRules rules;
    rules.clickNeedsEditMode = false;
    rules.enterMovesNext = false;
    // The flag is the only column open to editing, by click here and by typing below;
    // auditRowEdited() checks the column once more.
    rules.clickEdits = [](int, int col) { return col == Flag; };
    rules.dataErrors = GridRules::DataErrors::Message;
    rules.errorText = ReadingGrid::kBadValue;
    applyGridRules(readingGrid, rules);
    ReadingGrid::typeToEdit(readingGrid, [](int col) { return col == Flag; });
    connect(readingGrid, &EditGrid::gridAfterEdit, this, &frmSH::auditRowEdited);
    connect(readingGrid, &EditGrid::gridMouseDown, this, [this](Qt::MouseButton b, QPoint pos) {
        // The grid reports the position relative to its viewport, while popup() needs screen
        // coordinates.
        if (b == Qt::RightButton) SH->popup(readingGrid->viewport()->mapToGlobal(pos));
    });
}

void frmSH::load()
{
    setClientSizeTwips(11400, 6600);
    placeAt(100, 0);
    m_period = session().period();
    // The reading limits go into the session, as the reading windows use them.
    DbErrors::attempt(QStringLiteral("读取抄表限值"), [] { loadSystemParameters(Sql::db()); });
    m_rowsShown->loadDistricts(Sql::db());
    // The rows must be in place before the columns are fitted, since the widths are taken from the
    // contents.
    showRows(Rows::All);
    // The audit flag typed into is on screen without scrolling.
    readingGrid->fitColumnsToContents();
    growToShow(readingGrid);
}

DistrictCode frmSH::district() const { return DistrictCode::fromStored(m_rowsShown->district()); }

void frmSH::showRows(Rows which)
{
    // The choice is set first because condition() is then read from the selector.
    m_rowsShown->choose(which);
    const OrgCode::Condition c = m_rowsShown->condition();
    DbErrors::attempt(QStringLiteral("读取抄表数据"), [&] {
        // Keys and cells are added in the same loop, so grid row n belongs to m_keys[n - 1]; row 0
        // holds the titles. If the read fails before any row arrives, m_keys stays empty while the
        // grid keeps its old rows, and auditRowEdited() then ignores edits to them.
        m_keys.clear();
        QList<QVariantList> rows; // the grid's columns
        for (const Audit::ListedRow& r : Audit::rowsToAudit(Sql::db(), c)) {
            m_keys << r.row;
            rows << cellsOf(r);
        }
        ReadingGrid::fill(readingGrid, kTitles, rows, kDecimal);
    });
}

void frmSH::refreshRow(int row)
{
    // value() yields a default key for a row out of range, where operator[] would be an invalid
    // access.
    const MeterSegment key = m_keys.value(row - 1);
    DbErrors::attempt(QStringLiteral("读取抄表数据"), [&] {
        const auto r = Audit::listedRow(Sql::db(), key);
        // A row that is no longer in the database leaves its grid line unchanged.
        if (!r) return;
        const QVariantList cells = cellsOf(*r);
        for (int c = 0; c < kTitles.size(); ++c)
            readingGrid->setText(row, c, kDecimal[c] ? Decimal::fromStored(cells[c]).toString() : cells[c].toString());
    });
}

void frmSH::auditRowEdited(int row, int col)
{
    // Grid rows count from 1, so the last valid row equals m_keys.size(). This check is what makes
    // the m_keys[row - 1] below valid.
    if (col != Flag || row < 1 || row > m_keys.size()) return;
    const auto value = ReadingGrid::number(readingGrid->text(row, Flag));
    // The flag must be a whole number: 1 equals its rounded value and passes, 1.5 does not and
    // gets the message. A cell without a readable number is restored without a message from here.
    if (value && value->round(0) != *value) Prompt::show(ReadingGrid::kBadValue);
    if (!value || value->round(0) != *value) {
        refreshRow(row);
        return;
    }
    try {
        const auto outcome = Audit::setAuditFlag(Sql::db(), m_period, m_keys[row - 1], int(value->toInt64()),
                                                 session().OperatorName, Clock::today());
        if (outcome == Audit::Outcome::Refused) Prompt::show(Audit::kCalculatedRefusal);
    } catch (const PeriodChanged& e) {
        periodChanged(e);
        // Returns without refreshRow(), because periodChanged() has reloaded the whole list and
        // this row number may now belong to another meter.
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("审核"));
    }
    // Reads the row back after success, refusal and database error alike, so the grid shows the
    // stored flag and not what was typed.
    refreshRow(row);
}

void frmSH::periodChanged(const PeriodChanged& e)
{
    // The period is moved before the rows are read again, so later edits of the new rows are
    // written with the new month.
    periodMoved(Sql::db(), e, m_period);
    showRows(m_rowsShown->chosen());
}

// Runs a write of the month; a closed month is followed (false), any other
// failure is reported.
bool frmSH::guarded(const QString& what, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const PeriodChanged& e) {
        periodChanged(e);
    } catch (const DbError& e) {
        DbErrors::report(e, what);
    }
    // Both kinds of failure end here, and the callers then skip their own showRows(); after a
    // closed month periodChanged() has already done it.
    return false;
}

void frmSH::auditAll()
{
    // 全部 audits every row; any other choice the district of the list.
    const DistrictCode which = m_rowsShown->chosen() == Rows::All ? DistrictCode() : district();
    // An empty DistrictCode stands for every row, so it may be passed only when 全部 is chosen. With
    // another choice and no district selected, the write is skipped; otherwise it would audit the
    // whole office. The rows are reloaded either way.
    if ((m_rowsShown->chosen() == Rows::All || !which.isEmpty()) &&
        !guarded(QStringLiteral("全部审核"),
                 [&] { Audit::auditAll(Sql::db(), m_period, which, session().OperatorName, Clock::today()); }))
        return;
    showRows(m_rowsShown->chosen());
}

void frmSH::unauditAll()
{
    const DistrictCode which = m_rowsShown->chosen() == Rows::All ? DistrictCode() : district();
    // The same guard as in auditAll(): without it, a missing district would clear the flags of
    // every row.
    if ((m_rowsShown->chosen() == Rows::All || !which.isEmpty()) &&
        !guarded(QStringLiteral("全部销审"), [&] { Audit::unauditAll(Sql::db(), m_period, which); }))
        return;
    showRows(m_rowsShown->chosen());
}

void frmSH::closeAuditForm()
{
    int open = 0;
    // Only the chosen district is counted. With no district, or when the count fails, open stays 0
    // and the window closes without a warning.
    if (!district().isEmpty())
        DbErrors::attempt(QStringLiteral("统计未审核用户"), [&] { open = Audit::unauditedRows(Sql::db(), district()); });
    // The warning only informs; the window closes after it in any case.
    if (open > 0) Prompt::show(Audit::kOpenRowsWarning);
    closeForm();
}

void frmSH::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) SH->popup(e->globalPosition().toPoint());
    FormWindow::mousePressEvent(e);
}
