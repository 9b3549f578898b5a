#pragma once
// The table definitions of the whole program, held once and turned into DDL
// for either engine. Each subsystem's file in schema/ contributes its tables;
// the record sets read column types and keys from here.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Schema {

enum class Type {
    Text,     // codes, names, dates "yyyy-mm-dd", periods "yyyymm"
    Integer,  // counts and flags
    Decimal,  // money, energy, readings, rates: exact
    Bool,     // yes/no flags, stored as 0/1
    DateTime, // "yyyy-MM-dd hh:mm:ss"
    Blob,
    Identity  // integer key given by the database, increasing
};

struct Column {
    QString name;
    Type type = Type::Text;
    QVariant defaultValue = {};
    bool notNull = false;
};

struct Table {
    QString name;               // lower case
    QList<Column> columns;      // in table order
    QStringList key;            // primary key columns; empty: none
    QStringList rowColumns;     // columns of the installed rows
    QList<QVariantList> rows;   // installed when the table is created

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

// Create every registered table that is missing, with its installed rows,
// and add columns that a newer program defines to existing tables.
// Runs inside one transaction.
void create(QSqlDatabase db);

// Drop every registered table (tests only).
void dropAll(QSqlDatabase db);
}
