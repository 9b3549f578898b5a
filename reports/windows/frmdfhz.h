#pragma once
// 电费汇总表: the period's bill lines summed by statistical tariff type,
// receivable (应收) or collected (实收). 统计 rebuilds both summaries and
// shows the chosen one.
#include "ReportForm.h"

class QComboBox;
class QProgressBar;

class frmdfhz : public ReportForm {
    Q_OBJECT
public:
    explicit frmdfhz(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void report();

    QComboBox* Combo1;
    QProgressBar* ProgressBar1;
};
