// roadbench: the month's road of a synthetic office, stage by stage, against
// what the engine needs to write the same rows in bulk.
//
//   roadbench --meters N --db <sqlite file | postgres> [--seed S] [--stages a,b,... [--fresh]]
//
// Without --stages the database is made anew (the SQLite file replaced; on
// PostgreSQL the schema BRELLIN_BENCH_SCHEMA, default roadbench, dropped and
// made again), the office generated, and every stage of the road run. With --stages the
// chosen stages run on the database as it stands (with --fresh: on a new
// office). The stage backup (the office backed up and brought back into a
// fresh database, the two compared) runs only when named. On PostgreSQL
// roadbench works only in a schema it made itself
// (marked by its comment): an existing schema of that name that it did not
// make is left alone and the run refused. PostgreSQL is reached as the tests reach it: PGHOST, PGPORT,
// PGUSER, database BRELLIN_TEST_PG_DATABASE (default brellin_test).
#include <algorithm>
#include "AllSchemas.h"
#include "Database.h"
#include "Office.h"
#include "Road.h"
#include "Session.h"
#include "Sql.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>

namespace {

// Flushing after each line lets progress show while a long stage runs, even when stdout is a pipe
// or a file and would otherwise be held back in blocks.
void out(const QString& line) { std::fputs(qPrintable(line + u'\n'), stdout); std::fflush(stdout); }

// The heading, the stages and the floor all go through here, so their columns line up. A negative
// width pads on the right (the stage name, 26 wide) and a positive one on the left. A text longer
// than its width is not cut; it pushes the rest of its line to the right.
QString row(const QString& stage, const QString& rows, const QString& seconds, const QString& rate, const QString& multiple)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(stage, -26)
        .arg(rows, 10)
        .arg(seconds, 10)
        .arg(rate, 11)
        .arg(multiple, 9);
}

// Fixed notation, without an exponent, for large and small values alike: num(0.0123 * 1000, 2)
// gives 12.30.
QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }

// Only the word postgres, in any letter case, chooses PostgreSQL; anything else is taken as the
// path of an SQLite file.
DbConfig configFor(const QString& target)
{
    DbConfig c;
    if (target.compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0) {
        c.engine = DbConfig::Engine::PostgreSQL;
        c.host = qEnvironmentVariable("PGHOST");
        bool ok = false;
        // An unset PGPORT, or one that is not a number, leaves ok false, and the port DbConfig
        // starts with stays.
        const int port = qEnvironmentVariable("PGPORT").toInt(&ok);
        if (ok) c.port = port;
        // The default stands in only for a variable that is not set; one set to nothing gives an
        // empty name. The same holds for the schema below.
        c.database = qEnvironmentVariable("BRELLIN_TEST_PG_DATABASE", QStringLiteral("brellin_test"));
        c.user = qEnvironmentVariable("PGUSER");
        c.schema = qEnvironmentVariable("BRELLIN_BENCH_SCHEMA", QStringLiteral("roadbench"));
    } else {
        c.file = target;
    }
    return c;
}

} // namespace

