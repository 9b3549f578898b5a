#pragma once
// Service applications (业扩报装): their numbers, the fee total, and the rules
// for deleting them.
#include "Decimal.h"
#include "OrgCode.h"
#include <QSqlDatabase>
#include <QString>

// "A" + office code + the office's sequence in 7 digits: the highest number
// of the office plus one (A010000001 for the first of office 01).
// Throws Numbering::RangeFull when the sequence is used up.
QString NextApplicationNumber(QSqlDatabase db, const QString& office);
// At the save of a new application, inside its transaction: `proposed` when
// it is still free, else the office's next free number.
QString ClaimApplicationNumber(QSqlDatabase db, const QString& proposed);
// "S" + the last 9 characters of the application number.
QString ReceiptNumberFor(const QString& applicationNo);
// The office code inside an application number (after the "A").
QString OfficeOfApplication(const QString& applicationNo);
// Whether a tree key or a text is an application number ("A…"); the tree's
// office keys follow the code vocabulary ("z" + office).
bool IsApplicationNumber(const QString& key);
// "Every application of the office", as an index-served condition on 申请编号.
OrgCode::Condition ApplicationsOfOffice(const QString& office);

// 贴费合计: the three connection fees and the two deposits; an empty fee counts 0.
Decimal SumConnectionFees(Decimal distribution, Decimal supply, Decimal supplementary, Decimal meterDeposit,
                          Decimal billDeposit);

// Whether a customer was created from the application (its 用户编号 is set).
bool ApplicationHasCustomer(QSqlDatabase db, const QString& applicationNo);
// Delete a pending application; false when it is gone or has a customer.
bool DeletePendingApplication(QSqlDatabase db, const QString& applicationNo);

inline const QString kApplicationHasCustomer = QStringLiteral("用户档案已经建立，不能删除此申请!");
// The applications no customer was made from yet, by number. Applications
// are stored with the empty text there (the column's default), so the
// comparison is served by the column's index.
const QString& PendingApplicationsQuery();
