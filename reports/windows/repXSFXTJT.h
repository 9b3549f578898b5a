#pragma once
// 分期电量统计分析图: one district's supplied, sold and lost energy month by
// month, charted from the statistics build's tj_tqxsb, printed as an image
// of the window.
#include "FormWindow.h"
#include "LossReports.h"

class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QGraphicsSimpleTextItem;

class repXSFXTJT : public FormWindow {
    Q_OBJECT
public:
    explicit repXSFXTJT(QWidget* parent = nullptr);

    // The value shown for a month (1 to 12) and series (1 supplied, 2 sold,
    // 3 lost energy), as text.
    QString value(int month, int series) const;
    QString title() const;

protected:
    void load() override;

private:
    void setTitle();
    // The bars show `values`.
    void showValues(const LossReports::ChartValues& values);
    void chart();
    void rescale();
    void print();

    QChartView* MSChart1;
    QChart* m_chart;
    QBarSet* m_sets[3];
    QComboBox* districtList; // the district's name shown, its code kept
    QGraphicsSimpleTextItem* m_energyTitle;
    LossReports::ChartValues m_values{};
};
