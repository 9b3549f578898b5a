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

class frmdfhz : public ReportForm {
    Q_OBJECT
public:
    explicit frmdfhz(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void report();

    QComboBox* Combo1;
    QProgressBar* ProgressBar1;
};

REPORT_WINDOW(frmdfhz)

frmdfhz::frmdfhz(QWidget* parent)
    : ReportForm(QStringLiteral("frmdfhz"), QStringLiteral("电费汇总表"), QStringLiteral(":/layouts/frmdfhz.json"), parent)
{
    auto* Frame1 = Form::control<QGroupBox>(this, "Frame1");
    auto* frameRow = new QHBoxLayout(Frame1);
    auto* label = Form::control<QLabel>(Frame1, "Label1");
    label->setText(QStringLiteral("应收实收"));
    Combo1 = Form::control<QComboBox>(Frame1, "Combo1");
    Combo1->setEditable(true);
    Combo1->addItems({QStringLiteral("应收"), QStringLiteral("实收")});
    ProgressBar1 = Form::control<QProgressBar>(Frame1, "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    frameRow->addWidget(label);
    frameRow->addWidget(Combo1);
    frameRow->addWidget(ProgressBar1, 1);
    pickerRow()->addWidget(Frame1);
    connect(addButton("Command1", QStringLiteral("统计")), &QPushButton::clicked, this, &frmdfhz::report);
    addPreviewButton("Command2", QStringLiteral("预览"));
    addPrintButton("Command3", QStringLiteral("打印"));
    addCloseButton("Command4", QStringLiteral("关闭"));
}

void frmdfhz::load()
{
    placeAt(2150, 0);
    setCaption(QStringLiteral("Item7"), session().period().caption());
    Combo1->setEditText(QStringLiteral("应收"));
}

void frmdfhz::report()
{
    if (!ReportSheet::build(
            this, ProgressBar1, QStringLiteral("汇总电费"),
            [](QSqlDatabase db, const std::function<void(int)>& progress) { FeeSummary::BuildFeeSummary(db, progress); }))
        return;
    const QString choice = Combo1->currentText().trimmed();
    setCaption(QStringLiteral("Item6"), GetSupplyOfficeName() + choice + QStringLiteral("电费汇总表"));
    ReportSheet::read(grid(), QStringLiteral("读取电费汇总"),
                      [&] { return FeeSummary::summaryRows(Sql::db(), choice == QStringLiteral("应收")); });
}

#include "frmdfhz.moc"
