#pragma once
// 期初初始化: closes the business period and opens the next.
#include "FormWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

class frmDataInit : public FormWindow {
    Q_OBJECT
public:
    explicit frmDataInit(QWidget* parent = nullptr);
    // Shown when the office's first period is asked to be initialised.
    static const QString kFirstPeriod;

protected:
    void load() override;

private:
    void initialisePeriod();
    bool firstPeriodOfTheOffice() const;

    QLabel *warningLabel, *progressLabel;
    QProgressBar* progressBar;
    QPushButton *cmdOk, *cmdclose;
};
