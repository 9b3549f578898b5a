#pragma once
// Tables of prepayment: the journal of the payments taken at the counter.
#include "Columns.h"

namespace schema {
using namespace Schema::Options;

// One row per payment, only ever inserted; the daily takings add up 本次交费
// by 交款方式 for each 收费员 and 交费日期. 收据编号 is the receipt number
// taken with the payment.
struct PrepaymentJournal {
    TABLE(PrepaymentJournal, "yh_yjfrj")
    COLUMN(customer, CustomerNumber, "用户编号", Text)
    COLUMN(customerName, QString, "用户名称", Text)
    COLUMN(amount, Decimal, "本次交费", Decimal, Zero)
    COLUMN(balance, Decimal, "预交费余额", Decimal, Zero)
    COLUMN(payment, QString, "交款方式", Text)
    COLUMN(paidOn, QString, "交费日期", Text)
    COLUMN(cashier, QString, "收费员", Text)
    COLUMN(receipt, qint64, "收据编号", Integer)
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_yjfrj_day", cashier, paidOn}, {"ix_yh_yjfrj_customer", customer}};
};

}
