#include "frmYHCB.h"
#include "WindowPeriod.h"
#include "CustomerChooser.h"
#include "Ini.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "ReadingGrid.h"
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
const QStringList kTitles = {"用户编号", "用户名称", "电表编号", "电价号", "倍率", "上期抄见",
                             "本期抄见", "用电量",   "加减电量", "换表电量", "预交费余额"};
enum Col { Customer = 0, Meter = 2, Previous = 5, Current = 6, Consumption = 7, Adjustment = 8 };
// The reading row's fields, the key (meter number, segment) first; the grid
// makes its texts from them when it shows a row.
const QString kSelect = QStringLiteral(
    "select 电表编号, 峰平谷, 用户名称, 电价号, 倍率, 上期抄见, 本期抄见, 用电量, 加减电量, 峰谷扣减, 换表电量, "
    "预交费余额, coalesce(抄算标志, 0), coalesce(审核标志, 0), coalesce(记账标志, 0) from yh_dbdf ");
enum Field {
    MeterNo = 0, Segment = 1, Name = 2, PriceCode = 3, PreviousReading = 5, CurrentReading = 6, Operator = 8,
    Reduction = 9, State = 12, Audited = 13, Paid = 14
};
const QList<bool> kFieldDecimal = {false, false, false, false, true, true, true, true,
                                   true,  true,  true,  true,  false, false, false};

// What the operator sees of a row: its readings and flags as last read.
Cycle::ReadingSeen seenOf(const ReadingGrid::Columns& v, int row)
{
    return {v.number(row, PreviousReading).value_or(Decimal()), v.number(row, CurrentReading).value_or(Decimal()),
            v.text(row, State).toInt(), v.text(row, Audited).toInt(), v.text(row, Paid).toInt()};
}

// A column's text: the customer number, and the meter's own digits after its
// segment ("峰表01"), from the meter number; the adjustment shown is the
// operator's own with a flat row's reduction by its peak and valley rows
// (kept apart in 峰谷扣减) added back. Null reads as the engine gives it.
QString cellText(const ReadingGrid::Columns& v, int row, int col)
{
    switch (col) {
    case Customer: return OrgCode::customerOf(v.text(row, MeterNo));
    case 1: return v.text(row, Name);
    case Meter:
        if (v.text(row, Segment).isNull() || v.text(row, MeterNo).isNull()) return QString();
        return v.text(row, Segment) + u'表' +
               OrgCode::ownDigits(OrgCode::meterOf(v.text(row, MeterNo)), OrgCode::kCustomerWidth);
    case 3: return v.text(row, PriceCode);
    case Adjustment: {
        const auto own = v.number(row, Operator), reduction = v.number(row, Reduction);
        return (own && reduction ? *own + *reduction : Decimal()).toString();
    }
    default: // Ratio .. Consumption, then 换表电量 and 预交费余额 after the two adjustment fields
        return v.number(row, col < Adjustment ? col : col + 1).value_or(Decimal()).toString();
    }
}
const QString kBase = QStringLiteral("抄算标志 in (0, 1) and 审核标志 = 0");
}

frmYHCB::frmYHCB(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYHCB"));
    setWindowTitle(QStringLiteral("录入用户电表抄见数"));
    VS = Form::control<EditGrid>(this, "VS");
    DataComTQ = Form::control<QComboBox>(this, "DataComTQ");
    Combo1 = Form::control<QComboBox>(this, "Combo1");
    Option1 = Form::control<QRadioButton>(this, "Option1");
    Option1->setText(QStringLiteral("全部"));
    Opttq = Form::control<QRadioButton>(this, "Opttq");
    Opttq->setText(QStringLiteral("台区"));
    Optxh = Form::control<QRadioButton>(this, "Optxh");
    Optxh->setText(QStringLiteral("抄表序号"));
    Text1 = Form::box(this, "Text1");
    Text1->setMaximumWidth(90);
    // A long district name does not push the other choices out of the window.
    DataComTQ->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DataComTQ->setMinimumContentsLength(10);
    Command1 = Form::button(this, "Command1", QStringLiteral("统计户数"));
    Cmdquit = Form::button(this, "Cmdquit", QStringLiteral("退出"));
    StatusBar1 = Form::control<QLabel>(this, "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto* top = new QHBoxLayout;
    top->addWidget(Option1);
    top->addWidget(Opttq);
    top->addWidget(DataComTQ, 1);
    top->addWidget(Optxh);
    top->addWidget(Combo1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("编号查询"), this));
    bottom->addWidget(Text1);
    bottom->addStretch(1);
    bottom->addWidget(Command1);
    bottom->addWidget(Cmdquit);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(VS, 1);
    l->addLayout(bottom);
    l->addWidget(StatusBar1);

    for (int i = 1; i <= 999; ++i) Combo1->addItem(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));

    connect(Option1, &QRadioButton::clicked, this, [this] { showRows(Rows::All); });
    connect(Opttq, &QRadioButton::clicked, this, [this] { showRows(Rows::District); });
    connect(DataComTQ, &QComboBox::activated, this, [this] { showRows(Rows::District); });
    connect(Combo1, &QComboBox::activated, this, [this] {
        Optxh->setChecked(true);
        showRows(Rows::Route);
    });
    connect(Command1, &QPushButton::clicked, this, &frmYHCB::countReadings);
    connect(Cmdquit, &QPushButton::clicked, this, &FormWindow::closeForm);
    connect(Text1, &QLineEdit::returnPressed, this, &frmYHCB::findCustomerRow);

    GridRules rules;
    rules.clickNeedsEditMode = false;
    rules.enterMovesNext = false;
    rules.clickEdits = [this](int, int col) {
        return col == Current || col == Adjustment || (col == Previous && m_previousUnlocked);
    };
    applyGridRules(VS, rules);
    ReadingGrid::typeToEdit(VS, [](int col) { return col == Current || col == Adjustment; });
    connect(VS, &EditGrid::gridAfterEdit, this, &frmYHCB::readingEdited);
    connect(VS, &EditGrid::gridDoubleClick, this, &frmYHCB::unlockPreviousReading);
}

