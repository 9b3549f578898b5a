/*
 * Sums one day's collections per cashier from the current bill table, every yearly bill table and
 * the prepayment journal, and gives one row per operator with a closing total row. rows() runs a
 * grouped statement on each source and merges the results in a hash keyed by the cashier's name,
 * so the order of the sources does not matter. The derived totals are formed once all sources are
 * in, and Takings::sheet() lays the rows out as cells.
 */
#include "DailyReceipts.h"
#include "BillingTables.h"
#include "Dialect.h"
#include "History.h"
#include "NumberText.h"
#include "PrepaymentTables.h"
#include "ShellTables.h"
#include "Statements.h"
#include <QHash>

namespace DailyReceipts {

namespace {

using schema::BillLines;
using schema::PrepaymentJournal;

// The sums a day's statement gives each operator.
struct Sums {
    // These are aliases for computed columns: the statements below write them after "as", and the
    // row types read the results back by them.
    COLUMNS(Sums)
    COLUMN(lines, qint64, "lines", Integer)
    COLUMN(cash, Decimal, "cash", Decimal)
    COLUMN(cheque, Decimal, "cheque", Decimal)
    COLUMN(all, Decimal, "all_paid", Decimal)
};

// Collected bill lines of one bill table (%1) by operator.
using BillSums = Sql::Row<BillLines::cashier, Sums::lines, Sums::cash, Sums::cheque, BillLines::lateFee>;
// Serves both the current and the closed figures: the caller puts the table name in for %1 and
// binds the day. A line paid neither in cash nor by cheque counts in the number of lines and the
// late fees, but in neither money sum.
const QString& kBills()
{
    return Sql::text<"select {BillLines.cashier}, count(*) as {Sums.lines}, "
                     "sum(case when {BillLines.payment} = '现金' then {BillLines.total} else 0 end) as {Sums.cash}, "
                     "sum(case when {BillLines.payment} = '支票' then {BillLines.total} else 0 end) as {Sums.cheque}, "
                     "sum({BillLines.lateFee}) as {BillLines.lateFee} from %1 "
                     "where {BillLines.paid} = 1 and {BillLines.paidOn} = ? group by {BillLines.cashier}",
                     BillLines, Sums>;
}

using PrepaidSums = Sql::Row<PrepaymentJournal::cashier, Sums::cash, Sums::cheque, Sums::all>;
// The third sum takes the amount whatever the form of payment, so it can exceed cash plus cheque:
// 100 in cash, 50 by cheque and 30 otherwise give 100, 50 and 180.
const QString& kPrepaid()
{
    return Sql::text<"select {PrepaymentJournal.cashier}, "
                     "sum(case when {PrepaymentJournal.payment} = '现金' then {PrepaymentJournal.amount} else 0 end) "
                     "as {Sums.cash}, "
                     "sum(case when {PrepaymentJournal.payment} = '支票' then {PrepaymentJournal.amount} else 0 end) "
                     "as {Sums.cheque}, "
                     "sum({PrepaymentJournal.amount}) as {Sums.all} from {PrepaymentJournal} "
                     "where {PrepaymentJournal.paidOn} = ? group by {PrepaymentJournal.cashier}",
                     PrepaymentJournal, Sums>;
}

} // namespace

// Leaves operatorName alone, which keeps the total row's caption. The list needs pairs of one
// type, so the line counts have to be Decimal like the money. A figure added to Takings must be
// added here too, or the total row leaves it out.
Takings& Takings::operator+=(const Takings& o)
{
    for (auto [mine, theirs] : {std::pair{&lines, &o.lines}, {&cash, &o.cash}, {&cheque, &o.cheque}, {&total, &o.total},
                                {&closedLines, &o.closedLines}, {&closedCash, &o.closedCash},
                                {&closedCheque, &o.closedCheque}, {&closedTotal, &o.closedTotal},
                                {&lateFees, &o.lateFees}, {&prepaidCash, &o.prepaidCash},
                                {&prepaidCheque, &o.prepaidCheque}, {&prepaid, &o.prepaid}, {&all, &o.all}})
        *mine += *theirs;
    return *this;
}

std::optional<QDate> dayOfPeriod(const Period& period, int day)
{
    const QDate d = period.day(day);
    if (!d.isValid()) return std::nullopt;
    return d;
}

QList<Takings> rows(QSqlDatabase db, const QDate& day)
{
    using schema::OperatorAccounts;
    using Operator = Sql::Row<OperatorAccounts::name>;
    const QList<Operator> operators = Sql::read<Operator>(
        db, Sql::text<"select {OperatorAccounts.name} from {OperatorAccounts} order by {OperatorAccounts.name}", OperatorAccounts>);
    if (operators.isEmpty()) return {};

    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    QHash<QString, Takings> by;
    for (const BillSums& s : Sql::read<BillSums>(db, kBills().arg(BillLines::table()), {d})) {
        Takings& t = by[s[BillLines::cashier]];
        t.lines += Decimal(s[Sums::lines]);
        t.cash += s[Sums::cash];
        t.cheque += s[Sums::cheque];
    }
    // One operator may have collected arrears of several years on the day, so each table adds to
    // the same entry.
    for (const QString& table : History::existingTables(db, History::Kind::Bills))
        for (const BillSums& s : Sql::read<BillSums>(db, kBills().arg(table), {d})) {
            Takings& t = by[s[BillLines::cashier]];
            t.closedLines += Decimal(s[Sums::lines]);
            t.closedCash += s[Sums::cash];
            t.closedCheque += s[Sums::cheque];
            t.lateFees += s[BillLines::lateFee];
        }
    // The prepayment journal exists once prepayments are taken.
    if (Dialect::tableExists(db, PrepaymentJournal::table()))
        for (const PrepaidSums& s : Sql::read<PrepaidSums>(db, kPrepaid(), {d})) {
            Takings& t = by[s[PrepaymentJournal::cashier]];
            t.prepaidCash += s[Sums::cash];
            t.prepaidCheque += s[Sums::cheque];
            t.prepaid += s[Sums::all];
        }

    QList<Takings> out;
    Takings total;
    total.operatorName = QStringLiteral("合  计");
    for (const Operator& o : operators) {
        // An operator without takings has no entry in the hash; value() then gives default
        // Takings, and the row still appears.
        Takings t = by.value(o[OperatorAccounts::name]);
        t.operatorName = o[OperatorAccounts::name];
        // Cash 100, cheque 50, closed cash 30, late fees 2 and prepayments 20 give 150, 30 and
        // 202. This must come before the addition to total, which sums the derived figures as they
        // stand.
        t.total = t.cash + t.cheque;
        t.closedTotal = t.closedCash + t.closedCheque;
        t.all = t.total + t.closedTotal + t.lateFees + t.prepaid;
        total += t;
        out << t;
    }
    out << total;
    return out;
}

const Sheet::Map<Takings>& Takings::sheet()
{
    using NumberText::general;
    constexpr auto right = Sheet::Align::Right;
    static const Sheet::Map<Takings> map{
        {"Item0", &Takings::operatorName},
        {"Item1", Sheet::as(&Takings::lines, general), right},
        {"Item2", Sheet::as(&Takings::cash, general), right},
        {"Item3", Sheet::as(&Takings::cheque, general), right},
        {"Item4", Sheet::as(&Takings::total, general), right},
        {"Item5", Sheet::as(&Takings::closedLines, general), right},
        {"Item6", Sheet::as(&Takings::closedCash, general), right},
        {"Item7", Sheet::as(&Takings::closedCheque, general), right},
        {"Item8", Sheet::as(&Takings::closedTotal, general), right},
        {"Item9", Sheet::as(&Takings::lateFees, general), right},
        {"Item13", Sheet::as(&Takings::prepaidCash, general), right},
        {"Item14", Sheet::as(&Takings::prepaidCheque, general), right},
        {"Item15", Sheet::as(&Takings::prepaid, general), right},
        {"Item16", Sheet::as(&Takings::all, general), right},
    };
    return map;
}

}
