#pragma once
// 预交费异常报表: after the month's settlement, the customers whose prepaid
// balance has fallen to the alarm value or below, two to a line.
#include "ReportForm.h"

class repYJFYC : public ReportForm {
    Q_OBJECT
public:
    explicit repYJFYC(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void fillHead();
    void FillPrepaymentAlarmReport();
};
