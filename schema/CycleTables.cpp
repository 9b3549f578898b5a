// Tables of the monthly cycle, and the reading row as a save reads and
// writes it (ReadingRow.h).
#include "CycleTables.h"
#include "Parts.h"
#include "ReadingRow.h"
#include "Statements.h"

namespace {
using schema::Readings;

// The columns of a reading row that a reading save reads and writes, each
// with the member of the row it fills.
struct TextColumn {
    // The general column type, because meter is declared as a MeterNumber and the other texts as
    // QString, and one pointer type must hold both.
    const Schema::ColumnInfo* column;
    QString schema::ReadingRow::*member;
};
struct DecimalColumn {
    const Schema::ColumnOf<Decimal>* column;
    Decimal schema::ReadingRow::*member;
};
struct FlagColumn {
    const Schema::ColumnOf<int>* column;
    int schema::ReadingRow::*member;
};

// selectList and readingRowOf both walk this list and the two below, so a column added to one of
// them is selected and read together.
const TextColumn kReadTexts[] = {{&Readings::meter, &schema::ReadingRow::meter},
                                 {&Readings::segment, &schema::ReadingRow::segment},
                                 {&Readings::meterType, &schema::ReadingRow::meterType},
                                 {&Readings::parentMark, &schema::ReadingRow::parentMark},
                                 {&Readings::area, &schema::ReadingRow::area}};
const DecimalColumn kReadDecimals[] = {{&Readings::multiplier, &schema::ReadingRow::multiplier},
                                       {&Readings::previous, &schema::ReadingRow::previous},
                                       {&Readings::current, &schema::ReadingRow::current},
                                       {&Readings::adjustment, &schema::ReadingRow::adjustment},
                                       {&Readings::reduction, &schema::ReadingRow::reduction},
                                       {&Readings::carried, &schema::ReadingRow::carried},
                                       {&Readings::loss, &schema::ReadingRow::loss},
                                       {&Readings::total, &schema::ReadingRow::total}};
const FlagColumn kReadFlags[] = {{&Readings::state, &schema::ReadingRow::state},
                                 {&Readings::audited, &schema::ReadingRow::audited},
                                 {&Readings::paid, &schema::ReadingRow::paid}};

// The assignments of a save, in the order of ReadingEntry::binds: the five
// figures, then the names and dates.
const Schema::ColumnInfo* const kWritten[] = {&Readings::current,   &Readings::consumption, &Readings::adjustment,
                                              &Readings::reduction, &Readings::total,       &Readings::enteredBy,
                                              &Readings::enteredOn, &Readings::reader,      &Readings::readOn};
// Splits kWritten: places 0 to 4 are Decimal columns, 5 to 8 texts. A new figure must go before
// enteredBy and raise this count, or isText misjudges the columns around the split.
constexpr int kWrittenFigures = 5;

// One body for both kinds of record that fromRecord accepts. Values are looked up by column name,
// which is why selectList gives each expression its column's name.
template <class Row> schema::ReadingRow readingRowOf(const Row& record)
{
    schema::ReadingRow r;
    for (const TextColumn& c : kReadTexts) r.*c.member = Sql::valueOf(record, c.column->view()).toString();
    for (const DecimalColumn& c : kReadDecimals) r.*c.member = Sql::get(record, *c.column);
    for (const FlagColumn& c : kReadFlags) r.*c.member = Sql::get(record, *c.column);
    return r;
}

} // namespace

QString schema::ReadingRow::selectList(const QString& from)
{
    QStringList out;
    for (const TextColumn& c : kReadTexts) out << QStringLiteral("%1.%2 as %2").arg(from, c.column->name());
    // Null figures are read as 0. With `from` as d, the multiplier becomes "coalesce(d.倍率, 0) as
    // 倍率"; the alias is needed because an expression does not keep its column's name. Texts above
    // are selected without a default, so a null one reaches toString.
    for (const DecimalColumn& c : kReadDecimals) out << QStringLiteral("coalesce(%1.%2, 0) as %2").arg(from, c.column->name());
    for (const FlagColumn& c : kReadFlags) out << QStringLiteral("coalesce(%1.%2, 0) as %2").arg(from, c.column->name());
    return out.join(QStringLiteral(", "));
}

schema::ReadingRow schema::ReadingRow::fromRecord(const QSqlRecord& record) { return readingRowOf(record); }
schema::ReadingRow schema::ReadingRow::fromRecord(const Sql::RowRecords& row) { return readingRowOf(row); }

QString schema::ReadingEntry::assignments()
{
    // The state is set by a literal and takes no placeholder, so the nine question marks match the
    // nine values of binds(). Values for a where clause placed after the assignments must be bound
    // after those nine.
    QStringList out{Readings::state.name() + QStringLiteral(" = 1")};
    for (const Schema::ColumnInfo* c : kWritten) out << c->name() + QStringLiteral(" = ?");
    return out.join(QStringLiteral(", "));
}

// The names in the order of binds(). The state is not among them, so a statement built from this
// list has to set it separately.
QStringList schema::ReadingEntry::columns()
{
    QStringList out;
    for (const Schema::ColumnInfo* c : kWritten) out << c->name();
    return out;
}

// Takes a place in columns(): 4, the total, gives false and 5, enteredBy, gives true.
bool schema::ReadingEntry::isText(int column) { return column >= kWrittenFigures; }

QVariantList schema::ReadingEntry::binds() const
{
    // Written out by hand, so it must be kept in step with kWritten. Two figures swapped here
    // would still bind, but each would land in the other's column.
    return {current.toVariant(), consumption.toVariant(), adjustment.toVariant(), reduction.toVariant(),
            total.toVariant(),   enteredBy,               enteredOn,              reader,
            readOn};
}

Schema::Part schema::cycleTables()
{
    using Schema::tableOf;
    Schema::Part p;
    p.owner = QStringLiteral("cycle");
    p.tables << tableOf<Readings>() << tableOf<DistrictMonths>() << tableOf<LineMonths>() << tableOf<PlausibilityLog>();
    return p;
}
