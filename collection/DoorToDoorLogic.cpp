#include "DoorToDoorLogic.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Statements.h"

namespace DoorToDoor {

namespace {

using schema::BillLines;
using schema::Readings;

using Listed = Sql::Row<Readings::meter, Readings::customerName, Readings::payment, Readings::state, Readings::paid,
                        Readings::paidOn, Readings::cashier, Readings::segment>;
// The payment fields, set alike on the reading row and on its bill line.
using RowPaid = Sql::Row<Readings::paid, Readings::payment, Readings::cashier, Readings::paidOn>;
using LinePaid = Sql::Row<BillLines::paid, BillLines::payment, BillLines::cashier, BillLines::paidOn>;

constexpr int kInvoiced = 3;

// %1: which rows (a condition with its binds). A time-of-use meter's rows
// in the order 平 峰 谷, whatever the collation.
const QString& kListed()
{
    return Sql::text<"select {columns} from {Readings} where %1 order by {Readings.meter}, "
                     "case {Readings.segment} when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end",
                     Readings, Listed>;
}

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

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The payment fields as one booking sets them, for the row and for its line.
std::pair<RowPaid, LinePaid> paidAs(int booked, const QString& payment, const QString& cashier, const QString& day)
{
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

// Sets the payment fields of the row and of its own bill line that stand at
// `from`; both or neither.
int setRow(QSqlDatabase db, const Period& businessPeriod, const MeterSegment& key, int from,
           const std::pair<RowPaid, LinePaid>& paid)
{
    Transaction tx(db);
    PeriodGuard::hold(db, businessPeriod);
    using Of = Sql::Row<Readings::period>;
    const std::optional<Of> row = Sql::readOne<Of>(
        db,
        Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? and {Readings.segment} = ? "
                  "and {Readings.state} = ? and {Readings.paid} = ?",
                  Readings, Of>,
        Sql::binds(key.meter(), key.segment(), kInvoiced, from));
    if (!row) return 0;
    const QVariantList where = Sql::binds(key.meter(), key.segment(), kInvoiced, from);
    int n = Sql::exec(db,
                      Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ? "
                                "and {Readings.state} = ? and {Readings.paid} = ?",
                                Readings, RowPaid>,
                      paid.first.values() + where);
    n += Sql::exec(db,
                   Sql::text<"update {BillLines} set {set} where {BillLines.meter} = ? and {BillLines.segment} = ? "
                             "and {BillLines.state} = ? and {BillLines.paid} = ? and {BillLines.period} = ?",
                             BillLines, LinePaid>,
                   paid.second.values() + where + Sql::binds((*row)[Readings::period]));
    tx.commit();
    return n;
}

} // namespace

QList<Row> unpaidRows(QSqlDatabase db, const DistrictCode& district)
{
    const auto in = OrgCode::startsWith(Readings::meter.sql(), district.text());
    const QString where = in.sql + Sql::text<" and {Readings.paid} = 0 and {Readings.state} = ?", Readings>;
    QList<Row> out;
    for (const Listed& l : Sql::read<Listed>(db, kListed().arg(where), in.binds + Sql::binds(kInvoiced))) out << rowFrom(l);
    return out;
}

Row rowOf(QSqlDatabase db, const MeterSegment& key)
{
    const std::optional<Listed> l =
        Sql::readOne<Listed>(db,
                             Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?",
                                       Readings, Listed>,
                             Sql::binds(key.meter(), key.segment()));
    return l ? rowFrom(*l) : Row{};
}

int bookRow(QSqlDatabase db, const Period& period, const MeterSegment& row, const Booking& b)
{
    return setRow(db, period, row, 0, paidAs(1, b.payment, b.operatorName, dayText(b.day)));
}

int unbookRow(QSqlDatabase db, const Period& period, const MeterSegment& row)
{
    return setRow(db, period, row, 1, paidAs(0, QString(), QString(), kNoCollectionDate));
}

int bookDistrict(QSqlDatabase db, const Period& period, const DistrictCode& district, const Booking& b)
{
    if (district.isEmpty()) return 0;
    const auto [rowPaid, linePaid] = paidAs(1, b.payment, b.operatorName, dayText(b.day));
    const auto rows = OrgCode::startsWith(Readings::meter.sql(), district.text());
    const auto lines = OrgCode::startsWith(BillLines::meter.sql(), district.text());
    Transaction tx(db);
    PeriodGuard::hold(db, period);
    // The district's rows, then its lines, each in key order before the
    // updates write them in whatever order their plans find them.
    if (Dialect::isPostgres(db)) {
        Sql::rows(db,
                  Sql::text<"select count(*) from (select 1 from {Readings} where %1 and {Readings.paid} = 0 "
                            "and {Readings.state} = ? order by {Readings.meter}, {Readings.segment} for update) held",
                            Readings>
                      .arg(rows.sql),
                  rows.binds + Sql::binds(kInvoiced));
        Sql::rows(db,
                  Sql::text<"select count(*) from (select 1 from {BillLines} where %1 and {BillLines.paid} = 0 "
                            "and {BillLines.state} = ? order by {BillLines.meter}, {BillLines.segment}, "
                            "{BillLines.period} for update) held",
                            BillLines>
                      .arg(lines.sql),
                  lines.binds + Sql::binds(kInvoiced));
    }
    const int n = Sql::exec(db,
                            Sql::text<"update {Readings} set {set} where %1 and {Readings.paid} = 0 and {Readings.state} = ?",
                                      Readings, RowPaid>
                                .arg(rows.sql),
                            rowPaid.values() + rows.binds + Sql::binds(kInvoiced));
    Sql::exec(db,
              Sql::text<"update {BillLines} set {set} where %1 and {BillLines.paid} = 0 and {BillLines.state} = ?",
                        BillLines, LinePaid>
                  .arg(lines.sql),
              linePaid.values() + lines.binds + Sql::binds(kInvoiced));
    tx.commit();
    return n;
}

}
