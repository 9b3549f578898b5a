#pragma once
// Tables of the industry-class statistics: one row per business period and
// industry class, made by the period's first build.
#include "Columns.h"

namespace schema {
using namespace Schema::Options;

// 分类用电量 is the class's own consumption of the period before the group
// classes are formed; the quarter and year figures are summed from it, so
// that a group class never counts its members' earlier months twice.
struct IndustryStatistics {
    TABLE(IndustryStatistics, "tj_hyfl")
    COLUMN(period, Period, "营业期", Text, NotNull)
    COLUMN(officeName, QString, "供电所名称", Text)
    COLUMN(code, QString, "行业编号", Text, NotNull)
    COLUMN(name, QString, "行业分类名称", Text)
    COLUMN(customers, qint64, "用户个数", Integer, Zero)
    COLUMN(capacity, Decimal, "月末用户装接容量", Decimal, Zero)
    COLUMN(month, Decimal, "本月用电量", Decimal, Zero)
    COLUMN(quarter, Decimal, "本季用电量", Decimal, Zero)
    COLUMN(year, Decimal, "本年用电量", Decimal, Zero)
    COLUMN(own, Decimal, "分类用电量", Decimal, Zero)
    static constexpr Schema::Key key{period, code};
};

}
