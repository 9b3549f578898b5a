#include "PastBills.h"
#include "OperationLog.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "CollectionTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <numeric>

namespace PastBills {

namespace {

using schema::BillLines;
using schema::Meters;
using schema::Readings;
using schema::RetiredNumbers;

constexpr int kCalculated = 2, kInvoiced = 3, kSettled = 4;

QString columnList()
{
    QStringList quoted;
    for (const QString& c : History::columns(History::Kind::Bills)) quoted << Sql::quoted(c);
    return quoted.join(QStringLiteral(", "));
}

// "用户名称 like ?" for a name that begins with the typed text, the typed
// text's own wildcards taken literally.
QString likePattern(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_') out += u'!';
        out += c;
    }
    return out + u'%';
}

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A line, and a reading row, by meter, segment and period.
const QString& keyCondition()
{
    return Sql::text<"{BillLines.meter} = ? and {BillLines.segment} = ? and {BillLines.period} = ?", BillLines>;
}
const QString& rowKey()
{
    return Sql::text<"{Readings.meter} = ? and {Readings.segment} = ? and {Readings.period} = ?", Readings>;
}
// The values of either condition.
QVariantList keyBinds(const LineKey& k, const Period& period) { return Sql::binds(k.meter(), k.segment(), period); }

// The number a given-up meter or customer number became (empty: none kept).
std::optional<QString> movedTo(QSqlDatabase db, const QString& number)
{
    using Next = Sql::Row<RetiredNumbers::newNumber>;
    const auto r = Sql::readOne<Next>(
        db, Sql::text<"select {columns} from {RetiredNumbers} where {RetiredNumbers.number} = ?", RetiredNumbers, Next>,
        {number});
    if (!r) return std::nullopt;
    return (*r)[RetiredNumbers::newNumber].trimmed();
}

// The number a meter of a bill line carries now: a customer moved to
// another district since took new numbers, its meters the new customer
// number with their own digits, once or several times over. Empty when the
// number was given up without a successor.
QString presentMeterNumber(QSqlDatabase db, const QString& billed)
{
    QString meter = billed.trimmed();
    // Each move gives a number never given before, so the chain is short and
    // never returns; the bound only guards against damaged rows.
    for (int step = 0; step < 16 && !meter.isEmpty(); ++step) {
        if (const auto next = movedTo(db, meter)) {
            meter = *next;
            continue;
        }
        const QString customer = OrgCode::customerOf(meter);
        const auto moved = movedTo(db, customer);
        if (!moved || customer.size() != OrgCode::kCustomerWidth) break;
        meter = moved->isEmpty() ? QString() : *moved + OrgCode::ownDigits(meter, OrgCode::kCustomerWidth);
    }
    return meter;
}

// The meter a collected bill's arrears stand on as it is numbered now,
// its record locked (empty when the number was given up). A move committed
// on another workstation while this one looked the number up is followed
// once more.
QString lockArrearsMeter(QSqlDatabase db, const QString& billedMeter)
{
    const QString lock = Dialect::forUpdate(db);
    QString meter = presentMeterNumber(db, billedMeter);
    for (int attempt = 0; attempt < 3 && !meter.isEmpty(); ++attempt) {
        if (Sql::exists(db, Sql::text<"select 1 from {Meters} where {Meters.number} = ?%1", Meters>.arg(lock), {meter})) break;
        const QString again = presentMeterNumber(db, billedMeter);
        if (again == meter) break;
        meter = again;
    }
    return meter;
}

// Lowers the arrears of the meter by a collected bill: its record's 欠费
// (while not 0) and the current reading rows' 累计欠费. Whether the record
// was lowered.
bool lowerArrears(QSqlDatabase db, const QString& meter, Decimal amount)
{
    const int lowered = Sql::exec(db,
                                  Sql::text<"update {Meters} set {Meters.arrears} = {Meters.arrears} - ? "
                                            "where {Meters.number} = ? and {Meters.arrears} <> 0",
                                            Meters>,
                                  {amount.toVariant(), meter});
    Sql::exec(db,
              Sql::text<"update {Readings} set {Readings.arrears} = {Readings.arrears} - ? where {Readings.meter} = ?", Readings>,
              {amount.toVariant(), meter});
    return lowered > 0;
}

} // namespace

