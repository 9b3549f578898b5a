#pragma once
// The bill lines of the current period (yh_dbfp; the yearly copies dbfp<yyyy>
// and the voided lines have its form). Every column has a default, so that a
// column nobody wrote reads as empty text or 0. The charge items stand in
// seven slots of four columns.
#include "Columns.h"
#include <array>

namespace schema {
using namespace Schema::Options;

struct BillLines {
    TABLE(BillLines, "yh_dbfp")
    COLUMN(meter, MeterNumber, "电表编号", Text, EmptyText)
    COLUMN(customerName, QString, "用户名称", Text, EmptyText)
    COLUMN(address, QString, "用户地址", Text, EmptyText)
    COLUMN(previous, Decimal, "上期抄见", Decimal, Zero)
    COLUMN(current, Decimal, "本期抄见", Decimal, Zero)
    COLUMN(difference, Decimal, "差数", Decimal, Zero)
    COLUMN(multiplier, Decimal, "倍率", Decimal, Zero)
    COLUMN(adjustment, Decimal, "加减电量", Decimal, Zero)
    COLUMN(energy, Decimal, "合计电量", Decimal, Zero)
    COLUMN(item1, QString, "项目1", Text, EmptyText)
    COLUMN(quantity1, Decimal, "电量1", Decimal, Zero)
    COLUMN(price1, Decimal, "单价1", Decimal, Zero)
    COLUMN(amount1, Decimal, "金额1", Decimal, Zero)
    COLUMN(item2, QString, "项目2", Text, EmptyText)
    COLUMN(quantity2, Decimal, "电量2", Decimal, Zero)
    COLUMN(price2, Decimal, "单价2", Decimal, Zero)
    COLUMN(amount2, Decimal, "金额2", Decimal, Zero)
    COLUMN(item3, QString, "项目3", Text, EmptyText)
    COLUMN(quantity3, Decimal, "电量3", Decimal, Zero)
    COLUMN(price3, Decimal, "单价3", Decimal, Zero)
    COLUMN(amount3, Decimal, "金额3", Decimal, Zero)
    COLUMN(item4, QString, "项目4", Text, EmptyText)
    COLUMN(quantity4, Decimal, "电量4", Decimal, Zero)
    COLUMN(price4, Decimal, "单价4", Decimal, Zero)
    COLUMN(amount4, Decimal, "金额4", Decimal, Zero)
    COLUMN(item5, QString, "项目5", Text, EmptyText)
    COLUMN(quantity5, Decimal, "电量5", Decimal, Zero)
    COLUMN(price5, Decimal, "单价5", Decimal, Zero)
    COLUMN(amount5, Decimal, "金额5", Decimal, Zero)
    COLUMN(item6, QString, "项目6", Text, EmptyText)
    COLUMN(quantity6, Decimal, "电量6", Decimal, Zero)
    COLUMN(price6, Decimal, "单价6", Decimal, Zero)
    COLUMN(amount6, Decimal, "金额6", Decimal, Zero)
    COLUMN(item7, QString, "项目7", Text, EmptyText)
    COLUMN(quantity7, Decimal, "电量7", Decimal, Zero)
    COLUMN(price7, Decimal, "单价7", Decimal, Zero)
    COLUMN(amount7, Decimal, "金额7", Decimal, Zero)
    COLUMN(reader, QString, "抄表员", Text, EmptyText)
    COLUMN(cashier, QString, "收费员", Text, EmptyText)
    COLUMN(period, Period, "营业期", Text, EmptyText)
    COLUMN(segment, QString, "峰平谷", Text, EmptyText)
    COLUMN(state, int, "抄算标志", Integer, Zero)
    COLUMN(fromDate, QString, "起始日期", Text, EmptyText)
    COLUMN(toDate, QString, "截止日期", Text, EmptyText)
    COLUMN(arrears, Decimal, "累计欠费", Decimal, Zero)
    COLUMN(total, Decimal, "合计金额", Decimal, Zero)
    COLUMN(monthArrears, Decimal, "本月欠费", Decimal, Zero)
    COLUMN(capitals, QString, "大写", Text, EmptyText)
    COLUMN(bank, QString, "开户行", Text, EmptyText)
    COLUMN(account, QString, "账号", Text, EmptyText)
    COLUMN(invoice, QString, "发票编号", Text, EmptyText)
    COLUMN(paid, int, "记账标志", Integer, Zero)
    COLUMN(payment, QString, "付款方式", Text, EmptyText)
    COLUMN(paidOn, QString, "收费日期", Text, EmptyText)
    COLUMN(voided, int, "作废标志", Integer, Zero)
    COLUMN(lateFee, Decimal, "滞纳金", Decimal, Zero)
    // The meter's carried small change that this line's total took in; one
    // line of a meter takes it, so it is added once per meter.
    COLUMN(changeTaken, Decimal, "所用存零", Decimal, Zero)
    // The unit price of the line's statistical tariff type, by which the fee
    // summaries assign the line's total to a type.
    COLUMN(typePrice, Decimal, "电价a", Decimal, Zero)

    // The seven charge slots, slot k at [k].
    static constexpr std::array<const Schema::ColumnOf<QString>*, 7> items{&item1, &item2, &item3, &item4,
                                                                          &item5, &item6, &item7};
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 7> quantities{
        &quantity1, &quantity2, &quantity3, &quantity4, &quantity5, &quantity6, &quantity7};
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 7> prices{&price1, &price2, &price3, &price4,
                                                                           &price5, &price6, &price7};
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 7> amounts{&amount1, &amount2, &amount3, &amount4,
                                                                            &amount5, &amount6, &amount7};

    // One line per period, meter and segment, also when two workstations
    // calculate the same meter at once.
    static constexpr Schema::IndexOn indexes[]{Schema::IndexOn{"ix_yh_dbfp_key", meter, segment, period}.unique(),
                                               {"ix_yh_dbfp_invoice", invoice}}; // no number is issued twice
    static constexpr int fillPercent = 80; // a line is marked and numbered after it is written
};

}
