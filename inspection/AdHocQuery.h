#pragma once
// The ad-hoc query of 综合查询: the operator picks one of three tables, the
// columns to show and conditions (column, operator, value, joined by and/or);
// the program composes one SELECT from the picks and runs it read-only.
//
// Nothing the operator types becomes SQL text: table and column names must be
// the table's own registered columns, the operator one of the fixed list, and
// every value is bound (" in" as a bound list, " like " as a bound pattern in
// which % and _ match themselves). The statement runs on a connection of its
// own that cannot write (SQLite query_only, PostgreSQL a read-only
// transaction), and at most a fixed number of rows comes back.
#include "Database.h"
#include "DbErrors.h"
#include "InspectionBooks.h"
#include "Schema.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <QVariantList>

namespace AdHocQuery {

// The tables the query offers, in the order of the window's options.
struct Source {
    QString option;  // the option button
    QString caption;
    QString table;
};
const QList<Source>& sources();
// The sources whose table the program has.
QList<Source> availableSources();
// The table's columns in table order; empty when the table is not a source
// the program has.
QStringList columnsOf(const QString& table);

// " = ", " > ", " >= ", " < ", " <= ", " <> ", " in", " like ".
const QStringList& operators();

// The display columns after a column is chosen: the name is appended (with
// "," unless the text is blank) when it is not one of the names already
// there; names are compared whole, upper and lower case alike.
QString chooseColumn(const QString& shown, const QString& name);

struct Condition {
    QString column;
    QString op;     // one of operators()
    QString value;  // as typed; blanks around it do not count
    bool orNext = false; // the connector after it: " or " instead of " and "
};
// The condition as the window lists it: column, operator, value, connector.
QString conditionText(const Condition& c);

// The longest value and the most items of an " in" list that are taken.
inline constexpr int kMaxValueLength = 100;
inline constexpr int kMaxListItems = 100;
// The most rows a query brings back.
inline constexpr int kRowCap = 2000;

struct Statement {
    QString text;
    QVariantList binds;
    QStringList decimalFields; // result fields that hold exact amounts
};

// Compose the query. `display` is the display-column text ("*" or names
// joined by ","); the connector after the last condition is dropped.
// Throws SaveRefused with the sentence to show when a pick is not one of the
// table's columns, the operator is not on the list or a value does not fit
// its column.
Statement compose(const QString& table, const QString& display, const QList<Condition>& conditions,
                  int rowCap = kRowCap);

using Rows = Inspection::Rows;

// A connection of its own to the database of `source` that cannot write
// (SQLite query_only, PostgreSQL read-only transactions), inside a
// transaction that is rolled back; closed and removed at the end.
class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(QSqlDatabase source);
    ~ReadOnlyConnection();
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    QSqlDatabase db() const;

private:
    void close();
    std::unique_ptr<Db::SideConnection> m_own;
};

// Run a composed statement read-only on a connection of its own to the
// database of `db`; at most `rowCap` rows. Throws DbError.
Rows run(QSqlDatabase db, const Statement& statement, int rowCap = kRowCap);

}
