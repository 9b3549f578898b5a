#pragma once
// 欠费用户清单: the current period's meter rows that still owe money, of one
// district or of one reading route. A row is listed when its bill is
// calculated but not invoiced (抄算标志 2) or when it carries arrears of
// earlier periods.
#include "SheetRows.h"
#include <QSqlDatabase>
#include <QString>

namespace ArrearsList {

// The reading routes a user may pick: "001" to "999".
QStringList routes();
// Whether a text is one of them.
bool isRoute(const QString& route);

// The rows of one district (变压器编号) or one route, in meter order, each
// of seven texts: 电表编号, 用户名称, 用户地址, 峰平谷, this month's amount
// ("0" when paid), the carried arrears, and their sum (the arrears alone
// when paid). A route that is none of routes() lists nothing. Throws
// DbError.
SheetRows districtRows(QSqlDatabase db, const QString& district);
SheetRows routeRows(QSqlDatabase db, const QString& route);

}
