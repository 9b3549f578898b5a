#include "DocumentNumbers.h"
#include "BillingTables.h"
#include "CollectionTables.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "History.h"
#include "PrepaymentTables.h"
#include "SqlCatalog.h"
#include "Statements.h"
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {

using schema::BillLines;
using schema::DocumentCounters;
using schema::PrepaymentJournal;
using Documents::Step;

// The names of the schema's tables of a kind, comma separated.
struct Names {
    COLUMNS(Names)
    COLUMN(tables, QString, "table_names", Text)
};

const Schema::ColumnOf<qint64>& columnOf(Documents::Counter counter)
{
    switch (counter) {
    case Documents::Counter::Invoice: return DocumentCounters::invoice;
    case Documents::Counter::Prepayment: return DocumentCounters::receipt;
    case Documents::Counter::ConnectionFee: return DocumentCounters::fee;
    }
    return DocumentCounters::invoice;
}

// The largest number a counter holds: its column is a 64-bit integer. The
// counter refuses to pass it, never wraps to a negative number.
constexpr qint64 kCeiling = std::numeric_limits<qint64>::max();

// Moves the counter on by `count` (at least 1) and gives the last number it
// now holds. One statement counts up and reads the new number back; the row
// stays locked by the writer's transaction until it ends. A pjbh of more
// than one row, and a counter with fewer than `count` numbers left below
// its ceiling, are left untouched and refused.
qint64 take(QSqlDatabase db, Documents::Counter counter, qint64 count)
{
    using Taken = Sql::Row<Step::number>;
    const QList<Taken> taken = Sql::read<Taken>(
        db,
        Sql::text<"UPDATE {DocumentCounters} SET %1 = COALESCE(%1, 0) + ? WHERE (SELECT count(*) FROM {DocumentCounters}) = 1 "
                  "AND COALESCE(%1, 0) <= ? RETURNING %1 as {Step.number}",
                  DocumentCounters, Step>
            .arg(columnOf(counter).sql()),
        Sql::binds(count, kCeiling - count));
    if (taken.size() != 1) Documents::refuseCounterStep(db, counter);
    return taken.first()[Step::number];
}

// Every table that holds invoice numbers: the current bill lines, the
// voided copies and the yearly history tables there are, found with one
// statement (as the counter's invoice finds them with its line).
QStringList invoiceTables(QSqlDatabase db)
{
    using Found = Sql::Row<Names::tables>;
    const auto names = Sql::readOne<Found>(
        db, Sql::text<"select %1 as {Names.tables}", Names>.arg(Dialect::tableNamesBeginning(db, QStringLiteral("dbfp"))));
    return Documents::invoiceTablesAmong(names ? (*names)[Names::tables] : QString());
}

// The same, the catalog asked once per connection and business period.
QStringList invoiceTables(QSqlDatabase db, const Period& held)
{
    if (!held.isValid()) return invoiceTables(db);
    const QList<QVariantList> names = Sql::catalogRows(
        db, Sql::text<"select %1 as {Names.tables}", Names>.arg(Dialect::tableNamesBeginning(db, QStringLiteral("dbfp"))),
        held.text());
    return Documents::invoiceTablesAmong(names.isEmpty() ? QString() : names.first().value(0).toString());
}

}

