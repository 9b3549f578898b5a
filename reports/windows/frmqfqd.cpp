// 欠费用户清单: the meter rows of the current period that still owe money, of
// one transformer district (台区统计) or of one reading route (抄表序号).
#include "ReportWindow.h"
#include "ReportForm.h"
#include "ArrearsList.h"
#include "Clock.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "Form.h"
#include "NumberText.h"
#include "Prompt.h"
#include "ReportChoices.h"
#include "ReportSheet.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// Two pickers share one frame, and the checked radio button decides which of them list() uses.
// Picking from either list also checks its button and rewrites the Item8 heading; the toggled
// handlers blank the opposite list.
class frmqfqd : public ReportForm {
    Q_OBJECT
public:
    explicit frmqfqd(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void districtChosen();
    void routeChosen();
    void list();
    void setPrintDate();

    QGroupBox* modeFrame;
    QRadioButton* districtOption;
    QRadioButton* routeOption;
    // Shows a district's caption and keeps its key, which boundText() returns.
    DataCombo* districtList;
    QComboBox* routeList;
};

REPORT_WINDOW(frmqfqd)

frmqfqd::frmqfqd(QWidget* parent)
    : ReportForm(QStringLiteral("frmqfqd"), QStringLiteral("欠费用户清单"), QStringLiteral(":/layouts/frmqfqd.json"), parent)
{
    modeFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* modes = new QHBoxLayout(modeFrame);
    districtOption = Form::control<QRadioButton>(modeFrame, "Option1");
    districtOption->setText(QStringLiteral("台区统计"));
    routeOption = Form::control<QRadioButton>(modeFrame, "Option2");
    routeOption->setText(QStringLiteral("抄表序号"));
    districtList = Form::control<DataCombo>(modeFrame, "DataCombo1");
    districtList->setMinimumWidth(140);
    routeList = Form::control<QComboBox>(modeFrame, "Combo1");
    // Editable, so a route can be typed; list() trims the text before using it.
    routeList->setEditable(true);
    // Sharing modeFrame as parent makes the two radio buttons exclude each other.
    modes->addWidget(districtOption);
    modes->addWidget(districtList);
    modes->addWidget(routeOption);
    modes->addWidget(routeList);
    pickerRow()->addWidget(modeFrame);
    pickerRow()->addStretch();

    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &frmqfqd::list);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));

    // Choosing a mode clears the other mode's choice.
    connect(districtOption, &QRadioButton::toggled, this, [this](bool on) {
        if (on) routeList->clearEditText();
    });
    // toggled fires only on a change, so picking again within the same mode clears nothing.
    connect(routeOption, &QRadioButton::toggled, this, [this](bool on) {
        if (on) districtList->setBoundText(QString());
    });
    connect(districtList, &DataCombo::chosen, this, &frmqfqd::districtChosen);
    // activated comes from the user's choice, not from setCurrentIndex(), so load() does not run
    // routeChosen().
    connect(routeList, qOverload<int>(&QComboBox::activated), this, &frmqfqd::routeChosen);
}

void frmqfqd::load()
{
    setClientSizeTwips(11500, 7600);
    placeAt(0, 0);
    routeList->addItems(ArrearsList::routes());
    // Must come before a district is selected below: checking this button runs the handler that
    // blanks districtList.
    routeOption->setChecked(true);
    routeList->setCurrentIndex(0);
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        for (const ReportChoices::Choice& d : ReportChoices::districts(Sql::db())) districtList->addItem(d.caption, d.key);
    });
    // The head names the first district, although route "001" is chosen.
    districtList->setCurrentIndex(districtList->count() > 0 ? 0 : -1);
    // A key 012 with the name East gives "(012)East". The two-argument arg() replaces both marks
    // in one pass, so a percent sign in the key is not taken for a mark.
    setCaption(QStringLiteral("Item8"), QStringLiteral("(%1)%2").arg(districtList->boundText(), districtList->currentText()));
    setPrintDate();
}

void frmqfqd::setPrintDate()
{
    setCaption(QStringLiteral("Item10"), QStringLiteral("打印日期") + NumberText::yearMonthDay(Clock::today()));
}

void frmqfqd::districtChosen()
{
    setCaption(QStringLiteral("Item8"), QStringLiteral("(%1)%2").arg(districtList->boundText(), districtList->currentText()));
    setPrintDate();
    // Taken before the mode switch and put back after it, so the picked district stands once the
    // handlers have run.
    const QString key = districtList->boundText();
    districtOption->setChecked(true);
    districtList->setBoundText(key);
}

// Mirror of districtChosen(): route 001 makes the heading 第001号, and switching to this mode blanks
// the district.
void frmqfqd::routeChosen()
{
    const QString route = routeList->currentText();
    setCaption(QStringLiteral("Item8"), QStringLiteral("第%1号").arg(route));
    setPrintDate();
    routeOption->setChecked(true);
    routeList->setEditText(route);
}

void frmqfqd::list()
{
    const auto shown = ReportSheet::read(reportGrid, QStringLiteral("统计欠费用户"), [&] {
        // The mode alone selects the query: the district is looked up by its key, the route by its
        // trimmed text.
        return districtOption->isChecked() ? ArrearsList::districtRows(Sql::db(), DistrictCode::fromStored(districtList->boundText()))
                                    : ArrearsList::routeRows(Sql::db(), routeList->currentText().trimmed());
    });
    if (shown == 0) Prompt::show(QStringLiteral("没有用户欠费"), QStringLiteral("提示"));
}

#include "frmqfqd.moc"
