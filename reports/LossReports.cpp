/*
 * Turns stored district and customer statistics into typed report rows and maps those rows onto
 * named sheet cells. The report functions follow one pattern: build the binds, read the detail
 * rows, return an empty list if there are none, then append a 合计 row whose sums the database forms
 * through sumsOf. District names cost one query per row and are fetched after the rows have been
 * collected. The chart function stands apart: it folds a district's whole history into twelve
 * months. The statements only read, and the sole state kept between calls is the static sheet
 * maps, built on first use.
 */
#include "LossReports.h"
#include "NetworkTables.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "StatisticsBuild.h"

namespace LossReports {

namespace {

using schema::DistrictLosses;
using schema::DistrictSales;
using schema::Districts;
using schema::PeakValley;

// A fraction in percent: "5.23%".
QString percentText(Decimal fraction) { return NumberText::general(fraction * Decimal(100)) + QStringLiteral("%"); }

using LossFigures = Sql::Row<DistrictLosses::district, DistrictLosses::supplied, DistrictLosses::sold,
                             DistrictLosses::loss, DistrictLosses::lost, DistrictLosses::lineRate,
                             DistrictLosses::lineAndLossRate>;
using LossSums = Sql::Row<DistrictLosses::supplied, DistrictLosses::sold, DistrictLosses::loss, DistrictLosses::lost>;

// The sums over a statement's rows of every column of a typed row, each
// under its own name: "sum("a") as "a", …".
template <class R> QString sumsOf()
{
    // Since each sum keeps its column's name, a total can be read into the same kind of typed row
    // as the details. QString::arg fills both places of %1 at once. A column added to the row type
    // is summed here without further change, so it must be one that can be summed.
    QStringList out;
    for (const Schema::ColumnInfo* c : R::columns_) out << QStringLiteral("sum(%1) as %1").arg(c->sql());
    return out.join(QStringLiteral(", "));
}

} // namespace

// Grouping by the period yields each period once, however many districts have a row in it.
QList<Period> lossPeriods(QSqlDatabase db)
{
    using P = Sql::Row<DistrictLosses::period>;
    QList<Period> out;
    for (const P& p : Sql::read<P>(db, Sql::text<"select {DistrictLosses.period} from {DistrictLosses} group by "
                                                 "{DistrictLosses.period} order by {DistrictLosses.period}",
                                                 DistrictLosses>))
        out << p[DistrictLosses::period];
    return out;
}

// Reads the class sales table instead of the loss table, so this list and that of lossPeriods can
// differ.
QList<Period> salesPeriods(QSqlDatabase db)
{
    using P = Sql::Row<DistrictSales::period>;
    QList<Period> out;
    for (const P& p : Sql::read<P>(db, Sql::text<"select {DistrictSales.period} from {DistrictSales} group by "
                                                 "{DistrictSales.period} order by {DistrictSales.period}",
                                                 DistrictSales>))
        out << p[DistrictSales::period];
    return out;
}

// Runs one query per call. Callers collect their rows first, so no lookup runs while another
// statement's rows are still being delivered. Only a code without a row gives "0"; a name that is
// found is returned as it stands.
QString districtName(QSqlDatabase db, const DistrictCode& district)
{
    using Name = Sql::Row<Districts::name>;
    const auto found = Sql::readOne<Name>(
        db, Sql::text<"select {Districts.name} from {Districts} where {Districts.code} = ?", Districts>, Sql::binds(district));
    return found ? (*found)[Districts::name] : QStringLiteral("0");
}

QList<DistrictLoss> districtLossRows(QSqlDatabase db, const QString& office, const Period& period)
{
    // The office's districts of the period that supplied energy and did not
    // sell all of it; %1: the office's condition.
    const OrgCode::Condition c = OrgCode::startsWith(DistrictLosses::district.sql(), office.trimmed());
    // The order follows the markers in the where text: the office condition comes first, the
    // period last. The detail and the total statement share this list.
    const QVariantList binds = c.binds + Sql::binds(period);
    // A district that sold more than it was supplied stays in: with 100 supplied, 100 sold is left
    // out but 103 sold is kept. Both statements below use this text, so the total covers the same
    // districts as the rows above it.
    const QString where = Sql::text<" from {DistrictLosses} where %1 and {DistrictLosses.supplied} <> 0 and "
                                    "{DistrictLosses.supplied} <> {DistrictLosses.sold} and {DistrictLosses.period} = ?",
                                    DistrictLosses>
                              .arg(c.sql);
    const QList<LossFigures> rows = Sql::read<LossFigures>(
        db, Sql::text<"select {columns}%1 order by {DistrictLosses.district}", LossFigures, DistrictLosses>.arg(where), binds);
    // A sum without grouping returns one row even over nothing, so without this return an office
    // with no qualifying district would still show a 合计 row.
    if (rows.isEmpty()) return {};
    QList<DistrictLoss> out;
    // The names are looked up once the rows are read.
    for (const LossFigures& r : rows)
        out << DistrictLoss{districtName(db, r[DistrictLosses::district]),
                            r[DistrictLosses::supplied],
                            r[DistrictLosses::sold],
                            r[DistrictLosses::loss],
                            r[DistrictLosses::lost],
                            // A rate with no divisor was stored empty and shows nothing.
                            r.maybe(DistrictLosses::lineRate),
                            r.maybe(DistrictLosses::lineAndLossRate)};

    // The two-argument arg call fills both markers in one step, so the inserted text is not
    // searched for markers again. The binds still fit because the sums add no parameter ahead of
    // the where text.
    const LossSums s =
        Sql::readOne<LossSums>(db, Sql::text<"select %1%2">.arg(sumsOf<LossSums>(), where), binds).value_or(LossSums());
    const Decimal supplied = s[DistrictLosses::supplied], sold = s[DistrictLosses::sold], loss = s[DistrictLosses::loss],
                  lost = s[DistrictLosses::lost];
    // The total rates are whole percentages of the ratios over the sums.
    using NumberText::Rounding;
    // Scale 1 with two places keeps the rate a fraction. With 5.5 lost of 100 supplied, 0.055
    // rounds up to 0.06 and is shown as 6 percent. If loss is 20, the second rate divides by 80,
    // and 0.06875 becomes 0.07. A divisor of zero or less gives no rate.
    out << DistrictLoss{QStringLiteral("合计"), supplied, sold, loss, lost,
                        NumberText::quotient(lost, supplied, 2, 1, Rounding::HalfUp),
                        NumberText::quotient(lost, supplied - loss, 2, 1, Rounding::HalfUp)};
    return out;
}

const Sheet::Map<DistrictLoss>& DistrictLoss::sheet()
{
    using NumberText::general;
    constexpr auto right = Sheet::Align::Right;
    // The cell numbers do not follow the member order: lost goes to Item5 and loss to Item6. The
    // rates are held as fractions and need percentText, while the energies are shown as they are.
    static const Sheet::Map<DistrictLoss> map{
        {"Item11", &DistrictLoss::name},
        {"Item3", Sheet::as(&DistrictLoss::supplied, general), right},
        {"Item4", Sheet::as(&DistrictLoss::sold, general), right},
        {"Item6", Sheet::as(&DistrictLoss::loss, general), right},
        {"Item5", Sheet::as(&DistrictLoss::lost, general), right},
        {"Item0", Sheet::as(&DistrictLoss::lineRate, percentText), right},
        {"Item7", Sheet::as(&DistrictLoss::lineAndLossRate, percentText), right},
    };
    return map;
}

std::optional<ChartValues> chartValues(QSqlDatabase db, const DistrictCode& district)
{
    using Month = Sql::Row<DistrictLosses::supplied, DistrictLosses::sold, DistrictLosses::lost, DistrictLosses::period>;
    // The three figures are supplied, sold and lost, in the order of the inner array of
    // ChartValues.
    struct Row {
        std::array<Decimal, 3> v;
        int month;
    };
    QList<Row> rows;
    for (const Month& m : Sql::read<Month>(db,
                                           Sql::text<"select {columns} from {DistrictLosses} where "
                                                     "{DistrictLosses.district} = ? order by {DistrictLosses.period}",
                                                     DistrictLosses, Month>,
                                           Sql::binds(district)))
        rows << Row{{m[DistrictLosses::supplied], m[DistrictLosses::sold], m[DistrictLosses::lost]},
                    m[DistrictLosses::period].month()};
    if (rows.isEmpty()) return std::nullopt;
    // The first pass stops at the last row, so later months may never be visited and keep this
    // initial value. With a single row for March, April to December stay as set here.
    ChartValues values{};
    // Passes over the months: a pass fills each month that its next row
    // matches and clears the months it passes over.
    int next = 0;
    // Rows for months 11, 12, 1, 2 and 4 take two passes. The first clears January to October and
    // fills 11 and 12; the second fills 1 and 2, clears 3, fills 4 and ends, so 11 and 12 keep the
    // older figures. Only the month number steers the walk, which is why the rows must arrive in
    // period order.
    while (next < rows.size()) {
        // The second condition ends the pass with the last row. Without it the index would run
        // past the list, and months after the newest row would lose their earlier figures.
        for (int m = 1; m <= 12 && next < rows.size(); ++m) {
            if (rows[next].month == m) {
                values[m - 1] = rows[next].v;
                ++next;
            } else {
                // The month is absent between two rows of this pass, so a figure left by an
                // earlier pass must not remain.
                values[m - 1] = {};
            }
        }
        // A row whose month no pass can reach would stop the walk.
        if (next < rows.size() && (rows[next].month < 1 || rows[next].month > 12)) ++next;
    }
    return values;
}

// The whole trimmed text must match, so a name with anything added to it gives the empty code.
QString transformerTypeCode(const QString& name)
{
    const QString n = name.trimmed();
    if (n == QStringLiteral("农建")) return QStringLiteral("04");
    if (n == QStringLiteral("农改")) return QStringLiteral("01");
    if (n == QStringLiteral("未改")) return QStringLiteral("02");
    if (n == QStringLiteral("专变")) return QStringLiteral("03");
    return {};
}

// Negative when more was sold than metered. On the total row the sold energy includes districts
// without a reading: one with 1000 metered and 950 sold plus one with 0 metered and 80 sold give
// −30, though the only row shown has 50.
Decimal Assessment::lost() const { return figures[DistrictSales::metered] - figures[DistrictSales::energy]; }

// With 1000 metered and 950 sold the rate is 5, already in percent, unlike the fractions of
// DistrictLoss. A metered figure of zero or less gives no rate.
std::optional<Decimal> Assessment::rate() const { return NumberText::percent(lost(), figures[DistrictSales::metered], 2); }

QList<Assessment> assessmentRows(QSqlDatabase db, const Period& period, const QString& typeCode)
{
    // Serves both statements below, which name the period before the type.
    const QVariantList binds = Sql::binds(period, typeCode.trimmed());
    // The districts' rows are all read before their names are looked up.
    using District = Sql::Row<DistrictSales::district>;
    QList<std::pair<DistrictCode, AssessmentFigures>> rows;
    const QString& districts =
        Sql::text<"select {DistrictSales.district}, {columns} from {DistrictSales} where {DistrictSales.period} = ? "
                  "and {DistrictSales.kind} = ? and {DistrictSales.metered} > 0 order by {DistrictSales.district}",
                  DistrictSales, AssessmentFigures>;
    // The select list puts the district ahead of the figures, matching the order of the two row
    // types given to rowsAs. Keep the two in step.
    Sql::each(db, districts, binds,
              Sql::rowsAs<District, AssessmentFigures>(districts, [&](const District& d, const AssessmentFigures& figures) {
                  rows.append({d[DistrictSales::district], figures});
              }));
    // No total is formed in this case, even if the period and type have districts whose metered
    // figure is 0.
    if (rows.isEmpty()) return {};
    QList<Assessment> out;
    for (const auto& [code, figures] : rows) out << Assessment{code, districtName(db, code), figures, false};
    // The total sums every district of the period and type, also those
    // whose total meter was not read and which have no row above.
    const auto total = Sql::readOne<AssessmentFigures>(
        db,
        Sql::text<"select %1 from {DistrictSales} where {DistrictSales.period} = ? and {DistrictSales.kind} = ?", DistrictSales>
            .arg(sumsOf<AssessmentFigures>()),
        binds);
    // The flag, not the empty code, tells the sheet that this is the total row.
    out << Assessment{DistrictCode(), QStringLiteral("合计"), total.value_or(AssessmentFigures()), true};
    return out;
}

const Sheet::Map<Assessment>& Assessment::sheet()
{
    // The map is built once, on the first call, and shared by later ones, so the cell functions
    // must depend on nothing but the row they are given.
    static const Sheet::Map<Assessment> map = [] {
        // A district's zero figures show nothing, the total row's show 0.
        auto text = [](const Assessment& a, Decimal v) {
            return a.total ? NumberText::general(v) : NumberText::generalOrEmpty(v);
        };
        constexpr auto centre = Sheet::Align::Centre;
        // The total row puts its title in the first column, where a district shows its code's
        // caption, and leaves the name column empty.
        QList<Sheet::Cell<Assessment>> cells{{"Item0", [](const Assessment& a) { return a.total ? a.name : a.district.caption(); }, centre},
                                             {"Item1", [](const Assessment& a) { return a.total ? QString() : a.name; }},
                                             {"Item2", [text](const Assessment& a) { return text(a, Decimal(a.figures[DistrictSales::customers])); }, centre}};
        // The classes' energy and amount, the totals and the total meter, in column order.
        const std::array<std::pair<const char*, const Schema::ColumnOf<Decimal>*>, 15> figures{{
            {"Item3", &DistrictSales::irrigationEnergy}, {"Item4", &DistrictSales::irrigationAmount},
            {"Item5", &DistrictSales::farmingEnergy},    {"Item6", &DistrictSales::farmingAmount},
            {"Item7", &DistrictSales::commerceEnergy},   {"Item8", &DistrictSales::commerceAmount},
            {"Item9", &DistrictSales::industryEnergy},   {"Item10", &DistrictSales::industryAmount},
            {"Item11", &DistrictSales::lightingEnergy},  {"Item12", &DistrictSales::lightingAmount},
            {"Item13", &DistrictSales::otherLightingEnergy}, {"Item14", &DistrictSales::otherLightingAmount},
            {"Item15", &DistrictSales::energy},          {"Item16", &DistrictSales::amount},
            {"Item17", &DistrictSales::metered}}};
        // The text helper and the column pointer are captured by copy because the cell functions
        // outlive this lambda's local variables.
        for (const auto& [cell, column] : figures)
            cells << Sheet::Cell<Assessment>{cell, [text, column](const Assessment& a) {
                                                 return text(a, Sql::get(a.figures, *column));
                                             },
                                             centre};
        cells << Sheet::Cell<Assessment>{"Item18", [text](const Assessment& a) { return text(a, a.lost()); }, centre}
              << Sheet::Cell<Assessment>{"Item19",
                                         [text](const Assessment& a) {
                                             const auto r = a.rate();
                                             // A missing rate is blank on either kind of row,
                                             // while a rate of zero is blank for a district and 0
                                             // on the total row.
                                             return r ? text(a, *r) : QString();
                                         },
                                         centre};
        return Sheet::Map<Assessment>(cells);
    }();
    return map;
}

QList<PeakValleyRow> peakValleyRows(QSqlDatabase db, const QString& office)
{
    // The condition's text and its binds belong together; both statements below use the same pair,
    // so the total covers exactly the customers listed.
    const OrgCode::Condition c = OrgCode::startsWith(PeakValley::customer.sql(), office.trimmed());
    using Customer = Sql::Row<PeakValley::customer>;
    QList<PeakValleyRow> out;
    const QString customers =
        Sql::text<"select {PeakValley.customer}, {columns} from {PeakValley} where %1 order by {PeakValley.customer}",
                  PeakValley, PeakValleyFigures>
            .arg(c.sql);
    Sql::each(db, customers, c.binds,
              Sql::rowsAs<Customer, PeakValleyFigures>(customers, [&](const Customer& r, const PeakValleyFigures& figures) {
                  out << PeakValleyRow{r[PeakValley::customer], figures};
              }));
    // Leaves before the sum statement, which would otherwise supply a lone 合计 row for an office
    // without customers.
    if (out.isEmpty()) return out;
    const auto total = Sql::readOne<PeakValleyFigures>(
        db, Sql::text<"select %1 from {PeakValley} where %2", PeakValley>.arg(sumsOf<PeakValleyFigures>(), c.sql),
        c.binds);
    out << PeakValleyRow{QStringLiteral("合计"), total.value_or(PeakValleyFigures())};
    return out;
}

const Sheet::Map<PeakValleyRow>& PeakValleyRow::sheet()
{
    static const Sheet::Map<PeakValleyRow> map = [] {
        // The class and slot figures in column order, then the totals and the power factor.
        const char* const slotCells[24] = {"Item2",  "Item9",  "Item14", "Item15", "Item17", "Item16", "Item26", "Item25",
                                       "Item23", "Item22", "Item20", "Item21", "Item31", "Item32", "Item34", "Item35",
                                       "Item37", "Item36", "Item12", "Item10", "Item7",  "Item6",  "Item4",  "Item5"};
        QList<Sheet::Cell<PeakValleyRow>> cells{{"Item11", &PeakValleyRow::customer}};
        // The cell list is captured by reference, as it is only touched while the map is being
        // built. The inner function keeps its own copy of the column pointer because it runs
        // later, when the sheet is filled.
        auto figure = [&cells](const char* cell, const Schema::ColumnOf<Decimal>* column) {
            cells << Sheet::Cell<PeakValleyRow>{
                cell, [column](const PeakValleyRow& r) { return NumberText::general(Sql::get(r.figures, *column)); },
                Sheet::Align::Right};
        };
        // The two arrays are paired by index: slot 0 goes to Item2, slot 1 to Item9 and slot 23 to
        // Item5. Changing the order of one alone would put figures under the wrong headings
        // without any error.
        for (int k = 0; k < 24; ++k) figure(slotCells[k], PeakValley::classSlots[k]);
        figure("Item41", &PeakValley::energy);
        figure("Item42", &PeakValley::amount);
        figure("Item43", &PeakValley::powerFactor);
        return Sheet::Map<PeakValleyRow>(cells);
    }();
    return map;
}

}
