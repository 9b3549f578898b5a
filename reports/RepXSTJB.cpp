/*
 * Runs the window of the district line-loss report: a period picker and a business office picker
 * in a row, with buttons to compute, preview, print and close. load() fills the pickers and writes
 * the head captions, periodChosen() follows the user's choice of period, and report() fills the
 * body. The period reaches the query through m_period, not through the picker, so code that
 * changes Combo2 has to set m_period too.
 */
#include "RepXSTJB.h"
#include "Period.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "LossReports.h"
#include "NumberText.h"
#include "ReportRows.h"
#include "Session.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

RepXSTJB::RepXSTJB(QWidget* parent)
    : ReportForm(QStringLiteral("RepXSTJB"), QStringLiteral("台区线损统计报表"), QStringLiteral(":/layouts/RepXSTJB.json"),
                 parent)
{
    Combo2 = Form::control<QComboBox>(this, "Combo2");
    Combo2->setEditable(true);
    DataCombo1 = Form::control<QComboBox>(this, "DataCombo1");
    DataCombo1->setMinimumContentsLength(10);
    QHBoxLayout* row = pickerRow();
    auto* label1 = Form::control<QLabel>(this, "Label1");
    label1->setText(QStringLiteral("营业期："));
    row->addWidget(label1);
    row->addWidget(Combo2);
    auto* label2 = Form::control<QLabel>(this, "Label2");
    label2->setText(QStringLiteral("营业站名称"));
    row->addWidget(label2);
    row->addWidget(DataCombo1);
    row->addStretch();
    // activated answers the user's choice only, so filling Combo2 in load() does not run
    // periodChosen().
    connect(Combo2, &QComboBox::activated, this, &RepXSTJB::periodChosen);
    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &RepXSTJB::report);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    setPlacement(Placement::WideOnActivate);
}

void RepXSTJB::load()
{
    QList<QVariantList> stations;
    // A failed read, or an empty list just below, ends load() before the captions, the periods and
    // m_period are set.
    if (!DbErrors::attempt(QStringLiteral("读取营业站"), [&] {
            stations = Sql::rows(Sql::db(), QStringLiteral("select 营业站名称, 营业站编号 from zd_yyz order by 营业站编号"));
        }))
        return;
    if (stations.isEmpty()) {
        Prompt::show(QStringLiteral("尚未建立营业站信息，不能操作此模块！"), QStringLiteral("提示"), Prompt::Icon::Information);
        return;
    }
    // The name is shown; the code travels as item data, which report() hands to the query.
    for (const QVariantList& s : stations) DataCombo1->addItem(s[0].toString().trimmed(), s[1].toString().trimmed());
    const QDate today = Clock::today();
    setCaption(QStringLiteral("bm"), GetSupplyOfficeName() + QStringLiteral("%1年%2月台区线损统计报表").arg(today.year()).arg(today.month()));
    setCaption(QStringLiteral("rq"), QStringLiteral("营业期： ") + NumberText::yearMonth(today));
    setCaption(QStringLiteral("dw"), QStringLiteral("营业站:") + DataCombo1->currentText());
    grid()->setRowCount(0);
    DbErrors::attempt(QStringLiteral("读取统计期"),
                      [&] { Combo2->addItems(LossReports::periods(Sql::db(), QStringLiteral("tj_tqxsb"))); });
    // Assigned directly because setEditText() does not emit activated. It also takes effect when
    // the list of periods could not be read.
    m_period = session().BusinessPeriod;
    Combo2->setEditText(m_period);
}

void RepXSTJB::periodChosen()
{
    m_period = Combo2->currentText().trimmed();
    setCaption(QStringLiteral("bm"), GetSupplyOfficeName() + Period::fromText(m_period).caption() +
                                         QStringLiteral("台区线损统计报表"));
    setCaption(QStringLiteral("rq"), QStringLiteral("营业期： ") + m_period);
}

void RepXSTJB::report()
{
    setCaption(QStringLiteral("dw"), QStringLiteral("营业站:") + DataCombo1->currentText());
    QList<QStringList> rows;
    if (!DbErrors::attempt(QStringLiteral("读取台区线损"), [&] {
            rows = LossReports::districtLossRows(Sql::db(), DataCombo1->currentData().toString(), m_period);
        }))
        return;
    // Columns 1 to 6 take code 3 (right); column 0 is not touched. An empty result also replaces
    // the body, so the old rows are gone before the message appears.
    ReportRows::show(grid(), rows, ReportRows::range(1, 6), 3);
    if (rows.isEmpty()) Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
}
