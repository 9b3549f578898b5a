#pragma once
// Invoicing a bill line: the invoice number is taken, and the line and its
// meter row are marked invoiced (and paid, at the counter), all in one
// transaction, so that a number is never lost or shared and a line never
// carries a number that was not stored with it.
//
// Only what the invoice bills is written: the line and the reading row of
// the same meter and segment, and only while they stand at a state the
// invoice may take (calculated 2, or settled from prepayment 4). A line
// settled from prepayment has its money already: it is invoiced without
// being paid again.
//
// The transaction holds the period first, then the reading row and the line
// (read again under lock and compared with what the cashier was shown), and
// takes the invoice number last, just before the commit: a counter serving
// another customer never waits behind this one's rows.
#include "BillLine.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "Dialect.h"
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Recordset;
class Transaction;

namespace Invoicing {

// 收款方式: money taken at the counter (坐收) or handed to a collector (走收),
// who posts it later.
enum class Collection { AtCounter, DoorToDoor };

// 付款方式 as stored.
inline const QString kCash = QStringLiteral("现金");
inline const QString kCheque = QStringLiteral("支票");

// The bill-line table and the reading-row table of a period: yh_dbfp and
// yh_dbdf for the current business period, the yearly copies for an
// earlier one (empty names when that year has no tables).
struct BillTables {
    QString lines;
    QString rows;
    bool isEmpty() const { return lines.isEmpty(); }
};
BillTables billTablesOf(QSqlDatabase db, const Period& period);
// The same, the business period known already (as PeriodGuard::hold gave it).
BillTables billTablesOf(QSqlDatabase db, const Period& period, const Period& businessPeriod);

// A bill line as the cashier's list showed it: column name -> text, amounts
// in yuan as Decimal::toString writes them (as a Recordset typed with the
// bill line's columns reads them).
using ShownLine = QHash<QString, QString>;

struct InvoiceRequest {
    Period period;     // 营业期 of the line
    MeterNumber meter; // 电表编号
    QString segment;   // 峰平谷
    Collection collection = Collection::AtCounter;
    QString paymentMeans = kCash;
    QString operatorName;
    QDate today;
    // The business period the window was opened for; the invoice is refused
    // (PeriodChanged) when the database has moved on. None: any period.
    Period openedFor;
    // The states (抄算标志) a line is invoiced from.
    QList<int> states = {2, 4};
    // The line as the cashier saw it: when given, the line is invoiced only
    // while every column still reads so.
    std::optional<ShownLine> shown;
    // Further writes of the same invoice (an arrears invoice's late fee and
    // the meter's arrears), run in its transaction after the line is marked
    // paid and before the number is taken.
    std::function<void(QSqlDatabase db, const BillTables& tables)> alsoWrite = {};
    // Reads the line as this transaction recorded it, number included, just
    // before the commit: what is printed is made from it. The page is
    // printed only after the commit (see printInvoiceFaces); one that does
    // not come out is taken back with takeBack().
    std::function<void(QSqlDatabase db, const BillTables& tables)> recorded = {};
};

// An invoice kept before its page was printed, and what taking it back
// needs: the columns it wrote on its line (kLineColumnsWritten) and on its
// reading row (kRowColumnsWritten), as stored before it.
struct Issued {
    Period period;
    MeterNumber meter;
    QString segment;
    QString number;
    QVariantList lineBefore, rowBefore;
    // An arrears collection's payment lowered the arrears of the meter as
    // numbered now (yh_dbdf.累计欠费, and yh_jbxx_db.欠费 when
    // `recordLowered`) by `arrears`: taken back, they are raised again.
    MeterNumber arrearsMeter;
    Decimal arrears;
    bool recordLowered = false;
};
inline const QStringList kLineColumnsWritten{
    schema::BillLines::state.name(),   schema::BillLines::paid.name(),    schema::BillLines::cashier.name(),
    schema::BillLines::paidOn.name(),  schema::BillLines::payment.name(), schema::BillLines::lateFee.name(),
    schema::BillLines::invoice.name()};
inline const QStringList kRowColumnsWritten{
    schema::Readings::state.name(),   schema::Readings::paid.name(),       schema::Readings::cashier.name(),
    schema::Readings::paidOn.name(),  schema::Readings::payment.name(),    schema::Readings::invoicedBy.name(),
    schema::Readings::invoicedOn.name()};

// Takes back invoices whose pages did not come out, in one transaction
// holding the period `openedFor` (PeriodChanged when the month moved on):
// each line that still carries its number, valid and invoiced, is copied to
// the voided invoices (yh_zffp), so that its number stays accounted for and
// is never issued again, and its line and reading row return to what they
// were before it (not invoiced, not paid by it), arrears included. An
// invoice whose line no longer reads so (voided or reprinted meanwhile)
// stays as it is: its number is given in `left`, for the operator to void.
struct TakenBack {
    QStringList numbers; // taken back
    QStringList left;    // still recorded, without paper
};
TakenBack takeBack(QSqlDatabase db, const Period& openedFor, const QList<Issued>& invoices);
// What the operator is told of invoices recorded whose pages did not come
// out and that could not be taken back.
inline QString keptWithoutPaper(const QStringList& numbers)
{
    return QStringLiteral("发票%1已经入账，但没有打印出来，请在电费查询中作废后重新打印。").arg(numbers.join(QStringLiteral("、")));
}

// The counter's list of the current period's bill lines (every column of
// yh_dbfp, by meter and segment): its statement and binds, for the record
// set the window shows.
struct LineList {
    QString sql;
    QVariantList binds;
};
// No line.
LineList noLines();
// The lines ready to invoice (calculated, or settled from prepayment) of a
// district, of a customer, or of the customers whose name begins with `name`.
LineList districtLines(const DistrictCode& district);
LineList customerLines(const CustomerNumber& customer);
LineList namedLines(const QString& name);
// The line of the request as its transaction recorded it (in the tables
// `t`), or nothing when it is gone.
std::optional<BillLine> recordedLine(QSqlDatabase db, const BillTables& t, const InvoiceRequest& r);

enum class Outcome {
    Invoiced,
    Taken,   // invoiced, paid, settled from prepayment or voided elsewhere, or gone
    Changed, // its amounts or texts changed since the cashier was shown it
};
struct Invoice {
    Outcome outcome = Outcome::Taken;
    QString number; // the invoice number (plain digits) when invoiced
    Issued issued;  // when invoiced: what takeBack() needs
};

// Invoices one bill line, committed when it returns. Taken or Changed:
// nothing is written and no number is taken. Throws DbError (PeriodChanged,
// StaleData among them); nothing is written then and no number is used.
Invoice invoice(QSqlDatabase db, const InvoiceRequest& request);

// invoice(), giving only the number of an invoiced line.
std::optional<QString> invoiceLine(QSqlDatabase db, const InvoiceRequest& request);

// A print job's invoices (a district's, or a customer's several lines) in
// one transaction, committed before the job is printed:
//
//   PrintRun run(db, openedFor);          // the period held first
//   run.add(request) for each line         // the job's lines, in print order
//   run.mark();                            // locked, compared, paid, marked
//   run.number();                          // the invoice numbers, last
//   faces = run.recorded();                // the lines as recorded
//   run.commit();
//   ... print the faces; take back run.issued() whose pages did not come out
//
// The job's lines are read, written and numbered a few statements at a
// time, not line by line. Its lines share one period's tables and the
// terms of the first request (collection, means of payment, cashier, date,
// states); a line of other terms is refused with DbError.
//
// Destroyed without commit() (a database error), it gives everything back: no line is invoiced or paid and no
// number is used. Another workstation invoicing at the counter meanwhile
// takes its number from the counter before or after the run, never one of
// the run's: the counter row is taken only by number().
class PrintRun {
public:
    // Opens the transaction and holds the period (PeriodChanged when the
    // database has moved on from `openedFor`).
    PrintRun(QSqlDatabase db, const Period& openedFor);
    ~PrintRun();
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    // A line of the job, in print order; nothing is read or written yet.
    void add(const InvoiceRequest& request);
    // Locks the lines added since the last mark() and their reading rows,
    // compares them as invoice() does and marks those that may be invoiced
    // (paid at the counter, invoiced), without numbers. The outcome of each
    // of those lines, in the order added; Taken or Changed: nothing was
    // written for it. Where one statement writes several tables
    // (PostgreSQL) the marks are written with the numbers, by number(), or
    // by recorded() or commit() when asked first; the lines stay locked
    // until then.
    QList<Outcome> mark();
    // The lines marked, in order.
    int size() const { return int(m_marked.size()); }
    // The lines marked, as this run recorded them, in order (after number(),
    // where the engine writes several tables in one statement, as its
    // numbering statement gave them back: no statement of its own).
    QList<BillLine> recorded();
    // Takes one invoice number per line marked, in order, and stores them.
    QStringList number();
    // The lines marked and numbered, in order, for takeBack().
    const QList<Issued>& issued() const { return m_issued; }
    void commit();

private:
    // What marking writes: the payment's sets (at the counter) on line and
    // row, with their binds, and the row's invoicing cashier and date.
    struct Marks {
        QString linePaid, rowPaid;
        QVariantList lineBinds, rowBinds, invoiced;
    };
    Marks marks() const;
    // Writes the marks of the lines marked and not yet written.
    void writeMarks();
    // The marks of lines and rows as one statement (the key list `a`
    // of `expected` lines, their payment sets and all the binds).
    void markAtOnce(const Dialect::KeyList& a, const QString& linePaid, const QString& rowPaid,
                    const QVariantList& binds, int expected);
    QSqlDatabase m_db;
    std::unique_ptr<Transaction> m_tx;
    Period m_current;
    BillTables m_tables;
    std::optional<InvoiceRequest> m_terms;
    QList<InvoiceRequest> m_pending;
    QList<QStringList> m_marked; // keys (period, meter, segment) of the lines marked
    QSet<QStringList> m_seen;    // the same keys, to pass over a line listed twice
    qsizetype m_written = 0;     // how many of them are written marked
    QList<Issued> m_issued;      // the same lines, what they were before
    QList<BillLine> m_recorded;  // the lines as number() wrote them, when it read them back
    bool m_recordedKnown = false;
};
}
