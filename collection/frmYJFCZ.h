#pragma once
// 预交费冲帐: once a month the charged, unpaid bills of the prepaying
// customers are paid from their balances; the office flag keeps the run to
// one per period.
#include "FormWindow.h"
#include "Period.h"

class QLabel;
class QProgressBar;
class QPushButton;

class frmYJFCZ : public FormWindow {
    Q_OBJECT
public:
    explicit frmYJFCZ(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void OffsetPrepayments();

    QLabel *warningLabel, *progressLabel;
    QProgressBar* progressBar;
    QPushButton *cmdOk, *cmdclose;
    Period m_period; // the business period the window was opened for
};
