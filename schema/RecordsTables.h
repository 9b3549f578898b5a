#pragma once
// Customers and meters: the customer and meter registers, the split items of
// a meter, the two small dictionaries of the customer record, the archives
// of closed accounts and of meters that left the register, and the service
// applications.
//
// The archives repeat the register's columns in the same order and add their
// own columns behind them; a number can stand in an archive more than once
// (a meter replaced twice), so each archive row has a key of its own at the
// very end.
#include "Columns.h"

namespace schema {
using namespace Schema::Options;

struct Customers {
    TABLE(Customers, "yh_jbxx_yh")
    COLUMN(number, CustomerNumber, "用户编号", Text, NotNull)
    COLUMN(name, QString, "用户名称", Text, Name)
    COLUMN(district, DistrictCode, "台区编号", Text)
    COLUMN(legalPerson, QString, "法人代表", Text)
    COLUMN(area, QString, "自编号", Text)
    COLUMN(address, QString, "联系地址", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(bank, QString, "开户银行", Text)
    COLUMN(account, QString, "银行账号", Text)
    COLUMN(route, QString, "抄表序号", Text)
    COLUMN(prepaid, Decimal, "预交费余额", Decimal, Zero)
    COLUMN(taxNumber, QString, "税号", Text)
    COLUMN(lossShare, Decimal, "变损比例", Decimal, Share)
    COLUMN(capacity, Decimal, "用户容量", Decimal, Quantity)
    COLUMN(readOn, QString, "抄表日期", Text)
    COLUMN(lossSharing, QString, "变损分摊", Text)
    COLUMN(levy, QString, "开征方式", Text)
    COLUMN(districtMeter, DistrictMeterNumber, "台区电表编号", Text)
    COLUMN(industry, QString, "行业类型", Text)
    COLUMN(charging, QString, "计费方式", Text)
    COLUMN(powerFactorStandard, Decimal, "力率标准", Decimal, Share)
    COLUMN(metering, QString, "计量方式", Text)
    COLUMN(voltage, QString, "供电电压", Text)
    COLUMN(kind, QString, "用户性质", Text)
    COLUMN(loadClass, QString, "负荷等级", Text)
    COLUMN(arrears, Decimal, "欠费", Decimal, Zero)
    COLUMN(openedOn, QString, "开户日期", Text)
    // Customers and meters are found by number (the key): a district's
    // customers and a customer's meters by a range on the number.
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_jbxx_yh_area", area}}; // customers of an area
};

// Closed accounts.
struct ClosedCustomers : Customers {
    TABLE_FROM(ClosedCustomers, Customers, "yh_xh_yh")
    COLUMN(closedOn, QString, "销户日期", Text)
    COLUMN(reason, QString, "销户原因", Text)
    COLUMN(handledBy, QString, "经办人", Text)
    COLUMN(record, int, "记录号", Identity)
    static constexpr bool takenColumnsNullable = true;
    static constexpr Schema::Key key{record};
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_xh_yh_number", number}}; // numbering looks here too
};

// Numbers that left the register without an archive row of their own (a
// customer moved to another district and its meters): numbering looks here
// too, so that no number is given twice.
struct RetiredNumbers {
    TABLE(RetiredNumbers, "yh_yybh")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(newNumber, QString, "新编号", Text)
    COLUMN(retiredOn, QString, "停用日期", Text)
    static constexpr Schema::Key key{number};
};

struct Meters {
    TABLE(Meters, "yh_jbxx_db")
    COLUMN(number, MeterNumber, "电表编号", Text, NotNull)
    COLUMN(kind, QString, "电表类型", Text)
    COLUMN(model, QString, "型号", Text)
    COLUMN(state, QString, "电表状态", Text)
    COLUMN(tariff, QString, "电价号", Text)
    COLUMN(parentFlag, QString, "子母表标志", Text)
    COLUMN(parent, QString, "母表编号", Text)
    COLUMN(ctRatio, QString, "CT变比", Text)
    COLUMN(ctRatioValue, Decimal, "CT变比值", Decimal, Quantity)
    COLUMN(ptRatio, QString, "PT变比", Text)
    COLUMN(ptRatioValue, Decimal, "PT变比值", Decimal, Quantity)
    COLUMN(multiplier, Decimal, "倍率", Decimal, Multiplier, Required)
    COLUMN(digits, int, "位数", Integer, Quantity)
    COLUMN(start, Decimal, "电表初值", Decimal, Reading, Required)
    COLUMN(peakStart, Decimal, "峰表初值", Decimal, Reading)
    COLUMN(valleyStart, Decimal, "谷表初值", Decimal, Reading)
    COLUMN(timeOfUse, int, "是否峰谷表", Integer, Zero)
    COLUMN(highHead, int, "是否高扬程", Integer, Zero)
    COLUMN(head, Decimal, "扬程高度", Decimal, Quantity)
    COLUMN(cycle, QString, "抄算周期", Text)
    COLUMN(maker, QString, "生产厂家", Text)
    COLUMN(serialNumber, QString, "出厂编号", Text)
    COLUMN(plate, QString, "电表铭牌号", Text)
    COLUMN(maximum, Decimal, "最大用电量", Decimal, Quantity)
    COLUMN(boundary, QString, "产权分界点", Text)
    COLUMN(installedOn, QString, "装表日期", Text)
    COLUMN(checkedOn, QString, "校验日期", Text)
    COLUMN(splitMode, QString, "定比定量标志", Text)
    COLUMN(removed, QString, "拆表标志", Text)
    COLUMN(use, int, "用电性质", Integer, Zero)
    COLUMN(arrears, Decimal, "欠费", Decimal, Zero)
    COLUMN(change, Decimal, "存零", Decimal, Zero)
    COLUMN(readOn, QString, "抄表日期", Text)
    COLUMN(consumption, Decimal, "用电量", Decimal)
    COLUMN(peakConsumption, Decimal, "峰用电量", Decimal)
    COLUMN(valleyConsumption, Decimal, "谷用电量", Decimal)
    COLUMN(end, Decimal, "电表终值", Decimal)
    COLUMN(peakEnd, Decimal, "峰表终值", Decimal)
    COLUMN(valleyEnd, Decimal, "谷表终值", Decimal)
    // The month's carried energy a move took off the customer's reading
    // rows (their 换表电量, and what a reading gave before the meter was
    // replaced), by register as 用电量 … 谷用电量: apart from what removals
    // and replacements leave, so that the rows seeded next for the meter (a
    // re-initialisation of the new number, or else the next period) bill it
    // as 换表电量 and nothing of it twice.
    COLUMN(movedCarry, Decimal, "移户电量", Decimal, Zero)
    COLUMN(peakMovedCarry, Decimal, "峰移户电量", Decimal, Zero)
    COLUMN(valleyMovedCarry, Decimal, "谷移户电量", Decimal, Zero)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_jbxx_db_parent_flag", parentFlag}, // the master meters
                                               {"ix_yh_jbxx_db_parent", parent}};         // a master's sub-meters
    // The month's start writes every meter's figures in one statement, and
    // a district's readings write its meters' start readings in one
    // transaction: half of each page is left for their new versions, so
    // that they stay on their page and no index is written again.
    static constexpr int fillPercent = 50;
};

// Meters that left the register.
struct RemovedMeters : Meters {
    TABLE_FROM(RemovedMeters, Meters, "yh_xh_db")
    COLUMN(removedOn, QString, "拆换日期", Text)
    COLUMN(reason, QString, "拆换原因", Text)
    COLUMN(removedBy, QString, "拆换人", Text)
    COLUMN(record, int, "记录号", Identity)
    static constexpr bool takenColumnsNullable = true;
    static constexpr Schema::Key key{record};
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_xh_db_number", number}};
};

// Split items; the grid and the bill calculation address their first four
// columns by position.
struct SplitItems {
    TABLE(SplitItems, "yh_jbxx_dbi")
    COLUMN(number, QString, "定比编号", Text, NotNull)
    COLUMN(price, Decimal, "电价", Decimal, Price)
    COLUMN(tariff, QString, "电价号", Text)
    COLUMN(ratio, Decimal, "定比值", Decimal, Share)
    static constexpr Schema::Key key{number};
};

// The allowance tier rows share one 定量编号 ("优待1", "优待2"), one row per
// tier, so the rows carry a key of their own behind the four.
struct QuantityItems {
    TABLE(QuantityItems, "yh_jbxx_dl")
    COLUMN(number, QString, "定量编号", Text)
    COLUMN(price, Decimal, "电价", Decimal, Price)
    COLUMN(tariff, QString, "电价号", Text)
    COLUMN(energy, Decimal, "电量", Decimal, Quantity)
    COLUMN(record, int, "记录号", Identity)
    static constexpr Schema::Key key{record};
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_jbxx_dl_key", number}}; // a meter's items, the tiers
};

struct IndustryKinds {
    TABLE(IndustryKinds, "zd_hyfl")
    COLUMN(code, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "行业分类名称", Text, Name)
    static constexpr Schema::Key key{code};
    static constexpr Schema::ColumnList rowColumns{code, name};
    static QList<QVariantList> rows();
};

struct CustomerKinds {
    TABLE(CustomerKinds, "zd_yhxz")
    COLUMN(code, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "用户性质", Text, Name)
    static constexpr Schema::Key key{code};
    static constexpr Schema::ColumnList rowColumns{code, name};
    static QList<QVariantList> rows();
};

// Service applications. 用户编号 stays the empty text until a customer is
// created from the application; the pending list compares it with ''.
struct Applications {
    TABLE(Applications, "yk_yhsq")
    COLUMN(number, QString, "申请编号", Text, NotNull)
    COLUMN(name, QString, "用户名称", Text, Name)
    COLUMN(contact, QString, "联系人", Text)
    COLUMN(address, QString, "用户地址", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(kind, QString, "申请类型", Text)
    COLUMN(purpose, QString, "电力用途", Text)
    COLUMN(lighting, Decimal, "申请照明", Decimal, Quantity)
    COLUMN(power, Decimal, "申请动力", Decimal, Quantity)
    COLUMN(hours, QString, "用电时间", Text)
    COLUMN(requirements, QString, "技术要求", Text)
    COLUMN(industry, QString, "行业代码", Text)
    COLUMN(appliedOn, QString, "申请日期", Text)
    COLUMN(surveyor, QString, "勘察人", Text)
    COLUMN(surveyedOn, QString, "勘察日期", Text)
    COLUMN(surveyResult, QString, "勘察结果", Text)
    COLUMN(surveyOpinion, QString, "勘察意见", Text)
    COLUMN(receipt, QString, "收据编号", Text)
    COLUMN(distributionFee, Decimal, "配电贴费", Decimal, Amount)
    COLUMN(supplyFee, Decimal, "供电贴费", Decimal, Amount)
    COLUMN(extraFee, Decimal, "补充贴费", Decimal, Amount)
    COLUMN(meterDeposit, Decimal, "电表保证金", Decimal, Amount)
    COLUMN(billDeposit, Decimal, "电费保证金", Decimal, Amount)
    COLUMN(feesTotal, Decimal, "贴费合计", Decimal, Amount)
    COLUMN(paidOn, QString, "收款日期", Text)
    COLUMN(metering, QString, "计量方式", Text)
    COLUMN(powerFactorStandard, Decimal, "力率标准", Decimal, Share)
    COLUMN(charging, QString, "计费方式", Text)
    COLUMN(collecting, QString, "收费方式", Text)
    COLUMN(grantedPower, Decimal, "核准动力", Decimal, Quantity)
    COLUMN(grantedLighting, Decimal, "核准照明", Decimal, Quantity)
    COLUMN(voltage, QString, "供电电压", Text)
    COLUMN(protection, QString, "进线保护", Text)
    COLUMN(meteringPoint, QString, "计量点", Text)
    COLUMN(loadClass, QString, "负荷等级", Text)
    COLUMN(dedicatedLine, QString, "是否专线", Text)
    COLUMN(readOn, QString, "抄表日期", Text)
    COLUMN(customer, CustomerNumber, "用户编号", Text, DefaultText(u""), NotNull)
    static constexpr Schema::Key key{number};
    // The pending list, the application of a customer.
    static constexpr Schema::IndexOn indexes[]{{"ix_yk_yhsq_customer", customer}};
};

}
