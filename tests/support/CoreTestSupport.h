#pragma once
// What every database test shares: a fresh database per test (SQLite by
// default, PostgreSQL when BRELLIN_TEST_DB=postgres) and a scripted prompt
// service. Links only the core and the schema, so logic tests stay free of
// window code.
//
// PostgreSQL: the server of PGHOST/PGPORT (local socket by default), database
// BRELLIN_TEST_PG_DATABASE (default brellin_test), user PGUSER; each test gets
// a schema of its own that is dropped afterwards.
#include "Columns.h"
#include "Database.h"
#include "Keys.h"
#include "Prompt.h"
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <atomic>
#include <memory>
#include <thread>
#include <optional>
#include <type_traits>

// A row's key from the texts a test writes the row with.
inline MeterSegment rowKey(const QString& meter, const QString& segment = {})
{
    return MeterSegment(MeterNumber::fromStored(meter), segment);
}

class TestDatabase {
public:
    // Registers every table, opens a fresh empty database and makes its
    // folder the program folder.
    TestDatabase();
    ~TestDatabase();
    QString folder() const { return m_dir.path(); }
    QSqlDatabase db() const;
    bool isPostgres() const { return m_pg; }
    // Write system.ini in the program folder.
    void writeSystemIni(const QString& text) const;
    // A second connection to the same database (another workstation), opened
    // in the calling thread; remove it with QSqlDatabase::removeDatabase.
    QSqlDatabase openAnother(const QString& connectionName) const;

private:
    DbConfig m_config;
    QTemporaryDir m_dir;
    bool m_pg = false;
    QString m_schema;
};

// Answers message boxes from a script and records what was shown.
//
// How to script: before the action, call answer() once for every question
// the action asks (Yes/No, OK/Cancel ... boxes), in the order they come, and
// answerInput() for every input box. Boxes with only OK need no answer.
// The prompt is strict: when it goes away (the end of the test, or its
// cleanup) the test fails if a question came without a scripted answer or a
// scripted answer was never used. File dialogs are scripted with answerFile(). A test that means to check that nothing is
// asked scripts nothing; one that expects a refusal scripts the No.
class ScriptedPrompt : public Prompt::Handler {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;
    // Answers for the next questions, in order.
    void answer(Prompt::Answer a) { m_answers << a; }
    void answerInput(const std::optional<QString>& text) { m_inputs << text; }
    // The file chosen in the next file dialog (nothing: cancelled).
    void answerFile(const std::optional<QString>& path) { m_files << path; }
    // The row picked in the next list to choose from (nothing: cancelled).
    void answerChoice(const std::optional<int>& row) { m_choices << row; }
    QList<Prompt::Message> shown;
    QStringList inputPrompts;
    QList<Prompt::FileRequest> fileRequests;
    QList<Prompt::ChoiceRequest> choiceRequests;
    // Questions and input boxes that came without a scripted answer (they
    // were answered No / Cancel); each one fails the test at the end.
    QStringList unanswered;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    bool saw(const QString& text) const;
    // Forget what was shown; unused answers and unanswered questions still count.
    void clear() { shown.clear(); inputPrompts.clear(); }
    // The faults so far: unanswered questions and unused answers. Empty when
    // the script matched.
    QStringList faults() const;
    // The faults, and a new script from here on.
    QStringList takeFaults();
    // Fail the running test on any fault, then start a new script.
    void verify();

    Prompt::Answer ask(const Prompt::Message& m) override;
    std::optional<QString> input(const QString& text, const QString& title, const QString& initial) override;
    std::optional<QString> chooseFile(const Prompt::FileRequest& request) override;
    std::optional<int> choose(const Prompt::ChoiceRequest& request) override;

private:
    QList<Prompt::Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
    QList<std::optional<QString>> m_files;
    QList<std::optional<int>> m_choices;
};

class LockWatch;

// Another workstation's work, started at once on a second connection in a
// thread of its own, for a test whose own steps go on while it runs (a
// progress callback inside this workstation's transaction).
// untilWaitingOrDone() returns once the work waits for a lock (LockWatch) or
// is done: false only when neither happened for a very long time. finish()
// awaits the work and gives the DbError message it ended with, empty when it
// ran through (the destructor awaits it too).
class WorkstationThread {
public:
    WorkstationThread(const TestDatabase& test, std::function<void(QSqlDatabase)> work);
    ~WorkstationThread();
    bool untilWaitingOrDone();
    bool isDone() const;
    QString finish();
    WorkstationThread(const WorkstationThread&) = delete;
    WorkstationThread& operator=(const WorkstationThread&) = delete;

private:
    std::unique_ptr<LockWatch> m_watch;
    std::atomic<int> m_session{0};
    std::atomic<bool> m_done{false};
    QString m_failure;
    std::thread m_thread;
};

// Another workstation working while this one holds its transaction open:
// `work` runs on a second connection in a thread of its own; once it waits
// for a lock (LockWatch) or is done, `release` ends this workstation's
// transaction (usually its commit), then the other is awaited. Returns the
// DbError message `work` ended with, empty when it ran through.
QString whileOtherWorkstationWaits(const TestDatabase& test, const std::function<void(QSqlDatabase)>& work,
                                   const std::function<void()>& release);

// Tells by the engine's own locks that another connection now waits for a
// lock: on PostgreSQL its session (by its backend's number) waits on a lock,
// on SQLite one of this program's connections began waiting for the file's
// write lock since the watch was made. No clock decides anything: a test
// orders its steps by it.
class LockWatch {
public:
    explicit LockWatch(const TestDatabase& test);
    ~LockWatch();
    // The number a connection's session has on the PostgreSQL server (0 on SQLite).
    static int sessionOf(QSqlDatabase db);
    // Returns once the connection whose session is `session` (ignored on
    // SQLite) waits for a lock, or `done()` gives true; false when neither
    // happened for a very long time (a test that hangs otherwise).
    bool untilWaitingOrDone(const std::function<int()>& session, const std::function<bool()>& done);

private:
    bool m_pg;
    QString m_name;
    quint64 m_waitsBefore;
};

