#pragma once
// Turning a typed register reading into the quantities of its reading row
// (yh_dbdf) or of a master meter's month row (tq_db_ds / xl_db_ds). Every
// question is asked before anything is written; each save is one
// transaction, so a save is either whole or not made at all.
#include "Decimal.h"
#include <QSqlDatabase>
#include <QString>

// Two values returned together: a row's 用电量 and 加减电量, or a master
// meter's active and reactive consumption.
struct SinglePair {
    Decimal first;
    Decimal second;
};

namespace Cycle {

// Segment codes of 峰平谷.
inline const QString kFlat = QStringLiteral("平");
inline const QString kPeak = QStringLiteral("峰");
inline const QString kValley = QStringLiteral("谷");

// The difference after a register rolled over: the register counts to
// 10^k, k the digits of the previous reading's whole part (9990.5 → 10 gives
// 10^4 − 9990.5 + 10 = 19.5).
Decimal rolledOverDifference(Decimal previous, Decimal current);

// The reading difference rounded to two decimals; a lower reading asks
// whether the register rolled over: OK gives the rolled-over difference,
// Cancel gives 0.
Decimal ReadingDifference(Decimal previous, Decimal current);

// Save one reading of a meter segment. `adjustment` is the operator's own
// adjustment; on a flat ('平') row the reduction by the peak and valley rows'
// totals is kept apart from it (峰谷扣减), so saving again never reduces
// twice. `current` is set to 0 when the operator declines a roll-over.
// Returns the row's 用电量 and 加减电量 after the save, (0, 0) when the save
// was abandoned (nothing written). Throws DbError (no such row, no meter
// record, a database failure): nothing is written then either.
SinglePair SaveMeterReading(QSqlDatabase db, const QString& meter, Decimal previous, Decimal& current,
                            Decimal adjustment, const QString& segment);

// Save the readings of a district (6-character number) or feeder-line master
// meter for the period: returns (active consumption + adjustment, reactive
// consumption + adjustment). A reading of 0 or less leaves its register
// alone. Throws SaveRefused when the month row or the meter record is
// missing, DbError on a database failure; nothing is written then.
SinglePair SaveMasterMeterReading(QSqlDatabase db, const QString& period, const QString& number, Decimal active,
                                  Decimal reactive, Decimal activeAdjustment, Decimal reactiveAdjustment);

// The reading limits in per cent.
struct ReadingLimits {
    Decimal upperLastMonth, lowerLastMonth, upperLastYear, lowerLastYear;
};

// Compare the meter segment's consumption of this period with the previous
// period and with the same month a year before (each sought in the history
// table of that period's own year); a change beyond a limit is put to the
// operator, and the verdict is logged in hmd (one row per meter, segment and
// calendar month). Returns whether a question was asked.
bool PlausibilityCheck(QSqlDatabase db, const QString& meter, const QString& segment, const QString& period,
                       const ReadingLimits& limits, const QString& operatorName);

// The period before "yyyymm" and the same month a year before.
QString previousPeriod(const QString& period);
QString sameMonthLastYear(const QString& period);

// Whether the role may correct a month's previous reading (a row of czyqx).
bool mayEditPreviousReading(QSqlDatabase db, const QString& role);
inline const QString kPreviousReadingRight = QStringLiteral("修改上期抄见");

// Correct the previous reading of one row and write the change to the
// operation log, in one transaction.
void correctPreviousReading(QSqlDatabase db, const QString& meter, const QString& segment, Decimal reading,
                            const QString& workstation, const QString& operatorName);

}
