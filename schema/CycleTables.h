#pragma once
// Tables of the monthly cycle: the reading rows of the current period (the
// yearly history tables dbdf<yyyy> keep those of closed periods in the same
// form), the master meters' month rows and the plausibility log.
#include "Columns.h"

namespace schema {
using namespace Schema::Options;

// A reading row: one meter and segment of the current period, from its
// reading to its charges, invoice and payment.
struct Readings {
    TABLE(Readings, "yh_dbdf")
    COLUMN(meter, MeterNumber, "电表编号", Text, NotNull)
    COLUMN(customerName, QString, "用户名称", Text)
    COLUMN(address, QString, "用户地址", Text)
    COLUMN(districtMeter, QString, "台区电表编号", Text)
    COLUMN(multiplier, Decimal, "倍率", Decimal, Zero)
    COLUMN(previous, Decimal, "上期抄见", Decimal, Zero)
    COLUMN(current, Decimal, "本期抄见", Decimal, Zero)
    COLUMN(parentMark, QString, "是否子母表", Text)
    COLUMN(parent, QString, "母表编号", Text)
    COLUMN(powerFactorStandard, Decimal, "力率标准", Decimal, Zero)
    COLUMN(tariff, QString, "电价号", Text)
    COLUMN(splitMode, QString, "定比定量标志", Text)
    COLUMN(metering, QString, "计量方式", Text)
    COLUMN(chargeKind, QString, "计费类型", Text)
    COLUMN(prepaid, Decimal, "预交费余额", Decimal, Zero)
    COLUMN(meterType, QString, "电表类型", Text)
    COLUMN(segment, QString, "峰平谷", Text, EmptyText, NotNull)
    COLUMN(consumption, Decimal, "用电量", Decimal, Zero)
    COLUMN(adjustment, Decimal, "加减电量", Decimal, Zero)
    // The flat row's reduction by its peak and valley rows' totals, kept
    // apart from the operator's adjustment: 加减电量 holds the adjustment
    // less this reduction.
    COLUMN(reduction, Decimal, "峰谷扣减", Decimal, Zero)
    COLUMN(carried, Decimal, "换表电量", Decimal, Zero)
    COLUMN(loss, Decimal, "变损电量", Decimal, Zero)
    COLUMN(total, Decimal, "合计电量", Decimal, Zero)
    COLUMN(period, Period, "营业期", Text)
    COLUMN(area, QString, "自编号", Text)
    COLUMN(line, QString, "线路编号", Text)
    COLUMN(route, QString, "抄表序号", Text)
    COLUMN(state, int, "抄算标志", Integer, Zero)
    COLUMN(audited, int, "审核标志", Integer, Zero)
    COLUMN(auditor, QString, "审核员", Text)
    COLUMN(auditedOn, QString, "审核日期", Text, DefaultText(u"1900-01-01"))
    COLUMN(enteredBy, QString, "录入员", Text)
    COLUMN(enteredOn, QString, "录入日期", Text)
    COLUMN(reader, QString, "抄表员", Text)
    COLUMN(readOn, QString, "抄表日期", Text)
    COLUMN(energyCharge, Decimal, "本期电费", Decimal, Zero)
    COLUMN(lossCharge, Decimal, "变损电费", Decimal, Zero)
    COLUMN(maintenance, Decimal, "维管费", Decimal, Zero)
    COLUMN(powerFactorCharge, Decimal, "力率电费", Decimal, Zero)
    COLUMN(constructionSurcharge, Decimal, "电建加价费", Decimal, Zero)
    COLUMN(damSurcharge, Decimal, "三峡加价费", Decimal, Zero)
    COLUMN(actualFactor, Decimal, "实际因数", Decimal, Zero)
    COLUMN(basicCharge, Decimal, "基本电费", Decimal, Zero)
    COLUMN(charges, Decimal, "电费合计", Decimal, Zero)
    COLUMN(change, Decimal, "存零", Decimal, Zero)
    COLUMN(arrears, Decimal, "累计欠费", Decimal, Zero)
    COLUMN(paid, int, "记账标志", Integer, Zero)
    COLUMN(payment, QString, "付款方式", Text)
    COLUMN(cashier, QString, "收费员", Text)
    COLUMN(paidOn, QString, "收费日期", Text)
    COLUMN(invoicedBy, QString, "开票员", Text)
    COLUMN(invoicedOn, QString, "开票日期", Text)
    // The key serves one meter's rows and the meter-number ranges of a
    // district or a customer.
    static constexpr Schema::Key key{meter, segment};
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_dbdf_district", districtMeter}, // manual entry by district
                                               {"ix_yh_dbdf_route", route, meter},     // by reading route
                                               {"ix_yh_dbdf_order", area, route},      // the listing order
                                               {"ix_yh_dbdf_parent", parent}};         // a master meter's sub-meters
    // A row is written again at every step of the month (read, audited,
    // charged, invoiced, settled); no index holds what those steps change.
    // Each step writes a district's rows in one transaction, every row of a
    // page at once: half of each page is left for their new versions.
    static constexpr int fillPercent = 50;
};

