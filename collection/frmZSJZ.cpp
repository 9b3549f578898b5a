/*
 * Books door-to-door bills as collected, one row at a time through the tick column or a whole
 * district at once. showRows() reads a district's unpaid rows into m_rows, and the grid mirrors
 * that list one row lower because of its header. Writes go through post(), which turns database
 * exceptions into messages and tells the caller whether its rows are still the ones it started
 * with. After a write the affected row or the whole list is read again, so the grid shows stored
 * data and not the click.
 */
#include "frmZSJZ.h"
#include "WindowPeriod.h"
#include "Clock.h"
#include "DbErrors.h"
#include "DistrictList.h"
#include "PeriodGuard.h"
#include "SessionStart.h"
#include "EditGrid.h"
#include "Form.h"
#include "Session.h"
#include "Sql.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Indexed by grid column, so the order must follow the column constants and there must be at least
// ColumnCount entries.
const QStringList kTitles = {"用户编号", "用户名称", "付款方式", "抄算标志", "记账标志", "收费日期", "收费员"};
}

frmZSJZ::frmZSJZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmZSJZ"));
    setWindowTitle(QStringLiteral("走收电费入账"));
    districtList = Form::control<QComboBox>(this, "DataCombo1");
    meansList = Form::control<QComboBox>(this, "Combo4");
    meansList->setEditable(true);
    billGrid = Form::control<EditGrid>(this, "VS");
    periodLabel = Form::control<QLabel>(this, "Label2");
    postBatchButton = Form::button(this, "Command1", QStringLiteral("成批记账"));
    helpButton = Form::button(this, "Command2", QStringLiteral("帮助(&H)"));
    cmdtc = Form::button(this, "cmdtc", QStringLiteral("退出"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("台区选择"), this));
    top->addWidget(districtList, 1);
    top->addWidget(new QLabel(QStringLiteral("付款方式"), this));
    top->addWidget(meansList);
    top->addStretch(1);
    top->addWidget(periodLabel);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(postBatchButton);
    bottom->addWidget(helpButton);
    bottom->addWidget(cmdtc);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(billGrid, 1);
    l->addLayout(bottom);

    billGrid->setCols(ColumnCount);
    // activated is emitted only when the user chooses, not when the index is set in code, which is
    // why load() calls showRows() itself.
    connect(districtList, &QComboBox::activated, this, &frmZSJZ::districtChosen);
    connect(postBatchButton, &QPushButton::clicked, this, &frmZSJZ::PostDistrictBatch);
    connect(cmdtc, &QPushButton::clicked, this, &FormWindow::closeForm);
    // A click on the tick column, or the space bar there, ticks or unticks.
    connect(billGrid, &EditGrid::gridClick, this, [this] { PostRowEdited(billGrid->currentRow(), billGrid->currentCol()); });
    // The key comes by reference: zeroing it tells the grid that the space has been dealt with.
    connect(billGrid, &EditGrid::gridKeyPress, this, [this](int& key) {
        if (key != Qt::Key_Space) return;
        key = 0;
        PostRowEdited(billGrid->currentRow(), billGrid->currentCol());
    });
}

void frmZSJZ::load()
{
    setClientSizeTwips(9600, 6000);
    placeAt(2000, 200);
    m_period = session().period();
    periodLabel->setText(QStringLiteral("营业期:") + Clock::today().toString(QStringLiteral("yyyy年MM月")));
    meansList->setEditText(QStringLiteral("现金"));
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        for (const DistrictList::District& d : DistrictList::all(Sql::db()))
            districtList->addItem(d.name, d.code.text());
    });
    if (districtList->count() > 0) districtList->setCurrentIndex(0);
    showRows();
}

// The code travels as the item's data behind the visible name. With no item selected the data is
// an empty string, and showRows() tests for an empty district before it queries.
DistrictCode frmZSJZ::district() const { return DistrictCode::fromStored(districtList->currentData().toString()); }

DoorToDoor::Booking frmZSJZ::booking() const
{
    // Put together afresh for each posting, so the means of payment is the one shown at that
    // moment.
    return {meansList->currentText(), session().OperatorName, Clock::today()};
}

void frmZSJZ::districtChosen()
{
    showRows();
    postBatchButton->setEnabled(!m_rows.isEmpty());
}

