#include "InvoiceLogic.h"
#include "Decimal.h"
#include "Recordset.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "OperationLog.h"
#include "OrgCode.h"
#include "CustomerNumbers.h"
#include "PeriodGuard.h"
#include "CollectionTables.h"
#include "RecordsTables.h"
#include "Schema.h"
#include "Statements.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <tuple>
#include <optional>
#include <utility>

namespace Invoicing {

namespace {
using schema::BillLines;
using schema::Meters;
using schema::Readings;
const QString kDate = QStringLiteral("yyyy-MM-dd");
// A line, and a reading row, by its key.
const QString& kKey()
{
    return Sql::text<"{BillLines.period} = ? and {BillLines.meter} = ? and {BillLines.segment} = ?", BillLines>;
}
const QString& kRowKey()
{
    return Sql::text<"{Readings.period} = ? and {Readings.meter} = ? and {Readings.segment} = ?", Readings>;
}

// The columns whose change means the line was dealt with elsewhere.
const QStringList kFlags{BillLines::state.name(), BillLines::paid.name(), BillLines::voided.name(),
                         BillLines::invoice.name()};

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
    static const Schema::Table* lines = Schema::find(BillLines::table());
    const int c = lines ? lines->indexOf(column) : -1;
    if (c >= 0 && lines->columns[c].type == Schema::Type::Decimal) return Decimal::fromStored(stored).toString();
    return stored.toString();
}

// The value of `column` in a line read under lock, nothing when the line's
// table has no such column.
std::optional<QVariant> columnOf(const QSqlRecord& line, const QString& column)
{
    const int i = line.indexOf(column);
    if (i < 0) return std::nullopt;
    return line.value(i);
}
std::optional<QVariant> columnOf(const Sql::RowRecords& line, const QString& column)
{
    if (!line.has(column)) return std::nullopt;
    return line.value(column);
}

// How the line read under lock differs from what the cashier was shown.
template <class Line> Outcome compare(const Line& now, const ShownLine& shown)
{
    bool changed = false;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const std::optional<QVariant> v = columnOf(now, it.key());
        if (!v) continue;
        if (shownText(it.key(), *v) == it.value()) continue;
        if (kFlags.contains(it.key())) return Outcome::Taken;
        changed = true;
    }
    return changed ? Outcome::Changed : Outcome::Invoiced;
}
}

BillTables billTablesOf(QSqlDatabase db, const Period& period, const Period& businessPeriod)
{
    const auto t = History::tablesOf(db, period, businessPeriod);
    if (!t) return {};
    return {t->bills, t->readings};
}

BillTables billTablesOf(QSqlDatabase db, const Period& period)
{
    return billTablesOf(db, period, PeriodGuard::current(db));
}

