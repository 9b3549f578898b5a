#pragma once
// The rows a record set edits whole: every column of the table's
// declaration by name, in the declaration's order, never "*":
//   Sql::text<"select {columns} from {Meters} where …", Meters, Sql::Whole<Meters>>
#include "Columns.h"
#include "Statements.h"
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