// Exit codes: 0 when the road ran and its checks held, 1 for a database error, 2 for a bad
// argument or a schema that is not roadbench's own, 3 when the road ran but its checks or the
// backup round trip failed.
int main(int argc, char** argv)
{
    // Must come before the QApplication, which loads its platform plugin as it is constructed.
    // Offscreen lets the program's windows run without a display; a platform the caller has set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The month's road of a synthetic office against the engine's bulk-write floor."));
    p.addHelpOption();
    p.addOption({QStringLiteral("meters"), QStringLiteral("Meters of the office (default 5000)."), QStringLiteral("N"),
                 QStringLiteral("5000")});
    p.addOption({QStringLiteral("db"), QStringLiteral("An SQLite file, or postgres."), QStringLiteral("target"),
                 QStringLiteral("roadbench.db")});
    p.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the office (default 21)."), QStringLiteral("S"),
                 QStringLiteral("21")});
    p.addOption({QStringLiteral("stages"),
                 QStringLiteral("Run only these stages on the existing database: init,grid,read,typed,audit,calc,invoice,settle,stats; "
                                "backup (the office backed up, restored into a fresh database and compared) runs only when named."),
                 QStringLiteral("list")});
    p.addOption({QStringLiteral("fresh"), QStringLiteral("With --stages: make the office anew first.")});
    // Ends the program by itself for --help and for an unknown option, so what follows sees only
    // options declared above.
    p.process(app);

    const QString target = p.value(QStringLiteral("db"));
    // Text that is not a number becomes 0 here and is turned away by the check below.
    const int meters = p.value(QStringLiteral("meters")).toInt();
    const quint32 seed = p.value(QStringLiteral("seed")).toUInt();
    const bool chosen = p.isSet(QStringLiteral("stages"));
    // A run without --stages always starts from a new office, so --fresh changes something only
    // together with --stages.
    const bool fresh = !chosen || p.isSet(QStringLiteral("fresh"));
    // Empty parts are dropped, so "calc,,stats" names two stages, but blanks are not trimmed:
    // "calc, stats" is refused for its second name. Without --stages the list stays empty, which
    // asks for the whole road.
    const QStringList keys = chosen ? p.value(QStringLiteral("stages")).split(u',', Qt::SkipEmptyParts) : QStringList();
    if (meters <= 0) {
        out(QStringLiteral("roadbench: --meters must be a positive number"));
        return 2;
    }
    // The names are checked before any database is touched, so a misspelt stage next to --fresh
    // does not cost the office that is there.
    QStringList known;
    for (const Bench::Stage& s : Bench::roadStages()) known << s.key;
    for (const QString& k : keys)
        if (!known.contains(k)) {
            out(QStringLiteral("roadbench: no stage %1 (stages: %2)").arg(k, known.join(u',')));
            return 2;
        }

    // Both failures live outside the try block because the exit code is worked out from them after
    // it.
    QStringList checkFailures;
    QString roundTripFailure;
    try {
        schema::registerAll();
        const DbConfig config = configFor(target);
        const bool pg = config.engine == DbConfig::Engine::PostgreSQL;
        if (pg) {
            // Asked on every PostgreSQL run, not only a fresh one, and before the database is
            // opened, so a refusal comes before any stage can write there.
            if (!Bench::ownSchema(config, fresh)) {
                out(QStringLiteral("roadbench: the schema %1 was not made by roadbench and is left as it is; "
                                   "name another with BRELLIN_BENCH_SCHEMA")
                        .arg(config.schema));
                return 2;
            }
        } else if (fresh) {
            // Has to happen before the database is opened, or the new office would be generated on
            // top of the old one. A file that does not exist is no error.
            QFile::remove(config.file);
        }
        QSqlDatabase db = Db::open(config);
        session().ConnectionString = config.description();
        out(QStringLiteral("roadbench on %1").arg(config.description()));

        Bench::RoadContext ctx;
        ctx.db = db;
        ctx.seed = seed;
        // The time to generate the office is only reported; it enters neither the road nor the
        // floor.
        if (fresh) {
            QElapsedTimer clock;
            clock.start();
            const Bench::OfficeCounts n = Bench::generateOffice(db, {meters, seed});
            // Each arg call fills the lowest-numbered marker still left, so the calls must stay in
            // the order of the numbers. Markers may have two digits: %10 is the tenth, not the
            // first followed by a 0.
            out(QStringLiteral("office (seed %1): %2 offices, %3 lines, %4 districts, %5 customers (%6 prepaying), "
                               "%7 meters: %8 time-of-use, %9 fixed-ratio, %10 fixed-quantity, %11 allowance, "
                               "%12 master with %13 sub-meters, %14 reactive; %15 reading rows; generated in %16 s")
                    .arg(seed).arg(n.offices).arg(n.lines).arg(n.districts).arg(n.customers).arg(n.prepaying)
                    .arg(n.meters).arg(n.timeOfUse).arg(n.fixedRatio).arg(n.fixedQuantity).arg(n.allowance)
                    .arg(n.masters).arg(n.subMeters).arg(n.reactive).arg(n.readingRows)
                    .arg(num(clock.nsecsElapsed() / 1e9, 2)));
        }

        const QList<Bench::Timed> stages = Bench::runRoad(ctx, keys);
        // Only built stages that are neither the window nor set apart count here. The floor is
        // then measured for the same number of rows, which makes road and floor comparable.
        qint64 written = 0;
        double road = 0;
        for (const Bench::Timed& t : stages)
            if (t.built && !t.window && !t.apart) {
                written += t.rows;
                road += t.seconds;
            }
        // Read directly before the bulk write, so that the difference taken after it belongs to
        // the floor alone. A negative count means there is nothing to compare, and -1 then
        // suppresses the checkpoint line further down.
        const int checkpointsBefore = Bench::checkpointsSoFar(db);
        // With no rows written there is no floor: floor and floorRate stay 0, and the ratios that
        // divide by them print as a dash.
        const double floor = written > 0 ? Bench::bulkWriteSeconds(db, written) : 0;
        const int floorCheckpoints = checkpointsBefore >= 0 ? Bench::checkpointsSoFar(db) - checkpointsBefore : -1;
        qint64 selected = ctx.selectRows;
        // A negative time in the context means that the road did not time the select itself, so it
        // is timed here.
        const double select = ctx.selectSeconds >= 0 ? ctx.selectSeconds : Bench::bareSelectSeconds(db, selected);
        const double floorRate = floor > 0 ? written / floor : 0;

        out(QString());
        out(row(QStringLiteral("stage"), QStringLiteral("rows"), QStringLiteral("seconds"), QStringLiteral("rows/s"),
                QStringLiteral("× floor")));
        double window = 0;
        for (const Bench::Timed& t : stages) {
            if (!t.built) {
                out(row(t.key + QStringLiteral(" (not built)"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-")));
                continue;
            }
            // A stage too short to measure gets rate 0 and therefore no multiple, instead of a
            // division by zero.
            const double rate = t.seconds > 0 ? t.rows / t.seconds : 0;
            QString multiple = QStringLiteral("-");
            // The window reads rather than writes, so it is measured against the bare select and
            // not against the write floor.
            if (t.window) {
                window = t.seconds;
                if (select > 0) multiple = num(t.seconds / select, 1);
            } else if (floorRate > 0 && rate > 0 && !t.apart) {
                // How many times longer the stage takes than the bulk write for the same rows:
                // with a floor of 100000 rows/s, a stage at 20000 rows/s shows 5.0.
                multiple = num(floorRate / rate, 1);
            }
            out(row(t.key, QString::number(t.rows), num(t.seconds, 3), num(rate, 0), multiple));
        }
        out(row(QStringLiteral("floor (") + Bench::bulkPath(db) + u')', QString::number(written), num(floor, 3),
                num(floorRate, 0), QStringLiteral("1.0")));
        out(QString());
        for (const Bench::Timed& t : stages)
            if (!t.note.isEmpty()) out(QStringLiteral("  %1: %2").arg(t.key, t.note));
        // What a stage above ten times the floor spends its time on: the
        // durable commits of the units the program keeps one by one, or its
        // own statements.
        for (const Bench::Timed& t : stages) {
            // Multiplied out to avoid dividing by the row count. At a floor of 50000 rows/s, 1000
            // rows need 0.02 s in bulk, so a stage of up to 0.2 s is passed over.
            if (!t.built || t.window || t.apart || floorRate <= 0 || t.seconds * floorRate <= 10 * double(t.rows)) continue;
            const double commit = t.commitSeconds;
            // An estimate, the number of commits times the price of one, not a measured share. For
            // example, 2000 commits of 1.5 ms make 3 s, which is 75 % of a stage of 4 s. If its
            // 2000 rows need 0.04 s in bulk, the stage stands at 1.3 times the 3.04 s of both
            // together.
            const double commits = t.commits * commit;
            const double bulk = t.rows / floorRate;
            QString why;
            // A stage that names a unit commits once for each of them; one without a unit is
            // reported as a batch, where commits do not explain the time.
            if (!t.unit.isEmpty())
                why = QStringLiteral("one transaction per %1: %2 commits × %3 ms = %4 s (%5 % of the stage); "
                                     "floor with those commits %6 s, stage %7× that")
                          .arg(t.unit)
                          .arg(t.commits)
                          .arg(num(commit * 1000, 2), num(commits, 3))
                          .arg(num(100 * commits / t.seconds, 0), num(bulk + commits, 3),
                               num(t.seconds / (bulk + commits), 1));
            else
                why = QStringLiteral("%1 s for %2 rows, a batch job: its statements, not its commits")
                          .arg(num(t.seconds, 3))
                          .arg(t.rows);
            out(QStringLiteral("  above 10× the floor, %1: %2").arg(t.key, why));
        }
        // Each distinct message is printed once, with the number of times it was shown.
        for (auto it = ctx.messages.cbegin(); it != ctx.messages.cend(); ++it)
            out(QStringLiteral("  shown %1×: %2").arg(it.value()).arg(it.key()));
        out(QStringLiteral("road: %1 s, floor: %2 s, ratio: %3")
                .arg(num(road, 3), num(floor, 3), floor > 0 ? num(road / floor, 1) : QStringLiteral("-")));
        {
            // The floor a program that keeps each reading and each invoice at
            // once can reach: the bulk write plus those units' commits.
            double unitCommits = 0;
            // The same stages as in the road total, narrowed to those that commit unit by unit, so
            // that the ratio below compares like with like.
            for (const Bench::Timed& t : stages)
                if (t.built && !t.window && !t.apart && !t.unit.isEmpty()) unitCommits += t.commits * t.commitSeconds;
            // With a road of 12 s, a floor of 0.5 s and 5.5 s of unit commits, the ratio is 2.0,
            // where the plain floor gives 24.0.
            if (unitCommits > 0)
                out(QStringLiteral("floor with the per-unit commits: %1 s, ratio: %2")
                        .arg(num(floor + unitCommits, 3), num(road / (floor + unitCommits), 1)));
        }
        // The window's time stays 0 when its stage was not among those run, and the ratio is then
        // a dash.
        out(QStringLiteral("window: %1 s, bare select: %2 s (%3 rows), ratio: %4")
                .arg(num(window, 3), num(select, 3))
                .arg(selected)
                .arg(select > 0 && window > 0 ? num(window / select, 1) : QStringLiteral("-")));
        {
            QStringList prices;
            for (const Bench::Timed& t : stages)
                if (t.built) prices << QStringLiteral("%1 %2").arg(t.key, num(t.commitSeconds * 1000, 2));
            out(QStringLiteral("one commit, ms (median of %1 one-row transactions just after each stage): %2")
                    .arg(Bench::kCommitSample)
                    .arg(prices.join(QStringLiteral(", "))));
        }
        // A checkpoint writes out changed pages, and the first change to a page after it puts the
        // whole page into the WAL. A stage that had one can therefore be slower for reasons
        // outside its own statements.
        if (floorCheckpoints >= 0) {
            QStringList made;
            for (const Bench::Timed& t : stages)
                if (t.built && t.checkpoints >= 0) made << QStringLiteral("%1 %2").arg(t.key).arg(t.checkpoints);
            made << QStringLiteral("floor %1").arg(floorCheckpoints);
            out(QStringLiteral("checkpoints the server made during each stage (max_wal_size %1): %2")
                    .arg(Bench::walBetweenCheckpoints(db), made.join(QStringLiteral(", "))));
        }
        if (!ctx.typedSeconds.isEmpty())
            out(QStringLiteral("typed saves: %1, p50 %2 ms, p99 %3 ms")
                    .arg(ctx.typedSeconds.size())
                    .arg(num(Bench::quantile(ctx.typedSeconds, 0.5) * 1000, 2),
                         num(Bench::quantile(ctx.typedSeconds, 0.99) * 1000, 2)));
        if (!ctx.counterSeconds.isEmpty())
            out(QStringLiteral("counter invoices: %1, p50 %2 ms, p99 %3 ms")
                    .arg(ctx.counterSeconds.size())
                    .arg(num(Bench::quantile(ctx.counterSeconds, 0.5) * 1000, 2),
                         num(Bench::quantile(ctx.counterSeconds, 0.99) * 1000, 2)));
        // The list must not be empty here: max_element would return the end iterator, which may
        // not be dereferenced.
        if (!ctx.counterWaits.isEmpty()) {
            const double worst = *std::max_element(ctx.counterWaits.cbegin(), ctx.counterWaits.cend());
            out(QStringLiteral("counter during batch: worst wait %1 s (%2 invoices during the calculation and the "
                               "settlement, %3 refused)")
                    .arg(num(worst, 3))
                    .arg(ctx.counterWaits.size())
                    .arg(ctx.counterRefused));
        }
        out(QStringLiteral("peak memory: %1 MB").arg(num(Bench::peakMemoryMB(), 0)));
        // Runs after the timings above have been taken, so its own work does not enter them.
        checkFailures = Bench::checkRoad(ctx, stages);
        out(checkFailures.isEmpty() ? QStringLiteral("check: ok")
                                    : QStringLiteral("check: FAILED ") + checkFailures.join(QStringLiteral("; ")));
        const bool backedUp = std::any_of(stages.cbegin(), stages.cend(),
                                          [](const Bench::Timed& t) { return t.key == QLatin1String("backup"); });
        // The round trip is reported only when the backup stage ran. It fails in two ways, a
        // refusal or tables that differ, and an empty roundTripFailure means neither happened.
        if (backedUp) {
            const Bench::RoundTrip& r = ctx.roundTrip;
            out(QStringLiteral("backup: %1 s").arg(num(r.backupSeconds, 3)));
            if (r.made) out(QStringLiteral("restore: %1 s").arg(num(r.restoreSeconds, 3)));
            if (!r.made) roundTripFailure = QStringLiteral("refused by ") + r.refused;
            else if (!r.differences.isEmpty()) roundTripFailure = r.differences.join(QStringLiteral("; "));
            out(roundTripFailure.isEmpty()
                    ? QStringLiteral("round trip: exact (%1 tables, %2 rows)").arg(r.tables).arg(r.rows)
                    : QStringLiteral("round trip: FAILED ") + roundTripFailure);
        }
        // Each QSqlDatabase is a handle sharing the one connection. Both held here are let go
        // first, so that neither still refers to it when Db::close runs.
        ctx.db = QSqlDatabase();
        db = QSqlDatabase();
        Db::close();
    } catch (const DbError& e) {
        out(QStringLiteral("roadbench: %1 %2").arg(e.message(), e.statement()));
        return 1;
    }
    return checkFailures.isEmpty() && roundTripFailure.isEmpty() ? 0 : 3;
}
