// 电量电费统计报表: energy supplied and sold by consumption class per feeder
// line for one supply-voltage level, with fees, loss rate and average price.
// 统计 rebuilds the classified table for the chosen level and shows it.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "BackgroundBuild.h"
#include "ClassifiedBuild.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "ReportChoices.h"
#include "ReportSheet.h"
#include "ReportStationPicker.h"
#include "Session.h"
#include "Sql.h"
#include "StatisticsBuild.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

// Rebuilds a shared table in the database for one supply-voltage level and then shows that level's
// rows. load() fills the picker and writes the head. The button hands the picked level to
// ReportSheet::build, which works on a connection of its own, and once that succeeds the rows are
// read back through the window's connection. The level is held by the picker alone, so a change of
// choice reaches the sheet body at the next build.
class REPdldftjb : public ReportForm {
    Q_OBJECT
public:
    explicit REPdldftjb(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void ShowClassifiedReport();

    ReportStationPicker* voltagePicker;
    QProgressBar* progressBar;
};

REPORT_WINDOW(REPdldftjb)

REPdldftjb::REPdldftjb(QWidget* parent)
    : ReportForm(QStringLiteral("REPdldftjb"), QStringLiteral("电量电费统计报表"), QStringLiteral(":/layouts/REPdldftjb.json"),
                 parent)
{
    voltagePicker = new ReportStationPicker(grid(), QStringLiteral("YYZ"), QStringLiteral("电压等级："), this);
    voltagePicker->setObjectName(QStringLiteral("DataCombo1"));
    progressBar = Form::control<QProgressBar>(this, "ProgressBar1");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    QHBoxLayout* row = pickerRow();
    row->addWidget(new QLabel(QStringLiteral("电压等级"), this));
    row->addWidget(voltagePicker);
    row->addWidget(progressBar, 1);
    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &REPdldftjb::ShowClassifiedReport);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    setPlacement(Placement::WideOnActivate);
}

void REPdldftjb::load()
{
    int levels = 0;
    // A failed read returns here, already told, so it is not taken for an empty list of levels
    // below.
    if (!DbErrors::attempt(QStringLiteral("读取电压等级"), [&] {
            levels = voltagePicker->fill(ReportChoices::voltageLevels(Sql::db()));
        }))
        return;
    if (levels == 0) {
        Prompt::show(QStringLiteral("尚未建立电压等级信息，不能操作此模块！"), QStringLiteral("提示"), Prompt::Icon::Information);
        return;
    }
    setCaption(QStringLiteral("BT"), GetSupplyOfficeName() + QStringLiteral("生产任务完成情况及各类用电分类表"));
    // The build works on the database's period: the caption names that one,
    // also when this session was opened before another workstation's close.
    Period period = session().period();
    // `period` starts as the session's, so when this read fails the caption still names a period
    // and loading goes on.
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] { period = Statistics::currentPeriod(Sql::db()); });
    setCaption(QStringLiteral("YYQ"), QStringLiteral("营业期： ") + period.text());
    // The picker fills its list with its signals blocked, so choosing the first level wrote
    // nothing to the head; it has to be written here.
    voltagePicker->writeCaption();
    grid()->setRowCount(0);
}

void REPdldftjb::ShowClassifiedReport()
{
    // Copied before the build: the window's events keep running meanwhile and the operator may
    // pick another level, yet build and reading must use the same one. The step captures it by
    // value because it runs in the worker thread.
    const QString level = voltagePicker->key().trimmed();
    // False also means that the window was closed during the build, so nothing of this object may
    // be touched after it.
    if (!ReportSheet::build(this, progressBar, QStringLiteral("统计电量电费"),
                            [level](QSqlDatabase db, const std::function<void(int)>& progress) {
                                Classified::BuildClassifiedTable(db, level, progress);
                            }))
        return;
    const auto shown = ReportSheet::read(grid(), QStringLiteral("读取电量电费统计表"),
                                         [&] { return Classified::classifiedRows(Sql::db(), level); });
    // `shown` is empty after a failed reading, and an empty optional does not equal 0, so the
    // failure is not followed by "no data".
    if (shown == 0) Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
}

#include "REPdldftjb.moc"
