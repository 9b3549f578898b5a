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

    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    DataCombo* DataCombo1;
    QComboBox* Combo1;
};

REPORT_WINDOW(frmqfqd)

frmqfqd::frmqfqd(QWidget* parent)
    : ReportForm(QStringLiteral("frmqfqd"), QStringLiteral("欠费用户清单"), QStringLiteral(":/layouts/frmqfqd.json"), parent)
{
    Frame1 = Form::control<QGroupBox>(this, "Frame1");
    auto* modes = new QHBoxLayout(Frame1);
    Option1 = Form::control<QRadioButton>(Frame1, "Option1");
    Option1->setText(QStringLiteral("台区统计"));
    Option2 = Form::control<QRadioButton>(Frame1, "Option2");
    Option2->setText(QStringLiteral("抄表序号"));
    DataCombo1 = Form::control<DataCombo>(Frame1, "DataCombo1");
    DataCombo1->setMinimumWidth(140);
    Combo1 = Form::control<QComboBox>(Frame1, "Combo1");
    Combo1->setEditable(true);
    modes->addWidget(Option1);
    modes->addWidget(DataCombo1);
    modes->addWidget(Option2);
    modes->addWidget(Combo1);
    pickerRow()->addWidget(Frame1);
    pickerRow()->addStretch();

    connect(addButton("cmdexe", QStringLiteral("统计")), &QPushButton::clicked, this, &frmqfqd::list);
    addPreviewButton("cmdprintview", QStringLiteral("预览"));
    addPrintButton("cmdprint", QStringLiteral("打印"));
    addCloseButton("Cmdquit", QStringLiteral("退出"));

    // Choosing a mode clears the other mode's choice.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Combo1->clearEditText();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) DataCombo1->setBoundText(QString());
    });
    connect(DataCombo1, &DataCombo::chosen, this, &frmqfqd::districtChosen);
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, &frmqfqd::routeChosen);
}

void frmqfqd::load()
{
    setClientSizeTwips(11500, 7600);
    placeAt(0, 0);
    Combo1->addItems(ArrearsList::routes());
    Option2->setChecked(true);
    Combo1->setCurrentIndex(0);
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        for (const ReportChoices::Choice& d : ReportChoices::districts(Sql::db())) DataCombo1->addItem(d.caption, d.key);
    });
    // The head names the first district, although route "001" is chosen.
    DataCombo1->setCurrentIndex(DataCombo1->count() > 0 ? 0 : -1);
    setCaption(QStringLiteral("Item8"), QStringLiteral("(%1)%2").arg(DataCombo1->boundText(), DataCombo1->currentText()));
    setPrintDate();
}

void frmqfqd::setPrintDate()
{
    setCaption(QStringLiteral("Item10"), QStringLiteral("打印日期") + NumberText::yearMonthDay(Clock::today()));
}

void frmqfqd::districtChosen()
{
    setCaption(QStringLiteral("Item8"), QStringLiteral("(%1)%2").arg(DataCombo1->boundText(), DataCombo1->currentText()));
    setPrintDate();
    const QString key = DataCombo1->boundText();
    Option1->setChecked(true);
    DataCombo1->setBoundText(key);
}

void frmqfqd::routeChosen()
{
    const QString route = Combo1->currentText();
    setCaption(QStringLiteral("Item8"), QStringLiteral("第%1号").arg(route));
    setPrintDate();
    Option2->setChecked(true);
    Combo1->setEditText(route);
}

void frmqfqd::list()
{
    const auto shown = ReportSheet::read(RsGrid1, QStringLiteral("统计欠费用户"), [&] {
        return Option1->isChecked() ? ArrearsList::districtRows(Sql::db(), DistrictCode::fromStored(DataCombo1->boundText()))
                                    : ArrearsList::routeRows(Sql::db(), Combo1->currentText().trimmed());
    });
    if (shown == 0) Prompt::show(QStringLiteral("没有用户欠费"), QStringLiteral("提示"));
}

#include "frmqfqd.moc"
