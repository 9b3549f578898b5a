/*
 * Declares the daily receipts window, which keeps its chosen date in one field that the day picker
 * changes and reportDate() returns.
 */
#pragma once
// 营业实收明细表: each operator's receipts of one day (营业实收日报表).
#include "ReportForm.h"
#include <QDate>

class QComboBox;
class QLabel;

class repYYSSRB : public ReportForm {
    Q_OBJECT
public:
    explicit repYYSSRB(QWidget* parent = nullptr);
    QDate reportDate() const { return m_day; }

protected:
    void load() override;

private:
    void dayChosen(int index);
    void fillReport();
    void showDate();

    QLabel* Label1;
    QComboBox* Combo1;
    QDate m_day;
};
