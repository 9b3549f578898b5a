#pragma once
// Door-to-door collection (走收): the bills of a district were invoiced and
// handed to a collector; when the money comes back the cashier books them,
// row by row or the whole district at once, and may undo a row's booking.
// Only the payment fields change (记账标志, 付款方式, 收费员, 收费日期) of the
// current period's reading rows and bill lines; 抄算标志 stays at 3.
//
// A door-to-door booking is told apart from a payment at the counter by the
// invoice: the counter takes its money with a new invoice (a number drawn
// in the payment's own transaction), while a booking leaves the bill under
// the number it was handed to the collector with. So every booking and
// undoing compares, under the lock of the row and its line, what the cashier
// was shown (state, 记账标志, 收费员 and the line's 发票编号) with what they
// hold now, and refuses (StaleData) when any of it changed: a bill paid at
// the counter meanwhile is never booked over, and never unbooked.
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
// Refusals: the row, read again under lock, is not as the cashier was shown
// it (%1: the meter).
inline const QString kPaidElsewhere = QStringLiteral("电表%1的电费已经在其他工作站收取，本次未记账。");
inline const QString kChangedSinceShown = QStringLiteral("电表%1的电费在显示后已经改变，本次未记账，请重新选择台区。");
inline const QString kNotUnbookable =
    QStringLiteral("电表%1的电费不是走收记账，或在显示后已经改变，本次未取消记账。");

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
    QString invoice;   // 发票编号 of its own bill line (empty without one)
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

// Books the shown row and its own bill line (the same meter, segment and
// period) in one transaction. Refused (StaleData, nothing written) unless
// both still read as `shown`, invoiced and unpaid: kPaidElsewhere when
// another workstation took the money meanwhile, kChangedSinceShown for
// any other change. Gives the row as booked.
Row bookRow(QSqlDatabase db, const Period& period, const Row& shown, const Booking& b);

// Undoes the booking of the shown row and of its own bill line: 记账标志 0,
// 付款方式 and 收费员 empty, 收费日期 "0-0-0". Only a door-to-door booking
// as shown: refused (StaleData kNotUnbookable, nothing written) unless row
// and line still read as `shown`, booked, under the invoice number the
// collector's bill carries. The customer's other rows and lines keep their
// booking. One transaction. Gives the row as it is now.
Row unbookRow(QSqlDatabase db, const Period& period, const Row& shown);

// Books the district's rows shown unpaid (booked 0) and their own bill
// lines, all in one transaction: a row invoiced for the district since is
// left for the next list. Refused (StaleData, nothing written) when one of
// them no longer reads as shown (a row of another district reads as gone).
// Gives the number of reading rows booked.
int bookDistrict(QSqlDatabase db, const Period& period, const DistrictCode& district, const QList<Row>& shown,
                 const Booking& b);

// The row as it stands now, or an empty row (no meter) when it is gone.
Row rowOf(QSqlDatabase db, const MeterSegment& row);

}