namespace {
const QStringList kKeyColumns{BillLines::period.name(), BillLines::meter.name(), BillLines::segment.name()};
// The reading row's columns, read with the line under other names.
const QString kRowPrefix = QStringLiteral("row_");
const QString kRowState = kRowPrefix + Readings::state.name();
const QString kRowPaid = kRowPrefix + Readings::paid.name();
// The names of the schema's yearly bill tables, read with the line.
const QString kTableNames = QStringLiteral("table_names");
const QString kOrder = QStringLiteral("key_order");

// The line and its reading row, read again under lock inside the caller's
// transaction, and what may be done with them.
struct Locked {
    Outcome outcome = Outcome::Taken;
    int state = 0;
};

// The line joined with its reading row (aliases l and r), the row's
// columns an invoice writes under their kRowPrefix names, `more` columns
// after them; `rest` (the caller's where, order and lock) finishes it.
QString lineWithRow(const BillTables& t, const QString& rest, const QString& more = {})
{
    QString rowColumns;
    for (const QString& c : kRowColumnsWritten)
        rowColumns += QStringLiteral(", r.%1 as %2").arg(Sql::quoted(c), Sql::quoted(kRowPrefix + c));
    return Sql::text<"select l.*%3%4 from %1 l join %2 r on r.{Readings.period} = l.{BillLines.period} "
                     "and r.{Readings.meter} = l.{BillLines.meter} and r.{Readings.segment} = l.{BillLines.segment}%5",
                     BillLines, Readings>
        .arg(Sql::quoted(t.lines), Sql::quoted(t.rows), rowColumns, more, rest);
}

// What an invoice of the line read under lock will change, as it stands.
template <class Line> Issued before(const Line& line, const InvoiceRequest& r)
{
    Issued i;
    i.period = r.period;
    i.meter = r.meter;
    i.segment = r.segment;
    for (const QString& c : kLineColumnsWritten) i.lineBefore << line.value(c);
    for (const QString& c : kRowColumnsWritten) i.rowBefore << line.value(kRowPrefix + c);
    return i;
}

// Line and row move together; one that stands elsewhere was dealt with by
// another workstation. Then the line is compared with what was shown.
template <class Line> Locked judge(const Line& line, const InvoiceRequest& r)
{
    const int state = line.value(BillLines::state.name()).toInt();
    if (!r.states.contains(state) || line.value(kRowState).toInt() != state
        || line.value(kRowPaid).toInt() != line.value(BillLines::paid.name()).toInt())
        return {};
    if (r.shown) {
        const Outcome seen = compare(line, *r.shown);
        if (seen != Outcome::Invoiced) return {seen, state};
    }
    return {Outcome::Invoiced, state};
}

// The payment at the counter: the columns set on line and row alike. With
// `unlessSettled` each column keeps its value on a line settled from
// prepayment (state 4), which has been paid already.
// The columns are those of the line or the row, `Table`.
template <class Table> QString paidSet(const InvoiceRequest& r, QVariantList& binds, bool unlessSettled)
{
    QStringList set;
    const QString kept = QStringLiteral("%1 = case when %3 = 4 then %1 else %2 end");
    set << (unlessSettled ? kept.arg(Table::paid.sql(), QStringLiteral("1"), Table::state.sql())
                          : Table::paid.sql() + QStringLiteral(" = 1"));
    const std::pair<QString, QVariant> paid[] = {{Table::cashier.sql(), r.operatorName},
                                                 {Table::paidOn.sql(), r.today.toString(kDate)},
                                                 {Table::payment.sql(), r.paymentMeans}};
    for (const auto& [column, value] : paid) {
        set << (unlessSettled ? kept.arg(column, QStringLiteral("?"), Table::state.sql()) : column + QStringLiteral(" = ?"));
        binds << value;
    }
    return set.join(QStringLiteral(", ")) + QStringLiteral(", ");
}

// "and <state> in (2, 4)": the states a line is invoiced from.
template <class Table> QString inStatesOf(const QList<int>& states)
{
    return QStringLiteral(" and %1 in (%2)").arg(Table::state.sql(), statesList(states));
}

// A bill of the current period owes no late fee: a fee a query showed for
// it is no debt and is not kept with the paid line.
QString noFee(const BillTables& t)
{
    return t.lines == History::currentTable(History::Kind::Bills) ? Sql::text<", {BillLines.lateFee} = 0", BillLines>
                                                                  : QString();
}

// One invoice written step by step: the payment, the caller's further
// writes, then the number, and line and row marked invoiced with it.
QString writeInSteps(QSqlDatabase db, const BillTables& t, const InvoiceRequest& r, int state)
{
    const QString lines = Sql::quoted(t.lines);
    const QString rows = Sql::quoted(t.rows);
    const QVariantList keyBinds = Sql::binds(r.period, r.meter, r.segment);
    if (r.collection == Collection::AtCounter && state != 4) {
        QVariantList binds;
        const QString rowSet = paidSet<Readings>(r, binds, false);
        Sql::execExpect(db, 1,
                        Sql::text<"update %1 set %2where %3%4">
                            .arg(rows, rowSet.chopped(2) + u' ', kRowKey(), inStatesOf<Readings>(r.states)),
                        binds + keyBinds);
        binds.clear();
        const QString lineSet = paidSet<BillLines>(r, binds, false);
        Sql::execExpect(db, 1,
                        Sql::text<"update %1 set %2where %3%4">
                            .arg(lines, lineSet.chopped(2) + u' ', kKey(), inStatesOf<BillLines>(r.states)),
                        binds + keyBinds);
    }
    if (r.alsoWrite) r.alsoWrite(db, t);
    // The number last: the counter row is held only for the writes of rows
    // this transaction has locked already.
    const QString number = QString::number(Documents::NextDocumentNumber(db, Documents::Counter::Invoice));
    Sql::execExpect(db, 1,
                    Sql::text<"update %1 set {BillLines.state} = 3, {BillLines.invoice} = ?%4 where %2%3", BillLines>.arg(
                        lines, kKey(), inStatesOf<BillLines>(r.states), noFee(t)),
                    QVariantList{number} + keyBinds);
    Sql::execExpect(db, 1,
                    Sql::text<"update %1 set {Readings.state} = 3, {Readings.invoicedBy} = ?, {Readings.invoicedOn} = ? "
                              "where %2%3",
                              Readings>
                        .arg(rows, kRowKey(), inStatesOf<Readings>(r.states)),
                    QVariantList{r.operatorName, r.today.toString(kDate)} + keyBinds);
    return number;
}

// What the one statement of an invoice gives: the number, the lines and
// rows it wrote, and how many lines carry the number already.
struct Written {
    COLUMNS(Written)
    COLUMN(number, QString, "number", Text)
    COLUMN(lines, int, "lines_written", Integer)
    COLUMN(rows, int, "rows_written", Integer)
    COLUMN(holders, int, "holders", Integer)
};

// One invoice in one statement: payment, invoiced marks and the number
// written together, the counter row taken last of the statement's rows
// (line and row are held since the select). A number a document carries
// already is passed over afterwards, as the counter does.
QString writeAtOnce(QSqlDatabase db, const BillTables& t, const InvoiceRequest& r, int state, const QStringList& holders)
{
    const QString lines = Sql::quoted(t.lines);
    const QString rows = Sql::quoted(t.rows);
    const QVariantList keyBinds = Sql::binds(r.period, r.meter, r.segment);
    QVariantList lineBinds, rowBinds;
    const bool pays = r.collection == Collection::AtCounter && state != 4;
    const QString linePaid = pays ? paidSet<BillLines>(r, lineBinds, false) : QString();
    const QString rowPaid = pays ? paidSet<Readings>(r, rowBinds, false) : QString();
    const QString number = QStringLiteral("cast(n.%1 as text)").arg(Documents::Step::number.sql());
    const QString statement =
        Sql::text<"with %1, "
                  "l as (update %2 set %4{BillLines.state} = 3, {BillLines.invoice} = (select %6 from n)%8 where %9%10 "
                  "returning 1), "
                  "r as (update %3 set %5{Readings.state} = 3, {Readings.invoicedBy} = ?, {Readings.invoicedOn} = ? "
                  "where %11%12 returning 1) "
                  "select %6 as {Written.number}, (select count(*) from l) as {Written.lines}, (select count(*) from r) "
                  "as {Written.rows}, %7 as {Written.holders} from n",
                  BillLines, Readings, Written>
            .arg(Documents::counterStep(Documents::Counter::Invoice, QStringLiteral("n")), lines, rows, linePaid,
                 rowPaid, number, Documents::invoiceHolders(holders, number), noFee(t), kKey())
            .arg(inStatesOf<BillLines>(r.states), kRowKey(), inStatesOf<Readings>(r.states));
    using Counts = Sql::Row<Written::number, Written::lines, Written::rows, Written::holders>;
    const QList<Counts> written = Sql::read<Counts>(
        db, statement, lineBinds + keyBinds + rowBinds + QVariantList{r.operatorName, r.today.toString(kDate)} + keyBinds);
    // No row: the counter at its ceiling (its sentence), or pjbh not one row.
    if (written.size() != 1) Documents::refuseCounterStep(db, Documents::Counter::Invoice);
    const Counts& w = written.first();
    if (w[Written::lines] != 1 || w[Written::rows] != 1) throw StaleData(StaleData::defaultSentence());
    if (w[Written::holders] == 0) return w[Written::number];
    // Held by another document (a number typed for a reprint): the next free one.
    const QString free = QString::number(Documents::NextDocumentNumber(db, Documents::Counter::Invoice));
    Sql::execExpect(db, 1, Sql::text<"update %1 set {BillLines.invoice} = ? where %2", BillLines>.arg(lines, kKey()),
                    QVariantList{free} + keyBinds);
    return free;
}
}

