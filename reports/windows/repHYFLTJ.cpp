// 行业用电分类统计表: the current period's customers, capacity and
// consumption by industry class, kept per period.
#include "ReportWindow.h"
#include "ReportForm.h"
#include "Period.h"
#include "DbErrors.h"
#include "IndustryClasses.h"
#include "Prompt.h"
#include "ReportSheet.h"
#include "PeriodGuard.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QPushButton>

class repHYFLTJ : public ReportForm {
    Q_OBJECT
public:
    explicit repHYFLTJ(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    bool build();

    QString m_office;
};

REPORT_WINDOW(repHYFLTJ)

repHYFLTJ::repHYFLTJ(QWidget* parent)
    : ReportForm(QStringLiteral("repHYFLTJ"), QStringLiteral("行业用电分类统计表"), QStringLiteral(":/layouts/repHYFLTJ.json"),
                 parent)
{
    // 统计 builds the period's figures again; the sheet shows them when the
    // window is next opened.
    connect(addButton("Command4", QStringLiteral("统计")), &QPushButton::clicked, this, &repHYFLTJ::build);
    addPreviewButton("Command1", QStringLiteral("预揽"));
    addPrintButton("Command2", QStringLiteral("打印"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("Command3", QStringLiteral("关闭"));
}

bool repHYFLTJ::build()
{
    bool moved = false;
    const bool built = DbErrors::attempt(QStringLiteral("统计行业用电分类"), [&] {
        try {
            IndustryClasses::BuildIndustryClassTable(Sql::db(), session().period(), m_office);
        } catch (const PeriodChanged&) {
            moved = true;
            throw;
        }
    });
    // Another workstation closed the month: this session follows it.
    if (moved) DbErrors::attempt(QStringLiteral("读取营业期"), [] { reloadSupplyOffice(Sql::db()); });
    return built;
}

void repHYFLTJ::load()
{
    setClientSizeTwips(10500, 7000);
    placeAt(1000, 0);
    // A session opened before a month close takes the database's period first.
    DbErrors::attempt(QStringLiteral("读取营业期"), [] { reloadSupplyOffice(Sql::db()); });
    m_office = GetSupplyOfficeName();
    const Period period = session().period();
    setCaption(QStringLiteral("Item8"), QStringLiteral("填报单位：") + m_office);
    setCaption(QStringLiteral("Item9"), period.caption() + QStringLiteral("行业分类统计表"));
    build();
    const auto shown = ReportSheet::read(reportGrid, QStringLiteral("读取行业用电分类"),
                                         [&] { return IndustryClasses::sheetRows(Sql::db(), period); });
    if (shown == 0) Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
}

#include "repHYFLTJ.moc"
