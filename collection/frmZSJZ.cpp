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
const QStringList kTitles = {"用户编号", "用户名称", "付款方式", "抄算标志", "记账标志", "收费日期", "收费员"};
}

frmZSJZ::frmZSJZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmZSJZ"));
    setWindowTitle(QStringLiteral("走收电费入账"));
    DataCombo1 = Form::control<QComboBox>(this, "DataCombo1");
    Combo4 = Form::control<QComboBox>(this, "Combo4");
    Combo4->setEditable(true);
    VS = Form::control<EditGrid>(this, "VS");
    Label2 = Form::control<QLabel>(this, "Label2");
    Command1 = Form::button(this, "Command1", QStringLiteral("成批记账"));
    Command2 = Form::button(this, "Command2", QStringLiteral("帮助(&H)"));
    cmdtc = Form::button(this, "cmdtc", QStringLiteral("退出"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("台区选择"), this));
    top->addWidget(DataCombo1, 1);
    top->addWidget(new QLabel(QStringLiteral("付款方式"), this));
    top->addWidget(Combo4);
    top->addStretch(1);
    top->addWidget(Label2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Command1);
    bottom->addWidget(Command2);
    bottom->addWidget(cmdtc);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(VS, 1);
    l->addLayout(bottom);

    VS->setCols(ColumnCount);
    connect(DataCombo1, &QComboBox::activated, this, &frmZSJZ::districtChosen);
    connect(Command1, &QPushButton::clicked, this, &frmZSJZ::PostDistrictBatch);
    connect(cmdtc, &QPushButton::clicked, this, &FormWindow::closeForm);
    // A click on the tick column, or the space bar there, ticks or unticks.
    connect(VS, &EditGrid::gridClick, this, [this] { PostRowEdited(VS->currentRow(), VS->currentCol()); });
    connect(VS, &EditGrid::gridKeyPress, this, [this](int& key) {
        if (key != Qt::Key_Space) return;
        key = 0;
        PostRowEdited(VS->currentRow(), VS->currentCol());
    });
}

void frmZSJZ::load()
{
    setClientSizeTwips(9600, 6000);
    placeAt(2000, 200);
    m_period = session().period();
    Label2->setText(QStringLiteral("营业期:") + Clock::today().toString(QStringLiteral("yyyy年MM月")));
    Combo4->setEditText(QStringLiteral("现金"));
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        for (const DistrictList::District& d : DistrictList::all(Sql::db()))
            DataCombo1->addItem(d.name, d.code.text());
    });
    if (DataCombo1->count() > 0) DataCombo1->setCurrentIndex(0);
    showRows();
}

DistrictCode frmZSJZ::district() const { return DistrictCode::fromStored(DataCombo1->currentData().toString()); }

DoorToDoor::Booking frmZSJZ::booking() const
{
    return {Combo4->currentText(), session().OperatorName, Clock::today()};
}

void frmZSJZ::districtChosen()
{
    showRows();
    Command1->setEnabled(!m_rows.isEmpty());
}

void frmZSJZ::showRows()
{
    QList<DoorToDoor::Row> rows;
    if (!district().isEmpty()
        && !DbErrors::attempt(QStringLiteral("读取走收电费"), [&] { rows = DoorToDoor::unpaidRows(Sql::db(), district()); }))
        rows.clear();
    m_rows = rows;
    m_listedInvoices.clear();
    for (const DoorToDoor::Row& r : m_rows) m_listedInvoices << r.invoice;
    VS->setRows(m_rows.size() + 1);
    for (int c = 0; c < ColumnCount; ++c) VS->setText(0, c, kTitles[c]);
    for (int r = 0; r < m_rows.size(); ++r) showRow(r + 1);
    VS->widenColumnsToContents();
}

bool frmZSJZ::ticked(int index) const
{
    const DoorToDoor::Row& r = m_rows[index];
    return r.booked != 0 && r.state == 3 && r.invoice.trimmed() == m_listedInvoices.value(index).trimmed();
}

void frmZSJZ::showRow(int row)
{
    const DoorToDoor::Row& r = m_rows[row - 1];
    VS->setText(row, Customer, r.customer.caption());
    VS->setText(row, Name, r.name);
    VS->setText(row, Payment, r.payment);
    VS->setText(row, State, QString::number(r.state));
    VS->setText(row, Booked, ticked(row - 1) ? kTick : QString());
    VS->setText(row, Collected, r.collected);
    VS->setText(row, Collector, r.collector);
}

void frmZSJZ::PostRowEdited(int row, int col)
{
    if (col != Booked || row < 1 || row > m_rows.size()) return;
    DoorToDoor::Row& r = m_rows[row - 1];
    // A ticked row is unbooked; any other is booked, as it was shown: a row
    // paid elsewhere meanwhile is refused with the reason.
    const bool tick = !ticked(row - 1);
    if (!post(tick ? QStringLiteral("记账") : QStringLiteral("取消记账"), [&] {
            if (tick) DoorToDoor::bookRow(Sql::db(), m_period, r, booking());
            else DoorToDoor::unbookRow(Sql::db(), m_period, r);
        }))
        return;
    // The row stays in view with what the database now holds, refused or not.
    DbErrors::attempt(QStringLiteral("读取走收电费"), [&] {
        const DoorToDoor::Row now = DoorToDoor::rowOf(Sql::db(), r.key());
        if (!now.meter.isEmpty()) r = now;
    });
    showRow(row);
    if (row < m_rows.size()) VS->selectCell(row + 1, Booked);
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
