#pragma once
// 操作日志: the operation log as a printable report, one row per opening of
// a menu window, in the order they were written.
#include "ReportForm.h"

class frmczrz : public ReportForm {
    Q_OBJECT
public:
    explicit frmczrz(QWidget* parent = nullptr);

protected:
    void load() override;
};
