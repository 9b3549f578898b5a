#pragma once
// 贴费收款收据: the receipt for the connection fees and deposits of one
// service application, filled from the application window's record as shown
// (saved or not), previewed and printed.
#include "Decimal.h"
#include "CounterReceipt.h"

struct FeeReceiptData {
    QString applicantName;
    Decimal fees[5]; // 配电贴费, 供电贴费, 补充贴费, 电表保证金, 电费保证金
    Decimal total;   // 贴费合计
};

class frmTFSJ : public CounterReceipt {
    Q_OBJECT
public:
    explicit frmTFSJ(const FeeReceiptData& data, QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void FillFeeReceipt();
    FeeReceiptData m_data;
};
