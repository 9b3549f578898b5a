// 台区线损统计报表: the line loss of one business station's districts for one
// period, from the statistics build's tj_tqxsb, with a 合计 row.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Period.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "LossReports.h"
#include "NumberText.h"
#include "ReportChoices.h"
#include "ReportSheet.h"
#include "Session.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Shows the line loss by district for a chosen office and period. load() fills both lists and
// starts m_period from the session; picking a period replaces m_period and rewrites the title. The
// button takes the office straight from its list but the period from m_period, not from the text
// in the box.
class RepXSTJB : public ReportForm {
    Q_OBJECT
public:
    explicit RepXSTJB(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void periodChosen();
    void report();

    QComboBox* periodList;     // period
    QComboBox* stationList; // station: its name shown, its code kept
    // The period the reading uses. Set by load() and periodChosen(), and both keep the text in the
    // box in step with it.
    Period m_period;
};

REPORT_WINDOW(RepXSTJB)

RepXSTJB::RepXSTJB(QWidget* parent)
    : ReportForm(QStringLiteral("RepXSTJB"), QStringLiteral("台区线损统计报表"), QStringLiteral(":/layouts/RepXSTJB.json"),
                 parent)
{
    periodList = Form::control<QComboBox>(this, "Combo2");
    // Must be editable: setEditText in load() has no effect on a list without an edit field, and
    // the session's period need not be among the listed ones.
    periodList->setEditable(true);
    stationList = Form::control<QComboBox>(this, "DataCombo1");
    stationList->setMinimumContentsLength(10);
    QHBoxLayout* row = pickerRow();
    auto* label1 = Form::control<QLabel>(this, "Label1");
    label1->setText(QStringLiteral("营业期："));
    row->addWidget(label1);
    row->addWidget(periodList);
    auto* label2 = Form::control<QLabel>(this, "Label2");
    label2->setText(QStringLiteral("营业站名称"));
    row->addWidget(label2);
    row->addWidget(stationList);
    row->addStretch();
    // Filling the list or setting its text in code does not emit `activated`, so load() does not
    // run periodChosen().
    connect(periodList, &QComboBox::activated, this, &RepXSTJB::periodChosen);
    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &RepXSTJB::report);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    setPlacement(Placement::WideOnActivate);
}

void RepXSTJB::load()
{
    // Its designed size; each activation makes it as wide as the main window allows.
    placeAt(0, 0); // where each activation puts it: the size is not cut to another place
    // Twips are 1440 to the inch, so this is about 8 by 4.9 inches.
    setClientSizeTwips(11500, 7000);
    QList<ReportChoices::Choice> stations;
    // Returning on failure keeps a read that went wrong apart from a successful one with no
    // offices, which has its own message below.
    if (!DbErrors::attempt(QStringLiteral("读取营业站"), [&] { stations = ReportChoices::businessOffices(Sql::db()); }))
        return;
    if (stations.isEmpty()) {
        Prompt::show(QStringLiteral("尚未建立营业站信息，不能操作此模块！"), QStringLiteral("提示"), Prompt::Icon::Information);
        return;
    }
    for (const ReportChoices::Choice& s : stations) stationList->addItem(s.caption, s.key);
    const QDate today = Clock::today();
    // `arg` applies to the literal before the office name is joined on, so a percent sign in that
    // name is left alone. The month has no leading zero: March 2024 gives 2024年3月.
    setCaption(QStringLiteral("bm"), GetSupplyOfficeName() + QStringLiteral("%1年%2月台区线损统计报表").arg(today.year()).arg(today.month()));
    setCaption(QStringLiteral("rq"), QStringLiteral("营业期： ") + NumberText::yearMonth(today));
    setCaption(QStringLiteral("dw"), QStringLiteral("营业站:") + stationList->currentText());
    grid()->setRowCount(0);
    // Not fatal: when the periods cannot be read the list stays empty, and the session's period
    // can still be reported.
    DbErrors::attempt(QStringLiteral("读取统计期"), [&] {
        for (const Period& p : LossReports::lossPeriods(Sql::db())) periodList->addItem(p.text());
    });
    m_period = session().period();
    // Must come after the filling, because the first item added becomes current and puts its own
    // text in the box.
    periodList->setEditText(m_period.text());
}

void RepXSTJB::periodChosen()
{
    // m_period is set before the title, which is built from it. The rq cell takes the text of the
    // box as it stands, less outer spaces.
    m_period = Period::fromText(periodList->currentText());
    setCaption(QStringLiteral("bm"), GetSupplyOfficeName() + m_period.caption() + QStringLiteral("台区线损统计报表"));
    setCaption(QStringLiteral("rq"), QStringLiteral("营业期： ") + periodList->currentText().trimmed());
}

void RepXSTJB::report()
{
    // Picking an office has no handler of its own here, so the head gets its name when the rows
    // are read.
    setCaption(QStringLiteral("dw"), QStringLiteral("营业站:") + stationList->currentText());
    const auto shown = ReportSheet::read(
        grid(), QStringLiteral("读取台区线损"),
        [&] { return LossReports::districtLossRows(Sql::db(), stationList->currentData().toString(), m_period); });
    // After a failed reading `shown` is empty and the comparison with 0 is false, so the operator
    // sees the failure alone.
    if (shown == 0) Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
}

#include "RepXSTJB.moc"
