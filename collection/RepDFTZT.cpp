/*
 * Builds the district notice window: a picker row for district, year and month above a report grid
 * that is filled on request. The constructor places the controls and connects them, and load()
 * then fills the lists and sets the first period and captions. Choosing a year or month only
 * updates m_period and its caption; the grid changes when the query button runs
 * FillDistrictNotice(), which takes the rows and totals from Notices::districtNotice and copies
 * them cell by cell.
 */
#include "RepDFTZT.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "Form.h"
#include "NoticeLogic.h"
#include "Prompt.h"
#include "Recordset.h"
#include "DistrictList.h"
#include "NetworkTables.h"
#include "Session.h"
#include "Sql.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {
const QString kLoadFailed = QStringLiteral("数据错误");
const QString kNoHistory = QStringLiteral("请检查历史数据库是否存在！");
const QString kNoRows = QStringLiteral("没有本月数据");
constexpr int kCentred = 2;
constexpr int kRight = 3;
}

RepDFTZT::RepDFTZT(QWidget* parent)
    : ReportForm(QStringLiteral("RepDFTZT"), QStringLiteral("电费通知单"), QStringLiteral(":/layouts/RepDFTZT.json"),
                 parent)
{
    districtList = Form::control<DataCombo>(this, "DataCombo1");
    yearList = Form::control<QComboBox>(this, "Combo1");
    monthList = Form::control<QComboBox>(this, "Combo2");
    // Two digits, zero-filled (March is "03"), because the month text is joined directly to the
    // year to form the period. Item index is month minus 1, which load() relies on.
    for (int m = 1; m <= 12; ++m) monthList->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    m_districts = new Recordset(this);
    auto* periodLabel = Form::control<QLabel>(this, "Label6");
    periodLabel->setText(QStringLiteral("营业期"));

    QHBoxLayout* row = pickerRow();
    row->addWidget(new QLabel(QStringLiteral("台 区"), this));
    row->addWidget(districtList, 1);
    row->addSpacing(12);
    row->addWidget(periodLabel);
    row->addWidget(yearList);
    row->addWidget(new QLabel(QStringLiteral("年"), this));
    row->addWidget(monthList);
    row->addWidget(new QLabel(QStringLiteral("月"), this));
    row->addStretch();

    QPushButton* cmdfind = addButton("cmdfind", QStringLiteral("查询"));
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    connect(cmdfind, &QPushButton::clicked, this, &RepDFTZT::FillDistrictNotice);
    // activated fires only when the user picks an item, so the setCurrentIndex calls in load() do
    // not reach periodChosen() and load() has to set m_period itself.
    connect(yearList, &QComboBox::activated, this, &RepDFTZT::periodChosen);
    connect(monthList, &QComboBox::activated, this, &RepDFTZT::periodChosen);
    setPlacement(Placement::TopLeftOnActivate);
}

// The steps run in order inside one try: a DbError from any of them, including the two thrown here
// for an empty year or district list, shows one general message and skips the rest, so the
// captions may stay unset.
void RepDFTZT::load()
{
    setClientSizeTwips(11600, 7000);
    const QDate today = Clock::today();
    try {
        const QList<int> years = History::officeYears(Sql::db(), session().period());
        // Each year with one leading blank, as a signed number is written.
        for (int y : years) yearList->addItem(QLatin1Char(' ') + QString::number(y));
        if (years.isEmpty()) throw DbError(QStringLiteral("没有营业期"));
        yearList->setCurrentIndex(yearList->count() - 1);
        monthList->setCurrentIndex(today.month() - 1);
        // Trimming removes the blank put before the year: " 2024" and "03" give "202403".
        m_period = Period::fromText(yearList->currentText().trimmed() + monthList->currentText().trimmed());

        const QString office = GetSupplyOfficeName();
        m_districts->setQuery(DistrictList::query());
        m_districts->requery();
        districtList->setRowSource(m_districts, schema::Districts::name.name(), schema::Districts::code.name());
        if (m_districts->recordCount() == 0) throw DbError(QStringLiteral("没有台区"));
        districtList->setCurrentIndex(0);

        setCaption(QStringLiteral("Item16"), office + QStringLiteral("台区用户电费通知单"));
        setCaption(QStringLiteral("Item19"), QStringLiteral("填报日期： ") + printedDate(today));
        setCaption(QStringLiteral("Item18"), QStringLiteral("营业期： ") + today.toString(QStringLiteral("yyyy年MM月")));
        setCaption(QStringLiteral("Item17"), QStringLiteral(" 台区：") + districtName());
    } catch (const DbError&) {
        Prompt::show(kLoadFailed, QStringLiteral("提示"), Prompt::Icon::Information);
    }
}

QString RepDFTZT::districtName() const { return districtList->currentText().trimmed(); }

void RepDFTZT::periodChosen()
{
    m_period = Period::fromText(yearList->currentText().trimmed() + monthList->currentText().trimmed());
    setCaption(QStringLiteral("Item18"), QStringLiteral("营业期： ") + yearList->currentText() + QStringLiteral("年") +
                                             monthList->currentText() + QStringLiteral("月"));
}

void RepDFTZT::FillDistrictNotice()
{
    Report& r = report();
    // Emptied before any check, so each early return below leaves a blank grid instead of the rows
    // of an earlier query.
    r.setRowCount(0);
    grid()->refresh();
    // No district to choose (none stored): nothing to list, not every district.
    if (districtList->boundText().isEmpty()) {
        Prompt::show(kNoRows, QStringLiteral("提示"));
        return;
    }
    // Two different empty results follow: no sheet at all means the history is missing, while a
    // sheet without rows means the period has nothing to list.
    std::optional<Notices::DistrictSheet> sheet;
    try {
        sheet = Notices::districtNotice(Sql::db(), DistrictCode::fromStored(districtList->boundText()), m_period,
                                         session().period());
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取台区通知单"));
        return;
    }
    if (!sheet) {
        Prompt::show(kNoHistory);
        return;
    }
    if (sheet->rows.isEmpty()) {
        Prompt::show(kNoRows, QStringLiteral("提示"));
        return;
    }
    const int n = sheet->rows.size();
    // One extra row for the totals: with 3 meter rows the count is 4, the meters fill rows 0 to 2
    // and the totals go to row 3.
    r.setRowCount(n + 1);
    // Columns before the first money column are centred, that column and those after it
    // right-aligned.
    for (int k = 0; k < Notices::kDistrictColumns; ++k)
        grid()->SetFieldAlign(k, k < Notices::kDistrictFirstMoneyColumn ? kCentred : kRight);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < Notices::kDistrictColumns; ++k) r.SetCellText(i, k, sheet->rows[i][k]);
    for (int k = 0; k < Notices::kDistrictColumns; ++k) r.SetCellText(n, k, sheet->totals[k]);
    // Set only after a successful fill, so the caption names the district whose rows are in the
    // grid.
    setCaption(QStringLiteral("Item17"), QStringLiteral(" 台区：") + districtName());
    grid()->refresh();
}
