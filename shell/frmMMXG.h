#pragma once
// 密码修改: the logged-in operator changes his own password.
#include "FormWindow.h"

class QLineEdit;
class QPushButton;

class frmMMXG : public FormWindow {
    Q_OBJECT
public:
    explicit frmMMXG(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void okClicked();

    QLineEdit *oldPasswordBox, *newPasswordBox, *confirmPasswordBox;
    QPushButton *OKButton, *CancelButton;
};
