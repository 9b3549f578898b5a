// 单台变压器线损考核统计表: per district of one transformer type and period,
// its customers, energy and amounts by class, total-meter energy, loss and
// loss rate, from the statistics build's tj_dldftjb.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Period.h"
#include "Clock.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "LossReports.h"
#include "NumberText.h"
#include "ReportSheet.h"
#include "Session.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Shows the line-loss assessment of districts for one transformer type and period. load() takes
// the session's period into m_period, writes the title and fills the period list. Picking a type
// or a period only rewrites the title; the rows change when the button is pressed, which reads the
// type from its box and the period from m_period.
class Repxskhtj : public ReportForm {
    Q_OBJECT
public:
    explicit Repxskhtj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void refreshTitle();
    void report();

    QComboBox* transformerTypeList; // transformer type
    QComboBox* periodList; // period
    // The period used by both title and reading; the text of the period box counts only once a
    // pick has been turned into this.
    Period m_period;
};

REPORT_WINDOW(Repxskhtj)

Repxskhtj::Repxskhtj(QWidget* parent)
    : ReportForm(QStringLiteral("Repxskhtj"), QStringLiteral("单台变器线损考核统计表（农建/农改）"),
                 QStringLiteral(":/layouts/Repxskhtj.json"), parent)
{
    transformerTypeList = Form::control<QComboBox>(this, "Combo1");
    transformerTypeList->setEditable(true);
    // The first entry becomes current at once, which agrees with the type that load() writes into
    // the title.
    transformerTypeList->addItems({QStringLiteral("农建"), QStringLiteral("农改"), QStringLiteral("未改"), QStringLiteral("专变")});
    periodList = Form::control<QComboBox>(this, "Combo2");
    periodList->setEditable(true);
    auto* label1 = Form::control<QLabel>(this, "Label1");
    label1->setText(QStringLiteral("选择台区类型"));
    auto* label2 = Form::control<QLabel>(this, "Label2");
    label2->setText(QStringLiteral("营业期："));
    QHBoxLayout* row = pickerRow();
    row->addWidget(label1);
    row->addWidget(transformerTypeList);
    row->addWidget(label2);
    row->addWidget(periodList);
    row->addStretch();
    connect(transformerTypeList, &QComboBox::activated, this, &Repxskhtj::refreshTitle);
    // m_period has to change before refreshTitle(), which builds the title from it.
    connect(periodList, &QComboBox::activated, this, [this] {
        m_period = Period::fromText(periodList->currentText());
        refreshTitle();
    });
    connect(addButton("Command1", QStringLiteral("统计")), &QPushButton::clicked, this, &Repxskhtj::report);
    addPrintButton("Command2", QStringLiteral("打印"));
    addPreviewButton("Command3", QStringLiteral("预揽"));
    addCloseButton("Command4", QStringLiteral("退出"));
    setPlacement(Placement::TopLeftOnActivate);
}

void Repxskhtj::load()
{
    m_period = session().period();
    setCaption(QStringLiteral("Item20"), GetSupplyOfficeName() + m_period.yearText() + QStringLiteral("年") +
                                             m_period.monthText() + QStringLiteral("单台变压器线损考核统计表（农建）"));
    setCaption(QStringLiteral("Item21"), QStringLiteral("打印日期 ：") + NumberText::yearMonthDay(Clock::today()));
    // Loading goes on when this fails: the list is then empty, but the session's period is still
    // shown and can be reported.
    DbErrors::attempt(QStringLiteral("读取统计期"), [&] {
        for (const Period& p : LossReports::salesPeriods(Sql::db())) periodList->addItem(p.text());
    });
    // Comes last because adding the first item to the empty list puts that item's text in the box,
    // whatever the session's period is.
    periodList->setEditText(m_period.text());
}

// Takes the type as the box shows it, so text typed into the box can appear in the title too.
void Repxskhtj::refreshTitle()
{
    setCaption(QStringLiteral("Item20"), GetSupplyOfficeName() + m_period.yearText() + QStringLiteral("年") + m_period.monthText() +
                                             QStringLiteral("单台变压器线损考核统计表(") + transformerTypeList->currentText() + QStringLiteral(")"));
}

void Repxskhtj::report()
{
    // read() leaves the old rows in place when it fails. Clearing them first keeps figures of an
    // earlier type or period from standing under the new title.
    grid()->setRowCount(0);
    const auto shown = ReportSheet::read(grid(), QStringLiteral("读取线损考核"), [&] {
        // The box holds a shown name, and the reading wants its code, so the text is translated at
        // each click.
        return LossReports::assessmentRows(Sql::db(), m_period, LossReports::transformerTypeCode(transformerTypeList->currentText()));
    });
    // Reached by a successful reading with no rows; a failed one gives an empty optional, which
    // does not equal 0.
    if (shown == 0) Prompt::show(QStringLiteral("总表电量未抄,不能计算线损!"));
}

#include "Repxskhtj.moc"
