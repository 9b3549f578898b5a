#pragma once
// The system parameters (xtcs) and what each may hold. Every reader takes a
// parameter through value()/valueIfSet(), which refuse a stored value out of
// its range with a sentence naming the parameter, whoever wrote it there;
// the parameter window checks what is typed against the same ranges.
#include "DbErrors.h"
#include "Decimal.h"
#include "Dictionaries.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <optional>

namespace SystemParameters {

inline const QString kLightingRate = QStringLiteral("照明户滞纳金标准");
inline const QString kPowerRate = QStringLiteral("动力户滞纳金标准");
inline const QString kOverYearRate = QStringLiteral("一年以上滞纳金标准");
inline const QString kGraceDays = QStringLiteral("起收滞纳金天数");
inline const QString kUpperLastMonth = QStringLiteral("上月上限（%）");
inline const QString kLowerLastMonth = QStringLiteral("上月下限（%）");
inline const QString kUpperLastYear = QStringLiteral("上年上限同期（%）");
inline const QString kLowerLastYear = QStringLiteral("上年下限同期（%）");
inline const QString kRoundCharging = QStringLiteral("取整收费");
inline const QString kBalanceAlarm = QStringLiteral("预交费余额不足报警值（元）");

// What a parameter may hold: low..high, and whether only whole numbers.
struct Range {
    Decimal low, high;
    bool whole = false;
};
// The range of a parameter the program reads; nothing for any other row
// (a row the office keeps for itself). One table serves every reader, the
// parameter window and the restore.
std::optional<Range> rangeOf(const QString& name);

// A stored value the program refuses to use.
class OutOfRange : public SaveRefused {
public:
    using SaveRefused::SaveRefused;
};

// Whether `value` is one the parameter may hold: empty when it is, else
// what it should be ("应在0到3650之间的整数").
QString rangeFault(const QString& name, Decimal value);
// Throws OutOfRange, naming the parameter and its stored value, when the
// value is out of the parameter's range.
void check(const QString& name, Decimal value);

// The parameter's value (the first row of that name by 编号), checked.
// A missing row or an empty value reads as 0 (and 0 is checked too).
// Throws OutOfRange or DbError.
Decimal value(QSqlDatabase db, const QString& name);
// The same, but nothing when the row is missing or empty.
std::optional<Decimal> valueIfSet(QSqlDatabase db, const QString& name);

// The parameter window's rows: every parameter (all its columns) in 编号
// order, edited in its table.
DictionaryQuery editorQuery();
// The window's other rows, each edited in its table: the county bureau's
// name and the document counters.
QString bureauQuery();
QString countersQuery();

// The highest invoice number issued: the current and the closed years' bill
// lines and the voided ones. Numbers are digits only; the longest is the
// highest. Throws DbError.
qint64 highestInvoiceNumber(QSqlDatabase db);
// The same inside the write of a new invoice counter, which it decides: the
// counter is locked as for numbering first, so that no invoice is numbered
// between the read and the write.
qint64 highestInvoiceNumberUnderLock(QSqlDatabase db);

// A typed number that the six decimals of a stored amount keep exactly;
// nothing for a text that is no number or that storing would round
// ("0.0000004").
std::optional<Decimal> exactDecimal(QStringView text);

}
