#pragma once
// 电费计算: the month's calculation run, for the whole office (transformer
// loss first) or for one customer, whose result can be shown on the bill
// face afterwards.
#include "BillCalculator.h"
#include "FormWindow.h"
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class frmDFJS : public FormWindow {
    Q_OBJECT
public:
    explicit frmDFJS(QWidget* parent = nullptr);

protected:
    void load() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void RunBillCalculation();
    void runOneCustomer();
    void runOffice();
    // The run's notices, each in a message box of its own.
    void tell(const QStringList& notices);
    void finish(const QList<Count::Failure>& failures);
    // Runs the calculation, reporting a failure; false when the month was
    // closed meanwhile (the window then follows the new month).
    bool calculate(const std::function<void()>& run);

    Period m_period; // the business period when the window opened
    bool m_roundCharging = false; // 取整收费 as read for the run

    QRadioButton *allOption, *oneCustomerOption, *fixedLossOption, *lossTableOption;
    QLineEdit *numberBox, *calculatedBox;
    QCheckBox* showResultCheck;
    QLabel* statusLabel;
    QProgressBar* progressBar;
    QPushButton *cmdOk, *cmdclose, *cmdHELP;
};
