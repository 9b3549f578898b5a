/*
 * Numbers, stores and takes back customers, links them to service applications, builds the insert
 * that archives a row, and lists and searches the customer tree. Codes nest by prefix: a district
 * code begins with its office's code, a customer number with its district's and a meter number
 * with its customer's, so children are found by comparing beginnings instead of joining tables.
 * CreateCustomer, DiscardNewCustomer and StoreNewCustomer open their own transaction; the locking
 * helpers, LinkApplication and CopyRowToArchive open none and work in whatever the caller has
 * begun. An exception thrown before the commit leaves none of the steps stored.
 */
#include "CustomerLogic.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "OrgLogic.h"
#include "RecordNumbers.h"
#include "Recordset.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Schema.h"
#include "Statements.h"

using schema::Applications;
using schema::Areas;
using schema::BusinessOffices;
using schema::ClosedCustomers;
using schema::Customers;
using schema::DistrictMeters;
using schema::Districts;
using schema::Meters;

// Takes no lock itself: two callers reading at the same moment would get the same number, so the
// district is locked first (see CreateCustomer). The one column handle, Customers::number, is used
// for both tables.
QString NextCustomerNumber(QSqlDatabase db, const QString& districtCode)
{
    return Records::nextCode(db, {Customers::table(), ClosedCustomers::table()}, Customers::number, districtCode,
                             OrgCode::kCustomerDigits);
}

bool LockDistrictForCustomers(QSqlDatabase db, const QString& districtCode)
{
    // The row is selected only to be locked; %1 receives the locking clause of the database in
    // use. A count of zero means that no district has this code.
    return Sql::lock(db,
                     Sql::text<"select {Districts.code} from {Districts} where {Districts.code} = ?%1", Districts>.arg(
                         Dialect::forUpdate(db)),
                     {districtCode}) > 0;
}

void HoldCustomerArea(QSqlDatabase db, const Recordset& customer, const Recordset& areas)
{
    const QString area = customer.get(Customers::area);
    // An empty area needs no hold, and an area the record already had when it was loaded is not
    // checked again, so an old customer can still be saved after its area was deleted.
    if (area.isEmpty() || area == customer.originalValue(Customers::area.name()).toString()) return;
    if (OrgLogic::HoldAreaForCustomers(db, area)) return;
    // The hold failed, so the area is not there now. If the window's list offered it, it was
    // deleted while the window was open and the save is refused. If the list never held it, the
    // loop finds nothing and the save goes on with the value as it stands.
    const int field = areas.fieldIndex(Areas::code.name());
    for (int r = 0; r < areas.recordCount(); ++r)
        if (areas.textAt(r, field) == area) throw SaveRefused(OrgLogic::kAreaGone);
}

QString CreateCustomer(QSqlDatabase db, const QString& districtCode)
{
    Transaction tx(db);
    // The lock has to come before the numbering: a second workstation adding to the same district
    // waits here until this transaction ends, and then counts the row stored below.
    if (!LockDistrictForCustomers(db, districtCode)) throw SaveRefused(Customer::kDistrictGone);
    const QString number = NextCustomerNumber(db, districtCode);

    // The first area, kept from being deleted until the customer is stored
    // (one deleted meanwhile gives way to the next).
    using Code = Sql::Row<Areas::code>;
    std::optional<Code> area =
        Sql::readOne<Code>(db, Sql::text<"select {columns} from {Areas} order by {Areas.code}", Areas, Code>);
    // Each failed hold moves on to the next higher code, so the loop ends either with a held area
    // or with none left. With areas 01, 02 and 03, and 01 deleted after it was read, the query for
    // codes above 01 gives 02, which is then held in turn.
    while (area && !OrgLogic::HoldAreaForCustomers(db, (*area)[Areas::code]))
        area = Sql::readOne<Code>(
            db, Sql::text<"select {columns} from {Areas} where {Areas.code} > ? order by {Areas.code}", Areas, Code>,
            {(*area)[Areas::code]});

    using DistrictMeter = Sql::Row<DistrictMeters::number>;
    // A total meter belongs to the district whose code its number begins with; the lowest number
    // is taken, and a district without one leaves the customer's field without a value.
    const auto meters = OrgCode::startsWith(DistrictMeters::number.sql(), districtCode);
    const auto districtMeter = Sql::readOne<DistrictMeter>(
        db,
        Sql::text<"select {columns} from {DistrictMeters} where %1 order by {DistrictMeters.number}", DistrictMeters,
                  DistrictMeter>
            .arg(meters.sql),
        meters.binds);

    using New = Sql::Row<Customers::number, Customers::name, Customers::district, Customers::area, Customers::voltage,
                         Customers::metering, Customers::charging, Customers::industry, Customers::levy,
                         Customers::lossSharing, Customers::route, Customers::kind, Customers::openedOn,
                         Customers::districtMeter, Customers::prepaid, Customers::arrears>;
    New c;
    c[Customers::number] = CustomerNumber::fromStored(number);
    c[Customers::name] = Customer::kNewName;
    c[Customers::district] = DistrictCode::fromStored(districtCode);
    c.setMaybe(Customers::area, area ? area->maybe(Areas::code) : std::nullopt);
    c[Customers::voltage] = Customer::kDefaultVoltage;
    c[Customers::metering] = Customer::kDefaultMetering;
    c[Customers::charging] = Customer::kDefaultCharging;
    c[Customers::industry] = Customer::kDefaultIndustry;
    c[Customers::levy] = Customer::kDefaultLevy;
    c[Customers::lossSharing] = Customer::kDefaultLossSharing;
    c[Customers::route] = Customer::kDefaultRoutePosition;
    c[Customers::kind] = Customer::kDefaultNature;
    c[Customers::openedOn] = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    c.setMaybe(Customers::districtMeter, districtMeter ? districtMeter->maybe(DistrictMeters::number) : std::nullopt);
    c[Customers::prepaid] = Decimal();
    c[Customers::arrears] = Decimal();
    // The column list and the placeholders both come from New, so they line up with c.values(). A
    // further default must be added to that row type as well as assigned above.
    Sql::exec(db, Sql::text<"insert into {Customers} ({columns}) values ({values})", Customers, New>, c.values());
    tx.commit();
    return number;
}

