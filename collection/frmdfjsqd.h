#pragma once
// 电费结算清单: one customer's bill lines of a period, each line a block of
// the meter's readings and the line's charge items, then the total.
#include "Period.h"
#include "ReportForm.h"

class QComboBox;
class QLineEdit;

class frmdfjsqd : public ReportForm {
    Q_OBJECT
public:
    explicit frmdfjsqd(QWidget* parent = nullptr);

    // The 查找 button (and Enter in either search box).
    void FillSettlementList();
    Period chosenPeriod() const;

protected:
    void load() override;

private:
    QLineEdit* numberBox; // 户号: the whole or the short customer number
    QLineEdit* nameBox;   // 户名
    QComboBox* yearList;
    QComboBox* monthList;
};
