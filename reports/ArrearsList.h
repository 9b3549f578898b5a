#pragma once
// 欠费用户清单: the current period's meter rows that still owe money, of one
// district or of one reading route. A row is listed when its bill is
// calculated but not invoiced (Readings::state 2) or when it carries arrears of
// earlier periods.
#include "Decimal.h"
#include "Keys.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <QString>

namespace ArrearsList {

// The reading routes a user may pick: "001" to "999".
QStringList routes();
// Whether a text is one of them.
bool isRoute(const QString& route);

// One meter row that owes: this month's amount (0 when paid), the carried
// arrears, and their sum (the arrears alone when paid).
struct Owed {
    MeterNumber meter;
    QString customerName, address, segment;
    Decimal month, carried, total;
    static const Sheet::Map<Owed>& sheet();
};
// The rows of one district or one route, in meter order. A route that is
// none of routes() lists nothing. Throws DbError.
QList<Owed> districtRows(QSqlDatabase db, const DistrictCode& district);
QList<Owed> routeRows(QSqlDatabase db, const QString& route);


}
