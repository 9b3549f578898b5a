#pragma once
// The rules of the dictionary tables that do not depend on a window: how a
// new row is numbered and what a refused write is called.
#include "Keys.h"
#include "Sql.h"
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class Recordset;

// A statement with its bound values, and the table its rows are edited in
// (empty: shown read-only).
struct DictionaryQuery {
    QString statement;
    QVariantList binds;
    QString table;
};

namespace Dictionaries {

// The key column of the numbered dictionaries.
extern const QString kCodeColumn;

// The code offered to a new row: the highest 编号 of the table plus one,
// written with `width` digits ("01" … "99", or "1" … "9").
// Throws Numbering::RangeFull when the range is used up.
QString proposeCode(QSqlDatabase db, const QString& table, int width);

// Number the added records of `rs` when they are written, inside the write's
// transaction: a record keeps its offered 编号 while no row holds it, else it
// takes the next free code, so that two workstations never store the same
// code. A used-up range refuses the write (Numbering::RangeFull).
void numberAtSave(Recordset* rs, int width);

// A tariff number (电价号) for a new row: the first one beginning with
// `prefix` ("2" catalogue, "3" composite) that neither the table nor `taken`
// (rows not yet written) holds, trying the digits 1 to 9, then 0; when the
// prefix is used up, the first free number of all. Empty when none is free.
QString freeTariffNumber(QSqlDatabase db, const QString& prefix, const QStringList& taken = {});

// The consumption class by which the statistics count a tariff number:
// 居民照明 (21, 31), 非居照明 (22, 32), 商业用电 (23, 33), 非普工业 (24, 34),
// 工业用电 (25), 农业生产 (26, 35), 农业灌溉 (27, 36); empty for any other
// number, whose energy the statistics count in the totals only.
QString statisticsClass(const QString& tariff);
// The tariff numbers of a statistics class ("农业灌溉": 27, 36).
QStringList tariffsOfClass(const QString& statisticsClass);

// The message for a write the database refused; `keyColumn` names the key
// in the message.
QString writeFailureMessage(const DbError& error, const QString& keyColumn);

// The transformer districts to choose from, in name order (blanks around
// the name dropped). Throws DbError.
struct DistrictChoice {
    DistrictCode code;
    QString name;
};
QList<DistrictChoice> districtChoices(QSqlDatabase db);

}
