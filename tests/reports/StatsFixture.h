/*
 * Fills a test database with small offices whose sums can be worked out by hand. The scenarios
 * districts(), oneDistrict() and lines() each call office() first and then add their own rows, so
 * a test picks one of them; two together would insert the office rows twice. feeFixture() adds
 * price types and bills without calling office(), so it can go on top of a scenario. Numbers nest
 * by prefix: customer 010010001 lies in district 01001 and has the meter 01001000101. Total meter
 * readings go through the program's own save, while customer and line readings are inserted as
 * finished rows.
 */
#pragma once
// A small office for the statistics tests: one period, districts of office
// 01 (and one of office 02), their total meters, customers and reading rows.
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "ReadingLogic.h"

namespace StatsFixture {

// Written alike to the office row, the total meters' month rows and the line meter rows, so that a
// test asking for this period meets all three.
inline const QString kPeriod = QStringLiteral("200309");

inline void office()
{
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"01", "Pellarin供电所", kPeriod});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关营业站"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "河西营业站"});
}

// A district's total meter read as the office reads it: the meter and its
// month row standing at `previous`, then `reading` and `adjustment` saved
// through the master-meter save (multiplier 1).
inline void readTotalMeter(const QString& meter, int previous, int reading, int adjustment = 0)
{
    // Both rows carry the same previous reading and must stand before the save, which is told the
    // meter only by its number and the period.
    insertRow("zd_tq_db", {"台区电表编号", "有功初值", "倍率"}, {meter, previous, 1});
    insertRow("tq_db_ds", {"年月", "台区电表编号", "倍率", "有功上期抄见"}, {kPeriod, meter, 1, previous});
    Cycle::SaveMasterMeterReading(Db::connection(), Period::fromText(kPeriod), DistrictMeterNumber::fromStored(meter),
                                  {Decimal(previous), Decimal()}, Decimal(reading), Decimal(), Decimal(adjustment),
                                  Decimal(), {});
}

// District 01001 (农建): total meter 1000 kWh; a lighting meter and a
// time-of-use industry meter. District 01002 (农改): read 1000 → 1500 with
// +20, one irrigation meter. District 01003 (农建): total meter not read.
inline void districts()
{
    office();
    // 02001 gets no meter, customer or reading, and its code begins with 02, so a report on office
    // 01 has a district to leave out.
    for (const QVariantList& d : QList<QVariantList>{{"01001", "一号台区", "04"},
                                                     {"01002", "二号台区", "01"},
                                                     {"01003", "三号台区", "04"},
                                                     {"02001", "河西台区", "04"}})
        insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, d);
    readTotalMeter("010011", 0, 1000);
    readTotalMeter("010021", 1000, 1500, 20);
    for (const QVariantList& c : QList<QVariantList>{{"010010001", "张三", "01001"},
                                                     {"010010002", "红星厂", "01001"},
                                                     {"010020001", "王五", "01002"},
                                                     {"010030001", "赵六", "01003"}})
        insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, c);
    const QStringList cols{"电表编号", "电价号", "峰平谷", "合计电量", "变损电量", "电费合计", "力率电费"};
    // Sold in 01001: 800 + 60 + 30 + 20 = 910 kWh, with 10 more in 变损电量, against 1000 on the total
    // meter.
    insertRow("yh_dbdf", cols, {"01001000101", "21", "", 800, 10, 400, 0});
    // One meter in three rows, one per time slot, 110 kWh together. Counting rows instead of
    // meters would make three of it.
    insertRow("yh_dbdf", cols, {"01001000201", "25", "平", 60, 0, 30, 2});
    insertRow("yh_dbdf", cols, {"01001000201", "25", "峰", 30, 0, 20, 0});
    insertRow("yh_dbdf", cols, {"01001000201", "25", "谷", 20, 0, 5, 0});
    insertRow("yh_dbdf", cols, {"01002000101", "27", "", 450, 0, 90, 0});
    insertRow("yh_dbdf", cols, {"01003000101", "21", "", 50, 0, 25, 0});
}

