#pragma once
// 分期电量统计分析图: one district's supplied, sold and lost energy month by
// month, charted from the statistics build's tj_tqxsb, printed as an image
// of the window.
#include "FormWindow.h"
#include <QStringList>

class QBarSet;
class QChart;
class QChartView;
class QComboBox;

class repXSFXTJT : public FormWindow {
    Q_OBJECT
public:
    explicit repXSFXTJT(QWidget* parent = nullptr);

    // The value shown for a month (1 to 12) and series (1 供电量, 2 售电量,
    // 3 损失电量), as text.
    QString value(int month, int series) const { return m_values[(month - 1) * 3 + series - 1]; }
    QString title() const;

protected:
    void load() override;

private:
    void setTitle();
    void setValue(int month, int series, const QString& text);
    void clearValues();
    void chart();
    void print();

    QChartView* MSChart1;
    QChart* m_chart;
    QBarSet* m_sets[3];
    QComboBox* DataCombo1; // 变压器名称 shown, 变压器编号 kept
    QStringList m_values;
};