QString severalFoundMessage(int lines, const QString& name)
{
    return QStringLiteral("数据库中存在%1个%2请通过翻页按钮确定您要打印的用户!").arg(lines).arg(name);
}

const QString& inPeriod() { return Sql::text<"{BillLines.period} = ?", BillLines>; }

Query findQuery(const PeriodTables& t, const Period& period, const Search& s, Lines which)
{
    const QString number = s.number.trimmed(), name = s.name.trimmed();
    if (number.isEmpty() && name.isEmpty()) return noLines(t);
    QString whose, collectable;
    QVariantList binds{period.text()};
    if (number.size() == OrgCode::kCustomerWidth) {
        // One customer: the meters under the whole number.
        const auto c = OrgCode::startsWith(BillLines::meter.sql(), number);
        whose = c.sql;
        binds += c.binds;
    } else if (!number.isEmpty()) {
        const auto c = OrgCode::shortCustomerIs(BillLines::meter.sql(), number);
        whose = c.sql;
        binds += c.binds;
    } else {
        whose = Sql::text<"{BillLines.customerName} like ? escape '!'", BillLines>;
        binds << likePattern(name);
    }
    if (which == Lines::Collectable) {
        // A bill invoiced for door-to-door collection and still unpaid at the
        // month's close is arrears like a calculated one.
        collectable = Sql::text<" and ({BillLines.state} in (?, ?) or ({BillLines.state} = ? and {BillLines.paid} = 0 "
                                "and {BillLines.voided} = 0))",
                                BillLines>;
        binds << kCalculated << kSettled << kInvoiced;
    }
    // A time-of-use meter's lines in the order 平 峰 谷, whatever the collation.
    return {Sql::text<"select %1 from %2 where {BillLines.period} = ? and %3%4 order by {BillLines.meter}, "
                      "case {BillLines.segment} when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end",
                      BillLines>
                .arg(columnList(), t.bills, whose, collectable),
            binds};
}

Query noLines(const PeriodTables& t)
{
    const QString table = t.bills.isEmpty() ? History::currentTable(History::Kind::Bills) : t.bills;
    return {Sql::text<"select %1 from %2 where 1 = 0">.arg(columnList(), table), {}};
}

QList<QSqlRecord> findLines(QSqlDatabase db, const PeriodTables& t, const Period& period, const Search& s,
                            Lines which)
{
    const Query f = findQuery(t, period, s, which);
    QSqlQuery q = Sql::run(db, f.sql, f.binds);
    QList<QSqlRecord> out;
    while (q.next()) out << q.record();
    return out;
}

QSqlRecord lineOf(QSqlDatabase db, const PeriodTables& t, const Period& period, const MeterSegment& line)
{
    QSqlQuery q = Sql::run(db, Sql::text<"select %1 from %2 where %3">.arg(columnList(), t.bills, keyCondition()),
                           keyBinds(line, period));
    return q.next() ? q.record() : QSqlRecord();
}

