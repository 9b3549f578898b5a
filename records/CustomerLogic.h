#pragma once
// Customers apart from any window: numbering, creation with the standard
// defaults, what the customer tree lists and the customer search.
//
// A customer number is the district code followed by a four-digit sequence.
// The next number is the highest sequence of the district among the present
// customers and the closed accounts, plus one: a number is never given twice,
// not even after its account was closed.
#include "Numbering.h"
#include "Sql.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Recordset;

namespace Customer {
// What a new customer starts with.
inline const QString kNewName = QStringLiteral("新用户");
inline const QString kDefaultVoltage = QStringLiteral("1KV");
inline const QString kDefaultMetering = QStringLiteral("低供低计");
inline const QString kDefaultCharging = QStringLiteral("单一制");
inline const QString kDefaultIndustry = QStringLiteral("85");
inline const QString kDefaultLevy = QStringLiteral("已开征");
inline const QString kDefaultLossSharing = QStringLiteral("不分摊");
inline const QString kDefaultRoutePosition = QStringLiteral("000");
inline const QString kDefaultNature = QStringLiteral("0");

// The fixed choices of the customer fields.
inline const QStringList kVoltages = {QStringLiteral("1KV"), QStringLiteral("10KV"), QStringLiteral("35KV"),
                                      QStringLiteral("110KV")};
inline const QStringList kPowerFactorStandards = {QStringLiteral("0.00"), QStringLiteral("0.80"),
                                                  QStringLiteral("0.85"), QStringLiteral("0.90")};
inline const QStringList kChargingMethods = {QStringLiteral("单一制"), QStringLiteral("最大容量"),
                                             QStringLiteral("最大需量")};
inline const QStringList kMeteringMethods = {QStringLiteral("低供低计"), QStringLiteral("高供低计"),
                                             QStringLiteral("高供高计")};
inline const QStringList kLossSharing = {QStringLiteral("不分摊"), QStringLiteral("分摊")};
inline const QStringList kLevyStates = {QStringLiteral("已开征"), QStringLiteral("未开征")};
inline const QString kNotLevied = QStringLiteral("未开征");
inline const QString kDistrictGone = QStringLiteral("该台区已被删除，不能增加用户！");
} // namespace Customer

// The next free customer number of a district; throws Numbering::RangeFull
// after sequence 9999.
QString NextCustomerNumber(QSqlDatabase db, const QString& districtCode);

// Inside a transaction that gives a customer a number of the district (a
// new customer, a move into it): lock the district's row until the
// transaction ends, so that the district's numbering and its deletion wait
// for the write and the write for them. False when the district no longer
// exists (the write is then refused).
bool LockDistrictForCustomers(QSqlDatabase db, const QString& districtCode);

// Inside the save of a customer's row (the current record of `customer`):
// an area the row takes anew is kept from being deleted until the save
// ends (OrgLogic::HoldAreaForCustomers), and one deleted meanwhile refuses
// the save (SaveRefused, OrgLogic::kAreaGone), unless `areas`, the list the
// window offered, never held it.
void HoldCustomerArea(QSqlDatabase db, const Recordset& customer, const Recordset& areas);

// Store a new customer of the district at once, with the next number and the
// defaults (first area, the district's first total meter, today's opening
// date), in one transaction that serialises numbering against other
// workstations. Returns the number. Refused (SaveRefused, kDistrictGone)
// when the district was deleted meanwhile.
QString CreateCustomer(QSqlDatabase db, const QString& districtCode);

// Take back a customer that was just created: deleted only while it has no
// meter. Returns whether the row went.
bool DiscardNewCustomer(QSqlDatabase db, const QString& customerNumber);

// Write the customer's number into the service application it was created
// from; throws DbError when the application is not there or already has a
// customer. Runs inside the caller's transaction (the customer's save).
void LinkApplication(QSqlDatabase db, const QString& applicationNo, const QString& customerNumber);

// Store a new customer edited in a window, in one transaction: `write`
// writes the window's row, then the application it was taken from (when
// `applicationNo` is not empty) is linked to it (LinkApplication). Any
// failure rolls both back and reaches the caller.
void StoreNewCustomer(QSqlDatabase db, const std::function<void(QSqlDatabase)>& write, const QString& applicationNo,
                      const QString& customerNumber);

// Copy a row into its archive table, naming the columns they share (the
// archive has its own row key and columns of its own behind them).
void CopyRowToArchive(QSqlDatabase db, const QString& table, const QString& archive, const QString& keyColumn,
                      const QString& key);
// The insert behind it: the shared columns copied from the rows whose
// keyColumn is the last bound value, and `extraColumns` of the archive set
// from bound values given before it. Throws DbError for an unknown table.
QString ArchiveCopyStatement(const QString& table, const QString& archive, const QString& keyColumn,
                             const QStringList& extraColumns = {});

// What the customer tree lists.
struct StationEntry {
    QString code;
    QString name;
    QString picture;
};
QList<StationEntry> StationOffices(QSqlDatabase db);
// A district's picture: "zb" for a dedicated transformer (type "03"), else "gb".
QList<StationEntry> StationDistricts(QSqlDatabase db, const QString& officeCode);
// In route order (抄表序号, then number); picture "yh".
QList<StationEntry> CustomersOfDistrict(QSqlDatabase db, const QString& districtCode);

// The customer search: numbers of the customers whose name contains `name`
// (when it is not blank) or whose short number (the last seven characters)
// is `shortNumber`, in number order. Nothing when both are blank: the search
// then keeps the rows it had.
std::optional<QStringList> FindCustomers(QSqlDatabase db, const QString& shortNumber, const QString& name);
// "%text%" for a LIKE with the escape character backslash; the text's own %, _ and backslash
// taken literally.
QString containsPattern(const QString& text);

// The search's messages.
inline const QString kNoSuchCustomer = QStringLiteral("没有该用户!");
inline const QString kCustomerNotLoaded = QStringLiteral("用户尚未加载，请点击用户所在台区后再查！");
inline const QString kEndOfResults = QStringLiteral("已到文件未！");