Invoice invoice(QSqlDatabase db, const InvoiceRequest& r)
{
    if (r.states.isEmpty()) return {};
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    const Period current = PeriodGuard::hold(db, r.openedFor);
    const BillTables t = billTablesOf(db, r.period, current);
    if (t.isEmpty()) return {};
    const bool atOnce = Dialect::writesInOneStatement(db) && !r.alsoWrite;
    // The line and its reading row, read again under lock: what is written
    // and printed is what they hold now. The reading row is locked before
    // its line, in the order the month's batches take them (the settlement
    // locks its customers' rows, then their lines); the other order let a
    // counter and the settlement wait for each other until the server broke
    // the deadlock and refused the invoice.
    const QString names = atOnce ? QStringLiteral(", %1 as %2")
                                       .arg(Dialect::tableNamesBeginning(db, QStringLiteral("dbfp")), kTableNames)
                                 : QString();
    const QList<QSqlRecord> found =
        Sql::records(db,
                     lineWithRow(t,
                                 Sql::text<" where l.{BillLines.period} = ? and l.{BillLines.meter} = ? "
                                           "and l.{BillLines.segment} = ?%1",
                                           BillLines>
                                     .arg(Dialect::forUpdateOf(db, QStringLiteral("r, l"))),
                                 names),
                     Sql::binds(r.period, r.meter, r.segment));
    const std::optional<QSqlRecord> lineNow = found.isEmpty() ? std::nullopt : std::optional(found.first());
    if (!lineNow) return {};
    const Locked locked = judge(*lineNow, r);
    if (locked.outcome != Outcome::Invoiced) return {locked.outcome, {}};
    Issued issued = before(*lineNow, r);
    const QString number =
        atOnce ? writeAtOnce(db, t, r, locked.state, Documents::invoiceTablesAmong(lineNow->value(kTableNames).toString()))
               : writeInSteps(db, t, r, locked.state);
    if (r.recorded) r.recorded(db, t);
    tx.commit();
    issued.number = number;
    return {Outcome::Invoiced, number, issued};
}

