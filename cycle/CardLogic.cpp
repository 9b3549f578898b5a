/*
 * Reads the data for the customer and meter cards, turning typed table rows into plain structs
 * with most texts trimmed. The customer lookups differ only in their condition and share one query
 * helper, while a card's heading, meters and December reading are separate queries. Numbers carry
 * the structure: a district code or a customer number serves as a prefix to search by.
 */
#include "CardLogic.h"
#include "CycleTables.h"
#include "History.h"
#include "NetworkTables.h"
#include "OrgCode.h"
#include "RecordsTables.h"
#include "SessionPeriod.h"
#include "Statements.h"

namespace Cards {

namespace {

using schema::BusinessOffices;
using schema::Customers;
using schema::Districts;
using schema::Lines;
using schema::Meters;
using schema::Readings;

using CustomerRow = Sql::Row<Customers::number, Customers::name, Customers::address, Customers::readOn>;

// %1: which customers.
QList<Customer> customersWhere(QSqlDatabase db, const QString& condition, const QVariantList& binds)
{
    // The condition becomes part of the SQL text, so values stay out of it and travel in binds, in
    // the order of its placeholders.
    QList<Customer> out;
    for (const CustomerRow& r :
         Sql::read<CustomerRow>(db,
                                Sql::text<"select {columns} from {Customers} where %1 order by {Customers.number}", Customers,
                                          CustomerRow>.arg(condition),
                                binds))
        out << Customer{r[Customers::number], r[Customers::name].trimmed(), r[Customers::address].trimmed(),
                        r[Customers::readOn].trimmed()};
    return out;
}

} // namespace

QList<District> districts(QSqlDatabase db)
{
    using Row = Sql::Row<Districts::code, Districts::name>;
    QList<District> out;
    for (const Row& r : Sql::read<Row>(db, Sql::text<"select {columns} from {Districts} order by {Districts.code}", Districts, Row>))
        out << District{r[Districts::code], r[Districts::name].trimmed()};
    return out;
}

QList<Customer> customersOf(QSqlDatabase db, const DistrictCode& district)
{
    // Every number begins with the empty string, so an empty district stops here instead of
    // becoming a prefix search.
    if (district.isEmpty()) return {};
    const OrgCode::Condition c = OrgCode::startsWith(Customers::number.sql(), district.text());
    return customersWhere(db, c.sql, c.binds);
}

QList<Customer> customer(QSqlDatabase db, const CustomerNumber& number)
{
    return customersWhere(db, Sql::text<"{Customers.number} = ?", Customers>, Sql::binds(number));
}

QList<Customer> customersNamed(QSqlDatabase db, const QString& name)
{
    if (name.isEmpty()) return {};
    // Equality on the whole name, not a prefix; customers sharing a name all come back, in number
    // order.
    return customersWhere(db, Sql::text<"{Customers.name} = ?", Customers>, Sql::binds(name));
}

QString meterCardHeader(QSqlDatabase db, const CustomerNumber& customer)
{
    using Station = Sql::Row<BusinessOffices::name>;
    using Line = Sql::Row<Lines::name>;
    // The office is not looked up through the customer's row: its code is derived from the
    // customer number itself.
    const auto station = Sql::readOne<Station>(
        db, Sql::text<"select {columns} from {BusinessOffices} where {BusinessOffices.code} = ?", BusinessOffices, Station>,
        Sql::binds(OrgCode::officeOf(customer.text())));
    // The inner join gives no row both for an unknown district and for one whose line code has no
    // match, so either leaves the line part empty.
    const auto line = Sql::readOne<Line>(db,
                                         Sql::text<"select l.{Lines.name} from {Districts} t join {Lines} l "
                                                   "on l.{Lines.code} = t.{Districts.line} where t.{Districts.code} = ?",
                                                   Districts, Lines>,
                                         Sql::binds(customer.district()));
    // The line name comes first. The spacing stays even when a part is missing, so the result is
    // never an empty string.
    return (line ? (*line)[Lines::name].trimmed() : QString()) + QStringLiteral("       ")
        + (station ? (*station)[BusinessOffices::name].trimmed() : QString());
}

QList<Meter> meters(QSqlDatabase db, const CustomerNumber& customer)
{
    using Row = Sql::Row<Meters::installedOn, Meters::maker, Meters::kind, Meters::plate, Meters::serialNumber,
                         Meters::ctRatio, Meters::number, Meters::start, Meters::multiplier>;
    // A meter belongs to the customer when its number begins with the customer's number; no
    // customer column is compared.
    const OrgCode::Condition c = OrgCode::startsWith(Meters::number.sql(), customer.text());
    QList<Meter> out;
    // Meter is filled by position, so this order must follow its declaration: start and multiplier
    // come last, as start and ratio.
    for (const Row& r : Sql::read<Row>(
             db, Sql::text<"select {columns} from {Meters} where %1 order by {Meters.number}", Meters, Row>.arg(c.sql), c.binds))
        out << Meter{r[Meters::installedOn].trimmed(), r[Meters::maker].trimmed(),
                     r[Meters::kind],                  r[Meters::plate].trimmed(),
                     r[Meters::serialNumber].trimmed(), r[Meters::ctRatio].trimmed(),
                     r[Meters::number],                r[Meters::start],
                     r[Meters::multiplier]};
    return out;
}

std::optional<December> previousDecember(QSqlDatabase db, const MeterNumber& meter, const Period& business)
{
    if (!business.isValid()) return std::nullopt;
    // The month of the business period plays no part: both 2024-03 and 2024-12 lead to 2023-12.
    const Period december(business.year() - 1, 12);
    const QString table = SessionPeriod::historyTableOf(db, History::Kind::Readings, december);
    // The table name is put into the statement in place of %1, so without a name there is nothing
    // to query.
    if (table.isEmpty()) return std::nullopt;
    using Row = Sql::Row<Readings::current, Readings::multiplier, Readings::tariff>;
    // A meter can have a row for each segment; the ordering makes the lowest segment the one
    // taken.
    const auto r = Sql::readOne<Row>(db,
                                     Sql::text<"select {columns} from %1 where {Readings.meter} = ? and {Readings.period} = ? "
                                               "order by {Readings.segment}",
                                               Readings, Row>.arg(table),
                                     Sql::binds(meter, december));
    if (!r) return std::nullopt;
    return December{(*r)[Readings::current], (*r)[Readings::multiplier], (*r)[Readings::tariff].trimmed()};
}

}
