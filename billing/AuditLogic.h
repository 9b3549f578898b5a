#pragma once
// The audit of the month's reading rows (yh_dbdf): 审核标志 with the auditor
// 审核员 and the day 审核日期. An audit completes a row without a total
// energy (合计电量 = 用电量 + 加减电量 + 换表电量 + 变损电量, 抄算标志 1).
// Rows invoiced or settled (抄算标志 3, 4) keep their audit: the late fee
// counts its days from that date.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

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
Outcome setAuditFlag(QSqlDatabase db, const QString& period, const QString& meter, const QString& segment, int flag,
                     const QString& auditor, const QDate& day);

// 全部审核: every row (district empty) or the rows of one district, and the
// completion of their zero totals; one transaction. Returns the rows audited.
int auditAll(QSqlDatabase db, const QString& period, const QString& district, const QString& auditor, const QDate& day);
// 全部销审: the audited rows of 抄算标志 1, of every district or one.
int unauditAll(QSqlDatabase db, const QString& period, const QString& district);
// Rows of the district still to audit: not charged, not audited, with energy.
int unauditedRows(QSqlDatabase db, const QString& district);

}
