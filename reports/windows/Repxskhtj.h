#pragma once
// 单台变压器线损考核统计表: per district of one transformer type and period,
// its customers, energy and amounts by class, total-meter energy, loss and
// loss rate, from the statistics build's tj_dldftjb.
#include "Period.h"
#include "ReportForm.h"

class QComboBox;

class Repxskhtj : public ReportForm {
    Q_OBJECT
public:
    explicit Repxskhtj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void refreshTitle();
    void report();

    QComboBox* Combo1; // transformer type
    QComboBox* Combo2; // period
    Period m_period;
};
