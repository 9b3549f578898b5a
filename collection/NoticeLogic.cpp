/*
 * Turns rows of the readings and bill tables into the texts of three customer papers; printing is
 * left to the caller. The single notice takes its sums and the fee for a day's delay from the
 * current readings, and noticeLines then sets them into fixed-width lines holding two copies side
 * by side, measured in character cells. The district sheet and the settlement list first ask
 * History for the table of the period, and an empty table name ends the work with an empty result.
 * Their queries put the table name and the condition in as text and bind the values, so the binds
 * must follow the order of the placeholders.
 */
#include "NoticeLogic.h"
#include "CustomerNumbers.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "OrgCode.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QRegularExpression>

namespace Notices {

namespace {

// Tests a whole code point against the ranges counted as two cells. The half-width forms from
// 0xFF61 to 0xFFDC lie between two of the ranges and so count as one cell.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

using schema::BillLines;
using schema::Customers;
using schema::Readings;

// The sums of a customer's current rows.
struct Figures {
    // These columns exist in no table: they name the results of the sum() expressions, so that a
    // computed value can be read back with a typed key as a stored one is.
    COLUMNS(Figures)
    COLUMN(energy, Decimal, "energy", Decimal)
    COLUMN(amount, Decimal, "amount", Decimal)
};

QString plain(Decimal d) { return d.toString(); }

} // namespace

// ------------------------------------------------------------------ periods

// ------------------------------------------------------ single-customer notice

Decimal feePerDay(Decimal amount, Decimal rate) { return (amount * rate).round(2); }

// Sums the charges per meter in SQL, then multiplies each sum by that meter's own rate here,
// because the rate depends on the meter.
Decimal customerFeePerDay(QSqlDatabase db, const CustomerNumber& customer, const LateFee::Parameters& p)
{
    // Checked before the first query, so parameters out of range are refused even for a customer
    // without readings.
    LateFee::checkParameters(p);
    const OrgCode::Condition mine = OrgCode::startsWith(Readings::meter.sql(), customer.text());
    using MeterSum = Sql::Row<Readings::meter, Figures::amount>;
    // Read to the end before each meter's tariff is looked up.
    const QList<MeterSum> meters = Sql::read<MeterSum>(
        db,
        Sql::text<"select {Readings.meter}, sum({Readings.charges}) as {Figures.amount} from {Readings} where %1 "
                  "group by {Readings.meter} order by {Readings.meter}",
                  Readings, Figures>
            .arg(mine.sql),
        mine.binds);
    // Rounding waits for the end so that small parts are not lost: two meters at 0.004 a day give
    // 0.008 and so 0.01, while rounding each one first would give 0.00.
    Decimal fee;
    for (const MeterSum& m : meters) fee += m[Figures::amount] * LateFee::dailyRate(db, m[Readings::meter], p);
    return fee.round(2);
}

// Makes two independent reads: the name from the customer register and the sums from the readings.
// A customer missing from the register can therefore still have figures, and one without readings
// still gets a name.
NoticeFigures noticeFigures(QSqlDatabase db, const CustomerNumber& customer)
{
    NoticeFigures f;
    using Name = Sql::Row<Customers::name>;
    if (const auto n = Sql::readOne<Name>(
            db, Sql::text<"select {columns} from {Customers} where {Customers.number}=?", Customers, Name>,
            Sql::binds(customer)))
        f.name = (*n)[Customers::name].trimmed();
    const OrgCode::Condition mine = OrgCode::startsWith(Readings::meter.sql(), customer.text());
    using Sums = Sql::Row<Figures::energy, Figures::amount>;
    // A sum without "group by" yields one row even when no reading matches, with null sums, so
    // this branch is also taken for a customer without readings.
    if (const auto s = Sql::readOne<Sums>(
            db,
            Sql::text<"select sum({Readings.total}) as {Figures.energy}, sum({Readings.charges}) as {Figures.amount} "
                      "from {Readings} where %1",
                      Readings, Figures>
                .arg(mine.sql),
            mine.binds)) {
        f.energy = (*s)[Figures::energy];
        f.amount = (*s)[Figures::amount];
    }
    return f;
}

namespace {
// A LIKE pattern for "ends with" (escape character backslash).
QString endsWithPattern(QString text)
{
    // The backslash has to be doubled first. The text 5% becomes 5\%, but if the percent sign were
    // escaped before the backslash, the added backslash would itself be doubled and the percent
    // sign would work as a wildcard again.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    // The leading percent sign stays unescaped and stands for whatever precedes the ending. An
    // empty text leaves the pattern %, which matches every name that is not null.
    return QStringLiteral("%") + text;
}
}

int customersNamedEndingWith(QSqlDatabase db, const QString& text)
{
    return int(Sql::count(db,
                          Sql::text<"select count(*) as {Counted.rows} from {Customers} where {Customers.name} like ? escape '\\'",
                                    Customers, Sql::Counted>,
                          {endsWithPattern(text)}));
}

QString noticeDate(const QDate& d)
{
    // The numbers go in without padding, which makes the width vary: 2024年3月5日 takes 12 cells and
    // 2024年12月15日 takes 14.
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

int cellWidth(const QString& s)
{
    int cells = 0;
    // Going through UCS-4 joins surrogate pairs into one code point, which isWide needs for its
    // range above 0xFFFF. For example, 张三A measures 2 + 2 + 1 = 5 cells.
    for (const char32_t c : s.toUcs4()) cells += isWide(c) ? 2 : 1;
    return cells;
}

// Callers pass differences such as 34 minus a name's width, which turn negative for long texts;
// the gap then vanishes and the text itself is not cut.
QString Spaces(int count) { return count > 0 ? QString(count, u' ') : QString(); }

QString padToCells(const QString& s, int cells) { return s + Spaces(cells - cellWidth(s)); }

QString numberField(Decimal value, int width)
{
    // The blank takes the place of a minus sign, so the first digit stands in the same cell for
    // both signs. With width 10, 12.5 becomes a blank, four characters and five blanks; a value
    // longer than the width is kept whole and pushes the rest of its line to the right.
    const QString digits = value.isNegative() ? value.toString() : QStringLiteral(" ") + value.toString();
    return padToCells(digits, width);
}

QStringList noticeLines(const NoticeText& n)
{
    QStringList l;
    // The label takes 6 cells, and the name with its filling takes 34, which makes 40. A name of 4
    // cells is followed by 30 blanks; one wider than 34 cells gets none and moves the second copy.
    const QString name = QStringLiteral("用户：") + n.name;
    const QString date = noticeDate(n.date);
    // The field widths 10 and 11 are part of the column arithmetic of the lines below. Changing
    // one means changing the blanks in the literals that follow it.
    const QString energy = numberField(n.energy, 10);
    const QString amount = numberField(n.amount, 11);
    const QString fee = numberField(n.lateFee, 11);
    l << Spaces(5) + n.title + Spaces(15) + n.title;                                      // 1
    l << QString();                                                                      // 2
    l << Spaces(37);                                                                     // 3
    // The second copy begins 40 cells to the right, whatever the name's width.
    l << name + Spaces(34 - cellWidth(n.name)) + name;                                    // 4
    l << QString();                                                                      // 5
    // Before the second label stand 4 blanks, 14 cells of label, 10 of number, 4 of unit and 12
    // blanks, 44 in all, which is 40 cells after the first label at cell 4.
    l << QStringLiteral("    你户本月实用电") + energy + QStringLiteral("千瓦            你户本月实用电") + energy +
             QStringLiteral("千瓦");                                                       // 6
    l << QString();                                                                      // 7
    // The first copy fills 8 + 11 + 14 cells, and 7 blanks bring the second to cell 40.
    l << QStringLiteral("时，电费") + amount + QStringLiteral("元。请接通知后       时，电费") + amount +
             QStringLiteral("元。请接通知后");                                                 // 8
    l << QString();                                                                      // 9
    l << QStringLiteral("三日内交清电费，如按期不交，每日        三日内交清电费，如按期不交，每日 ");          // 10
    l << QString();                                                                      // 11
    // Here 10 + 11 + 4 cells and 15 blanks lead to cell 40.
    l << QStringLiteral("加收违约金") + fee + QStringLiteral("元。               加收违约金") + fee +
             QStringLiteral("元。        ");                                                // 12
    l << QString();                                                                      // 13
    l << QStringLiteral("    交费地点                            交费地点           ");        // 14
    l << QString() << QString() << QString();                                            // 15-17
    l << Spaces(17) + date + Spaces(20) + date;                                          // 18
    l << QString() << QString() << QString() << QString();                               // 19-22
    return l;
}

// ------------------------------------------------------------ district notice

std::optional<DistrictSheet> districtNotice(QSqlDatabase db, const DistrictCode& district, const Period& period,
                                            const Period& businessPeriod)
{
    const QString table = History::tableOf(db, History::Kind::Readings, period, businessPeriod);
    // No table gives nullopt, while a table without matching rows gives a sheet with no rows
    // further down, so the caller can tell the two cases apart.
    if (table.isEmpty()) return std::nullopt;
    const OrgCode::Condition inDistrict = OrgCode::startsWith(Readings::meter.sql(), district.text());
    QVariantList binds = inDistrict.binds;
    // The period comes last because its placeholder follows the district condition in the query.
    binds << period.text();
    // The sheet's columns, in its order: the meter, the name, then these.
    static constexpr std::array<const Schema::ColumnOf<Decimal>*, kDistrictColumns - 2> figures{
        &Readings::previous,     &Readings::current,     &Readings::multiplier,   &Readings::consumption,
        &Readings::adjustment,   &Readings::energyCharge, &Readings::damSurcharge, &Readings::constructionSurcharge,
        &Readings::powerFactorCharge, &Readings::lossCharge, &Readings::basicCharge, &Readings::charges,
        &Readings::change,       &Readings::prepaid};
    using Line = Sql::Row<Readings::meter, Readings::customerName, Readings::previous, Readings::current,
                          Readings::multiplier, Readings::consumption, Readings::adjustment, Readings::energyCharge,
                          Readings::damSurcharge, Readings::constructionSurcharge, Readings::powerFactorCharge,
                          Readings::lossCharge, Readings::basicCharge, Readings::charges, Readings::change,
                          Readings::prepaid>;
    DistrictSheet sheet;
    // Indexed by sheet column like the row texts; entries 0 and 1 belong to the meter and the name
    // and are not used.
    Decimal sums[kDistrictColumns];
    // A meter's rows in a fixed order on both engines: plain, then flat, peak, valley.
    for (const Line& l : Sql::read<Line>(
             db,
             Sql::text<"select {columns} from %1 where %2 and {Readings.charges}>0 and {Readings.period}=? "
                       "order by {Readings.meter}, case {Readings.segment} when '平' then 1 when '峰' then 2 "
                       "when '谷' then 3 else 0 end",
                       Readings, Line>
                 .arg(table, inDistrict.sql),
             binds)) {
        QStringList row{l[Readings::meter].text(), l[Readings::customerName]};
        for (int k = 2; k < kDistrictColumns; ++k) {
            // Sheet column k is figures[k - 2]: column 5 is the consumption, where the totals
            // begin, and column 7 the energy charge, where the money format begins. Inserting a
            // column means changing the figures, the Line type and these constants together.
            const Decimal v = l.get(*figures[k - 2]);
            // Adds the stored value, before it is shortened to two decimals for display.
            sums[k] += v;
            row << (k < kDistrictFirstMoneyColumn ? v.toString() : v.toFixed(2));
        }
        sheet.rows << row;
    }
    // With no rows the totals list stays empty, so its cells must not be indexed before checking
    // that there are rows.
    if (sheet.rows.isEmpty()) return sheet;
    sheet.totals = QStringList(kDistrictColumns, QString());
    sheet.totals[0] = QStringLiteral("合计");
    for (int k = kDistrictFirstTotalColumn; k < kDistrictColumns; ++k) sheet.totals[k] = sums[k].toString();
    return sheet;
}

// ----------------------------------------------------------- settlement list

QList<CustomerNumbers::Candidate> settlementCandidates(QSqlDatabase db, const QString& typed, const Period& period,
                                                       const Period& businessPeriod)
{
    const QString table = History::tableOf(db, History::Kind::Bills, period, businessPeriod);
    if (table.isEmpty()) return {};
    // Searches the same table and period as settlementList, so a candidate chosen here has lines
    // to show there.
    return CustomerNumbers::CandidatesIn(db, table, typed, Sql::text<"{BillLines.period} = ?", BillLines>, {period.text()});
}

// Turns each bill line into one or more rows of 11 cells: 0 to 6 hold the meter and its readings,
// 7 to 10 an item with its quantity, price and amount.
std::optional<SettlementList> settlementList(QSqlDatabase db, const QString& shortNumber, const QString& name,
                                             const Period& period, const Period& businessPeriod)
{
    const QString table = History::tableOf(db, History::Kind::Bills, period, businessPeriod);
    if (table.isEmpty()) return std::nullopt;
    using Shown = Sql::Row<BillLines::meter, BillLines::customerName, BillLines::address, BillLines::previous,
                           BillLines::current, BillLines::difference, BillLines::multiplier, BillLines::energy,
                           BillLines::adjustment, BillLines::segment, BillLines::total, BillLines::item1,
                           BillLines::quantity1, BillLines::price1, BillLines::amount1, BillLines::item2,
                           BillLines::quantity2, BillLines::price2, BillLines::amount2, BillLines::item3,
                           BillLines::quantity3, BillLines::price3, BillLines::amount3, BillLines::item4,
                           BillLines::quantity4, BillLines::price4, BillLines::amount4, BillLines::item5,
                           BillLines::quantity5, BillLines::price5, BillLines::amount5, BillLines::item6,
                           BillLines::quantity6, BillLines::price6, BillLines::amount6>;
    // The item loop runs to kSettlementSlotsShown and reads from Shown, so a larger count also
    // needs the further slots' columns in that row type.
    static_assert(kSettlementSlotsShown == 6, "the slots shown are those of the row read");
    const QString number = shortNumber.trimmed();
    QString where;
    QVariantList binds;
    // A number that is not blank takes precedence and the name is then ignored. The name branch
    // compares the trimmed text for equality, not for a part of the name.
    if (CustomerNumbers::isWhole(number)) {
        // One customer: the meters under the whole number.
        const auto c = OrgCode::startsWith(BillLines::meter.sql(), number);
        where = c.sql;
        binds = c.binds;
    } else if (!number.isEmpty()) {
        const auto c = OrgCode::shortCustomerIs(BillLines::meter.sql(), number);
        where = c.sql;
        binds = c.binds;
    } else {
        where = Sql::text<"{BillLines.customerName}=?", BillLines>;
        binds << name.trimmed();
    }
    binds << period.text();
    SettlementList list;
    // Serves two ends: the heading is taken from the first line, and if it is still true after the
    // loop, no line was found.
    bool first = true;
    // A meter's lines in a fixed order on both engines: plain, then flat, peak, valley.
    for (const Shown& r : Sql::read<Shown>(
             db,
             Sql::text<"select {columns} from %1 where %2 and {BillLines.period}=? order by {BillLines.meter}, "
                       "case {BillLines.segment} when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end",
                       BillLines, Shown>
                 .arg(table, where),
             binds)) {
        const MeterNumber meter = r[BillLines::meter];
        if (first) {
            list.customer = meter.customer().text();
            list.name = r[BillLines::customerName];
            list.address = r[BillLines::address];
            first = false;
        }
        // The meter row: label, readings and quantities; the line's first
        // item shares it, each further item takes a row of its own.
        QStringList row(kSettlementColumns, QString());
        // The segment tells a meter's lines apart: a peak line's label ends in 表(峰), and a blank
        // segment gives 表().
        row[0] = OrgCode::ownDigits(OrgCode::meterOf(meter.text()), OrgCode::kCustomerWidth) + QStringLiteral("表(") +
                 r[BillLines::segment].trimmed() + QStringLiteral(")");
        row[1] = plain(r[BillLines::previous]);
        row[2] = plain(r[BillLines::current]);
        row[3] = plain(r[BillLines::difference]);
        row[4] = plain(r[BillLines::multiplier]);
        row[5] = plain(r[BillLines::energy]);     // metered quantity
        row[6] = plain(r[BillLines::adjustment]); // adjustment
        for (int k = 0; k < kSettlementSlotsShown; ++k) {
            const QString item = r.get(*BillLines::items[k]).trimmed();
            const Decimal amount = r.get(*BillLines::amounts[k]);
            // A slot counts only with both a name and an amount other than zero, so gaps between
            // used slots leave no empty rows.
            if (item.isEmpty() || amount.isZero()) continue;
            // Stores the row built so far and starts a blank one. With slots 0 and 2 in use, the
            // readings share a row with the first item and the other follows alone; with only slot
            // 1 in use, the readings row goes out without an item.
            if (k > 0) {
                list.rows << row;
                row = QStringList(kSettlementColumns, QString());
            }
            row[7] = item;
            row[8] = plain(r.get(*BillLines::quantities[k]));
            row[9] = plain(r.get(*BillLines::prices[k]));
            row[10] = amount.toString();
        }
        // Stores the row still pending, so a line without a usable item still shows its readings.
        list.rows << row;
        // Adds the total stored with the line, not the item amounts above, so skipped slots do not
        // change it.
        list.total += r[BillLines::total];
    }
    if (first) return std::nullopt;
    QStringList totalRow(kSettlementColumns, QString());
    totalRow[0] = QStringLiteral("合计");
    // Cell 10 is the items' amount column, so the total stands beneath the amounts.
    totalRow[10] = list.total.toString();
    list.rows << totalRow;
    return list;
}

}
