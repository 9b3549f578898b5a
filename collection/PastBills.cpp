#include "PastBills.h"
#include "OperationLog.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace PastBills {

namespace {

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

QString keyCondition() { return QStringLiteral("电表编号 = ? and 峰平谷 = ? and 营业期 = ?"); }

// The number a given-up meter or customer number became (empty: none kept).
std::optional<QString> movedTo(QSqlDatabase db, const QString& number)
{
    const auto r = Sql::record(db, QStringLiteral("select 新编号 from yh_yybh where 编号 = ?"), {number});
    if (!r) return std::nullopt;
    return r->value(QStringLiteral("新编号")).toString().trimmed();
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
        if (Sql::exists(db, QStringLiteral("select 1 from yh_jbxx_db where 电表编号 = ?%1").arg(lock), {meter})) break;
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
    const int lowered = Sql::exec(db, QStringLiteral("update yh_jbxx_db set 欠费 = 欠费 - ? where 电表编号 = ? and 欠费 <> 0"),
                                  {amount.toVariant(), meter});
    Sql::exec(db, QStringLiteral("update yh_dbdf set 累计欠费 = 累计欠费 - ? where 电表编号 = ?"),
              {amount.toVariant(), meter});
    return lowered > 0;
}

} // namespace

QString severalFoundMessage(int lines, const QString& name)
{
    return QStringLiteral("数据库中存在%1个%2请通过翻页按钮确定您要打印的用户!").arg(lines).arg(name);
}

Query findQuery(const PeriodTables& t, const QString& period, const Search& s, Lines which)
{
    const QString number = s.number.trimmed(), name = s.name.trimmed();
    if (number.isEmpty() && name.isEmpty()) return noLines(t);
    QString sql = QStringLiteral("select %1 from %2 where 营业期 = ? and ").arg(columnList(), t.bills);
    QVariantList binds{period};
    if (number.size() == OrgCode::kCustomerWidth) {
        // One customer: the meters under the whole number.
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), number);
        sql += c.sql;
        binds += c.binds;
    } else if (!number.isEmpty()) {
        const auto c = OrgCode::shortCustomerIs(Sql::quoted(QStringLiteral("电表编号")), number);
        sql += c.sql;
        binds += c.binds;
    } else {
        sql += QStringLiteral("用户名称 like ? escape '!'");
        binds << likePattern(name);
    }
    if (which == Lines::Collectable) {
        sql += QStringLiteral(" and 抄算标志 in (?, ?)");
        binds << kCalculated << kSettled;
    }
    // A time-of-use meter's lines in the order 平 峰 谷, whatever the collation.
    sql += QStringLiteral(" order by 电表编号, case 峰平谷 when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end");
    return {sql, binds};
}

Query noLines(const PeriodTables& t)
{
    const QString table = t.bills.isEmpty() ? History::currentTable(History::Kind::Bills) : t.bills;
    return {QStringLiteral("select %1 from %2 where 1 = 0").arg(columnList(), table), {}};
}

QList<QSqlRecord> findLines(QSqlDatabase db, const PeriodTables& t, const QString& period, const Search& s,
                            Lines which)
{
    const Query f = findQuery(t, period, s, which);
    QSqlQuery q = Sql::run(db, f.sql, f.binds);
    QList<QSqlRecord> out;
    while (q.next()) out << q.record();
    return out;
}

QSqlRecord lineOf(QSqlDatabase db, const PeriodTables& t, const QString& period, const QString& meter,
                  const QString& segment)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select %1 from %2 where %3").arg(columnList(), t.bills, keyCondition()),
                           {meter, segment, period});
    return q.next() ? q.record() : QSqlRecord();
}

