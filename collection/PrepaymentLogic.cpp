#include "PrepaymentLogic.h"
#include "DbErrors.h"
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

const QString& kUnpaidCharged() { return Sql::text<"{Readings.state} in (2, 3) and {Readings.paid} = 0", Readings>; }

}

namespace Prepayment {

std::optional<Decimal> parseAmount(const QString& text)
{
    const QString t = text.trimmed();
    // Only plain figures: no exponent, no sign but a leading minus.
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-') return std::nullopt;
    const auto d = Decimal::parse(t);
    if (!d) return std::nullopt;
    if (*d >= kLargestAmount || *d <= -kLargestAmount) return std::nullopt;
    return d->roundHalfUp(2);
}

Recorded RecordPrepayment(QSqlDatabase db, const Payment& p)
{
    Recorded r;
    Transaction t(db);
    PeriodGuard::hold(db, p.period);
    // The customer's row, then its reading rows, the receipt number last.
    const int changed = Sql::exec(db,
                                  Sql::text<"update {Customers} set {Customers.prepaid} = coalesce({Customers.prepaid}, 0) + ? "
                                            "where {Customers.number} = ?",
                                            Customers>,
                                  Sql::binds(p.amount, p.customer));
    if (changed != 1) throw SaveRefused(QStringLiteral("没有找到用户%1，本次收费没有记录。").arg(p.customer.caption()));
    const auto rows = OrgCode::startsWith(Readings::meter.sql(), p.customer.text());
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

QString marks(qsizetype n)
{
    QStringList m;
    m.reserve(n);
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(u',');
}

// The customers of a batch: their meter numbers fall in the batch's range
// (the index's way in) and begin with one of its numbers.
struct Among {
    QString sql;
    QVariantList binds;
};
Among among(const QString& quotedColumn, const QList<CustomerNumber>& customers)
{
    QVariantList binds{customers.first().text(), OrgCode::prefixEnd(customers.last().text())};
    for (const CustomerNumber& c : customers) binds << c.text();
    return {QStringLiteral("(%1 >= ? and %1 < ? and substr(%1, 1, %2) in (%3))")
                .arg(quotedColumn)
                .arg(OrgCode::kCustomerWidth)
                .arg(marks(customers.size())),
            binds};
}

// Settles a batch of customers (in order) inside the batch's transaction,
// a few statements for the whole batch: their balances and unpaid rows are
// read again under lock (a payment or an invoice of another workstation may
// have come between), and only a balance above the whole bill pays it. The
// customers' rows first, then their reading rows, then their lines: the
// order every writer of a customer keeps. Gives how many were settled.
int settleBatch(QSqlDatabase db, const QList<CustomerNumber>& customers, const QString& operatorName, const QString& today)
{
    if (customers.isEmpty()) return 0;
    const QString lock = Dialect::forUpdate(db);
    QVariantList held;
    for (const CustomerNumber& c : customers) held << c.text();
    Sql::rows(db,
              Sql::text<"select {Customers.prepaid} from {Customers} where {Customers.number} in (%1)%2", Customers>.arg(
                  marks(customers.size()), lock),
              held);
    struct Owed {
        Decimal bill, balance;
        int unpaid = 0;
    };
    QHash<CustomerNumber, Owed> owed;
    const Among batchRows = among(Readings::meter.sql(), customers);
    using Unpaid = Sql::Row<Readings::meter, Readings::charges, Readings::prepaid>;
    for (const Unpaid& r : Sql::read<Unpaid>(
             db, Sql::text<"select {columns} from {Readings} where %1 and %2%3", Readings, Unpaid>.arg(batchRows.sql, kUnpaidCharged(), lock),
             batchRows.binds)) {
        Owed& o = owed[r[Readings::meter].customer()];
        const Decimal copy = r[Readings::prepaid];
        o.bill += r[Readings::charges];
        if (o.unpaid == 0 || copy > o.balance) o.balance = copy;
        ++o.unpaid;
    }
    // Only a balance above the whole bill pays it; nothing is paid in part.
    QList<CustomerNumber> paying;
    int unpaid = 0;
    for (const CustomerNumber& c : customers) {
        const auto it = owed.constFind(c);
        if (it == owed.cend() || it->unpaid == 0 || !(it->balance > it->bill)) continue;
        paying << c;
        unpaid += it->unpaid;
    }
    if (paying.isEmpty()) return 0;

    // The paying customers' meters, for the lines and the rows alike.
    const Among rows = among(Readings::meter.sql(), paying);
    const Among lines = among(BillLines::meter.sql(), paying);
    // The lines are found through their unpaid rows.
    Sql::exec(db,
              Sql::text<"update {BillLines} set {BillLines.cashier} = ?, {BillLines.paidOn} = ?, {BillLines.state} = 4, "
                        "{BillLines.paid} = 1 where %1 and {BillLines.paid} = 0 and exists (select 1 from {Readings} d "
                        "where d.{Readings.meter} = {BillLines}.{BillLines.meter} "
                        "and d.{Readings.segment} = {BillLines}.{BillLines.segment} and d.{Readings.state} in (2, 3) "
                        "and d.{Readings.paid} = 0)",
                        BillLines, Readings>
                  .arg(lines.sql),
              Sql::binds(operatorName, today) + lines.binds);
    Sql::execExpect(db, unpaid,
                    Sql::text<"update {Readings} set {Readings.cashier} = ?, {Readings.paidOn} = ?, {Readings.payment} = ?, "
                              "{Readings.state} = 4, {Readings.paid} = 1 where %1 and %2",
                              Readings>
                        .arg(rows.sql, kUnpaidCharged()),
                    Sql::binds(operatorName, today, QStringLiteral("现金")) + rows.binds);
    // Each customer's bill off its balance and every copy of it: one
    // statement per table, the amounts by customer.
    QString byCustomer = QStringLiteral("case substr(%1, 1, %2)").arg(Readings::meter.sql()).arg(OrgCode::kCustomerWidth);
    QString byNumber = QStringLiteral("case %1").arg(Customers::number.sql());
    QVariantList amounts;
    for (const CustomerNumber& c : paying) {
        byCustomer += QStringLiteral(" when ? then cast(? as bigint)");
        byNumber += QStringLiteral(" when ? then cast(? as bigint)");
        amounts << Sql::binds(c, owed.value(c).bill);
    }
    byCustomer += QStringLiteral(" else 0 end");
    byNumber += QStringLiteral(" else 0 end");
    Sql::exec(db,
              Sql::text<"update {Readings} set {Readings.prepaid} = {Readings.prepaid} - (%1) where %2 "
                        "and {Readings.prepaid} <> 0",
                        Readings>
                  .arg(byCustomer, rows.sql),
              amounts + rows.binds);
    QVariantList numbers;
    for (const CustomerNumber& c : paying) numbers << c.text();
    Sql::execExpect(db, int(paying.size()),
                    Sql::text<"update {Customers} set {Customers.prepaid} = {Customers.prepaid} - (%1) "
                              "where {Customers.number} in (%2)",
                              Customers>
                        .arg(byNumber, marks(paying.size())),
                    amounts + numbers);
    return int(paying.size());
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
    COLUMN(bill, Decimal, "bill", Decimal)
    COLUMN(balance, Decimal, "balance", Decimal)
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
    // The customers whose balance may cover their bills; each batch reads
    // them again under lock before it pays anything.
    QList<Due> due;
    {
        using Sums = Sql::Row<Covered::customer, Covered::bill, Covered::balance, Covered::firstMeter, Covered::name>;
        for (const Sums& c : Sql::read<Sums>(
                 db,
                 Sql::text<"select substr({Readings.meter}, 1, %1) as {Covered.customer}, sum({Readings.charges}) as "
                           "{Covered.bill}, max({Readings.prepaid}) as {Covered.balance}, min({Readings.meter}) as "
                           "{Covered.firstMeter}, max({Readings.customerName}) as {Covered.name} from {Readings} where %2 "
                           "group by substr({Readings.meter}, 1, %1) order by 1",
                           Readings, Covered>
                     .arg(OrgCode::kCustomerWidth)
                     .arg(kUnpaidCharged())))
            if (c[Covered::balance] > c[Covered::bill])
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
            Transaction t(db);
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
        Transaction t(db);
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
