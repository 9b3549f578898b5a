#include "InvoiceLogic.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "Sql.h"

namespace Invoicing {

namespace {
const QString kDate = QStringLiteral("yyyy-MM-dd");

QString statesList(const QList<int>& states)
{
    QStringList s;
    for (int v : states) s << QString::number(v);
    return s.join(u',');
}
}

BillTables billTablesOf(QSqlDatabase db, const QString& period)
{
    const QString current = Sql::rows(db, QStringLiteral("select 营业期 from zd_gds")).value(0).value(0).toString();
    if (period == current) return {History::currentTable(History::Kind::Bills), History::currentTable(History::Kind::Readings)};
    const QString lines = History::tableForReading(db, History::Kind::Bills, period);
    const QString rows = History::tableForReading(db, History::Kind::Readings, period);
    if (lines.isEmpty() || rows.isEmpty()) return {};
    return {lines, rows};
}

std::optional<QString> invoiceLine(QSqlDatabase db, const InvoiceRequest& r)
{
    if (r.states.isEmpty()) return std::nullopt;
    const BillTables t = billTablesOf(db, r.period);
    if (t.isEmpty()) return std::nullopt;
    const QString lines = Sql::quoted(t.lines);
    const QString rows = Sql::quoted(t.rows);
    const QString key = QStringLiteral("营业期 = ? and 电表编号 = ? and 峰平谷 = ?");
    const QVariantList keyBinds{r.period, r.meter, r.segment};
    const QString inStates = QStringLiteral(" and 抄算标志 in (%1)").arg(statesList(r.states));

    Transaction tx(db);
    // The number first: the counter row is locked until the end of this
    // transaction, so a second workstation invoicing the same line waits
    // here and then finds it invoiced.
    const QString number = QString::number(Documents::NextDocumentNumber(db, Documents::Counter::Invoice));
    const QList<QVariantList> found =
        Sql::rows(db, QStringLiteral("select 抄算标志 from %1 where %2%3").arg(lines, key, inStates), keyBinds);
    if (found.isEmpty()) return std::nullopt; // the transaction rolls back: the number is given back
    const int state = found.first().value(0).toInt();
    const QString today = r.today.toString(kDate);

    // A line settled from prepayment has been paid already.
    if (r.collection == Collection::AtCounter && state != 4) {
        const QString paid = QStringLiteral(" and 抄算标志 <> 4");
        Sql::exec(db,
                  QStringLiteral("update %1 set 记账标志 = 1, 收费员 = ?, 收费日期 = ?, 付款方式 = ? where %2%3%4")
                      .arg(rows, key, inStates, paid),
                  QVariantList{r.operatorName, today, r.paymentMeans} + keyBinds);
        Sql::exec(db,
                  QStringLiteral("update %1 set 记账标志 = 1, 付款方式 = ?, 收费员 = ?, 收费日期 = ? where %2%3%4")
                      .arg(lines, key, inStates, paid),
                  QVariantList{r.paymentMeans, r.operatorName, today} + keyBinds);
    }
    // A bill of the current period owes no late fee: a fee a query showed
    // for it is no debt and is not kept with the paid line.
    const QString noFee = t.lines == History::currentTable(History::Kind::Bills) ? QStringLiteral(", 滞纳金 = 0")
                                                                                 : QString();
    Sql::exec(db,
              QStringLiteral("update %1 set 抄算标志 = 3, 发票编号 = ?%4 where %2%3").arg(lines, key, inStates, noFee),
              QVariantList{number} + keyBinds);
    Sql::exec(db,
              QStringLiteral("update %1 set 抄算标志 = 3, 开票员 = ?, 开票日期 = ? where %2%3").arg(rows, key, inStates),
              QVariantList{r.operatorName, today} + keyBinds);
    if (r.alsoWrite) r.alsoWrite(db, t, number);
    if (r.print && !r.print(number)) throw NotPrinted{};
    tx.commit();
    return number;
}

}
