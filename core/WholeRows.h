#pragma once
// The rows a record set edits whole: every column of the table's
// declaration by name, in the declaration's order, never "*".
#include "Columns.h"
#include "Statements.h"
#include <QStringList>
#include <utility>

namespace Sql {
namespace detail {
template <class T, int... I> Row<T::column_(Schema::At<I>{})...> wholeRow(std::integer_sequence<int, I...>);
}
// Every column of a declared table as a typed row, in table order, for a
// statement written as "select {columns} from {T} …".
template <class T>
using Whole = decltype(detail::wholeRow<T>(std::make_integer_sequence<int, Schema::columnCount<T>()>{}));
} // namespace Sql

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
