#pragma once
// The office's document numbers: the one row of pjbh holds the last number
// issued of each kind. A number is taken inside the transaction that writes
// the document (invoice lines, receipt and journal), so that the number and
// what it numbers are stored together or not at all.
#include "Columns.h"
#include "Period.h"
#include <QSqlDatabase>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace Documents {

enum class Counter {
    Invoice,       // 发票编号
    Prepayment,    // 预交费编号 (prepayment receipts)
    ConnectionFee, // 贴费编号
};

// Takes the next number of the counter: v + 1, stored at once. The counter
// row is written before it is read back, so a second workstation taking a
// number waits until this transaction ends and never gets the same number.
// A number that a document already carries (an invoice number typed for a
// reprint, a receipt number of the journal) is passed over: the counter
// moves on to the first free one. Call inside the caller's transaction (a
// savepoint when one is open), as its last step before the writes of the
// number and the commit: the one counter row is shared by every counter of
// the office, so it is taken only after the customer's and reading rows are
// held. A rollback gives the number back. A counter never passes its
// ceiling, the largest 64-bit number: there it is refused (SaveRefused with
// the sentence), the counter left as it was, and so is the search for a
// free number, which therefore always ends. Throws DbError (an empty pjbh
// included).
qint64 NextDocumentNumber(QSqlDatabase db, Counter counter);

// NextDocumentNumber `count` times in one step, for the documents of one
// print run: the counter moves once past all of them; numbers already
// carried by a document are passed over as there, asked of every table that
// holds invoice numbers in one statement. With `held`, the business period
// the caller's transaction holds, the tables are found in the catalog once
// per connection and period (Sql::catalogRows), not once per job: a yearly
// table comes only with a new period (or a schema change, which drops the
// answer).
QList<qint64> takeDocumentNumbers(QSqlDatabase db, Counter counter, int count, const Period& held = {});

// For one statement that takes an invoice number and writes it with the
// lines it numbers (a WITH of updates, where the engine has it): the WITH
// element `name` that moves the counter on by one and returns the new
// number as its column 编号, Step::number (no row when pjbh is not one row or the counter
// is at its ceiling). Put it last among the statement's writes: every other
// row it writes is held already.
QString counterStep(Counter counter, const QString& name);
// The column of that step's row: the number taken.
struct Step {
    COLUMNS(Step)
    COLUMN(number, qint64, "编号", Integer)
};
// What to throw when that step gave no row: the counter at its ceiling
// (SaveRefused with the sentence NextDocumentNumber gives there), or pjbh
// not one row (DbError).
[[noreturn]] void refuseCounterStep(QSqlDatabase db, Counter counter);
// The tables that hold invoice numbers, picked from the names of the
// schema's tables (Dialect::tableNamesBeginning, comma separated), and an
// expression counting the lines of those tables that carry the invoice
// number the text expression `number` gives.
QStringList invoiceTablesAmong(const QString& tableNames);
QString invoiceHolders(const QStringList& tables, const QString& number);
// The last number issued, without taking one.
qint64 lastDocumentNumber(QSqlDatabase db, Counter counter);

// How many stored lines carry the invoice number: the bill lines of the
// current period and of every year's history table, and the voided copies.
int invoiceNumberHolders(QSqlDatabase db, const QString& number);
// Whether a prepayment receipt of the journal carries the number.
bool receiptNumberUsed(QSqlDatabase db, qint64 number);

}
