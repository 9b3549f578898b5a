// The metering registers (jl_) and the inspection record books (jc_).
//
// Every table begins with its 编号, the number the office gives the piece of
// equipment, the staff member or the record, typed in by the user; it is the
// key that update and delete go by. The record books list their rows by their
// date column and have an index on it. The choice-list columns of the books
// stand at fixed places (grid column = table column): 违窃类别 3, 差错类别 5,
// 缺陷等级 4 and 消除情况 9, 事故类别 7.
#include "Parts.h"

using Schema::Column;
using Schema::Table;
using T = Schema::Type;

namespace {

Table keyed(const char* name, QList<Column> columns)
{
    columns.prepend(Column{"编号", T::Text, {}, true});
    return Table{name, columns, {"编号"}};
}

Table book(const char* name, const char* dateColumn, QList<Column> columns)
{
    Table t = keyed(name, columns);
    t.indexes = {{QStringLiteral("ix_%1_date").arg(QString::fromUtf8(name)), {QString::fromUtf8(dateColumn)}}};
    return t;
}

} // namespace

Schema::Part schema::inspectionTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("inspection");

    const QList<Column> transformer{{"型号", T::Text},     {"变比", T::Text},     {"准确等级", T::Text},
                                    {"生产厂家", T::Text}, {"出厂编号", T::Text}, {"安装地点", T::Text},
                                    {"检定日期", T::Text}, {"备注", T::Text}};
    const QList<Column> bench{{"名称", T::Text},     {"型号", T::Text},     {"准确等级", T::Text},
                              {"生产厂家", T::Text}, {"出厂编号", T::Text}, {"检定日期", T::Text},
                              {"有效日期", T::Text}, {"备注", T::Text}};
    p.tables << keyed("jl_dlhgq", transformer) // current transformers
             << keyed("jl_dyhgq", transformer) // voltage transformers
             << keyed("jl_dnbjyt", bench)      // meter test benches
             << keyed("jl_dybjyt", bench)      // voltage-transformer test benches
             << keyed("jl_jly", {{"姓名", T::Text},
                                 {"性别", T::Text},
                                 {"出生日期", T::Text},
                                 {"证书编号", T::Text},
                                 {"发证日期", T::Text},
                                 {"联系电话", T::Text},
                                 {"备注", T::Text}});

    p.tables << book("jc_wzqd", "违窃日期",
                     {{"违窃日期", T::Text},
                      {"用户名称", T::Text},
                      {"违窃类别", T::Text}, // 违章 | 窃电
                      {"违窃情况", T::Text},
                      {"追补电量", T::Decimal},
                      {"追补电费", T::Decimal},
                      {"违约使用电费", T::Decimal},
                      {"查处人", T::Text},
                      {"处理结果", T::Text}});
    p.tables << book("jc_dlcc", "差错日期",
                     {{"差错日期", T::Text},
                      {"用户编号", T::Text},
                      {"用户名称", T::Text},
                      {"差错电量", T::Decimal},
                      {"差错类别", T::Text}, // 多收 | 少收
                      {"差错金额", T::Decimal},
                      {"差错原因", T::Text},
                      {"责任人", T::Text},
                      {"处理结果", T::Text}});
    p.tables << book("jc_aqjc", "评测日期",
                     {{"评测日期", T::Text},
                      {"用户名称", T::Text},
                      {"缺陷内容", T::Text},
                      {"缺陷等级", T::Text}, // 一级 … 五级
                      {"评测人", T::Text},
                      {"整改措施", T::Text},
                      {"消除期限", T::Text},
                      {"消除日期", T::Text},
                      {"消除情况", T::Text}, // 已消 | 未消
                      {"备注", T::Text}});
    p.tables << book("jc_sgjl", "事故日期",
                     {{"事故日期", T::Text},
                      {"事故地点", T::Text},
                      {"事故经过", T::Text},
                      {"事故原因", T::Text},
                      {"损失电量", T::Decimal},
                      {"损失金额", T::Decimal},
                      {"事故类别", T::Text},
                      {"责任人", T::Text},
                      {"处理结果", T::Text}});
    p.tables << book("jc_gzjl", "故障日期",
                     {{"故障日期", T::Text},
                      {"故障地点", T::Text},
                      {"故障设备", T::Text},
                      {"故障现象", T::Text},
                      {"故障原因", T::Text},
                      {"处理情况", T::Text},
                      {"处理人", T::Text},
                      {"恢复日期", T::Text}});
    return p;
}
