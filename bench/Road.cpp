#include "Road.h"
#include "AuditLogic.h"
#include "BillCalculator.h"
#include "BillFace.h"
#include "Capitals.h"
#include "ClassifiedBuild.h"
#include "Clock.h"
#include "Database.h"
#include "Dialect.h"
#include "DocumentNumbers.h"
#include "EditGrid.h"
#include "ExchangeFile.h"
#include "InvoiceFaces.h"
#include "InvoiceLogic.h"
#include "Office.h"
#include "OrgCode.h"
#include "PeriodLogic.h"
#include "PrepaymentLogic.h"
#include "Prompt.h"
#include "ReadingQuestions.h"
#include "Recordset.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include "Statements.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "StatisticsTables.h"
#include "StatisticsBuild.h"
#include "frmYHCB.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <tuple>
#include <sys/resource.h>
#ifdef BENCH_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

namespace Bench {

using namespace schema;

namespace {

// What a statement picks that is no column of a table: a code cut from a
// longer one, a sum under a name of its own.
struct Picked {
    COLUMNS(Picked)
    COLUMN(code, QString, "picked_code", Text)
    COLUMN(amount, Decimal, "picked_amount", Decimal)
};

// Every question answered as the operator at the end of an evening would:
// Yes, OK. What was shown is counted by text.
class Answering : public Prompt::Handler {
public:
    explicit Answering(QHash<QString, int>& seen) : m_seen(seen) { Prompt::setHandler(this); }
    ~Answering() override { Prompt::setHandler(nullptr); }
    Prompt::Answer ask(const Prompt::Message& m) override
    {
        ++m_seen[m.detail.isEmpty() ? m.text : m.text + QStringLiteral(" — ") + m.detail];
        switch (m.buttons) {
        case Prompt::Buttons::YesNo:
        case Prompt::Buttons::YesNoCancel: return Prompt::Answer::Yes;
        default: return Prompt::Answer::Ok;
        }
    }
    std::optional<QString> input(const QString& text, const QString&, const QString&) override
    {
        ++m_seen[text];
        return std::nullopt;
    }

private:
    QHash<QString, int>& m_seen;
};

// The rows a statement counts: "select count(*) as {Counted.rows} from …".
template <Sql::Template S, class... D> qint64 count(QSqlDatabase db, const QVariantList& binds = {})
{
    return Sql::count(db, Sql::text<S, Sql::Counted, D...>, binds);
}

// ---------------------------------------------------------------- the stages

StageOutcome initialise(RoadContext& ctx)
{
    const qint64 closing = count<"select count(*) as {Counted.rows} from {Readings}", Readings>(ctx.db);
    const Cycle::InitResult r = Cycle::InitialisePeriod(ctx.db);
    if (r.outcome != Cycle::InitOutcome::Done)
        throw DbError(QStringLiteral("期初初始化没有完成（%1）%2").arg(int(r.outcome)).arg(r.error));
    ctx.period = r.newPeriod;
    session().setPeriod(ctx.period);
    const qint64 seeded = count<"select count(*) as {Counted.rows} from {Readings}", Readings>(ctx.db);
    const qint64 meters = count<"select count(*) as {Counted.rows} from {Meters}", Meters>(ctx.db);
    const qint64 months = count<"select count(*) as {Counted.rows} from {DistrictMeters}", DistrictMeters>(ctx.db) +
                          count<"select count(*) as {Counted.rows} from {LineMeters}", LineMeters>(ctx.db);
    return {closing + seeded + meters + months,
            QStringLiteral("%1 archived, %2 seeded, %3 meters, %4 month rows").arg(closing).arg(seeded).arg(meters).arg(months)};
}

// The month's readings as the office gets them: each district's exchange
// file built, the reader's readings written into it, the file applied as the
// terminal window applies it. A sample of ordinary single-register meters
// is left unread, to be typed.
StageOutcome importAll(RoadContext& ctx)
{
    QSet<QString> masters;
    using Meter = Sql::Row<Readings::meter>;
    for (const Meter& r : Sql::read<Meter>(
             ctx.db, Sql::text<"select distinct {Readings.meter} from {Readings} where {Readings.parentMark} = '母表'", Readings>))
        masters << r[Readings::meter].text();
    using Key = Sql::Row<Readings::meter, Readings::segment>;
    const QList<Key> candidates = Sql::read<Key>(
        ctx.db, Sql::text<"select {Readings.meter}, {Readings.segment} from {Readings} where {Readings.state} in (0, 1) "
                          "and {Readings.audited} = 0 and {Readings.parentMark} = '非子母表' and {Readings.meter} in "
                          "(select {Readings.meter} from {Readings} group by {Readings.meter} having count(*) = 1) "
                          "order by {Readings.meter}, {Readings.segment}",
                          Readings>);
    ctx.typedRows.clear();
    // At most kTypedSample rows, and at most one in ten.
    const qsizetype step = qMax<qsizetype>(10, candidates.size() / kTypedSample);
    for (qsizetype i = 0; i < candidates.size() && ctx.typedRows.size() < kTypedSample; i += step)
        ctx.typedRows << candidates[i][Readings::meter].text() + u'|' + candidates[i][Readings::segment];

    using Code = Sql::Row<Picked::code>;
    const QList<Code> districts = Sql::read<Code>(
        ctx.db, Sql::text<"select distinct substr({Readings.meter}, 1, %1) as {Picked.code} from {Readings} "
                          "where {Readings.state} in (0, 1) and {Readings.audited} = 0 order by 1",
                          Readings, Picked>.arg(OrgCode::kDistrictWidth));
    QTemporaryDir folder;
    const QString path = folder.filePath(ExchangeFile::kFileName);
    ExchangeFile::Applied all;
    qint64 sent = 0;
    // The office's own time: each file built, read back and applied. The
    // choice of the rows left to type and the reader's walk (his readings
    // written into the file's rows, in his order) are this benchmark's.
    qint64 ns = 0;
    QElapsedTimer clock;
    for (const Code& d : districts) {
        clock.start();
        sent += ExchangeFile::build(ctx.db, {d[Picked::code]}, path, QString(), Clock::now()).rows;
        QList<ExchangeFile::Row> rows = ExchangeFile::read(path);
        ns += clock.nsecsElapsed();
        for (ExchangeFile::Row& r : rows) {
            if (ctx.typedRows.contains(r.meter + u'|' + r.segment) || !r.previous) continue;
            r.read = true;
            const QString mark = masters.contains(r.meter) ? QStringLiteral("母表") : QString();
            r.current = *r.previous + monthAdvance(r.meter, r.segment, mark, ctx.seed, 1);
        }
        // The reader walks the district in the typing order.
        std::stable_sort(rows.begin(), rows.end(), [&](const ExchangeFile::Row& a, const ExchangeFile::Row& b) {
            const auto key = [&](const ExchangeFile::Row& r) {
                return std::make_tuple(masters.contains(r.meter), r.meter, r.segment == Cycle::kFlat);
            };
            return key(a) < key(b);
        });
        clock.start();
        const ExchangeFile::Applied a = ExchangeFile::apply(ctx.db, ctx.period, rows, Cycle::askOperator());
        ns += clock.nsecsElapsed();
        all.saved += a.saved;
        all.stale << a.stale;
        all.missing << a.missing;
        all.locked << a.locked;
        all.failed << a.failed;
        all.commits += a.commits;
    }
    QString note = QStringLiteral("%1 districts, %2 rows sent, %3 saved × (row + meter) in %4 transactions, %5 left to type")
                       .arg(districts.size())
                       .arg(sent)
                       .arg(all.saved)
                       .arg(all.commits)
                       .arg(ctx.typedRows.size());
    const QStringList skipped = all.stale + all.missing + all.locked;
    if (!skipped.isEmpty()) note += QStringLiteral("; %1 skipped, first %2").arg(skipped.size()).arg(skipped.first());
    if (!all.failed.isEmpty()) note += QStringLiteral("; %1 failed: %2").arg(all.failed.size()).arg(all.failed.first());
    return {2 * qint64(all.saved), note, ns / 1e9, all.commits, QStringLiteral("batch")};
}

// The sample the terminal left: typed one by one, each reading kept at once
// and checked, as the entry window does; each save timed.
StageOutcome typeSample(RoadContext& ctx)
{
    loadSystemParameters(ctx.db);
    const Session& s = session();
    const Cycle::ReadingLimits limits{s.ReadingLimitUpperLastMonth, s.ReadingLimitLowerLastMonth,
                                      s.ReadingLimitUpperLastYear, s.ReadingLimitLowerLastYear};
    // In the typing order: a master meter after its sub-meters, a flat
    // register after its peak and valley.
    using Open = Sql::Row<Readings::meter, Readings::segment, Readings::previous, Readings::parentMark, Readings::current,
                          Readings::state, Readings::audited, Readings::paid>;
    const QList<Open> open = Sql::read<Open>(
        ctx.db,
        Sql::text<"select {Readings.meter}, {Readings.segment}, {Readings.previous}, {Readings.parentMark}, "
                  "coalesce({Readings.current}, 0) as {Readings.current}, {Readings.state}, {Readings.audited}, "
                  "coalesce({Readings.paid}, 0) as {Readings.paid} from {Readings} where {Readings.state} in (0, 1) "
                  "and {Readings.audited} = 0 and coalesce({Readings.current}, 0) = 0 order by "
                  "case when {Readings.parentMark} = '母表' then 1 else 0 end, {Readings.area}, {Readings.route}, "
                  "{Readings.meter}, case when {Readings.segment} = '平' then 1 else 0 end, {Readings.segment}",
                  Readings>);
    QList<Open> rows;
    for (const Open& r : open)
        if (ctx.typedRows.isEmpty() ? rows.size() < kTypedSample
                                    : ctx.typedRows.contains(r[Readings::meter].text() + u'|' + r[Readings::segment]))
            rows << r;
    const qint64 logged = count<"select count(*) as {Counted.rows} from {PlausibilityLog}", PlausibilityLog>(ctx.db);
    ctx.typedSeconds.clear();
    const Cycle::ReadingAnswers answers = Cycle::askOperator();
    const Period period = ctx.period;
    qint64 saved = 0;
    QStringList failed;
    QElapsedTimer clock;
    for (const Open& r : rows) {
        const QString meter = r[Readings::meter].text(), segment = r[Readings::segment];
        const Decimal previous = r[Readings::previous];
        Decimal current = previous + monthAdvance(meter, segment, r[Readings::parentMark], ctx.seed, 1);
        try {
            const Cycle::ReadingSeen seen{previous, r[Readings::current], r[Readings::state], r[Readings::audited],
                                          r[Readings::paid]};
            clock.start();
            const MeterSegment key(r[Readings::meter], segment);
            Cycle::SaveMeterReading(ctx.db, period, key, seen, current, Decimal(), answers);
            Cycle::PlausibilityCheck(ctx.db, key, period, limits, s.OperatorName, answers.plausible);
            ctx.typedSeconds << clock.nsecsElapsed() / 1e9;
            ++saved;
        } catch (const DbError& e) {
            if (failed.size() < 3) failed << meter + segment + QStringLiteral(": ") + e.message();
        }
    }
    const qint64 verdicts = count<"select count(*) as {Counted.rows} from {PlausibilityLog}", PlausibilityLog>(ctx.db) - logged;
    QString note = QStringLiteral("%1 saves × (row + meter), %2 verdicts; each save p50 %3 ms, p99 %4 ms")
                       .arg(saved)
                       .arg(verdicts)
                       .arg(QString::number(quantile(ctx.typedSeconds, 0.5) * 1000, 'f', 2),
                            QString::number(quantile(ctx.typedSeconds, 0.99) * 1000, 'f', 2));
    if (saved < rows.size()) note += QStringLiteral("; %1 failed: %2").arg(rows.size() - saved).arg(failed.join(u"; "));
    // Each reading typed is kept at once, as the window keeps it.
    return {2 * saved + verdicts, note, -1, saved + verdicts, QStringLiteral("save")};
}

// Another workstation at the counter while a month batch runs: every 20 ms
// it invoices a calculated line (or, before there is one, a line that is not
// there) whose printer then refuses the page, so that its writes and its
// number are given back and the road's own results stay as they are. Each
// invoice's seconds are what a cashier would wait.
class WaitingCounter {
public:
    explicit WaitingCounter(RoadContext& ctx) : m_ctx(ctx), m_period(ctx.period), m_thread([this] { run(); }) {}
    ~WaitingCounter()
    {
        m_stop = true;
        m_thread.join();
        m_ctx.counterWaits += m_waits;
        m_ctx.counterRefused += m_refused;
    }

private:
    void run()
    {
        const QString name = QStringLiteral("roadbench-counter");
        try {
            QSqlDatabase db = Db::connect(Db::config(), name);
            Invoicing::InvoiceRequest r;
            r.period = m_period;
            r.openedFor = m_period;
            r.operatorName = kOperator;
            r.today = kRunDay;
            QElapsedTimer clock;
            // A line still to pay, looked up again every tenth invoice: the
            // newest of those after the line it had, so that the counter
            // follows the batch's lines as they are committed and keeps its
            // line once it has caught up (before the first line is
            // committed, the invoice finds none and that wait counts too).
            // The look-up is this benchmark's. It reads only the lines
            // committed since the last one: the lines table's figures,
            // emptied at the month's start, are not refreshed while the
            // batch writes it, and a look-up through the whole month's lines
            // would load the batch the counter waits on.
            int sinceLookUp = kLookUpEvery;
            bool haveLine = false;
            QString afterMeter = QStringLiteral(""), afterSegment = QStringLiteral("");
            // At least one invoice, however short the batch: a small office's
            // batch may end before this thread first runs.
            do {
                if (sinceLookUp >= kLookUpEvery || !haveLine) {
                    using Line = Sql::Row<BillLines::meter, BillLines::segment>;
                    const std::optional<Line> line = Sql::readOne<Line>(
                        db,
                        Sql::text<"select {BillLines.meter}, {BillLines.segment} from {BillLines} where {BillLines.period} = ? "
                                  "and {BillLines.state} = 2 and {BillLines.paid} = 0 "
                                  "and ({BillLines.meter}, {BillLines.segment}) > (?, ?) "
                                  "order by {BillLines.meter} desc, {BillLines.segment} desc limit 1",
                                  BillLines>,
                        Sql::binds(m_period, afterMeter, afterSegment));
                    if (line) {
                        r.meter = (*line)[BillLines::meter];
                        r.segment = (*line)[BillLines::segment];
                        afterMeter = r.meter.text();
                        afterSegment = r.segment.isNull() ? QStringLiteral("") : r.segment;
                        haveLine = true;
                    }
                    sinceLookUp = 0;
                }
                ++sinceLookUp;
                clock.start();
                try {
                    // Made and then given back every time, so that the month's
                    // figures stay as the batches leave them; only the wait counts.
                    Transaction givenBack(db);
                    Invoicing::invoice(db, r);
                } catch (const DbError&) {
                    ++m_refused;
                }
                m_waits << clock.nsecsElapsed() / 1e9;
                QThread::msleep(20);
            } while (!m_stop);
            db.close();
        } catch (const DbError&) {
            ++m_refused;
        }
        QSqlDatabase::removeDatabase(name);
    }

