#pragma once
// Turning a typed register reading into the quantities of its reading row
// (yh_dbdf) or of a master meter's month row (tq_db_ds / xl_db_ds). The
// operator's answers come from the caller (ReadingAnswers); none is asked
// while anything is held. Each save is one transaction, so a save is either
// whole or not made at all.
#include "Columns.h"
#include "Decimal.h"
#include "Keys.h"
#include "ReadingRow.h"
#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>

namespace Cycle {

// Segment codes of 峰平谷.
inline const QString kFlat = QStringLiteral("平");
inline const QString kPeak = QStringLiteral("峰");
inline const QString kValley = QStringLiteral("谷");

// What a reading save returns: the row's 用电量 and 加减电量 after the save.
struct ReadingSaved {
    Decimal consumption;
    Decimal adjustment;
    bool givenUp = false; // given up at a question (a master meter's, or a roll-over declined): nothing written
};

// What a master-meter save returns: active and reactive consumption, each
// with its adjustment; `written` false when a roll-over was declined and
// nothing was written.
struct MasterReadingSaved {
    Decimal active;
    Decimal reactive;
    bool written = true;
};

// The questions a reading save and its check put, in the system's words.
inline const QString kRolledOverQuestion = QStringLiteral("本月抄见小于上月电见,电表是否翻转");
inline const QString kSubMetersQuestion = QStringLiteral("这是一个总表，你确认它下属的分表都抄了吗");
inline const QString kNoSubMetersNotice = QStringLiteral("该总表下属的分表没有抄，请重试");

// A register never reads below zero: a negative reading typed into `field`
// (本期抄见, 上期抄见, 有功本期抄见 …) is refused with this sentence before
// any question is put, and nothing is written. A lower reading that is not
// negative is still a roll-over's question.
QString negativeReading(const QString& field);
// An emptied reading is no reading (never 0): the grids refuse it with this
// sentence, ask nothing, and the row stays as it stood.
QString emptyReading(const QString& field);

// The operator's answers, asked by the caller when the logic needs them and
// only then; an answer left empty counts as declined.
struct ReadingAnswers {
    // The reading is below the previous one: did the register roll over?
    std::function<bool()> rolledOver;
    // A master meter: are its sub-meters read?
    std::function<bool()> subMetersRead;
    // A master meter has no sub-meter rows: the save is abandoned (told).
    std::function<void()> noSubMeters;
    // The plausibility check's question (its text): is the consumption normal?
    std::function<bool(const QString& question)> plausible;
};

// The difference after a register rolled over: the register counts to
// 10^k, k the digits of the previous reading's whole part (9990.5 → 10 gives
// 10^4 − 9990.5 + 10 = 19.5).
Decimal rolledOverDifference(Decimal previous, Decimal current);

// The reading difference rounded to two decimals; a lower reading asks
// `rolledOver`: yes gives the rolled-over difference, no gives 0 (the saves
// then write nothing: a declined roll-over is a slip of the keys).
Decimal ReadingDifference(Decimal previous, Decimal current, const std::function<bool()>& rolledOver);

// What a row and its surroundings hold when a reading is saved into it.
struct ReadingContext {
    QString reader;         // the reading area's 抄表员 (empty without one)
    Decimal subMeterTotal;  // a master meter: its sub-meter rows' 合计电量
    Decimal otherSegments;  // the meter's other segments' 合计电量 (flat row's reduction)
};

// The values a save writes: the reading `current` (0 when a roll-over was
// declined) with its `difference`, the operator's `adjustment`, into `row`.
// The same for a typed reading and an imported one.
struct ReadingValues {
    schema::ReadingEntry entry;
    const Schema::ColumnOf<Decimal>* startColumn = nullptr; // the meter record's start reading the segment moves on
    Decimal start;       // its new value
};
ReadingValues readingValues(const schema::ReadingRow& row, const ReadingContext& context, Decimal current,
                            Decimal difference, Decimal adjustment, const QString& operatorName, const QString& today);

// What the operator saw of a reading row when the reading was typed. A save
// goes through only while the row still stands so: another workstation may
// have saved it, audited it or closed the month meanwhile.
struct ReadingSeen {
    Decimal previous;   // 上期抄见
    Decimal current;    // 本期抄见
    int state = 0;      // 抄算标志
    int audited = 0;    // 审核标志
    int paid = 0;       // 记账标志
    bool operator==(const ReadingSeen&) const = default;
};

// The row as it stands now; nothing when there is no such row.
std::optional<ReadingSeen> readingSeen(QSqlDatabase db, const MeterSegment& row);

// Save one reading of a meter segment (`row`) of `period`, into the row the operator
// saw as `seen` (its previous reading is the one the difference is taken
// from). `adjustment` is the operator's own adjustment; on a flat ('平') row
// the reduction by the peak and valley rows' totals is kept apart from it
// (峰谷扣减), so saving again never reduces twice. When the operator declines
// a roll-over the save is abandoned: the row stays as it stood (the reading
// before the slip, never 0) and `current` is set to that reading.
// Returns the row's 用电量 and 加减电量 after the save, (0, 0) and givenUp
// when the save was abandoned at a question (nothing written). A negative `current` is refused
// (SaveRefused, negativeReading) before anything is asked or read. In one transaction the period is held,
// the meter record and then the row are locked and read, with what the
// row's quantities depend on (a master meter's sub-meter rows under their
// locks), the row is compared with `seen`, and row and meter record are
// written; a question the row needs
// (`answers`) is put with nothing held, and the transaction then made again.
// Throws PeriodChanged (the month moved on), StaleData (the row changed or
// is gone), DbError (no meter record, a database failure): nothing is
// written then.
ReadingSaved SaveMeterReading(QSqlDatabase db, const Period& period, const MeterSegment& row, const ReadingSeen& seen,
                              Decimal& current, Decimal adjustment, const ReadingAnswers& answers);

// Write a save's values into the row the save read as `seen` and move the
// meter record's start reading on, inside the caller's transaction (after
// the period's hold). Throws StaleData when the row is no longer `seen`
// (nothing written), DbError without a meter record (the row is written:
// the caller takes its transaction back).
void writeReading(QSqlDatabase db, const MeterSegment& row, const ReadingSeen& seen, const ReadingValues& values);

// Several saves' writes at once, inside the caller's transaction: on
// PostgreSQL the rows and their meters in one statement, on SQLite one by
// one. No two of them may be of the same row. Throws StaleData when any row
// is no longer as seen and DbError without a meter record; the caller then
// takes its transaction back (some rows may be written).
struct ReadingWrite {
    MeterSegment row;
    ReadingSeen seen;
    ReadingValues values;
};
void writeReadings(QSqlDatabase db, const QList<ReadingWrite>& writes);

// Whether SaveMeterReading asks the operator before it saves `current` into
// a row of this meter type and mark whose previous reading is `previous` (a
// master meter; a reading below the previous one). A batch saves such a row
// outside its transaction, so that nothing is held while the question waits.
bool readingAsks(const QString& meterType, const QString& parentMark, Decimal previous, Decimal current);
// Whether a row of this meter type and mark is a master meter's: its
// reading subtracts its sub-meter rows' totals.
bool isMasterReading(const QString& meterType, const QString& parentMark);

// The questions a save of `current` into `row` puts (a master meter's, then
// a roll-over's), put now, with nothing held, as SaveMeterReading puts them,
// and what the answers decide: whether the save goes ahead (a master whose
// sub-meters are not read, or that has none, is given up: nothing written),
// the reading it writes (0 when a roll-over was declined) and its
// difference. A batch asks before its transaction and writes with these.
struct ReadingAnswered {
    bool goesAhead = true; // false: given up at a question, the row stays as it stood
    Decimal current;
    Decimal difference;
};
ReadingAnswered answerReadingQuestions(QSqlDatabase db, const schema::ReadingRow& row, Decimal current,
                                       const ReadingAnswers& answers);
// What a master meter's reading subtracts: its sub-meter rows' 合计电量,
// read under their locks in the caller's transaction.
Decimal masterSubMeterTotal(QSqlDatabase db, const MeterNumber& meter);

// The previous readings of a master meter's month row as the operator saw them.
struct MasterSeen {
    Decimal activePrevious;   // 有功上期抄见
    Decimal reactivePrevious; // 无功上期抄见
};

// Save the readings of a district's or a feeder line's master meter for the
// period: returns active consumption + adjustment and reactive
// consumption + adjustment. A reading below its previous one asks
// `rolledOver` first. A reading of 0 leaves its register alone; a negative
// one is refused before anything is asked. Throws SaveRefused when a
// reading is negative (negativeReading), when the month row or the meter record is
// missing, PeriodChanged when the month moved on, StaleData when the month
// row's previous readings are no longer `seen`, DbError on a database
// failure; nothing is written then.
MasterReadingSaved SaveMasterMeterReading(QSqlDatabase db, const Period& period, const DistrictMeterNumber& number,
                                          const MasterSeen& seen, Decimal active, Decimal reactive,
                                          Decimal activeAdjustment, Decimal reactiveAdjustment,
                                          const std::function<bool()>& rolledOver);
MasterReadingSaved SaveMasterMeterReading(QSqlDatabase db, const Period& period, const LineMeterNumber& number,
                                          const MasterSeen& seen, Decimal active, Decimal reactive,
                                          Decimal activeAdjustment, Decimal reactiveAdjustment,
                                          const std::function<bool()>& rolledOver);

// A district master meter's transformer loss of the month (有功变损, 无功变损).
struct DistrictLoss {
    Decimal active;
    Decimal reactive;
};

// The master meters' month rows of `period` as the master-meter window lists
// them, in number order: the district meters' (with their transformer loss)
// or the feeder lines'. The titles are the columns' names; a row holds its
// values in their order, a Decimal as its stored millionths.
struct MasterMonthList {
    QStringList titles;
    QList<bool> decimal; // which columns are Decimals
    QList<QVariantList> rows;
    QHash<DistrictMeterNumber, DistrictLoss> losses; // a district meter's loss as listed, by its number
};
MasterMonthList masterMonths(QSqlDatabase db, const Period& period, bool districts);

// Store the transformer loss typed for a district master meter's month row
// of `period` over the loss the operator saw there (PeriodChanged when the
// month moved on; StaleData without the row or when its loss is no longer
// `seen`).
void saveDistrictLoss(QSqlDatabase db, const Period& period, const DistrictMeterNumber& number, const DistrictLoss& seen,
                      const DistrictLoss& typed);

// The reading limits in per cent.
struct ReadingLimits {
    Decimal upperLastMonth, lowerLastMonth, upperLastYear, lowerLastYear;
};

// Compare the meter segment's consumption of this period with the previous
// period and with the same month a year before (each sought in the history
// table of that period's own year); a change beyond a limit is put to the
// operator (`plausible`), and the verdict is logged in hmd (one row per meter, segment and
// calendar month) while `period` is still the business period
// (PeriodChanged otherwise). Returns whether a question was asked.
bool PlausibilityCheck(QSqlDatabase db, const MeterSegment& row, const Period& period, const ReadingLimits& limits,
                       const QString& operatorName, const std::function<bool(const QString& question)>& plausible);

// Whether the role may correct a month's previous reading (a row of czyqx).
bool mayEditPreviousReading(QSqlDatabase db, const QString& role);
inline const QString kPreviousReadingRight = QStringLiteral("修改上期抄见");

// Correct the previous reading of one row of `period`, as the operator saw
// the row (`seen`), and write the change to the operation log, in one
// transaction. A row already read gets the consumption of its reading
// from the corrected previous reading (and its total with it); a previous
// reading above that reading is refused (kPreviousAboveCurrent), and so is
// a negative one (negativeReading). Throws
// PeriodChanged when the month moved on, StaleData when the row is gone
// or no longer `seen`; nothing is written then.
inline const QString kPreviousAboveCurrent = QStringLiteral("上期抄见大于本期抄见，没有保存！");
void correctPreviousReading(QSqlDatabase db, const Period& period, const MeterSegment& row, const ReadingSeen& seen,
                            Decimal reading, const QString& workstation, const QString& operatorName);

}
