/*
 * Looks up one customer's settlement list for a chosen month and writes it to the report sheet.
 * The constructor builds the search row, and load() then fills the years and selects the business
 * period. The button and Enter in either box all lead to FillSettlementList(), which first settles
 * which customer a typed number means, then reads the list, and only then touches the sheet. Both
 * reads run inside DbErrors::attempt, whose false result steers the flow.
 */
#include "frmdfjsqd.h"
#include "CustomerChooser.h"
#include "Period.h"
#include "DbErrors.h"
#include "Form.h"
#include "NoticeLogic.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "Session.h"
#include "Sql.h"
#include "StationTree.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

frmdfjsqd::frmdfjsqd(QWidget* parent)
    : ReportForm(QStringLiteral("frmdfjsqd"), QStringLiteral("电费结算清单"), QStringLiteral(":/layouts/frmdfjsqd.json"),
                 parent)
{
    numberBox = Form::box(this, "Text1");
    nameBox = Form::box(this, "Text2");
    numberBox->setMaxLength(OrgCode::kCustomerWidth);
    yearList = Form::control<QComboBox>(this, "Combo1");
    monthList = Form::control<QComboBox>(this, "Combo2");
    // Months are padded to two digits, so 3 is listed as 03, because chosenPeriod() joins this
    // text straight onto the year.
    for (int m = 1; m <= 12; ++m) monthList->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    auto* periodLabel = Form::control<QLabel>(this, "Label1");
    periodLabel->setText(QStringLiteral("营业期："));

    QHBoxLayout* row = pickerRow();
    row->addWidget(new QLabel(QStringLiteral("户号："), this));
    row->addWidget(numberBox, 1);
    row->addWidget(new QLabel(QStringLiteral("户名："), this));
    row->addWidget(nameBox, 1);
    row->addWidget(periodLabel);
    row->addWidget(yearList);
    row->addWidget(new QLabel(QStringLiteral("年"), this));
    row->addWidget(monthList);
    row->addWidget(new QLabel(QStringLiteral("月"), this));

    QPushButton* cmdfind = addButton("cmdfind", QStringLiteral("查找(&F)"));
    addPreviewButton("Command1", QStringLiteral("预揽(&V)"));
    addPrintButton("Command2", QStringLiteral("打印(&P)"));
    addButton("cmdhelp", QStringLiteral("帮助(&H)"));
    addCloseButton("Command3", QStringLiteral("关闭(&C)"));

    connect(cmdfind, &QPushButton::clicked, this, &frmdfjsqd::FillSettlementList);
    connect(numberBox, &QLineEdit::returnPressed, this, &frmdfjsqd::FillSettlementList);
    connect(nameBox, &QLineEdit::returnPressed, this, &frmdfjsqd::FillSettlementList);
    ClearOtherSearchFields(numberBox, nameBox);
}

void frmdfjsqd::load()
{
    setClientSizeTwips(10500, 7000);
    placeAt(1000, 0);
    const Period business = session().period();
    DbErrors::attempt(QStringLiteral("读取营业期"), [&] {
        for (int y : History::officeYears(Sql::db(), business)) yearList->addItem(QString::number(y));
    });
    // findText() gives -1 for a text that isn't listed, as when the years could not be read; the
    // box then has no selection.
    yearList->setCurrentIndex(yearList->findText(business.yearText()));
    monthList->setCurrentIndex(monthList->findText(business.monthText()));
}

// No separator goes between the texts: 2024 and 03 are parsed as 202403.
Period frmdfjsqd::chosenPeriod() const { return Period::fromText(yearList->currentText() + monthList->currentText()); }

void frmdfjsqd::FillSettlementList()
{
    std::optional<Notices::SettlementList> list;
    const Period period = chosenPeriod();
    const Period business = session().period();
    // A typed number is one customer: the one the period's lines name, or
    // the one the operator chooses when several business offices share it.
    QString number;
    // A blank number skips this step and leaves number empty, so the list is sought by the name
    // text alone.
    if (!numberBox->text().trimmed().isEmpty()) {
        QList<CustomerNumbers::Candidate> candidates;
        if (!DbErrors::attempt(QStringLiteral("读取结算清单"), [&] {
                candidates = Notices::settlementCandidates(Sql::db(), numberBox->text(), period, business);
            }))
            return;
        const CustomerChoice chosen = chooseCustomer(candidates);
        // Cancelling, like a failed read above, returns before the sheet is touched, so the list
        // shown earlier stays.
        if (chosen.cancelled) return;
        // If no candidate was settled on, the typed text itself goes on to the list read.
        number = chosen.found() ? chosen.number : numberBox->text();
    }
    // A failed read is folded into the no-data case: either way list holds nothing.
    if (!DbErrors::attempt(QStringLiteral("读取结算清单"), [&] {
            list = Notices::settlementList(Sql::db(), number, nameBox->text(), period, business);
        }))
        list.reset();
    Report& r = report();
    // Old rows go before the test, so an earlier customer's lines don't remain behind the no-data
    // message.
    r.setRowCount(0);
    if (!list) {
        grid()->refresh();
        Prompt::show(QStringLiteral("没有本月数据"), QStringLiteral("提示"));
        return;
    }
    setCaption(QStringLiteral("Item12"), QStringLiteral("用户编号：") + list->customer);
    setCaption(QStringLiteral("Item14"), QStringLiteral("用户名称: ") + list->name);
    setCaption(QStringLiteral("Item15"), QStringLiteral("用户地址：") + list->address);
    setCaption(QStringLiteral("Item13"), QStringLiteral("结算期限：") + yearList->currentText() + QStringLiteral("年") +
                                             monthList->currentText() + QStringLiteral("月"));
    r.setRowCount(list->rows.size());
    for (int i = 0; i < list->rows.size(); ++i)
        for (int c = 0; c < list->rows[i].size(); ++c) r.SetCellText(i, c, list->rows[i][c]);
    grid()->refresh();
}
