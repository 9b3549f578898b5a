#pragma once
// 拆换电表清单: the meters that left the register (retired after removal,
// or replaced), in the order of their change. Retired meters carry no date
// of change and come first.
#include "RegisterListForm.h"

class frmCHDBQD : public RegisterListForm {
    Q_OBJECT
public:
    explicit frmCHDBQD(QWidget* parent = nullptr);
};
