#pragma once
// Numbering of customers, meters and split items: a code is its parent's
// code followed by a sequence, and the next sequence is the highest one in
// use plus one, looked up in the register and in its archive together.
#include "Columns.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Records {

// The highest numeric sequence after `prefix` among the codes of `column`
// in `tables` that begin with `prefix` and have exactly prefix + `digits`
// characters (digits 0: any length, the sequence read as a number); 0 when
// there is none.
qlonglong highestSequence(QSqlDatabase db, const QStringList& tables, const Schema::ColumnInfo& column,
                          const QString& prefix, int digits);

// prefix + (highest sequence + 1) written with `digits` digits; throws
// Numbering::RangeFull when it needs more.
QString nextCode(QSqlDatabase db, const QStringList& tables, const Schema::ColumnInfo& column, const QString& prefix,
                 int digits);

// Keep a number that leaves the register as used (once), with the number it
// became.
void keepUsedNumber(QSqlDatabase db, const QString& number, const QString& becomes, const QString& day);

}
