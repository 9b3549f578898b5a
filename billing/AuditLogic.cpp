/*
 * Stamps the audit on the month's reading rows or takes it back, for one row, a district or the
 * whole office, and reads the rows the audit list shows. Every write follows one order: begin the
 * transaction, hold the period, lock the rows, update, commit. A return before the commit keeps
 * nothing. The state column decides what may change: the bulk audit passes over states 3 and 4,
 * and only state 1 can lose its audit. The list readers share one statement and one conversion and
 * take no locks.
 */
#include "AuditLogic.h"
#include "CycleTables.h"
#include "Decimal.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Statements.h"

namespace Audit {

using schema::Readings;

namespace {
// The rows a district's code begins (every row for an empty code).
OrgCode::Condition districtRows(const Schema::ColumnInfo& column, const DistrictCode& district)
{
    // The caller chooses the column: the bulk writes match on districtMeter, the count of open
    // rows on the meter number. The condition carries its own binds, which have to be passed in
    // the position where its SQL stands.
    return OrgCode::startsWith(column.sql(), district.text());
}
// Year first, in the same form as kNoDate. An invalid date gives an empty text.
QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// The rows an update of many will write, locked first in the one order of
// reading rows, meter then segment (an update takes them in whatever order
// its plan reads them). The office's rows are held all at once instead:
// locking each of them first wrote every row of the month twice. SQLite's
// write transaction holds them already.
void lockInOrder(QSqlDatabase db, const DistrictCode& district, const QString& where, const QVariantList& binds)
{
    // Two transactions taking the same rows in opposite orders would wait for each other until
    // PostgreSQL aborts one. Taking the locks in one order prevents this among the writers that
    // keep to it.
    if (!Dialect::isPostgres(db)) return;
    // The condition and its binds are not used on this path.
    if (district.isEmpty()) {
        Dialect::lockEveryRow(db, Readings::table());
        return;
    }
    // Counted in the database: a district's rows are not sent.
    Sql::lock(db,
              Sql::text<"select count(*) from (select 1 from {Readings} where %1 "
                        "order by {Readings.meter}, {Readings.segment} for update) held",
                        Readings>
                  .arg(where),
              binds);
}

// What an audit stamps on a row.
using Stamp = Sql::Row<Readings::audited, Readings::auditor, Readings::auditedOn>;
// The values come out in the column order of Stamp, the order {set} expects. Callers must
// therefore put them before the binds of the where clause.
Stamp stamp(int flag, const QString& auditor, const QString& day)
{
    Stamp s;
    s[Readings::audited] = flag;
    s[Readings::auditor] = auditor;
    s[Readings::auditedOn] = day;
    return s;
}

// What the audit list shows of a row besides its columns.
struct Listed {
    // Names for the two computed expressions of the list, so that a row can be read by column like
    // the stored ones.
    COLUMNS(Listed)
    COLUMN(customer, QString, "customer", Text)
    COLUMN(meter, QString, "meter_shown", Text)
};
using ListColumns = Sql::Row<Listed::customer, Readings::customerName, Listed::meter, Readings::tariff, Readings::multiplier,
                             Readings::previous, Readings::current, Readings::consumption, Readings::adjustment,
                             Readings::audited, Readings::auditor, Readings::auditedOn, Readings::state, Readings::carried,
                             Readings::loss, Readings::total, Readings::meter, Readings::segment>;
// The list's statement, its condition at %3.
const QString& listStatement()
{
    // Filled in two steps: the widths now, while %3 becomes a new %1 that each caller replaces
    // with its condition. substr counts from 1, hence the width plus one. Were the width 8, meter
    // 1234567801 with segment 2 would show customer 12345678 and meter 2表01.
    static const QString s =
        Sql::text<"select substr({Readings.meter}, 1, %1) as {Listed.customer}, {Readings.customerName}, "
                  "{Readings.segment} || '表' || substr({Readings.meter}, %2, 2) as {Listed.meter}, {Readings.tariff}, "
                  "{Readings.multiplier}, {Readings.previous}, {Readings.current}, {Readings.consumption}, "
                  "{Readings.adjustment}, {Readings.audited}, {Readings.auditor}, {Readings.auditedOn}, {Readings.state}, "
                  "{Readings.carried}, {Readings.loss}, {Readings.total}, {Readings.meter}, {Readings.segment} "
                  "from {Readings} where %3", Readings, Listed>
            .arg(QString::number(OrgCode::kCustomerWidth), QString::number(OrgCode::kCustomerWidth + 1), QStringLiteral("%1"));
    return s;
}
ListedRow listedOf(const ListColumns& r)
{
    // The row member keeps the full meter number and segment, the key for later calls such as
    // setAuditFlag; the meter member is only the label shown.
    ListedRow l;
    l.row = MeterSegment(r[Readings::meter], r[Readings::segment]);
    l.customer = r[Listed::customer];
    l.name = r[Readings::customerName];
    l.meter = r[Listed::meter];
    l.tariff = r[Readings::tariff];
    l.multiplier = r[Readings::multiplier];
    l.previous = r[Readings::previous];
    l.current = r[Readings::current];
    l.consumption = r[Readings::consumption];
    l.adjustment = r[Readings::adjustment];
    l.audited = r[Readings::audited];
    l.auditor = r[Readings::auditor];
    l.auditedOn = r[Readings::auditedOn];
    l.state = r[Readings::state];
    l.carried = r[Readings::carried];
    l.loss = r[Readings::loss];
    l.total = r[Readings::total];
    return l;
}
} // namespace

// Reads the row's state and total once and decides everything from them. Any nonzero flag is
// stored as given, not turned into 1.
Outcome setAuditFlag(QSqlDatabase db, const Period& period, const MeterSegment& row, int flag, const QString& auditor,
                     const QDate& day)
{
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // The row under its lock: a calculation charging it (or an invoice) is
    // waited for, and what it leaves decides.
    using State = Sql::Row<Readings::state, Readings::total>;
    const auto r = Sql::readOne<State>(db,
                                       Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? "
                                                 "and {Readings.segment} = ?%1", Readings, State>
                                           .arg(Dialect::forUpdate(db)),
                                       Sql::binds(row.meter(), row.segment()));
    if (!r) return Outcome::NoRow;
    const int state = (*r)[Readings::state];
    const bool noTotal = (*r)[Readings::total].isZero();
    if (flag != 0) {
        Sql::execExpect(db, 1,
                        Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ?",
                                  Readings, Stamp>,
                        stamp(flag, auditor, dayText(day)).values() + Sql::binds(row.meter(), row.segment()));
        // Only a row without a total is completed: 120 used, -5 adjusted, 30 carried and 2 lost
        // give 147 and state 1. A row that has a total keeps both its total and its state.
        if (noTotal)
            Sql::exec(db,
                      Sql::text<"update {Readings} set {Readings.total} = {Readings.consumption} + {Readings.adjustment} "
                                "+ {Readings.carried} + {Readings.loss}, {Readings.state} = 1 "
                                "where {Readings.meter} = ? and {Readings.segment} = ?", Readings>,
                      Sql::binds(row.meter(), row.segment()));
    } else {
        if (state != 1) return Outcome::Refused;
        // The text is empty but not null, since QtSql binds a null QString as SQL NULL. Total and
        // state stay as they are, so a later audit of the row finds its total in place.
        if (Sql::exec(db,
                      Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ? "
                                "and {Readings.state} = 1", Readings, Stamp>,
                      stamp(0, QString(""), kNoDate).values() + Sql::binds(row.meter(), row.segment()))
            != 1)
            return Outcome::Refused;
    }
    tx.commit();
    return Outcome::Done;
}

// Rows already audited are not left out: they get the new auditor and day, and they count in the
// result.
int auditAll(QSqlDatabase db, const Period& period, const DistrictCode& district, const QString& auditor, const QDate& day)
{
    const auto in = districtRows(Readings::districtMeter, district);
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    // The same condition as the update below. The two must be changed together, or the update
    // would write rows that were not locked in order.
    lockInOrder(db, district, Sql::text<"{Readings.state} not in (3, 4) and %1", Readings>.arg(in.sql), in.binds);
    // Stamped, and a row without a total given its sum and state 1, in one
    // pass: every term reads the row as it was.
    const int n = Sql::exec(db,
                            Sql::text<"update {Readings} set {set}, {Readings.total} = case when {Readings.total} = 0 "
                                      "then {Readings.consumption} + {Readings.adjustment} + {Readings.carried} "
                                      "+ {Readings.loss} else {Readings.total} end, "
                                      "{Readings.state} = case when {Readings.total} = 0 then 1 else {Readings.state} end "
                                      "where {Readings.state} not in (3, 4) and %1",
                                      Readings, Stamp>
                                .arg(in.sql),
                            stamp(1, auditor, dayText(day)).values() + in.binds);
    tx.commit();
    return n;
}

// Chooses by state 1 alone, so rows that carried no audit are written and counted too. Totals and
// state stay.
int unauditAll(QSqlDatabase db, const Period& period, const DistrictCode& district)
{
    const auto in = districtRows(Readings::districtMeter, district);
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    lockInOrder(db, district, Sql::text<"{Readings.state} = 1 and %1", Readings>.arg(in.sql), in.binds);
    const int n = Sql::exec(db,
                            Sql::text<"update {Readings} set {set} where {Readings.state} = 1 and %1", Readings, Stamp>.arg(in.sql),
                            stamp(0, QString(""), kNoDate).values() + in.binds);
    tx.commit();
    return n;
}

// A row whose total is still 0 is not counted, even though it has no audit. Nothing is locked, so
// the number can be out of date as soon as it is returned.
int unauditedRows(QSqlDatabase db, const DistrictCode& district)
{
    const auto in = districtRows(Readings::meter, district);
    return int(Sql::count(db,
                          Sql::text<"select count(*) as {Counted.rows} from {Readings} where {Readings.state} in (0, 1) "
                                    "and {Readings.audited} = 0 and {Readings.total} > 0 and %1", Readings, Sql::Counted>
                              .arg(in.sql),
                          in.binds));
}

QList<ListedRow> rowsToAudit(QSqlDatabase db, const OrgCode::Condition& which)
{
    // The ordering can ride along with the condition because the condition ends the list
    // statement. The caller's SQL is joined with "and", so one with an "or" at its top level needs
    // its own parentheses.
    const QString where = Sql::text<"{Readings.state} in (0, 1) and %1 order by {Readings.meter}, {Readings.segment}", Readings>
                              .arg(which.sql);
    QList<ListedRow> out;
    for (const ListColumns& r : Sql::read<ListColumns>(db, listStatement().arg(where), which.binds)) out << listedOf(r);
    return out;
}

// Does not filter by state, unlike rowsToAudit: a row charged since the list was read still comes
// back, with its new state.
std::optional<ListedRow> listedRow(QSqlDatabase db, const MeterSegment& row)
{
    static const QString statement =
        listStatement().arg(Sql::text<"{Readings.meter} = ? and {Readings.segment} = ?", Readings>);
    const auto r = Sql::readOne<ListColumns>(db, statement, Sql::binds(row.meter(), row.segment()));
    if (!r) return std::nullopt;
    return listedOf(*r);
}

}
