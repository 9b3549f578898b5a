#pragma once
// What every database test shares: a fresh database per test (SQLite by
// default, PostgreSQL when BRELLIN_TEST_DB=postgres) and a scripted prompt
// service. Links only the core and the schema, so logic tests stay free of
// window code.
//
// PostgreSQL: the server of PGHOST/PGPORT (local socket by default), database
// BRELLIN_TEST_PG_DATABASE (default brellin_test), user PGUSER; each test gets
// a schema of its own that is dropped afterwards.
#include "Database.h"
#include "Prompt.h"
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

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
class ScriptedPrompt : public Prompt::Handler {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;
    // Answers for the next questions, in order. Boxes with only OK need none.
    void answer(Prompt::Answer a) { m_answers << a; }
    void answerInput(const std::optional<QString>& text) { m_inputs << text; }
    QList<Prompt::Message> shown;
    QStringList inputPrompts;
    // A question for which no answer was scripted (answered No / Cancel).
    QStringList unanswered;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    bool saw(const QString& text) const;
    void clear() { shown.clear(); unanswered.clear(); inputPrompts.clear(); }

    Prompt::Answer ask(const Prompt::Message& m) override;
    std::optional<QString> input(const QString& text, const QString& title, const QString& initial) override;

private:
    QList<Prompt::Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
};

// Insert a row; values in the order of `columns`. Values of Decimal columns
// are given in units ("0.5", 20) and stored as the database layer stores them.
void insertRow(const QString& table, const QStringList& columns, const QVariantList& values);
