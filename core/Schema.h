#pragma once
// The table definitions of the whole program, held once and turned into DDL
// for either engine. Each subsystem's file in schema/ contributes its tables;
// the record sets read column types and keys from here.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace Schema {

enum class Type {
    Text,     // codes, names, dates "yyyy-mm-dd", periods "yyyymm"
    Integer,  // counts and flags
    Decimal,  // money, energy, readings, rates: exact; stored as a 64-bit
              // count of millionths (see Decimal::fromStored)
    Bool,     // yes/no flags, stored as 0/1
    DateTime, // "yyyy-MM-dd hh:mm:ss"
    Blob,
    Identity  // integer key given by the database, increasing
};

// What values a column takes besides its type, declared with the column
// (core/Columns.h: the options Required, Longest, AtLeast, Above, Between
// and the kinds Price, Reading, Multiplier, Share, Name …). The editing base
// (core/Recordset) refuses any other before it writes, and the restore
// refuses a copy holding one; nothing about the stored form changes.
struct Domain {
    bool required = false;        // a value must be given (a text: not blank)
    int longest = 0;              // characters a text keeps; 0: any
    bool hasLeast = false, leastExcluded = false, hasGreatest = false;
    qint64 least = 0, greatest = 0; // in millionths (a count's too)
    bool kept = false;            // a value once given is never emptied (a new row may leave it empty)
    constexpr bool limitsNumbers() const { return hasLeast || hasGreatest; }
};

struct Column {
    QString name;
    Type type = Type::Text;
    QVariant defaultValue = {};
    bool notNull = false;
    Domain domain = {};
};

// Why a value is outside its column's domain: a sentence naming the column
// ("倍率应大于0，请核对后重新输入！"), empty when the column takes it. A
// number as a record set holds it (a Decimal as the text of its units) or,
// with `stored`, as the database keeps it (a Decimal's millionths). A value
// of the wrong type, a null and a blank text are not answered here: the
// type is the caller's, and `required` is refusedWhenMissing's.
QString outsideDomain(const Column& c, const QVariant& value, bool stored = false);
// The sentence that refuses a missing value of a required column; empty
// when the column takes it (not required, or the value given).
QString refusedWhenMissing(const Column& c, const QVariant& value);
// The same for a value that was given (`before`) and is now emptied, in a
// column that keeps its value once given (or requires one).
QString refusedWhenEmptied(const Column& c, const QVariant& before, const QVariant& after);

// A secondary index: every lookup key and code prefix that a window or a
// batch job searches by has one (the primary key indexes itself).
struct Index {
    QString name;               // unique in the database
    QStringList columns;
    bool unique = false;
};

struct Table {
    QString name;               // lower case
    QList<Column> columns;      // in table order
    QStringList key;            // primary key columns; empty: none
    QStringList rowColumns;     // columns of the installed rows
    QList<QVariantList> rows;   // installed when the table is created;
                                // Decimal values given in units ("0.001")
    QList<Index> indexes;       // created with the table and at every start
    int fillPercent = 0;        // how full a new page is written where the engine
                                // lets it be set (0: its own); a table whose rows
                                // are updated again and again keeps the rest for
                                // their new versions

    const Column* column(const QString& name) const;
    int indexOf(const QString& name) const;
};

struct Part {
    QString owner;
    QList<Table> tables;
};

// Register a subsystem's tables (done once at start by schema::registerAll()).
void add(const Part& part);
bool hasParts();
const Table* find(const QString& table);
QList<const Table*> tables();

// DDL of one table for the connection's engine.
QString createStatement(const QSqlDatabase& db, const Table& table);
// Create a table and its indexes (no installed rows).
void createTable(QSqlDatabase db, const Table& table);
// Create the indexes of a table that are missing.
void createIndexes(QSqlDatabase db, const Table& table);

// A value for a column as it is stored: a Decimal column takes its stored
// millionths (a value given in units, as text or number), others as given.
QVariant toStored(Type type, const QVariant& value);

// An upgrade step: it brings a database of the version before it to its
// own version, inside the start's one transaction.
struct Upgrade {
    int version;
    std::function<void(QSqlDatabase)> apply;
    // Tables the program gained with this version: a database of an earlier
    // one may lack them. A new table comes with a new version that names it
    // here; otherwise a copy made before it could not be restored.
    QStringList newTables = {};
};
// The program's upgrade steps, in version order (given once at start by
// schema::registerAll(), with the tables); the last one's version is the
// current version.
void setUpgrades(const QList<Upgrade>& steps);

// What the steps are made of, for any registered table.
// Decimal columns still of type NUMERIC take their values as millionths
// (the step of version 1).
void decimalsToMillionths(QSqlDatabase db);
// The installed rows of `table` that the database lacks (found by the
// table's key); rows the office changed stay as they are.
void installMissingRows(QSqlDatabase db, const QString& table);
// A table whose columns stand in another order than its definition is
// written anew in the defined order, its rows kept by column name.
void reorderColumns(QSqlDatabase db, const QString& table);
// A column's definition in a CREATE or an ALTER TABLE … ADD COLUMN.
QString columnDefinition(const QSqlDatabase& db, const Column& column);

// The version of the tables this program writes, and the version of a
// database (0: tables of the program before versions were kept, or none).
int currentVersion();
int version(QSqlDatabase db);

// The tables a database of `version` may lack: those a later version
// brought (its upgrade creates them). Every other table of the program is
// in a database of that version, and so in a copy of it.
QStringList tablesAfter(int version);

// Bring the database to the current version in one transaction: apply the
// upgrade steps newer than its version, in order; create every registered
// table that is missing, with its installed rows; add columns that a newer
// program defines to existing tables; create missing indexes; record the
// version. A new database gets the current version at once.
void create(QSqlDatabase db);

// Drop every registered table and the version (tests only).
void dropAll(QSqlDatabase db);
}
