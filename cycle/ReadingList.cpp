/*
 * Reads reading rows into column lists and counts the meters still to read. read() finds the
 * Decimal columns of a statement by name and fromQuery() sorts each value into a number list or a
 * text list, so a row is the same index in each list of its kind. The window's list and its
 * single-row refresh share one column list, so both results have the same layout.
 */
#include "ReadingList.h"
#include "CycleTables.h"
#include "Statements.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>

namespace Cycle {

namespace {

using schema::Readings;

// A stored Decimal is never this: it stands for null.
constexpr qint64 kNull = std::numeric_limits<qint64>::min();

// %1: which rows and their order. The flags come as texts.
const QString& listed()
{
    // Each coalesced flag is given its own column name again, so that ReadingColumns::column still
    // finds it.
    return Sql::text<"select {Readings.meter}, {Readings.segment}, {Readings.customerName}, {Readings.tariff}, "
                     "{Readings.multiplier}, {Readings.previous}, {Readings.current}, {Readings.consumption}, "
                     "{Readings.adjustment}, {Readings.reduction}, {Readings.carried}, {Readings.prepaid}, "
                     "coalesce({Readings.state}, 0) as {Readings.state}, "
                     "coalesce({Readings.audited}, 0) as {Readings.audited}, "
                     "coalesce({Readings.paid}, 0) as {Readings.paid} from {Readings} %1",
                     Readings>;
}

// The rows a count covers: the meters among them, whether any of a meter's
// rows is unread.
struct Counted {
    COLUMNS(Counted)
    COLUMN(toRead, qint64, "to_read", Integer)
    COLUMN(unread, qint64, "unread", Integer)
    COLUMN(meterUnread, int, "meter_unread", Integer)
};

} // namespace

ReadingColumns ReadingColumns::read(QSqlDatabase db, const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = Sql::run(db, statement, binds);
    const QSqlRecord r = q.record();
    // Starts as all text. A Decimal column of the schema that the statement did not select has no
    // index and is passed over.
    QList<bool> decimal(r.count(), false);
    for (const Schema::ColumnInfo* c : Schema::columnsOf<Readings>)
        if (c->type == Schema::Type::Decimal) {
            const int i = r.indexOf(c->name());
            if (i >= 0) decimal[i] = true;
        }
    return fromQuery(q, decimal);
}

ReadingColumns ReadingColumns::fromQuery(QSqlQuery& q, const QList<bool>& decimal)
{
    ReadingColumns c;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) c.m_names.insert(r.fieldName(i), i);
    const int n = int(decimal.size());
    c.m_texts.resize(n);
    c.m_numbers.resize(n);
    QStringList previous(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            if (decimal[i]) {
                const std::optional<Decimal> d = Decimal::fromStoredOrNull(v);
                // A null still takes a place in the list; without it, later rows of this column
                // would move up by one.
                c.m_numbers[i].append(d ? d->stored() : kNull);
                continue;
            }
            QString t = v.toString();
            // Keeps an empty text apart from a null: text() promises a null QString for a null
            // only.
            if (t.isNull() && !v.isNull()) t = QStringLiteral("");
            // A text equal to the one above shares its memory (segments,
            // price codes, a customer's meters one after another).
            if (t == previous[i] && t.isNull() == previous[i].isNull()) t = previous[i];
            else previous[i] = t;
            c.m_texts[i].append(t);
        }
        ++c.m_rows;
    }
    return c;
}

std::optional<Decimal> ReadingColumns::number(int row, int col) const
{
    // Only for Decimal columns: the number list of a text column is empty, so no row index would
    // be valid in it.
    const qint64 stored = m_numbers.at(col).at(row);
    if (stored == kNull) return std::nullopt;
    return Decimal::fromRaw(stored);
}

ReadingColumns readingList(QSqlDatabase db, const OrgCode::Condition& which, bool byRoute)
{
    const QString& open = Sql::text<"{Readings.state} in (0, 1) and {Readings.audited} = 0", Readings>;
    const QString& order = byRoute ? Sql::text<"{Readings.meter}, {Readings.segment}", Readings>
                                   : Sql::text<"{Readings.area}, {Readings.route}, {Readings.meter}, {Readings.segment}", Readings>;
    // The only question marks are those of which.sql, so which.binds alone fills the statement;
    // the open condition and the order add none.
    return ReadingColumns::read(db, listed().arg(Sql::text<"where %1 and %2 order by %3">.arg(which.sql, open, order)),
                                which.binds);
}

ReadingColumns readingListRow(QSqlDatabase db, const MeterSegment& row)
{
    return ReadingColumns::read(db, listed().arg(Sql::text<"where {Readings.meter} = ? and {Readings.segment} = ?", Readings>),
                                Sql::binds(row.meter(), row.segment()));
}

ReadingCounts readingCounts(QSqlDatabase db, const OrgCode::Condition& which)
{
    // One pass over the meters (grouping is far quicker than two distinct counts).
    using Counts = Sql::Row<Counted::toRead, Counted::unread>;
    // The inner select makes one row per meter, holding 1 when at least one of its rows has state
    // 0. A meter with three segments, one of them unread, therefore adds 1 to toRead and 1 to
    // unread, not 3 and 1.
    const auto r = Sql::readOne<Counts>(
        db,
        Sql::text<"select count(*) as {Counted.toRead}, count(case when {Counted.meterUnread} = 1 then 1 end) "
                  "as {Counted.unread} from (select max(case when {Readings.state} = 0 then 1 else 0 end) "
                  "as {Counted.meterUnread} from {Readings} where {Readings.meter} is not null and %1 "
                  "group by {Readings.meter}) m",
                  Readings, Counted>.arg(which.sql),
        which.binds);
    if (!r) return {};
    return {(*r)[Counted::toRead], (*r)[Counted::unread]};
}

}
