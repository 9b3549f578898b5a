/*
 * Runs one sum statement per district over the current readings table and another over the chosen
 * year's history table, then adds the two for the cumulated figures. rows() looks the history
 * table up once, walks the districts whose code starts with the office code and keeps a running
 * total row. Recovery::sheet() works out arrears and rates from the stored sums when a row is
 * shown.
 */
#include "FeeRecovery.h"
#include "CycleTables.h"
#include "History.h"
#include "NetworkTables.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Statements.h"

namespace FeeRecovery {

namespace {

using schema::Readings;

struct DueAndPaid {
    Decimal due, paid;
};

// Applied to a district's whole sum in one table, so single negative readings still reduce it: 100
// and -30 give 70, while -30 alone gives 0.
Decimal positive(Decimal d) { return d > Decimal() ? d : Decimal(); }

// The sums a district's statement gives.
struct Fees {
    COLUMNS(Fees)
    COLUMN(due, Decimal, "due", Decimal)
    COLUMN(received, Decimal, "received", Decimal)
};

// Over the whole table, or only the periods of `inYear`'s year when given.
DueAndPaid sums(QSqlDatabase db, const QString& table, const QString& district, const Period& inYear = {})
{
    // Without a history table the sums are zero, which leaves the cumulated figures equal to this
    // month's.
    if (table.isEmpty()) return {};
    const OrgCode::Condition c = OrgCode::startsWith(Readings::meter.sql(), district);
    // %1: the table, %2: the district's condition, %3: the year's.
    QString sql = Sql::text<"select sum({Readings.charges}) as {Fees.due}, sum(case when {Readings.paid} = 1 then "
                            "{Readings.charges} else 0 end) as {Fees.received} from %1 where %2%3",
                            Readings, Fees>
                      .arg(table, c.sql);
    // The binds must follow the order of the placeholders in the text: the district's first, then
    // the year's.
    QVariantList binds = c.binds;
    if (inYear.isValid()) {
        sql = sql.arg(Sql::text<" and {Readings.period} >= ? and {Readings.period} <= ?", Readings>);
        binds << Sql::binds(inYear.firstOfYear(), inYear.lastOfYear());
    } else {
        // %3 has to be replaced in this case too, or the marker stays in the statement.
        sql = sql.arg(QString());
    }
    using Sums = Sql::Row<Fees::due, Fees::received>;
    const auto s = Sql::readOne<Sums>(db, sql, binds);
    if (!s) return {};
    return {positive((*s)[Fees::due]), positive((*s)[Fees::received])};
}

QString rate(Decimal part, Decimal whole) { return NumberText::percentText(part, whole); }

} // namespace

QList<Recovery> rows(QSqlDatabase db, const QString& station, const Period& chosen,
                     const std::function<void(int, int)>& progress)
{
    using schema::Districts;
    const QString history = History::tableOfYear(db, History::Kind::Readings, chosen.year());

    const OrgCode::Condition c = OrgCode::startsWith(Districts::code.sql(), station);
    using District = Sql::Row<Districts::code, Districts::name>;
    const QList<District> districts = Sql::read<District>(
        db, Sql::text<"select {columns} from {Districts} where %1 order by {Districts.code}", Districts, District>.arg(c.sql),
        c.binds);

    QList<Recovery> out;
    Recovery total{QStringLiteral("合    计")};
    total.total = true;
    int done = 0;
    for (const District& d : districts) {
        const QString code = d[Districts::code].text();
        const DueAndPaid m = sums(db, Readings::table(), code);
        const DueAndPaid h = sums(db, history, code, chosen);
        // The current readings are added to the closed periods: 100 due now and 900 in the history
        // table give 1000 for the year.
        const Recovery r{d[Districts::name], m.due, m.due + h.due, m.paid, m.paid + h.paid};
        total.due += r.due;
        total.dueYear += r.dueYear;
        total.received += r.received;
        total.receivedYear += r.receivedYear;
        out << r;
        if (progress) progress(++done, int(districts.size()));
    }
    out << total;
    return out;
}

// The total row's rates come from its summed fees, not from the districts' rates: 50 of 100 and
// 300 of 300 give 87.5 percent, not 75.
const Sheet::Map<Recovery>& Recovery::sheet()
{
    using NumberText::general;
    constexpr auto right = Sheet::Align::Right;
    // The total row's arrears have two decimals.
    auto arrears = [](const Recovery& r, Decimal v) { return r.total ? NumberText::twoDecimals(v) : general(v); };
    // The map is static and outlives this call, so the lambdas below hold their own copy of
    // arrears.
    static const Sheet::Map<Recovery> map{
        {"Item0", &Recovery::name},
        {"Item25", Sheet::as(&Recovery::due, general), right},
        {"Item26", Sheet::as(&Recovery::dueYear, general), right},
        {"Item27", Sheet::as(&Recovery::received, general), right},
        {"Item28", Sheet::as(&Recovery::receivedYear, general), right},
        {"Item29", [arrears](const Recovery& r) { return arrears(r, r.due - r.received); }, right},
        {"Item30", [arrears](const Recovery& r) { return arrears(r, r.dueYear - r.receivedYear); }, right},
        {"Item13", [](const Recovery& r) { return rate(r.received, r.due); }, right},
        {"Item14", [](const Recovery& r) { return rate(r.receivedYear, r.dueYear); }, right},
    };
    return map;
}

}
