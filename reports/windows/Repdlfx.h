#pragma once
// 售电量累计分析表: one business office's sales by consumption class against
// last year's, month, quarter and year.
#include "ReportForm.h"

class QLabel;
class ReportStationPicker;

class Repdlfx : public ReportForm {
    Q_OBJECT
public:
    explicit Repdlfx(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void BuildSalesAnalysis();

    QLabel* Label2;
    ReportStationPicker* DataCombo1;
};
