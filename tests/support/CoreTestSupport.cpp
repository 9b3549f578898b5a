/*
 * Gives a database test its fresh database, scripted replies to prompts, fixture rows and a second
 * workstation to compete with. TestDatabase comes first and must outlive the rest, since the row
 * helpers, OtherWorkstation and LockWatch all work on the database it opened. ScriptedPrompt
 * installs itself as the prompt handler, gathers every mismatch between script and questions, and
 * reports them when it is destroyed. For tests of locking, WorkstationThread runs work on its own
 * connection while a LockWatch polls the engine, and whileOtherWorkstationWaits() uses both to
 * release a lock once the other side is waiting for it or has finished.
 */
#include "CoreTestSupport.h"
#include "AllSchemas.h"
#include "NetworkTables.h"
#include "Clock.h"
#include "Database.h"
#include "Dialect.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <thread>

TestDatabase::TestDatabase()
{
    // Sends QStandardPaths to its test locations, so a test does not touch the user's own files
    // there.
    QStandardPaths::setTestModeEnabled(true);
    // Every test runs with the check that no statement runs while another's
    // rows on the same connection are still being read.
    Sql::setOpenResultCheck(true);
    schema::registerAll();
    resetSession();
    Paths::setProgramFolder(m_dir.path());
    DbConfig c;
    m_pg = qEnvironmentVariable("BRELLIN_TEST_DB").compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0;
    if (m_pg) {
        c.engine = DbConfig::Engine::PostgreSQL;
        c.host = qEnvironmentVariable("PGHOST");
        bool ok = false;
        const int port = qEnvironmentVariable("PGPORT").toInt(&ok);
        // A PGPORT that is unset or not a number leaves the port that DbConfig starts with.
        if (ok) c.port = port;
        c.database = qEnvironmentVariable("BRELLIN_TEST_PG_DATABASE", QStringLiteral("brellin_test"));
        c.user = qEnvironmentVariable("PGUSER");
        // The PostgreSQL database is shared, so the process number keeps parallel test programs
        // apart and the random number keeps apart the tests within one program, as in
        // t_4711_88213.
        m_schema = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->bounded(1u << 30));
        c.schema = m_schema;
    } else {
        c.file = m_dir.filePath(QStringLiteral("VREX.db"));
    }
    m_config = c;
    Db::open(c);
    session().ConnectionString = c.description();
}

TestDatabase::~TestDatabase()
{
    // Dropping the schema needs the connection, so it comes before Db::close(). The error is
    // caught because an exception leaving a destructor would end the program.
    if (m_pg && Db::isOpen()) {
        try {
            Sql::exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Sql::quoted(m_schema)));
        } catch (const DbError&) {
            // A schema left behind holds only this test's rows; the next
            // test makes a schema of its own.
        }
    }
    // Closes the database while its folder still exists: m_dir removes the folder after this body
    // has run.
    Db::close();
    Clock::reset();
}

QSqlDatabase TestDatabase::db() const { return Db::connection(); }

QSqlDatabase TestDatabase::openAnother(const QString& connectionName) const
{
    // The kept configuration includes the schema name, so the new connection sees this test's
    // tables and not another's.
    return Db::connect(m_config, connectionName);
}

