// Tables of the industry-class statistics: one row per business period and
// industry class, made by the period's first build.
#include "Parts.h"

using Schema::Table;
using T = Schema::Type;

Schema::Part schema::industryTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("reports");
    // 分类用电量 is the class's own consumption of the period before the
    // group classes are formed; the quarter and year figures are summed from
    // it, so that a group class never counts its members' earlier months twice.
    p.tables << Table{"tj_hyfl",
                      {{"营业期", T::Text, {}, true},
                       {"供电所名称", T::Text},
                       {"行业编号", T::Text, {}, true},
                       {"行业分类名称", T::Text},
                       {"用户个数", T::Integer, 0},
                       {"月末用户装接容量", T::Decimal, 0},
                       {"本月用电量", T::Decimal, 0},
                       {"本季用电量", T::Decimal, 0},
                       {"本年用电量", T::Decimal, 0},
                       {"分类用电量", T::Decimal, 0}},
                      {"营业期", "行业编号"}};
    return p;
}