// The month columns both master-meter tables share.
#define BRELLIN_MASTER_MONTH_COLUMNS                                                                                   \
    COLUMN(multiplier, Decimal, "倍率", Decimal, Zero)                                                                 \
    COLUMN(tariff, QString, "电价号", Text)                                                                            \
    COLUMN(powerFactor, Decimal, "功率因数", Decimal, Zero)                                                            \
    COLUMN(activePrevious, Decimal, "有功上期抄见", Decimal, Zero)                                                     \
    COLUMN(activeCurrent, Decimal, "有功本期抄见", Decimal, Zero)                                                      \
    COLUMN(reactivePrevious, Decimal, "无功上期抄见", Decimal, Zero)                                                   \
    COLUMN(reactiveCurrent, Decimal, "无功本期抄见", Decimal, Zero)                                                    \
    COLUMN(activeUsed, Decimal, "有功用电量", Decimal, Zero)                                                           \
    COLUMN(reactiveUsed, Decimal, "无功用电量", Decimal, Zero)                                                         \
    COLUMN(activeAdjustment, Decimal, "有功加减电量", Decimal, Zero)                                                   \
    COLUMN(reactiveAdjustment, Decimal, "无功加减电量", Decimal, Zero)                                                 \
    COLUMN(activeCarried, Decimal, "有功换表电量", Decimal, Zero)                                                      \
    COLUMN(reactiveCarried, Decimal, "无功换表电量", Decimal, Zero)

// A district total meter's month.
struct DistrictMonths {
    TABLE(DistrictMonths, "tq_db_ds")
    COLUMN(period, Period, "年月", Text, NotNull)
    COLUMN(meter, DistrictMeterNumber, "台区电表编号", Text, NotNull)
    COLUMN(meterName, QString, "台区电表名称", Text)
    COLUMN(price, Decimal, "电价", Decimal, Zero, Price)
    BRELLIN_MASTER_MONTH_COLUMNS
    COLUMN(activeLoss, Decimal, "有功变损", Decimal, Zero)
    COLUMN(reactiveLoss, Decimal, "无功变损", Decimal, Zero)
    COLUMN(totalEnergy, Decimal, "总电量", Decimal, Zero)
    static constexpr Schema::Key key{period, meter};
};

// A line meter's month.
struct LineMonths {
    TABLE(LineMonths, "xl_db_ds")
    COLUMN(period, Period, "年月", Text, NotNull)
    COLUMN(meter, LineMeterNumber, "线路电表编号", Text, NotNull)
    COLUMN(meterName, QString, "线路电表名称", Text)
    BRELLIN_MASTER_MONTH_COLUMNS
    static constexpr Schema::Key key{period, meter};
};

#undef BRELLIN_MASTER_MONTH_COLUMNS

// The plausibility log: at most one verdict per meter, segment and month.
struct PlausibilityLog {
    TABLE(PlausibilityLog, "hmd")
    COLUMN(meter, MeterNumber, "电表编号", Text, NotNull)
    COLUMN(customerName, QString, "用户名称", Text)
    COLUMN(thisMonth, Decimal, "本月电量", Decimal, Zero)
    COLUMN(lastMonth, Decimal, "上月电量", Decimal, Zero)
    COLUMN(lastYear, Decimal, "上年同期电量", Decimal, Zero)
    COLUMN(operatorName, QString, "操作员", Text)
    COLUMN(date, QString, "日期", Text, NotNull)
    COLUMN(segment, QString, "峰平谷", Text, EmptyText, NotNull)
    COLUMN(verdict, QString, "结论", Text)
    static constexpr Schema::Key key{meter, segment, date};
};

}