QList<Collected> collect(QSqlDatabase db, const PeriodTables& t, const QString& period, const QList<ToCollect>& lines,
                         const Payment& p)
{
    if (t.current) throw SaveRefused(kCurrentPeriodRefused);
    QList<Collected> out;
    if (lines.isEmpty()) return out;
    Transaction tx(db);
    // The arrears of the current reading rows are written too: the month
    // stays as it is until this collection ends.
    PeriodGuard::hold(db, p.businessPeriod);
    const QString lock = Dialect::forUpdate(db);
    // The locks in the one order: the meters (as numbered now) and their
    // current reading rows, then the period's reading rows, then its lines;
    // the counter last, once every row is written. A counter invoice or a
    // prepayment of the same customer takes its rows in the same order, so
    // neither waits for the other in a circle.
    QStringList arrearsMeters;
    for (const ToCollect& c : lines) arrearsMeters << lockArrearsMeter(db, c.line.meter);
    for (const QString& meter : arrearsMeters)
        if (!meter.isEmpty())
            Sql::rows(db, QStringLiteral("select 累计欠费 from yh_dbdf where 电表编号 = ?%1").arg(lock), {meter});
    // Every reading row and line of each meter in the period, not only
    // those collected: the meter's late fee is decided from all of them, and
    // another workstation collecting other lines of the meter waits here.
    QStringList billedMeters;
    for (const ToCollect& c : lines)
        if (!billedMeters.contains(c.line.meter)) billedMeters << c.line.meter;
    for (const QString& table : {t.readings, t.bills})
        for (const QString& meter : billedMeters)
            Sql::rows(db, QStringLiteral("select 抄算标志 from %1 where 电表编号 = ? and 营业期 = ?%2").arg(table, lock),
                      {meter, period});
    QString rowColumns, lineColumns;
    for (const QString& c : Invoicing::kRowColumnsWritten) rowColumns += (rowColumns.isEmpty() ? "" : ", ") + c;
    for (const QString& c : Invoicing::kLineColumnsWritten) lineColumns += (lineColumns.isEmpty() ? "" : ", ") + c;
    struct Held {
        int state = 0;
        Decimal amount;
    };
    QList<Held> held;
    QList<ToCollect> now;
    QList<LineKey> keys;
    for (int i = 0; i < lines.size(); ++i) {
        const ToCollect& c = lines[i];
        const QVariantList key{c.line.meter, c.line.segment, period};
        const auto row = Sql::record(
            db, QStringLiteral("select %1 from %2 where %3%4").arg(rowColumns, t.readings, keyCondition(), lock), key);
        const auto line = Sql::record(
            db, QStringLiteral("select %1, 合计金额 from %2 where %3%4").arg(lineColumns, t.bills, keyCondition(), lock),
            key);
        if (!line) throw SaveRefused(QStringLiteral("电表%1的电费已不存在，未收费。").arg(c.line.meter));
        const int state = line->value(QStringLiteral("抄算标志")).toInt();
        const int booked = line->value(QStringLiteral("记账标志")).toInt();
        const Decimal amount = Decimal::fromStored(line->value(QStringLiteral("合计金额")));
        if (state != kSettled && (state != kCalculated || booked != 0))
            throw SaveRefused(QStringLiteral("电表%1的电费已经收取，本次未收费。").arg(c.line.meter));
        if (state != c.state || booked != c.booked) throw SaveRefused(kChangedSinceShown.arg(c.line.meter));
        held << Held{state, amount};
        now << ToCollect{c.line, Decimal(), amount, state, booked};
        keys << c.line;
        Collected done{c.line, 0, state != kSettled, {}, Decimal(), {}};
        done.issued.period = period;
        done.issued.meter = c.line.meter;
        done.issued.segment = c.line.segment;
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
        const QVariantList key{c.line.meter, c.line.segment, period};
        Collected& done = out[i];
        if (done.paid) {
            Sql::execExpect(db, 1,
                            QStringLiteral("update %1 set 记账标志 = 1, 收费员 = ?, 收费日期 = ?, 付款方式 = ?, 滞纳金 = ? "
                                           "where %2 and 抄算标志 = ? and 记账标志 = 0")
                                .arg(t.bills, keyCondition()),
                            QVariantList{p.operatorName, dayText(p.day), p.kind, done.lateFee.toVariant()} + key
                                + QVariantList{kCalculated});
            Sql::exec(db,
                      QStringLiteral("update %1 set 记账标志 = 1, 收费员 = ?, 收费日期 = ?, 付款方式 = ? where %2")
                          .arg(t.readings, keyCondition()),
                      QVariantList{p.operatorName, dayText(p.day), p.kind} + key);
            if (!arrearsMeters[i].isEmpty()) {
                done.issued.arrearsMeter = arrearsMeters[i];
                done.issued.arrears = held[i].amount;
                done.issued.recordLowered = lowerArrears(db, arrearsMeters[i], held[i].amount);
            }
        }
        Sql::exec(db,
                  QStringLiteral("update %1 set 抄算标志 = ?, 开票员 = ?, 开票日期 = ? where %2").arg(t.readings, keyCondition()),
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
                        QStringLiteral("update %1 set 抄算标志 = ?, 发票编号 = ? where %2 and 抄算标志 = ?")
                            .arg(t.bills, keyCondition()),
                        QVariantList{kInvoiced, done.issued.number, done.line.meter, done.line.segment, period,
                                     held[i].state});
        const auto recorded = Sql::record(
            db, QStringLiteral("select %1 from %2 where %3").arg(BillLine::columnList(), t.bills, keyCondition()),
            {done.line.meter, done.line.segment, period});
        if (recorded) done.recorded = BillLine::read(*recorded);
    }
    tx.commit();
    return out;
}

AmountsChanged::AmountsChanged(QList<ToCollect> now_, QList<int> changed_)
    : StaleData(kChangedSinceShown.arg(now_.value(changed_.value(0)).line.meter)), now(std::move(now_)),
      changed(std::move(changed_))
{
}

