#pragma once
// 峰谷电量电费统计表: one business station's customers with their energy and
// amounts by class and time-of-use slot, from the statistics build's
// tj_fgdjtj, with a 合计 row.
#include "ReportForm.h"

class QComboBox;

class REPfgdjtj : public ReportForm {
    Q_OBJECT
public:
    explicit REPfgdjtj(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void setHead();
    void report();

    QComboBox* DataCombo1; // the station's name shown, its code kept
    QString m_office;
};
