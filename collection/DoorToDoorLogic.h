#pragma once
// Door-to-door collection (走收): the bills of a district were invoiced and
// handed to a collector; when the money comes back the cashier books them,
// row by row or the whole district at once, and may undo a row's booking.
// Only the payment fields change (记账标志, 付款方式, 收费员, 收费日期) of the
// current period's reading rows and bill lines; 抄算标志 stays at 3.
#include "Keys.h"
#include "Period.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace DoorToDoor {

// The collection date of a row whose booking was undone.
inline const QString kNoCollectionDate = QStringLiteral("0-0-0");
inline const QString kBatchQuestion = QStringLiteral("成批记账前必须检查实收电费与入账电费是否相符！");

// One listed reading row: invoiced (抄算标志 3) and, when listed, unpaid.
struct Row {
    CustomerNumber customer; // 用户编号: the meter's customer
    QString name;      // 用户名称
    QString payment;   // 付款方式
    int state = 0;     // 抄算标志
    int booked = 0;    // 记账标志
    QString collected; // 收费日期
    QString collector; // 收费员
    MeterNumber meter; // 电表编号
    QString segment;   // 峰平谷
    MeterSegment key() const { return {meter, segment}; }
};

// The invoiced, unpaid rows of a district (变压器编号), by meter and segment.
QList<Row> unpaidRows(QSqlDatabase db, const DistrictCode& district);

// The bookings below belong to the month: each holds `period`, the business
// period the window was opened for, and is refused (PeriodChanged, nothing
// written) when the month has moved on.

// Who books and how.
struct Booking {
    QString payment;       // the payment kind as chosen ("现金", "支票", or typed)
    QString operatorName;  // 收费员
    QDate day;             // 收费日期
};

// Book one reading row and its own bill line (the same meter, segment and
// period), both only while invoiced (3) and unpaid, in one transaction.
// Gives the number of records changed (0 when another workstation booked
// the row first).
int bookRow(QSqlDatabase db, const Period& period, const MeterSegment& row, const Booking& b);

// Undo the booking of one invoiced row and its own bill line: 记账标志 0,
// 付款方式 and 收费员 empty, 收费日期 "0-0-0". The customer's other rows and
// lines keep their booking. One transaction.
int unbookRow(QSqlDatabase db, const Period& period, const MeterSegment& row);

// Book every invoiced, unpaid row and bill line of the district, both in one
// transaction. Gives the number of reading rows booked.
int bookDistrict(QSqlDatabase db, const Period& period, const DistrictCode& district, const Booking& b);

// The row as it stands now (after a booking), or an empty row (no meter)
// when it is gone.
Row rowOf(QSqlDatabase db, const MeterSegment& row);

}
