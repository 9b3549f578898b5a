/*
 * Checks parameter values against one table of ranges, and supplies the queries of the parameter
 * window, the highest invoice number and an exactness test for typed numbers. A read runs from
 * value through valueIfSet to check, which turns the sentence from rangeFault into an exception;
 * rangeFault alone serves callers that want the text without a throw. A name missing from the
 * table has no range and passes unchecked.
 */
#include "SystemParameters.h"
#include "NumberReader.h"
#include "BillingTables.h"
#include "CollectionTables.h"
#include "Dialect.h"
#include "ShellTables.h"
#include <QDate>
#include "Statements.h"
#include <algorithm>

namespace SystemParameters {

namespace {
// Every parameter the program reads, with what its readers take: the one
// table the readers, the parameter window and the restore check against.
struct Ranged {
    // Refers to the constant in the header, so the table holds no second copy of the name.
    const QString& name;
    Range range;
};
const Ranged kRanges[] = {
    // Per yuan of bill and overdue day.
    {kLightingRate, {Decimal(), Decimal(1), false}},
    {kPowerRate, {Decimal(), Decimal(1), false}},
    {kOverYearRate, {Decimal(), Decimal(1), false}},
    {kGraceDays, {Decimal(), Decimal(3650), true}},
    {kRoundCharging, {Decimal(), Decimal(1), true}},
    {kUpperLastMonth, {Decimal(), Decimal(1000), false}},
    {kLowerLastMonth, {Decimal(), Decimal(1000), false}},
    {kUpperLastYear, {Decimal(), Decimal(1000), false}},
    {kLowerLastYear, {Decimal(), Decimal(1000), false}},
    {kBalanceAlarm, {Decimal(), Decimal(100000000), false}},
};
} // namespace

std::optional<Range> rangeOf(const QString& name)
{
    const QString n = name.trimmed();
    for (const Ranged& r : kRanges)
        if (n == r.name) return r.range;
    return std::nullopt;
}

QString rangeFault(const QString& name, Decimal value)
{
    const auto r = rangeOf(name);
    if (!r) return {};
    // Both ends belong to the range. For kGraceDays (0 to 3650, whole) 3650 passes, 3651 is too
    // high, and 30.5 fails because rounding to no decimals changes it.
    if (value >= r->low && value <= r->high && (!r->whole || value == value.round(0))) return {};
    return QStringLiteral("应在%1到%2之间%3")
        .arg(r->low.toString(), r->high.toString(), r->whole ? QStringLiteral("的整数") : QString());
}

void check(const QString& name, Decimal value)
{
    const QString fault = rangeFault(name, value);
    if (fault.isEmpty()) return;
    // The three texts go in with one arg call: a name that happens to contain something like %2 is
    // not filled in by the next text.
    throw OutOfRange(QStringLiteral("系统参数“%1”的值 %2 不合理（%3），请先在系统参数维护中改正！")
                         .arg(name.trimmed(), value.toString(), fault));
}

std::optional<Decimal> valueIfSet(QSqlDatabase db, const QString& name)
{
    std::optional<Decimal> v;
    {
        using schema::Parameters;
        const auto r = Sql::record(
            db, Sql::text<"select {Parameters.value} from {Parameters} where {Parameters.name} = ? order by {Parameters.number}",
                          Parameters>,
            {name});
        // No row leaves v empty just as an empty value does; callers cannot tell the two apart.
        if (r) v = Decimal::fromStoredOrNull(r->value(Parameters::value.name()));
    }
    if (v) check(name, *v);
    return v;
}

Decimal value(QSqlDatabase db, const QString& name)
{
    const Decimal v = valueIfSet(db, name).value_or(Decimal());
    // A stored value has already passed in valueIfSet, so this matters for the 0 that replaces a
    // missing one. The present ranges start at 0 and accept it; a range with a higher low end
    // would make a missing row throw.
    check(name, v);
    return v;
}

DictionaryQuery editorQuery()
{
    using schema::Parameters;
    using All = Sql::Row<Parameters::number, Parameters::name, Parameters::value>;
    return {Sql::text<"select {columns} from {Parameters} order by {Parameters.number}", Parameters, All>, {},
            Parameters::table()};
}

QString bureauQuery()
{
    using schema::Bureau;
    using All = Sql::Row<Bureau::name>;
    return Sql::text<"select {columns} from {Bureau}", Bureau, All>;
}

QString countersQuery()
{
    using schema::DocumentCounters;
    using All = Sql::Row<DocumentCounters::invoice, DocumentCounters::fee, DocumentCounters::receipt>;
    return Sql::text<"select {columns} from {DocumentCounters}", DocumentCounters, All>;
}

namespace {
using schema::BillLines;
// Not a stored table: it gives the max() result a typed column, so that it can be read like any
// other.
struct Highest {
    COLUMNS(Highest)
    COLUMN(invoice, QString, "highest", Text)
};
using HighestRow = Sql::Row<Highest::invoice>;
}

qint64 highestInvoiceNumber(QSqlDatabase db)
{
    QStringList tables{BillLines::table(), schema::VoidedLines::table()};
    const int thisYear = QDate::currentDate().year();
    // Closed years are found by probing names. The range runs one year past this machine's clock,
    // so a table of the next year is included.
    for (int y = 1990; y <= thisYear + 1; ++y) {
        const QString t = QStringLiteral("dbfp%1").arg(y);
        if (Dialect::tableExists(db, t)) tables << t;
    }
    qint64 highest = 0;
    for (const QString& t : tables) {
        if (!Dialect::tableExists(db, t)) continue;
        // max() compares text, where "999" is above "1000". Keeping only the longest numbers first
        // leaves "1000", and among digits of equal length text order is number order.
        const auto r = Sql::readOne<HighestRow>(
            db,
            Sql::text<"select max({BillLines.invoice}) as {Highest.invoice} from %1 where {BillLines.invoice} <> '' and "
                      "length({BillLines.invoice}) = (select max(length({BillLines.invoice})) from %1 "
                      "where {BillLines.invoice} <> '')",
                      BillLines, Highest>
                .arg(t));
        bool ok = false;
        const qint64 n = r ? (*r)[Highest::invoice].trimmed().toLongLong(&ok) : 0;
        // A table without numbers gives an empty text, and one too large for 64 bits does not
        // convert; in both cases ok is false and the table adds nothing. With no number anywhere
        // the result is 0.
        if (ok) highest = std::max(highest, n);
    }
    return highest;
}

qint64 highestInvoiceNumberUnderLock(QSqlDatabase db)
{
    Dialect::lockForNumbering(db, schema::DocumentCounters::table());
    return highestInvoiceNumber(db);
}

std::optional<Decimal> exactDecimal(QStringView text)
{
    // Decides whether the text is a number at all; the scan below only looks for digits that the
    // conversion would round away.
    const auto d = NumberReader::number(text);
    if (!d) return std::nullopt;
    QStringView s = text.trimmed();
    if (s.startsWith(u'+') || s.startsWith(u'-')) s = s.mid(1);
    int exponent = 0;
    // An absent letter gives -1, so the larger index is that of whichever exponent sign is
    // present.
    const qsizetype e = std::max(s.indexOf(u'e'), s.indexOf(u'E'));
    if (e >= 0) {
        exponent = s.mid(e + 1).toInt();
        s = s.left(e);
    }
    const qsizetype dot = s.indexOf(u'.');
    const QStringView whole = dot >= 0 ? s.left(dot) : s;
    const QStringView fraction = dot >= 0 ? s.mid(dot + 1) : QStringView();
    // A digit at place p (0 the units, -1 the tenths) is worth 10^(p + exponent);
    // below the sixth decimal only zeros may stand.
    auto lost = [&](int place, QChar digit) { return place + exponent < -Decimal::Scale && digit != u'0'; };
    // Whole digits need the test too, since a negative exponent moves them down. In "120e-7" the
    // digits land at places -5, -6 and -7; the last is a zero, so the number is kept, while
    // "121e-7" is refused.
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (lost(int(whole.size() - 1 - i), whole[i])) return std::nullopt;
    // In "1.5e-6" the 5 stands at place -1 and lands at -7, so the text is refused; in "1.5000000"
    // the seventh decimal is a zero and may stand.
    for (qsizetype i = 0; i < fraction.size(); ++i)
        if (lost(-int(i + 1), fraction[i])) return std::nullopt;
    return d;
}

}