QList<Collected> collect(QSqlDatabase db, const PeriodTables& t, const Period& period, const QList<ToCollect>& lines,
                         const Payment& p)
{
    if (t.current) throw SaveRefused(kCurrentPeriodRefused);
    QList<Collected> out;
    if (lines.isEmpty()) return out;
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    // The arrears of the current reading rows are written too: the month
    // stays as it is until this collection ends.
    PeriodGuard::hold(db, p.businessPeriod);
    const QString lock = Dialect::forUpdate(db);
    // The locks in the one order: the meters (as numbered now) and their
    // current reading rows, then the period's reading rows, then its lines;
    // the counter last, once every row is written. A counter invoice or a
    // prepayment of the same customer takes its rows in the same order, so
    // neither waits for the other in a circle.
    // Each level in number order, a meter's rows by segment.
    QList<int> byMeter(lines.size());
    std::iota(byMeter.begin(), byMeter.end(), 0);
    std::stable_sort(byMeter.begin(), byMeter.end(),
                     [&](int a, int b) { return lines[a].line.meter() < lines[b].line.meter(); });
    QStringList arrearsMeters(lines.size());
    for (int i : byMeter) arrearsMeters[i] = lockArrearsMeter(db, lines[i].line.meter().text());
    QStringList heldMeters;
    for (const QString& meter : arrearsMeters)
        if (!meter.isEmpty() && !heldMeters.contains(meter)) heldMeters << meter;
    heldMeters.sort();
    for (const QString& meter : heldMeters)
        Sql::lock(db,
                  Sql::text<"select {Readings.arrears} from {Readings} where {Readings.meter} = ? "
                            "order by {Readings.segment}%1",
                            Readings>
                      .arg(lock),
                  {meter});
    // Every reading row and line of each meter in the period, not only
    // those collected: the meter's late fee is decided from all of them, and
    // another workstation collecting other lines of the meter waits here.
    QList<MeterNumber> billedMeters;
    for (const ToCollect& c : lines)
        if (!billedMeters.contains(c.line.meter())) billedMeters << c.line.meter();
    std::sort(billedMeters.begin(), billedMeters.end());
    for (const MeterNumber& meter : billedMeters)
        Sql::lock(db,
                  Sql::text<"select {Readings.state} from %1 where {Readings.meter} = ? and {Readings.period} = ? "
                            "order by {Readings.segment}%2",
                            Readings>
                      .arg(t.readings, lock),
                  Sql::binds(meter, period));
    for (const MeterNumber& meter : billedMeters)
        Sql::lock(db,
                  Sql::text<"select {BillLines.state} from %1 where {BillLines.meter} = ? and {BillLines.period} = ? "
                            "order by {BillLines.segment}%2",
                            BillLines>
                      .arg(t.bills, lock),
                  Sql::binds(meter, period));
    QString rowColumns, lineColumns;
    for (const QString& c : Invoicing::kRowColumnsWritten) rowColumns += (rowColumns.isEmpty() ? "" : ", ") + Sql::quoted(c);
    for (const QString& c : Invoicing::kLineColumnsWritten) lineColumns += (lineColumns.isEmpty() ? "" : ", ") + Sql::quoted(c);
    struct Held {
        int state = 0;
        Decimal amount;
    };
    QList<Held> held;
    QList<ToCollect> now;
    QList<LineKey> keys;
    for (int i = 0; i < lines.size(); ++i) {
        const ToCollect& c = lines[i];
        const QVariantList key = keyBinds(c.line, period);
        const auto row = Sql::record(
            db, Sql::text<"select %1 from %2 where %3%4">.arg(rowColumns, t.readings, rowKey(), lock), key);
        const auto line = Sql::record(
            db, Sql::text<"select %1, {BillLines.total}, {BillLines.voided} from %2 where %3%4", BillLines>.arg(
                    lineColumns, t.bills, keyCondition(), lock),
            key);
        if (!line) throw SaveRefused(QStringLiteral("电表%1的电费已不存在，未收费。").arg(c.line.meter().caption()));
        const int state = Sql::get(*line, BillLines::state);
        const int booked = Sql::get(*line, BillLines::paid);
        const Decimal amount = Sql::get(*line, BillLines::total);
        const bool voided = Sql::get(*line, BillLines::voided) != 0;
        const bool doorToDoor = state == kInvoiced && booked == 0 && !voided;
        if (state != kSettled && !doorToDoor && (state != kCalculated || booked != 0)) {
            const QString meter = c.line.meter().caption();
            if (booked != 0) throw SaveRefused(kPaidSinceShown.arg(meter));
            if (state == kInvoiced && voided) throw SaveRefused(kVoidedSinceShown.arg(meter));
            throw SaveRefused(kChangedSinceShown.arg(meter));
        }
        if (state != c.state || booked != c.booked) throw SaveRefused(kChangedSinceShown.arg(c.line.meter().caption()));
        held << Held{state, amount};
        now << ToCollect{c.line, Decimal(), amount, state, booked};
        keys << c.line;
        Collected done{c.line, 0, state != kSettled, {}, Decimal(), {}};
        done.issued.period = period;
        done.issued.meter = c.line.meter();
        done.issued.segment = c.line.segment();
        for (const QString& col : Invoicing::kLineColumnsWritten) done.issued.lineBefore << line->value(col);
        if (row)
            for (const QString& col : Invoicing::kRowColumnsWritten) done.issued.rowBefore << row->value(col);
        out << done;
    }
    // The late fees as they stand under the lock, counted to this
    // transaction's day; the collection goes only with the amounts shown.
    const QList<Decimal> fees = lateFees(db, t, period, keys, p.fee);
    QList<int> changed;
    for (int i = 0; i < lines.size(); ++i) {
        now[i].lateFee = fees[i];
        out[i].lateFee = fees[i];
        if (now[i].lateFee != lines[i].lateFee || now[i].total != lines[i].total) changed << i;
    }
    if (!changed.isEmpty()) throw AmountsChanged(now, changed);
    for (int i = 0; i < lines.size(); ++i) {
        const ToCollect& c = lines[i];
        const QVariantList key = keyBinds(c.line, period);
        Collected& done = out[i];
        if (held[i].state == kInvoiced) {
            // The door-to-door invoice the collector held goes with a voided
            // copy of the line as it stood: its number stays accounted for,
            // and no reprint takes it, once the line carries the new one.
            Sql::execExpect(db, 1,
                            Sql::text<"insert into {VoidedLines} (%1) select %1 from %2 where %3", schema::VoidedLines>.arg(
                                columnList(), t.bills, keyCondition()),
                            key);
        }
        if (done.paid) {
            Sql::execExpect(db, 1,
                            Sql::text<"update %1 set {BillLines.paid} = 1, {BillLines.cashier} = ?, {BillLines.paidOn} = ?, "
                                      "{BillLines.payment} = ?, {BillLines.lateFee} = ? "
                                      "where %2 and {BillLines.state} = ? and {BillLines.paid} = 0",
                                      BillLines>
                                .arg(t.bills, keyCondition()),
                            QVariantList{p.operatorName, dayText(p.day), p.kind, done.lateFee.toVariant()} + key
                                + QVariantList{held[i].state});
            Sql::exec(db,
                      Sql::text<"update %1 set {Readings.paid} = 1, {Readings.cashier} = ?, {Readings.paidOn} = ?, "
                                "{Readings.payment} = ? where %2",
                                Readings>
                          .arg(t.readings, rowKey()),
                      QVariantList{p.operatorName, dayText(p.day), p.kind} + key);
            if (!arrearsMeters[i].isEmpty()) {
                done.issued.arrearsMeter = MeterNumber::fromStored(arrearsMeters[i]);
                done.issued.arrears = held[i].amount;
                done.issued.recordLowered = lowerArrears(db, arrearsMeters[i], held[i].amount);
            }
        }
        Sql::exec(db,
                  Sql::text<"update %1 set {Readings.state} = ?, {Readings.invoicedBy} = ?, {Readings.invoicedOn} = ? "
                            "where %2",
                            Readings>
                      .arg(t.readings, rowKey()),
                  QVariantList{kInvoiced, p.operatorName, dayText(p.day)} + key);
    }
    // The numbers last, all at once: the counter row is held only for the
    // writes of lines this transaction holds already.
    const QList<qint64> numbers = Documents::takeDocumentNumbers(db, Documents::Counter::Invoice, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        Collected& done = out[i];
        done.invoice = numbers[i];
        done.issued.number = QString::number(numbers[i]);
        Sql::execExpect(db, 1,
                        Sql::text<"update %1 set {BillLines.state} = ?, {BillLines.invoice} = ? where %2 "
                                  "and {BillLines.state} = ?",
                                  BillLines>
                            .arg(t.bills, keyCondition()),
                        QVariantList{kInvoiced, done.issued.number} + keyBinds(done.line, period)
                            + QVariantList{held[i].state});
        const auto recorded = Sql::record(
            db, Sql::text<"select %1 from %2 where %3">.arg(BillLine::columnList(), t.bills, keyCondition()),
            keyBinds(done.line, period));
        if (recorded) done.recorded = BillLine::read(*recorded);
    }
    tx.commit();
    return out;
}

