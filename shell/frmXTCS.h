#pragma once
// 系统参数维护: the system parameters (xtcs) in the grid, the bureau's name
// and the last document numbers on the second page. 保存 writes all three
// and the session follows the parameters at once.
#include "DictionaryGridEditor.h"

class FieldBinder;
class QGroupBox;
class QLineEdit;

class frmXTCS : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmXTCS(QWidget* parent = nullptr);

protected:
    void load() override;
    void saved() override;

private:
    Recordset* m_bureauRow; // zd_xj
    Recordset* m_counters; // pjbh
    QGroupBox* miscFrame;
    QLineEdit *bureauNameBox, *invoiceNumberBox, *receiptNumberBox, *feeNumberBox;
    FieldBinder* m_bureau;
    FieldBinder* m_numbers;
};
