// 营业实收明细表: each operator's receipts of one day (营业实收日报表).
#include "ReportWindow.h"
#include "ReportForm.h"
#include <QDate>
#include "Clock.h"
#include "DailyReceipts.h"
#include "DbErrors.h"
#include "Form.h"
#include "Prompt.h"
#include "ReportSheet.h"
#include "Session.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// m_day ties the window together: load() sets it to today, dayChosen() replaces it with a day of
// the session's period, and the date heading, the rows and reportDate() come from it.
class repYYSSRB : public ReportForm {
    Q_OBJECT
public:
    explicit repYYSSRB(QWidget* parent = nullptr);
    // Invalid until load() has run, as a default QDate is.
    QDate reportDate() const { return m_day; }

protected:
    void load() override;

private:
    void dayChosen(int index);
    void fillReport();
    void showDate();

    QLabel* dayLabel;
    QComboBox* dayList;
    QDate m_day;
};

REPORT_WINDOW(repYYSSRB)

repYYSSRB::repYYSSRB(QWidget* parent)
    : ReportForm(QStringLiteral("repYYSSRB"), QStringLiteral("营业实收明细表"), QStringLiteral(":/layouts/repYYSSRB.json"),
                 parent)
{
    dayLabel = Form::control<QLabel>(this, "Label1");
    dayLabel->setText(QStringLiteral("收费日期："));
    dayList = Form::control<QComboBox>(this, "Combo1");
    dayList->setEditable(true);
    // The list offers 31 days whatever the month; dayChosen() turns away those the month lacks.
    for (int d = 1; d <= 31; ++d) dayList->addItem(QString::number(d));
    pickerRow()->addWidget(dayLabel);
    pickerRow()->addWidget(dayList);
    pickerRow()->addStretch();
    connect(dayList, qOverload<int>(&QComboBox::activated), this, &repYYSSRB::dayChosen);

    connect(addButton("cmdTJ", QStringLiteral("统计(&T)")), &QPushButton::clicked, this, &repYYSSRB::fillReport);
    addPreviewButton("cmdYL", QStringLiteral("预览(&V)"));
    addPrintButton("cmdDY", QStringLiteral("打印(&P)"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("cmdCLOSE", QStringLiteral("关闭(&C)"));
}

void repYYSSRB::load()
{
    setClientSizeTwips(11500, 7000);
    placeAt(500, 0);
    // The calendar's day, which may lie outside the period: on 3 March with February's period
    // still open this is 3 March, and picking 3 from the list moves it to 3 February.
    m_day = Clock::today();
    showDate();
    setCaption(QStringLiteral("Item11"), QStringLiteral("营业期 ：") + session().period().text());
    // Padded to two digits, so day 5 shows as 05, although the list items are unpadded.
    dayList->setEditText(QStringLiteral("%1").arg(m_day.day(), 2, 10, QLatin1Char('0')));
}

void repYYSSRB::showDate()
{
    setCaption(QStringLiteral("Item10"), QStringLiteral("收费日期 ：") + m_day.toString(QStringLiteral("yyyy-MM-dd")));
}

void repYYSSRB::dayChosen(int index)
{
    const int day = dayList->itemText(index).toInt();
    const auto d = DailyReceipts::dayOfPeriod(session().period(), day);
    if (!d) {
        // The period's month has no such day: the report keeps its date.
        Prompt::show(QStringLiteral("本月没有%1日").arg(day), QStringLiteral("提示"), Prompt::Icon::Information);
        // Undoes the pick: with 30 chosen in February and m_day on the 5th, the box returns to 05.
        dayList->setEditText(QStringLiteral("%1").arg(m_day.day(), 2, 10, QLatin1Char('0')));
        return;
    }
    // Only the date heading follows at once; the rows change when fillReport() reads them.
    m_day = *d;
    showDate();
}

void repYYSSRB::fillReport()
{
    const auto shown = ReportSheet::read(
        reportGrid, QStringLiteral("统计营业实收"), [&] { return DailyReceipts::rows(Sql::db(), m_day); });
    if (shown == 0) Prompt::show(QStringLiteral("当月无收费记录！"), QStringLiteral("提示"), Prompt::Icon::Information);
}

#include "repYYSSRB.moc"
