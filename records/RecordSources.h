#pragma once
// What the record windows show and edit, apart from any window: the
// statements their record sets open (with their binds), the lists their
// boxes offer, and the small look-ups beside them. A window opens its
// record set with these and names the fields through the tables' handles
// (schema/RecordsTables.h, schema/NetworkTables.h); it runs no statement
// of its own.
#include "CustomerLogic.h"
#include "OrgCode.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace Records {

// A record set's statement and its binds.
struct Query {
    QString sql;
    QVariantList binds;
};

// The customer of a number, whole rows for editing; none for an empty number.
Query customer(const QString& number);
// The customers under an office or district code, in route order.
Query customersUnder(const QString& prefix);
// The districts of a business office, by code (the districts a customer
// may move to).
Query districtsOfOffice(const QString& officeCode);
// One district by code; none for an empty code.
Query district(const QString& code);
// The total meters of a district, by number.
Query districtMeters(const QString& districtCode);

// The meters of a customer, one meter, the meters of a short customer
// number, or none, by number.
Query metersOfCustomer(const QString& customerNumber);
Query meter(const QString& meterNumber);
Query metersOfShortNumber(const QString& shortNumber);
Query noMeter();
// The master meters a sub-meter may hang under.
Query masterMeters();

// Service applications: all, one by number, those whose name contains a
// text, or none, by number.
Query allApplications();
Query application(const QString& number);
Query applicationsNamed(const QString& name);
Query noApplication();

// The lists of the record windows' boxes, each by code.
Query industryKinds();
Query customerKinds();
Query areas();
Query meterKinds();
Query meterModels();

// The lists of what left the register, in body-column order: the closed
// accounts by the day they were closed, the removed and replaced meters by
// the day they left (none first).
const QString& closedAccountsList();
const QString& removedMetersList();

// The applications of each business office, for the application tree: the
// office as a station entry and its applications (number, name).
struct OfficeApplications {
    StationEntry office;
    QList<StationEntry> applications;
};
QList<OfficeApplications> ApplicationTree(QSqlDatabase db);

// The names shown for a district's type and line: the name of the code, or
// the code itself when it has none.
QString DistrictKindName(QSqlDatabase db, const QString& code);
QString LineName(QSqlDatabase db, const QString& code);

} // namespace Records
