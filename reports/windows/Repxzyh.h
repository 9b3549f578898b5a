#pragma once
// 分月新装用户统计: customers connected in each month of the business
// period's year, by tariff class.
#include "ReportForm.h"

class Repxzyh : public ReportForm {
    Q_OBJECT
public:
    explicit Repxzyh(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void BuildNewConnectionReport();
};
