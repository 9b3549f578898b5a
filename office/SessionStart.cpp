/*
 * Fills the session from the operator, bureau, office and parameter tables and refreshes parts of
 * it later. startSession works on a copy and assigns it after the last read has succeeded, while
 * the reload functions write directly into the session they are given. Both ways share applyOffice
 * and fillSystemParameters, which do not emit sessionChanged themselves, so listeners are told
 * once, after the whole change is in place.
 */
#include "SessionStart.h"
#include "DbErrors.h"
#include "Decimal.h"
#include "NetworkTables.h"
#include "PeriodGuard.h"
#include "ShellTables.h"
#include "Statements.h"
#include "SystemParameters.h"

using schema::Bureau;
using schema::OperatorAccounts;
using schema::SupplyOffices;

QString operatorNameKey(const QString& typed) { return typed.trimmed(); }

SupplyOfficeRow readSupplyOffice(QSqlDatabase db)
{
    SupplyOfficeRow r;
    using Office = Sql::Row<SupplyOffices::name, SupplyOffices::period>;
    const auto row = Sql::readOne<Office>(
        db, Sql::text<"select {columns} from {SupplyOffices} order by {SupplyOffices.code}", SupplyOffices, Office>);
    if (row) {
        // Tells a missing row apart from an office whose name is empty; applyOffice depends on the
        // difference.
        r.found = true;
        r.name = (*row)[SupplyOffices::name];
        r.period = (*row)[SupplyOffices::period];
    }
    return r;
}

QString readBureauName(QSqlDatabase db)
{
    using Name = Sql::Row<Bureau::name>;
    const auto r = Sql::readOne<Name>(db, Sql::text<"select {columns} from {Bureau} order by {Bureau.name}", Bureau, Name>);
    return r ? (*r)[Bureau::name] : QString();
}

namespace {
// A parameter the session carries, checked: one out of its range counts as
// 0 and its refusal is kept in the session's faults.
Decimal parameter(QSqlDatabase db, const QString& name, QStringList& faults)
{
    // Only a value out of range is absorbed here. A failed statement still leaves through the
    // caller, so a database error is not mistaken for a parameter of 0.
    try {
        return SystemParameters::value(db, name);
    } catch (const SystemParameters::OutOfRange& e) {
        faults << e.message();
        return Decimal();
    }
}

void applyOffice(const SupplyOfficeRow& office, Session& s)
{
    // Both values are overwritten even without a row, so the name and period of an earlier load do
    // not linger.
    s.SupplyOfficeName = office.found ? office.name : QString();
    s.setPeriod(office.found ? office.period : kNoPeriod);
    noteOfficeLoaded();
}
} // namespace

namespace {
void fillSystemParameters(QSqlDatabase db, Session& s)
{
    using namespace SystemParameters;
    QStringList faults;
    // The cast loses nothing: the range check admits only the whole numbers 0 and 1, and a refused
    // value arrives as 0.
    s.RoundCharging = int(parameter(db, kRoundCharging, faults).toInt64());
    s.ReadingLimitUpperLastMonth = parameter(db, kUpperLastMonth, faults);
    s.ReadingLimitLowerLastMonth = parameter(db, kLowerLastMonth, faults);
    s.ReadingLimitUpperLastYear = parameter(db, kUpperLastYear, faults);
    s.ReadingLimitLowerLastYear = parameter(db, kLowerLastYear, faults);
    // Replaces the earlier list instead of adding to it, so a parameter put right since the last
    // load no longer shows as a fault.
    s.ParameterFaults = faults;
}
} // namespace

void loadSystemParameters(QSqlDatabase db, Session& s)
{
    fillSystemParameters(db, s);
    notifySessionChanged();
}

void reloadSupplyOffice(QSqlDatabase db, Session& s)
{
    applyOffice(readSupplyOffice(db), s);
    notifySessionChanged();
}

std::optional<Period> followBusinessPeriod(QSqlDatabase db, const Period& period, Session& s)
{
    // The comparison is with the period the caller works in, which may differ from the one in the
    // session.
    if (PeriodGuard::current(db) == period) return std::nullopt;
    reloadSupplyOffice(db, s);
    // Taken from the session after the reload, so the caller gets the period the session now holds
    // even if the row changed between the two reads.
    return s.period();
}

bool startSession(QSqlDatabase db, const QString& operatorName, Session& s)
{
    using Operator = Sql::Row<OperatorAccounts::name, OperatorAccounts::password, OperatorAccounts::role,
                              OperatorAccounts::number>;
    const auto op = Sql::readOne<Operator>(
        db, Sql::text<"select {columns} from {OperatorAccounts} where {OperatorAccounts.name} = ?", OperatorAccounts, Operator>,
        {operatorNameKey(operatorName)});
    if (!op) return false;
    // A copy, because the reads below can throw: the caller's session then stays as it was. Fields
    // not set below keep their present values.
    Session next = s;
    next.OperatorName = (*op)[OperatorAccounts::name];
    next.OperatorPassword = (*op)[OperatorAccounts::password];
    next.OperatorRole = (*op)[OperatorAccounts::role];
    next.OperatorId = (*op)[OperatorAccounts::number];
    next.BureauName = readBureauName(db);
    applyOffice(readSupplyOffice(db), next);
    fillSystemParameters(db, next);
    // The assignment has to come before the notification, or listeners reading the session at the
    // signal would see the old operator.
    s = next;
    notifySessionChanged();
    return true;
}

SessionEvents* sessionEvents()
{
    // Created at the first call and shared by everyone after it, so that connections and emits
    // meet on the same object.
    static SessionEvents events;
    return &events;
}

void notifySessionChanged() { emit sessionEvents()->sessionChanged(); }

QString GetSupplyOfficeName()
{
    // Only a caption is lost when the name cannot be read: logged, not shown.
    return DbErrors::orDefault(QStringLiteral("读取供电所名称"), QString(), [] { return readSupplyOffice(Sql::db()).name; });
}