void frmYHCB::load()
{
    setClientSizeTwips(11400, 6600);
    placeAt(0, 0);
    m_period = session().BusinessPeriod;
    DbErrors::attempt(QStringLiteral("读取抄表限值"), [] { loadSystemParameters(Sql::db()); });
    const Session& s = session();
    m_limits = {s.ReadingLimitUpperLastMonth, s.ReadingLimitLowerLastMonth, s.ReadingLimitUpperLastYear,
                s.ReadingLimitLowerLastYear};
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        for (const QVariantList& r :
             Sql::rows(Sql::db(), QStringLiteral("select 变压器编号, 变压器名称 from zd_tq_byq order by 变压器名称")))
            DataComTQ->addItem(r.value(1).toString().trimmed(), r.value(0).toString());
    });
    Opttq->setChecked(true);
    showRows(Rows::District);
    // The columns typed into are on screen without scrolling.
    VS->fitColumnsToContents();
    for (int col : {int(Current), int(Adjustment)})
        VS->setColumnWidth(col, qMax(VS->columnWidth(col), VS->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")) + 12));
    growToShow(VS);
}

void frmYHCB::showRows(Rows which)
{
    m_rows = which;
    DataComTQ->setEnabled(which != Rows::All);
    QString where;
    QVariantList binds;
    if (which == Rows::All) {
        where = QStringLiteral("where %1 order by 自编号, 抄表序号, 电表编号, 峰平谷").arg(kBase);
    } else if (which == Rows::District) {
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("台区电表编号")), DataComTQ->currentData().toString());
        where = QStringLiteral("where %1 and %2 order by 自编号, 抄表序号, 电表编号, 峰平谷").arg(c.sql, kBase);
        binds = c.binds;
        if (DataComTQ->currentIndex() < 0) where = QStringLiteral("where 1 = 0");
    } else {
        where = QStringLiteral("where 抄表序号 = ? and %1 order by 电表编号, 峰平谷").arg(kBase);
        binds = {Combo1->currentText()};
    }
    DbErrors::attempt(QStringLiteral("读取抄表数据"), [&] {
        auto rows = std::make_shared<const ReadingGrid::Columns>(
            ReadingGrid::Columns::read(Sql::db(), kSelect + where, binds, kFieldDecimal));
        m_readings = rows;
        m_seen.clear();
        ReadingGrid::fill(VS, kTitles, rows->rows(), [rows](int row, int col) { return cellText(*rows, row, col); });
    });
    countReadings();
}

void frmYHCB::countReadings()
{
    QString where = QStringLiteral("1 = 1");
    QVariantList binds;
    if (m_rows != Rows::All) {
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("台区电表编号")), DataComTQ->currentData().toString());
        where = c.sql;
        binds = c.binds;
    }
    DbErrors::attempt(QStringLiteral("统计户数"), [&] {
        // The meters to read and those with a row still unread, in one pass
        // over the meters (grouping is far quicker than two distinct counts).
        const QList<QVariantList> counts = Sql::rows(
            Sql::db(),
            QStringLiteral("select count(*), count(case when 未抄 = 1 then 1 end) from (select max(case when 抄算标志 = 0 "
                           "then 1 else 0 end) as 未抄 from yh_dbdf where 电表编号 is not null and %1 group by 电表编号) m")
                .arg(where),
            binds);
        const qint64 n = counts.value(0).value(0).toLongLong();
        const qint64 u = counts.value(0).value(1).toLongLong();
        StatusBar1->setText(QStringLiteral("           应抄:%1            实抄:%2            未抄:%3").arg(n).arg(n - u).arg(u));
    });
}

