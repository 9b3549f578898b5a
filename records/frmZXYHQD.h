#pragma once
// 注销用户清单: the closed accounts, in the order they were closed.
#include "RegisterListForm.h"

class frmZXYHQD : public RegisterListForm {
    Q_OBJECT
public:
    explicit frmZXYHQD(QWidget* parent = nullptr);
};
