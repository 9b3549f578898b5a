// 峰谷电量电费统计表: one business station's customers with their energy and
// amounts by class and time-of-use slot, from the statistics build's
// tj_fgdjtj, with a 合计 row.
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

// Lists one business office's time-of-use energy and amounts. load() fills the office list, writes
// the head and takes the first office's code into m_office; a pick by the operator replaces that
// code. The button rewrites the head and then reads the rows for m_office, so a pick alone changes
// neither head nor body.
class REPfgdjtj : public ReportForm {
    Q_OBJECT
public:
    explicit REPfgdjtj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void setHead();
    void report();

    QComboBox* stationList; // the station's name shown, its code kept
    // Code of the office the next reading asks for. It is empty until load() has filled the list,
    // and stays so when there are no offices.
    QString m_office;
};

REPORT_WINDOW(REPfgdjtj)

REPfgdjtj::REPfgdjtj(QWidget* parent)
    : ReportForm(QStringLiteral("REPfgdjtj"), QStringLiteral("峰谷电量电费统计表"), QStringLiteral(":/layouts/REPfgdjtj.json"),
                 parent)
{
    stationList = Form::control<QComboBox>(this, "DataCombo1");
    stationList->setMinimumContentsLength(10);
    auto* label = Form::control<QLabel>(this, "Label2");
    label->setText(QStringLiteral("营业站名称"));
    QHBoxLayout* row = pickerRow();
    row->addWidget(label);
    row->addWidget(stationList);
    row->addStretch();
    // `activated` comes from the operator's choice and not from a choice made in code, which is
    // why load() sets m_office itself.
    connect(stationList, &QComboBox::activated, this, [this] { m_office = stationList->currentData().toString(); });
    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &REPfgdjtj::report);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));
    setPlacement(Placement::WideOnActivate);
}

void REPfgdjtj::load()
{
    QList<ReportChoices::Choice> stations;
    // Caught here rather than through DbErrors::attempt, so that the failure goes to the log while
    // the operator sees a fixed text. The return leaves the list empty and the head unwritten.
    try {
        stations = ReportChoices::businessOffices(Sql::db());
    } catch (const DbError& e) {
        DbErrors::logFailure(e, QStringLiteral("读取营业站"));
        Prompt::show(QStringLiteral("数据错误"), QStringLiteral("提示"), Prompt::Icon::Information);
        return;
    }
    // The first item added to an empty list becomes the current one, so the head and m_office
    // below already have an office to take.
    for (const ReportChoices::Choice& s : stations) stationList->addItem(s.caption, s.key);
    setHead();
    m_office = stationList->currentData().toString();
    grid()->setRowCount(0);
}

// Runs at load and again before each reading, since the dw cell must name the office whose rows
// follow.
void REPfgdjtj::setHead()
{
    setCaption(QStringLiteral("bm"), GetSupplyOfficeName() + session().period().caption() +
                                         QStringLiteral("峰谷电量电费统计报表"));
    setCaption(QStringLiteral("rq"), QStringLiteral("营业期： ") + NumberText::yearMonth(Clock::today()));
    setCaption(QStringLiteral("dw"), QStringLiteral("营业站:") + stationList->currentText());
}

void REPfgdjtj::report()
{
    setHead();
    const auto shown = ReportSheet::read(grid(), QStringLiteral("读取峰谷电量电费"),
                                         [&] { return LossReports::peakValleyRows(Sql::db(), m_office); });
    // Only a reading that succeeded with no rows gets this message; a failed one gives an empty
    // optional, which is not equal to 0.
    if (shown == 0) Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
}

#include "REPfgdjtj.moc"
