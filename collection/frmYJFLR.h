#pragma once
// 预交费录入: a prepayment taken at the counter. The cashier chooses a
// district, picks the customer, types the amount and the means of payment
// and confirms; the payment is stored with its receipt number and the
// receipt opens for printing.
#include "FormWindow.h"
#include "frmYJFSJ.h"
#include "Period.h"
#include <QPointer>

class DataCombo;
class EditGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class Recordset;

class frmYJFLR : public FormWindow {
    Q_OBJECT
public:
    explicit frmYJFLR(QWidget* parent = nullptr);
    // The receipt of the last payment, while it is open.
    frmYJFSJ* receipt() const { return m_receipt; }

protected:
    void load() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The customers of a district: at load by the district meter number and
    // ordered, at a choice by the customer number.
    void showCustomers(const QString& district, bool atLoad);
    void RecordPrepayment();

    DataCombo* districtList;
    Recordset* districts; // the districts
    Recordset* customers; // the customers of the chosen district
    EditGrid* customerGrid;
    QLineEdit* amountBox;
    QComboBox* meansList;
    QPushButton *okButton, *helpButton, *closeButton;
    QPointer<frmYJFSJ> m_receipt;
    Period m_period; // the business period the window was opened for
};
