#pragma once
// The session values every window shares. Filled by the login window, they
// live until the program ends; nothing else is shared between windows.
#include "Decimal.h"
#include "Period.h"
#include <QString>
#include <QStringList>

struct Session {
    QString ConnectionString;   // description of the database in use
    QString OperatorName;       // czy.名称 of the logged-in operator
    qint64 OperatorId = 0;      // czy.编号: the same operator whatever his name becomes
    QString OperatorPassword;   // czy.密码 as stored: the salted hash, never the plain text
    QString OperatorRole;       // one letter: g h c s j b L
    QString BureauName;         // zd_xj.县局名称
    QString SupplyOfficeName;   // zd_gds.供电所名称
    int RoundCharging = 0;      // system parameter 取整收费
    QString CurrentApplicationNo;
    QString InvoiceNumber;
    // Reading plausibility limits, per cent.
    Decimal ReadingLimitUpperLastMonth;
    Decimal ReadingLimitLowerLastMonth;
    Decimal ReadingLimitUpperLastYear;
    Decimal ReadingLimitLowerLastYear;
    // The sentences refusing those of the parameters above whose stored value
    // is out of range (they count as 0); empty when every one is sound.
    QStringList ParameterFaults;

    // The business period (zd_gds.营业期; not a period when the office row's
    // text is none).
    Period period() const { return m_period; }
    void setPeriod(const Period& p) { m_period = p; }

private:
    Period m_period;
};

Session& session();
// Start afresh (tests).
void resetSession();

// How often the session's office and period were loaded (or the session
// started afresh): whatever keeps values read for the session's period
// (period/SessionPeriod) reads them again when this has moved.
quint64 officeLoads();
void noteOfficeLoaded();

namespace Paths {
// The folder of the program file; tests point it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder);
QString inProgramFolder(const QString& fileName);
}

// The program's own title, shown on message boxes that have no title of their own.
inline const QString kProgramTitle = QStringLiteral("Quorvane");
