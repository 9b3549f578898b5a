#pragma once
// The office's document numbers: the one row of pjbh holds the last number
// issued of each kind. A number is taken inside the transaction that writes
// the document (invoice lines, receipt and journal), so that the number and
// what it numbers are stored together or not at all.
#include <QSqlDatabase>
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
// Call inside the caller's transaction (a savepoint when one is open), as
// its last step before the writes of the number and the commit: the one
// counter row is shared by every counter of the office, so it is taken only
// after the customer's and reading rows are held. A rollback gives the
// number back. Throws DbError (an empty pjbh included).
qint64 NextDocumentNumber(QSqlDatabase db, Counter counter);

// The last number issued, without taking one.
qint64 lastDocumentNumber(QSqlDatabase db, Counter counter);

}