PrintRun::PrintRun(QSqlDatabase db, const Period& openedFor) : m_db(db), m_tx(std::make_unique<Transaction>(db, Transaction::Begin::WithNextStatement))
{
    m_current = PeriodGuard::hold(db, openedFor);
}

PrintRun::~PrintRun() = default;

void PrintRun::add(const InvoiceRequest& r)
{
    if (!m_terms) {
        m_terms = r;
        m_tables = billTablesOf(m_db, r.period, m_current);
    }
    const InvoiceRequest& terms = *m_terms;
    const bool sameTerms = r.collection == terms.collection && r.paymentMeans == terms.paymentMeans
                           && r.operatorName == terms.operatorName && r.today == terms.today
                           && r.states == terms.states && !r.alsoWrite;
    const bool sameTables =
        r.period == terms.period || billTablesOf(m_db, r.period, m_current).lines == m_tables.lines;
    if (!sameTerms || !sameTables) throw DbError(QStringLiteral("一次打印的发票须属同一营业期表、同一收款方式。"));
    m_pending << r;
}

namespace {
QStringList keyOf(const InvoiceRequest& r) { return {r.period.text(), r.meter.text(), r.segment}; }

// "from k where <table>.营业期 = k.营业期 ...": an update's rows joined with a
// key list, each found through the table's key (an "in" of the list would
// be read as a set of its own first).
template <class Table> QString fromKeyList(const QString& table)
{
    return QStringLiteral("from k where %1.%2 = k.%2 and %1.%3 = k.%3 and %1.%4 = k.%4")
        .arg(table, Table::period.sql(), Table::meter.sql(), Table::segment.sql());
}
}

QList<Outcome> PrintRun::mark()
{
    const QList<InvoiceRequest> pending = std::exchange(m_pending, {});
    QList<Outcome> outcomes(pending.size(), Outcome::Taken);
    if (pending.isEmpty() || m_tables.isEmpty() || m_terms->states.isEmpty()) return outcomes;
    const int limit = Dialect::keyListLimit(m_db);
    for (int from = 0; from < pending.size(); from += limit) {
        const int count = std::min<int>(limit, pending.size() - from);
        QList<QStringList> keys;
        for (int i = from; i < from + count; ++i) keys << keyOf(pending[i]);
        // Lines and rows read again under lock, in the one order of reading
        // rows (meter, then segment; each row before its line), whatever
        // the print order: a settlement or another run taking some of the
        // same rows never waits for this one in a circle. Judged then in
        // print order.
        const Dialect::KeyList k = Dialect::keyList(m_db, QStringLiteral("k"), kKeyColumns, keys);
        QList<std::optional<std::pair<Locked, Issued>>> judged(count);
        Sql::RowRecords now;
        Sql::each(m_db,
                  Sql::text<"with %1 %2">.arg(
                      k.sql,
                      lineWithRow(m_tables,
                                  Sql::text<" join k on l.{BillLines.period} = k.{BillLines.period} and l.{BillLines.meter} = "
                                            "k.{BillLines.meter} and l.{BillLines.segment} = k.{BillLines.segment} "
                                            "order by r.{Readings.meter}, r.{Readings.segment}, r.{Readings.period}, k.序次%1",
                                            BillLines, Readings>
                                      .arg(Dialect::forUpdateOf(m_db, QStringLiteral("r, l"))),
                                  Sql::text<", k.序次 as %1">.arg(kOrder))),
                  k.binds, [&](const QSqlQuery& q) {
                      const Sql::RowRecords& line = now.at(q);
                      const int i = line.value(kOrder).toInt() - 1;
                      if (i < 0 || i >= count) return;
                      judged[i] = std::pair{judge(line, pending[from + i]), before(line, pending[from + i])};
                  });
        QList<QStringList> accepted;
        for (int i = 0; i < count; ++i) {
            if (!judged[i]) continue;
            const QStringList key = keyOf(pending[from + i]);
            // A line listed twice is printed once (its marks may not be
            // written yet).
            if (m_seen.contains(key)) continue;
            const auto& [locked, issued] = *judged[i];
            outcomes[from + i] = locked.outcome;
            if (locked.outcome != Outcome::Invoiced) continue;
            m_seen.insert(key);
            accepted << key;
            m_issued << issued;
        }
        if (accepted.isEmpty()) continue;
        m_marked += accepted;
        // Where one statement writes several tables, the lines and rows are
        // written with their numbers, in number()'s one write: locked by the
        // select above, nobody changes them meanwhile.
        if (!Dialect::writesInOneStatement(m_db)) writeMarks();
    }
    return outcomes;
}

