/*
 * Declares each table as a struct whose column lines tie a C++ member and its type to a Chinese
 * column name and a storage type. networkTables() passes the structs to tableOf to collect them
 * into one part. Beside its columns a table names its key and, where needed, its indexes and the
 * rows it is supplied with. These static members use the column members, so they have to stand
 * below them. The Chinese names are the names in the database, so changing one changes the stored
 * table and not just a label.
 */
#pragma once
// The supply office, its business offices, lines, districts and areas, the
// staff cards, and the dictionaries the bill calculation reads.
#include "Columns.h"
#include "OrgCode.h"

namespace schema {
using namespace Schema::Options;

// The supply office: one row; its 营业期 is the business period.
struct SupplyOffices {
    // The key keeps office codes distinct but does not hold the table to one row; code that writes
    // it has to keep that rule. The numbers of districts, customers and meters are stored columns,
    // not sums formed by this declaration.
    TABLE(SupplyOffices, "zd_gds")
    COLUMN(code, QString, "供电所编号", Text, NotNull)
    COLUMN(name, QString, "供电所名称", Text, Name)
    COLUMN(startDate, QString, "启用日期", Text)
    COLUMN(period, Period, "营业期", Text)
    COLUMN(head, QString, "负责人", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(staff, int, "正式职工数", Integer, Quantity)
    COLUMN(temporaryStaff, int, "临时职工数", Integer, Quantity)
    COLUMN(districts, int, "所辖台区数", Integer, Quantity)
    COLUMN(capacity, Decimal, "容量", Decimal, Quantity)
    COLUMN(customers, int, "所辖用户数", Integer, Quantity)
    COLUMN(meters, int, "所辖电表数", Integer, Quantity)
    COLUMN(lines, int, "线路条数", Integer, Quantity)
    COLUMN(lineKilometres, Decimal, "线路公里数", Decimal, Quantity)
    COLUMN(remark, QString, "备注", Text)
    COLUMN(prepaymentSettles, int, "预交费冲账", Integer, Zero)
    static constexpr Schema::Key key{code};
};

// The width of the code comes from OrgCode and not from a number written here, so it stays the
// same as elsewhere that constant is used. As in zd_gds, the totals are stored values.
struct BusinessOffices {
    TABLE(BusinessOffices, "zd_yyz")
    COLUMN(code, QString, "营业站编号", Text, NotNull, Code(OrgCode::kOfficeWidth))
    COLUMN(name, QString, "营业站名称", Text, Name)
    COLUMN(founded, QString, "建立日期", Text)
    COLUMN(head, QString, "负责人", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(staff, int, "正式职工数", Integer, Quantity)
    COLUMN(temporaryStaff, int, "临时职工数", Integer, Quantity)
    COLUMN(districts, int, "所辖台区数", Integer, Quantity)
    COLUMN(capacity, Decimal, "辖区总容量", Decimal, Quantity)
    COLUMN(customers, int, "所辖用户数", Integer, Quantity)
    COLUMN(meters, int, "所辖电表数", Integer, Quantity)
    COLUMN(poles, int, "塔杆数", Integer, Quantity)
    COLUMN(lineLength, Decimal, "线路里程", Decimal, Quantity)
    COLUMN(remark, QString, "备注", Text)
    static constexpr Schema::Key key{code};
};

// The line code has its own width constant, separate from that of the business office. Districts
// refer to a line by this code in their 线路编号 column.
struct Lines {
    TABLE(Lines, "zd_xl")
    COLUMN(code, QString, "线路编号", Text, NotNull, Code(OrgCode::kLineWidth))
    COLUMN(name, QString, "线路名称", Text, Name)
    COLUMN(substation, QString, "变电站", Text)
    COLUMN(start, QString, "线路起点", Text)
    COLUMN(end, QString, "线路终点", Text)
    COLUMN(signColour, QString, "标示牌颜色", Text)
    COLUMN(lossRate, Decimal, "线损率", Decimal, Rate)
    COLUMN(voltage, QString, "电压等级", Text)
    COLUMN(capacitors, int, "电容器个数", Integer, Quantity)
    COLUMN(capacitorCapacity, Decimal, "电容器容量", Decimal, Quantity)
    COLUMN(poles, int, "塔杆数量", Integer, Quantity)
    COLUMN(length, Decimal, "线路长度", Decimal, Quantity)
    COLUMN(remark, QString, "备注", Text)
    static constexpr Schema::Key key{code};
};

// The number has a type of its own instead of QString, and there is no separate column for the
// line. The key allows several meters for one line as long as their numbers differ.
struct LineMeters {
    TABLE(LineMeters, "zd_xl_db")
    COLUMN(number, LineMeterNumber, "线路电表编号", Text, NotNull)
    COLUMN(name, QString, "线路电表名称", Text, Caption)
    COLUMN(activeStart, Decimal, "有功初值", Decimal, Reading)
    COLUMN(reactiveStart, Decimal, "无功初值", Decimal, Reading)
    COLUMN(multiplier, Decimal, "倍率", Decimal, Multiplier)
    COLUMN(tariff, QString, "电价号", Text)
    COLUMN(powerFactor, Decimal, "功率因数", Decimal, Share)
    static constexpr Schema::Key key{number};
};

// Transformer districts.
struct Districts {
    // One row holds both the district and its transformer, under a single code. Most nameplate
    // values are texts, so they need converting before any arithmetic; the rated capacity is a
    // Decimal, like the capacities in the two loss tables. The electrician is an integer, like the
    // number in cdg.
    TABLE(Districts, "zd_tq_byq")
    COLUMN(code, DistrictCode, "变压器编号", Text, NotNull)
    COLUMN(name, QString, "变压器名称", Text, Name)
    COLUMN(kind, QString, "变压器类型", Text)
    COLUMN(model, QString, "变压器型号", Text)
    COLUMN(ratedCapacity, Decimal, "额定容量", Decimal, Quantity)
    COLUMN(line, QString, "线路编号", Text)
    COLUMN(electrician, int, "村电工编号", Integer)
    COLUMN(ownership, QString, "产权", Text)
    COLUMN(ratedVoltage, QString, "额定电压", Text)
    COLUMN(ratedCurrent, QString, "额定电流", Text)
    COLUMN(impedanceVoltage, QString, "阻抗电压", Text)
    COLUMN(phases, QString, "相数", Text)
    COLUMN(frequency, QString, "周率", Text)
    COLUMN(lowVoltage, QString, "低压侧电压", Text)
    COLUMN(highCurrent, QString, "高压侧电流", Text)
    COLUMN(lowCurrent, QString, "低压侧电流", Text)
    COLUMN(ownWeight, QString, "自重", Text)
    COLUMN(oilWeight, QString, "油重", Text)
    COLUMN(totalWeight, QString, "总重量", Text)
    COLUMN(oil, QString, "变压器用油", Text)
    COLUMN(windingGroup, QString, "线圈连接组别", Text)
    COLUMN(serialNumber, QString, "出厂编号", Text)
    COLUMN(serviceYears, QString, "运行年限", Text)
    COLUMN(madeOn, QString, "出厂日期", Text)
    COLUMN(installedOn, QString, "安装日期", Text)
    COLUMN(site, QString, "安装地点", Text)
    COLUMN(maker, QString, "制造厂家", Text)
    COLUMN(lossCarried, Decimal, "结余变损", Decimal, Zero)
    COLUMN(accumulates, int, "累加标志", Integer, Zero)
    COLUMN(shared, int, "已分摊", Integer, Zero)
    static constexpr Schema::Key key{code};
    // Districts by line (a line in use is not deleted); by office and by code
    // the key serves.
    static constexpr Schema::IndexOn indexes[]{{"ix_zd_tq_byq_line", line}};
};

// Close to zd_xl_db but not the same: the active opening reading and the multiplier are marked
// Required here, and a price stands beside the tariff number. Check both structs before carrying a
// change from one to the other.
struct DistrictMeters {
    TABLE(DistrictMeters, "zd_tq_db")
    COLUMN(number, DistrictMeterNumber, "台区电表编号", Text, NotNull)
    COLUMN(name, QString, "台区电表名称", Text, Caption)
    COLUMN(activeStart, Decimal, "有功初值", Decimal, Reading, Required)
    COLUMN(reactiveStart, Decimal, "无功初值", Decimal, Reading)
    COLUMN(multiplier, Decimal, "倍率", Decimal, Multiplier, Required)
    COLUMN(tariff, QString, "电价号", Text)
    COLUMN(price, Decimal, "电价", Decimal, Price)
    COLUMN(powerFactor, Decimal, "功率因数", Decimal, Share)
    static constexpr Schema::Key key{number};
};

// Unlike the codes of business offices and lines, the area code is declared without a width. The
// meter reader is kept as text, not as a number from the staff cards.
struct Areas {
    TABLE(Areas, "zd_pq")
    COLUMN(code, QString, "片区编号", Text, NotNull)
    COLUMN(name, QString, "片区名称", Text, Name)
    COLUMN(description, QString, "片区描述", Text)
    COLUMN(reader, QString, "抄表员", Text)
    static constexpr Schema::Key key{code};
};

// The number is an Identity column, unlike the text codes of the dictionaries. The photo is stored
// in the row itself, so a list that selects all columns also loads every picture; name the columns
// that are needed.
struct StaffCards {
    TABLE(StaffCards, "zgb")
    COLUMN(number, int, "职工编号", Identity)
    COLUMN(name, QString, "职工名称", Text, Name)
    COLUMN(identityCard, QString, "身份证号", Text)
    COLUMN(sex, QString, "性别", Text)
    COLUMN(born, QString, "出生日期", Text)
    COLUMN(nationality, QString, "民族", Text)
    COLUMN(education, QString, "文化程度", Text)
    COLUMN(origin, QString, "籍贯", Text)
    COLUMN(address, QString, "详细住址", Text)
    COLUMN(title, QString, "职称", Text)
    COLUMN(post, QString, "职务", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(employedSince, QString, "参加工作时间", Text)
    COLUMN(career, QString, "简历", Text)
    COLUMN(photo, QByteArray, "照片", Blob)
    static constexpr Schema::Key key{number};
};

// Numbered apart from the staff cards, so the same number in zgb and cdg does not mean the same
// person. Some columns with the same member name are called differently in the database: post is
// 工作岗位 here and 职务 there, career is 个人简历 here and 简历 there. SQL written for one table does not fit
// the other unchanged.
struct ElectricianCards {
    TABLE(ElectricianCards, "cdg")
    COLUMN(number, int, "电工编号", Identity)
    COLUMN(name, QString, "电工名称", Text, Name)
    COLUMN(identityCard, QString, "身份证号", Text)
    COLUMN(sex, QString, "性别", Text)
    COLUMN(born, QString, "出生日期", Text)
    COLUMN(nationality, QString, "民族", Text)
    COLUMN(education, QString, "文化程度", Text)
    COLUMN(origin, QString, "籍贯", Text)
    COLUMN(address, QString, "详细住址", Text)
    COLUMN(title, QString, "职称", Text)
    COLUMN(certificate, QString, "电工证书编号", Text)
    COLUMN(post, QString, "工作岗位", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(employedSince, QString, "参加工作时间", Text)
    COLUMN(career, QString, "个人简历", Text)
    COLUMN(photo, QByteArray, "照片", Blob)
    static constexpr Schema::Key key{number};
};

// Tariffs: a price per supply voltage, as catalogue, levied, peak and valley
// prices, and the pumping-head bands.
struct Tariffs {
    // Four kinds of price at four voltages give sixteen columns, and the pumping-head bands add
    // four. A price is found by choosing the column: the peak price at 10 kV is 高峰10KV. A further
    // voltage would need four new columns. Names such as 1KV, which begins with a digit, or
    // 高扬程50-100, which has a hyphen, must be quoted in hand-written SQL.
    TABLE(Tariffs, "zd_dj")
    COLUMN(number, QString, "电价号", Text, NotNull)
    COLUMN(kind, QString, "电价类别", Text)
    COLUMN(price1kV, Decimal, "1KV", Decimal, Price, Kept)
    COLUMN(price10kV, Decimal, "10KV", Decimal, Price, Kept)
    COLUMN(price35kV, Decimal, "35KV", Decimal, Price, Kept)
    COLUMN(price110kV, Decimal, "110KV", Decimal, Price, Kept)
    COLUMN(levied1kV, Decimal, "开征1KV", Decimal, Price, Kept)
    COLUMN(levied10kV, Decimal, "开征10KV", Decimal, Price, Kept)
    COLUMN(levied35kV, Decimal, "开征35KV", Decimal, Price, Kept)
    COLUMN(levied110kV, Decimal, "开征110KV", Decimal, Price, Kept)
    COLUMN(peak1kV, Decimal, "高峰1KV", Decimal, Price, Kept)
    COLUMN(peak10kV, Decimal, "高峰10KV", Decimal, Price, Kept)
    COLUMN(peak35kV, Decimal, "高峰35KV", Decimal, Price, Kept)
    COLUMN(peak110kV, Decimal, "高峰110KV", Decimal, Price, Kept)
    COLUMN(valley1kV, Decimal, "低谷1KV", Decimal, Price, Kept)
    COLUMN(valley10kV, Decimal, "低谷10KV", Decimal, Price, Kept)
    COLUMN(valley35kV, Decimal, "低谷35KV", Decimal, Price, Kept)
    COLUMN(valley110kV, Decimal, "低谷110KV", Decimal, Price, Kept)
    COLUMN(head50To100, Decimal, "高扬程50-100", Decimal, Price, Kept)
    COLUMN(head101To200, Decimal, "高扬程101-200", Decimal, Price, Kept)
    COLUMN(head201To300, Decimal, "高扬程201-300", Decimal, Price, Kept)
    COLUMN(headAbove300, Decimal, "高扬程300以上", Decimal, Price, Kept)
    static constexpr Schema::Key key{number};
};

// The surcharges. The first two rows are the two surcharges of every
// catalogue tariff; the office enters their rates.
struct Surcharges {
    TABLE(Surcharges, "zd_jjxm")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "项目名称", Text, Name)
    COLUMN(rate, Decimal, "加价标准", Decimal, Price)
    static constexpr Schema::Key key{number};
    // Gives the meaning of each position in rows(): {"01", "三峡加价费", 0} is number, name and rate.
    // The two have to be changed together.
    static constexpr Schema::ColumnList rowColumns{number, name, rate};
    static QList<QVariantList> rows();
};

// No rows() is declared, so this declaration supplies no pricing modes of its own.
struct PricingModes {
    TABLE(PricingModes, "zd_jjfs")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(mode, QString, "计价方式", Text)
    COLUMN(note, QString, "说明", Text)
    static constexpr Schema::Key key{number};
};

// The form of the small dictionaries of a code and a name.
struct CodeAndName {
    // Declares columns only, with neither a table name nor a key; each derived struct adds both. A
    // column added here goes into all four derived tables, and their rowColumns and rows() may
    // then need it too.
    COLUMNS(CodeAndName)
    COLUMN(code, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "名称", Text, Name)
};
// The only one of the four code-and-name tables without supplied rows.
struct MeterModels : CodeAndName {
    TABLE_FROM(MeterModels, CodeAndName, "zd_dbxh")
    static constexpr Schema::Key key{code};
};
struct MeterKinds : CodeAndName {
    TABLE_FROM(MeterKinds, CodeAndName, "zd_dblx")
    static constexpr Schema::Key key{code};
    // Both columns come from CodeAndName. The order given here is the one the rows in
    // NetworkTables.cpp follow.
    static constexpr Schema::ColumnList rowColumns{code, name};
    static QList<QVariantList> rows();
};
struct TransformerModels : CodeAndName {
    TABLE_FROM(TransformerModels, CodeAndName, "zd_byqxh")
    static constexpr Schema::Key key{code};
    static constexpr Schema::ColumnList rowColumns{code, name};
    static QList<QVariantList> rows(); // the model of a new district
};
struct TransformerKinds : CodeAndName {
    TABLE_FROM(TransformerKinds, CodeAndName, "zd_byqlx")
    static constexpr Schema::Key key{code};
    static constexpr Schema::ColumnList rowColumns{code, name};
    static QList<QVariantList> rows();
};

// The power factor is a text, so a look-up compares its written form: "0.9" and "0.90" do not
// match. The three standards are columns, so the caller chooses 标准80, 标准85 or 标准90 by name.
struct PowerFactorRates {
    TABLE(PowerFactorRates, "zd_glys")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(powerFactor, QString, "功率因数", Text)
    COLUMN(standard80, Decimal, "标准80", Decimal)
    COLUMN(standard85, Decimal, "标准85", Decimal)
    COLUMN(standard90, Decimal, "标准90", Decimal)
    static constexpr Schema::Key key{number};
};

// The key is only a row number, so it does not stop two rows with the same model, capacity and
// energy range. Of the indexes, (model, capacity) serves a search by model alone or by both, since
// model leads; a search by capacity alone cannot start there, which is why capacity has an index
// of its own.
struct TransformerLosses {
    TABLE(TransformerLosses, "zd_bsb")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(energyRange, Decimal, "电量范围", Decimal, Quantity)
    COLUMN(model, QString, "变压器型号", Text)
    COLUMN(capacity, Decimal, "容量", Decimal, Quantity)
    COLUMN(activeLoss, Decimal, "有功变损", Decimal, Quantity)
    COLUMN(reactiveLoss, Decimal, "无功变损", Decimal, Quantity)
    static constexpr Schema::Key key{number};
    // The loss look-up searches by model, by capacity, or both.
    static constexpr Schema::IndexOn indexes[]{{"ix_zd_bsb_model", model, capacity}, {"ix_zd_bsb_capacity", capacity}};
};

// The rated capacity is itself the key, so there is one monthly loss per capacity, whatever the
// transformer model. The table holds single values and not ranges: an equality search for a
// capacity that was not entered finds no row.
struct FixedLosses {
    TABLE(FixedLosses, "gdbs")
    COLUMN(ratedCapacity, Decimal, "额定容量", Decimal, NotNull, Quantity)
    COLUMN(monthlyLoss, Decimal, "月损耗", Decimal, Quantity)
    static constexpr Schema::Key key{ratedCapacity};
};

}
