#pragma once
// 电表期初初始化: one customer's rows of the period seeded again.
#include "Period.h"
#include "FormWindow.h"

class QLineEdit;
class QPushButton;

class frmDGdatainit : public FormWindow {
    Q_OBJECT
public:
    explicit frmDGdatainit(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void reinitialiseCustomer();

    QLineEdit* numberBox;
    QPushButton *cmdOk, *cmdclose;
    Period m_period; // the office's period when the window opened
};