PrintRun::Marks PrintRun::marks() const
{
    // Paid (at the counter, unless settled from prepayment) and marked
    // invoiced, on lines and rows alike.
    const InvoiceRequest& terms = *m_terms;
    Marks m;
    if (terms.collection == Collection::AtCounter) {
        m.linePaid = paidSet<BillLines>(terms, m.lineBinds, true);
        m.rowPaid = paidSet<Readings>(terms, m.rowBinds, true);
    }
    m.invoiced = {terms.operatorName, terms.today.toString(kDate)};
    return m;
}

void PrintRun::writeMarks()
{
    if (m_written >= m_marked.size()) return;
    const InvoiceRequest& terms = *m_terms;
    const Marks m = marks();
    const int limit = Dialect::keyListLimit(m_db);
    for (qsizetype from = m_written; from < m_marked.size(); from += limit) {
        const QList<QStringList> keys = m_marked.mid(from, limit);
        const Dialect::KeyList a = Dialect::keyList(m_db, QStringLiteral("k"), kKeyColumns, keys);
        if (Dialect::writesInOneStatement(m_db)) {
            // Lines and rows in one statement: one round trip.
            markAtOnce(a, m.linePaid, m.rowPaid, a.binds + m.lineBinds + m.rowBinds + m.invoiced, int(keys.size()));
            continue;
        }
        Sql::execExpect(m_db, int(keys.size()),
                        Sql::text<"with %1 update %2 set %3{BillLines.state} = 3%4 %5%6", BillLines>.arg(
                            a.sql, Sql::quoted(m_tables.lines), m.linePaid, noFee(m_tables),
                            fromKeyList<BillLines>(Sql::quoted(m_tables.lines)), inStatesOf<BillLines>(terms.states)),
                        a.binds + m.lineBinds);
        Sql::execExpect(m_db, int(keys.size()),
                        Sql::text<"with %1 update %2 set %3{Readings.state} = 3, {Readings.invoicedBy} = ?, "
                                  "{Readings.invoicedOn} = ? %4%5",
                                  Readings>
                            .arg(a.sql, Sql::quoted(m_tables.rows), m.rowPaid,
                                 fromKeyList<Readings>(Sql::quoted(m_tables.rows)), inStatesOf<Readings>(terms.states)),
                        a.binds + m.rowBinds + m.invoiced);
    }
    m_written = m_marked.size();
}

void PrintRun::markAtOnce(const Dialect::KeyList& a, const QString& linePaid, const QString& rowPaid,
                          const QVariantList& binds, int expected)
{
    const InvoiceRequest& terms = *m_terms;
    const QString lines = Sql::quoted(m_tables.lines);
    const QString rows = Sql::quoted(m_tables.rows);
    using Counts = Sql::Row<Written::lines, Written::rows>;
    const QList<Counts> written = Sql::read<Counts>(
        m_db,
        Sql::text<"with %1, l as (update %2 set %4{BillLines.state} = 3%6 %7%8 returning 1), "
                  "r as (update %3 set %5{Readings.state} = 3, {Readings.invoicedBy} = ?, {Readings.invoicedOn} = ? "
                  "%9%10 returning 1) "
                  "select (select count(*) from l) as {Written.lines}, (select count(*) from r) as {Written.rows}",
                  BillLines, Readings, Written>
            .arg(a.sql, lines, rows, linePaid, rowPaid, noFee(m_tables), fromKeyList<BillLines>(lines),
                 inStatesOf<BillLines>(terms.states), fromKeyList<Readings>(rows))
            .arg(inStatesOf<Readings>(terms.states)),
        binds);
    if (written.size() != 1 || written.first()[Written::lines] != expected || written.first()[Written::rows] != expected)
        throw StaleData(StaleData::defaultSentence());
}