AmountsChanged::AmountsChanged(QList<ToCollect> now_, QList<int> changed_)
    : StaleData(kChangedSinceShown.arg(now_.value(changed_.value(0)).line.meter().caption())), now(std::move(now_)),
      changed(std::move(changed_))
{
}

bool meterFeeKept(QSqlDatabase db, const PeriodTables& t, const Period& period, const MeterNumber& meter)
{
    return Sql::exists(
        db,
        Sql::text<"select 1 from %1 where {BillLines.meter} = ? and {BillLines.period} = ? and {BillLines.paid} <> 0 "
                  "and {BillLines.lateFee} > 0",
                  BillLines>
            .arg(t.bills),
        Sql::binds(meter, period));
}

QList<Decimal> lateFees(QSqlDatabase db, const PeriodTables& t, const Period& period, const QList<LineKey>& lines,
                        const LateFee::Parameters& p)
{
    QList<Decimal> out(lines.size());
    QList<MeterNumber> decided; // meters whose fee has found its line, or was kept before
    for (int i = 0; i < lines.size(); ++i) {
        const LineKey& k = lines[i];
        if (decided.contains(k.meter())) continue;
        using Marks = Sql::Row<BillLines::state, BillLines::paid>;
        const auto line = Sql::readOne<Marks>(
            db, Sql::text<"select {columns} from %1 where %2", BillLines, Marks>.arg(t.bills, keyCondition()),
            keyBinds(k, period));
        if (!line || (*line)[BillLines::paid] != 0 || (*line)[BillLines::state] == kSettled) continue;
        decided << k.meter();
        if (meterFeeKept(db, t, period, k.meter())) continue;
        out[i] = LateFee::CalcLateFee(db, k.meter(), period, p, t.readings).round(2);
    }
    return out;
}

