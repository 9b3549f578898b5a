#include "PrepaymentLogic.h"
#include "DbErrors.h"
#include "NumberReader.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "OrgCode.h"
#include "CycleTables.h"
#include "BillingTables.h"
#include "NetworkTables.h"
#include "PeriodGuard.h"
#include "PrepaymentTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include "SystemParameters.h"
#include <QHash>

namespace {

using schema::BillLines;
using schema::Customers;
using schema::PrepaymentJournal;
using schema::Readings;
using schema::SupplyOffices;

// No counter takes a hundred million yuan at once; beyond it a typing slip.
const Decimal kLargestAmount(100000000);

QString date(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

}

namespace Prepayment {

std::optional<Decimal> parseAmount(const QString& text)
{
    // A leading minus corrects an earlier payment.
    const auto d = NumberReader::number(text, NumberReader::Sign::MayBeNegative);
    if (!d) return std::nullopt;
    if (*d >= kLargestAmount || *d <= -kLargestAmount) return std::nullopt;
    return d->roundHalfUp(2);
}

Recorded RecordPrepayment(QSqlDatabase db, const Payment& p)
{
    Recorded r;
    Transaction t(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, p.period);
    // The customer's row, then its reading rows, the receipt number last.
    const int changed = Sql::exec(db,
                                  Sql::text<"update {Customers} set {Customers.prepaid} = coalesce({Customers.prepaid}, 0) + ? "
                                            "where {Customers.number} = ?",
                                            Customers>,
                                  Sql::binds(p.amount, p.customer));
    if (changed != 1) throw SaveRefused(QStringLiteral("没有找到用户%1，本次收费没有记录。").arg(p.customer.caption()));
    const auto rows = OrgCode::startsWith(Readings::meter.sql(), p.customer.text());
    // Its rows in the one order, meter then segment, before the update
    // writes them in whatever order its plan finds them.
    if (Dialect::isPostgres(db))
        Sql::lock(db,
                  Sql::text<"select {Readings.meter} from {Readings} where %1 "
                            "order by {Readings.meter}, {Readings.segment} for update",
                            Readings>
                      .arg(rows.sql),
                  rows.binds);
    Sql::exec(db,
              Sql::text<"update {Readings} set {Readings.prepaid} = coalesce({Readings.prepaid}, 0) + ? where %1", Readings>
                  .arg(rows.sql),
              Sql::binds(p.amount) + rows.binds);
    using Now = Sql::Row<Customers::name, Customers::prepaid>;
    const std::optional<Now> now = Sql::readOne<Now>(
        db, Sql::text<"select {columns} from {Customers} where {Customers.number} = ?", Customers, Now>, Sql::binds(p.customer));
    if (!now) throw DbError(QStringLiteral("customer %1 vanished while paying").arg(p.customer.text()));
    r.customerName = (*now)[Customers::name];
    r.balance = (*now)[Customers::prepaid];
    r.receiptNumber = Documents::NextDocumentNumber(db, Documents::Counter::Prepayment);
    using Journal = Sql::Row<PrepaymentJournal::customer, PrepaymentJournal::customerName, PrepaymentJournal::amount,
                             PrepaymentJournal::balance, PrepaymentJournal::payment, PrepaymentJournal::paidOn,
                             PrepaymentJournal::cashier, PrepaymentJournal::receipt>;
    Journal j;
    j[PrepaymentJournal::customer] = p.customer;
    j[PrepaymentJournal::customerName] = r.customerName;
    j[PrepaymentJournal::amount] = p.amount;
    j[PrepaymentJournal::balance] = r.balance;
    j[PrepaymentJournal::payment] = p.means;
    j[PrepaymentJournal::paidOn] = date(p.day);
    j[PrepaymentJournal::cashier] = p.operatorName;
    j[PrepaymentJournal::receipt] = r.receiptNumber;
    Sql::exec(db, Sql::text<"insert into {PrepaymentJournal} ({columns}) values ({values})", PrepaymentJournal, Journal>,
              j.values());
    t.commit();
    return r;
}

QString receiptNumberText(qint64 number)
{
    return QStringLiteral("№") + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

namespace {


struct Due {
    CustomerNumber number;
    MeterNumber meter;
    QString name;
};

// What a batch's statements give under names of their own.
struct Batched {
    COLUMNS(Batched)
    COLUMN(customer, CustomerNumber, "customer", Text)
    COLUMN(end, QString, "customer_end", Text) // the first text after the customer's meters
};

// One reading row of a batch's customer, as read under its lock.
struct HeldRow {
    MeterNumber meter;
    QString segment;
    bool unpaid = false; // charged (2 or 3) and not paid
    Decimal charges, copy;
};

// Settles a batch of customers (in number order) inside the batch's
// transaction, a few statements for the whole batch: their balances and
// rows are read again under lock (a payment or an invoice of another
// workstation may have come between), and only a balance above the whole
// bill pays it. The customers' rows first, then their reading rows by meter
// and segment, then the lines of the rows it pays in the same order: the
// order every writer of a customer keeps, so that a print run or a counter
// waiting for one of these rows never holds one the batch waits for. Gives
// how many were settled.
int settleBatch(QSqlDatabase db, const QList<CustomerNumber>& customers, const QString& operatorName, const QString& today)
{
    if (customers.isEmpty()) return 0;
    QStringList numbers;
    for (const CustomerNumber& c : customers) numbers << c.text();
    // The customers' own balances, under their locks (SQLite's immediate
    // transaction holds every row already): they decide, not the rows'
    // copies.
    QHash<CustomerNumber, Decimal> balances;
    using Balance = Sql::Row<Customers::number, Customers::prepaid>;
    for (const Balance& b : Sql::read<Balance>(
             db,
             Sql::text<"select {columns} from {Customers} where %1 order by {Customers.number}%2", Customers, Balance>
                 .arg(Dialect::inBoundList(db, Customers::number.sql()), Dialect::forUpdate(db)),
             {Dialect::boundList(db, numbers)}))
        balances.insert(b[Customers::number], b[Customers::prepaid]);
    // Every row of the batch's customers, under its lock in key order: the
    // unpaid ones are paid, and every copy of a paying customer's balance
    // goes down. Each customer's rows are the range of the key from its
    // number to the end of its meters, looked up in the index customer by
    // customer (the list goes first: PostgreSQL locks each customer's rows
    // by meter and segment, the customers in number order; SQLite, told by
    // the cross join to go through the list first, reads them in the same
    // way), never a scan of the table between the batch's first and last
    // customer through the list.
    const QString rowsOfBatch =
        Dialect::isPostgres(db)
            ? Sql::text<"with %1 select k.{Batched.customer}, d.* from k cross join lateral (select d.{Readings.meter}, "
                        "d.{Readings.segment}, d.{Readings.state}, d.{Readings.paid}, d.{Readings.charges}, "
                        "d.{Readings.prepaid} from {Readings} d where d.{Readings.meter} >= k.{Batched.customer} "
                        "and d.{Readings.meter} < k.{Batched.end} order by d.{Readings.meter}, d.{Readings.segment} "
                        "for update) d order by k.序次, d.{Readings.meter}, d.{Readings.segment}",
                        Readings, Batched>
            : Sql::text<"with %1 select k.{Batched.customer}, d.{Readings.meter}, d.{Readings.segment}, d.{Readings.state}, "
                        "d.{Readings.paid}, d.{Readings.charges}, d.{Readings.prepaid} from k cross join {Readings} d "
                        "on d.{Readings.meter} >= k.{Batched.customer} and d.{Readings.meter} < k.{Batched.end} "
                        "order by d.{Readings.meter}, d.{Readings.segment}",
                        Readings, Batched>;
    // The batch's statements each find a few hundred rows by their keys:
    // compiling them into machine code (PostgreSQL's JIT, for a plan it
    // thinks large) would cost more than running them.
    if (Dialect::isPostgres(db)) Sql::exec(db, QStringLiteral("set local jit = off"));
    struct Owed {
        Decimal bill;
        int unpaid = 0;
        QList<HeldRow> rows;
    };
    QHash<CustomerNumber, Owed> owed;
    using Held = Sql::Row<Batched::customer, Readings::meter, Readings::segment, Readings::state, Readings::paid,
                          Readings::charges, Readings::prepaid>;
    const int most = Dialect::keyListLimit(db);
    for (qsizetype from = 0; from < customers.size(); from += most) {
        const qsizetype to = std::min<qsizetype>(customers.size(), from + most);
        QList<QStringList> keys;
        for (qsizetype i = from; i < to; ++i) keys << QStringList{customers[i].text(), OrgCode::prefixEnd(customers[i].text())};
        const Dialect::KeyList k =
            Dialect::keyList(db, QStringLiteral("k"), {Batched::customer.name(), Batched::end.name()}, keys);
        Sql::eachRow<Held>(db, rowsOfBatch.arg(k.sql), k.binds, [&](const Held& r) {
                      const int state = r[Readings::state];
                      HeldRow row{r[Readings::meter], r[Readings::segment],
                                  (state == 2 || state == 3) && r[Readings::paid] == 0,
                                  r[Readings::charges], r[Readings::prepaid]};
                      Owed& o = owed[r[Batched::customer]];
                      if (row.unpaid) {
                          o.bill += row.charges;
                          ++o.unpaid;
                      }
                      o.rows << row;
                  });
    }
    // Only a balance above the whole bill pays it; nothing is paid in part.
    // Every copy that is not 0 then reads what the customer holds, the bill
    // taken off: a copy that disagreed with its customer (a row seeded from
    // an older balance) is set right with the others.
    QList<QVariantList> paid, written, taken; // the keys of rows paid; every row written; each customer's amount
    for (const CustomerNumber& c : customers) {
        const auto it = owed.constFind(c);
        const auto balance = balances.constFind(c);
        if (it == owed.cend() || balance == balances.cend()) continue;
        const bool pays = it->unpaid > 0 && *balance > it->bill;
        if (pays) taken << QVariantList{c.text(), it->bill.toVariant()};
        const Decimal left = pays ? *balance - it->bill : *balance;
        for (const HeldRow& r : it->rows) {
            const bool paying = pays && r.unpaid;
            if (paying) paid << QVariantList{r.meter.text(), r.segment};
            // A copy of 0 stays 0; a row neither paid nor holding a wrong copy is not written.
            const Decimal copy = r.copy.isZero() ? Decimal() : left;
            if (paying || copy != r.copy)
                written << QVariantList{r.meter.text(), r.segment, paying ? 1 : 0, copy.toVariant()};
        }
    }
    if (written.isEmpty()) return 0;

    // The lines of the rows paid, under their locks in the same order, then
    // paid from prepayment.
    if (!paid.isEmpty() && Dialect::isPostgres(db))
        Dialect::eachRowOf(db,
                           Sql::text<"select 1 from %1 join {BillLines} l on l.{BillLines.meter} = v.column1 "
                                     "and l.{BillLines.segment} = v.column2 where l.{BillLines.paid} = 0 "
                                     "order by l.{BillLines.meter}, l.{BillLines.segment}, l.{BillLines.period} for update of l",
                                     BillLines>,
                           {}, QStringLiteral("TT"), paid);
    if (!paid.isEmpty())
        Dialect::eachRowOf(db,
                       Sql::text<"update {BillLines} set {BillLines.cashier} = ?, {BillLines.paidOn} = ?, {BillLines.state} = 4, "
                                 "{BillLines.paid} = 1 from %1 where {BillLines}.{BillLines.meter} = v.column1 "
                                 "and {BillLines}.{BillLines.segment} = v.column2 and {BillLines}.{BillLines.paid} = 0",
                                 BillLines>,
                       Sql::binds(operatorName, today), QStringLiteral("TT"), paid);
    // The rows: those unpaid paid, every copy what the customer holds now.
    int rowsWritten = 0;
    Dialect::eachRowOf(db,
                       Sql::text<"update {Readings} set "
                                 "{Readings.cashier} = case when v.column3 = 1 then ? else {Readings}.{Readings.cashier} end, "
                                 "{Readings.paidOn} = case when v.column3 = 1 then ? else {Readings}.{Readings.paidOn} end, "
                                 "{Readings.payment} = case when v.column3 = 1 then ? else {Readings}.{Readings.payment} end, "
                                 "{Readings.state} = case when v.column3 = 1 then 4 else {Readings}.{Readings.state} end, "
                                 "{Readings.paid} = case when v.column3 = 1 then 1 else {Readings}.{Readings.paid} end, "
                                 "{Readings.prepaid} = case when coalesce({Readings}.{Readings.prepaid}, 0) = 0 "
                                 "then {Readings}.{Readings.prepaid} else v.column4 end "
                                 "from %1 where {Readings}.{Readings.meter} = v.column1 "
                                 "and {Readings}.{Readings.segment} = v.column2 returning 1",
                                 Readings>,
                       Sql::binds(operatorName, today, QStringLiteral("现金")), QStringLiteral("TTNN"), written,
                       [&](const QSqlQuery&) { ++rowsWritten; });
    if (rowsWritten != written.size()) throw StaleData();
    // Each paying customer's bill off its balance.
    if (taken.isEmpty()) return 0;
    int customersWritten = 0;
    Dialect::eachRowOf(db,
                       Sql::text<"update {Customers} set {Customers.prepaid} = {Customers}.{Customers.prepaid} - v.column2 "
                                 "from %1 where {Customers}.{Customers.number} = v.column1 returning 1",
                                 Customers>,
                       {}, QStringLiteral("TN"), taken, [&](const QSqlQuery&) { ++customersWritten; });
    if (customersWritten != taken.size()) throw StaleData();
    return int(taken.size());
}

// Inside a batch: the office row held against a second run's batch, and
// whether a run has finished the period meanwhile.
bool finishedMeanwhile(QSqlDatabase db)
{
    using Flag = Sql::Row<SupplyOffices::prepaymentSettles>;
    const auto flag =
        Sql::readOne<Flag>(db, Sql::text<"select {columns} from {SupplyOffices}%1", SupplyOffices, Flag>.arg(Dialect::forUpdate(db)));
    return flag && (*flag)[SupplyOffices::prepaymentSettles] != 0;
}

// The customers whose balance may cover their unpaid bills, by number.
struct Covered {
    COLUMNS(Covered)
    COLUMN(customer, CustomerNumber, "customer", Text)
    COLUMN(firstMeter, MeterNumber, "first_meter", Text)
    COLUMN(name, QString, "customer_name", Text)
};

// A customer's bill of the current rows, with its balance.
struct Low {
    COLUMNS(Low)
    COLUMN(customer, CustomerNumber, "customer", Text)
    COLUMN(bill, Decimal, "bill", Decimal)
};

}

SettlementInterrupted::SettlementInterrupted(const DbError& cause, int settled, int customers)
    : DbError(cause.message(), cause.statement()), m_settled(settled), m_customers(customers), m_periodChanged(
          dynamic_cast<const PeriodChanged*>(&cause) != nullptr)
{
}

Settlement OffsetPrepayments(QSqlDatabase db, const Period& period, const QString& operatorName, const QDate& day,
                             const SettlementProgress& progress, int batchSize)
{
    if (!Sql::exists(db, Sql::text<"select 1 from {SupplyOffices}", SupplyOffices>))
        throw SaveRefused(QStringLiteral("没有供电所信息，不能进行预交费冲帐。"));
    if (settlementDone(db)) return Settlement::AlreadyDone;

    // Rows the calculation run still has to charge: their bills are not known
    // yet. A reactive meter's rows (电价号 "0") are never billed; they only feed
    // the power factor, so they never hold the settlement up.
    if (Sql::exists(db, Sql::text<"select 1 from {Readings} where {Readings.audited} = 1 and {Readings.paid} = 0 "
                                  "and {Readings.state} in (0, 1) and {Readings.total} > 0 "
                                  "and coalesce({Readings.tariff}, '') <> '0'",
                                  Readings>))
        return Settlement::NotCalculated;

    // Fresh figures of the tables, before the run's transactions.
    Dialect::refreshStatistics(db, {Readings::table(), BillLines::table()});
    // The customers whose balance exceeds their unpaid rows' bills (the
    // customer's own balance, NULL counting as 0), and those of whose unpaid
    // rows a copy that is not 0 disagrees with it; each batch reads them
    // again under lock before it writes anything. The server keeps only
    // those, a few in a hundred: the office's other customers are not sent.
    QList<Due> due;
    {
        using Sums = Sql::Row<Covered::customer, Covered::firstMeter, Covered::name>;
        for (const Sums& c : Sql::read<Sums>(
                 db,
                 Sql::text<"select substr(d.{Readings.meter}, 1, %1) as {Covered.customer}, min(d.{Readings.meter}) as "
                           "{Covered.firstMeter}, max(d.{Readings.customerName}) as {Covered.name} from {Readings} d "
                           "join {Customers} c on c.{Customers.number} = substr(d.{Readings.meter}, 1, %1) "
                           "where d.{Readings.state} in (2, 3) and d.{Readings.paid} = 0 "
                           "group by substr(d.{Readings.meter}, 1, %1) "
                           "having coalesce(max(c.{Customers.prepaid}), 0) > coalesce(sum(d.{Readings.charges}), 0) "
                           "or max(case when d.{Readings.prepaid} <> 0 and d.{Readings.prepaid} <> "
                           "coalesce(c.{Customers.prepaid}, 0) then 1 else 0 end) = 1 "
                           "order by 1",
                           Readings, Customers, Covered>
                     .arg(OrgCode::kCustomerWidth)))
            due << Due{c[Covered::customer], c[Covered::firstMeter], c[Covered::name]};
    }

    const QString today = date(day);
    const int size = std::max(1, batchSize);
    int settled = 0; // customers of the batches committed
    for (int from = 0; from < due.size(); from += size) {
        // A moment between two batches lets a waiting counter in.
        if (from > 0) Dialect::letWaitingWritersIn(db);
        const int to = std::min(int(due.size()), from + size);
        int inBatch = 0;
        try {
            Transaction t(db, Transaction::Begin::WithNextStatement);
            PeriodGuard::hold(db, period);
            if (finishedMeanwhile(db)) return settled > 0 ? Settlement::Done : Settlement::AlreadyDone;
            QList<CustomerNumber> customers;
            for (int i = from; i < to; ++i) customers << due[i].number;
            inBatch = settleBatch(db, customers, operatorName, today);
            if (progress)
                for (int i = from; i < to; ++i)
                    progress(due[i].meter.caption(), due[i].name, int((qint64(i) + 1) * 100 / due.size()));
            t.commit();
        } catch (const DbError& e) {
            throw SettlementInterrupted(e, settled, int(due.size()));
        }
        settled += inBatch;
    }
    try {
        Transaction t(db, Transaction::Begin::WithNextStatement);
        PeriodGuard::hold(db, period);
        const int taken = Sql::exec(db, Sql::text<"update {SupplyOffices} set {SupplyOffices.prepaymentSettles} = 1 "
                                                  "where coalesce({SupplyOffices.prepaymentSettles}, 0) = 0",
                                                  SupplyOffices>);
        if (taken > 1) throw DbError(QStringLiteral("zd_gds must hold exactly one office row (found %1)").arg(taken));
        t.commit();
        // Another run finished the period meanwhile; it settled what was left.
        if (taken == 0 && settled == 0) return Settlement::AlreadyDone;
    } catch (const DbError& e) {
        throw SettlementInterrupted(e, settled, int(due.size()));
    }
    return Settlement::Done;
}

bool settlementDone(QSqlDatabase db)
{
    using Flag = Sql::Row<SupplyOffices::prepaymentSettles>;
    const auto flag = Sql::readOne<Flag>(
        db, Sql::text<"select {columns} from {SupplyOffices} order by {SupplyOffices.code}", SupplyOffices, Flag>);
    return flag && (*flag)[SupplyOffices::prepaymentSettles] != 0;
}

std::optional<Decimal> balanceAlarmValue(QSqlDatabase db)
{
    return SystemParameters::valueIfSet(db, SystemParameters::kBalanceAlarm);
}

QList<LowBalance> lowBalances(QSqlDatabase db, Decimal alarm)
{
    QList<LowBalance> out;
    using Balance = Sql::Row<Low::customer, Readings::customerName, Low::bill, Readings::prepaid>;
    for (const Balance& b : Sql::read<Balance>(
             db,
             Sql::text<"select substr({Readings.meter}, 1, %1) as {Low.customer}, {Readings.customerName}, "
                       "sum({Readings.charges}) as {Low.bill}, {Readings.prepaid} from {Readings} "
                       "where {Readings.prepaid} <= ? and {Readings.prepaid} > 0 "
                       "group by substr({Readings.meter}, 1, %1), {Readings.customerName}, {Readings.prepaid} order by 1",
                       Readings, Low>
                 .arg(OrgCode::kCustomerWidth),
             Sql::binds(alarm)))
        out << LowBalance{b[Low::customer], b[Readings::customerName], b[Low::bill], b[Readings::prepaid]};
    return out;
}

Listing customerList(const DistrictCode& district, bool byNumber)
{
    // Without a district nothing is listed.
    OrgCode::Condition c{QStringLiteral("1 = 0"), {}};
    if (!district.isEmpty())
        c = OrgCode::startsWith(byNumber ? Customers::number.sql() : Customers::districtMeter.sql(), district.text());
    return {Sql::text<"select {Customers.number}, {Customers.name}, {Customers.kind}, {Customers.prepaid} "
                      "from {Customers} where %1 order by {Customers.number}",
                      Customers>
                .arg(c.sql),
            c.binds};
}

QString officeName(QSqlDatabase db, const CustomerNumber& customer)
{
    using schema::BusinessOffices;
    using Name = Sql::Row<BusinessOffices::name>;
    const auto o = Sql::readOne<Name>(
        db, Sql::text<"select {columns} from {BusinessOffices} where {BusinessOffices.code} = ?", BusinessOffices, Name>,
        Sql::binds(OrgCode::officeOf(customer.text())));
    return o ? (*o)[BusinessOffices::name].trimmed() : QString();
}

QString firstOfficeName(QSqlDatabase db)
{
    using schema::BusinessOffices;
    using Name = Sql::Row<BusinessOffices::name>;
    const auto o = Sql::readOne<Name>(
        db, Sql::text<"select {columns} from {BusinessOffices} order by {BusinessOffices.code}", BusinessOffices, Name>);
    return o ? (*o)[BusinessOffices::name].trimmed() : QString();
}

}