void frmZSJZ::showRows()
{
    QList<DoorToDoor::Row> rows;
    if (!district().isEmpty()
        && !DbErrors::attempt(QStringLiteral("读取走收电费"), [&] { rows = DoorToDoor::unpaidRows(Sql::db(), district()); }))
        rows.clear();
    // Replaced even after a failed read, then with an empty list, so that one district's rows
    // never stand under another's name.
    m_rows = rows;
    // The invoice numbers as first listed, by index. Later re-reads of single rows leave them
    // alone, and ticked() compares against them.
    m_listedInvoices.clear();
    for (const DoorToDoor::Row& r : m_rows) m_listedInvoices << r.invoice;
    // One extra row for the titles: three bills make four grid rows, and grid row 3 shows
    // m_rows[2].
    billGrid->setRows(m_rows.size() + 1);
    for (int c = 0; c < ColumnCount; ++c) billGrid->setText(0, c, kTitles[c]);
    for (int r = 0; r < m_rows.size(); ++r) showRow(r + 1);
    billGrid->widenColumnsToContents();
}

bool frmZSJZ::ticked(int index) const
{
    const DoorToDoor::Row& r = m_rows[index];
    // All three conditions must hold. A row that is booked with state 3 but has come back with
    // another invoice number than the one listed shows no tick, so a click on it tries to book and
    // not to unbook.
    return r.booked != 0 && r.state == 3 && r.invoice.trimmed() == m_listedInvoices.value(index).trimmed();
}

void frmZSJZ::showRow(int row)
{
    const DoorToDoor::Row& r = m_rows[row - 1];
    billGrid->setText(row, Customer, r.customer.caption());
    billGrid->setText(row, Name, r.name);
    billGrid->setText(row, Payment, r.payment);
    billGrid->setText(row, State, QString::number(r.state));
    billGrid->setText(row, Booked, ticked(row - 1) ? kTick : QString());
    billGrid->setText(row, Collected, r.collected);
    billGrid->setText(row, Collector, r.collector);
}

void frmZSJZ::PostRowEdited(int row, int col)
{
    // Clicks arrive from any cell. Row 0 holds the titles, and the last valid row equals
    // m_rows.size() because bills start at row 1.
    if (col != Booked || row < 1 || row > m_rows.size()) return;
    DoorToDoor::Row& r = m_rows[row - 1];
    // A ticked row is unbooked; any other is booked, as it was shown: a row
    // paid elsewhere meanwhile is refused with the reason.
    const bool tick = !ticked(row - 1);
    // A false result means that post() has already rebuilt m_rows. The reference r then points
    // into the replaced list, so the method must leave without touching r or the row again.
    if (!post(tick ? QStringLiteral("记账") : QStringLiteral("取消记账"), [&] {
            if (tick) DoorToDoor::bookRow(Sql::db(), m_period, r, booking());
            else DoorToDoor::unbookRow(Sql::db(), m_period, r);
        }))
        return;
    // The row stays in view with what the database now holds, refused or not.
    DbErrors::attempt(QStringLiteral("读取走收电费"), [&] {
        const DoorToDoor::Row now = DoorToDoor::rowOf(Sql::db(), r.key());
        // An empty meter means that the row was not found; the row as last known is then kept.
        if (!now.meter.isEmpty()) r = now;
    });
    showRow(row);
    // Moving down lets the space bar be pressed through the list. With three bills, row 2 leads to
    // row 3, and row 3 stays where it is.
    if (row < m_rows.size()) billGrid->selectCell(row + 1, Booked);
}

void frmZSJZ::PostDistrictBatch()
{
    if (!Prompt::yesNo(DoorToDoor::kBatchQuestion, QStringLiteral("提示"))) return;
    // The rows listed, as listed: one paid elsewhere meanwhile refuses the
    // batch, and the list read again no longer holds it.
    post(QStringLiteral("成批记账"),
         [this] { DoorToDoor::bookDistrict(Sql::db(), m_period, district(), m_rows, booking()); });
    showRows();
}

// The result does not mean that the write succeeded: true is also returned after a reported
// DbError, so that the caller re-reads and redraws its row. False is returned only when the period
// changed and the list was rebuilt here.
bool frmZSJZ::post(const QString& what, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const PeriodChanged& e) {
        // The month was closed on another workstation: the rows listed now
        // are the new month's.
        periodMoved(Sql::db(), e, m_period);
        showRows();
    } catch (const DbError& e) {
        DbErrors::report(e, what);
        return true; // the row is shown as it stands
    }
    return false;
}
