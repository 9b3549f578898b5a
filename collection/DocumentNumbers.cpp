#include "DocumentNumbers.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "History.h"
#include "Sql.h"
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {

QString columnOf(Documents::Counter counter)
{
    switch (counter) {
    case Documents::Counter::Invoice: return QStringLiteral("发票编号");
    case Documents::Counter::Prepayment: return QStringLiteral("预交费编号");
    case Documents::Counter::ConnectionFee: return QStringLiteral("贴费编号");
    }
    return {};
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
    const QString column = Sql::quoted(columnOf(counter));
    const QList<QSqlRecord> taken = Sql::records(
        db,
        QStringLiteral("UPDATE pjbh SET %1 = COALESCE(%1, 0) + ? WHERE (SELECT count(*) FROM pjbh) = 1 "
                       "AND COALESCE(%1, 0) <= ? RETURNING %1 as 编号")
            .arg(column),
        {count, kCeiling - count});
    if (taken.size() != 1) Documents::refuseCounterStep(db, counter);
    return taken.first().value(QStringLiteral("编号")).toLongLong();
}

// Every table that holds invoice numbers: the current bill lines, the
// voided copies and the yearly history tables there are, found with one
// statement (as the counter's invoice finds them with its line).
QStringList invoiceTables(QSqlDatabase db)
{
    const auto names = Sql::record(
        db, QStringLiteral("select %1 as 账表名称").arg(Dialect::tableNamesBeginning(db, QStringLiteral("dbfp"))));
    return Documents::invoiceTablesAmong(names ? names->value(QStringLiteral("账表名称")).toString() : QString());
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

QList<qint64> takeDocumentNumbers(QSqlDatabase db, Counter counter, int count)
{
    QList<qint64> numbers;
    if (count <= 0) return numbers;
    const QStringList tables = counter == Counter::Invoice ? invoiceTables(db) : QStringList();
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
                for (const QString& table : tables)
                    for (const QSqlRecord& r :
                         Sql::records(db, QStringLiteral("select distinct 发票编号 from %1 where %2")
                                              .arg(Sql::quoted(table), Dialect::inBoundList(db, QStringLiteral("发票编号"))),
                                      {list}))
                        held.insert(r.value(QStringLiteral("发票编号")).toLongLong());
            } else if (counter == Counter::Prepayment) {
                for (const QSqlRecord& r : Sql::records(
                         db, QStringLiteral("select distinct 收据编号 from yh_yjfrj where 收据编号 between ? and ?"), {from, to}))
                    held.insert(r.value(QStringLiteral("收据编号")).toLongLong());
            }
        }
        for (qint64 i = 0; i < want; ++i)
            if (!held.contains(first + i)) numbers << first + i;
    }
    return numbers;
}

QString counterStep(Counter counter, const QString& name)
{
    const QString column = Sql::quoted(columnOf(counter));
    return QStringLiteral("%2 as (UPDATE pjbh SET %1 = COALESCE(%1, 0) + 1 WHERE (SELECT count(*) FROM pjbh) = 1 "
                          "AND COALESCE(%1, 0) < %3 RETURNING %1 as 编号)")
        .arg(column, name)
        .arg(kCeiling);
}

void refuseCounterStep(QSqlDatabase db, Counter counter)
{
    const QString column = Sql::quoted(columnOf(counter));
    const QList<QSqlRecord> rows = Sql::records(db, QStringLiteral("SELECT %1 as 编号 FROM pjbh").arg(column));
    if (rows.size() != 1)
        throw DbError(QStringLiteral("pjbh must hold exactly one row of document numbers (found %1)").arg(rows.size()));
    throw SaveRefused(QStringLiteral("%1已经用到最大号 %2，不能再往下编号！请与系统管理员联系。")
                          .arg(columnOf(counter), rows.first().value(QStringLiteral("编号")).toString()));
}

QStringList invoiceTablesAmong(const QString& tableNames)
{
    static const QRegularExpression yearly(QStringLiteral("^dbfp[0-9]{4}$"));
    QStringList tables{History::currentTable(History::Kind::Bills), QStringLiteral("yh_zffp")};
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
        counts << QStringLiteral("(select count(*) from %1 where 发票编号 = %2 and 发票编号 > '')")
                      .arg(Sql::quoted(table), number);
    return counts.join(QStringLiteral(" + "));
}

qint64 lastDocumentNumber(QSqlDatabase db, Counter counter)
{
    const auto last = Sql::record(db, QStringLiteral("SELECT %1 as 编号 FROM pjbh").arg(Sql::quoted(columnOf(counter))));
    return last ? last->value(QStringLiteral("编号")).toLongLong() : 0;
}

int invoiceNumberHolders(QSqlDatabase db, const QString& number)
{
    int holders = 0;
    for (const QString& table : invoiceTables(db))
        if (const auto n = Sql::record(db, QStringLiteral("select count(*) as 张数 from %1 where 发票编号 = ?").arg(table), {number}))
            holders += n->value(QStringLiteral("张数")).toInt();
    return holders;
}

bool receiptNumberUsed(QSqlDatabase db, qint64 number)
{
    return Sql::exists(db, QStringLiteral("select 1 from yh_yjfrj where 收据编号 = ?"), {number});
}

}
