// 售电量累计分析表: one business office's sales by consumption class against
// last year's, month, quarter and year.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "Prompt.h"
#include "ReportSheet.h"
#include "ReportStationPicker.h"
#include "SalesAnalysis.h"
#include "Session.h"
#include <QLabel>
#include <QPushButton>

// Compares one office's sales with last year's by consumption class. load() fills the office
// picker and writes the title, period and office into the head. The button asks SalesAnalysis for
// the rows of the picked office in the session's period and puts them in the sheet; office and
// period are looked up at each click and not stored.
class Repdlfx : public ReportForm {
    Q_OBJECT
public:
    explicit Repdlfx(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void BuildSalesAnalysis();

    QLabel* stationLabel;
    ReportStationPicker* stationPicker;
};

REPORT_WINDOW(Repdlfx)

Repdlfx::Repdlfx(QWidget* parent)
    : ReportForm(QStringLiteral("Repdlfx"), QStringLiteral("售电量累计分析表"), QStringLiteral(":/layouts/Repdlfx.json"), parent)
{
    stationLabel = Form::control<QLabel>(this, "Label2");
    stationLabel->setText(QStringLiteral("营业站名称"));
    // The picker keeps the grid and rewrites cell Item7 each time its text changes, so this window
    // needs no handler for a pick.
    stationPicker = new ReportStationPicker(reportGrid, QStringLiteral("Item7"), QStringLiteral("营业站:"), this);
    stationPicker->setObjectName(QStringLiteral("DataCombo1"));
    stationPicker->setMinimumWidth(160);
    pickerRow()->addWidget(stationLabel);
    pickerRow()->addWidget(stationPicker);
    pickerRow()->addStretch();
    connect(addButton("Command1", QStringLiteral("统计")), &QPushButton::clicked, this, &Repdlfx::BuildSalesAnalysis);
    addPrintButton("Command2", QStringLiteral("打印"));
    addPreviewButton("Command3", QStringLiteral("预揽"));
    addButton("cmdhelp", QStringLiteral("帮助(&h)"));
    addCloseButton("Command4", QStringLiteral("退出"));
}

void Repdlfx::load()
{
    setClientSizeTwips(11500, 6500);
    placeAt(200, 0);
    // With no office to choose, or a failed read, the operator has been told by now and the three
    // head cells below stay as designed.
    if (!stationPicker->fillStations()) return;
    setCaption(QStringLiteral("Item6"), SalesAnalysis::title(GetSupplyOfficeName(), Clock::today()));
    setCaption(QStringLiteral("Item14"), SalesAnalysis::periodCaption(session().period()));
    // The list was filled with its signals blocked, so the first office is not yet in the head.
    stationPicker->writeCaption();
}

void Repdlfx::BuildSalesAnalysis()
{
    // Uses the form of read() without a bar, since this reading reports no progress. Its result is
    // dropped: failures are told inside, and no rows means an empty body without a message.
    ReportSheet::read(
        reportGrid, QStringLiteral("统计售电量"),
        [&] { return SalesAnalysis::rows(Sql::db(), stationPicker->key(), session().period()); });
}

#include "Repdlfx.moc"