QList<BillLine> PrintRun::recorded()
{
    if (m_recordedKnown) return m_recorded;
    writeMarks();
    const Dialect::KeyList k = Dialect::keyList(m_db, QStringLiteral("k"), kKeyColumns, m_marked);
    QList<BillLine> lines;
    lines.reserve(m_marked.size());
    Sql::each(m_db,
              Sql::text<"with %1 select %3 from k join %2 l on l.{BillLines.period} = k.{BillLines.period} and "
                        "l.{BillLines.meter} = k.{BillLines.meter} and l.{BillLines.segment} = k.{BillLines.segment} "
                        "order by k.序次",
                        BillLines>
                  .arg(k.sql, Sql::quoted(m_tables.lines), BillLine::columnList(QStringLiteral("l"))),
              k.binds, [&](const QSqlQuery& q) { lines << BillLine::readInOrder(q); });
    return lines;
}

QStringList PrintRun::number()
{
    const bool atOnce = Dialect::writesInOneStatement(m_db);
    // Lines marked and not yet written are written here with their numbers
    // (one statement a key list); marks written before (recorded() asked
    // first) are numbered on their own.
    if (m_written > 0) writeMarks();
    const bool marking = m_written < m_marked.size();
    QStringList numbers;
    m_recorded.clear();
    for (qint64 n : Documents::takeDocumentNumbers(m_db, Documents::Counter::Invoice, int(m_marked.size()), m_current))
        numbers << QString::number(n);
    // Each line its number, in print order, a key list of them at a time.
    const QString lines = Sql::quoted(m_tables.lines);
    const QString rows = Sql::quoted(m_tables.rows);
    const Marks m = marking ? marks() : Marks{};
    const int limit = Dialect::keyListLimit(m_db);
    for (int from = 0; from < m_marked.size(); from += limit) {
        const int count = std::min<int>(limit, m_marked.size() - from);
        QList<QStringList> keys;
        for (int i = from; i < from + count; ++i) keys << m_marked[i] + QStringList{numbers[i]};
        const Dialect::KeyList k =
            Dialect::keyList(m_db, QStringLiteral("k"), kKeyColumns + QStringList{BillLines::invoice.name()}, keys);
        if (atOnce && marking) {
            // Lines paid, marked and numbered, their rows marked, and the
            // lines read back as recorded: one statement. The faces are
            // drawn from what it returns.
            const qsizetype before = m_recorded.size();
            qint64 rowsWritten = -1;
            Sql::each(m_db,
                      Sql::text<"with %1, l as (update %2 set %4{BillLines.state} = 3%6, {BillLines.invoice} = "
                                "k.{BillLines.invoice} %7%8 returning %10, k.序次 as %11), "
                                "r as (update %3 set %5{Readings.state} = 3, {Readings.invoicedBy} = ?, "
                                "{Readings.invoicedOn} = ? %9",
                                BillLines, Readings>
                              .arg(k.sql, lines, rows, m.linePaid, m.rowPaid, noFee(m_tables),
                                   fromKeyList<BillLines>(lines), inStatesOf<BillLines>(m_terms->states),
                                   fromKeyList<Readings>(rows))
                              .arg(BillLine::columnList(lines), kOrder)
                          + Sql::text<"%1 returning 1) select %2, (select count(*) from r) as {Written.rows} "
                                      "from l order by %3",
                                      Written>
                                .arg(inStatesOf<Readings>(m_terms->states), BillLine::columnList(), kOrder),
                      k.binds + m.lineBinds + m.rowBinds + m.invoiced, [&](const QSqlQuery& q) {
                          m_recorded << BillLine::readInOrder(q);
                          // The rows' count, after the line's columns.
                          if (rowsWritten < 0) rowsWritten = q.value(int(BillLine::columns().size())).toLongLong();
                      });
            if (m_recorded.size() - before != count || rowsWritten != count) throw StaleData(StaleData::defaultSentence());
            continue;
        }
        if (atOnce) {
            // Numbered and read back as recorded in one statement.
            const qsizetype before = m_recorded.size();
            Sql::each(m_db,
                      Sql::text<"with %1, u as (update %2 l set {BillLines.invoice} = k.{BillLines.invoice} from k "
                                "where l.{BillLines.period} = k.{BillLines.period} and l.{BillLines.meter} = "
                                "k.{BillLines.meter} and l.{BillLines.segment} = k.{BillLines.segment} "
                                "returning %3, k.序次 as %5) select %4 from u order by %5",
                                BillLines>
                          .arg(k.sql, lines, BillLine::columnList(QStringLiteral("l")), BillLine::columnList(), kOrder),
                      k.binds, [&](const QSqlQuery& q) { m_recorded << BillLine::readInOrder(q); });
            if (m_recorded.size() - before != count) throw StaleData(StaleData::defaultSentence());
            continue;
        }
        Sql::execExpect(m_db, count,
                        Sql::text<"with %1 update %2 set {BillLines.invoice} = k.{BillLines.invoice} %3", BillLines>.arg(
                            k.sql, lines, fromKeyList<BillLines>(lines)),
                        k.binds);
    }
    m_written = m_marked.size();
    for (int i = 0; i < numbers.size() && i < m_issued.size(); ++i) m_issued[i].number = numbers[i];
    m_recordedKnown = atOnce;
    return numbers;
}

