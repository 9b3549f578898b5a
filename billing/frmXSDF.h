#pragma once
// 单户电费计算结果: the bill lines of one customer on the bill face, right
// after the calculation of that customer; opened modal by the calculation
// window.
#include "BillFace.h"
#include <QDialog>

class Recordset;

class frmXSDF : public QDialog {
    Q_OBJECT
public:
    // `number`: the customer number as operators type it (the seven
    // characters after the business office), blanks around it ignored.
    explicit frmXSDF(const QString& number, QWidget* parent = nullptr);
    BillFace* face() const { return billFace; }
    Recordset* list() const { return m_bills; }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    BillFace* billFace;
    Recordset* m_bills;
    BillNavButtons m_nav;
    QPushButton* cmdclose;
};
