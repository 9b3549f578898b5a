#pragma once
// 行业用电分类统计表: the current period's customers, capacity and
// consumption by industry class, kept per period.
#include "ReportForm.h"

class repHYFLTJ : public ReportForm {
    Q_OBJECT
public:
    explicit repHYFLTJ(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    bool build();

    QString m_office;
};