void PrintRun::commit()
{
    writeMarks();
    m_tx->commit();
}

TakenBack takeBack(QSqlDatabase db, const Period& openedFor, const QList<Issued>& invoices)
{
    TakenBack out;
    if (invoices.isEmpty()) return out;
    Transaction tx(db, Transaction::Begin::WithNextStatement);
    const Period current = PeriodGuard::hold(db, openedFor);
    const QString lock = Dialect::forUpdate(db);
    // In the one order of locks: the meters whose arrears go back up and
    // their current reading rows, then the invoices' reading rows, then
    // their lines.
    // Each level in key order, whatever the order the invoices were printed in.
    QList<int> inKeyOrder(invoices.size());
    std::iota(inKeyOrder.begin(), inKeyOrder.end(), 0);
    std::stable_sort(inKeyOrder.begin(), inKeyOrder.end(), [&](int a, int b) {
        return std::tie(invoices[a].meter, invoices[a].segment) < std::tie(invoices[b].meter, invoices[b].segment);
    });
    QList<MeterNumber> arrearsMeters;
    for (const Issued& i : invoices)
        if (!i.arrearsMeter.isEmpty() && !arrearsMeters.contains(i.arrearsMeter)) arrearsMeters << i.arrearsMeter;
    std::sort(arrearsMeters.begin(), arrearsMeters.end());
    for (const MeterNumber& meter : arrearsMeters)
        Sql::lock(db, Sql::text<"select {Meters.arrears} from {Meters} where {Meters.number} = ?%1", Meters>.arg(lock),
                  Sql::binds(meter));
    for (const MeterNumber& meter : arrearsMeters)
        Sql::lock(db,
                  Sql::text<"select {Readings.arrears} from {Readings} where {Readings.meter} = ? "
                            "order by {Readings.segment}%1",
                            Readings>
                      .arg(lock),
                  Sql::binds(meter));
    QList<BillTables> tables;
    for (const Issued& i : invoices) tables << billTablesOf(db, i.period, current);
    for (int n : inKeyOrder) {
        const Issued& i = invoices[n];
        if (tables[n].isEmpty()) continue;
        Sql::lock(db,
                  Sql::text<"select {Readings.state} from %1 where %2%3", Readings>.arg(Sql::quoted(tables[n].rows),
                                                                                       kRowKey(), lock),
                  Sql::binds(i.period, i.meter, i.segment));
    }
    QList<bool> asRecorded(invoices.size());
    for (int n : inKeyOrder) {
        const Issued& i = invoices[n];
        const BillTables& t = tables[n];
        using Marks = Sql::Row<BillLines::state, BillLines::invoice, BillLines::voided>;
        const auto line = t.isEmpty() ? std::nullopt
                                      : Sql::readOne<Marks>(db,
                                                            Sql::text<"select {columns} from %1 where %2%3", BillLines, Marks>.arg(
                                                                Sql::quoted(t.lines), kKey(), lock),
                                                            Sql::binds(i.period, i.meter, i.segment));
        asRecorded[n] = (line && (*line)[BillLines::state] == 3 && (*line)[BillLines::invoice] == i.number
                       && (*line)[BillLines::voided] == 0);
    }
    QStringList columns;
    for (const QString& c : History::columns(History::Kind::Bills)) columns << Sql::quoted(c);
    const auto setOf = [](const QStringList& written) {
        QStringList set;
        for (const QString& c : written) set << Sql::quoted(c) + QStringLiteral(" = ?");
        return set.join(QStringLiteral(", "));
    };
    for (int n = 0; n < invoices.size(); ++n) {
        const Issued& i = invoices[n];
        if (!asRecorded[n]) {
            out.left << i.number;
            continue;
        }
        const BillTables& t = tables[n];
        const QVariantList key = Sql::binds(i.period, i.meter, i.segment);
        // The voided copy keeps the number accounted for: the counter passes
        // over it, and no reprint may take it.
        Sql::execExpect(db, 1,
                        Sql::text<"insert into {VoidedLines} (%1) select %1 from %2 where %3", schema::VoidedLines>.arg(
                            columns.join(QStringLiteral(", ")), Sql::quoted(t.lines), kKey()),
                        key);
        Sql::execExpect(db, 1,
                        Sql::text<"update %1 set %2 where %3">.arg(Sql::quoted(t.lines), setOf(kLineColumnsWritten), kKey()),
                        i.lineBefore + key);
        // (An arrears collection's line may have lost its reading row.)
        if (!i.rowBefore.isEmpty())
            Sql::execExpect(db, 1,
                            Sql::text<"update %1 set %2 where %3">.arg(Sql::quoted(t.rows), setOf(kRowColumnsWritten), kRowKey()),
                            i.rowBefore + key);
        if (!i.arrearsMeter.isEmpty()) {
            if (i.recordLowered)
                Sql::exec(db,
                          Sql::text<"update {Meters} set {Meters.arrears} = {Meters.arrears} + ? where {Meters.number} = ?",
                                    Meters>,
                          Sql::binds(i.arrears, i.arrearsMeter));
            Sql::exec(db,
                      Sql::text<"update {Readings} set {Readings.arrears} = {Readings.arrears} + ? "
                                "where {Readings.meter} = ?",
                                Readings>,
                      Sql::binds(i.arrears, i.arrearsMeter));
        }
        out.numbers << i.number;
    }
    if (!out.numbers.isEmpty())
        OperationLog::record(db, QStringLiteral("发票没有打印出来，撤回：发票编号 %1").arg(out.numbers.join(QStringLiteral("、"))));
    tx.commit();
    return out;
}