bool meterFeeKept(QSqlDatabase db, const PeriodTables& t, const QString& period, const QString& meter)
{
    return Sql::exists(
        db,
        QStringLiteral("select 1 from %1 where 电表编号 = ? and 营业期 = ? and 记账标志 <> 0 and 滞纳金 > 0").arg(t.bills),
        {meter, period});
}

QList<Decimal> lateFees(QSqlDatabase db, const PeriodTables& t, const QString& period, const QList<LineKey>& lines,
                        const LateFee::Parameters& p)
{
    QList<Decimal> out(lines.size());
    QStringList decided; // meters whose fee has found its line, or was kept before
    for (int i = 0; i < lines.size(); ++i) {
        const LineKey& k = lines[i];
        if (decided.contains(k.meter)) continue;
        const auto line = Sql::record(
            db, QStringLiteral("select 抄算标志, 记账标志 from %1 where %2").arg(t.bills, keyCondition()),
            {k.meter, k.segment, period});
        if (!line || line->value(QStringLiteral("记账标志")).toInt() != 0
            || line->value(QStringLiteral("抄算标志")).toInt() == kSettled)
            continue;
        decided << k.meter;
        if (meterFeeKept(db, t, period, k.meter)) continue;
        out[i] = LateFee::CalcLateFee(db, MeterNumber::fromStored(k.meter), Period::fromText(period), p, t.readings).round(2);
    }
    return out;
}

Decimal storedLateFee(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 滞纳金 from %1 where %2").arg(t.bills, keyCondition()),
                           {k.meter, k.segment, period});
    return q.next() ? Decimal::fromStored(q.value(QStringLiteral("滞纳金"))) : Decimal();
}

void storeLateFee(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k, Decimal fee)
{
    Sql::exec(db, QStringLiteral("update %1 set 滞纳金 = ? where %2").arg(t.bills, keyCondition()),
              {fee.toVariant(), k.meter, k.segment, period});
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
void compareShown(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k,
                  const ShownInvoice& shown)
{
    const auto now = Sql::record(
        db,
        QStringLiteral("select 发票编号, 合计金额, 抄算标志, 记账标志, 作废标志 from %1 where %2%3")
            .arg(t.bills, keyCondition(), Dialect::forUpdate(db)),
        {k.meter, k.segment, period});
    if (!now || now->value(QStringLiteral("发票编号")).toString().trimmed() != shown.number.trimmed()
        || Decimal::fromStored(now->value(QStringLiteral("合计金额"))) != shown.total
        || now->value(QStringLiteral("抄算标志")).toInt() != shown.state
        || now->value(QStringLiteral("记账标志")).toInt() != shown.booked
        || now->value(QStringLiteral("作废标志")).toInt() != shown.voided)
        throw SaveRefused(kChangedSinceQuery);
}
}

int voidInvoice(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k,
                const ShownInvoice& shown)
{
    Transaction tx(db);
    if (t.current) PeriodGuard::hold(db, period);
    compareShown(db, t, period, k, shown);
    const QString number = shown.number;
    if (shown.state != kInvoiced || shown.voided != 0 || number.trimmed().isEmpty()) throw SaveRefused(kNotVoidable);
    // The lines of this one invoice: the customer's lines of the period
    // under its number.
    const auto customer = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), OrgCode::customerOf(k.meter));
    const QString invoiceLines = QStringLiteral("%1 and 营业期 = ? and 发票编号 = ? and 抄算标志 = ? and 作废标志 = 0")
                                     .arg(customer.sql);
    const QVariantList binds = customer.binds + QVariantList{period, number, kInvoiced};
    const QString cols = columnList();
    // The copies show the invoice's lines as they stood before the void.
    const int copied = Sql::exec(
        db, QStringLiteral("insert into yh_zffp (%1) select %1 from %2 where %3").arg(cols, t.bills, invoiceLines), binds);
    Sql::execExpect(db, copied, QStringLiteral("update %1 set 作废标志 = 1 where %2").arg(t.bills, invoiceLines), binds,
                    kNotVoidable);
    OperationLog::record(db, QStringLiteral("作废发票：发票编号 %1 营业期 %2").arg(number, period));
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

