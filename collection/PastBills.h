#pragma once
// The bills of a chosen period, current or closed: finding a customer's bill
// lines, collecting past bills with their late fee (arrears collection), and
// voiding and reprinting an invoice (bill query). The tables of a period are
// always found through the yearly-table rules of History; no table name is
// ever taken from typed text.
#include "History.h"
#include "InvoiceLogic.h"
#include "Decimal.h"
#include "Keys.h"
#include "LateFee.h"
#include "PeriodGuard.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

namespace PastBills {

inline const QString kCurrentPeriodRefused = QStringLiteral("请在当期电费管理模块中交费!");
inline const QString kNoCustomer = QStringLiteral("用户不存在！");
// "数据库中存在3个张请通过翻页按钮确定您要打印的用户!"
QString severalFoundMessage(int lines, const QString& name);

// The tables holding a period's reading rows and bill lines
// (History::tablesOf).
using PeriodTables = History::PeriodTables;

// How the operator looks for a customer: the whole number of the customer
// chosen (or a seven-digit short number: the last seven characters of
// 用户编号, every customer that shares it) or the beginning of the name.
struct Search {
    QString number;
    QString name;
};
enum class Lines {
    // What arrears collection offers: calculated (2), settled from
    // prepayment (4), or invoiced for door-to-door collection and never
    // paid (3, 记账标志 0, valid).
    Collectable,
    All,
};
// The bill lines of the period found by the search (the name is used when
// no number is given), every column of the bill line in table order, by
// meter and segment. An empty search finds nothing.
QList<QSqlRecord> findLines(QSqlDatabase db, const PeriodTables& t, const Period& period, const Search& s,
                            Lines which);
// The statement findLines runs, for a window's record set.
struct Query {
    QString sql;
    QVariantList binds;
};
// "the line's period is the one bound": a condition on a period's bill lines.
const QString& inPeriod();
Query findQuery(const PeriodTables& t, const Period& period, const Search& s, Lines which);
// A statement that finds no line, with the bill line's columns.
Query noLines(const PeriodTables& t);
// One line again, as it stands now; an empty record when it is gone.
QSqlRecord lineOf(QSqlDatabase db, const PeriodTables& t, const Period& period, const MeterSegment& line);

// A bill line's own key within its period: its meter and segment.
using LineKey = MeterSegment;

// ---- Arrears collection ----
struct Payment {
    QString kind;         // 付款方式: "现金" or "支票"
    QString operatorName; // 收费员 and 开票员
    QDate day;            // 收费日期 and 开票日期
    Period businessPeriod; // the period the window was opened for (none: any)
    LateFee::Parameters fee; // the window's fee parameters, read when it opened
};
struct ToCollect {
    LineKey line;
    Decimal lateFee; // the fee shown with the line
    // The line as the operator was shown it: its total (合计金额) and state
    // (抄算标志, 记账标志).
    Decimal total;
    int state = 0;
    int booked = 0;
};
struct Collected {
    LineKey line;
    qint64 invoice = 0;
    bool paid = false;  // false: settled from prepayment before, only invoiced now
    BillLine recorded;  // the line as the collection recorded it: what is printed
    Decimal lateFee;    // the fee kept with it
    Invoicing::Issued issued; // for Invoicing::takeBack when its page did not come out
};
inline const QString kChangedSinceShown = QStringLiteral("电表%1的电费在显示后已经改变，本次未收费，请重新查询。");
// Why a line shown is no longer collected: paid meanwhile, its door-to-door
// invoice voided meanwhile (the bill unpaid), or changed otherwise.
inline const QString kPaidSinceShown = QStringLiteral("电表%1的电费已经收取，本次未收费。");
inline const QString kVoidedSinceShown = QStringLiteral("电表%1的上门收费发票已经作废，电费没有收取，本次未收费，请重新查询。");

// The amounts of some lines to collect are no longer those shown: a total
// changed, or a late fee (a new day's fee, or the meter's fee kept
// meanwhile with another of its lines). Nothing was written. `now` holds
// every line of the collection as it reads now, in the same order, for the
// window to show again and, once the cashier agrees, to collect; `changed`
// the places in it of the lines whose amounts changed.
class AmountsChanged : public StaleData {
public:
    AmountsChanged(QList<ToCollect> now, QList<int> changed);
    QList<ToCollect> now;
    QList<int> changed;
};
// Collects lines of a closed period in one transaction: each unpaid line
// (2, or 3 invoiced for door-to-door collection and not booked by the
// month's close) is booked as paid with the payment, keeps its late fee in 滞纳金, and
// lowers the meter's arrears (yh_jbxx_db.欠费 while not 0, and 累计欠费 of
// its current reading rows) by its 合计金额; its reading row takes the same
// payment and the issuer. A line settled from prepayment (4) takes only the
// invoice number and the issuer: no money is taken again. Each line then
// takes the next invoice number and moves to 3 with it; a door-to-door
// line's old invoice is first copied to the voided lines (yh_zffp), so that
// its number stays accounted for.
//
// The rows are locked in the one order of every writer: the meters as
// numbered now and their current reading rows, the period's reading rows
// and bill lines of every meter collected (all its segments); the numbers
// are taken last, all at once, just before the commit. A line that is
// none of these (collected meanwhile on another workstation) or whose
// state changed refuses the whole collection with SaveRefused; one whose
// total or late fee, computed again under the lock (lateFees, counted to
// the transaction's day), is not the one shown refuses it with
// AmountsChanged. Nothing is kept then. Refused (PeriodChanged) when the
// business period is no longer the payment's.
//
// Committed when it returns: the invoices are printed afterwards, from
// `recorded`, and those whose pages did not come out are taken back.
QList<Collected> collect(QSqlDatabase db, const PeriodTables& t, const Period& period, const QList<ToCollect>& lines,
                         const Payment& p);

// The late fees that go with `lines` of the period, in their order (the
// order of the window's list: by meter, then 平 峰 谷), each rounded to
// two decimals. The fee is the meter's bill's (meter and period, every
// segment, LateFee::CalcLateFee) and is charged once: with the first of
// the meter's unpaid lines (记账标志 0) among `lines`, unless a fee is kept
// already with a paid line of the meter and period (a collection whose
// pages came out, or part of them); every other line carries 0. A line no
// longer found carries 0.
QList<Decimal> lateFees(QSqlDatabase db, const PeriodTables& t, const Period& period, const QList<LineKey>& lines,
                        const LateFee::Parameters& p);
// Whether a fee is kept with a paid line of the meter in the period.
bool meterFeeKept(QSqlDatabase db, const PeriodTables& t, const Period& period, const MeterNumber& meter);

// ---- Late fee kept with a line ----
// The fee stored on the line's own key (0 when none or the line is gone).
Decimal storedLateFee(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k);
void storeLateFee(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k, Decimal fee);

// ---- Void and reprint ----
// The state stamp of a line.
QString stamp(int state, int booked);

// What the operator was shown of an invoice: its line's number, total and
// state. Void and reprint act only while the line still reads so.
struct ShownInvoice {
    QString number;  // 发票编号
    Decimal total;   // 合计金额
    int state = 0;   // 抄算标志
    int booked = 0;  // 记账标志
    int voided = 0;  // 作废标志
};
inline const QString kChangedSinceQuery = QStringLiteral("该发票在查询后已在其他工作站作废、重打或收费，本次操作没有执行，请重新查询。");

// Voids the invoice of the line: the lines of the customer in the period
// that carry the same invoice number (the lines of that one invoice) are
// copied to yh_zffp and marked 作废标志 1; the customer's other invoices
// stay as they are. Refused (SaveRefused kChangedSinceQuery) when the line,
// read again under lock, no longer reads as `shown` (voided, reprinted under
// another number, or its amount changed meanwhile elsewhere), and
// (kNotVoidable) when it is not an invoiced, valid one. One transaction.
// Gives the lines voided.
inline const QString kNotVoidable = QStringLiteral("该发票不是有效的已开发票，不能作废。");
int voidInvoice(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k,
                const ShownInvoice& shown);

inline const QString kNotVoided = QStringLiteral("该发票没有作废，不能重新打印。");
inline const QString kNumberPrompt = QStringLiteral("请输入发票编号");
inline const QString kNumberTitle = QStringLiteral("打印发票");
inline const QString kNumberUsed = QStringLiteral("该发票编号已经使用过，请输入其他编号！");
inline const QString kNumberNotDigits = QStringLiteral("发票编号只能由数字组成！");
inline const QString kNotPrinted = QStringLiteral("发票没有打印出来，发票编号没有保存。");
// Whether an invoice number stands on any bill line, current, yearly or
// voided, or on a prepayment receipt.
bool invoiceNumberUsed(QSqlDatabase db, const QString& number);
// Refuses (SaveRefused) a typed reprint number that is not digits or is
// used: asked before the page is printed; reprintInvoice asks again.
void checkReprintNumber(QSqlDatabase db, const QString& typed);
// Reprints the voided invoice of the shown line under the typed number: the
// lines of the customer in the period that carry the voided invoice's
// number and 作废标志 1 take the new number and 作废标志 0, and their reading
// rows take the issuer and the day. Other invoices of the customer keep
// their numbers. Refused (SaveRefused) for a number that is not digits or is
// already used, when the line no longer reads as `shown` (kChangedSinceQuery)
// and when it is no longer voided. One transaction, committed when it
// returns; the number's check and its writing are one step for every
// workstation. The page is printed afterwards; one that did not come out is
// taken back with takeBackReprint.
struct Reprinted {
    QString oldNumber, number;
    QList<LineKey> lines;          // the invoice's lines, renumbered
    QList<QVariantList> rowsBefore; // their reading rows' 开票员 and 开票日期 before
};
Reprinted reprintInvoice(QSqlDatabase db, const PeriodTables& t, const Period& period, const LineKey& k,
                         const ShownInvoice& shown, const QString& number, const QString& operatorName,
                         const QDate& day);
// The reprint's page did not come out: its lines return to the voided
// invoice under the old number, their rows to their issuer and day, and the
// typed number is free again. Refused (SaveRefused) when the lines no longer
// carry the new number as the reprint left them.
void takeBackReprint(QSqlDatabase db, const PeriodTables& t, const Period& period, const Reprinted& r);

}
