// 分月新装用户统计: customers connected in each month of the business
// period's year, by tariff class.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Period.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "NewConnections.h"
#include "NumberText.h"
#include "ReportSheet.h"
#include "Session.h"
#include <QPushButton>

// Opens already filled: load() sets the headings and then runs the same build that the 统计 button
// repeats. The rows go straight into the base class's reportGrid, and no result is kept here.
class Repxzyh : public ReportForm {
    Q_OBJECT
public:
    explicit Repxzyh(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void BuildNewConnectionReport();
};

REPORT_WINDOW(Repxzyh)

Repxzyh::Repxzyh(QWidget* parent)
    : ReportForm(QStringLiteral("Repxzyh"), QStringLiteral("分月新装用户统计"), QStringLiteral(":/layouts/Repxzyh.json"),
                 parent)
{
    connect(addButton("Command4", QStringLiteral("统计")), &QPushButton::clicked, this,
            &Repxzyh::BuildNewConnectionReport);
    addPreviewButton("Command1", QStringLiteral("预揽"));
    addPrintButton("Command2", QStringLiteral("打印"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("Command3", QStringLiteral("退出"));
    setPlacement(Placement::WideOnActivate);
}

void Repxzyh::load()
{
    // Twips are 1/1440 inch, so this asks for about 8 by 4.9 inches.
    setClientSizeTwips(11500, 7000);
    setCaption(QStringLiteral("Item24"), QStringLiteral("新报装用户统计表"));
    setCaption(QStringLiteral("Item23"), QStringLiteral("填报日期： ") + NumberText::yearMonthDay(Clock::today()));
    setCaption(QStringLiteral("Item22"), GetSupplyOfficeName());
    BuildNewConnectionReport();
}

void Repxzyh::BuildNewConnectionReport()
{
    // The year comes from the session's period, not from the clock: with the period at December
    // 2023 and today 5 January 2024, the sheet covers 2023 while Item23 shows the 2024 date.
    const int year = session().period().year();
    ReportSheet::read(reportGrid, QStringLiteral("统计新装用户"), [&] { return NewConnections::rows(Sql::db(), year); });
}

#include "Repxzyh.moc"
