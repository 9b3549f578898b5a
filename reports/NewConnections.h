#pragma once
// 分月新装用户统计: for each month of a year, the customers connected in it
// (Customers::openedOn), their number and connected capacity in six tariff classes and
// in total.
#include "Decimal.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <array>

namespace NewConnections {

// The classes in column order: 居民照明, 非居照明, 商业用电, 工业用电,
// 农业用电, 排灌用电.
inline constexpr int kClasses = 6;

// One month's connections (month 1 to 12); month 0 is the empty row below
// them. A customer counts once in a class, with its capacity once, however
// many meters of the class it has; with meters of two classes it counts in
// both.
struct Month {
    int month = 0;
    std::array<qint64, kClasses> customers{};
    std::array<Decimal, kClasses> capacity{};
    qint64 allCustomers = 0;
    Decimal allCapacity;
    static const Sheet::Map<Month>& sheet();
};

// 13 rows: the months 1 to 12, then the empty row. Throws DbError.
QList<Month> rows(QSqlDatabase db, int year);

}