std::optional<QString> invoiceLine(QSqlDatabase db, const InvoiceRequest& request)
{
    const Invoice i = invoice(db, request);
    if (i.outcome != Outcome::Invoiced) return std::nullopt;
    return i.number;
}

namespace {
// Every column of the current bill lines, by meter and segment; %1: which lines.
const QString& kListed()
{
    static const QString columns = [] {
        QStringList quoted;
        for (const QString& c : History::columns(History::Kind::Bills)) quoted << Sql::quoted(c);
        return quoted.join(QStringLiteral(", "));
    }();
    static const QString listed =
        Sql::text<"select %2 from {BillLines} where %1 order by {BillLines.meter}, {BillLines.segment}", BillLines>.arg(
            QStringLiteral("%1"), columns);
    return listed;
}
const QString& kReady() { return Sql::text<"{BillLines.state} in (2, 4)", BillLines>; }
}

LineList noLines() { return {kListed().arg(QStringLiteral("1 = 2")), {}}; }

LineList districtLines(const DistrictCode& district)
{
    if (district.isEmpty()) return noLines();
    const OrgCode::Condition c = OrgCode::startsWith(BillLines::meter.sql(), district.text());
    return {kListed().arg(Sql::text<"%1 and %2">.arg(c.sql, kReady())), c.binds};
}

LineList customerLines(const CustomerNumber& customer)
{
    const OrgCode::Condition c = OrgCode::startsWith(BillLines::meter.sql(), customer.text());
    return {kListed().arg(Sql::text<"%1 and %2">.arg(kReady(), c.sql)), c.binds};
}

LineList namedLines(const QString& name)
{
    return {kListed().arg(Sql::text<"%1 and {BillLines.customerName} like ? escape '\\'", BillLines>.arg(kReady())),
            {CustomerNumbers::beginsPattern(name)}};
}

std::optional<BillLine> recordedLine(QSqlDatabase db, const BillTables& t, const InvoiceRequest& r)
{
    const auto line = Sql::record(db,
                                  Sql::text<"select %1 from %2 where %3">
                                      .arg(BillLine::columnList(), Sql::quoted(t.lines), kKey()),
                                  Sql::binds(r.period, r.meter, r.segment));
    if (!line) return std::nullopt;
    return BillLine::read(*line);
}

}
