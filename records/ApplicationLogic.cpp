/*
 * Issues and takes apart application numbers, and keeps applications that led to a customer from
 * being deleted. Numbering, receipt numbers and the office condition share one layout, prefix,
 * office and sequence, so a change to it touches them all. An application is pending while its
 * customer column is blank, and the queries at the end rest on that.
 */
#include "ApplicationLogic.h"
#include "Numbering.h"
#include "RecordsTables.h"
#include "Statements.h"
#include "WholeRows.h"

using schema::Applications;

namespace {
const QString kPrefix = QStringLiteral("A");
constexpr int kSequenceDigits = 7;

QString prefixOf(const QString& office) { return kPrefix + office; }
}

QString NextApplicationNumber(QSqlDatabase db, const QString& office)
{
    return Numbering::next(db, Applications::table(), Applications::number.name(), prefixOf(office), kSequenceDigits);
}

QString ClaimApplicationNumber(QSqlDatabase db, const QString& proposed)
{
    // The office is read back from the proposed number, so a replacement stays in the same
    // office's sequence.
    return Numbering::claim(db, Applications::table(), Applications::number.name(), prefixOf(OfficeOfApplication(proposed)), kSequenceDigits, proposed);
}

// For A010000001 the last 9 characters are 010000001, giving S010000001: office and sequence
// without the "A".
QString ReceiptNumberFor(const QString& applicationNo) { return QStringLiteral("S") + applicationNo.right(9); }

QString OfficeOfApplication(const QString& applicationNo)
{
    return OrgCode::officeOf(applicationNo.mid(kPrefix.size()));
}

bool IsApplicationNumber(const QString& key) { return key.startsWith(kPrefix); }

OrgCode::Condition ApplicationsOfOffice(const QString& office) { return OrgCode::startsWith(Applications::number.sql(), prefixOf(office)); }

Decimal SumConnectionFees(Decimal distribution, Decimal supply, Decimal supplementary, Decimal meterDeposit,
                          Decimal billDeposit)
{
    return distribution + supply + supplementary + meterDeposit + billDeposit;
}

bool ApplicationHasCustomer(QSqlDatabase db, const QString& applicationNo)
{
    // Null and blanks alone both count as no customer.
    return Sql::exists(db, Sql::text<"select 1 from {Applications} where {Applications.number} = ? "
                                 "and rtrim(coalesce({Applications.customer}, '')) <> ''",
                                 Applications>,
                       {applicationNo});
}

bool DeletePendingApplication(QSqlDatabase db, const QString& applicationNo)
{
    // The pending test is part of the delete itself, so a customer entered after an earlier check
    // still stops it. No row deleted gives false.
    return Sql::exec(db, Sql::text<"delete from {Applications} where {Applications.number} = ? "
                               "and rtrim(coalesce({Applications.customer}, '')) = ''",
                               Applications>,
                     {applicationNo})
        > 0;
}

const QString& PendingApplicationsQuery()
{
    // Matches the empty text only; a null customer, which the delete above accepts as pending, is
    // not listed.
    return Sql::text<"select {columns} from {Applications} where {Applications.customer} = '' "
                     "order by {Applications.number}",
                     Applications, Sql::Whole<Applications>>;
}
