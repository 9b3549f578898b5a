/*
 * Turns codes, numbers and names into SQL text plus the binds that fill its placeholders, for a
 * caller to open later. Conditions are put into the text at %1, while values typed or chosen
 * travel as binds, so the two parts of a Query belong together and must keep the same order. Most
 * of the functions touch no database; the application tree and the two name look-ups at the end
 * take a connection and read at once. Those reads catch nothing, so a failed one reaches the
 * caller.
 */
#include "RecordSources.h"
#include "ApplicationLogic.h"
#include "CustomerNumbers.h"
#include "MeterLogic.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include "WholeRows.h"

using schema::Applications;
using schema::Areas;
using schema::BusinessOffices;
using schema::ClosedCustomers;
using schema::CustomerKinds;
using schema::Customers;
using schema::DistrictMeters;
using schema::Districts;
using schema::IndustryKinds;
using schema::Lines;
using schema::MeterKinds;
using schema::MeterModels;
using schema::Meters;
using schema::RemovedMeters;
using schema::TransformerKinds;
using Sql::Whole;

namespace Records {

namespace {
// A condition no row meets. A record set opened with it still has its columns, so fields can be
// bound to them while there is nothing to show.
const QString& none() { return Sql::text<"1 = 2">; }
} // namespace

// The two cases differ in their binds as well as their condition: "1 = 2" has no placeholder, so
// an empty number must go with an empty bind list.
Query customer(const QString& number)
{
    const QString sql = Sql::text<"select {columns} from {Customers} where %1", Customers, Whole<Customers>>;
    if (number.isEmpty()) return {sql.arg(none()), {}};
    return {sql.arg(Sql::text<"{Customers.number} = ?", Customers>), {number}};
}

Query customersUnder(const QString& prefix)
{
    // The condition and its binds come as a pair from startsWith; taking one without the other
    // would leave placeholders and values out of step.
    const auto c = OrgCode::startsWith(Customers::number.sql(), prefix);
    // The number as second sort key gives customers who share a route a fixed order.
    return {Sql::text<"select {columns} from {Customers} where %1 order by {Customers.route}, {Customers.number}",
                      Customers, Whole<Customers>>.arg(c.sql),
            c.binds};
}

Query districtsOfOffice(const QString& officeCode)
{
    const auto c = OrgCode::startsWith(Districts::code.sql(), officeCode);
    return {Sql::text<"select {columns} from {Districts} where %1 order by {Districts.code}", Districts,
                      Whole<Districts>>.arg(c.sql),
            c.binds};
}

Query district(const QString& code)
{
    const QString sql = Sql::text<"select {columns} from {Districts} where %1", Districts, Whole<Districts>>;
    if (code.isEmpty()) return {sql.arg(none()), {}};
    return {sql.arg(Sql::text<"{Districts.code} = ?", Districts>), {code}};
}

Query districtMeters(const QString& districtCode)
{
    // The code is trimmed first, because blanks at its end would become part of the prefix that
    // the meter numbers are compared with.
    const auto c = OrgCode::startsWith(DistrictMeters::number.sql(), districtCode.trimmed());
    return {Sql::text<"select {columns} from {DistrictMeters} where %1 order by {DistrictMeters.number}",
                      DistrictMeters, Whole<DistrictMeters>>.arg(c.sql),
            c.binds};
}

namespace {
// The shared base of the meter queries that return whole rows, so they have the same columns and
// order whichever condition is used. The statement adds no placeholder of its own: the binds must
// match those of the condition, one for one.
Query metersWhere(const QString& condition, const QVariantList& binds)
{
    return {Sql::text<"select {columns} from {Meters} where %1 order by {Meters.number}", Meters,
                      Whole<Meters>>.arg(condition),
            binds};
}
} // namespace

// A meter number begins with its customer's number, so a prefix match on the meter number finds
// the meters without a join to the customers.
Query metersOfCustomer(const QString& customerNumber)
{
    const auto c = OrgCode::startsWith(Meters::number.sql(), customerNumber);
    return metersWhere(c.sql, c.binds);
}

Query meter(const QString& meterNumber)
{
    return metersWhere(Sql::text<"{Meters.number} = ?", Meters>, {meterNumber});
}

// Nothing here names a business office, so when offices share a short number the result can hold
// meters of several customers.
Query metersOfShortNumber(const QString& shortNumber)
{
    const auto c = OrgCode::shortCustomerIs(Meters::number.sql(), shortNumber.trimmed());
    return metersWhere(c.sql, c.binds);
}

Query noMeter() { return metersWhere(none(), {}); }

// Reads the number column alone, enough for a list to choose from but not a row to edit. The flag
// value is bound from the constant in Meter.
Query masterMeters()
{
    return {Sql::text<"select {Meters.number} from {Meters} where {Meters.parentFlag} = ? order by {Meters.number}", Meters>,
            {Meter::kMasterMeter}};
}

Query allApplications()
{
    return {Sql::text<"select {columns} from {Applications} order by {Applications.number}", Applications,
                      Whole<Applications>>,
            {}};
}

Query application(const QString& number)
{
    return {Sql::text<"select {columns} from {Applications} where {Applications.number} = ?", Applications,
                      Whole<Applications>>,
            {number}};
}

Query applicationsNamed(const QString& name)
{
    // The escape clause lets a % or _ in the searched name be matched as itself when a backslash
    // stands before it. The doubled backslash in the source is a single one in the SQL, and the
    // pattern must be built with that same character.
    return {Sql::text<"select {columns} from {Applications} where {Applications.name} like ? escape '\\' "
                      "order by {Applications.number}",
                      Applications, Whole<Applications>>,
            {CustomerNumbers::containsPattern(name)}};
}

// Keeps the column list of the other application queries, so a window can switch between them
// without its fields changing.
Query noApplication()
{
    return {Sql::text<"select {columns} from {Applications} where 1 = 2", Applications, Whole<Applications>>, {}};
}

// Code and name are named in a row type of their own instead of reading the whole table row; the
// meter kinds and models below do the same.
Query industryKinds()
{
    using Kind = Sql::Row<IndustryKinds::code, IndustryKinds::name>;
    return {Sql::text<"select {columns} from {IndustryKinds} order by {IndustryKinds.code}", IndustryKinds, Kind>, {}};
}

Query customerKinds()
{
    return {Sql::text<"select {columns} from {CustomerKinds} order by {CustomerKinds.code}", CustomerKinds,
                      Whole<CustomerKinds>>,
            {}};
}

Query areas() { return {Sql::text<"select {columns} from {Areas} order by {Areas.code}", Areas, Whole<Areas>>, {}}; }

Query meterKinds()
{
    using Kind = Sql::Row<MeterKinds::code, MeterKinds::name>;
    return {Sql::text<"select {columns} from {MeterKinds} order by {MeterKinds.code}", MeterKinds, Kind>, {}};
}

Query meterModels()
{
    using Model = Sql::Row<MeterModels::code, MeterModels::name>;
    return {Sql::text<"select {columns} from {MeterModels} order by {MeterModels.code}", MeterModels, Model>, {}};
}

// The order of the columns in Listed is the order they reach the report, so moving one here moves
// it on the sheet. The record number settles the order of accounts closed on the same day. There
// are no binds, which lets the caller pass the bare text.
const QString& closedAccountsList()
{
    using C = ClosedCustomers;
    using Listed = Sql::Row<C::number, C::name, C::address, C::phone, C::capacity, C::voltage, C::industry,
                            C::powerFactorStandard, C::charging, C::metering, C::prepaid, C::arrears, C::openedOn,
                            C::closedOn, C::reason, C::handledBy>;
    // The day closed is text yyyy-mm-dd: text order is date order.
    return Sql::text<"select {columns} from {ClosedCustomers} order by {ClosedCustomers.closedOn}, {ClosedCustomers.record}",
                     ClosedCustomers, Listed>;
}

const QString& removedMetersList()
{
    // The second column, under the customer's name, stays empty; codes show
    // as stored. No day of change sorts first on both engines.
    return Sql::text<"select {RemovedMeters.number}, '' as 空白, {RemovedMeters.kind}, {RemovedMeters.model}, "
                     "{RemovedMeters.multiplier}, {RemovedMeters.digits}, {RemovedMeters.tariff}, "
                     "{RemovedMeters.splitMode}, {RemovedMeters.parentFlag}, {RemovedMeters.timeOfUse}, "
                     "{RemovedMeters.end}, {RemovedMeters.peakEnd}, {RemovedMeters.valleyEnd}, "
                     "{RemovedMeters.installedOn}, {RemovedMeters.removedOn}, {RemovedMeters.reason}, "
                     "{RemovedMeters.removedBy} from {RemovedMeters} "
                     "order by coalesce({RemovedMeters.removedOn}, ''), {RemovedMeters.record}",
                     RemovedMeters>;
}

// Runs one statement for the offices and one more for each office: 4 offices take 5 statements. An
// office without applications is still listed, with an empty list.
QList<OfficeApplications> ApplicationTree(QSqlDatabase db)
{
    using Office = Sql::Row<BusinessOffices::code, BusinessOffices::name>;
    using Listed = Sql::Row<Applications::number, Applications::name>;
    QList<OfficeApplications> out;
    for (const Office& o : Sql::read<Office>(
             db, Sql::text<"select {columns} from {BusinessOffices} order by {BusinessOffices.code}", BusinessOffices, Office>)) {
        // The name is trimmed for display, but the code stays as read because the condition for
        // the office's applications is built from it. The last value is a picture name that
        // InstallStationPictures registers.
        OfficeApplications entry{{o[BusinessOffices::code], o[BusinessOffices::name].trimmed(), QStringLiteral("yyz")}, {}};
        const OrgCode::Condition mine = ApplicationsOfOffice(entry.office.code);
        for (const Listed& a : Sql::read<Listed>(db,
                                                 Sql::text<"select {columns} from {Applications} where %1 "
                                                           "order by {Applications.number}",
                                                           Applications, Listed>
                                                     .arg(mine.sql),
                                                 mine.binds))
            entry.applications << StationEntry{a[Applications::number], a[Applications::name].trimmed(), QStringLiteral("yh")};
        out << entry;
    }
    return out;
}

namespace {
// The name of a code, or the code itself when it has none.
QString nameOr(const QString& code, const std::optional<QString>& name)
{
    if (code.isEmpty()) return code;
    // Trimming comes before the test, so a name stored as "0" with blanks behind it counts as no
    // name too: code "03" is then shown as "03". An absent name becomes empty text and ends the
    // same way.
    const QString n = name.value_or(QString()).trimmed();
    return n.isEmpty() || n == QLatin1String("0") ? code : n;
}
} // namespace

QString DistrictKindName(QSqlDatabase db, const QString& code)
{
    // An empty code is answered without a read, so a district with no type costs no statement.
    if (code.isEmpty()) return code;
    using Name = Sql::Row<TransformerKinds::name>;
    const auto r = Sql::readOne<Name>(
        db, Sql::text<"select {columns} from {TransformerKinds} where {TransformerKinds.code} = ?", TransformerKinds, Name>,
        {code});
    // No row for the code becomes nullopt, which nameOr turns back into the code, so the operator
    // still sees what is stored.
    return nameOr(code, r ? std::optional<QString>((*r)[TransformerKinds::name]) : std::nullopt);
}

QString LineName(QSqlDatabase db, const QString& code)
{
    if (code.isEmpty()) return code;
    using Name = Sql::Row<Lines::name>;
    const auto r = Sql::readOne<Name>(db, Sql::text<"select {columns} from {Lines} where {Lines.code} = ?", Lines, Name>,
                                      {code});
    // Falls back like the district type: a code without a row, or with a blank or "0" name, is
    // shown itself.
    return nameOr(code, r ? std::optional<QString>((*r)[Lines::name]) : std::nullopt);
}

} // namespace Records
