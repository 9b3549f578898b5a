#pragma once
// The receipts handed over at the counter, 贴费收款收据 (frmTFSJ) and
// 预交费收款收据 (frmYJFSJ): a sheet of 9600×6900 twips and the buttons
// 预揽, 打印, 帮助 and 关闭.
#include "ReportForm.h"

class CounterReceipt : public ReceiptForm {
    Q_OBJECT
public:
    CounterReceipt(const QString& name, const QString& caption, const QString& layoutPath, QWidget* parent = nullptr);

protected:
    // The window's size, for load().
    void sizeSheet();
};
