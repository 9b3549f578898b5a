#pragma once
// 按片区居民生活用电阶梯电价执行情况统计: the residential preferential meters
// of the current period by district and consumption band.
#include "ReportForm.h"

class QGroupBox;
class QProgressBar;

class Repjttj : public ReportForm {
    Q_OBJECT
public:
    explicit Repjttj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void BuildTieredTariffReport();

    QGroupBox* Frame1;
    QProgressBar* ProgressBar1;
};
