// 高低压电量电费报表: each feeder line's energy and fees of the current
// period, split into high- and low-voltage supply.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "ReportSheet.h"
#include "Session.h"
#include "VoltageReport.h"
#include <QPushButton>

// Opens with its headings set and an empty grid; the rows are read only when 统计 is clicked.
class repGDYDLDF : public ReportForm {
    Q_OBJECT
public:
    explicit repGDYDLDF(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void setHead();
    void BuildVoltageReport();
};

REPORT_WINDOW(repGDYDLDF)

repGDYDLDF::repGDYDLDF(QWidget* parent)
    : ReportForm(QStringLiteral("repGDYDLDF"), QStringLiteral("高低压电量电费报表"),
                 QStringLiteral(":/layouts/repGDYDLDF.json"), parent)
{
    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &repGDYDLDF::BuildVoltageReport);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    // Position is left to the base class's placement mode; load() sets just the size.
    setPlacement(Placement::WideOnActivate);
}

void repGDYDLDF::load()
{
    setClientSizeTwips(11500, 7000);
    setHead();
    reportGrid->setRowCount(0);
}

// Both captions are derived anew on each call, the title from the office name and today's date,
// the other from the session's period.
void repGDYDLDF::setHead()
{
    setCaption(QStringLiteral("bm"), VoltageReport::title(GetSupplyOfficeName(), Clock::today()));
    setCaption(QStringLiteral("rq"), VoltageReport::periodCaption(session().period()));
}

void repGDYDLDF::BuildVoltageReport()
{
    // Refreshes the headings before the rows, so a window left open over midnight or a period
    // change does not keep the ones from load().
    setHead();
    ReportSheet::read(reportGrid, QStringLiteral("统计高低压电量电费"), [] { return VoltageReport::rows(Sql::db()); });
}

#include "repGDYDLDF.moc"
