// 电费回收统计: fees due and received per district of one business office,
// this period and over the year.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Clock.h"
#include "DbErrors.h"
#include "FeeRecovery.h"
#include "Form.h"
#include "NumberText.h"
#include "Prompt.h"
#include "ReportSheet.h"
#include "ReportStationPicker.h"
#include "Session.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Computes the fee recovery of one office's districts and shows it with a progress bar. load()
// fills the office picker and writes the head; the button takes the picked office and the
// session's period at that moment and passes both, with a progress counter, to the reading. The
// window keeps no copy of either, so each run follows the current choice.
class Repdfhstj : public ReportForm {
    Q_OBJECT
public:
    explicit Repdfhstj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void fillReport();

    QLabel* stationLabel;
    ReportStationPicker* stationPicker;
    QProgressBar* progressBar;
};

REPORT_WINDOW(Repdfhstj)

Repdfhstj::Repdfhstj(QWidget* parent)
    : ReportForm(QStringLiteral("Repdfhstj"), QStringLiteral("电费回收统计"), QStringLiteral(":/layouts/Repdfhstj.json"), parent)
{
    stationLabel = Form::control<QLabel>(this, "Label1");
    stationLabel->setText(QStringLiteral("营业站："));
    // The picked office heads the report, and its districts are the body.
    stationPicker = new ReportStationPicker(reportGrid, QStringLiteral("Item16"), QStringLiteral("营业站"), this);
    stationPicker->setObjectName(QStringLiteral("DataCombo1"));
    stationPicker->setMinimumWidth(160);
    progressBar = Form::control<QProgressBar>(this, "ProgressBar1");
    // The bar counts in percent, as ReportSheet's counter does: 3 of 12 done sets it to 25.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    pickerRow()->addWidget(stationLabel);
    pickerRow()->addWidget(stationPicker);
    pickerRow()->addWidget(progressBar, 1);
    connect(addButton("Command1", QStringLiteral("统计(&T)")), &QPushButton::clicked, this, &Repdfhstj::fillReport);
    addPrintButton("Command2", QStringLiteral("打印(&P)"));
    addPreviewButton("Command3", QStringLiteral("预揽(&V)"));
    addCloseButton("Command4", QStringLiteral("退出"));
}

void Repdfhstj::load()
{
    setClientSizeTwips(11000, 6500);
    placeAt(500, 0);
    // fillStations() has already told the operator why when it gives false, so the window just
    // leaves its head unwritten.
    if (!stationPicker->fillStations()) return;
    // Needed because filling the picker sends no change signal. The label given here replaces the
    // picker's usual one for this one writing.
    stationPicker->writeCaption(QStringLiteral("营业站:"));
    setCaption(QStringLiteral("Item17"), NumberText::yearMonth(Clock::today()));
}

void Repdfhstj::fillReport()
{
    // The result is not used: a failure is told inside read(), and an office without rows gives an
    // empty body and no message. After a failure the bar stays where the counter left it, since it
    // is set to 100 only on success.
    ReportSheet::read(
        reportGrid, progressBar, QStringLiteral("统计电费回收"),
        [&](const auto& progress) {
            return FeeRecovery::rows(Sql::db(), stationPicker->key(), session().period(), progress);
        });
}

#include "Repdfhstj.moc"
