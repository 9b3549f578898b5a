/*
 * Lists the invoiced, unpaid reading rows of a district and marks them, with their bill lines, as
 * paid or unpaid again. The two tables are joined in code: a row's own line is the one with the
 * same meter, segment and period, and it supplies the invoice number. Every change follows one
 * path: transaction, hold on the business period, lock of row then line, comparison with what was
 * shown, guarded update, commit. The comparison must come before the update, which relies on the
 * row being there. A refusal is thrown, so the commit is not reached.
 */
#include "DoorToDoorLogic.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Statements.h"
#include <QHash>
#include <optional>

namespace DoorToDoor {

namespace {

using schema::BillLines;
using schema::Readings;

using Listed = Sql::Row<Readings::meter, Readings::customerName, Readings::payment, Readings::state, Readings::paid,
                        Readings::paidOn, Readings::cashier, Readings::segment, Readings::period>;
// What a booking compares of a row's own bill line.
using LineMarks = Sql::Row<BillLines::meter, BillLines::segment, BillLines::state, BillLines::paid, BillLines::cashier,
                           BillLines::invoice>;
// The payment fields, set alike on the reading row and on its bill line.
using RowPaid = Sql::Row<Readings::paid, Readings::payment, Readings::cashier, Readings::paidOn>;
using LinePaid = Sql::Row<BillLines::paid, BillLines::payment, BillLines::cashier, BillLines::paidOn>;

// Bound in the list queries and again in the updates, so a row that has left this state is neither
// listed nor written.
constexpr int kInvoiced = 3;

// %1: which rows (a condition with its binds). A time-of-use meter's rows
// in the order 平 峰 谷, whatever the collation.
const QString& kListed()
{
    // A segment that is none of the three sorts first within its meter. This is display order
    // only; bookDistrict locks by the plain segment column.
    return Sql::text<"select {columns} from {Readings} where %1 order by {Readings.meter}, "
                     "case {Readings.segment} when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end",
                     Readings, Listed>;
}

// Leaves `invoice` empty, because the number stands on the bill line; callers fill it in once they
// have that line.
Row rowFrom(const Listed& l)
{
    Row r;
    r.meter = l[Readings::meter];
    r.customer = r.meter.customer();
    r.name = l[Readings::customerName];
    r.payment = l[Readings::payment];
    r.state = l[Readings::state];
    r.booked = l[Readings::paid];
    r.collected = l[Readings::paidOn];
    r.collector = l[Readings::cashier];
    r.segment = l[Readings::segment];
    return r;
}

// An invalid date gives an empty text.
QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The payment fields as one booking sets them, for the row and for its line.
std::pair<RowPaid, LinePaid> paidAs(int booked, const QString& payment, const QString& cashier, const QString& day)
{
    // Both halves must carry the same values: asShown later expects row and line to agree on mark
    // and cashier, and a pair written differently could not be unbooked.
    RowPaid r;
    r[Readings::paid] = booked;
    r[Readings::payment] = payment;
    r[Readings::cashier] = cashier;
    r[Readings::paidOn] = day;
    LinePaid l;
    l[BillLines::paid] = booked;
    l[BillLines::payment] = payment;
    l[BillLines::cashier] = cashier;
    l[BillLines::paidOn] = day;
    return {r, l};
}

// A reading row and its own bill line as they stand, read under their locks.
struct Held {
    // Empty when the row is gone; writePaid dereferences it unchecked, so a check has to run
    // first.
    std::optional<Listed> row;
    // Empty when the row has no bill line in its period, which is allowed: the row is then booked
    // alone.
    std::optional<LineMarks> line;
};

// The row, then its line: the order every writer takes them.
Held lockRow(QSqlDatabase db, const MeterSegment& key)
{
    const QString lock = Dialect::forUpdate(db);
    Held h;
    h.row = Sql::readOne<Listed>(
        db,
        Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?%1", Readings,
                  Listed>
            .arg(lock),
        Sql::binds(key.meter(), key.segment()));
    // Without the row there is no period to look the line up by.
    if (!h.row) return h;
    // The period comes from the row just locked, not from the caller, so a line of the same meter
    // and segment from another period is not picked up.
    h.line = Sql::readOne<LineMarks>(
        db,
        Sql::text<"select {columns} from {BillLines} where {BillLines.meter} = ? and {BillLines.segment} = ? "
                  "and {BillLines.period} = ?%1",
                  BillLines, LineMarks>
            .arg(lock),
        Sql::binds(key.meter(), key.segment(), (*h.row)[Readings::period]));
    return h;
}

// Whether row and line still read as the cashier was shown them.
bool asShown(const Held& h, const Row& shown)
{
    if (!h.row) return false;
    const Listed& r = *h.row;
    // Cashier names are compared without surrounding blanks, so padding on either side does not
    // count as a change.
    if (r[Readings::state] != shown.state || r[Readings::paid] != shown.booked
        || r[Readings::cashier].trimmed() != shown.collector.trimmed())
        return false;
    // A missing line matches only a row that was shown without an invoice number; if a number was
    // shown, its line has disappeared since.
    if (!h.line) return shown.invoice.trimmed().isEmpty();
    const LineMarks& l = *h.line;
    // The line is held against the row's shown state and mark too, so a pair that disagrees with
    // itself is refused even when the reading row looks right.
    return l[BillLines::state] == shown.state && l[BillLines::paid] == shown.booked
           && l[BillLines::cashier].trimmed() == shown.collector.trimmed()
           && l[BillLines::invoice].trimmed() == shown.invoice.trimmed();
}

bool paidNow(const Held& h)
{
    // One paid half is enough: money recorded on the line alone still blocks a booking.
    return (h.row && (*h.row)[Readings::paid] != 0) || (h.line && (*h.line)[BillLines::paid] != 0);
}

// Refuses, with the reason, a booking of a row that is not as shown or not
// invoiced and unpaid.
void checkBookable(const Held& h, const Row& shown)
{
    const QString meter = shown.meter.caption();
    // Tested first so that a payment is reported as such even if other fields changed with it.
    // Shown as 3 and unpaid, a row now paid gives kPaidElsewhere; one now in state 2 and still
    // unpaid gives kChangedSinceShown, as does a row that is gone.
    if (paidNow(h)) throw StaleData(kPaidElsewhere.arg(meter));
    if (shown.state != kInvoiced || shown.booked != 0 || !asShown(h, shown)) throw StaleData(kChangedSinceShown.arg(meter));
}

// Sets the payment fields of the held row and of its line, each exactly once.
void writePaid(QSqlDatabase db, const Held& h, int from, const std::pair<RowPaid, LinePaid>& paid,
               const QString& refusal)
{
    const Listed& r = *h.row;
    // `from` is the mark being left: 0 when booking, 1 when undoing. These binds follow the values
    // of the set list, so their order must match the question marks in both updates; the line's
    // update adds the period last.
    const QVariantList where = Sql::binds(r[Readings::meter], r[Readings::segment], kInvoiced, from);
    Sql::execExpect(db, 1,
                    Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ? "
                              "and {Readings.state} = ? and {Readings.paid} = ?",
                              Readings, RowPaid>,
                    paid.first.values() + where, refusal);
    if (h.line)
        Sql::execExpect(db, 1,
                        Sql::text<"update {BillLines} set {set} where {BillLines.meter} = ? and {BillLines.segment} = ? "
                                  "and {BillLines.state} = ? and {BillLines.paid} = ? and {BillLines.period} = ?",
                                  BillLines, LinePaid>,
                        paid.second.values() + where + Sql::binds(r[Readings::period]), refusal);
}

Row rowWithInvoice(const Held& h)
{
    if (!h.row) return {};
    Row r = rowFrom(*h.row);
    if (h.line) r.invoice = (*h.line)[BillLines::invoice];
    return r;
}

} // namespace

QList<Row> unpaidRows(QSqlDatabase db, const DistrictCode& district)
{
    const auto in = OrgCode::startsWith(Readings::meter.sql(), district.text());
    const QString where = Sql::text<"%1 and {Readings.paid} = 0 and {Readings.state} = ?", Readings>.arg(in.sql);
    QList<Row> out;
    // Runs parallel to `out`, index for index, because Row itself has no period and the line
    // lookup below needs one.
    QList<Period> periods;
    for (const Listed& l : Sql::read<Listed>(db, kListed().arg(where), in.binds + Sql::binds(kInvoiced))) {
        out << rowFrom(l);
        periods << l[Readings::period];
    }
    if (out.isEmpty()) return out;
    // Each row's own line: the same meter, segment and period.
    using Numbered = Sql::Row<BillLines::meter, BillLines::segment, BillLines::period, BillLines::invoice>;
    const auto lines = OrgCode::startsWith(BillLines::meter.sql(), district.text());
    QHash<QString, QString> numbers;
    // The separator keeps neighbouring parts from running together: without it meter "A1" with
    // segment "2" and meter "A" with segment "12" would both give "A12".
    const auto lineKey = [](const MeterNumber& m, const QString& s, const Period& p) {
        return m.text() + u'\x1f' + s + u'\x1f' + p.text();
    };
    for (const Numbered& n : Sql::read<Numbered>(
             db, Sql::text<"select {columns} from {BillLines} where %1 and {BillLines.state} = ?", BillLines, Numbered>.arg(lines.sql),
             lines.binds + Sql::binds(kInvoiced)))
        numbers.insert(lineKey(n[BillLines::meter], n[BillLines::segment], n[BillLines::period]), n[BillLines::invoice]);
    // A row whose line is absent or not in state 3 gets an empty number here. If such a line does
    // exist, asShown refuses the booking because its state differs from the row's.
    for (int i = 0; i < out.size(); ++i) out[i].invoice = numbers.value(lineKey(out[i].meter, out[i].segment, periods[i]));
    return out;
}

Row rowOf(QSqlDatabase db, const MeterSegment& key)
{
    // Read without a lock and whatever the state or mark, so the result is for display; a booking
    // based on it is still compared under lock.
    const std::optional<Listed> l =
        Sql::readOne<Listed>(db,
                             Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?",
                                       Readings, Listed>,
                             Sql::binds(key.meter(), key.segment()));
    if (!l) return {};
    using Number = Sql::Row<BillLines::invoice>;
    const auto n = Sql::readOne<Number>(
        db,
        Sql::text<"select {columns} from {BillLines} where {BillLines.meter} = ? and {BillLines.segment} = ? "
                  "and {BillLines.period} = ?",
                  BillLines, Number>,
        Sql::binds(key.meter(), key.segment(), (*l)[Readings::period]));
    Row r = rowFrom(*l);
    if (n) r.invoice = (*n)[BillLines::invoice];
    return r;
}

Row bookRow(QSqlDatabase db, const Period& period, const Row& shown, const Booking& b)
{
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    // Held before any row is locked, so a month that has moved on is refused before the bill is
    // touched.
    PeriodGuard::hold(db, period);
    const Held h = lockRow(db, shown.key());
    checkBookable(h, shown);
    writePaid(db, h, 0, paidAs(1, b.payment, b.operatorName, dayText(b.day)),
              kChangedSinceShown.arg(shown.meter.caption()));
    // Read back inside the same transaction, so the caller gets the stored values with the invoice
    // number and can pass them as `shown` to unbookRow.
    const Row now = rowWithInvoice(lockRow(db, shown.key()));
    tx.commit();
    return now;
}

Row unbookRow(QSqlDatabase db, const Period& period, const Row& shown)
{
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    const Held h = lockRow(db, shown.key());
    const QString refusal = kNotUnbookable.arg(shown.meter.caption());
    // Any nonzero mark passes this test, but the update below asks for exactly 1, so a row with
    // another mark is not matched.
    if (shown.state != kInvoiced || shown.booked == 0 || !asShown(h, shown)) throw StaleData(refusal);
    // The payment kind is cleared, not put back to what it was before the booking.
    writePaid(db, h, 1, paidAs(0, QString(), QString(), kNoCollectionDate), refusal);
    const Row now = rowWithInvoice(lockRow(db, shown.key()));
    tx.commit();
    return now;
}

int bookDistrict(QSqlDatabase db, const Period& period, const DistrictCode& district, const QList<Row>& shown,
                 const Booking& b)
{
    // Points into `shown`, which outlives the call. When a key is listed twice the later row
    // replaces the earlier, and the pointer comparisons below pick out just that one, so no row is
    // written twice.
    QHash<MeterSegment, const Row*> open;
    for (const Row& r : shown)
        if (r.booked == 0 && !r.meter.isEmpty()) open.insert(r.key(), &r);
    if (open.isEmpty() || district.isEmpty()) return 0;
    // The shown meters of the district: every row of theirs, whatever its
    // state now, then their lines, each in the order every writer locks
    // them (by meter, then segment).
    QStringList meters;
    // A meter of another district is left out of the locked set. Its row then has no entry in
    // `held`, and the check refuses the whole batch.
    for (const Row* r : std::as_const(open))
        if (r->meter.customer().district() == district && !meters.contains(r->meter.text())) meters << r->meter.text();
    const QString lock = Dialect::forUpdate(db);
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    QHash<MeterSegment, Held> held;
    for (const Listed& l : Sql::read<Listed>(
             db,
             Sql::text<"select {columns} from {Readings} where %1 order by {Readings.meter}, {Readings.segment}%2",
                       Readings, Listed>
                 .arg(Dialect::inBoundList(db, Readings::meter.sql()), lock),
             {Dialect::boundList(db, meters)})) {
        const MeterSegment key(l[Readings::meter], l[Readings::segment]);
        // Rows of these meters that are not being booked stay locked until the end but are
        // otherwise ignored.
        if (open.contains(key)) held[key].row = l;
    }
    for (const LineMarks& l : Sql::read<LineMarks>(
             db,
             Sql::text<"select {columns} from {BillLines} where %1 and {BillLines.period} = ? "
                       "order by {BillLines.meter}, {BillLines.segment}%2",
                       BillLines, LineMarks>
                 .arg(Dialect::inBoundList(db, BillLines::meter.sql()), lock),
             {Dialect::boundList(db, meters), period.text()})) {
        const MeterSegment key(l[BillLines::meter], l[BillLines::segment]);
        // Lines were read for `period` only, so a row standing in another period gets none; if it
        // was shown with an invoice number, the check then refuses it.
        if (held.contains(key) && held[key].row && (*held[key].row)[Readings::period] == period) held[key].line = l;
    }
    // A row gone or no longer as shown refuses the whole batch.
    for (const Row& r : shown)
        if (open.value(r.key()) == &r) checkBookable(held.value(r.key()), r);
    // Reached only after every row has passed its check. One set of values serves the whole batch.
    const auto paid = paidAs(1, b.payment, b.operatorName, dayText(b.day));
    for (const Row& r : shown)
        if (open.value(r.key()) == &r) writePaid(db, held.value(r.key()), 0, paid, kChangedSinceShown.arg(r.meter.caption()));
    tx.commit();
    // Counts distinct keys: five rows shown, one of them already booked and two sharing a key,
    // give 3.
    return int(open.size());
}

}
