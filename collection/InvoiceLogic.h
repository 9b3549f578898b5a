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
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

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
BillTables billTablesOf(QSqlDatabase db, const QString& period);

struct InvoiceRequest {
    QString period;  // 营业期 of the line
    QString meter;   // 电表编号
    QString segment; // 峰平谷
    Collection collection = Collection::AtCounter;
    QString paymentMeans = kCash;
    QString operatorName;
    QDate today;
    // The states (抄算标志) a line is invoiced from.
    QList<int> states = {2, 4};
    // Further writes of the same invoice (an arrears invoice's late fee and
    // the meter's arrears), run in its transaction after the line is marked.
    std::function<void(QSqlDatabase db, const BillTables& tables, const QString& number)> alsoWrite = {};
    // Prints the invoice once its writes are made, before they are kept;
    // false when the printer did not take it: nothing is kept then and
    // invoiceLine throws NotPrinted.
    std::function<bool(const QString& number)> print = {};
};

// The printer did not take the invoice: its number and writes were given back.
struct NotPrinted {};

// Invoices one bill line and returns its invoice number (plain digits).
// Nothing, and no number taken, when the line is not (or no longer) in one
// of the request's states, e.g. another workstation invoiced it first.
// Throws DbError (NotPrinted for a page the printer refused); nothing is
// written then and the number is given back.
std::optional<QString> invoiceLine(QSqlDatabase db, const InvoiceRequest& request);

}
