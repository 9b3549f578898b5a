#pragma once
// The customer papers: the single-customer payment notice (its figures and
// its printed text lines), the district payment notice (its rows and totals)
// and the settlement list (one block per bill line with the line's items).
// These only read; none of them writes to the database.
//
// A period's rows are read from the current tables when the period is the
// business period, otherwise from the yearly history table of the period's
// own year, and only when that table exists (History::tableForReading).
#include "CustomerNumbers.h"
#include "Decimal.h"
#include "History.h"
#include "Keys.h"
#include "LateFee.h"
#include "Period.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace Notices {

// ------------------------------------------------------------------ periods

// The tables of a period and the years a window offers come from History
// (tableOf, officeYears).

// ------------------------------------------------------ single-customer notice

// What one day of delay adds to the bill: the bill's amount times the daily
// rate, in yuan with two decimals. The notice quotes this, not the rate.
Decimal feePerDay(Decimal amount, Decimal rate);
// What one day of delay adds to the customer's current bill: each of its
// meters' amount times the rate that meter's late fee is charged at
// (LateFee::dailyRate: the lighting rate for tariffs 21 and 31, the power
// rate for the others), summed and rounded once to two decimals. Parameters
// out of their range are refused (SystemParameters::OutOfRange).
Decimal customerFeePerDay(QSqlDatabase db, const CustomerNumber& customer, const LateFee::Parameters& p);

struct NoticeFigures {
    QString name;        // 用户名称 (empty when the customer is unknown)
    Decimal energy;      // sum of 合计电量 over the customer's current rows
    Decimal amount;      // sum of 电费合计 over the same rows
    bool hasBill() const { return amount > Decimal(0); }
};
// The customer's current-period figures: every meter and segment, whatever
// its state.
NoticeFigures noticeFigures(QSqlDatabase db, const CustomerNumber& customer);

// How many customers' names end with `text` (every customer for none).
int customersNamedEndingWith(QSqlDatabase db, const QString& text);

// "2024年3月5日": month and day without a leading zero.
QString noticeDate(const QDate& d);

// Character cells of a text as the notice is laid out: a wide (CJK or
// full-width) character takes two cells, any other one.
int cellWidth(const QString& text);
// `count` blanks; none for a count of 0 or less.
QString Spaces(int count);
// The text followed by blanks up to `cells` cells; a longer text as it is.
QString padToCells(const QString& text, int cells);
// A number field: the value in plain decimal form after one leading blank
// (a minus sign for a negative value), padded with blanks to `width` cells.
QString numberField(Decimal value, int width);

struct NoticeText {
    QString title;       // BureauName + "电费通知单", over both copies
    QString name;
    Decimal energy;
    Decimal amount;
    Decimal lateFee;     // what a day of delay adds, yuan
    QDate date;
};
// The 22 printed lines: line 1 is the title line (printed larger), the
// second copy stands 40 cells to the right of the first on the figure lines.
QStringList noticeLines(const NoticeText& n);
inline constexpr int kNoticeLines = 22;
// The cell at which the vertical rule between the two copies stands.
inline constexpr double kNoticeRuleCell = 37.5;

// ------------------------------------------------------------ district notice

struct DistrictSheet {
    QList<QStringList> rows; // 16 texts each: readings as stored, money "0.00"
    QStringList totals;      // the totals row: "合计" and the sums of columns 5..15
};
// The meter rows of the district with a positive bill in the period.
// Nothing when the period's table does not exist (no history for that year).
// The totals sum exactly the listed rows.
std::optional<DistrictSheet> districtNotice(QSqlDatabase db, const DistrictCode& district, const Period& period,
                                            const Period& businessPeriod);
inline constexpr int kDistrictColumns = 16;
inline constexpr int kDistrictFirstMoneyColumn = 7;
inline constexpr int kDistrictFirstTotalColumn = 5;

// ----------------------------------------------------------- settlement list

struct SettlementList {
    QString customer;          // 用户编号 of the first line
    QString name, address;     // of the first line
    QList<QStringList> rows;   // 11 texts each: the blocks, then the total row
    Decimal total;             // sum of the listed lines' 合计金额
};
inline constexpr int kSettlementColumns = 11;
inline constexpr int kSettlementSlotsShown = 6;
// The bill lines of the period of one customer (by its whole number, or by
// a short number, when the number is not blank) or of every customer of that
// name. Nothing when no line is found (or the period's year has no table).
std::optional<SettlementList> settlementList(QSqlDatabase db, const QString& number, const QString& name,
                                             const Period& period, const Period& businessPeriod);
// The customers a typed whole or short number names among the period's bill
// lines (none when the period's year has no table).
QList<CustomerNumbers::Candidate> settlementCandidates(QSqlDatabase db, const QString& typed, const Period& period,
                                                       const Period& businessPeriod);

}
