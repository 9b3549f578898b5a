#include "ApplicationLogic.h"
#include "Numbering.h"
#include "Sql.h"

namespace {
const QString kTable = QStringLiteral("yk_yhsq");
const QString kNo = QStringLiteral("申请编号");
const QString kPrefix = QStringLiteral("A");
constexpr int kSequenceDigits = 7;

QString prefixOf(const QString& office) { return kPrefix + office; }
}

QString NextApplicationNumber(QSqlDatabase db, const QString& office)
{
    return Numbering::next(db, kTable, kNo, prefixOf(office), kSequenceDigits);
}

QString ClaimApplicationNumber(QSqlDatabase db, const QString& proposed)
{
    return Numbering::claim(db, kTable, kNo, prefixOf(OfficeOfApplication(proposed)), kSequenceDigits, proposed);
}

QString ReceiptNumberFor(const QString& applicationNo) { return QStringLiteral("S") + applicationNo.right(9); }

QString OfficeOfApplication(const QString& applicationNo)
{
    return OrgCode::officeOf(applicationNo.mid(kPrefix.size()));
}

bool IsApplicationNumber(const QString& key) { return key.startsWith(kPrefix); }

OrgCode::Condition ApplicationsOfOffice(const QString& office) { return OrgCode::startsWith(kNo, prefixOf(office)); }

Decimal SumConnectionFees(Decimal distribution, Decimal supply, Decimal supplementary, Decimal meterDeposit,
                          Decimal billDeposit)
{
    return distribution + supply + supplementary + meterDeposit + billDeposit;
}

bool ApplicationHasCustomer(QSqlDatabase db, const QString& applicationNo)
{
    return Sql::exists(db, QStringLiteral("select 1 from yk_yhsq where 申请编号=? and rtrim(coalesce(用户编号,''))<>''"),
                       {applicationNo});
}

bool DeletePendingApplication(QSqlDatabase db, const QString& applicationNo)
{
    return Sql::exec(db, QStringLiteral("delete from yk_yhsq where 申请编号=? and rtrim(coalesce(用户编号,''))=''"),
                     {applicationNo})
        > 0;
}
