#pragma once
// The rows a record set edits whole: every column of the table's
// declaration by name, in the declaration's order, never "*".
#include "Columns.h"
#include <QStringList>

// "select <every column> from <table>", made once per table.
template <class T> const QString& selectWhole()
{
    static const QString head = [] {
        QStringList columns;
        for (const Schema::ColumnInfo* c : Schema::columnsOf<T>) columns << c->sql();
        return QStringLiteral("select %1 from %2").arg(columns.join(QStringLiteral(", ")), T::table());
    }();
    return head;
}
