/*
 * Describes the record books and metering pages and reads a page's rows as texts. recordBooks()
 * and registerPages() are fixed lists that pair a window or caption with its table and statement.
 * readPage() gets the statement from pageStatement(), runs it and passes the query to readRows(),
 * which the ad-hoc query uses too. The meter list differs from the other pages: it has no table of
 * its own, and its joined statement and its column lists are tied together by MeterListRow.
 */
#include "InspectionBooks.h"
#include "Decimal.h"
#include "InspectionTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include "WholeRows.h"
#include <QSqlRecord>

namespace Inspection {

namespace {

using namespace schema;

// A book or a register is read whole, as its record set compares and writes it.
using Sql::Whole;

// The meter list's columns; the type is shown by its name.
using MeterListRow = Sql::Row<Customers::name, Meters::plate, Meters::kind, Meters::multiplier, Meters::start,
                              Meters::maker, Meters::serialNumber, Meters::model>;

} // namespace

// Built once and kept for the whole run, so pointers into it from recordBook() stay valid. In a
// choice list each entry, the last included, is followed by a bar; a book may have several lists,
// as the safety checks do, or none, as the faults do.
const QList<RecordBook>& recordBooks()
{
    // A choice list's grid column is its column's place in the table.
    static const QList<RecordBook> books{
        {"frmWZQD", "违章窃电记录", Violations::table(), Violations::date.name(), {{Violations::kind.index, "违章|窃电|"}},
         Sql::text<"select {columns} from {Violations} order by {Violations.date}", Violations, Whole<Violations>>},
        {"frmdlccjl", "电量差错记录", EnergyErrors::table(), EnergyErrors::date.name(),
         {{EnergyErrors::kind.index, "多收|少收|"}},
         Sql::text<"select {columns} from {EnergyErrors} order by {EnergyErrors.date}", EnergyErrors,
                   Whole<EnergyErrors>>},
        {"frmaqjxjl", "安全检修记录", SafetyChecks::table(), SafetyChecks::date.name(),
         {{SafetyChecks::grade.index, "一级|二级|三级|四级|五级|"}, {SafetyChecks::cleared.index, "已消|未消|"}},
         Sql::text<"select {columns} from {SafetyChecks} order by {SafetyChecks.date}", SafetyChecks,
                   Whole<SafetyChecks>>},
        {"frmsgjl", "事故记录", Accidents::table(), Accidents::date.name(),
         {{Accidents::kind.index, "影响公网停电|用户专线掉闸|主要设备损坏|外人触电死亡|电气失火|"}},
         Sql::text<"select {columns} from {Accidents} order by {Accidents.date}", Accidents, Whole<Accidents>>},
        {"frmgzjl", "故障记录", Faults::table(), Faults::date.name(), {},
         Sql::text<"select {columns} from {Faults} order by {Faults.date}", Faults, Whole<Faults>>},
    };
    return books;
}

const RecordBook* recordBook(const QString& window)
{
    // The window name must match exactly. The result points into the fixed list and is not the
    // caller's to delete; an unknown name gives null.
    for (const RecordBook& b : recordBooks())
        if (b.window == window) return &b;
    return nullptr;
}

QString bookStatement(const RecordBook& book) { return book.statement; }

// The first page has an empty table name and statement. That empty name is the mark by which
// pageStatement() and readPage() recognise the meter list, so other pages need a table.
const QList<RegisterPage>& registerPages()
{
    static const QList<RegisterPage> pages{
        {kMeterPage, {}, {}},
        {"电流互感器", CurrentTransformers::table(),
         Sql::text<"select {columns} from {CurrentTransformers}", CurrentTransformers, Whole<CurrentTransformers>>},
        {"电压互感器", VoltageTransformers::table(),
         Sql::text<"select {columns} from {VoltageTransformers}", VoltageTransformers, Whole<VoltageTransformers>>},
        {"电能表检验台", MeterBenches::table(),
         Sql::text<"select {columns} from {MeterBenches}", MeterBenches, Whole<MeterBenches>>},
        {"电压互感器检验台", TransformerBenches::table(),
         Sql::text<"select {columns} from {TransformerBenches}", TransformerBenches, Whole<TransformerBenches>>},
        {"计量员", MeteringStaff::table(),
         Sql::text<"select {columns} from {MeteringStaff}", MeteringStaff, Whole<MeteringStaff>>},
    };
    return pages;
}

const RegisterPage* registerPage(const QString& caption)
{
    // Matched by the caption shown on the tab, so a changed caption must be changed wherever it is
    // looked up.
    for (const RegisterPage& p : registerPages())
        if (p.caption == caption) return &p;
    return nullptr;
}

QStringList meterListColumns() { return MeterListRow::names(); }

QStringList meterListDecimalColumns()
{
    QStringList out;
    // Taken from the row type, so a decimal column added to MeterListRow is formatted exactly
    // without a change here.
    for (const Schema::ColumnInfo* c : MeterListRow::columns_)
        if (c->type == Schema::Type::Decimal) out << c->name();
    return out;
}

int meterListColumn(MeterListCriterion criterion)
{
    switch (criterion) {
    case MeterListCriterion::CustomerName:
        return int(meterListColumns().indexOf(Customers::name.name()));
    case MeterListCriterion::Model:
        return int(meterListColumns().indexOf(Meters::model.name()));
    case MeterListCriterion::Kind:
        // Falls to the return at the end, which also serves any value not named in the switch.
        break;
    }
    return int(meterListColumns().indexOf(Meters::kind.name()));
}

QString meterListStatement()
{
    // Without both tables the join cannot be run. The statement built instead has the same column
    // names and a condition that is never true, so the page shows its titles and no rows.
    if (!Schema::find(Meters::table()) || !Schema::find(Customers::table())) {
        QStringList empty;
        for (const Schema::ColumnInfo* c : MeterListRow::columns_) empty << QStringLiteral("'' as ") + c->sql();
        return Sql::text<"select %1 where 1=2">.arg(empty.join(QStringLiteral(", ")));
    }
    // A meter belongs to the customer whose number its own number begins
    // with; its type is the last two digits of the type's code.
    return Sql::text<"select yh.{Customers.name}, db.{Meters.plate}, lx.{MeterKinds.name} as {Meters.kind}, "
                     "db.{Meters.multiplier}, db.{Meters.start}, db.{Meters.maker}, db.{Meters.serialNumber}, "
                     "db.{Meters.model} "
                     "from {Customers} yh "
                     "inner join {Meters} db on yh.{Customers.number} = substr(db.{Meters.number}, 1, %1) "
                     "inner join {MeterKinds} lx on db.{Meters.kind} = substr(lx.{MeterKinds.code}, "
                     "length(lx.{MeterKinds.code}) - 1) "
                     "where db.{Meters.state} = '启用'",
                     Customers, Meters, MeterKinds>
        .arg(CustomerNumber::kWidth);
}

QString pageStatement(const RegisterPage& page)
{
    if (page.table.isEmpty()) return meterListStatement();
    return page.statement;
}

QStringList meterTypeNames(QSqlDatabase db)
{
    using Name = Sql::Row<MeterKinds::name>;
    QStringList out;
    for (const Name& n : Sql::read<Name>(db, Sql::text<"select {columns} from {MeterKinds}", MeterKinds, Name>))
        out << n[MeterKinds::name];
    return out;
}

Rows readRows(QSqlQuery& q, const QStringList& decimalFields, int cap)
{
    Rows out;
    // Taken before the first row is fetched, so an empty result still has its titles. The query
    // must already have been executed.
    const QSqlRecord rec = q.record();
    QList<bool> exact;
    for (int i = 0; i < rec.count(); ++i) {
        out.fields << rec.fieldName(i);
        exact << decimalFields.contains(rec.fieldName(i));
    }
    Sql::RowRecords named;
    while (q.next()) {
        // A row is fetched before the cap is tested, so capped means that at least one more
        // exists. With a cap of 2000, row 2001 sets the flag and is not added. A negative cap
        // reads everything.
        if (cap >= 0 && out.rows.size() >= cap) {
            out.capped = true;
            break;
        }
        const Sql::RowRecords& r = named.at(q);
        QStringList row;
        for (int i = 0; i < out.fields.size(); ++i) {
            const QVariant v = r.value(out.fields[i]);
            // Null becomes an empty text. Fields named in decimalFields go through Decimal, so an
            // amount is shown as its exact value and not in its stored form.
            row << (v.isNull() ? QString() : exact[i] ? Decimal::fromStored(v).toString() : v.toString());
        }
        out.rows << row;
    }
    return out;
}

Rows readPage(QSqlDatabase db, const RegisterPage& page)
{
    // Starts with the meter list's decimal columns; for a page with a registered table they are
    // replaced by that table's own.
    QStringList exact = meterListDecimalColumns();
    if (const Schema::Table* t = page.table.isEmpty() ? nullptr : Schema::find(page.table)) {
        exact.clear();
        for (const Schema::Column& c : t->columns)
            if (c.type == Schema::Type::Decimal) exact << c.name;
    }
    QSqlQuery q = Sql::run(db, pageStatement(page));
    return readRows(q, exact);
}

}