// False has two meanings: the customer has a meter, or no row with this number was left to delete.
bool DiscardNewCustomer(QSqlDatabase db, const QString& customerNumber)
{
    Transaction tx(db);
    const auto meters = OrgCode::startsWith(Meters::number.sql(), customerNumber);
    // Leaving here skips the commit, which loses nothing, as only a read has taken place.
    if (Sql::exists(db, Sql::text<"select 1 from {Meters} where %1", Meters>.arg(meters.sql), meters.binds)) return false;
    const int n = Sql::exec(db, Sql::text<"delete from {Customers} where {Customers.number} = ?", Customers>, {customerNumber});
    tx.commit();
    return n > 0;
}

void LinkApplication(QSqlDatabase db, const QString& applicationNo, const QString& customerNumber)
{
    // Only a pending application is linked: one that another workstation made
    // a customer from meanwhile keeps its customer.
    const int n = Sql::exec(
        db,
        Sql::text<"update {Applications} set {Applications.customer} = ? where {Applications.number} = ? "
                  "and rtrim(coalesce({Applications.customer}, '')) = ''",
                  Applications>,
        {customerNumber, applicationNo});
    // Zero updated rows cannot tell a missing application from one that has its customer, so the
    // message names both. The update treats null, empty and blank-padded customer fields alike as
    // not linked.
    if (n == 0)
        throw DbError(Applications::number.name() + applicationNo + QStringLiteral("不存在或已建立用户档案"));
}

void StoreNewCustomer(QSqlDatabase db, const std::function<void(QSqlDatabase)>& write, const QString& applicationNo,
                      const QString& customerNumber)
{
    // The customer and the application it was taken from are written together.
    Transaction tx(db);
    // The callback must write through the connection it is given and leave the commit to this
    // function; otherwise a failed link could no longer undo the customer's row.
    write(db);
    if (!applicationNo.isEmpty()) LinkApplication(db, applicationNo, customerNumber);
    tx.commit();
}

// For a table with columns a, b, c and an archive with k, a, b, x, the extra column x gives
// "insert into archive (a, b, x) select a, b, ? from table where key = ?". Column c is dropped
// without notice because the archive lacks it.
QString ArchiveCopyStatement(const QString& table, const QString& archive, const QString& keyColumn,
                             const QStringList& extraColumns)
{
    const Schema::Table* from = Schema::find(table);
    const Schema::Table* to = Schema::find(archive);
    // When both tables are unknown, the message names the source table.
    if (!from || !to) throw DbError(QStringLiteral("没有表") + (from ? archive : table));
    QStringList cols;
    for (const Schema::Column& c : from->columns)
        if (to->column(c.name)) cols << Sql::quoted(c.name);
    // Both lists start out equal and grow together, so every value stays under its column. An
    // extra column must not be one of the shared ones, or the insert would name it twice.
    QStringList into = cols, values = cols;
    for (const QString& e : extraColumns) {
        into << Sql::quoted(e);
        values << QStringLiteral("?");
    }
    return Sql::text<"insert into %1 (%2) select %3 from %4 where %5 = ?">
        .arg(archive, into.join(u','), values.join(u','), table, Sql::quoted(keyColumn));
}

