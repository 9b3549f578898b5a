#pragma once
// The metering registers (jl_) and the inspection record books (jc_).
//
// Every table begins with its 编号, the number the office gives the piece of
// equipment, the staff member or the record, typed in by the user; it is the
// key that update and delete go by. The record books list their rows by their
// date column and have an index on it. The choice-list columns of the books
// stand at fixed places (grid column = table column): 违窃类别 3, 差错类别 5,
// 缺陷等级 4 and 消除情况 9, 事故类别 7.
#include "Columns.h"

namespace schema {
using namespace Schema::Options;

// The form of the two instrument-transformer registers.
struct TransformerRegister {
    COLUMNS(TransformerRegister)
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(model, QString, "型号", Text)
    COLUMN(ratio, QString, "变比", Text)
    COLUMN(accuracy, QString, "准确等级", Text)
    COLUMN(maker, QString, "生产厂家", Text)
    COLUMN(serialNumber, QString, "出厂编号", Text)
    COLUMN(site, QString, "安装地点", Text)
    COLUMN(verifiedOn, QString, "检定日期", Text)
    COLUMN(remark, QString, "备注", Text)
};
struct CurrentTransformers : TransformerRegister {
    TABLE_FROM(CurrentTransformers, TransformerRegister, "jl_dlhgq")
    static constexpr Schema::Key key{number};
};
struct VoltageTransformers : TransformerRegister {
    TABLE_FROM(VoltageTransformers, TransformerRegister, "jl_dyhgq")
    static constexpr Schema::Key key{number};
};

// The form of the two test-bench registers.
struct BenchRegister {
    COLUMNS(BenchRegister)
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "名称", Text, Name)
    COLUMN(model, QString, "型号", Text)
    COLUMN(accuracy, QString, "准确等级", Text)
    COLUMN(maker, QString, "生产厂家", Text)
    COLUMN(serialNumber, QString, "出厂编号", Text)
    COLUMN(verifiedOn, QString, "检定日期", Text)
    COLUMN(validUntil, QString, "有效日期", Text)
    COLUMN(remark, QString, "备注", Text)
};
struct MeterBenches : BenchRegister {
    TABLE_FROM(MeterBenches, BenchRegister, "jl_dnbjyt")
    static constexpr Schema::Key key{number};
};
struct TransformerBenches : BenchRegister {
    TABLE_FROM(TransformerBenches, BenchRegister, "jl_dybjyt")
    static constexpr Schema::Key key{number};
};

struct MeteringStaff {
    TABLE(MeteringStaff, "jl_jly")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(name, QString, "姓名", Text, Name)
    COLUMN(sex, QString, "性别", Text)
    COLUMN(born, QString, "出生日期", Text)
    COLUMN(certificate, QString, "证书编号", Text)
    COLUMN(certifiedOn, QString, "发证日期", Text)
    COLUMN(phone, QString, "联系电话", Text)
    COLUMN(remark, QString, "备注", Text)
    static constexpr Schema::Key key{number};
};

struct Violations {
    TABLE(Violations, "jc_wzqd")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(date, QString, "违窃日期", Text)
    COLUMN(customerName, QString, "用户名称", Text)
    COLUMN(kind, QString, "违窃类别", Text) // 违章 | 窃电
    COLUMN(circumstances, QString, "违窃情况", Text)
    COLUMN(energy, Decimal, "追补电量", Decimal, Quantity)
    COLUMN(charge, Decimal, "追补电费", Decimal, Amount)
    COLUMN(penalty, Decimal, "违约使用电费", Decimal, Amount)
    COLUMN(inspector, QString, "查处人", Text)
    COLUMN(outcome, QString, "处理结果", Text)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_jc_wzqd_date", date}};
};

struct EnergyErrors {
    TABLE(EnergyErrors, "jc_dlcc")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(date, QString, "差错日期", Text)
    COLUMN(customer, QString, "用户编号", Text)
    COLUMN(customerName, QString, "用户名称", Text)
    COLUMN(energy, Decimal, "差错电量", Decimal, Quantity)
    COLUMN(kind, QString, "差错类别", Text) // 多收 | 少收
    COLUMN(amount, Decimal, "差错金额", Decimal, Amount)
    COLUMN(cause, QString, "差错原因", Text)
    COLUMN(responsible, QString, "责任人", Text)
    COLUMN(outcome, QString, "处理结果", Text)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_jc_dlcc_date", date}};
};

struct SafetyChecks {
    TABLE(SafetyChecks, "jc_aqjc")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(date, QString, "评测日期", Text)
    COLUMN(customerName, QString, "用户名称", Text)
    COLUMN(defect, QString, "缺陷内容", Text)
    COLUMN(grade, QString, "缺陷等级", Text) // 一级 … 五级
    COLUMN(assessor, QString, "评测人", Text)
    COLUMN(measures, QString, "整改措施", Text)
    COLUMN(deadline, QString, "消除期限", Text)
    COLUMN(clearedOn, QString, "消除日期", Text)
    COLUMN(cleared, QString, "消除情况", Text) // 已消 | 未消
    COLUMN(remark, QString, "备注", Text)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_jc_aqjc_date", date}};
};

struct Accidents {
    TABLE(Accidents, "jc_sgjl")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(date, QString, "事故日期", Text)
    COLUMN(place, QString, "事故地点", Text)
    COLUMN(course, QString, "事故经过", Text)
    COLUMN(cause, QString, "事故原因", Text)
    COLUMN(energyLost, Decimal, "损失电量", Decimal, Quantity)
    COLUMN(amountLost, Decimal, "损失金额", Decimal, Amount)
    COLUMN(kind, QString, "事故类别", Text)
    COLUMN(responsible, QString, "责任人", Text)
    COLUMN(outcome, QString, "处理结果", Text)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_jc_sgjl_date", date}};
};

struct Faults {
    TABLE(Faults, "jc_gzjl")
    COLUMN(number, QString, "编号", Text, NotNull)
    COLUMN(date, QString, "故障日期", Text)
    COLUMN(place, QString, "故障地点", Text)
    COLUMN(equipment, QString, "故障设备", Text)
    COLUMN(symptom, QString, "故障现象", Text)
    COLUMN(cause, QString, "故障原因", Text)
    COLUMN(handling, QString, "处理情况", Text)
    COLUMN(handledBy, QString, "处理人", Text)
    COLUMN(restoredOn, QString, "恢复日期", Text)
    static constexpr Schema::Key key{number};
    static constexpr Schema::IndexOn indexes[]{{"ix_jc_gzjl_date", date}};
};

}
