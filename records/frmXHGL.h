#pragma once
// 销户管理: the network tree down to the customers and the record of the
// customer chosen, read-only. 销户 closes the account of the chosen
// customer once it has no meter row left: the row moves to the closed
// accounts, stamped with the day, the reason and the operator.
#include "Period.h"
#include "FormWindow.h"

class FieldBinder;
class KeyedTree;
class QGroupBox;
class QPushButton;
class Recordset;
class StationTree;

class frmXHGL : public FormWindow {
    Q_OBJECT
public:
    explicit frmXHGL(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void ArchiveNodeClicked(const QString& key);
    void CloseAccount();
    void showCustomer(const QString& number);

    KeyedTree* customerTree;
    StationTree* m_tree;
    Recordset* m_customer;
    Period m_period; // the business period the window works in
    FieldBinder* m_binder;
    QGroupBox* customerFrame;
    QPushButton *closeAccountButton, *helpButton, *closeButton;
};
