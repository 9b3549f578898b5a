#pragma once
// 预交费收款收据: the receipt of one prepayment, opened by the prepayment
// entry once the payment is stored. The receipt number was taken with the
// payment; previewing and printing never change it.
#include "Decimal.h"
#include "Keys.h"
#include "CounterReceipt.h"

struct PrepaymentReceiptData {
    CustomerNumber customer; // 用户编号
    QString name;     // 用户名称
    Decimal amount;
    QString means;    // 现金 / 支票
    qint64 number = 0;
};

class frmYJFSJ : public CounterReceipt {
    Q_OBJECT
public:
    explicit frmYJFSJ(const PrepaymentReceiptData& data, QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void FillPrepaymentReceipt();
    PrepaymentReceiptData m_data;
};