Decimal storedLateFee(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k)
{
    using Fee = Sql::Row<BillLines::lateFee>;
    const auto fee = Sql::readOne<Fee>(
        db, Sql::text<"select {columns} from %1 where %2", BillLines, Fee>.arg(t.bills, keyCondition()),
        keyBinds(k, period));
    return fee ? (*fee)[BillLines::lateFee] : Decimal();
}

void storeLateFee(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k, Decimal fee)
{
    Sql::exec(db, Sql::text<"update %1 set {BillLines.lateFee} = ? where %2", BillLines>.arg(t.bills, keyCondition()),
              QVariantList{fee.toVariant()} + keyBinds(k, period));
}

QString stamp(int state, int booked)
{
    switch (state) {
    case kSettled: return QStringLiteral("已冲账");
    case kInvoiced: return booked != 0 ? QStringLiteral("已开票") : QStringLiteral("票已开电费未收");
    case kCalculated: return QStringLiteral("未开票");
    default: return {};
    }
}

namespace {
// The shown line read again under lock; refused unless it still reads as shown.
void compareShown(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k,
                  const ShownInvoice& shown)
{
    using Now = Sql::Row<BillLines::invoice, BillLines::total, BillLines::state, BillLines::paid, BillLines::voided>;
    const auto now = Sql::readOne<Now>(
        db, Sql::text<"select {columns} from %1 where %2%3", BillLines, Now>.arg(t.bills, keyCondition(), Dialect::forUpdate(db)),
        keyBinds(k, period));
    if (!now || (*now)[BillLines::invoice].trimmed() != shown.number.trimmed() || (*now)[BillLines::total] != shown.total
        || (*now)[BillLines::state] != shown.state || (*now)[BillLines::paid] != shown.booked
        || (*now)[BillLines::voided] != shown.voided)
        throw SaveRefused(kChangedSinceQuery);
}
}

