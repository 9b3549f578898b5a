#pragma once
// What the program does when a database step fails: the user reads the
// program's own short sentence, with a detail in the program's own words
// (a duplicate key, or a failure of the database itself); the engine's
// report goes to the log only, and the window stays usable. A window never
// shows an engine's text, in its message or in the detail, and never
// swallows a failure silently.
#include "Prompt.h"
#include "Sql.h"
#include <QString>
#include <utility>

// A step the program itself refuses, with the sentence to show as it is.
class SaveRefused : public DbError {
public:
    using DbError::DbError;
};

// What the operator saw changed on another workstation meanwhile: nothing
// was written. The window reads its rows again.
class StaleData : public SaveRefused {
public:
    explicit StaleData(const QString& sentence = defaultSentence());
    static QString defaultSentence();
};

namespace DbErrors {

// The sentence for a failed step; `what` names it ("读取线路", "删除") and
// may be empty.
QString sentence(const QString& what);

// The detail shown under a failure's sentence: the program's own words
// for what kind of failure it was, never the engine's text.
QString detail(const DbError& e);

// Show the failure through the prompt service: a refusal the program made
// (SaveRefused, a used-up code range) as its own sentence, anything else as
// the step's sentence with detail(e) under it; the engine's report is
// written to the log.
void report(const DbError& e, const QString& what = {});

// Run a step; on failure report it and give false. For code that must not
// let a database failure reach the user as an exception.
template <typename F>
bool attempt(const QString& what, F&& step)
{
    try {
        std::forward<F>(step)();
        return true;
    } catch (const DbError& e) {
        report(e, what);
        return false;
    }
}

// Write a failure to the log only.
void logFailure(const DbError& e, const QString& what);

// Run a step whose failure only loses a convenience (a name in a status
// line): the failure goes to the log with its detail and `fallback` is given.
template <typename T, typename F>
T orDefault(const QString& what, T fallback, F&& step)
{
    try {
        return std::forward<F>(step)();
    } catch (const DbError& e) {
        logFailure(e, what);
        return fallback;
    }
}
}