namespace Documents {

qint64 NextDocumentNumber(QSqlDatabase db, Counter counter)
{
    for (;;) {
        const qint64 n = take(db, counter, 1);
        const bool used = counter == Counter::Invoice      ? invoiceNumberHolders(db, QString::number(n)) > 0
                          : counter == Counter::Prepayment ? receiptNumberUsed(db, n)
                                                           : false;
        if (!used) return n;
    }
}

QList<qint64> takeDocumentNumbers(QSqlDatabase db, Counter counter, int count, const Period& heldPeriod)
{
    QList<qint64> numbers;
    if (count <= 0) return numbers;
    const QStringList tables = counter == Counter::Invoice ? invoiceTables(db, heldPeriod) : QStringList();
    // The numbers held in any of those tables, one statement for all of
    // them (the same bound list in each part).
    QStringList parts;
    for (const QString& table : tables)
        parts << Sql::text<"select {BillLines.invoice} from %1 where %2", BillLines>.arg(
            Sql::quoted(table), Dialect::inBoundList(db, BillLines::invoice.sql()));
    const QString heldAnywhere = parts.join(QStringLiteral(" union "));
    while (numbers.size() < count) {
        const qint64 want = count - numbers.size();
        const qint64 first = take(db, counter, want) - want + 1;
        // The numbers held already among the ones just taken, asked a few
        // hundred at a time. The loops count numbers, not up to the last
        // one: the last may be the counter's ceiling, past which no number
        // goes.
        QSet<qint64> held;
        for (qint64 k = 0; k < want; k += 500) {
            const qint64 from = first + k;
            const qint64 to = first + std::min(want - 1, k + 499);
            if (counter == Counter::Invoice) {
                // The numbers as one bound list: one statement text, prepared
                // once, whatever the count.
                QStringList texts;
                for (qint64 i = 0; i <= to - from; ++i) texts << QString::number(from + i);
                const QVariant list = Dialect::boundList(db, texts);
                using Held = Sql::Row<BillLines::invoice>;
                for (const Held& r : Sql::read<Held>(db, heldAnywhere, QVariantList(tables.size(), list)))
                    held.insert(r[BillLines::invoice].toLongLong());
            } else if (counter == Counter::Prepayment) {
                using Held = Sql::Row<PrepaymentJournal::receipt>;
                for (const Held& r : Sql::read<Held>(
                         db,
                         Sql::text<"select distinct {PrepaymentJournal.receipt} from {PrepaymentJournal} "
                                   "where {PrepaymentJournal.receipt} between ? and ?",
                                   PrepaymentJournal>,
                         Sql::binds(from, to)))
                    held.insert(r[PrepaymentJournal::receipt]);
            }
        }
        for (qint64 i = 0; i < want; ++i)
            if (!held.contains(first + i)) numbers << first + i;
    }
    return numbers;
}

QString counterStep(Counter counter, const QString& name)
{
    return Sql::text<"%2 as (UPDATE {DocumentCounters} SET %1 = COALESCE(%1, 0) + 1 WHERE (SELECT count(*) FROM "
                     "{DocumentCounters}) = 1 AND COALESCE(%1, 0) < %3 RETURNING %1 as {Step.number})",
                     DocumentCounters, Step>
        .arg(columnOf(counter).sql(), name)
        .arg(kCeiling);
}

void refuseCounterStep(QSqlDatabase db, Counter counter)
{
    using Last = Sql::Row<Step::number>;
    const QList<Last> rows = Sql::read<Last>(
        db, Sql::text<"SELECT %1 as {Step.number} FROM {DocumentCounters}", DocumentCounters, Step>.arg(columnOf(counter).sql()));
    if (rows.size() != 1)
        throw DbError(QStringLiteral("%1 must hold exactly one row of document numbers (found %2)")
                          .arg(DocumentCounters::table())
                          .arg(rows.size()));
    throw SaveRefused(QStringLiteral("%1已经用到最大号 %2，不能再往下编号！请与系统管理员联系。")
                          .arg(columnOf(counter).name(), QString::number(rows.first()[Step::number])));
}

QStringList invoiceTablesAmong(const QString& tableNames)
{
    static const QRegularExpression yearly(QStringLiteral("^dbfp[0-9]{4}$"));
    QStringList tables{History::currentTable(History::Kind::Bills), schema::VoidedLines::table()};
    QStringList years;
    for (const QString& name : tableNames.split(u',', Qt::SkipEmptyParts))
        if (yearly.match(name.trimmed()).hasMatch()) years << name.trimmed();
    years.sort();
    return tables + years;
}

QString invoiceHolders(const QStringList& tables, const QString& number)
{
    // "发票编号 > ''" changes no answer (a number is never empty) but tells
    // PostgreSQL that few lines qualify: right after the calculation every
    // line of the month has an empty number, and a number known only while
    // the statement runs was then taken to match them all, scanning the
    // month's lines for every invoice at the counter.
    QStringList counts;
    for (const QString& table : tables)
        counts << Sql::text<"(select count(*) from %1 where {BillLines.invoice} = %2 and {BillLines.invoice} > '')",
                            BillLines>
                      .arg(Sql::quoted(table), number);
    return counts.join(QStringLiteral(" + "));
}

qint64 lastDocumentNumber(QSqlDatabase db, Counter counter)
{
    using Last = Sql::Row<Step::number>;
    const auto last = Sql::readOne<Last>(
        db, Sql::text<"SELECT %1 as {Step.number} FROM {DocumentCounters}", DocumentCounters, Step>.arg(columnOf(counter).sql()));
    return last ? (*last)[Step::number] : 0;
}

int invoiceNumberHolders(QSqlDatabase db, const QString& number)
{
    int holders = 0;
    for (const QString& table : invoiceTables(db))
        holders += int(Sql::count(
            db, Sql::text<"select count(*) as {Counted.rows} from %1 where {BillLines.invoice} = ?", BillLines, Sql::Counted>.arg(table),
            Sql::binds(number)));
    return holders;
}

bool receiptNumberUsed(QSqlDatabase db, qint64 number)
{
    return Sql::exists(
        db, Sql::text<"select 1 from {PrepaymentJournal} where {PrepaymentJournal.receipt} = ?", PrepaymentJournal>,
        Sql::binds(number));
}

}