Reprinted reprintInvoice(QSqlDatabase db, const PeriodTables& t, const QString& period, const LineKey& k,
                         const ShownInvoice& shown, const QString& typed, const QString& operatorName,
                         const QDate& day)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(typed).hasMatch()) throw SaveRefused(kNumberNotDigits);
    if (typed.size() > 18) throw SaveRefused(kNumberNotDigits);
    Reprinted out;
    // A number is kept in its plain form: "0101" and "101" are one number.
    out.number = QString::number(typed.toLongLong());
    Transaction tx(db);
    if (t.current) PeriodGuard::hold(db, period);
    const auto customer = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), OrgCode::customerOf(k.meter));
    // The customer's reading rows of the period before its lines, in the
    // order every writer takes them.
    Sql::rows(db,
              QStringLiteral("select 开票员 from %1 where %2 and 营业期 = ?%3").arg(t.readings, customer.sql, Dialect::forUpdate(db)),
              customer.binds + QVariantList{period});
    compareShown(db, t, period, k, shown);
    if (shown.state != kInvoiced || shown.voided != 1) throw SaveRefused(kNotVoided);
    out.oldNumber = shown.number;
    const QString invoiceLines = QStringLiteral("%1 and 营业期 = ? and 发票编号 = ? and 抄算标志 = ? and 作废标志 = 1")
                                     .arg(customer.sql);
    const QVariantList binds = customer.binds + QVariantList{period, out.oldNumber, kInvoiced};
    const QList<QSqlRecord> keys =
        Sql::records(db, QStringLiteral("select 电表编号, 峰平谷 from %1 where %2").arg(t.bills, invoiceLines), binds);
    for (const QSqlRecord& r : keys) {
        const LineKey line{r.value(QStringLiteral("电表编号")).toString(), r.value(QStringLiteral("峰平谷")).toString()};
        const auto row = Sql::record(db, QStringLiteral("select 开票员, 开票日期 from %1 where %2").arg(t.readings, keyCondition()),
                                     {line.meter, line.segment, period});
        out.lines << line;
        out.rowsBefore << (row ? QVariantList{row->value(0), row->value(1)} : QVariantList{});
    }
    Sql::execExpect(db, int(keys.size()),
                    QStringLiteral("update %1 set 发票编号 = ?, 作废标志 = 0 where %2").arg(t.bills, invoiceLines),
                    QVariantList{out.number} + binds, kNotVoided);
    for (const LineKey& line : out.lines)
        Sql::exec(db,
                  QStringLiteral("update %1 set 开票员 = ?, 开票日期 = ? where %2 and 抄算标志 = ?")
                      .arg(t.readings, keyCondition()),
                  {operatorName, dayText(day), line.meter, line.segment, period, kInvoiced});
    // The counter's lock last: one reprint or invoicing at a time checks and
    // keeps a number, so the number is held by these lines alone.
    Dialect::lockForNumbering(db, QStringLiteral("pjbh"));
    bool ok = false;
    const qint64 n = out.number.toLongLong(&ok);
    if (Documents::invoiceNumberHolders(db, out.number) != keys.size() || (ok && Documents::receiptNumberUsed(db, n)))
        throw SaveRefused(kNumberUsed);
    OperationLog::record(db, QStringLiteral("重打发票：发票编号 %1 改为 %2 营业期 %3").arg(out.oldNumber, out.number, period));
    tx.commit();
    return out;
}

void takeBackReprint(QSqlDatabase db, const PeriodTables& t, const QString& period, const Reprinted& r)
{
    if (r.lines.isEmpty()) return;
    Transaction tx(db);
    if (t.current) PeriodGuard::hold(db, period);
    const QString lock = Dialect::forUpdate(db);
    for (const LineKey& k : r.lines)
        Sql::rows(db, QStringLiteral("select 开票员 from %1 where %2%3").arg(t.readings, keyCondition(), lock),
                  {k.meter, k.segment, period});
    int renumbered = 0;
    for (const LineKey& k : r.lines) {
        const auto line = Sql::record(
            db, QStringLiteral("select 发票编号, 作废标志 from %1 where %2%3").arg(t.bills, keyCondition(), lock),
            {k.meter, k.segment, period});
        if (line && line->value(QStringLiteral("发票编号")).toString() == r.number
            && line->value(QStringLiteral("作废标志")).toInt() == 0)
            ++renumbered;
    }
    if (renumbered != r.lines.size()) throw SaveRefused(kChangedSinceQuery);
    for (int i = 0; i < r.lines.size(); ++i) {
        const LineKey& k = r.lines[i];
        Sql::execExpect(db, 1,
                        QStringLiteral("update %1 set 发票编号 = ?, 作废标志 = 1 where %2 and 发票编号 = ?").arg(t.bills, keyCondition()),
                        {r.oldNumber, k.meter, k.segment, period, r.number});
        if (r.rowsBefore.value(i).size() == 2)
            Sql::exec(db, QStringLiteral("update %1 set 开票员 = ?, 开票日期 = ? where %2").arg(t.readings, keyCondition()),
                      r.rowsBefore[i] + QVariantList{k.meter, k.segment, period});
    }
    OperationLog::record(db, QStringLiteral("重打发票没有打印出来，撤回：发票编号 %1 恢复为 %2 营业期 %3")
                                 .arg(r.number, r.oldNumber, period));
    tx.commit();
}

}