// One column of a fixture row and its value, for insertRow<T>: the column
// is a handle of the table T (any other fails the build) and the value is
// the column's C++ type, bound as the program binds it (a Decimal as its
// millionths, a Period as "yyyymm", a key as its text):
//
//   insertRow<Meters>({{Meters::number, "01001000101"}, {Meters::multiplier, 20},
//                      {Meters::rate, "0.5"}, {Meters::stopped, std::nullopt}});
//
// A string literal is taken for a key (the text the column holds), a
// Decimal (in units), a Period ("yyyymm") or a date ("yyyy-MM-dd"); a text
// that is no such value stops the test. std::nullopt writes NULL. A
// floating-point number fails the build: write the units as text.
template <class T> class Cell {
    template <class H> static consteval bool ofTable()
    {
        return []<int... I>(std::integer_sequence<int, I...>) {
            return (std::is_same_v<std::remove_cvref_t<decltype(T::column_(Schema::At<I>{}))>, H> || ...);
        }(std::make_integer_sequence<int, Schema::columnCount<T>()>{});
    }
    template <class Cpp> static constexpr bool isKey = requires { Cpp::kWidth; };

public:
    template <class Cpp, class Tag>
        requires(ofTable<Schema::Handle<Cpp, Tag>>())
    Cell(const Schema::Handle<Cpp, Tag>& column, const std::type_identity_t<Cpp>& value)
        : column(&column), stored(Schema::Stored<Cpp>::write(value))
    {
    }
    template <class Cpp, class Tag, size_t N>
        requires(ofTable<Schema::Handle<Cpp, Tag>>()
                 && (isKey<Cpp> || std::is_same_v<Cpp, Decimal> || std::is_same_v<Cpp, Period> || std::is_same_v<Cpp, QDate>))
    Cell(const Schema::Handle<Cpp, Tag>& column, const char (&text)[N]) : column(&column), stored(fromText<Cpp>(QString::fromUtf8(text)))
    {
    }
    // A key column given its text at run time.
    template <class Cpp, class Tag>
        requires(ofTable<Schema::Handle<Cpp, Tag>>() && isKey<Cpp>)
    Cell(const Schema::Handle<Cpp, Tag>& column, const QString& text) : column(&column), stored(text)
    {
    }
    template <class Cpp, class Tag>
        requires(ofTable<Schema::Handle<Cpp, Tag>>())
    Cell(const Schema::Handle<Cpp, Tag>& column, std::nullopt_t) : column(&column)
    {
    }
    template <class Cpp, class Tag, class F>
        requires std::is_floating_point_v<F>
    Cell(const Schema::Handle<Cpp, Tag>&, F) = delete;

    const Schema::ColumnInfo* column;
    QVariant stored;

private:
    template <class Cpp> static QVariant fromText(const QString& text)
    {
        if constexpr (isKey<Cpp>) {
            return text;
        } else if constexpr (std::is_same_v<Cpp, Decimal>) {
            return Decimal::fromText(text).toVariant();
        } else if constexpr (std::is_same_v<Cpp, Period>) {
            const Period p = Period::fromText(text);
            if (!p.isValid()) qFatal("fixture: \"%s\" is no period", qPrintable(text));
            return p.text();
        } else {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid()) qFatal("fixture: \"%s\" is no date", qPrintable(text));
            return Schema::Stored<QDate>::write(d);
        }
    }
};

// Insert a fixture row of T's columns (Cell); the columns not given take
// their defaults.
void insertCells(QSqlDatabase db, const QString& table, const QList<const Schema::ColumnInfo*>& columns,
                 const QVariantList& values);
template <class T> void insertRow(QSqlDatabase db, std::initializer_list<Cell<T>> cells)
{
    QList<const Schema::ColumnInfo*> columns;
    QVariantList values;
    for (const Cell<T>& c : cells) {
        columns << c.column;
        values << c.stored;
    }
    insertCells(db, T::table(), columns, values);
}
template <class T> void insertRow(std::initializer_list<Cell<T>> cells) { insertRow<T>(Db::connection(), cells); }

// A second connection to the test database: what another workstation
// writes meanwhile, committed at once.
class OtherWorkstation {
public:
    OtherWorkstation();
    ~OtherWorkstation();
    QSqlDatabase db() const;
    void insertRow(const QString& table, const QStringList& columns, const QVariantList& values) const;
    template <class T> void insertRow(std::initializer_list<Cell<T>> cells) const { ::insertRow<T>(db(), cells); }

private:
    QString m_name;
};

// From now on every update of a row of `table` for which `condition` holds
// (an SQL condition over the row before the update, as "old.峰平谷 = '平'")
// fails with a database error, on either engine: a write that breaks in
// the middle of a step.
void failUpdatesOf(QSqlDatabase db, const QString& table, const QString& condition);

// Insert a row of a table named at run time; values in the order of
// `columns` (a fixture of a declared table uses insertRow<T> above). Values of Decimal columns
// are given in units ("0.5", 20) and stored as the database layer stores them.
void insertRow(const QString& table, const QStringList& columns, const QVariantList& values);
void insertRow(QSqlDatabase db, const QString& table, const QStringList& columns, const QVariantList& values);
// The supply office's row (zd_gds): its code, its name and its business period.
void insertOffice(const QString& code, const QString& name, const QString& period);
