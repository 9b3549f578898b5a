#pragma once
// 分月新装用户统计: for each month of a year, the customers connected in it
// (开户日期), their number and connected capacity in six tariff classes and
// in total.
#include "SheetRows.h"
#include <QSqlDatabase>

namespace NewConnections {

// 13 rows of 15 texts: rows 0 to 11 the months 1 to 12 (the month number,
// then 户数 and 容量 of 居民照明, 非居照明, 商业用电, 工业用电, 农业用电,
// 排灌用电, then the two totals), row 12 empty. A customer counts once in a
// class, with its capacity once, however many meters of the class it has;
// with meters of two classes it counts in both. Throws DbError.
SheetRows rows(QSqlDatabase db, int year);

}
