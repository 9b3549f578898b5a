/*
 * Finds the table that holds a period's reading rows or bill lines. Readers go through tableOf,
 * which picks the current table or hands over to tableForReading, and the writer goes through
 * tableForWriting. Both yearly ways take their year from periodYear, which limits it by the office
 * row read afresh on each call. They differ on failure: a reader gets an empty name, the writer an
 * exception. officeYears works out its own span, because it treats a missing start date
 * differently.
 */
#include "History.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "NetworkTables.h"
#include "Schema.h"
#include "Statements.h"
#include "YearlyTables.h"

namespace History {

namespace {

using schema::SupplyOffices;

const Schema::Table& currentSchema(Kind kind)
{
    const Schema::Table* t = Schema::find(currentTable(kind));
    if (!t) throw DbError(QStringLiteral("表 %1 没有定义").arg(currentTable(kind)));
    return *t;
}

// The office's start date and business period (the first office's).
using OfficeMonths = Sql::Row<SupplyOffices::startDate, SupplyOffices::period>;
std::optional<OfficeMonths> officeMonths(QSqlDatabase db)
{
    return Sql::readOne<OfficeMonths>(
        db, Sql::text<"select {columns} from {SupplyOffices} order by {SupplyOffices.code}", SupplyOffices, OfficeMonths>);
}

// The office's years: its start year (1900 when unset) to the business
// period's year (0 without one).
std::pair<int, int> officeRange(QSqlDatabase db)
{
    // With last left at 0 no year fits between the two, so without a valid business period
    // periodYear accepts nothing and existingTables stays empty.
    int first = 1900, last = 0;
    if (const auto office = officeMonths(db)) {
        if (const int y = Period::leadingYear((*office)[SupplyOffices::startDate]); y > 0) first = y;
        const Period business = (*office)[SupplyOffices::period];
        if (business.isValid()) last = business.year();
    }
    return {first, last};
}

} // namespace

QString currentTable(Kind kind)
{
    return kind == Kind::Readings ? schema::Readings::table() : schema::BillLines::table();
}

QString HistoryTableName(Kind kind, int year)
{
    return (kind == Kind::Readings ? QStringLiteral("dbdf") : QStringLiteral("dbfp")) + QString::number(year);
}

QStringList columns(Kind kind)
{
    QStringList out;
    for (const Schema::Column& c : currentSchema(kind).columns) out << c.name;
    return out;
}

std::optional<int> periodYear(QSqlDatabase db, const Period& period)
{
    if (!period.isValid()) return std::nullopt;
    const int year = period.year();
    const auto [first, last] = officeRange(db);
    // Both ends are included: with a start in 2015 and business period 202405, 2015 and 2024 are
    // accepted, 2014 and 2025 are not.
    if (year < first || year > last) return std::nullopt;
    return year;
}

QString tableForReading(QSqlDatabase db, Kind kind, const Period& period)
{
    const auto year = periodYear(db, period);
    if (!year) return {};
    const QString name = HistoryTableName(kind, *year);
    return Dialect::tableExists(db, name) ? name : QString();
}

QString tableOf(QSqlDatabase db, Kind kind, const Period& period, const Period& businessPeriod)
{
    // Only the business month itself is in the current table. With business period 202405, 202403
    // is read from the table of 2024. The validity test keeps an invalid period from being matched
    // with an equally invalid business period.
    if (businessPeriod.isValid() && period == businessPeriod) return currentTable(kind);
    return tableForReading(db, kind, period);
}

std::optional<PeriodTables> tablesOf(QSqlDatabase db, const Period& period, const Period& businessPeriod)
{
    const QString readings = tableOf(db, Kind::Readings, period, businessPeriod);
    const QString bills = tableOf(db, Kind::Bills, period, businessPeriod);
    if (readings.isEmpty() || bills.isEmpty()) return std::nullopt;
    // Testing the readings name is enough, since tableOf chooses by the periods alone and so sends
    // both kinds the same way.
    return PeriodTables{readings, bills, readings == currentTable(Kind::Readings)};
}

QList<int> officeYears(QSqlDatabase db, const Period& businessPeriod)
{
    const int last = businessPeriod.isValid() ? businessPeriod.year() : 0;
    const auto office = officeMonths(db);
    int first = office ? Period::leadingYear((*office)[SupplyOffices::startDate]) : 0;
    // An unset start, or one after the business year, shrinks the list to the business year: start
    // 2030 with business year 2024 gives just 2024. Without a business period first becomes 0 and
    // the loop below does not run.
    if (first <= 0 || first > last) first = last;
    QList<int> years;
    for (int y = first; y > 0 && y <= last; ++y) years << y;
    return years;
}

QString tableOfYear(QSqlDatabase db, Kind kind, int year)
{
    // Any month would do, as the table name depends only on the year; January turns the year into
    // a period that tableForReading can check.
    const Period january(year, 1);
    if (!january.isValid()) return {};
    return tableForReading(db, kind, january);
}

QStringList existingTables(QSqlDatabase db, Kind kind)
{
    const auto [first, last] = officeRange(db);
    QStringList out;
    for (int y = first; y <= last; ++y)
        if (const QString t = tableOfYear(db, kind, y); !t.isEmpty()) out << t;
    return out;
}

QString tableForWriting(QSqlDatabase db, Kind kind, const Period& period)
{
    const auto year = periodYear(db, period);
    if (!year) throw DbError(QStringLiteral("营业期 %1 不能归档到历史表").arg(period.text()));
    const QString name = HistoryTableName(kind, *year);
    const Schema::Table t = currentSchema(kind);
    if (!Dialect::tableExists(db, name)) {
        const auto h = schema::yearlyTable(name);
        if (!h) throw DbError(QStringLiteral("表 %1 没有定义").arg(name));
        // A new table comes from the yearly definition and is returned at once; the column
        // comparison below is for tables that already stood.
        Schema::createTable(db, *h);
        return name;
    }
    const QStringList have = Dialect::tableColumns(db, name);
    Schema::Table added;
    for (Schema::Column c : t.columns) {
        if (have.contains(c.name)) continue;
        // Rows already in the table have no value for the new column, so a NOT NULL column without
        // a default would be refused. c is a copy, and the schema's own definition keeps its
        // setting.
        c.notNull = false;
        added.name = name;
        added.columns = {c};
        // The column definition as the create statement writes it.
        const QString ddl = Schema::createStatement(db, added);
        // Cuts after the first opening bracket and drops the final character, so brackets within
        // the type survive: "create table t (c varchar(20))" leaves "c varchar(20)". This relies
        // on the statement holding one column and ending with its closing bracket.
        const QString def = ddl.mid(ddl.indexOf(u'(') + 1).chopped(1);
        Sql::exec(db, Sql::text<"ALTER TABLE %1 ADD COLUMN %2">.arg(name, def));
    }
    return name;
}

} // namespace History
