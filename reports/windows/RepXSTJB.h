#pragma once
// 台区线损统计报表: the line loss of one business station's districts for one
// period, from the statistics build's tj_tqxsb, with a 合计 row.
#include "Period.h"
#include "ReportForm.h"

class QComboBox;

class RepXSTJB : public ReportForm {
    Q_OBJECT
public:
    explicit RepXSTJB(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void periodChosen();
    void report();

    QComboBox* Combo2;     // period
    QComboBox* DataCombo1; // station: its name shown, its code kept
    Period m_period;
};
