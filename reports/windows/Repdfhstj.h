#pragma once
// 电费回收统计: fees due and received per district of one business office,
// this period and over the year.
#include "ReportForm.h"

class QLabel;
class QProgressBar;
class ReportStationPicker;

class Repdfhstj : public ReportForm {
    Q_OBJECT
public:
    explicit Repdfhstj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void fillReport();

    QLabel* Label1;
    ReportStationPicker* DataCombo1;
    QProgressBar* ProgressBar1;
};
