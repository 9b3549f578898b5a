#pragma once
// 拆换电表清单: the meters that left the register (retired after removal,
// or replaced), in the order of their change, on A3 landscape. Retired
// meters carry no date of change and come first.
#include "ReportForm.h"

class frmCHDBQD : public ReportForm {
    Q_OBJECT
public:
    explicit frmCHDBQD(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void FillRemovedMeterList();
};
