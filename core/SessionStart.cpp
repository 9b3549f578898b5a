/*
 * Fills a session from the database, at login or piecewise later, and signals the change to
 * listeners. Login gathers the operator, bureau, office and parameters in a copy and assigns it
 * only after every read has succeeded. The two reload functions write straight into the session
 * they are given. In all three the signal comes last, after the new values are in place.
 */
#include "SessionStart.h"
#include "DbErrors.h"
#include "Decimal.h"
#include "Sql.h"
#include "SystemParameters.h"
#include <QSqlQuery>

// Only the ends are cut: " op 1 " becomes "op 1".
QString operatorNameKey(const QString& typed) { return typed.trimmed(); }

SupplyOfficeRow readSupplyOffice(QSqlDatabase db)
{
    SupplyOfficeRow r;
    // Only the first row counts, so the order decides which office is taken when there are
    // several.
    QSqlQuery q = Sql::run(db, QStringLiteral("select 供电所名称, 营业期 from zd_gds order by 供电所编号"));
    if (q.next()) {
        r.found = true;
        r.name = q.value(0).toString();
        r.period = q.value(1).toString();
    }
    return r;
}

QString readBureauName(QSqlDatabase db)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 县局名称 from zd_xj order by 县局名称"));
    return q.next() ? q.value(0).toString() : QString();
}

namespace {
// A parameter the session carries, checked: one out of its range counts as
// 0 and its refusal is kept in the session's faults.
Decimal parameter(QSqlDatabase db, const QString& name, QStringList& faults)
{
    // Other errors, such as a failed read, pass through to the caller.
    try {
        return SystemParameters::value(db, name);
    } catch (const SystemParameters::OutOfRange& e) {
        faults << e.message();
        return Decimal();
    }
}

void applyOffice(const SupplyOfficeRow& office, Session& s)
{
    s.SupplyOfficeName = office.found ? office.name : QString();
    s.BusinessPeriod = office.found ? office.period : kNoPeriod;
    noteOfficeLoaded();
}
} // namespace

namespace {
void fillSystemParameters(QSqlDatabase db, Session& s)
{
    using namespace SystemParameters;
    // A fresh list replaces the old one, so refusals don't pile up over reloads.
    QStringList faults;
    s.RoundCharging = int(parameter(db, kRoundCharging, faults).toInt64());
    s.ReadingLimitUpperLastMonth = parameter(db, kUpperLastMonth, faults);
    s.ReadingLimitLowerLastMonth = parameter(db, kLowerLastMonth, faults);
    s.ReadingLimitUpperLastYear = parameter(db, kUpperLastYear, faults);
    s.ReadingLimitLowerLastYear = parameter(db, kLowerLastYear, faults);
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

bool startSession(QSqlDatabase db, const QString& operatorName, Session& s)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 名称, 密码, 角色, 编号 from czy where 名称 = ?"),
                           {operatorNameKey(operatorName)});
    // Unknown name: the session stays as it was and no signal goes out.
    if (!q.next()) return false;
    // Starting from a copy keeps what is not loaded here, such as InvoiceNumber.
    Session next = s;
    next.OperatorName = q.value(0).toString();
    next.OperatorPassword = q.value(1).toString();
    next.OperatorRole = q.value(2).toString();
    next.OperatorId = q.value(3).toLongLong();
    // Only one row was fetched; closing frees the connection for the reads below.
    Sql::close(q);
    next.BureauName = readBureauName(db);
    applyOffice(readSupplyOffice(db), next);
    fillSystemParameters(db, next);
    s = next;
    notifySessionChanged();
    return true;
}

SessionEvents* sessionEvents()
{
    static SessionEvents events;
    return &events;
}

// Directly connected slots run before this returns.
void notifySessionChanged() { emit sessionEvents()->sessionChanged(); }

// Asks the database, not the session, so it needs no login.
QString GetSupplyOfficeName()
{
    // Only a caption is lost when the name cannot be read: logged, not shown.
    return DbErrors::orDefault(QStringLiteral("读取供电所名称"), QString(), [] { return readSupplyOffice(Sql::db()).name; });
}
