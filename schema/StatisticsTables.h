#pragma once
// Tables of the statistics build and the loss and fee reports: the three
// statistics tables the monthly build fills, the working tables of the
// classified report and the fee summaries, and their two small lists.
//
// Amounts, energies and rates are Decimal columns (exact). The working
// tables carry a 序号 after their shown columns, so that they read back in
// the order their build wrote them.
#include "Columns.h"
#include <array>

namespace schema {
using namespace Schema::Options;

// Line loss per district and period; the column order is the report's.
// The rates are fractions, stored empty where there is no divisor.
struct DistrictLosses {
    TABLE(DistrictLosses, "tj_tqxsb")
    COLUMN(district, DistrictCode, "台区编号", Text, NotNull)
    COLUMN(supplied, Decimal, "供电量", Decimal, Zero)
    COLUMN(sold, Decimal, "售电量", Decimal, Zero)
    COLUMN(loss, Decimal, "变损", Decimal, Zero)
    COLUMN(lost, Decimal, "损失电量", Decimal, Zero)
    COLUMN(lineRate, Decimal, "线损", Decimal, Zero)
    COLUMN(lineAndLossRate, Decimal, "线变损", Decimal, Zero)
    COLUMN(period, Period, "日期", Text, NotNull)
    static constexpr Schema::Key key{period, district};
};

// Sales by class per district and period, with the total meter's energy.
struct DistrictSales {
    TABLE(DistrictSales, "tj_dldftjb")
    COLUMN(period, Period, "日期", Text, NotNull)
    COLUMN(district, DistrictCode, "台区编号", Text, NotNull)
    COLUMN(kind, QString, "变压器类型", Text)
    COLUMN(customers, int, "户数", Integer, Zero)
    COLUMN(irrigationEnergy, Decimal, "电量农灌", Decimal, Zero)
    COLUMN(irrigationAmount, Decimal, "金额农灌", Decimal, Zero)
    COLUMN(farmingEnergy, Decimal, "电量农业", Decimal, Zero)
    COLUMN(farmingAmount, Decimal, "金额农业", Decimal, Zero)
    COLUMN(commerceEnergy, Decimal, "电量商业", Decimal, Zero)
    COLUMN(commerceAmount, Decimal, "金额商业", Decimal, Zero)
    COLUMN(industryEnergy, Decimal, "电量工业", Decimal, Zero)
    COLUMN(industryAmount, Decimal, "金额工业", Decimal, Zero)
    COLUMN(lightingEnergy, Decimal, "电量照明", Decimal, Zero)
    COLUMN(lightingAmount, Decimal, "金额照明", Decimal, Zero)
    COLUMN(otherLightingEnergy, Decimal, "电量非照明", Decimal, Zero)
    COLUMN(otherLightingAmount, Decimal, "金额非照明", Decimal, Zero)
    COLUMN(energy, Decimal, "电量合计", Decimal, Zero)
    COLUMN(amount, Decimal, "电费合计", Decimal, Zero)
    COLUMN(metered, Decimal, "总表电量", Decimal, Zero)
    // The six classes' energy and amount, in column order (农灌, 农业, 商业,
    // 工业, 照明, 非照明).
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 6> classEnergy{
        &irrigationEnergy, &farmingEnergy, &commerceEnergy, &industryEnergy, &lightingEnergy, &otherLightingEnergy};
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 6> classAmount{
        &irrigationAmount, &farmingAmount, &commerceAmount, &industryAmount, &lightingAmount, &otherLightingAmount};
    static constexpr Schema::Key key{period, district};
    static constexpr Schema::IndexOn indexes[]{{"ix_tj_dldftjb_type", period, kind}};
};

// Peak and valley energy and amounts per customer of the period built last:
// per class (farming, industry, other lighting, commerce) and time slot
// (valley, peak, flat) the energy and the amount.
struct PeakValley {
    TABLE(PeakValley, "tj_fgdjtj")
    COLUMN(customer, QString, "用户", Text, NotNull)
    COLUMN(farmingValleyEnergy, Decimal, "电量农业低谷", Decimal, Zero)
    COLUMN(farmingValleyAmount, Decimal, "金额农业低谷", Decimal, Zero)
    COLUMN(farmingPeakEnergy, Decimal, "电量农业高峰", Decimal, Zero)
    COLUMN(farmingPeakAmount, Decimal, "金额农业高峰", Decimal, Zero)
    COLUMN(farmingFlatEnergy, Decimal, "电量农业正常", Decimal, Zero)
    COLUMN(farmingFlatAmount, Decimal, "金额农业正常", Decimal, Zero)
    COLUMN(industryValleyEnergy, Decimal, "电量工业低谷", Decimal, Zero)
    COLUMN(industryValleyAmount, Decimal, "金额工业低谷", Decimal, Zero)
    COLUMN(industryPeakEnergy, Decimal, "电量工业高峰", Decimal, Zero)
    COLUMN(industryPeakAmount, Decimal, "金额工业高峰", Decimal, Zero)
    COLUMN(industryFlatEnergy, Decimal, "电量工业正常", Decimal, Zero)
    COLUMN(industryFlatAmount, Decimal, "金额工业正常", Decimal, Zero)
    COLUMN(otherLightingValleyEnergy, Decimal, "电量非居民照明低谷", Decimal, Zero)
    COLUMN(otherLightingValleyAmount, Decimal, "金额非居民照明低谷", Decimal, Zero)
    COLUMN(otherLightingPeakEnergy, Decimal, "电量非居民照明高峰", Decimal, Zero)
    COLUMN(otherLightingPeakAmount, Decimal, "金额非居民照明高峰", Decimal, Zero)
    COLUMN(otherLightingFlatEnergy, Decimal, "电量非居民照明正常", Decimal, Zero)
    COLUMN(otherLightingFlatAmount, Decimal, "金额非居民照明正常", Decimal, Zero)
    COLUMN(commerceValleyEnergy, Decimal, "电量商业低谷", Decimal, Zero)
    COLUMN(commerceValleyAmount, Decimal, "金额商业低谷", Decimal, Zero)
    COLUMN(commercePeakEnergy, Decimal, "电量商业高峰", Decimal, Zero)
    COLUMN(commercePeakAmount, Decimal, "金额商业高峰", Decimal, Zero)
    COLUMN(commerceFlatEnergy, Decimal, "电量商业正常", Decimal, Zero)
    COLUMN(commerceFlatAmount, Decimal, "金额商业正常", Decimal, Zero)
    COLUMN(energy, Decimal, "电量合计", Decimal, Zero)
    COLUMN(amount, Decimal, "电费合计", Decimal, Zero)
    COLUMN(powerFactor, Decimal, "力率", Decimal, Zero)
    COLUMN(period, Period, "日期", Text)
    // The 24 class and slot columns in column order: class k, slot s (valley,
    // peak, flat), energy at [6k + 2s], amount after it.
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 24> classSlots{
        &farmingValleyEnergy,       &farmingValleyAmount,       &farmingPeakEnergy,       &farmingPeakAmount,
        &farmingFlatEnergy,         &farmingFlatAmount,         &industryValleyEnergy,    &industryValleyAmount,
        &industryPeakEnergy,        &industryPeakAmount,        &industryFlatEnergy,      &industryFlatAmount,
        &otherLightingValleyEnergy, &otherLightingValleyAmount, &otherLightingPeakEnergy, &otherLightingPeakAmount,
        &otherLightingFlatEnergy,   &otherLightingFlatAmount,   &commerceValleyEnergy,    &commerceValleyAmount,
        &commercePeakEnergy,        &commercePeakAmount,        &commerceFlatEnergy,      &commerceFlatAmount};
    static constexpr Schema::Key key{customer};
};

// The classified quantity and fee report of one level, rebuilt each time.
// The shown columns may be empty (a line without its supply row); the level
// stands right after them, the build order last.
struct ClassifiedRows {
    TABLE(ClassifiedRows, "tj_dldf")
    COLUMN(term, QString, "日期", Text)
    COLUMN(lineName, QString, "线路名称", Text)
    COLUMN(supplied, Decimal, "供电量", Decimal)
    COLUMN(residential, Decimal, "居民照明d", Decimal)
    COLUMN(otherLighting, Decimal, "非居照明d", Decimal)
    COLUMN(nonIndustrial, Decimal, "非普工业d", Decimal)
    COLUMN(industry, Decimal, "工业用电d", Decimal)
    COLUMN(commerce, Decimal, "商业用电d", Decimal)
    COLUMN(farming, Decimal, "农业生产d", Decimal)
    COLUMN(irrigationBelow50, Decimal, "农业灌溉d1", Decimal)
    COLUMN(irrigation50To100, Decimal, "农业灌溉d2", Decimal)
    COLUMN(irrigationAbove100, Decimal, "农业灌溉d3", Decimal)
    COLUMN(sold, Decimal, "售电量合计", Decimal)
    COLUMN(lossRate, Decimal, "线损率", Decimal)
    COLUMN(energyCharges, Decimal, "本期电费", Decimal)
    COLUMN(lossCharges, Decimal, "变损电费", Decimal)
    COLUMN(charges, Decimal, "合计电费", Decimal)
    COLUMN(averagePrice, Decimal, "平均单价", Decimal)
    COLUMN(level, QString, "电压等级", Text)
    COLUMN(order, int, "序号", Integer, Zero)
    // The sixteen figures, in column order.
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, 16> figures{
        &supplied,          &residential,        &otherLighting, &nonIndustrial, &industry,    &commerce,
        &farming,           &irrigationBelow50,  &irrigation50To100, &irrigationAbove100, &sold, &lossRate,
        &energyCharges,     &lossCharges,        &charges,       &averagePrice};
};

// The voltage levels the classified report is built for.
struct VoltageLevels {
    TABLE(VoltageLevels, "zd_dydj")
    COLUMN(code, QString, "编号", Text, NotNull)
    COLUMN(level, QString, "电压等级", Text)
    static constexpr Schema::Key key{code};
    static constexpr Schema::ColumnList rowColumns{code, level};
    static QList<QVariantList> rows();
};

// Statistical tariff types of the fee summaries, entered by the office.
struct StatisticalTariffs {
    TABLE(StatisticalTariffs, "zd_tjdjlx")
    COLUMN(code, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "电价名称", Text)
    COLUMN(price, Decimal, "电价", Decimal)
    static constexpr Schema::Key key{code};
};

// The form of the receivable and collected fee summaries, rebuilt by every build.
struct FeeSummaryRows {
    COLUMNS(FeeSummaryRows)
    COLUMN(kind, QString, "类别", Text)
    COLUMN(price, Decimal, "单价", Decimal)
    COLUMN(energy, Decimal, "电度", Decimal, Zero)
    COLUMN(charges, Decimal, "电费", Decimal, Zero)
    COLUMN(lossCharges, Decimal, "变损电费", Decimal, Zero)
    COLUMN(total, Decimal, "电费合计", Decimal, Zero)
    COLUMN(order, int, "序号", Integer, Zero)
};
struct ReceivableFees : FeeSummaryRows {
    TABLE_FROM(ReceivableFees, FeeSummaryRows, "tj_ysdfhz")
};
struct CollectedFees : FeeSummaryRows {
    TABLE_FROM(CollectedFees, FeeSummaryRows, "tj_ssdfhz")
};

}
