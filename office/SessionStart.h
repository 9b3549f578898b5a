#pragma once
// How a session begins and how it follows the database afterwards. The login
// and the tests start a session through startSession; windows that change
// what the session shows (the supply office, the system parameters) reload
// it through the functions here, which tell the listeners of sessionEvents().
#include "Session.h"
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The rule for operator names, the same when an operator is stored and when
// one is looked up: blanks around the name do not count.
QString operatorNameKey(const QString& typed);

// The business period of a database without a supply office row.
inline const Period kNoPeriod{1900, 1};

// The one supply office row (smallest 供电所编号 first) and the county bureau
// (first 县局名称 in name order): the same order for the login, the status bar
// and the report headings.
struct SupplyOfficeRow {
    bool found = false;
    QString name;
    Period period; // not a period when the row's text is none
};
SupplyOfficeRow readSupplyOffice(QSqlDatabase db);
QString readBureauName(QSqlDatabase db);

// Fill the session from the operator row of `operatorName` (looked up by
// operatorNameKey), the office, the bureau and the system parameters.
// False, with the session untouched, when there is no such operator.
// Errors of the statements reach the caller as DbError.
bool startSession(QSqlDatabase db, const QString& operatorName, Session& s = session());

// The system parameters the session carries: 取整收费 and the four reading
// limits. A missing row reads as 0; a value out of its range too, and its
// refusal goes to Session::ParameterFaults (the session still starts, so
// that the administrator can put the value right).
void loadSystemParameters(QSqlDatabase db, Session& s = session());

// The office name and the business period again (after the office window
// has stored the office).
void reloadSupplyOffice(QSqlDatabase db, Session& s = session());

// The database's business period, when it is no longer `period` (closed on
// another workstation meanwhile): the session's office and period are loaded
// again and the new period given; nothing while it stands. Throws DbError.
std::optional<Period> followBusinessPeriod(QSqlDatabase db, const Period& period, Session& s = session());

// Tells whoever shows session values that they changed.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void sessionChanged();
};
SessionEvents* sessionEvents();
void notifySessionChanged();

// 供电所名称 of the office row with the smallest 供电所编号; empty on any failure.
QString GetSupplyOfficeName();
