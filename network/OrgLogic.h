#pragma once
// The organisation register's rules, apart from any window: the numbering of
// offices, lines, districts and their meters, the checks that keep a record
// from being deleted while rows hang under it, the deletions themselves, and
// what the organisation trees list.
//
// Numbering is the highest code plus one. The window proposes a code with a
// Next... function when a record is added; the save claims it inside its own
// transaction with the matching Claim... function, which gives back the next
// free code when another workstation took the proposed one meanwhile. At the
// top of a range both throw Numbering::RangeFull.
#include "Keys.h"
#include "Numbering.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace OrgLogic {

// Business offices "01" .. "99".
QString NextOfficeCode(QSqlDatabase db = Sql::db());
QString ClaimOfficeCode(QSqlDatabase db, const QString& proposed);

// Feeder lines "01" .. "99"; a line's total meter is its code followed by "1".
QString NextLineCode(QSqlDatabase db = Sql::db());
QString ClaimLineCode(QSqlDatabase db, const QString& proposed);
QString LineMeterCode(const QString& lineCode);

// Districts: the office code followed by "001" .. "999".
DistrictCode NextDistrictCode(QSqlDatabase db, const QString& officeCode);
DistrictCode ClaimDistrictCode(QSqlDatabase db, const DistrictCode& proposed);
// District meters: the district code followed by "1" .. "9".
QString NextDistrictMeterCode(QSqlDatabase db, const DistrictCode& district);
QString ClaimDistrictMeterCode(QSqlDatabase db, const QString& proposed);
QString FirstDistrictMeterCode(const DistrictCode& district);
// A meter code carried over to a district that got another code at its save.
QString MeterCodeForDistrict(const QString& meterCode, const DistrictCode& district);

// The name of a line's or district's total meter.
QString TotalMeterName(const QString& name);

// The values a new district starts with.
struct NewDistrictDefaults {
    static inline const QString name = QStringLiteral("新变压器");
    static inline const QString type = QStringLiteral("01");
    static inline const QString model = QStringLiteral("S7");
    static inline const int capacity = 50;
    static inline const QString line = QStringLiteral("01");
    static inline const QString ownership = QStringLiteral("公有");
};

// Deletion guards: whether rows still hang under the record. A plain read:
// the deletions below ask again under the record's lock.
bool OfficeHasDistricts(QSqlDatabase db, const QString& officeCode);
bool LineHasDistricts(QSqlDatabase db, const QString& lineCode);
bool DistrictHasCustomers(QSqlDatabase db, const DistrictCode& district);
bool AreaHasCustomers(QSqlDatabase db, const QString& areaCode);

// The refusals the windows show (title "警告").
inline const QString kOfficeInUse = QStringLiteral("该营业站下有台区存在，不能删除！");
inline const QString kLineInUse = QStringLiteral("该线路下有台区存在，不能删除！");
inline const QString kDistrictInUse = QStringLiteral("该台区下有用户存在，不能删除！");
inline const QString kAreaInUse = QStringLiteral("该片区下有用户存在，不能删除！");
inline const QString kAreaCodeInUse = QStringLiteral("该片区下有用户存在，不能修改片区编号！");
// A child saved under a record deleted meanwhile.
inline const QString kOfficeGone = QStringLiteral("该营业站已被删除，不能增加台区！");
inline const QString kLineGone = QStringLiteral("所属线路已被删除，请重新选择！");
inline const QString kAreaGone = QStringLiteral("所属片区已被删除，请重新选择！");

// Inside the transaction that files a child under a record (a new district
// under its office, a district onto a line, a customer into an area): keep
// the record's row until the transaction ends, so that its deletion waits
// for the child and then sees it, or the child waits for the deletion.
// Others filing children go on beside it. False when the record is gone.
// (A district's row is kept for its customers by LockDistrictForCustomers.)
bool HoldOfficeForDistricts(QSqlDatabase db, const QString& officeCode);
bool HoldLineForDistricts(QSqlDatabase db, const QString& lineCode);
bool HoldAreaForCustomers(QSqlDatabase db, const QString& areaCode);
// Inside the save of an area whose code changes: its row locked under its
// stored code, then refused (SaveRefused, kAreaCodeInUse) while customers
// carry that code.
void LockAreaForNewCode(QSqlDatabase db, const QString& storedCode);

// Deletions, each in one transaction: the record's row is locked first and
// the rows under it are looked for under that lock (refused with the
// record's "…不能删除！" as SaveRefused while there are any); then what
// goes with the record (the total meters of a line or a district), and last
// `deleteShown` deletes the record as the window read it: its record set's
// delete, which finds no row changed or deleted meanwhile and then refuses
// (StaleData) with the record shown as it now stands.
using DeleteShown = std::function<void(QSqlDatabase)>;
void DeleteOffice(QSqlDatabase db, const QString& officeCode, const DeleteShown& deleteShown);
// A line with its total meters.
void DeleteLine(QSqlDatabase db, const QString& lineCode, const DeleteShown& deleteShown);
// A district with all its total meters; a new customer of the district and
// a move into it hold the district's row too.
void DeleteDistrict(QSqlDatabase db, const DistrictCode& district, const DeleteShown& deleteShown);
void DeleteArea(QSqlDatabase db, const QString& areaCode, const DeleteShown& deleteShown);
void DeleteDistrictMeter(QSqlDatabase db, const QString& meterCode);

// What the organisation trees list, in code order.
struct CodeName {
    QString code;
    QString name;
};
QList<CodeName> Offices(QSqlDatabase db);
QList<CodeName> Lines(QSqlDatabase db);
struct DistrictEntry {
    DistrictCode code;
    QString name;
    QString typeName; // the name of the district's transformer type
};
QList<DistrictEntry> DistrictsOfOffice(QSqlDatabase db, const QString& officeCode);

// The rows the register's windows show and edit through their record sets:
// a statement and its binds, every column of the table in its declared
// order (a list's rows: in the order it shows them).
struct Rows {
    QString statement;
    QVariantList binds;
};
// The supply office's one row.
Rows SupplyOfficeRows();
// The business offices, in code order.
Rows OfficeRows();
// The lines, all or one, in code order; all line meters in code order.
Rows LineRows();
Rows LineRow(const QString& lineCode);
Rows LineMeterRows();
// The total meters of a line and of a district, in code order; none (a
// record set that only adds).
Rows LineMetersOf(const QString& lineCode);
Rows NoLineMeters();
Rows DistrictMetersOf(const DistrictCode& district);
Rows NoDistrictMeters();
// One district; none.
Rows DistrictRow(const DistrictCode& district);
Rows NoDistrict();
// The lists a district is given from: transformer types and models (by code),
// the village electricians (by number).
Rows TransformerKindRows();
Rows TransformerModelRows();
Rows ElectricianRows();
// The reading areas in code order; the names of the meter readers (role c).
Rows AreaRows();
Rows ReaderNames();
// The staff's and the electricians' cards, in number order.
Rows StaffCardRows();
Rows ElectricianCardRows();
// The tree picture of a district: "zb" for a dedicated transformer, else "gb".
QString DistrictPicture(const QString& typeName);
// The name of a transformer type code; empty when unknown.
QString TransformerTypeName(QSqlDatabase db, const QString& typeCode);

}
