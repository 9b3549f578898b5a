/*
 * Charts twelve months of three energy series for one district and prints the window as a picture.
 * The constructor builds the chart with zero bars, load() fills the district list, and chart()
 * reads the chosen district's values. These go through showValues(), which keeps them in m_values
 * for value() and copies them to the bars. rescale() fits the energy axis to the bars, so it has
 * to follow showValues().
 */
#include "repXSFXTJT.h"
#include "ReportWindow.h"
#include "Period.h"
#include "DbErrors.h"
#include "Form.h"
#include "LossReports.h"
#include "NumberText.h"
#include "Printing.h"
#include "ReportChoices.h"
#include "Session.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

REPORT_WINDOW(repXSFXTJT)

namespace {
const QStringList kMonths{"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"};
// The order is the series index used throughout: 0 supplied, 1 sold, 2 lost, matching the columns
// of ChartValues.
const QStringList kSeries{"供电量", "售电量", "损失电量"};
}

repXSFXTJT::repXSFXTJT(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("repXSFXTJT"));
    setWindowTitle(QStringLiteral("分期电量统计分析图"));

    m_chart = new QChart;
    auto* series = new QBarSeries(m_chart);
    for (int s = 0; s < 3; ++s) {
        m_sets[s] = new QBarSet(kSeries[s], series);
        // showValues() uses replace(), which needs the twelve entries to exist.
        for (int m = 0; m < 12; ++m) m_sets[s]->append(0);
        series->append(m_sets[s]);
    }
    m_chart->addSeries(series);
    auto* months = new QBarCategoryAxis(m_chart);
    months->append(kMonths);
    months->setTitleText(QStringLiteral("月份"));
    months->setTruncateLabels(false); // "十一月" fits beside its neighbours
    auto* energy = new QValueAxis(m_chart);
    energy->setTitleText(QStringLiteral("电量"));
    energy->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(months, Qt::AlignBottom);
    m_chart->addAxis(energy, Qt::AlignLeft);
    // An axis can be attached only once both it and the series belong to the chart.
    series->attachAxis(months);
    series->attachAxis(energy);
    const QFont font(QStringLiteral("宋体"), 9);
    m_chart->setFont(font);
    m_chart->setTitleFont(QFont(QStringLiteral("宋体"), 11));
    months->setLabelsFont(font);
    energy->setLabelsFont(font);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setFont(font);
    // The energy axis's title stands upright, a character a line, left of
    // its labels: turned on its side the characters could not be read.
    energy->setTitleVisible(false);
    // Splitting on an empty string yields single characters with an empty piece at each end;
    // joined by newlines and trimmed, 电量 becomes 电 above 量.
    m_energyTitle = new QGraphicsSimpleTextItem(energy->titleText().split(QString()).join(u'\n').trimmed(), m_chart);
    m_energyTitle->setFont(font);
    const QMargins margins = m_chart->margins();
    // The left margin grows by the text's width plus 6: with a margin of 20 and a width of 12 it
    // becomes 38, while the title sits at the captured 20.
    m_chart->setMargins(margins + QMargins(int(m_energyTitle->boundingRect().width()) + 6, 0, 0, 0));
    connect(m_chart, &QChart::plotAreaChanged, this, [this, margins](const QRectF& plot) {
        const QRectF r = m_energyTitle->boundingRect();
        // Centred on the plot: a centre at 150 and a height of 30 put the top at 135.
        m_energyTitle->setPos(margins.left(), plot.center().y() - r.height() / 2);
    });

    MSChart1 = new QChartView(m_chart, this);
    MSChart1->setObjectName(QStringLiteral("MSChart1"));
    MSChart1->setRenderHint(QPainter::Antialiasing);
    MSChart1->setMinimumSize(360, 240);
    districtList = Form::control<QComboBox>(this, "DataCombo1");
    districtList->setMinimumContentsLength(12);
    auto* label = Form::control<QLabel>(this, "Label2");
    label->setText(QStringLiteral("选择台区："));
    QPushButton* chartButton = Form::button(this, "Command1", QStringLiteral("统计"));
    QPushButton* printButton = Form::button(this, "Command2", QStringLiteral("打印"));
    QPushButton* closeButton = Form::button(this, "Command3", QStringLiteral("退出"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MSChart1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(districtList);
    row->addStretch();
    row->addWidget(chartButton);
    row->addWidget(printButton);
    row->addWidget(closeButton);
    layout->addLayout(row);

    // A new choice changes just the title; the bars wait for chart().
    connect(districtList, &QComboBox::activated, this, &repXSFXTJT::setTitle);
    connect(chartButton, &QPushButton::clicked, this, &repXSFXTJT::chart);
    connect(printButton, &QPushButton::clicked, this, &repXSFXTJT::print);
    connect(closeButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

QString repXSFXTJT::title() const { return m_chart->title(); }

void repXSFXTJT::load()
{
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        for (const ReportChoices::Choice& d : ReportChoices::districts(Sql::db())) districtList->addItem(d.caption, d.key);
    });
    setClientSizeTwips(10800, 6600);
    // Needs the list filled first, as the title contains the selected district's name.
    setTitle();
    showValues({});
    rescale();
    placeAt(0, 0);
}

void repXSFXTJT::setTitle()
{
    m_chart->setTitle(session().period().caption() +
                      districtList->currentText() + QStringLiteral("电量分期统计分析图"));
}

// Both arguments count from 1 and must stay in range, since they index the table directly:
// value(3, 2) reads m_values[2][1], March's sold energy.
QString repXSFXTJT::value(int month, int series) const { return NumberText::general(m_values[month - 1][series - 1]); }

void repXSFXTJT::showValues(const LossReports::ChartValues& values)
{
    m_values = values;
    for (int m = 0; m < 12; ++m)
        for (int s = 0; s < 3; ++s) m_sets[s]->replace(m, values[m][s].toDouble());
}

void repXSFXTJT::chart()
{
    std::optional<LossReports::ChartValues> values;
    // A failed read returns here and leaves the previous chart standing; a successful one without
    // a value resets the chart to default values and tells the user.
    if (!DbErrors::attempt(QStringLiteral("读取台区电量"), [&] {
            values = LossReports::chartValues(Sql::db(), DistrictCode::fromStored(districtList->currentData().toString()));
        }))
        return;
    showValues(values.value_or(LossReports::ChartValues{}));
    if (!values) Prompt::show(QStringLiteral("该台区在本期没有数据"), QStringLiteral("提示"), Prompt::Icon::Information);
    rescale();
}

void repXSFXTJT::rescale()
{
    // The energy axis follows the values, below 0 too: a month that sold
    // more than was supplied shows its negative loss.
    double top = 0, bottom = 0;
    for (QBarSet* set : m_sets)
        for (int m = 0; m < 12; ++m) {
            top = std::max(top, set->at(m));
            bottom = std::min(bottom, set->at(m));
        }
    if (auto* axis = qobject_cast<QValueAxis*>(m_chart->axes(Qt::Vertical).value(0))) {
        // A highest bar of 1000 and a lowest of -50 give -55 to 1100. All zeros give 0 to 10, so
        // the axis keeps a length, and bars that are negative or zero get a top of 0.
        axis->setRange(bottom < 0 ? bottom * 1.1 : 0, top > 0 ? top * 1.1 : (bottom < 0 ? 0 : 10));
        axis->applyNiceNumbers();
    }
}

void repXSFXTJT::print()
{
    if (!PrinterCheck()) return;
    // The window as it shows, on one page of the paper its shape suits.
    const QImage image = grab().toImage();
    PageSetup page;
    page.orientation = image.width() >= image.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    Printing::print(page, [image](QPrinter* printer) {
        QPainter p(printer);
        const QRect area = p.viewport();
        // Keeps the shape: a 1000 by 500 image in an 800 by 600 area is drawn 800 by 400, at the
        // top left.
        const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(area.topLeft(), fitted), image);
    }, this);
}