void frmYHCB::findCustomerRow()
{
    // The whole number, or the last seven characters of it; a short number
    // that customers of several business offices in the list share names the
    // one the operator chooses.
    const auto typed = CustomerNumbers::typedNumber(Text1->text());
    if (!typed) return;
    QStringList listed;
    for (int r = 1; r < VS->rows(); ++r) {
        const QString c = VS->text(r, Customer).trimmed();
        if (c.endsWith(*typed) && !listed.contains(c)) listed << c;
    }
    if (listed.isEmpty()) return;
    QString customer = listed.first();
    if (listed.size() > 1) {
        QList<CustomerNumbers::Candidate> candidates;
        if (!DbErrors::attempt(QStringLiteral("查找用户"), [&] {
                for (const auto& c : CustomerNumbers::Candidates(Sql::db(), *typed))
                    if (listed.contains(c.number)) candidates << c;
            }))
            return;
        const CustomerChoice chosen = chooseCustomer(candidates);
        if (!chosen.found()) return;
        customer = chosen.number;
    }
    for (int r = 1; r < VS->rows(); ++r) {
        if (VS->text(r, Customer).trimmed() == customer) {
            VS->selectCell(r, Customer);
            VS->showCell(r, Customer);
            return;
        }
    }
}

void frmYHCB::refreshRow(int row)
{
    if (!m_readings || row < 1 || row > m_readings->rows()) return;
    DbErrors::attempt(QStringLiteral("读取抄表数据"), [&] {
        const auto one = ReadingGrid::Columns::read(
            Sql::db(), kSelect + QStringLiteral("where 电表编号 = ? and 峰平谷 = ?"),
            {m_readings->text(row - 1, MeterNo), m_readings->text(row - 1, Segment)}, kFieldDecimal);
        if (one.rows() == 0) return;
        for (int c = Previous; c < kTitles.size(); ++c) VS->setText(row, c, cellText(one, 0, c));
        m_seen.insert(row, seenOf(one, 0));
    });
}

Cycle::ReadingSeen frmYHCB::seenAt(int row) const
{
    return m_seen.contains(row) ? m_seen.value(row) : seenOf(*m_readings, row - 1);
}

void frmYHCB::refused(const SaveRefused& e, int row)
{
    // The month was closed elsewhere: this window now shows the new one.
    if (const auto* moved = dynamic_cast<const PeriodChanged*>(&e)) periodMoved(Sql::db(), *moved, m_period);
    else DbErrors::report(e);
    showRows(m_rows);
    if (row < VS->rows()) VS->selectCell(row, Current);
}

void frmYHCB::readingEdited(int row, int col)
{
    if (!m_readings || row < 1 || row > m_readings->rows()) return;
    const QString meter = m_readings->text(row - 1, MeterNo);
    const QString segment = m_readings->text(row - 1, Segment);
    if (col == Previous) {
        const auto v = ReadingGrid::number(VS->text(row, Previous));
        if (v) {
            try {
                Cycle::correctPreviousReading(Sql::db(), m_period, meter, segment, *v, WorkstationName(),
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
    const auto current = ReadingGrid::number(VS->text(row, Current));
    const auto adjustment = current ? ReadingGrid::number(VS->text(row, Adjustment)) : std::nullopt;
    if (!adjustment) {
        refreshRow(row);
        return;
    }
    Decimal reading = *current;
    try {
        Cycle::SaveMeterReading(Sql::db(), m_period, meter, seenAt(row), reading, *adjustment, segment);
        Cycle::PlausibilityCheck(Sql::db(), meter, segment, m_period, m_limits, session().OperatorName);
    } catch (const SaveRefused& e) {
        // Nothing was written: the grid shows the rows as they stand now.
        refused(e, row);
        return;
    } catch (const DbError& e) {
        Prompt::Message m{QStringLiteral("数据出错")};
        m.detail = DbErrors::detail(e);
        DbErrors::logFailure(e, m.text);
        Prompt::show(m);
    }
    refreshRow(row);
    if (row < VS->rows() - 1) VS->selectCell(row + 1, Current);
}

void frmYHCB::unlockPreviousReading()
{
    if (VS->currentCol() != Previous || m_previousUnlocked) return;
    bool allowed = false;
    DbErrors::attempt(QStringLiteral("读取权限"), [&] {
        allowed = Cycle::mayEditPreviousReading(Sql::db(), session().OperatorRole);
    });
    if (!allowed) {
        Prompt::info(QStringLiteral("你没有修改上期抄见的权限！"));
        return;
    }
    m_previousUnlocked = true;
    VS->editCell();
}
