#pragma once
// 注销用户清单: the closed accounts, in the order they were closed, on A3
// landscape.
#include "ReportForm.h"

class frmZXYHQD : public ReportForm {
    Q_OBJECT
public:
    explicit frmZXYHQD(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void FillClosedAccountList();
};
