#pragma once
// The month's road of an office, stage by stage, through the functions the
// windows call, and the engine's floor to measure it against.
//
// A stage is one line of roadStages(): its key (for --stages), what it does,
// and the function that runs it and tells the rows it wrote. A stage whose
// function is still empty is listed as not built; to plug one in, give it
// its function there.
#include "Decimal.h"
#include "Period.h"
#include "RoundTrip.h"
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace Bench {

struct RoadContext {
    QSqlDatabase db;
    quint32 seed = 21;
    Period period; // the period the road works in (set by the initialisation)
    // Messages and questions the stages met, by text (answered Yes / OK).
    QHash<QString, int> messages;
    // The bare select of the window's rows, taken by the window's stage just
    // before it opens (negative: not taken).
    double selectSeconds = -1;
    qint64 selectRows = 0;
    // The readings the terminal brings back leave a sample to be typed:
    // those rows ("meter|segment"), and the seconds of each typed save.
    QSet<QString> typedRows;
    QList<double> typedSeconds;
    // The seconds of each counter invoice of the sample.
    QList<double> counterSeconds;
    // A second workstation invoicing at the counter while the calculation and
    // the settlement run: the seconds of each of its invoices, and how many
    // of them the database refused.
    QList<double> counterWaits;
    int counterRefused = 0;
    // The prepaying customers' balances just before the settlement.
    QHash<QString, Decimal> balancesBefore;
    // The office backed up and brought back into a fresh database.
    RoundTrip roundTrip;
};

struct StageOutcome {
    qint64 rows = 0;       // rows written (for the window: rows shown)
    QString note;          // failures, or what the figure counts
    double seconds = -1;   // the stage's own time when it measured it (not all it did is its work)
    qint64 commits = 1;    // transactions it made durable (one per unit of work the program keeps at once)
    QString unit;          // that unit, when it is not the whole stage ("save", "invoice")
};

struct Stage {
    QString key;   // --stages name
    QString title; // the table's name for it
    QString calls; // what it calls
    bool window = false; // measured against the bare select, not the bulk write
    std::function<StageOutcome(RoadContext&)> run; // empty: not built yet
    // Runs only when named, and is no part of the road or its floor.
    bool apart = false;
};

// The stages in road order.
QList<Stage> roadStages();

struct Timed {
    QString key, title;
    bool window = false, built = true;
    qint64 rows = 0;
    double seconds = 0;
    QString note;
    qint64 commits = 1;
    QString unit;
    double commitSeconds = 0; // one commit, measured just after the stage
    int checkpoints = -1;     // the server's checkpoints during the stage; -1 where there are none to count
    bool apart = false;       // no part of the road or its floor
};

// Run the chosen stages (when none are chosen, every stage but those apart)
// in road order. The session is set for the bench's operator and the run
// day; questions are answered Yes/OK.
// Throws DbError for a stage that failed as a whole.
QList<Timed> runRoad(RoadContext& ctx, const QStringList& keys = {});

// One-row transactions timed beside each stage for the price of a commit.
inline constexpr int kCommitSample = 50;

// The rows typed one by one: at most this many.
inline constexpr int kTypedSample = 500;
// Counter invoices timed one by one before the district print runs.
inline constexpr int kCounterSample = 500;

// What the stages run left in the tables, checked against itself: every
// chargeable row has its one bill line and the rows' charges add up to the
// lines' to the cent (calc); the invoice numbers are distinct and run
// without a gap up to the counter (invoice); each settled customer's balance
// went down by exactly its settled charges and none is below zero (settle).
// Empty when everything holds, else what did not.
QStringList checkRoad(const RoadContext& ctx, const QList<Timed>& stages);

// The q-quantile (0.5, 0.99) of the values, nearest rank; 0 without values.
double quantile(QList<double> values, double q);

// The floor: `rows` rows of a reading row's width written into a scratch
// table by the engine's fastest bulk path (dropped again afterwards).
double bulkWriteSeconds(QSqlDatabase db, qint64 rows);
// The bare select of the rows the reading-entry window shows on "all":
// the same rows in the same order, every field read. Returns the seconds and
// sets the row count.
double bareSelectSeconds(QSqlDatabase db, qint64& rows);
// What one commit costs on this engine: the seconds of one one-row
// transaction, the median of `count`.
double commitSeconds(QSqlDatabase db, int count);
// The bulk path bulkWriteSeconds takes on this engine.
QString bulkPath(QSqlDatabase db);
// The checkpoints PostgreSQL has made since its statistics were reset, and
// the WAL it lets grow between two; -1 and empty on SQLite. A stage that
// writes more than that WAL forces checkpoints, and every page it then
// writes first goes into the WAL whole.
int checkpointsSoFar(QSqlDatabase db);
QString walBetweenCheckpoints(QSqlDatabase db);

// Peak resident memory of the process in MB.
double peakMemoryMB();

}
