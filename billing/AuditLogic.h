#pragma once
// The audit of the month's reading rows (yh_dbdf): 审核标志 with the auditor
// 审核员 and the day 审核日期. An audit completes a row without a total
// energy (合计电量 = 用电量 + 加减电量 + 换表电量 + 变损电量, 抄算标志 1).
// Rows invoiced or settled (抄算标志 3, 4) keep their audit: the late fee
// counts its days from that date.
#include "Decimal.h"
#include "Keys.h"
#include "OrgCode.h"
#include "Period.h"
#include <QDate>
#include <QSqlDatabase>
#include <QList>
#include <QString>
#include <optional>

namespace Audit {

inline const QString kNoDate = QStringLiteral("1900-01-01");
inline const QString kCalculatedRefusal = QStringLiteral("此用户已计算完毕，不能销审！");
inline const QString kOpenRowsWarning = QStringLiteral("用户尚未全部审核完毕!");

enum class Outcome { Done, Refused, NoRow };

// Every write below belongs to the month: it runs in one transaction that
// holds `period`, the business period the window was opened for, and is
// refused (PeriodChanged, nothing written) when the month has moved on.

// Store the typed flag of one row: any value other than 0 audits (stamped
// with the operator and the day), 0 takes the audit back, which only a row
// of 抄算标志 1 allows (Refused otherwise; nothing written).
Outcome setAuditFlag(QSqlDatabase db, const Period& period, const MeterSegment& row, int flag, const QString& auditor,
                     const QDate& day);

// 全部审核: every row (district empty) or the rows of one district, and the
// completion of their zero totals; one transaction. Returns the rows audited.
int auditAll(QSqlDatabase db, const Period& period, const DistrictCode& district, const QString& auditor, const QDate& day);
// 全部销审: the audited rows of 抄算标志 1, of every district or one.
int unauditAll(QSqlDatabase db, const Period& period, const DistrictCode& district);
// Rows of the district still to audit: not charged, not audited, with energy.
int unauditedRows(QSqlDatabase db, const DistrictCode& district);

// A row of the audit list (电费审核), as shown.
struct ListedRow {
    MeterSegment row;
    QString customer;  // the meter's customer number
    QString name;      // 用户名称
    QString meter;     // "<segment>表<the meter's own two digits>"
    QString tariff;    // 电价号
    Decimal multiplier, previous, current, consumption, adjustment; // 倍率 … 加减电量
    int audited = 0;   // 审核标志
    QString auditor, auditedOn;
    int state = 0;     // 抄算标志
    Decimal carried, loss, total; // 换表电量, 变损电量, 合计电量
};
// The rows not yet charged (抄算标志 0, 1) that `which` chooses, in meter
// and segment order.
QList<ListedRow> rowsToAudit(QSqlDatabase db, const OrgCode::Condition& which);
// One row as it stands now; nothing when it is gone.
std::optional<ListedRow> listedRow(QSqlDatabase db, const MeterSegment& row);

}