void TestDatabase::writeSystemIni(const QString& text) const
{
    QFile f(m_dir.filePath(QStringLiteral("system.ini")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
}

OtherWorkstation::OtherWorkstation() : m_name(QStringLiteral("other workstation"))
{
    // The clone copies the connection settings but not what was set by SQL afterwards, so on
    // PostgreSQL the search path is set again below. The connection name is fixed, so only one
    // OtherWorkstation may exist at a time.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(Db::connection(), m_name);
    if (!db.open()) qFatal("the second connection does not open");
    if (!Db::config().schema.isEmpty())
        Sql::exec(db, QStringLiteral("SET search_path TO ") + Sql::quoted(Db::config().schema));
}

OtherWorkstation::~OtherWorkstation()
{
    // Passing false keeps the lookup from opening the connection again. No handle to it may remain
    // when removeDatabase() runs, which is why none is kept in a variable.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase OtherWorkstation::db() const { return QSqlDatabase::database(m_name, false); }

void OtherWorkstation::insertRow(const QString& table, const QStringList& columns, const QVariantList& values) const
{
    ::insertRow(db(), table, columns, values);
}

ScriptedPrompt::ScriptedPrompt() { Prompt::setHandler(this); }

ScriptedPrompt::~ScriptedPrompt()
{
    Prompt::setHandler(nullptr);
    verify();
}

QStringList ScriptedPrompt::faults() const
{
    QStringList out;
    for (const QString& q : unanswered) out << QStringLiteral("asked without a scripted answer: \"%1\"").arg(q);
    for (Prompt::Answer a : m_answers) out << QStringLiteral("scripted answer %1 never used").arg(int(a));
    for (const auto& i : m_inputs) out << QStringLiteral("scripted input \"%1\" never used").arg(i.value_or(QStringLiteral("<cancel>")));
    for (const auto& f : m_files) out << QStringLiteral("scripted file \"%1\" never used").arg(f.value_or(QStringLiteral("<cancel>")));
    for (const auto& c : m_choices)
        out << QStringLiteral("scripted choice %1 never used").arg(c ? QString::number(*c) : QStringLiteral("<cancel>"));
    return out;
}

QStringList ScriptedPrompt::takeFaults()
{
    // The texts are built before the lists are emptied. What was shown stays recorded; clear() is
    // what forgets messages.
    const QStringList f = faults();
    unanswered.clear();
    m_answers.clear();
    m_inputs.clear();
    m_files.clear();
    m_choices.clear();
    return f;
}

void ScriptedPrompt::verify()
{
    const QStringList f = takeFaults();
    // The script is already emptied here, whatever follows. Outside a running test function there
    // is nothing to fail, so the faults are dropped.
    if (f.isEmpty() || !QTest::currentTestFunction()) return;
    QTest::qFail(qPrintable(QStringLiteral("prompt script: ") + f.join(QStringLiteral("; "))), __FILE__, __LINE__);
}

bool ScriptedPrompt::saw(const QString& text) const
{
    for (const Prompt::Message& m : shown)
        if (m.text == text) return true;
    return false;
}

Prompt::Answer ScriptedPrompt::ask(const Prompt::Message& m)
{
    shown << m;
    if (m.buttons == Prompt::Buttons::Ok) {
        // A box with only OK uses up a scripted Ok if that is next, but leaves other answers
        // alone. With Yes scripted, a notice followed by a question returns Ok and then Yes.
        if (!m_answers.isEmpty() && m_answers.first() == Prompt::Answer::Ok) m_answers.removeFirst();
        return Prompt::Answer::Ok;
    }
    if (!m_answers.isEmpty()) return m_answers.takeFirst();
    // The question is noted as a fault, yet the caller still gets a refusal, so the action can run
    // to its end before the test fails.
    unanswered << m.text;
    return m.buttons == Prompt::Buttons::YesNo || m.buttons == Prompt::Buttons::YesNoCancel ? Prompt::Answer::No
                                                                                            : Prompt::Answer::Cancel;
}

std::optional<QString> ScriptedPrompt::input(const QString& text, const QString&, const QString&)
{
    inputPrompts << text;
    // The caller sees the same empty result as for a scripted cancel, but only the missing script
    // counts as a fault. Files and choices work the same way.
    if (m_inputs.isEmpty()) {
        unanswered << text;
        return std::nullopt;
    }
    return m_inputs.takeFirst();
}

std::optional<QString> ScriptedPrompt::chooseFile(const Prompt::FileRequest& request)
{
    fileRequests << request;
    if (m_files.isEmpty()) {
        unanswered << request.title;
        return std::nullopt;
    }
    return m_files.takeFirst();
}

std::optional<int> ScriptedPrompt::choose(const Prompt::ChoiceRequest& request)
{
    choiceRequests << request;
    if (m_choices.isEmpty()) {
        unanswered << request.text;
        return std::nullopt;
    }
    return m_choices.takeFirst();
}

void insertRow(const QString& table, const QStringList& columns, const QVariantList& values)
{
    insertRow(Sql::db(), table, columns, values);
}

void insertOffice(const QString& code, const QString& name, const QString& period)
{
    using schema::SupplyOffices;
    // The period is converted here because a Cell takes run-time text directly just for key
    // columns; other columns want their own C++ type.
    insertRow<SupplyOffices>(
        {{SupplyOffices::code, code}, {SupplyOffices::name, name}, {SupplyOffices::period, Period::fromText(period)}});
}

void insertRow(QSqlDatabase db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList q, m;
    QVariantList binds;
    const Schema::Table* t = Schema::find(table);
    for (int i = 0; i < columns.size(); ++i) {
        q << Sql::quoted(columns[i]);
        m << QStringLiteral("?");
        // For a table or column the schema does not know, the value is bound as given. For a known
        // one it is converted, so "0.5" in a Decimal column is stored as 500000 millionths. A
        // value missing at the end of the list is bound as NULL.
        const Schema::Column* c = t ? t->column(columns[i]) : nullptr;
        binds << (c ? Schema::toStored(c->type, values.value(i)) : values.value(i));
    }
    Sql::exec(db, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, q.join(u','), m.join(u',')), binds);
}

void insertCells(QSqlDatabase db, const QString& table, const QList<const Schema::ColumnInfo*>& columns,
                 const QVariantList& values)
{
    QStringList names, marks;
    for (const Schema::ColumnInfo* c : columns) {
        names << c->sql();
        marks << QStringLiteral("?");
    }
    // The values come from Cell already in stored form, so converting them again as insertRow()
    // does would scale a Decimal twice.
    Sql::exec(db, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(u','), marks.join(u',')), values);
}

// The count of waits is taken now and later compared with the current one, so on SQLite the watch
// must be made before the work that is expected to wait. The object's address keeps the connection
// names of living watches apart.
LockWatch::LockWatch(const TestDatabase& test)
    : m_pg(test.isPostgres()), m_name(QStringLiteral("lock-watch-%1").arg(quintptr(this))),
      m_waitsBefore(Db::lockWaitsBegun())
{
    // Polling gets its own connection, as the test's own may be inside a transaction. It belongs
    // to the thread that makes the watch, so that thread must also do the polling.
    if (m_pg) test.openAnother(m_name);
}

LockWatch::~LockWatch()
{
    if (!m_pg) return;
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

int LockWatch::sessionOf(QSqlDatabase db)
{
    if (!Dialect::isPostgres(db)) return 0;
    const auto r = Sql::row(db, QStringLiteral("select pg_backend_pid()"), {});
    return r ? r->value(0).toInt() : 0;
}

bool LockWatch::untilWaitingOrDone(const std::function<int()>& session, const std::function<bool()>& done)
{
    // A bound on the polls only, so that a broken test ends instead of
    // hanging; it is never what a test's outcome depends on.
    for (int poll = 0; poll < 600000; ++poll) {
        // Asked first, so work that finished without ever waiting ends the loop.
        if (done()) return true;
        if (m_pg) {
            const int pid = session();
            // Zero means the other thread has not yet reported its session, so there is nothing to
            // look up in this round.
            if (pid != 0) {
                const auto r = Sql::row(QSqlDatabase::database(m_name, false),
                                        QStringLiteral("select wait_event_type from pg_stat_activity where pid = ?"),
                                        {pid});
                if (r && r->value(0).toString() == QLatin1String("Lock")) return true;
            }
        } else if (Db::lockWaitsBegun() > m_waitsBefore) {
            // The counter covers the whole program, so a wait begun by any of its connections is
            // taken for the awaited one.
            return true;
        }
        // With 600000 rounds of 500 microseconds, the loop gives up after five minutes at the
        // earliest.
        QThread::usleep(500);
    }
    return false;
}

// The watch is built before the thread starts, so no wait of the work can be missed. The thread
// keeps a reference to `test`, which must therefore live until finish() has returned.
WorkstationThread::WorkstationThread(const TestDatabase& test, std::function<void(QSqlDatabase)> work)
    : m_watch(std::make_unique<LockWatch>(test))
{
    static std::atomic<int> made{0};
    const QString name = QStringLiteral("other-workstation-%1").arg(++made);
    m_thread = std::thread([this, &test, name, work = std::move(work)] {
        {
            // The inner block ends the life of this handle before removeDatabase() is called. The
            // connection is opened here because Qt allows its use just in the thread that created
            // it.
            QSqlDatabase odb = test.openAnother(name);
            // Published before the work starts, so the watch can already find the session when the
            // work meets its first lock.
            m_session = LockWatch::sessionOf(odb);
            try {
                work(odb);
            } catch (const DbError& e) {
                m_failure = e.message();
            }
            odb.close();
        }
        QSqlDatabase::removeDatabase(name);
        // Set last, so isDone() gives true only after the connection is gone.
        m_done = true;
    });
}

WorkstationThread::~WorkstationThread() { finish(); }

bool WorkstationThread::untilWaitingOrDone()
{
    return m_watch->untilWaitingOrDone([this] { return m_session.load(); }, [this] { return m_done.load(); });
}

bool WorkstationThread::isDone() const { return m_done; }

QString WorkstationThread::finish()
{
    // The check lets finish() be called again, as the destructor does. Joining also makes
    // m_failure readable without a lock. A caller holding the lock the work waits for must release
    // it first, or this call does not return.
    if (m_thread.joinable()) m_thread.join();
    return m_failure;
}

QString whileOtherWorkstationWaits(const TestDatabase& test, const std::function<void(QSqlDatabase)>& work,
                                   const std::function<void()>& release)
{
    WorkstationThread other(test, work);
    const bool ordered = other.untilWaitingOrDone();
    // Runs even when the wait was not seen, since the other thread may need the lock before
    // finish() can join it.
    release();
    const QString failure = other.finish();
    if (!ordered) return QStringLiteral("the other workstation neither waited for a lock nor finished");
    return failure;
}

void failUpdatesOf(QSqlDatabase db, const QString& table, const QString& condition)
{
    // Quotes are removed so that the table name can become part of the trigger's name. That name
    // depends on the table alone, so a table can have one such trigger at a time.
    const QString trigger = QStringLiteral("fail_updates_of_%1").arg(QString(table).remove(QLatin1Char('"')));
    if (Dialect::isPostgres(db)) {
        // Replacing the function lets several tables share it within one test.
        Sql::exec(db, QStringLiteral("create or replace function fail_update() returns trigger language plpgsql as "
                                     "$$ begin raise exception 'update refused by the test'; end $$"));
        Sql::exec(db, QStringLiteral("create trigger %1 before update on %2 for each row when (%3) execute function fail_update()")
                          .arg(Sql::quoted(trigger), Sql::quoted(table), condition));
    } else {
        // In SQLite, abort undoes the failing statement and leaves the transaction open, whereas
        // the PostgreSQL exception makes the transaction refuse further statements until it is
        // rolled back.
        Sql::exec(db, QStringLiteral("create trigger %1 before update on %2 for each row when %3 "
                                     "begin select raise(abort, 'update refused by the test'); end")
                          .arg(Sql::quoted(trigger), Sql::quoted(table), condition));
    }
}
