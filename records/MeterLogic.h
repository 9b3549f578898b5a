#pragma once
// Meters and their split items apart from any window: numbering, the values
// of a new meter, the tariff choices of a customer, the item queries of each
// billing mode and the check of fixed ratios.
//
// A meter number is the customer number followed by two digits; the next one
// is the highest in use among the customer's meters, present and archived,
// plus one. An item key is the meter number followed by the item's number,
// the highest item number of the meter plus one.
#include "Decimal.h"
#include "Numbering.h"
#include "Period.h"
#include "Statements.h"
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace Meter {
// 定比定量标志
inline const QString kOrdinary = QStringLiteral("1");
inline const QString kFixedRatio = QStringLiteral("2");
inline const QString kFixedQuantity = QStringLiteral("3");
inline const QString kPreferential = QStringLiteral("4");
// 拆表标志
inline const QString kInService = QStringLiteral("0");
// The tariff of a reactive meter: no price, no bill line.
inline const QString kNoTariff = QStringLiteral("0");
inline const QString kDefaultTariff = QStringLiteral("21");
inline const QString kPreferentialKey = QStringLiteral("优待");

// The fixed choices of the meter fields.
inline const QStringList kParentFlags = {QStringLiteral("非子母表"), QStringLiteral("母表"), QStringLiteral("子表")};
inline const QString kSubMeter = QStringLiteral("子表");
inline const QString kMasterMeter = QStringLiteral("母表");
inline const QStringList kCycles = {QStringLiteral("1"), QStringLiteral("2")};
inline const QStringList kStates = {QStringLiteral("启用"), QStringLiteral("停用")};
inline const QStringList kCtRatios = {QStringLiteral("30/5"), QStringLiteral("40/5"), QStringLiteral("50/5"),
                                      QStringLiteral("75/5"), QStringLiteral("100/5")};
} // namespace Meter

// The next free meter number of a customer; throws Numbering::RangeFull
// after sequence 99.
QString NextMeterNumber(QSqlDatabase db, const QString& customerNumber);
// At the save, inside its transaction: serialise meter numbering and give
// back `proposed` while no meter (present or archived) has it, else the next
// free number of the customer.
QString ClaimMeterNumber(QSqlDatabase db, const QString& proposed);

// The next item key of a meter in the item table: the highest item number
// among the stored items and `pendingKeys` (items not yet saved) plus one.
QString NextItemKey(QSqlDatabase db, const QString& itemTable, const QString& meterNumber,
                    const QStringList& pendingKeys = {});
// Whether a stored item has the key.
bool ItemKeyTaken(QSqlDatabase db, const QString& itemTable, const QString& key);

// Tree captions: "电表" + the last character of the number for a listed
// meter, "电表" + the sequence as a number for one just added.
QString MeterCaption(const QString& meterNumber);
QString AddedMeterCaption(const QString& meterNumber);
// Tree pictures: "db" in service, "ty" otherwise. With `archive` set: "cc"
// when not in service, "db" when in use (启用), "ty" when not.
QString MeterPicture(const QString& removalFlag, const QString& state, bool archive = false);
struct MeterEntry {
    QString number;
    QString removalFlag;
    QString state;
};
QList<MeterEntry> MetersOfCustomer(QSqlDatabase db, const QString& customerNumber);

// The values a new meter starts with, by column: the first meter type and
// model, in use, default tariff, no sub-metering, first CT ratio, monthly
// cycle, multiplier 1, six digits, in service, no time of use, no high lift.
Sql::Values NewMeterValues(QSqlDatabase db, const QString& meterNumber);

bool IsReactiveMeterType(const QString& typeCode);

// The item rows a billing mode shows: the query with its binds and the table
// the rows are written to. Mode "1" (and an unknown one) shows none.
struct ItemQuery {
    QString table;
    QString sql;
    QVariantList binds;
    bool editable = false; // 增加 and 删除 work
};
ItemQuery ItemsOf(const QString& mode, const QString& meterNumber);
// The billing mode that is shown and stored for a flag: "1" .. "4", anything
// else read as "1".
QString EffectiveMode(const QString& flag);

// The tariff prices a customer is offered: the price column of its supply
// voltage ("开征" + voltage unless it is not levied); a levied price left
// empty is the tariff's plain price of that voltage, as the bill
// calculation reads it; tariffs without either price left out. Empty when
// the customer or its voltage is unknown.
struct TariffChoice {
    QString code;   // 电价号
    Decimal price;
    QString text;   // the price as written into an item row
    QString label;  // as the lists show it: number, name and price
};
QList<TariffChoice> LoadTariffChoices(QSqlDatabase db, const QString& customerNumber);
// The tariffs' price column of a voltage and levy state, as its declared
// handle; null when the voltage has none.
const Schema::ColumnOf<Decimal>* TariffPriceColumn(const QString& voltage, const QString& levy);

// Inside a write's transaction, before anything of the meter is written:
// lock its row until the transaction ends (PostgreSQL; SQLite's transaction
// holds the file's write lock already).
void LockMeter(QSqlDatabase db, const QString& meter);

// After a meter is written, inside the same transaction (the period held
// first): a meter in service without reading rows of the period gets them
// as the period initialisation seeds them, so that it is read this month;
// its rows not yet calculated (抄算标志 0 or 1) take the meter's tariff,
// billing mode and type. Rows calculated or charged stay as they are.
void FollowMeterInReadingRows(QSqlDatabase db, const QString& meter, const Period& period);

// Write a meter edited in a window, in one transaction: the month held
// first (the meter's reading rows follow it; no period: neither), then the
// meter's customer locked (a row seeded for a new meter copies its prepaid
// balance: a payment under way is waited for), then the meter's row
// (`lockedMeter`, empty for a new meter), then `write` (which claims the
// keys and writes the window's rows, and gives the meter's number as
// written), and last the reading rows follow the meter. Any failure rolls
// everything back and reaches the caller.
void SaveEditedMeter(QSqlDatabase db, const Period& period, const QString& customer, const QString& lockedMeter,
                     const std::function<QString(QSqlDatabase)>& write);

// The fixed ratios of a meter's items (the texts of the ratio cells, read as
// their leading number, 0 when none) sum to exactly 1.
bool RatiosSumToOne(const QStringList& ratioTexts);
// The first of those ratios that is no fraction of the energy (below 0 or
// above 1), by its place in the list; -1 when every one lies in 0..1.
int RatioOutOfRange(const QStringList& ratioTexts);
// A text's leading number ("0.25", ".5", "0.3x" → 0.3); 0 when it does
// not begin with one.
Decimal leadingNumber(const QString& text);

inline const QString kDuplicateTariff = QStringLiteral("电价类型不能重复！");
inline const QString kRatioSumWrong = QStringLiteral("定比值之必须等于1！");
inline const QString kRatioOutOfRange = QStringLiteral("定比值必须在0和1之间！");
inline const QString kConfirmDeleteItem = QStringLiteral("确信要删除该项吗?");