int voidInvoice(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k,
                const ShownInvoice& shown)
{
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    if (t.current) PeriodGuard::hold(db, period);
    compareShown(db, t, period, k, shown);
    const QString number = shown.number;
    if (shown.state != kInvoiced || shown.voided != 0 || number.trimmed().isEmpty()) throw SaveRefused(kNotVoidable);
    // The lines of this one invoice: the customer's lines of the period
    // under its number.
    const auto customer = OrgCode::startsWith(BillLines::meter.sql(), k.meter().customer().text());
    const QString invoiceLines = Sql::text<"%1 and {BillLines.period} = ? and {BillLines.invoice} = ? and {BillLines.state} = ? "
                                           "and {BillLines.voided} = 0",
                                           BillLines>
                                     .arg(customer.sql);
    const QVariantList binds = customer.binds + QVariantList{period.text(), number, kInvoiced};
    const QString cols = columnList();
    // The copies show the invoice's lines as they stood before the void.
    const int copied = Sql::exec(
        db, Sql::text<"insert into {VoidedLines} (%1) select %1 from %2 where %3", schema::VoidedLines>.arg(cols, t.bills, invoiceLines),
        binds);
    Sql::execExpect(db, copied, Sql::text<"update %1 set {BillLines.voided} = 1 where %2", BillLines>.arg(t.bills, invoiceLines),
                    binds, kNotVoidable);
    OperationLog::record(db, QStringLiteral("作废发票：发票编号 %1 营业期 %2").arg(number, period.text()));
    tx.commit();
    return copied;
}

bool invoiceNumberUsed(QSqlDatabase db, const QString& number)
{
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    return Documents::invoiceNumberHolders(db, number) > 0 || (ok && Documents::receiptNumberUsed(db, n));
}

void checkReprintNumber(QSqlDatabase db, const QString& typed)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(typed).hasMatch() || typed.size() > 18) throw SaveRefused(kNumberNotDigits);
    if (invoiceNumberUsed(db, QString::number(typed.toLongLong()))) throw SaveRefused(kNumberUsed);
}

Reprinted reprintInvoice(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k,
                         const ShownInvoice& shown, const QString& typed, const QString& operatorName,
                         const QDate& day)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(typed).hasMatch()) throw SaveRefused(kNumberNotDigits);
    if (typed.size() > 18) throw SaveRefused(kNumberNotDigits);
    Reprinted out;
    // A number is kept in its plain form: "0101" and "101" are one number.
    out.number = QString::number(typed.toLongLong());
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    if (t.current) PeriodGuard::hold(db, period);
    const auto rows = OrgCode::startsWith(Readings::meter.sql(), k.meter().customer().text());
    const auto customer = OrgCode::startsWith(BillLines::meter.sql(), k.meter().customer().text());
    // The customer's reading rows of the period before its lines, in the
    // order every writer takes them.
    Sql::lock(db,
              Sql::text<"select {Readings.invoicedBy} from %1 where %2 and {Readings.period} = ? "
                        "order by {Readings.meter}, {Readings.segment}%3",
                        Readings>
                  .arg(t.readings, rows.sql, Dialect::forUpdate(db)),
              rows.binds + QVariantList{period.text()});
    compareShown(db, t, period, k, shown);
    if (shown.state != kInvoiced || shown.voided != 1) throw SaveRefused(kNotVoided);
    out.oldNumber = shown.number;
    const QString invoiceLines = Sql::text<"%1 and {BillLines.period} = ? and {BillLines.invoice} = ? and {BillLines.state} = ? "
                                           "and {BillLines.voided} = 1",
                                           BillLines>
                                     .arg(customer.sql);
    const QVariantList binds = customer.binds + QVariantList{period.text(), out.oldNumber, kInvoiced};
    using Key = Sql::Row<BillLines::meter, BillLines::segment>;
    // The invoice's lines, under their locks in key order: the update below
    // writes every one of them.
    const QList<Key> keys = Sql::read<Key>(
        db,
        Sql::text<"select {columns} from %1 where %2 order by {BillLines.meter}, {BillLines.segment}%3", BillLines, Key>.arg(
            t.bills, invoiceLines, Dialect::forUpdate(db)),
        binds);
    using Invoiced = Sql::Row<Readings::invoicedBy, Readings::invoicedOn>;
    for (const Key& r : keys) {
        const LineKey line(r[BillLines::meter], r[BillLines::segment]);
        const auto row = Sql::readOne<Invoiced>(
            db, Sql::text<"select {columns} from %1 where %2", Readings, Invoiced>.arg(t.readings, rowKey()),
            keyBinds(line, period));
        out.lines << line;
        out.rowsBefore << (row ? row->values() : QVariantList{});
    }
    Sql::execExpect(db, int(keys.size()),
                    Sql::text<"update %1 set {BillLines.invoice} = ?, {BillLines.voided} = 0 where %2", BillLines>.arg(
                        t.bills, invoiceLines),
                    QVariantList{out.number} + binds, kNotVoided);
    for (const LineKey& line : out.lines)
        Sql::exec(db,
                  Sql::text<"update %1 set {Readings.invoicedBy} = ?, {Readings.invoicedOn} = ? where %2 "
                            "and {Readings.state} = ?",
                            Readings>
                      .arg(t.readings, rowKey()),
                  QVariantList{operatorName, dayText(day)} + keyBinds(line, period) + QVariantList{kInvoiced});
    // The counter's lock last: one reprint or invoicing at a time checks and
    // keeps a number, so the number is held by these lines alone.
    Dialect::lockForNumbering(db, schema::DocumentCounters::table());
    bool ok = false;
    const qint64 n = out.number.toLongLong(&ok);
    if (Documents::invoiceNumberHolders(db, out.number) != keys.size() || (ok && Documents::receiptNumberUsed(db, n)))
        throw SaveRefused(kNumberUsed);
    OperationLog::record(db, QStringLiteral("重打发票：发票编号 %1 改为 %2 营业期 %3").arg(out.oldNumber, out.number, period.text()));
    tx.commit();
    return out;
}

