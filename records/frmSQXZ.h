#pragma once
// 用户申请选择: the service applications no customer was made from yet. The
// operator of 新建用户信息 takes one for the customer being created: its data
// go into the customer's record (held there until that window saves or drops
// it) and its number into the session, so that the customer's save links
// the two. The dialog itself stores nothing.
#include <QDialog>

class EditGrid;
class QPushButton;
class Recordset;

class frmSQXZ : public QDialog {
    Q_OBJECT
public:
    // `customer`: the record set whose current record is the customer being
    // created; the list is read on its connection.
    explicit frmSQXZ(Recordset* customer, QWidget* parent = nullptr);

protected:
    void reject() override; // Esc and the window's close box: as 取消

private:
    void LoadPendingApplications();
    void TakeApplication();
    void CancelApplicationPick();
    void copyIntoCustomer();

    Recordset* m_customer;
    Recordset* m_applications;
    EditGrid* applicationGrid;
    QPushButton *okButton, *cancelButton, *helpButton;
};
