// 电费汇总表: the period's bill lines summed by statistical tariff type,
// receivable (应收) or collected (实收). 统计 rebuilds both summaries and
// shows the chosen one.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Period.h"
#include "BackgroundBuild.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "FeeSummary.h"
#include "Form.h"
#include "ReportSheet.h"
#include "Session.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

// The kind chosen in the list matters only after the rebuild: report() rebuilds first, then reads
// the list to pick the heading and the rows.
class frmdfhz : public ReportForm {
    Q_OBJECT
public:
    explicit frmdfhz(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void report();

    QComboBox* kindList;
    QProgressBar* progressBar;
};

REPORT_WINDOW(frmdfhz)

frmdfhz::frmdfhz(QWidget* parent)
    : ReportForm(QStringLiteral("frmdfhz"), QStringLiteral("电费汇总表"), QStringLiteral(":/layouts/frmdfhz.json"), parent)
{
    auto* pickFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* frameRow = new QHBoxLayout(pickFrame);
    auto* label = Form::control<QLabel>(pickFrame, "Label1");
    label->setText(QStringLiteral("应收实收"));
    kindList = Form::control<QComboBox>(pickFrame, "Combo1");
    // Editable, so the text can be typed as well as picked.
    kindList->setEditable(true);
    kindList->addItems({QStringLiteral("应收"), QStringLiteral("实收")});
    progressBar = Form::control<QProgressBar>(pickFrame, "ProgressBar1");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    frameRow->addWidget(label);
    frameRow->addWidget(kindList);
    // The stretch factor of 1 gives the bar the row's spare width.
    frameRow->addWidget(progressBar, 1);
    pickerRow()->addWidget(pickFrame);
    connect(addButton("Command1", QStringLiteral("统计")), &QPushButton::clicked, this, &frmdfhz::report);
    addPreviewButton("Command2", QStringLiteral("预览"));
    addPrintButton("Command3", QStringLiteral("打印"));
    addCloseButton("Command4", QStringLiteral("关闭"));
}

void frmdfhz::load()
{
    placeAt(2150, 0);
    setCaption(QStringLiteral("Item7"), session().period().caption());
    // Sets only the edit text, which is enough because report() reads currentText() and not the
    // index.
    kindList->setEditText(QStringLiteral("应收"));
}

void frmdfhz::report()
{
    // The rebuild comes first, since the rows below are read from its summaries. If it does not
    // succeed, nothing below runs: the heading is not changed and no rows are read.
    if (!ReportSheet::build(
            this, progressBar, QStringLiteral("汇总电费"),
            [](QSqlDatabase db, const std::function<void(int)>& progress) { FeeSummary::BuildFeeSummary(db, progress); }))
        return;
    // Read after the build and trimmed, so 应收 typed with a trailing space still matches in the
    // comparison below. With 实收 that comparison is false and the heading ends in 实收电费汇总表.
    const QString choice = kindList->currentText().trimmed();
    setCaption(QStringLiteral("Item6"), GetSupplyOfficeName() + choice + QStringLiteral("电费汇总表"));
    ReportSheet::read(grid(), QStringLiteral("读取电费汇总"),
                      [&] { return FeeSummary::summaryRows(Sql::db(), choice == QStringLiteral("应收")); });
}

#include "frmdfhz.moc"
