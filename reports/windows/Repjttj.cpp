// 按片区居民生活用电阶梯电价执行情况统计: the residential preferential meters
// of the current period by district and consumption band.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "NumberText.h"
#include "ReportSheet.h"
#include "TieredTariff.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

// Counts residential meters by district and consumption band. The window offers no choice, so
// load() only sizes it and writes the head, and the button passes the connection and a progress
// counter to TieredTariff::rows and shows what comes back.
class Repjttj : public ReportForm {
    Q_OBJECT
public:
    explicit Repjttj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void BuildTieredTariffReport();

    QGroupBox* progressFrame;
    QProgressBar* progressBar;
};

REPORT_WINDOW(Repjttj)

Repjttj::Repjttj(QWidget* parent)
    : ReportForm(QStringLiteral("Repjttj"), QStringLiteral("按片区居民生活用电阶梯电价执行情况统计"),
                 QStringLiteral(":/layouts/Repjttj.json"), parent)
{
    progressFrame = Form::control<QGroupBox>(this, "Frame1");
    // Giving the frame to the layout installs it there, so the bar is laid out inside the frame
    // and the frame alone goes into the picker row.
    auto* row = new QHBoxLayout(progressFrame);
    progressBar = Form::control<QProgressBar>(progressFrame, "ProgressBar1");
    // Percent, to match the counter passed to the reading: 45 of 60 done sets the bar to 75.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    row->addWidget(progressBar);
    pickerRow()->addWidget(progressFrame, 1);
    connect(addButton("Command1", QStringLiteral("统计")), &QPushButton::clicked, this,
            &Repjttj::BuildTieredTariffReport);
    addPrintButton("Command2", QStringLiteral("打印"));
    addPreviewButton("Command3", QStringLiteral("预揽"));
    addCloseButton("Command4", QStringLiteral("退出"));
    setPlacement(Placement::TopLeftOnActivate);
}

void Repjttj::load()
{
    setClientSizeTwips(11500, 7000);
    setCaption(QStringLiteral("Item17"), QStringLiteral("供电单位:") + GetSupplyOfficeName());
    setCaption(QStringLiteral("Item20"), QStringLiteral("营业期 ：") + NumberText::yearMonth(Clock::today()));
}

void Repjttj::BuildTieredTariffReport()
{
    // The lambda captures nothing because no choice made in the window narrows the reading. read()
    // sets the bar to 0 first and to 100 only when the rows have been shown; a failure is told
    // there, so the result is not needed.
    ReportSheet::read(reportGrid, progressBar, QStringLiteral("统计阶梯电价执行情况"),
                      [](const auto& progress) { return TieredTariff::rows(Sql::db(), progress); });
}

#include "Repjttj.moc"