void takeBackReprint(QSqlDatabase db, const PeriodTables& t, const Period& period, const Reprinted& r)
{
    if (r.lines.isEmpty()) return;
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    if (t.current) PeriodGuard::hold(db, period);
    const QString lock = Dialect::forUpdate(db);
    for (const LineKey& k : r.lines)
        Sql::lock(db, Sql::text<"select {Readings.invoicedBy} from %1 where %2%3", Readings>.arg(t.readings, rowKey(), lock),
                  keyBinds(k, period));
    int renumbered = 0;
    for (const LineKey& k : r.lines) {
        using Marks = Sql::Row<BillLines::invoice, BillLines::voided>;
        const auto line = Sql::readOne<Marks>(
            db, Sql::text<"select {columns} from %1 where %2%3", BillLines, Marks>.arg(t.bills, keyCondition(), lock),
            keyBinds(k, period));
        if (line && (*line)[BillLines::invoice] == r.number && (*line)[BillLines::voided] == 0) ++renumbered;
    }
    if (renumbered != r.lines.size()) throw SaveRefused(kChangedSinceQuery);
    for (int i = 0; i < r.lines.size(); ++i) {
        const LineKey& k = r.lines[i];
        Sql::execExpect(db, 1,
                        Sql::text<"update %1 set {BillLines.invoice} = ?, {BillLines.voided} = 1 where %2 "
                                  "and {BillLines.invoice} = ?",
                                  BillLines>
                            .arg(t.bills, keyCondition()),
                        QVariantList{r.oldNumber} + keyBinds(k, period) + QVariantList{r.number});
        if (r.rowsBefore.value(i).size() == 2)
            Sql::exec(db,
                      Sql::text<"update %1 set {Readings.invoicedBy} = ?, {Readings.invoicedOn} = ? where %2", Readings>.arg(
                          t.readings, rowKey()),
                      r.rowsBefore[i] + keyBinds(k, period));
    }
    OperationLog::record(db, QStringLiteral("重打发票没有打印出来，撤回：发票编号 %1 恢复为 %2 营业期 %3")
                                 .arg(r.number, r.oldNumber, period.text()));
    tx.commit();
}

}
