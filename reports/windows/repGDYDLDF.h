#pragma once
// 高低压电量电费报表: each feeder line's energy and fees of the current
// period, split into high- and low-voltage supply.
#include "ReportForm.h"

class repGDYDLDF : public ReportForm {
    Q_OBJECT
public:
    explicit repGDYDLDF(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void setHead();
    void BuildVoltageReport();
};
