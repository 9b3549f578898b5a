#pragma once
// The month's turn: the period initialisation that closes the current
// business period and opens the next, and the re-seeding of one customer's
// rows within a period.
#include "Columns.h"
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace Cycle {

// Seed the reading rows of `period` (what the routine dbinit leaves behind):
// one row per in-service meter ('启用', 拆表标志 '0' or '1'), three for a
// time-of-use meter, from the meter and customer records. With a customer
// number only that customer's meters. One statement; call inside the
// caller's transaction.
void dbinit(QSqlDatabase db, const Period& period, const CustomerNumber& customer = {});

// The same rows for one meter created or taken into service within the
// period (what dbinit would have seeded for it): nothing when the meter is
// not in service or already has rows of the period. Gives whether it
// seeded. Call inside the caller's transaction, after PeriodGuard::hold.
bool seedMeter(QSqlDatabase db, const Period& period, const MeterNumber& meter);

// The question the window asks before it starts the initialisation.
inline const QString kInitQuestion = QStringLiteral("真的要进行初始化吗？");
inline const QString kInitFailed = QStringLiteral("初始化错误");

enum class InitOutcome {
    Declined,    // not run: the operator answered No to the window's question
    AlreadyDone, // "本月已经初始化了！"
    SkipsMonth,  // "不能跨月初始化，请检查系统当前日期！"
    Failed,      // rolled back; the window shows kInitFailed with the detail
    Done
};

// The sentence the window shows for a refusal (AlreadyDone, SkipsMonth);
// empty for the other outcomes.
QString refusalText(InitOutcome outcome);

struct InitResult {
    InitOutcome outcome = InitOutcome::Declined;
    Period closedPeriod;
    Period newPeriod;
    QString error;  // the engine's report of a failure
    QString detail; // the failure as a message's detail (DbErrors::detail)
};

// Told at the start of each stage: its number (1..9), the bar's value and its text.
using InitProgress = std::function<void(int stage, int percent, const QString& text)>;

// The stage texts, by stage number 1..9.
QString stageText(int stage);

// Run the period initialisation (the window has asked kInitQuestion): in one transaction the
// month guard (the office's 营业期 read under a lock, so that a second
// workstation cannot run it twice in a month), the carries, the archive
// into the history tables of the closing period's year, the clearing, the
// monthly flags, dbinit, the meter stage, the new 营业期 and the master
// meters' month rows. Nothing is asked or shown here: the window tells the
// outcome (refusalText, kInitFailed with the detail). The session's
// period is left to the caller (reloadSupplyOffice after a Done).
InitResult InitialisePeriod(QSqlDatabase db, const InitProgress& progress = {});

// Whether the office started in the period it stands in: no month has been
// closed yet.
bool officeStartedInItsPeriod(QSqlDatabase db);

inline const QString kReinitCharged = QStringLiteral("对不起，该用户已经收费，单独初始化会丢失数据！");

// Seed one customer's rows of the current period again, as the period
// initialisation would have seeded them, in one transaction under the
// period guard of `period`: the customer is the whole number (the window
// resolves what the operator typed). Refused (SaveRefused, kReinitCharged),
// nothing written, when any of the customer's rows or bill lines is
// invoiced, settled or paid by then. A reading saved in the month moved the
// meter's start reading on; it goes back to the row's previous reading, so
// that the meter and the new rows stand as before the month and typing the
// reading again gives the same consumption. A meter replaced in the month
// keeps its new start reading; when it was read before the replacement, the
// consumption that reading gave stays the month's as the rebuilt row's
// 换表电量. The consumption the rows carried from the last period (换表电量)
// stays, and so does what a move of this month took off the rows of the
// customer's old number (kept with its meters, 移户电量 …); what removals
// and replacements of this month left in the meter records is billed by
// the next period, as always.
void ReinitialiseCustomer(QSqlDatabase db, const CustomerNumber& customer, const Period& period);

// One reading row of a customer's month, as a write that drops it read it.
struct MonthRow {
    MeterSegment row;
    QString type;
    Decimal previous, current, carried, used; // 上期抄见, 本期抄见, 换表电量, 用电量
    int state = 0;                            // 抄算标志
};
// A customer's month read under lock by a write that drops its rows (a
// re-initialisation, a move).
struct CustomerMonth {
    // The start readings of the customer's meters, by meter and column
    // (电表初值, 峰表初值, 谷表初值: the meter record's handles).
    QHash<MeterNumber, QHash<const Schema::ColumnInfo*, Decimal>> starts;
    QList<MonthRow> rows; // in meter and segment order
    // Whether a reading row or a bill line is invoiced, settled or paid.
    bool charged = false;
};
// Inside the write's transaction, after the period's hold: lock the
// customer, its meters (with `withSubMeters`, also the meters that name one
// of them as master), its reading rows and its bill lines, in this order
// (the order every writer keeps), and read them.
CustomerMonth lockCustomerMonth(QSqlDatabase db, const CustomerNumber& customer, bool withSubMeters = false);
// The meter record's start-reading column a row's register moves on.
const Schema::ColumnOf<Decimal>& startColumnOf(const MonthRow& row);
// The meter record's column that keeps a row's carry while a move leaves
// the customer without rows (移户电量, 峰移户电量, 谷移户电量): the one the
// seeding of the row's segment takes it from.
const Schema::ColumnOf<Decimal>& movedCarryColumnOf(const MonthRow& row);
// Before the month's rows are dropped: a meter whose start reading a
// reading of the month moved on gets the row's previous reading back, so
// that the meter stands as before the month and the same reading gives the
// same consumption again. Gives, row by row, the consumption the row
// carries beyond its register: its 换表电量, with what it read when its
// meter has been replaced since the reading.
QList<Decimal> restoreMonthStarts(QSqlDatabase db, const CustomerMonth& month);

}
