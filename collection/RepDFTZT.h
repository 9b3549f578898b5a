#pragma once
// 电费通知单 (district): every meter row of a district with a positive bill
// in the chosen period, with readings, energy and each charge, and a totals
// row. The current period is read from the current rows, a past one from its
// year's history table.
#include "Period.h"
#include "ReportForm.h"

class DataCombo;
class QComboBox;
class QLabel;
class Recordset;

class RepDFTZT : public ReportForm {
    Q_OBJECT
public:
    explicit RepDFTZT(QWidget* parent = nullptr);

    // The 查询 button.
    void FillDistrictNotice();
    Period chosenPeriod() const { return m_period; }

protected:
    void load() override;

private:
    void periodChosen();
    QString districtName() const;

    DataCombo* districtList;
    QComboBox* yearList;
    QComboBox* monthList;
    Recordset* m_districts;
    Period m_period;
};
