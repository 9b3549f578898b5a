#include "frmCHDBQD.h"
#include "MeterLogic.h"

frmCHDBQD::frmCHDBQD(QWidget* parent)
    : RegisterListForm({QStringLiteral("frmCHDBQD"), QStringLiteral("拆换电表清单"), QStringLiteral(":/layouts/frmCHDBQD.json"),
                        Meter::kArchive,
                        // The second column, under 用户名称, stays empty; codes show as
                        // stored. No date of change sorts first on both engines.
                        QStringLiteral("select 电表编号,'' as 空白,电表类型,型号,倍率,位数,电价号,定比定量标志,子母表标志,"
                                       "是否峰谷表,电表终值,峰表终值,谷表终值,装表日期,拆换日期,拆换原因,拆换人 from yh_xh_db "
                                       "order by coalesce(拆换日期,''), 记录号"),
                        QStringLiteral("未发现拆换电表")},
                       parent)
{
}
