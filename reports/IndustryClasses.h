#pragma once
// 行业用电分类统计: the current period's customers, connected capacity and
// consumption by industry class (the 90 classes 01 to 90), kept per period in
// tj_hyfl, with the group classes formed from their members.
#include "Decimal.h"
#include "Period.h"
#include "SheetMap.h"
#include <QSqlDatabase>
#include <array>

namespace IndustryClasses {

inline constexpr int kClasses = 90;
// One figure per class; index k is class k (index 0 unused).
using ClassFigures = std::array<Decimal, kClasses + 1>;

// Form the group classes of the classification from their members, rule
// after rule (a class formed earlier enters later rules with its formed
// value). Class 90 is in no rule; class 26 is 24 − 25 and may be negative.
void IndustryClassRollup(ClassFigures& v);

// Build the period's rows of tj_hyfl: seed the 90 classes on the period's
// first build (names from zd_hyfl, the office name given), then count the
// register's customers and their capacity and sum the period's consumption
// by the customer's industry, add the quarter's and the year's earlier
// months, form the group classes and write every figure. One transaction,
// serialised with other workstations' builds; a failure leaves the table as
// it was. Only the database's business period is built: for any other
// `period` (a session opened before a month close) PeriodChanged is thrown
// and nothing is written, so a closed month's figures stay. Throws DbError.
void BuildIndustryClassTable(QSqlDatabase db, const Period& period, const QString& officeName);

// A class of a period: its name, customers, capacity and the consumption
// of the month, the quarter and the year; a zero figure shows nothing.
struct ClassRow {
    QString name;
    qint64 customers = 0;
    Decimal capacity, month, quarter, year;
    static const Sheet::Map<ClassRow>& sheet();
};
// The classes of a period in class order. Throws DbError.
QList<ClassRow> sheetRows(QSqlDatabase db, const Period& period);

}
