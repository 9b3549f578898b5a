#include "InvoiceLogic.h"
#include "Decimal.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "PeriodGuard.h"
#include "Schema.h"
#include "Sql.h"
#include <QSqlQuery>
#include <QSqlRecord>

namespace Invoicing {

namespace {
const QString kDate = QStringLiteral("yyyy-MM-dd");
const QString kKey = QStringLiteral("营业期 = ? and 电表编号 = ? and 峰平谷 = ?");

// The columns whose change means the line was dealt with elsewhere.
const QStringList kFlags{QStringLiteral("抄算标志"), QStringLiteral("记账标志"), QStringLiteral("作废标志"),
                         QStringLiteral("发票编号")};

QString statesList(const QList<int>& states)
{
    QStringList s;
    for (int v : states) s << QString::number(v);
    return s.join(u',');
}

// A column of the line as the list shows it.
QString shownText(const QString& column, const QVariant& stored)
{
    if (stored.isNull()) return {};
    static const Schema::Table* lines = Schema::find(QStringLiteral("yh_dbfp"));
    const int c = lines ? lines->indexOf(column) : -1;
    if (c >= 0 && lines->columns[c].type == Schema::Type::Decimal) return Decimal::fromStored(stored).toString();
    return stored.toString();
}

// How the line read under lock differs from what the cashier was shown.
Outcome compare(const QSqlRecord& now, const ShownLine& shown)
{
    bool changed = false;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const int i = now.indexOf(it.key());
        if (i < 0) continue;
        if (shownText(it.key(), now.value(i)) == it.value()) continue;
        if (kFlags.contains(it.key())) return Outcome::Taken;
        changed = true;
    }
    return changed ? Outcome::Changed : Outcome::Invoiced;
}
}

BillTables billTablesOf(QSqlDatabase db, const QString& period)
{
    const QString current = Sql::rows(db, QStringLiteral("select 营业期 from zd_gds")).value(0).value(0).toString();
    const auto t = History::tablesOf(db, period, current);
    if (!t) return {};
    return {t->bills, t->readings};
}

namespace {
// The line and its reading row, read again under lock inside the caller's
// transaction, and what may be done with them.
struct Locked {
    Outcome outcome = Outcome::Taken;
    int state = 0;
};

Locked lockLine(QSqlDatabase db, const BillTables& t, const InvoiceRequest& r)
{
    const QString lines = Sql::quoted(t.lines);
    const QString rows = Sql::quoted(t.rows);
    const QVariantList keyBinds{r.period, r.meter, r.segment};
    // The reading row, then the line, read again under lock: what is written
    // and printed is what they hold now.
    const QList<QVariantList> rowNow = Sql::rows(
        db, QStringLiteral("select 抄算标志, 记账标志 from %1 where %2%3").arg(rows, kKey, Dialect::forUpdate(db)), keyBinds);
    if (rowNow.isEmpty()) return {};
    const int rowState = rowNow.first().value(0).toInt();
    const int rowPaid = rowNow.first().value(1).toInt();
    QSqlQuery lineNow =
        Sql::run(db, QStringLiteral("select * from %1 where %2%3").arg(lines, kKey, Dialect::forUpdate(db)), keyBinds);
    if (!lineNow.next()) return {};
    const QSqlRecord line = lineNow.record();
    Sql::close(lineNow);
    const int state = line.value(QStringLiteral("抄算标志")).toInt();
    // Line and row move together; one that stands elsewhere was dealt with
    // by another workstation.
    if (!r.states.contains(state) || rowState != state
        || rowPaid != line.value(QStringLiteral("记账标志")).toInt())
        return {};
    if (r.shown) {
        const Outcome seen = compare(line, *r.shown);
        if (seen != Outcome::Invoiced) return {seen, state};
    }
    return {Outcome::Invoiced, state};
}

// The payment (at the counter, unless settled from prepayment already) and
// the invoiced state of line and row, with the number `numberLast` gives
// after every other write of the invoice.
void markInvoiced(QSqlDatabase db, const BillTables& t, const InvoiceRequest& r, int state,
                  const std::function<QString()>& numberLast)
{
    const QString lines = Sql::quoted(t.lines);
    const QString rows = Sql::quoted(t.rows);
    const QVariantList keyBinds{r.period, r.meter, r.segment};
    const QString inStates = QStringLiteral(" and 抄算标志 in (%1)").arg(statesList(r.states));
    const QString today = r.today.toString(kDate);
    // A line settled from prepayment has been paid already.
    if (r.collection == Collection::AtCounter && state != 4) {
        Sql::execExpect(db, 1,
                        QStringLiteral("update %1 set 记账标志 = 1, 收费员 = ?, 收费日期 = ?, 付款方式 = ? where %2%3")
                            .arg(rows, kKey, inStates),
                        QVariantList{r.operatorName, today, r.paymentMeans} + keyBinds);
        Sql::execExpect(db, 1,
                        QStringLiteral("update %1 set 记账标志 = 1, 付款方式 = ?, 收费员 = ?, 收费日期 = ? where %2%3")
                            .arg(lines, kKey, inStates),
                        QVariantList{r.paymentMeans, r.operatorName, today} + keyBinds);
    }
    if (r.alsoWrite) r.alsoWrite(db, t);
    const QString number = numberLast();
    // A bill of the current period owes no late fee: a fee a query showed
    // for it is no debt and is not kept with the paid line.
    const QString noFee = t.lines == History::currentTable(History::Kind::Bills) ? QStringLiteral(", 滞纳金 = 0")
                                                                                 : QString();
    Sql::execExpect(db, 1,
                    QStringLiteral("update %1 set 抄算标志 = 3, 发票编号 = ?%4 where %2%3").arg(lines, kKey, inStates, noFee),
                    QVariantList{number} + keyBinds);
    Sql::execExpect(
        db, 1, QStringLiteral("update %1 set 抄算标志 = 3, 开票员 = ?, 开票日期 = ? where %2%3").arg(rows, kKey, inStates),
        QVariantList{r.operatorName, today} + keyBinds);
}
}