// One district (农建) whose total meter went 1000 → 1500 with `adjustment`
// and whose one lighting customer took 400 kWh.
inline void oneDistrict(int adjustment)
{
    office();
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "二号台区", "04"});
    // The total meter rises by 500 and 400 are sold, which leaves 100 before the caller's
    // adjustment.
    readTotalMeter("010021", 1000, 1500, adjustment);
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, {"010020001", "王五", "01002"});
    insertRow("yh_dbdf", {"电表编号", "电价号", "峰平谷", "合计电量", "变损电量", "电费合计"},
              {"01002000101", "21", "", 400, 0, 200});
}

// Two lines, customers at 0.4KV and one at 10KV.
inline void lines()
{
    office();
    insertRow("zd_dydj", {"编号", "电压等级"}, {"0", "0.4KV"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "一线"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"02", "二线"});
    insertRow("xl_db_ds", {"年月", "线路电表编号", "有功用电量"}, {kPeriod, "011", 1000});
    insertRow("xl_db_ds", {"年月", "线路电表编号", "有功用电量"}, {kPeriod, "021", 500});
    // The last voltage ends in a blank and equals 0.4KV only once trimmed.
    for (const QVariantList& c : QList<QVariantList>{{"010010001", "0.4KV"}, {"010010002", "0.4KV"},
                                                     {"010010003", "10KV"}, {"010010004", "0.4KV"},
                                                     {"010010005", "0.4KV "}})
        insertRow("yh_jbxx_yh", {"用户编号", "供电电压"}, c);
    // Both meters are read on tariff 27 below, so the tariff cannot tell them apart but the height
    // can.
    insertRow("yh_jbxx_db", {"电表编号", "扬程高度"}, {"01001000201", 49});
    insertRow("yh_jbxx_db", {"电表编号", "扬程高度"}, {"01001000501", 50});
    // Both ratios belong to meter 01001000401 and add up to 0.8.
    insertRow("yh_jbxx_dbi", {"定比编号", "电价号", "定比值"}, {"010010004011", "22", "0.3"});
    insertRow("yh_jbxx_dbi", {"定比编号", "电价号", "定比值"}, {"010010004012", "22", "0.5"});
    const QStringList cols{"电表编号", "线路编号", "电价号", "定比定量标志", "用电量", "加减电量", "合计电量",
                           "变损电量", "本期电费", "变损电费", "电费合计", "峰平谷"};
    insertRow("yh_dbdf", cols, {"01001000101", "01", "21", "1", 400, 0, 400, 0, 190, 10, 200, ""});
    insertRow("yh_dbdf", cols, {"01001000201", "01", "27", "1", 100, 0, 100, 0, 50, 0, 50, ""});
    insertRow("yh_dbdf", cols, {"01001000301", "01", "25", "1", 300, 0, 300, 0, 150, 0, 150, ""});
    insertRow("yh_dbdf", cols, {"01001000401", "01", "22", "2", 200, 0, 200, 0, 100, 0, 100, ""});
    insertRow("yh_dbdf", cols, {"01001000501", "02", "27", "1", 200, 0, 200, 0, 60, 0, 60, ""});
}
inline void feeFixture()
{
    // Types 2 and 3 share the price 0.6, so a price alone does not name one type.
    insertRow("zd_tjdjlx", {"编号", "电价名称", "电价"}, {"1", "居民生活", "0.5"});
    insertRow("zd_tjdjlx", {"编号", "电价名称", "电价"}, {"2", "工业", "0.6"});
    insertRow("zd_tjdjlx", {"编号", "电价名称", "电价"}, {"3", "工业二", "0.6"});
    insertRow("yh_dbfp",
              {"电表编号", "项目1", "电量1", "单价1", "金额1", "项目4", "电量4", "单价4", "金额4", "合计金额", "记账标志",
               "电价a"},
              {"01001000101", "电度电费", 100, "0.5", 50, "变损电费", 10, "0.3", 3, 53, 1, "0.5"});
    // The total of 120 is slot 1 alone; adding the 99 of slot 7 would give 219.
    insertRow("yh_dbfp",
              {"电表编号", "项目1", "电量1", "单价1", "金额1", "项目7", "电量7", "单价7", "金额7", "合计金额", "记账标志",
               "电价a"},
              {"01001000201", "电度电费", 200, "0.6", 120, "电度电费", 1, "0.5", 99, 120, 0, "0.6"});
}

}