void CopyRowToArchive(QSqlDatabase db, const QString& table, const QString& archive, const QString& keyColumn,
                      const QString& key)
{
    // Without extra columns, the key is the only bound value. The source row stays where it is;
    // removing it is up to the caller.
    Sql::exec(db, ArchiveCopyStatement(table, archive, keyColumn), {key});
}

QList<StationEntry> StationOffices(QSqlDatabase db)
{
    using Office = Sql::Row<BusinessOffices::code, BusinessOffices::name>;
    QList<StationEntry> out;
    for (const Office& o : Sql::read<Office>(
             db, Sql::text<"select {columns} from {BusinessOffices} order by {BusinessOffices.code}", BusinessOffices, Office>))
        out << StationEntry{o[BusinessOffices::code], o[BusinessOffices::name].trimmed(), QStringLiteral("yyz")};
    return out;
}

QList<StationEntry> StationDistricts(QSqlDatabase db, const QString& officeCode)
{
    using District = Sql::Row<Districts::code, Districts::name, Districts::kind>;
    QList<StationEntry> out;
    const auto c = OrgCode::startsWith(Districts::code.sql(), officeCode);
    for (const District& d : Sql::read<District>(
             db,
             Sql::text<"select {columns} from {Districts} where %1 order by {Districts.code}", Districts, District>.arg(c.sql),
             c.binds)) {
        // The type is trimmed before the comparison, so a blank-padded "03" still counts as
        // dedicated.
        const bool dedicated = d[Districts::kind].trimmed() == QLatin1String("03");
        out << StationEntry{d[Districts::code].text(), d[Districts::name].trimmed(),
                            dedicated ? QStringLiteral("zb") : QStringLiteral("gb")};
    }
    return out;
}

QList<StationEntry> CustomersOfDistrict(QSqlDatabase db, const QString& districtCode)
{
    using Listed = Sql::Row<Customers::number, Customers::name>;
    QList<StationEntry> out;
    // Customers created with the default route position "000" share that position and are ordered
    // among themselves by number.
    const auto c = OrgCode::startsWith(Customers::number.sql(), districtCode);
    for (const Listed& l : Sql::read<Listed>(
             db,
             Sql::text<"select {columns} from {Customers} where %1 order by {Customers.route}, {Customers.number}", Customers,
                       Listed>
                 .arg(c.sql),
             c.binds))
        out << StationEntry{l[Customers::number].text(), l[Customers::name].trimmed(), QStringLiteral("yh")};
    return out;
}

QString containsPattern(const QString& text)
{
    QString escaped;
    for (QChar ch : text) {
        // The backslash is escaped too, or one at the end of the text would turn the closing %
        // into a literal. The text 5%_a becomes %5\%\_a%.
        if (ch == u'%' || ch == u'_' || ch == u'\\') escaped += u'\\';
        escaped += ch;
    }
    return u'%' + escaped + u'%';
}

// The name wins: when both are filled in, the short number is ignored. An empty list means that
// nothing matched, while nullopt means that there was nothing to search for.
std::optional<QStringList> FindCustomers(QSqlDatabase db, const QString& shortNumber, const QString& name)
{
    using Found = Sql::Row<Customers::number>;
    const QString n = name.trimmed();
    const QString s = shortNumber.trimmed();
    QList<Found> found;
    if (!n.isEmpty()) {
        // The pattern relies on the escape clause; without it, the backslashes added by
        // containsPattern would not be understood the same way by every database.
        found = Sql::read<Found>(db,
                                 Sql::text<"select {columns} from {Customers} where {Customers.name} like ? escape '\\' "
                                           "order by {Customers.number}",
                                           Customers, Found>,
                                 {containsPattern(n)});
    } else if (!s.isEmpty()) {
        const auto c = OrgCode::shortCustomerIs(Customers::number.sql(), s);
        found = Sql::read<Found>(
            db, Sql::text<"select {columns} from {Customers} where %1 order by {Customers.number}", Customers, Found>.arg(c.sql),
            c.binds);
    } else {
        return std::nullopt;
    }
    QStringList out;
    for (const Found& f : found) out << f[Customers::number].text();
    return out;
}