Invoice invoice(QSqlDatabase db, const InvoiceRequest& r)
{
    if (r.states.isEmpty()) return {};
    Transaction tx(db);
    PeriodGuard::hold(db, r.openedFor);
    const BillTables t = billTablesOf(db, r.period);
    if (t.isEmpty()) return {};
    const Locked locked = lockLine(db, t, r);
    if (locked.outcome != Outcome::Invoiced) return {locked.outcome, {}};
    // The number last: the counter row is held only for the writes of rows
    // this transaction has locked already.
    QString number;
    markInvoiced(db, t, r, locked.state, [&] {
        number = QString::number(Documents::NextDocumentNumber(db, Documents::Counter::Invoice));
        return number;
    });
    if (r.recorded) r.recorded(db, t);
    if (r.print && !r.print(number)) throw NotPrinted{};
    tx.commit();
    return {Outcome::Invoiced, number};
}

PrintRun::PrintRun(QSqlDatabase db, const QString& openedFor) : m_db(db), m_tx(std::make_unique<Transaction>(db))
{
    PeriodGuard::hold(db, openedFor);
}

PrintRun::~PrintRun() = default;

Outcome PrintRun::add(const InvoiceRequest& r)
{
    if (r.states.isEmpty()) return Outcome::Taken;
    const BillTables t = billTablesOf(m_db, r.period);
    if (t.isEmpty()) return Outcome::Taken;
    const Locked locked = lockLine(m_db, t, r);
    if (locked.outcome != Outcome::Invoiced) return locked.outcome;
    markInvoiced(m_db, t, r, locked.state, [] { return QString(); });
    m_added.append({t, r.period, r.meter, r.segment});
    return Outcome::Invoiced;
}

QStringList PrintRun::number()
{
    QStringList numbers;
    for (qint64 n : Documents::takeDocumentNumbers(m_db, Documents::Counter::Invoice, int(m_added.size())))
        numbers << QString::number(n);
    for (int i = 0; i < m_added.size(); ++i) {
        const Added& a = m_added[i];
        Sql::execExpect(m_db, 1,
                        QStringLiteral("update %1 set 发票编号 = ? where %2").arg(Sql::quoted(a.tables.lines), kKey),
                        {numbers[i], a.period, a.meter, a.segment});
    }
    return numbers;
}

void PrintRun::commit() { m_tx->commit(); }

std::optional<QString> invoiceLine(QSqlDatabase db, const InvoiceRequest& request)
{
    const Invoice i = invoice(db, request);
    if (i.outcome != Outcome::Invoiced) return std::nullopt;
    return i.number;
}

}