    static constexpr int kLookUpEvery = 10;
    RoadContext& m_ctx;
    const Period m_period;
    QList<double> m_waits;
    int m_refused = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

StageOutcome auditAll(RoadContext& ctx)
{
    const int n = Audit::auditAll(ctx.db, ctx.period, DistrictCode(), kOperator, Clock::today());
    return {n, QString()};
}

StageOutcome calculateAll(RoadContext& ctx)
{
    Count::BillCalculator calc(ctx.db, ctx.period, session().RoundCharging != 0);
    Count::RunResult r;
    {
        WaitingCounter counter(ctx);
        r = calc.calculateOffice(Count::LossMode::Fixed);
    }
    const qint64 shares =
        count<"select count(*) as {Counted.rows} from {Readings} where {Readings.loss} <> 0", Readings>(ctx.db);
    QString note = QStringLiteral("%1 rows charged × (row + line), %2 loss shares").arg(r.rows).arg(shares);
    if (!r.failures.isEmpty())
        note += QStringLiteral("; %1 failed, first %2: %3")
                    .arg(r.failures.size())
                    .arg(r.failures.first().code, r.failures.first().reason);
    return {2 * qint64(r.rows) + shares, note};
}

StageOutcome openReadingGrid(RoadContext& ctx)
{
    ctx.selectSeconds = bareSelectSeconds(ctx.db, ctx.selectRows);
    QElapsedTimer clock;
    clock.start();
    frmYHCB window;
    window.show();
    auto* all = window.findChild<QRadioButton*>(QStringLiteral("Option1"));
    auto* grid = window.findChild<EditGrid*>(QStringLiteral("VS"));
    if (!all || !grid) throw DbError(QStringLiteral("录入用户电表抄见数 has no 全部 or no grid"));
    all->click();
    QApplication::processEvents();
    const qint64 shown = grid->rows() - 1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    window.close();
    return {shown, QStringLiteral("rows shown (window made, loaded, 全部 clicked)"), seconds};
}

// A collection invoice's print texts, from its line as recorded; safe on a
// drawer's thread.
QStringList collectionTexts(const BillLine& line, const QString& cashier, const QDate& today)
{
    return BillFace::printTextsOf(billFaceCaptions(line, BillFace::Variant::Collection, cashier, today),
                                  BillFace::Variant::Collection);
}

// The counter's evening: every customer who pays at the counter has the
// period's charged lines invoiced and paid in cash. A sample of them comes
// to the counter one by one (each invoice its own transaction, timed); the
// rest are printed district by district as the counter window prints a
// district's list: one print job, one transaction, numbered at its end.
// Each face is filled from the line as recorded and drawn onto a page that
// goes nowhere (an image of the invoice form). The prepaying customers'
// lines are left to the settlement.
StageOutcome invoiceAll(RoadContext& ctx)
{
    const QString counterCustomers =
        Sql::text<"not exists (select 1 from {Customers} y where y.{Customers.number} = substr({BillLines.meter}, 1, %1) "
                  "and y.{Customers.prepaid} > 0)",
                  Customers, BillLines>.arg(OrgCode::kCustomerWidth);
    using Code = Sql::Row<Picked::code>;
    const QList<Code> districts = Sql::read<Code>(
        ctx.db,
        Sql::text<"select distinct substr({BillLines.meter}, 1, %1) as {Picked.code} from {BillLines} "
                  "where {BillLines.period} = ? and {BillLines.state} = 2 and %2 order by 1",
                  BillLines, Picked>.arg(OrgCode::kDistrictWidth)
            .arg(counterCustomers),
        Sql::binds(ctx.period));

    Recordset recorded;
    recorded.setConnection(ctx.db);
    typeBillFields(recorded);
    FacePainter counterFaces(InvoiceLayout::CurrentPeriod);

    Invoicing::InvoiceRequest r;
    r.collection = Invoicing::Collection::AtCounter;
    r.paymentMeans = Invoicing::kCash;
    r.operatorName = session().OperatorName;
    r.openedFor = ctx.period;
    r.today = Clock::today();
    const auto readRecorded = [&] {
        recorded.setQuery(Sql::text<"select * from {BillLines} where {BillLines.period} = ? and {BillLines.meter} = ? "
                                    "and {BillLines.segment} = ?",
                                    BillLines>,
                          Sql::binds(r.period, r.meter, r.segment));
        recorded.requery();
    };
    // The time the faces take, apart: the drawing is the printer's work,
    // not the database's. The counter's faces are drawn at once, here.
    qint64 drawingNs = 0;
    QElapsedTimer drawing;
    const auto draw = [&] {
        drawing.start();
        counterFaces.draw(collectionTexts(billLineOf(recorded), r.operatorName, Clock::today()));
        drawingNs += drawing.nsecsElapsed();
    };
    qint64 invoiced = 0, passed = 0, jobs = 0;

    // The counter: lines spread over the office, one invoice each.
    using Key = Sql::Row<BillLines::meter, BillLines::segment>;
    const QList<Key> open = Sql::read<Key>(
        ctx.db,
        Sql::text<"select {BillLines.meter}, {BillLines.segment} from {BillLines} where {BillLines.period} = ? "
                  "and {BillLines.state} = 2 and %1 order by {BillLines.meter}, {BillLines.segment}",
                  BillLines>.arg(counterCustomers),
        Sql::binds(ctx.period));
    // At most a tenth of them: the rest is the districts' work.
    const qsizetype sample = std::min<qsizetype>(kCounterSample, std::max<qsizetype>(1, open.size() / 10));
    const qsizetype step = std::max<qsizetype>(1, open.size() / sample);
    ctx.counterSeconds.clear();
    QElapsedTimer clock;
    r.recorded = [&](QSqlDatabase, const Invoicing::BillTables&) { readRecorded(); };
    for (qsizetype i = 0; i < open.size() && ctx.counterSeconds.size() < sample; i += step) {
        r.period = ctx.period;
        r.meter = open[i][BillLines::meter];
        r.segment = open[i][BillLines::segment];
        clock.start();
        if (const std::optional<QString> number = Invoicing::invoiceLine(ctx.db, r)) {
            // The face is printed once the invoice is kept, as the window prints it.
            session().InvoiceNumber = *number;
            draw();
            ctx.counterSeconds << clock.nsecsElapsed() / 1e9;
            ++invoiced;
        } else {
            ++passed;
        }
    }
    const qint64 atCounter = invoiced;

    // The districts' print runs: each job recorded and committed, its faces
    // then drawn on the drawer's threads while the next job runs.
    r.recorded = {};
    FaceDrawer faces(InvoiceLayout::CurrentPeriod);
    using Listed = Sql::Row<BillLines::period, BillLines::meter, BillLines::segment>;
    for (const Code& d : districts) {
        const OrgCode::Condition c = OrgCode::startsWith(BillLines::meter.sql(), d[Picked::code]);
        // The district's lines, as the window lists them; the run takes their keys.
        const QList<Listed> list = Sql::read<Listed>(
            ctx.db,
            Sql::text<"select {BillLines.period}, {BillLines.meter}, {BillLines.segment} from {BillLines} where %1 "
                      "and {BillLines.period} = ? and {BillLines.state} = 2 and %2 "
                      "order by {BillLines.meter}, {BillLines.segment}",
                      BillLines>.arg(c.sql, counterCustomers),
            c.binds + Sql::binds(ctx.period));
        if (list.isEmpty()) continue;
        Invoicing::PrintRun run(ctx.db, ctx.period);
        for (const Listed& line : list) {
            r.period = line[BillLines::period];
            r.meter = line[BillLines::meter];
            r.segment = line[BillLines::segment];
            run.add(r);
        }
        for (const Invoicing::Outcome o : run.mark())
            if (o != Invoicing::Outcome::Invoiced) ++passed;
        if (run.size() == 0) continue;
        session().InvoiceNumber = run.number().last();
        const QList<BillLine> lines = run.recorded();
        run.commit();
        // Each face's captions are made on the worker that draws it, but for
        // a total the capitals cannot spell: that one is told on this
        // thread, the prompt's.
        QList<FaceDrawer::Texts> pages;
        pages.reserve(lines.size());
        for (const BillLine& line : lines) {
            if (AmountInChineseCapitals(line.total))
                pages << [line, cashier = r.operatorName, today = r.today] { return collectionTexts(line, cashier, today); };
            else
                pages << [texts = collectionTexts(line, r.operatorName, r.today)] { return texts; };
        }
        faces.add(pages);
        invoiced += run.size();
        ++jobs;
    }
    faces.finish();
    const qint64 workerNs = faces.drawingNs();
    // Each invoice writes its line and its reading row, and takes a number.
    QString note = QStringLiteral("%1 lines × (line + row + number), each face drawn: %2 at the counter one by one "
                                  "(p50 %3 ms, p99 %4 ms), %5 in %6 district print runs; the faces took %7 s")
                       .arg(invoiced)
                       .arg(atCounter)
                       .arg(QString::number(quantile(ctx.counterSeconds, 0.5) * 1000, 'f', 2),
                            QString::number(quantile(ctx.counterSeconds, 0.99) * 1000, 'f', 2))
                       .arg(invoiced - atCounter)
                       .arg(jobs)
                       .arg(QString::number(drawingNs / 1e9, 'f', 3));
    note += QStringLiteral(" at the counter, and %1 s on %2 threads beside the district runs")
                .arg(QString::number(workerNs / 1e9, 'f', 3))
                .arg(faces.threads());
    if (passed) note += QStringLiteral("; %1 passed over, failed").arg(passed);
    // The counter's invoices are kept one by one, a district's at the end of its job.
    return {3 * invoiced, note, -1, atCounter + jobs + passed, QStringLiteral("invoice or print job")};
}

qint64 settledRows(QSqlDatabase db, const Period& period)
{
    return count<"select count(*) as {Counted.rows} from {Readings} where {Readings.period} = ? and {Readings.state} = 4",
                 Readings>(db, Sql::binds(period)) +
           count<"select count(*) as {Counted.rows} from {BillLines} where {BillLines.period} = ? and {BillLines.state} = 4",
                 BillLines>(db, Sql::binds(period));
}

// The month's prepayment settlement. The office flag is cleared first, so
// that the stage can also run again on an office that was settled.
StageOutcome settleAll(RoadContext& ctx)
{
    Sql::exec(ctx.db, Sql::text<"update {SupplyOffices} set {SupplyOffices.prepaymentSettles} = 0", SupplyOffices>);
    const qint64 before = settledRows(ctx.db, ctx.period);
    ctx.balancesBefore.clear();
    using Balance = Sql::Row<Customers::number, Customers::prepaid>;
    for (const Balance& r : Sql::read<Balance>(
             ctx.db, Sql::text<"select {Customers.number}, {Customers.prepaid} from {Customers} where {Customers.prepaid} <> 0",
                               Customers>))
        ctx.balancesBefore.insert(r[Customers::number].text(), r[Customers::prepaid]);
    qint64 customers = 0;
    Prepayment::Settlement s;
    // The settlement's own time: the counts and balances around it are this
    // benchmark's check, not the office's work.
    double seconds = 0;
    {
        WaitingCounter counter(ctx);
        QElapsedTimer clock;
        clock.start();
        s = Prepayment::OffsetPrepayments(ctx.db, ctx.period, session().OperatorName, Clock::today(),
                                          [&](const QString&, const QString&, int) { ++customers; });
        seconds = clock.nsecsElapsed() / 1e9;
    }
    if (s == Prepayment::Settlement::NotCalculated) {
        // The settlement waits for audited rows with energy that have no bill;
        // the calculation never bills a reactive meter's rows (电价号 '0'), so
        // an office with power-factor customers is refused here.
        const qint64 waiting =
            count<"select count(*) as {Counted.rows} from {Readings} where {Readings.audited} = 1 and {Readings.paid} = 0 "
                  "and {Readings.state} in (0, 1) and {Readings.total} > 0",
                  Readings>(ctx.db);
        const qint64 reactive =
            count<"select count(*) as {Counted.rows} from {Readings} where {Readings.audited} = 1 and {Readings.paid} = 0 "
                  "and {Readings.state} in (0, 1) and {Readings.total} > 0 and {Readings.tariff} = '0'",
                  Readings>(ctx.db);
        return {0, QStringLiteral("refused: %1 audited rows without a bill (%2 of them reactive, 电价号 '0'); nothing settled")
                       .arg(waiting)
                       .arg(reactive)};
    }
    if (s != Prepayment::Settlement::Done)
        throw DbError(QStringLiteral("预交费冲账没有完成（%1）").arg(int(s)));
    const qint64 rows = settledRows(ctx.db, ctx.period) - before;
    // The balance copies on the settled customers' reading rows go down with the rows.
    return {rows + customers, QStringLiteral("%1 rows and lines settled, %2 customer balances").arg(rows).arg(customers),
            seconds};
}

qint64 statisticsRows(QSqlDatabase db, const Period& period)
{
    return count<"select count(*) as {Counted.rows} from {DistrictLosses} where {DistrictLosses.period} = ?",
                 DistrictLosses>(db, Sql::binds(period)) +
           count<"select count(*) as {Counted.rows} from {DistrictSales} where {DistrictSales.period} = ?",
                 DistrictSales>(db, Sql::binds(period)) +
           count<"select count(*) as {Counted.rows} from {PeakValley}", PeakValley>(db);
}

// The statistics build, then the classified build for every supply voltage
// the customers have (each build replaces the working table: its rows are
// counted after each).
StageOutcome buildAllStatistics(RoadContext& ctx)
{
    // The builds' own time: the counts between them are this benchmark's.
    qint64 ns = 0;
    QElapsedTimer clock;
    clock.start();
    Statistics::buildStatistics(ctx.db);
    ns += clock.nsecsElapsed();
    const qint64 statistics = statisticsRows(ctx.db, Statistics::currentPeriod(ctx.db));
    qint64 classified = 0;
    using Level = Sql::Row<Customers::voltage>;
    const QList<Level> levels = Sql::read<Level>(
        ctx.db, Sql::text<"select distinct {Customers.voltage} from {Customers} where {Customers.voltage} is not null "
                          "order by 1",
                          Customers>);
    for (const Level& level : levels) {
        clock.start();
        Classified::BuildClassifiedTable(ctx.db, level[Customers::voltage]);
        ns += clock.nsecsElapsed();
        classified += count<"select count(*) as {Counted.rows} from {ClassifiedRows}", ClassifiedRows>(ctx.db);
    }
    return {statistics + classified,
            QStringLiteral("%1 statistics rows, %2 classified rows over %3 voltages")
                .arg(statistics)
                .arg(classified)
                .arg(levels.size()),
            ns / 1e9};
}

// The office backed up and brought back as the administrator does it, into
// a fresh database of the same engine beside it: a new SQLite file in a
// folder of its own next to the office's, or on PostgreSQL a schema of
// roadbench's own named after the office's ("_restored"), dropped again
// afterwards. Its time is the backup's and the restore's.
StageOutcome backUpAndRestore(RoadContext& ctx)
{
    const DbConfig config = Db::config();
    const bool pg = config.engine == DbConfig::Engine::PostgreSQL;
    QTemporaryDir folder(pg ? QDir(QDir::tempPath()).filePath(QStringLiteral("roadbench-roundtrip-XXXXXX"))
                            : QFileInfo(config.file).absoluteDir().filePath(QStringLiteral("roadbench-roundtrip-XXXXXX")));
    if (!folder.isValid()) throw DbError(QStringLiteral("no folder for the copy: ") + folder.errorString());
    DbConfig into = config;
    if (pg) {
        into.schema = config.schema + QStringLiteral("_restored");
        if (!ownSchema(into, true)) {
            ctx.roundTrip.refused = QStringLiteral("the schema %1 was not made by roadbench and is left as it is").arg(into.schema);
            return {0, ctx.roundTrip.refused};
        }
    } else {
        into.file = folder.filePath(QStringLiteral("restored.db"));
    }
    const auto dropped = qScopeGuard([&] {
        if (pg) dropOwnSchema(into);
    });
    ctx.roundTrip = roundTrip(ctx.db, config, into, folder.path());
    const RoundTrip& r = ctx.roundTrip;
    StageOutcome o;
    o.seconds = r.backupSeconds + r.restoreSeconds;
    o.rows = r.rows;
    o.note = !r.made ? QStringLiteral("refused by ") + r.refused
             : r.differences.isEmpty()
                 ? QStringLiteral("backup %1 s, restore %2 s, %3 tables, %4 rows: exact")
                       .arg(QString::number(r.backupSeconds, 'f', 3), QString::number(r.restoreSeconds, 'f', 3))
                       .arg(r.tables)
                       .arg(r.rows)
                 : QStringLiteral("differs: ") + r.differences.join(QStringLiteral("; "));
    return o;
}

} // namespace

QList<Stage> roadStages()
{
    return {
        {QStringLiteral("init"), QStringLiteral("period initialisation"), QStringLiteral("Cycle::InitialisePeriod (dbinit)"),
         false, initialise},
        {QStringLiteral("grid"), QStringLiteral("reading grid, all rows"),
         QStringLiteral("frmYHCB, 全部 (its query and ReadingGrid::fill)"), true, openReadingGrid},
        {QStringLiteral("read"), QStringLiteral("readings by the terminal"),
         QStringLiteral("ExchangeFile::build, read and apply per district (batches of rows)"), false, importAll},
        {QStringLiteral("typed"), QStringLiteral("readings typed (sample)"),
         QStringLiteral("Cycle::SaveMeterReading + PlausibilityCheck per row"), false, typeSample},
        {QStringLiteral("audit"), QStringLiteral("audit all"), QStringLiteral("Audit::auditAll"), false, auditAll},
        {QStringLiteral("calc"), QStringLiteral("calculate all"),
         QStringLiteral("Count::BillCalculator::calculateOffice (loss, power factor, basic, four calculators)"), false,
         calculateAll},
        {QStringLiteral("invoice"), QStringLiteral("invoice and collect"),
         QStringLiteral("Invoicing::invoiceLine for a counter sample, Invoicing::PrintRun per district, cash, "
                        "+ PrintBillFace onto an image (the districts' on FaceDrawer's threads)"), false,
         invoiceAll},
        {QStringLiteral("settle"), QStringLiteral("prepayment settlement"), QStringLiteral("Prepayment::OffsetPrepayments"),
         false, settleAll},
        {QStringLiteral("stats"), QStringLiteral("statistics build"),
         QStringLiteral("Statistics::buildStatistics (tjbb) + Classified::BuildClassifiedTable per voltage"), false,
         buildAllStatistics},
        {QStringLiteral("backup"), QStringLiteral("backup and restore"),
         QStringLiteral("Backup::copyTo, then Backup::restore into a fresh database; every table compared"), false,
         backUpAndRestore, true},
    };
}

QList<Timed> runRoad(RoadContext& ctx, const QStringList& keys)
{
    Answering answers(ctx.messages);
    Clock::set(QDateTime(kRunDay, QTime(18, 0)));
    session().OperatorName = kOperator;
    reloadSupplyOffice(ctx.db);
    loadSystemParameters(ctx.db);
    if (!ctx.period.isValid()) ctx.period = session().period();

    QList<Timed> out;
    for (const Stage& s : roadStages()) {
        if (keys.isEmpty() ? s.apart : !keys.contains(s.key)) continue;
        Timed t{s.key, s.title, s.window, bool(s.run)};
        t.apart = s.apart;
        if (s.run) {
            const int checkpoints = checkpointsSoFar(ctx.db);
            QElapsedTimer clock;
            clock.start();
            const StageOutcome o = s.run(ctx);
            t.seconds = o.seconds >= 0 ? o.seconds : clock.nsecsElapsed() / 1e9;
            t.rows = o.rows;
            t.note = o.note;
            t.commits = o.commits;
            t.unit = o.unit;
            if (checkpoints >= 0) t.checkpoints = checkpointsSoFar(ctx.db) - checkpoints;
            // What a commit costs now, on the tables as the stage left them.
            t.commitSeconds = commitSeconds(ctx.db, kCommitSample);
        }
        out << t;
    }
    return out;
}

// ---------------------------------------------------------------- the floor

namespace {
const QString kScratch = QStringLiteral("bench_floor");
// The scratch table has a reading row's columns: texts, then millionths.
const std::array<const Schema::ColumnInfo*, 6> kScratchText{&Readings::meter,   &Readings::segment, &Readings::customerName,
                                                            &Readings::tariff,  &Readings::reader,  &Readings::readOn};
const std::array<const Schema::ColumnInfo*, 8> kScratchNumbers{
    &Readings::multiplier, &Readings::previous, &Readings::current,      &Readings::consumption,
    &Readings::adjustment, &Readings::total,    &Readings::energyCharge, &Readings::charges};
constexpr int kScratchTexts = int(kScratchText.size());

QString scratchColumns()
{
    QStringList cols{QStringLiteral("k")};
    for (const Schema::ColumnInfo* c : kScratchText) cols << c->sql();
    for (const Schema::ColumnInfo* c : kScratchNumbers) cols << c->sql();
    return cols.join(QStringLiteral(", "));
}

// Row i of the scratch table: texts and millionths like a reading row's.
QStringList scratchRow(qint64 i)
{
    QStringList v{QString::number(i), QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0')), QString(),
                  QStringLiteral("用户%1").arg(i), QStringLiteral("31"), QStringLiteral("抄表员1"),
                  QStringLiteral("2024-03-20")};
    for (int c = 0; c < int(kScratchNumbers.size()); ++c) v << QString::number((i * 7919 + c * 104729) % 1000000000);
    return v;
}

#ifdef BENCH_HAVE_LIBPQ
PGconn* libpqOf(QSqlDatabase db)
{
    const QVariant h = db.driver()->handle();
    if (!h.isValid()) return nullptr;
    const QByteArray type = h.typeName();
    if (type != "PGconn*" && type != "pg_conn*") return nullptr;
    return *static_cast<PGconn* const*>(h.data());
}
#endif
}

int checkpointsSoFar(QSqlDatabase db)
{
    if (!Dialect::isPostgres(db)) return -1;
    // PostgreSQL 17 counts them in a view of their own.
    bool ownView = false;
    {
        QSqlQuery version = Sql::run(db, QStringLiteral("select current_setting('server_version_num')::int"));
        ownView = version.next() && version.value(0).toInt() >= 170000;
    }
    QSqlQuery q = Sql::run(db, ownView ? QStringLiteral("select num_timed + num_requested from pg_stat_checkpointer")
                                       : QStringLiteral("select checkpoints_timed + checkpoints_req from pg_stat_bgwriter"));
    return q.next() ? q.value(0).toInt() : -1;
}

QString walBetweenCheckpoints(QSqlDatabase db)
{
    if (!Dialect::isPostgres(db)) return {};
    QSqlQuery q = Sql::run(db, QStringLiteral("select current_setting('max_wal_size')"));
    return q.next() ? q.value(0).toString() : QString();
}

QString bulkPath(QSqlDatabase db)
{
    if (!Dialect::isPostgres(db)) return QStringLiteral("one transaction, prepared insert");
#ifdef BENCH_HAVE_LIBPQ
    if (libpqOf(db)) return QStringLiteral("COPY through libpq");
#endif
    return QStringLiteral("multi-row inserts of 500");
}

double bulkWriteSeconds(QSqlDatabase db, qint64 rows)
{
    const bool pg = Dialect::isPostgres(db);
    QStringList defs{QStringLiteral("k bigint primary key")};
    for (const Schema::ColumnInfo* c : kScratchText) defs << c->sql() + QStringLiteral(" text");
    for (const Schema::ColumnInfo* c : kScratchNumbers) defs << c->sql() + QStringLiteral(" bigint");
    Sql::exec(db, QStringLiteral("drop table if exists ") + kScratch);
    Sql::exec(db, QStringLiteral("create table %1 (%2)").arg(kScratch, defs.join(QStringLiteral(", "))));
    const int width = kScratchTexts + int(kScratchNumbers.size()) + 1;

    QElapsedTimer clock;
    clock.start();
    {
        Transaction tx(db);
#ifdef BENCH_HAVE_LIBPQ
        if (PGconn* pq = pg ? libpqOf(db) : nullptr) {
            PGresult* r = PQexec(pq, QStringLiteral("copy %1 (%2) from stdin").arg(kScratch, scratchColumns()).toUtf8().constData());
            const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
            PQclear(r);
            if (!copying) throw DbError(QString::fromUtf8(PQerrorMessage(pq)));
            QByteArray buffer;
            for (qint64 i = 0; i < rows; ++i) {
                buffer += scratchRow(i).join(u'\t').toUtf8();
                buffer += '\n';
                if (buffer.size() > (1 << 20) || i + 1 == rows) {
                    if (PQputCopyData(pq, buffer.constData(), int(buffer.size())) != 1)
                        throw DbError(QString::fromUtf8(PQerrorMessage(pq)));
                    buffer.clear();
                }
            }
            if (PQputCopyEnd(pq, nullptr) != 1) throw DbError(QString::fromUtf8(PQerrorMessage(pq)));
            bool ok = true;
            while (PGresult* end = PQgetResult(pq)) {
                ok = ok && PQresultStatus(end) == PGRES_COMMAND_OK;
                PQclear(end);
            }
            if (!ok) throw DbError(QString::fromUtf8(PQerrorMessage(pq)));
            tx.commit();
            const double seconds = clock.nsecsElapsed() / 1e9;
            Sql::exec(db, QStringLiteral("drop table ") + kScratch);
            return seconds;
        }
#endif
        const int batch = pg ? 500 : 1;
        auto statement = [&](int n) {
            QStringList tuples;
            const QString marks = QStringLiteral("(") + QStringList(width, QStringLiteral("?")).join(u',') + u')';
            for (int i = 0; i < n; ++i) tuples << marks;
            return QStringLiteral("insert into %1 (%2) values %3").arg(kScratch, scratchColumns(), tuples.join(u','));
        };
        QSqlQuery full(db);
        if (!full.prepare(statement(batch))) Sql::fail(full, statement(batch));
        auto bindRow = [](QSqlQuery& q, int at, qint64 i) {
            const QStringList v = scratchRow(i);
            q.bindValue(at, i);
            for (int c = 1; c < v.size(); ++c) {
                if (c <= kScratchTexts) q.bindValue(at + c, v[c]);
                else q.bindValue(at + c, v[c].toLongLong());
            }
        };
        qint64 i = 0;
        for (; i + batch <= rows; i += batch) {
            for (int j = 0; j < batch; ++j) bindRow(full, j * width, i + j);
            if (!full.exec()) Sql::fail(full, QStringLiteral("floor insert"));
        }
        if (i < rows) {
            QSqlQuery tail(db);
            const int n = int(rows - i);
            if (!tail.prepare(statement(n))) Sql::fail(tail, statement(n));
            for (int j = 0; j < n; ++j) bindRow(tail, j * width, i + j);
            if (!tail.exec()) Sql::fail(tail, QStringLiteral("floor insert"));
        }
        tx.commit();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    Sql::exec(db, QStringLiteral("drop table ") + kScratch);
    return seconds;
}

double commitSeconds(QSqlDatabase db, int count)
{
    const QString table = QStringLiteral("bench_commit");
    Sql::exec(db, QStringLiteral("drop table if exists ") + table);
    Sql::exec(db, QStringLiteral("create table %1 (k bigint primary key, v text)").arg(table));
    QSqlQuery insert(db);
    const QString statement = QStringLiteral("insert into %1 (k, v) values (?, ?)").arg(table);
    if (!insert.prepare(statement)) Sql::fail(insert, statement);
    QList<double> each;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        Transaction tx(db);
        insert.bindValue(0, i);
        insert.bindValue(1, QStringLiteral("一行"));
        if (!insert.exec()) Sql::fail(insert, statement);
        tx.commit();
        each << clock.nsecsElapsed() / 1e9;
    }
    // The median: a stall of the disk or of a busy machine now and then
    // says nothing of what a commit costs.
    const double seconds = quantile(each, 0.5);
    Sql::exec(db, QStringLiteral("drop table ") + table);
    return seconds;
}

double bareSelectSeconds(QSqlDatabase db, qint64& rows)
{
    QElapsedTimer clock;
    clock.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString& statement = Sql::text<
        "select {Readings.meter}, {Readings.customerName}, {Readings.segment}, {Readings.tariff}, {Readings.multiplier}, "
        "{Readings.previous}, {Readings.current}, {Readings.consumption}, {Readings.adjustment}, {Readings.reduction}, "
        "{Readings.carried}, {Readings.prepaid} from {Readings} where {Readings.state} in (0, 1) and {Readings.audited} = 0 "
        "order by {Readings.area}, {Readings.route}, {Readings.meter}, {Readings.segment}",
        Readings>;
    if (!q.exec(statement)) Sql::fail(q, statement);
    rows = 0;
    qint64 touched = 0;
    // The floor touches every field of every row, whatever it holds: no
    // value is read for what it means.
    const int fields = q.record().count();
    while (q.next()) {
        for (int c = 0; c < fields; ++c) touched += q.isNull(c) ? 0 : 1;
        ++rows;
    }
    Q_UNUSED(touched);
    return clock.nsecsElapsed() / 1e9;
}

double peakMemoryMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0; // kB on Linux
}

double quantile(QList<double> values, double q)
{
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype rank = qsizetype(std::ceil(q * double(values.size())));
    return values[qBound<qsizetype>(0, rank - 1, values.size() - 1)];
}

QStringList checkRoad(const RoadContext& ctx, const QList<Timed>& stages)
{
    QSet<QString> ran;
    for (const Timed& t : stages)
        if (t.built) ran << t.key;
    QStringList failed;
    const QVariantList period = Sql::binds(ctx.period);

    if (ran.contains(QStringLiteral("calc"))) {
        const qint64 unbilled =
            count<"select count(*) as {Counted.rows} from {Readings} d where d.{Readings.period} = ? "
                  "and d.{Readings.total} > 0 and coalesce(d.{Readings.tariff}, '') <> '0' and not exists "
                  "(select 1 from {BillLines} f where f.{BillLines.meter} = d.{Readings.meter} "
                  "and f.{BillLines.segment} = d.{Readings.segment} and f.{BillLines.period} = d.{Readings.period})",
                  Readings, BillLines>(ctx.db, period);
        if (unbilled) failed << QStringLiteral("%1 chargeable rows without a bill line").arg(unbilled);
        const qint64 orphans =
            count<"select count(*) as {Counted.rows} from {BillLines} f where f.{BillLines.period} = ? and not exists "
                  "(select 1 from {Readings} d where f.{BillLines.meter} = d.{Readings.meter} "
                  "and f.{BillLines.segment} = d.{Readings.segment} and f.{BillLines.period} = d.{Readings.period})",
                  Readings, BillLines>(ctx.db, period);
        if (orphans) failed << QStringLiteral("%1 bill lines without their row").arg(orphans);
        using Sum = Sql::Row<Picked::amount>;
        const auto rows = Sql::readOne<Sum>(
            ctx.db,
            Sql::text<"select sum(d.{Readings.charges}) as {Picked.amount} from {Readings} d where d.{Readings.period} = ? "
                      "and exists (select 1 from {BillLines} f where f.{BillLines.meter} = d.{Readings.meter} "
                      "and f.{BillLines.segment} = d.{Readings.segment} and f.{BillLines.period} = d.{Readings.period})",
                      Readings, BillLines, Picked>,
            period);
        const auto lines = Sql::readOne<Sum>(
            ctx.db,
            Sql::text<"select sum({BillLines.total}) as {Picked.amount} from {BillLines} where {BillLines.period} = ?",
                      BillLines, Picked>,
            period);
        const Decimal rowSum = rows ? (*rows)[Picked::amount] : Decimal();
        const Decimal lineSum = lines ? (*lines)[Picked::amount] : Decimal();
        if (rowSum.round(2) != lineSum.round(2))
            failed << QStringLiteral("rows charge %1, lines %2").arg(rowSum.toFixed(2), lineSum.toFixed(2));
    }

    if (ran.contains(QStringLiteral("invoice"))) {
        QList<qint64> numbers;
        bool readable = true;
        using Invoice = Sql::Row<BillLines::invoice>;
        for (const Invoice& r : Sql::read<Invoice>(
                 ctx.db,
                 Sql::text<"select {BillLines.invoice} from {BillLines} where {BillLines.period} = ? and {BillLines.state} = 3",
                           BillLines>,
                 period)) {
            bool ok = false;
            numbers << r[BillLines::invoice].trimmed().toLongLong(&ok);
            readable = readable && ok;
        }
        std::sort(numbers.begin(), numbers.end());
        const qint64 last = Documents::lastDocumentNumber(ctx.db, Documents::Counter::Invoice);
        if (!readable) failed << QStringLiteral("invoiced lines without a number");
        else if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
            failed << QStringLiteral("an invoice number given twice");
        else if (!numbers.isEmpty() && (numbers.last() != last || numbers.last() - numbers.first() + 1 != numbers.size()))
            failed << QStringLiteral("invoice numbers %1 to %2 for %3 lines, counter at %4")
                          .arg(numbers.first())
                          .arg(numbers.last())
                          .arg(numbers.size())
                          .arg(last);
    }

    if (ran.contains(QStringLiteral("settle"))) {
        QHash<QString, Decimal> settled;
        using Settled = Sql::Row<Picked::code, Picked::amount>;
        for (const Settled& r : Sql::read<Settled>(
                 ctx.db,
                 Sql::text<"select substr({Readings.meter}, 1, %1) as {Picked.code}, sum({Readings.charges}) as {Picked.amount} "
                           "from {Readings} where {Readings.period} = ? and {Readings.state} = 4 "
                           "group by substr({Readings.meter}, 1, %1)",
                           Readings, Picked>.arg(OrgCode::kCustomerWidth),
                 period))
            settled.insert(r[Picked::code], r[Picked::amount]);
        int wrong = 0;
        QString first;
        using Balance = Sql::Row<Customers::number, Customers::prepaid>;
        for (const Balance& r : Sql::read<Balance>(
                 ctx.db, Sql::text<"select {Customers.number}, {Customers.prepaid} from {Customers}", Customers>)) {
            const QString customer = r[Customers::number].text();
            const Decimal now = r[Customers::prepaid];
            const Decimal expected = ctx.balancesBefore.value(customer) - settled.value(customer);
            if (now != expected || now.isNegative()) {
                if (!wrong++) first = QStringLiteral("%1 holds %2, %3 expected").arg(customer, now.toFixed(2), expected.toFixed(2));
            }
        }
        if (wrong) failed << QStringLiteral("%1 balances differ from their settlements, first %2").arg(wrong).arg(first);
    }
    return failed;
}

}
