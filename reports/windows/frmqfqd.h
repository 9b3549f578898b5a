#pragma once
// 欠费用户清单: the meter rows of the current period that still owe money, of
// one transformer district (台区统计) or of one reading route (抄表序号).
#include "ReportForm.h"

class DataCombo;
class QComboBox;
class QGroupBox;
class QRadioButton;

class frmqfqd : public ReportForm {
    Q_OBJECT
public:
    explicit frmqfqd(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void districtChosen();
    void routeChosen();
    void list();
    void setPrintDate();

    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    DataCombo* DataCombo1;
    QComboBox* Combo1;
};
