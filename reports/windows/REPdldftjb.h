#pragma once
// 电量电费统计报表: energy supplied and sold by consumption class per feeder
// line for one supply-voltage level, with fees, loss rate and average price.
// 统计 rebuilds the classified table for the chosen level and shows it.
#include "ReportForm.h"

class QProgressBar;
class ReportStationPicker;

class REPdldftjb : public ReportForm {
    Q_OBJECT
public:
    explicit REPdldftjb(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void ShowClassifiedReport();

    ReportStationPicker* DataCombo1;
    QProgressBar* ProgressBar1;
};
