/*
 * Holds the database side of the organisation windows: codes for offices, lines, districts and
 * their meters, the guarded deletes, and the queries behind grids and lists. Codes are nested: a
 * district's code begins with its office's, and a meter's with its district's or line's, so most
 * "belongs to" questions are asked as "begins with". Deletes and saves meet on the parent's row: a
 * delete locks it for update before looking for dependants, while a save that adds a dependant
 * holds it for share. The Rows functions only describe a query; the caller runs it.
 */
#include "OrgLogic.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "ShellTables.h"
#include "Statements.h"
#include "WholeRows.h"

namespace {
using schema::Areas;
using schema::BusinessOffices;
using schema::Customers;
using schema::DistrictMeters;
using schema::Districts;
using schema::ElectricianCards;
using schema::LineMeters;
using schema::Lines;
using schema::OperatorAccounts;
using schema::StaffCards;
using schema::SupplyOffices;
using schema::TransformerKinds;
using schema::TransformerModels;
} // namespace

namespace OrgLogic {

using namespace OrgCode;

QString NextOfficeCode(QSqlDatabase db)
{
    // The empty prefix makes all offices share one series of codes; lines are numbered the same
    // way.
    return Numbering::next(db, BusinessOffices::table(), BusinessOffices::code.name(), {}, kOfficeWidth);
}

QString ClaimOfficeCode(QSqlDatabase db, const QString& proposed)
{
    // Called when the row is saved, with the code proposed earlier. The result is the code to
    // store and may not be the proposed one.
    return Numbering::claim(db, BusinessOffices::table(), BusinessOffices::code.name(), {}, kOfficeWidth, proposed);
}

QString NextLineCode(QSqlDatabase db) { return Numbering::next(db, Lines::table(), Lines::code.name(), {}, kLineWidth); }

QString ClaimLineCode(QSqlDatabase db, const QString& proposed)
{
    return Numbering::claim(db, Lines::table(), Lines::code.name(), {}, kLineWidth, proposed);
}

// The code of a line's first total meter: line code 12 gives 121. Since it begins with the line's
// code, LineMetersOf and DeleteLine find it.
QString LineMeterCode(const QString& lineCode) { return lineCode + QLatin1Char('1'); }

DistrictCode NextDistrictCode(QSqlDatabase db, const QString& officeCode)
{
    // The office's code is the prefix, so each office has its own series and the digits counted by
    // kDistrictDigits follow it.
    return DistrictCode::fromStored(
        Numbering::next(db, Districts::table(), Districts::code.name(), officeCode, kDistrictDigits));
}

DistrictCode ClaimDistrictCode(QSqlDatabase db, const DistrictCode& proposed)
{
    // The office is read back from the proposed code, so the claim stays in the series the
    // proposal came from.
    return DistrictCode::fromStored(Numbering::claim(db, Districts::table(), Districts::code.name(),
                                                     officeOf(proposed.text()), kDistrictDigits, proposed.text()));
}

QString NextDistrictMeterCode(QSqlDatabase db, const DistrictCode& district)
{
    // Numbered within the district: its full code is the prefix.
    return Numbering::next(db, DistrictMeters::table(), DistrictMeters::number.name(), district.text(),
                           kDistrictMeterDigits);
}

QString ClaimDistrictMeterCode(QSqlDatabase db, const QString& proposed)
{
    // As with districts, the prefix is taken from the proposed code itself, so a meter cannot be
    // claimed into another district's series.
    return Numbering::claim(db, DistrictMeters::table(), DistrictMeters::number.name(), districtOf(proposed),
                            kDistrictMeterDigits, proposed);
}

QString FirstDistrictMeterCode(const DistrictCode& district) { return district.text() + QLatin1Char('1'); }

QString MeterCodeForDistrict(const QString& meterCode, const DistrictCode& district)
{
    // Keeps the meter's own digits, those after the first kDistrictWidth characters, and puts the
    // new district's code in front. A meter ending in 2 stays number 2 of the new district.
    return district.text() + ownDigits(meterCode, kDistrictWidth);
}

QString TotalMeterName(const QString& name) { return name + QStringLiteral("总表"); }

namespace {
// A statement's "%1" filled with the condition "the column begins with the
// code", and its binds.
QString under(const QString& statement, const QString& quotedColumn, const QString& code, QVariantList& binds)
{
    // `binds` is overwritten, not added to, so the statement may hold no other placeholder values.
    // The column has to come in its SQL form, with an alias if the statement uses one.
    const Condition c = startsWith(quotedColumn, code);
    binds = c.binds;
    return statement.arg(c.sql);
}
} // namespace

bool OfficeHasDistricts(QSqlDatabase db, const QString& officeCode)
{
    QVariantList binds;
    // Districts have no office column to ask; they belong to the office whose code theirs begins
    // with.
    const QString sql =
        under(Sql::text<"select 1 from {Districts} where %1", Districts>, Districts::code.sql(), officeCode, binds);
    return Sql::exists(db, sql, binds);
}

bool LineHasDistricts(QSqlDatabase db, const QString& lineCode)
{
    // The line is a column of the district, so this is an equality, unlike the office check above.
    return Sql::exists(db, Sql::text<"select 1 from {Districts} where {Districts.line} = ?", Districts>, {lineCode});
}

bool DistrictHasCustomers(QSqlDatabase db, const DistrictCode& district)
{
    QVariantList binds;
    // A customer's number begins with the code of its district.
    const QString sql =
        under(Sql::text<"select 1 from {Customers} where %1", Customers>, Customers::number.sql(), district.text(), binds);
    return Sql::exists(db, sql, binds);
}

bool AreaHasCustomers(QSqlDatabase db, const QString& areaCode)
{
    return Sql::exists(db, Sql::text<"select 1 from {Customers} where {Customers.area} = ?", Customers>, {areaCode});
}

namespace {
// A record's row by its code ("?"), read to the end of the transaction under
// the lock put at "%1" (Dialect::forUpdate or forShare). Whether it is there.
bool lockRecord(QSqlDatabase db, const QString& select, const QString& code, const QString& lock)
{
    // The lock lasts as long as the transaction, so callers need one open. False means no row has
    // this code, for instance because it was deleted meanwhile.
    return Sql::lock(db, select.arg(lock), {code}) > 0;
}
// Only the code is selected in these four statements: the row is wanted for its lock, not its
// content.
const QString kOfficeRow =
    Sql::text<"select {BusinessOffices.code} from {BusinessOffices} where {BusinessOffices.code} = ?%1", BusinessOffices>;
const QString kLineRow = Sql::text<"select {Lines.code} from {Lines} where {Lines.code} = ?%1", schema::Lines>;
const QString kDistrictRow = Sql::text<"select {Districts.code} from {Districts} where {Districts.code} = ?%1", Districts>;
const QString kAreaRow = Sql::text<"select {Areas.code} from {Areas} where {Areas.code} = ?%1", Areas>;
} // namespace

bool HoldOfficeForDistricts(QSqlDatabase db, const QString& officeCode)
{
    // For saving a district. A share lock lets several districts be saved in one office at once,
    // yet conflicts with the update lock of DeleteOffice. On false the office is gone and the
    // district has no parent.
    return lockRecord(db, kOfficeRow, officeCode, Dialect::forShare(db));
}

bool HoldLineForDistricts(QSqlDatabase db, const QString& lineCode)
{
    // Counterpart of the lock in DeleteLine, for a district that names this line.
    return lockRecord(db, kLineRow, lineCode, Dialect::forShare(db));
}

bool HoldAreaForCustomers(QSqlDatabase db, const QString& areaCode)
{
    // Conflicts with the update locks of LockAreaForNewCode and DeleteArea, so an area neither
    // changes its code nor disappears while a customer is being saved into it.
    return lockRecord(db, kAreaRow, areaCode, Dialect::forShare(db));
}

void LockAreaForNewCode(QSqlDatabase db, const QString& storedCode)
{
    // Lock first, then check: in the other order a customer could be stored in between and keep a
    // code that no longer exists. `storedCode` is the code before the change, the one customers
    // refer to. The transaction is the caller's, so the lock holds until the new code is written.
    lockRecord(db, kAreaRow, storedCode, Dialect::forUpdate(db));
    if (AreaHasCustomers(db, storedCode)) throw SaveRefused(kAreaCodeInUse);
}

void DeleteOffice(QSqlDatabase db, const QString& officeCode, const DeleteShown& deleteShown)
{
    Transaction tx(db);
    // The order matters: lock, check, delete, commit. The check is repeated here under the lock,
    // whatever the window found earlier. A refusal or an error in deleteShown leaves before the
    // commit.
    lockRecord(db, kOfficeRow, officeCode, Dialect::forUpdate(db));
    if (OfficeHasDistricts(db, officeCode)) throw SaveRefused(kOfficeInUse);
    deleteShown(db);
    tx.commit();
}

void DeleteLine(QSqlDatabase db, const QString& lineCode, const DeleteShown& deleteShown)
{
    Transaction tx(db);
    lockRecord(db, kLineRow, lineCode, Dialect::forUpdate(db));
    if (LineHasDistricts(db, lineCode)) throw SaveRefused(kLineInUse);
    QVariantList binds;
    // The line's total meters go in the same transaction as the line, so neither is left without
    // the other. They are removed only after the check has passed.
    Sql::exec(db,
              under(Sql::text<"delete from {LineMeters} where %1", LineMeters>, LineMeters::number.sql(), lineCode, binds),
              binds);
    // The line's own row is left to the caller's function, which must use this connection to be
    // part of the transaction.
    deleteShown(db);
    tx.commit();
}

void DeleteDistrict(QSqlDatabase db, const DistrictCode& district, const DeleteShown& deleteShown)
{
    Transaction tx(db);
    // The district's row first: a customer being created in it or moved into
    // it holds that row, so the check below sees it once it is stored, and
    // no customer comes in between the check and the delete.
    lockRecord(db, kDistrictRow, district.text(), Dialect::forUpdate(db));
    if (DistrictHasCustomers(db, district)) throw SaveRefused(kDistrictInUse);
    QVariantList binds;
    // The district's total meters, found by the code their numbers begin with, go before the
    // district itself.
    Sql::exec(db,
              under(Sql::text<"delete from {DistrictMeters} where %1", DistrictMeters>, DistrictMeters::number.sql(),
                    district.text(), binds),
              binds);
    deleteShown(db);
    tx.commit();
}

void DeleteArea(QSqlDatabase db, const QString& areaCode, const DeleteShown& deleteShown)
{
    Transaction tx(db);
    lockRecord(db, kAreaRow, areaCode, Dialect::forUpdate(db));
    // An area has no meters or other rows to remove along with it, so customers are the one thing
    // checked.
    if (AreaHasCustomers(db, areaCode)) throw SaveRefused(kAreaInUse);
    deleteShown(db);
    tx.commit();
}

void DeleteDistrictMeter(QSqlDatabase db, const QString& meterCode)
{
    // A single statement by the exact number, with no dependants to check and therefore no
    // transaction of its own.
    Sql::exec(db, Sql::text<"delete from {DistrictMeters} where {DistrictMeters.number} = ?", DistrictMeters>, {meterCode});
}

QList<CodeName> Offices(QSqlDatabase db)
{
    using Office = Sql::Row<BusinessOffices::code, BusinessOffices::name>;
    QList<CodeName> out;
    for (const Office& o : Sql::read<Office>(
             db, Sql::text<"select {columns} from {BusinessOffices} order by {BusinessOffices.code}", BusinessOffices, Office>))
        out << CodeName{o[BusinessOffices::code], o[BusinessOffices::name]};
    return out;
}

// Inside this namespace the plain name Lines means this function, so the schema type is written
// schema::Lines where it is a template argument. In Lines::code the lookup skips functions and
// finds the type.
QList<CodeName> Lines(QSqlDatabase db)
{
    using Line = Sql::Row<Lines::code, Lines::name>;
    QList<CodeName> out;
    for (const Line& l :
         Sql::read<Line>(db, Sql::text<"select {columns} from {Lines} order by {Lines.code}", schema::Lines, Line>))
        out << CodeName{l[Lines::code], l[Lines::name]};
    return out;
}

QList<DistrictEntry> DistrictsOfOffice(QSqlDatabase db, const QString& officeCode)
{
    using District = Sql::Row<Districts::code, Districts::name, TransformerKinds::name>;
    QList<DistrictEntry> out;
    QVariantList binds;
    // The left join keeps a district whose kind has no matching entry; its type name is then
    // empty. The columns are written out with their aliases, in the same order as the District row
    // type, and the two must be changed together.
    const QString sql = under(Sql::text<"select t.{Districts.code}, t.{Districts.name}, x.{TransformerKinds.name} "
                                        "from {Districts} t left join {TransformerKinds} x on x.{TransformerKinds.code} = "
                                        "t.{Districts.kind} where %1 order by t.{Districts.code}",
                                        Districts, TransformerKinds>,
                              QStringLiteral("t.") + Districts::code.sql(), officeCode, binds);
    for (const District& d : Sql::read<District>(db, sql, binds))
        out << DistrictEntry{d[Districts::code], d[Districts::name], d[TransformerKinds::name]};
    return out;
}

Rows SupplyOfficeRows()
{
    // No sort order here, unlike the lists of offices and lines below.
    return {Sql::text<"select {columns} from {SupplyOffices}", SupplyOffices, Sql::Whole<SupplyOffices>>, {}};
}

Rows OfficeRows()
{
    return {Sql::text<"select {columns} from {BusinessOffices} order by {BusinessOffices.code}", BusinessOffices,
                      Sql::Whole<BusinessOffices>>,
            {}};
}

Rows LineRows()
{
    return {Sql::text<"select {columns} from {Lines} order by {Lines.code}", schema::Lines, Sql::Whole<schema::Lines>>,
            {}};
}

Rows LineRow(const QString& lineCode)
{
    return {Sql::text<"select {columns} from {Lines} where {Lines.code} = ?", schema::Lines, Sql::Whole<schema::Lines>>,
            {lineCode}};
}

Rows LineMeterRows()
{
    return {Sql::text<"select {columns} from {LineMeters} order by {LineMeters.number}", LineMeters,
                      Sql::Whole<LineMeters>>,
            {}};
}

Rows LineMetersOf(const QString& lineCode)
{
    Rows r;
    // One call fills both parts: the statement is returned and r.binds is set through the
    // reference.
    r.statement = under(Sql::text<"select {columns} from {LineMeters} where %1 order by {LineMeters.number}",
                                  LineMeters, Sql::Whole<LineMeters>>,
                        LineMeters::number.sql(), lineCode, r.binds);
    return r;
}

Rows NoLineMeters()
{
    // The condition is never true, so no row comes back, yet the result has all the table's
    // columns and a grid can still show its headings.
    return {Sql::text<"select {columns} from {LineMeters} where 1=2", LineMeters, Sql::Whole<LineMeters>>, {}};
}

Rows DistrictMetersOf(const DistrictCode& district)
{
    Rows r;
    // Matches by the beginning of the number, which is how the meters' codes are built from the
    // district's.
    r.statement = under(Sql::text<"select {columns} from {DistrictMeters} where %1 order by {DistrictMeters.number}",
                                  DistrictMeters, Sql::Whole<DistrictMeters>>,
                        DistrictMeters::number.sql(), district.text(), r.binds);
    return r;
}

Rows NoDistrictMeters()
{
    return {Sql::text<"select {columns} from {DistrictMeters} where 1=2", DistrictMeters, Sql::Whole<DistrictMeters>>,
            {}};
}

Rows DistrictRow(const DistrictCode& district)
{
    // The code goes in through Sql::binds because it is a DistrictCode and not plain text.
    return {Sql::text<"select {columns} from {Districts} where {Districts.code} = ? order by {Districts.code}",
                      Districts, Sql::Whole<Districts>>,
            Sql::binds(district)};
}

Rows NoDistrict()
{
    // An empty result with the full set of columns, as in NoLineMeters.
    return {Sql::text<"select {columns} from {Districts} where 1=2", Districts, Sql::Whole<Districts>>, {}};
}

Rows TransformerKindRows()
{
    return {Sql::text<"select {columns} from {TransformerKinds} order by {TransformerKinds.code}", TransformerKinds,
                      Sql::Whole<TransformerKinds>>,
            {}};
}

Rows TransformerModelRows()
{
    return {Sql::text<"select {columns} from {TransformerModels} order by {TransformerModels.code}", TransformerModels,
                      Sql::Whole<TransformerModels>>,
            {}};
}

Rows ElectricianRows()
{
    return {Sql::text<"select {columns} from {ElectricianCards} order by {ElectricianCards.number}", ElectricianCards,
                      Sql::Whole<ElectricianCards>>,
            {}};
}

Rows AreaRows()
{
    return {Sql::text<"select {columns} from {Areas} order by {Areas.code}", Areas, Sql::Whole<Areas>>, {}};
}

Rows ReaderNames()
{
    // The role is stored as a letter that may be in either case, so both are asked for.
    return {Sql::text<"select {OperatorAccounts.name} from {OperatorAccounts} where {OperatorAccounts.role} = ? or "
                      "{OperatorAccounts.role} = ? order by {OperatorAccounts.name}",
                      OperatorAccounts>,
            {QStringLiteral("c"), QStringLiteral("C")}};
}

Rows StaffCardRows()
{
    return {Sql::text<"select {columns} from {StaffCards} order by {StaffCards.number}", StaffCards,
                      Sql::Whole<StaffCards>>,
            {}};
}

Rows ElectricianCardRows() { return ElectricianRows(); }

QString DistrictPicture(const QString& typeName)
{
    // The picture's key in the tree. Any other name, an empty one included, gets "gb"; spaces
    // around the stored name do not matter.
    return typeName.trimmed() == QStringLiteral("专用变") ? QStringLiteral("zb") : QStringLiteral("gb");
}

QString TransformerTypeName(QSqlDatabase db, const QString& typeCode)
{
    using Kind = Sql::Row<TransformerKinds::name>;
    const auto k = Sql::readOne<Kind>(
        db, Sql::text<"select {columns} from {TransformerKinds} where {TransformerKinds.code} = ?", TransformerKinds, Kind>,
        {typeCode});
    // An unknown code gives an empty name, for which DistrictPicture returns "gb".
    return k ? (*k)[TransformerKinds::name] : QString();
}

}
