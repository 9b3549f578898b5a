#pragma once
// Statements and rows: the header to open first. What a statement is made
// of and how its rows are read are here; the rest of the means sit beside it:
//   Sql.h        the connection, run/exec/exists, Transaction, and the
//                untyped readers (rows, row, records, record, each,
//                RowRecords) kept for what has no declaration to read by
//   WholeRows.h  every column of a table as one typed row (Sql::Whole<T>)
//   Dialect.h    what the two engines write differently (row locks, key lists)
//   DbErrors.h   DbError's refusals (SaveRefused, StaleData) and their report
//   Columns.h    how a table is declared (the declarations live in schema/)
// A write that must change a known number of rows: Sql::execExpect, below.
//
// Statements written with the tables' declarations (core/Columns.h): the
// text names tables and columns by their handles, the compiler resolves
// them against the declarations named after it and fails on a name it does
// not find. The resolved text is made at compile time, once per statement,
// so the statement cache sees one text as for any literal.
//
//   const QString& q = Sql::text<"select {Meters.number}, {Meters.multiplier} from {Meters} "
//                                "where {Meters.number} >= ? and {Meters.number} < ?", Meters>;
//
//   {Meters}            the table's stored name:     yh_jbxx_db
//   {Meters.multiplier} the column's quoted name:    "倍率"
//   {columns} {values} {set}  of the one typed row (Sql::Row) named after
//                       the text: its columns, "?" for each, and
//                       "column" = ? for each: an insert's and an
//                       update's lists, bound with the row's values()
//   {{ and }}           a brace
// Everything else is SQL as written (an alias before a column: d.{Meters.number}).
//
// One way to put in what is known only at run time: a %n of the text,
// filled by one arg() per call (never per row), never by adding texts:
//   Sql::text<"select {columns} from %1 where %2%3 order by {Readings.meter}", Readings, R>
//       .arg(yearlyTable, c.sql, Dialect::forUpdate(db))
// A piece is a yearly table's name, a column chosen at run time, a lock
// clause, a key list (Dialect::keyList) or a condition (OrgCode::Condition);
// a piece that takes values carries its binds, appended in the order of the
// %n. A value is never put into the text: it is bound.
//
// Rows are read as typed rows, by handle, never by position:
//   using Figures = Sql::Row<Meters::number, Meters::multiplier>;   a row of just those columns
//   for (const Figures& f : Sql::read<Figures>(db, q, binds)) f[Meters::multiplier] ...
//   Sql::readOne<R> the first row; Sql::eachRow<R> row by row (a batch);
//   Sql::rowsAs<R…>(statement, f) the rows of Dialect::eachRowOf/eachRowOfKeys;
//   f.maybe(handle) nothing for NULL; f.get(*array[k]) / f.maybe(*array[k])
//   for a column of a declaration's array of handles.
// A computed column (a sum, a count, a column chosen at run time) is read
// under a name declared for it: a COLUMNS(Self) struct whose COLUMN is the
// alias ("sum(…) as {Sums.total}", "%1 as {ChosenRate.rate}"); a count by
// Sql::count (below). A select that only locks rows: Sql::lock.
// Values are bound typed: Sql::binds(period, meter) (a Period as "yyyymm", a key as its text).
#include "Columns.h"
#include "DbErrors.h"
#include "Sql.h"
#include <QList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

namespace Sql {

// exec, and StaleData unless exactly `expected` rows changed (an UPDATE or a
// DELETE of rows the operator saw: none changed means another workstation
// changed them first).
void execExpect(QSqlDatabase db, int expected, const QString& statement, const QVariantList& binds = {},
                const QString& sentence = {});

// A statement's text as a template argument.
template <size_t N> struct Template {
    char chars[N]{};
    consteval Template(const char (&s)[N])
    {
        for (size_t i = 0; i < N; ++i) chars[i] = s[i];
    }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

namespace statement {

// The build fails at one of these when a statement's text names what its
// declarations do not have.
void noTableOrColumnOfThatName();
void braceNotClosed();
void noTypedRowNamedAfterTheText();
void notUtf8();

template <class T> concept Declared = requires { T::member_; };
template <class T> concept TypedRow = requires { T::isRow_; };

// The resolved text, or only its length when `at` is null.
struct Out {
    char16_t* at = nullptr;
    size_t n = 0;
    constexpr void put(char16_t c)
    {
        if (at) at[n] = c;
        ++n;
    }
    constexpr void put(std::u16string_view s)
    {
        for (char16_t c : s) put(c);
    }
    constexpr void putAscii(std::string_view s)
    {
        for (char c : s) put(char16_t(c));
    }
};

template <class T> consteval bool putTable(std::string_view name, Out& out)
{
    if constexpr (Declared<T> && requires { T::name_; }) {
        if (T::member_ != name) return false;
        out.put(T::name_);
        return true;
    }
    return false;
}

template <class T> consteval bool putColumn(std::string_view table, std::string_view member, Out& out)
{
    if constexpr (Declared<T>) {
        if (T::member_ != table) return false;
        for (const Schema::ColumnInfo* c : Schema::columnsOf<T>)
            if (c->member == member) {
                out.put(c->quotedName);
                return true;
            }
    }
    return false;
}

template <class T> consteval bool putRowList(std::string_view list, Out& out)
{
    if constexpr (TypedRow<T>) {
        bool first = true;
        for (const Schema::ColumnInfo* c : T::columns_) {
            if (!first) out.putAscii(", ");
            first = false;
            if (list == "columns") out.put(c->quotedName);
            else if (list == "values") out.put(u'?');
            else {
                out.put(c->quotedName);
                out.putAscii(" = ?");
            }
        }
        return true;
    }
    return false;
}

template <class... D> consteval void expand(std::string_view name, Out& out)
{
    if (name == "columns" || name == "values" || name == "set") {
        if (!(putRowList<D>(name, out) || ...)) noTypedRowNamedAfterTheText();
        return;
    }
    const size_t dot = name.find('.');
    const bool found = dot == std::string_view::npos
        ? (putTable<D>(name, out) || ...)
        : (putColumn<D>(name.substr(0, dot), name.substr(dot + 1), out) || ...);
    if (!found) noTableOrColumnOfThatName();
}

// UTF-8 to UTF-16, for the literal parts of a text ('现金', '合  计').
consteval size_t putUtf8(std::string_view s, size_t i, Out& out)
{
    const auto b = [&](size_t k) { return char32_t(static_cast<unsigned char>(s[k])); };
    const char32_t first = b(i);
    if (first < 0x80) {
        out.put(char16_t(first));
        return i + 1;
    }
    const size_t more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    if (more == 0 || i + more >= s.size() + 1) notUtf8();
    char32_t cp = first & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.put(char16_t(0xD800 + (cp >> 10)));
        out.put(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.put(char16_t(cp));
    }
    return i + 1 + more;
}

template <Template S, class... D> consteval void resolveInto(Out& out)
{
    const std::string_view s = S.view();
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '{' && i + 1 < s.size() && s[i + 1] == '{') {
            out.put(u'{');
            i += 2;
        } else if (s[i] == '}' && i + 1 < s.size() && s[i + 1] == '}') {
            out.put(u'}');
            i += 2;
        } else if (s[i] == '{') {
            const size_t end = s.find('}', i);
            if (end == std::string_view::npos) braceNotClosed();
            expand<D...>(s.substr(i + 1, end - i - 1), out);
            i = end + 1;
        } else {
            i = putUtf8(s, i, out);
        }
    }
}

template <Template S, class... D> consteval size_t resolvedLength()
{
    Out out;
    resolveInto<S, D...>(out);
    return out.n;
}

template <Template S, class... D> consteval auto resolve()
{
    std::array<char16_t, resolvedLength<S, D...>() + 1> text{};
    Out out{text.data()};
    resolveInto<S, D...>(out);
    return text;
}

template <Template S, class... D> inline constexpr auto resolved = resolve<S, D...>();

} // namespace statement

// The statement `S` with the names of the declarations D resolved; one
// QString per statement for the program's life, over text made by the compiler.
template <Template S, class... D>
inline const QString text = QString::fromRawData(reinterpret_cast<const QChar*>(statement::resolved<S, D...>.data()),
                                                 qsizetype(statement::resolved<S, D...>.size() - 1));

// A column of a record, or of a RowRecords row, as its C++ value; a NULL
// reads as the type's empty value (0, an empty text, no period).
template <class Cpp> Cpp get(const QSqlRecord& r, const Schema::ColumnOf<Cpp>& column)
{
    return Schema::Stored<Cpp>::read(r.value(column.name()));
}
template <class Cpp> Cpp get(const RowRecords& r, const Schema::ColumnOf<Cpp>& column)
{
    return Schema::Stored<Cpp>::read(r.value(column.view()));
}
// The same, nothing for a NULL (a rate stored empty, a sum over no rows).
template <class Cpp> std::optional<Cpp> maybe(const QSqlRecord& r, const Schema::ColumnOf<Cpp>& column)
{
    const QVariant v = r.value(column.name());
    if (v.isNull()) return std::nullopt;
    return Schema::Stored<Cpp>::read(v);
}
template <class Cpp> std::optional<Cpp> maybe(const RowRecords& r, const Schema::ColumnOf<Cpp>& column)
{
    const QVariant v = r.value(column.view());
    if (v.isNull()) return std::nullopt;
    return Schema::Stored<Cpp>::read(v);
}

// A value as a statement binds it: a Decimal as its millionths, a Period
// as "yyyymm", a key as its text, a date as "yyyy-MM-dd".
template <class T> QVariant bind(const T& value) { return Schema::Stored<T>::write(value); }
inline QVariant bind(const char16_t* text) { return QString::fromUtf16(text); }
// A value for a column: the compiler checks it is the column's type.
template <class Cpp> QVariant bind(const Schema::ColumnOf<Cpp>&, const std::type_identity_t<Cpp>& value)
{
    return Schema::Stored<Cpp>::write(value);
}
template <class... T> QVariantList binds(const T&... values) { return QVariantList{bind(values)...}; }

// A row of some columns, read by their names and indexed by their handles
// (r[Meters::multiplier]); a column the row does not hold fails the build.
// Also the values of an insert or an update ({columns}, {values}, {set}):
// set by handle, bound in the row's order by values().
template <const auto&... C> class Row {
public:
    static constexpr bool isRow_ = true;
    static constexpr std::array<const Schema::ColumnInfo*, sizeof...(C)> columns_{
        static_cast<const Schema::ColumnInfo*>(&C)...};

    template <class Cpp, class Tag> Cpp& operator[](const Schema::Handle<Cpp, Tag>&)
    {
        constexpr size_t i = place<Schema::Handle<Cpp, Tag>>();
        m_null[i] = false;
        return std::get<i>(m_values);
    }
    template <class Cpp, class Tag> const Cpp& operator[](const Schema::Handle<Cpp, Tag>&) const
    {
        return std::get<place<Schema::Handle<Cpp, Tag>>()>(m_values);
    }
    // The value, nothing when the column was NULL.
    template <class Cpp, class Tag> std::optional<Cpp> maybe(const Schema::Handle<Cpp, Tag>&) const
    {
        constexpr size_t i = place<Schema::Handle<Cpp, Tag>>();
        if (m_null[i]) return std::nullopt;
        return std::get<i>(m_values);
    }
    // The value of a column named at run time (in a loop over a
    // declaration's array of handles); DbError when the row has no such column.
    template <class Cpp> Cpp get(const Schema::ColumnOf<Cpp>& column) const
    {
        return *find(column).first;
    }
    // The same, nothing when the column was NULL.
    template <class Cpp> std::optional<Cpp> maybe(const Schema::ColumnOf<Cpp>& column) const
    {
        const auto [value, null] = find(column);
        if (null) return std::nullopt;
        return *value;
    }
    // A value that may be none: none is written as NULL (a rate without a divisor).
    template <class Cpp, class Tag> void setMaybe(const Schema::Handle<Cpp, Tag>&, const std::optional<Cpp>& value)
    {
        constexpr size_t i = place<Schema::Handle<Cpp, Tag>>();
        m_null[i] = !value;
        std::get<i>(m_values) = value.value_or(Cpp());
    }

    static Row read(const QSqlRecord& r) { return readFrom([&r](const Schema::ColumnInfo& c) { return r.value(c.name()); }); }
    static Row read(const RowRecords& r) { return readFrom([&r](const Schema::ColumnInfo& c) { return r.value(c.view()); }); }
    // Throws DbError when the statement did not select every column of the row.
    static void check(const RowRecords& r, const QString& statement)
    {
        for (const Schema::ColumnInfo* c : columns_)
            if (!r.has(c->view()))
                throw DbError(QStringLiteral("语句没有选出列 %1").arg(c->name()), statement);
    }

    // The values, in the order of the row's columns, for binds (NULL for a
    // column read as NULL or set to none).
    QVariantList values() const
    {
        QVariantList out;
        out.reserve(qsizetype(sizeof...(C)));
        size_t i = 0;
        std::apply([&](const auto&... v) { ((out << (m_null[i++] ? QVariant() : bind(v))), ...); }, m_values);
        return out;
    }
    // The stored names of the columns, in order.
    static QStringList names()
    {
        QStringList out;
        for (const Schema::ColumnInfo* c : columns_) out << c->name();
        return out;
    }

private:
    template <class Cpp> std::pair<const Cpp*, bool> find(const Schema::ColumnOf<Cpp>& column) const
    {
        const Cpp* found = nullptr;
        bool null = false;
        size_t i = 0;
        std::apply(
            [&](const auto&... v) {
                (
                    [&](const auto& value) {
                        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, Cpp>)
                            if (!found && columns_[i] == &column) {
                                found = &value;
                                null = m_null[i];
                            }
                        ++i;
                    }(v),
                    ...);
            },
            m_values);
        if (!found) throw DbError(QStringLiteral("行中没有列 %1").arg(column.name()));
        return {found, null};
    }
    template <class H> static consteval size_t place()
    {
        size_t i = 0, found = sizeof...(C);
        ((std::is_same_v<std::remove_cvref_t<decltype(C)>, H> && found == sizeof...(C) ? found = i++ : i++), ...);
        static_assert(sizeof...(C) > 0);
        if (found == sizeof...(C)) throw "the row has no such column";
        return found;
    }
    template <class Value> static Row readFrom(const Value& value)
    {
        Row row;
        size_t i = 0;
        std::apply(
            [&](auto&... v) {
                (
                    [&](auto& out) {
                        using Cpp = std::remove_cvref_t<decltype(out)>;
                        const QVariant stored = value(*columns_[i]);
                        row.m_null[i] = stored.isNull();
                        out = Schema::Stored<Cpp>::read(stored);
                        ++i;
                    }(v),
                    ...);
            },
            row.m_values);
        return row;
    }

    std::tuple<typename std::remove_cvref_t<decltype(C)>::Value...> m_values{};
    std::array<bool, sizeof...(C)> m_null{};
};

// Values of columns chosen at run time (a row whose columns are set in a
// loop over a declaration's arrays of handles), each set by its handle and
// typed by it: the names and the binds come out in the same order.
class Values {
public:
    template <class Cpp> Values& set(const Schema::ColumnOf<Cpp>& column, const std::type_identity_t<Cpp>& value)
    {
        m_columns << &column;
        m_values << Schema::Stored<Cpp>::write(value);
        return *this;
    }
    // None is written as NULL.
    template <class Cpp> Values& setMaybe(const Schema::ColumnOf<Cpp>& column, const std::optional<Cpp>& value)
    {
        m_columns << &column;
        m_values << (value ? Schema::Stored<Cpp>::write(*value) : QVariant());
        return *this;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Schema::ColumnInfo* c : m_columns) out << c->name();
        return out;
    }
    const QVariantList& values() const { return m_values; }

private:
    QList<const Schema::ColumnInfo*> m_columns;
    QVariantList m_values;
};

// A column of a typed row named at run time.
template <class R, class Cpp>
    requires requires { R::isRow_; }
Cpp get(const R& row, const Schema::ColumnOf<Cpp>& column)
{
    return row.get(column);
}

// Every row of a statement as a typed row (read by name, the column names
// found once). Throws DbError; also when a column of the row was not selected.
template <class R> QList<R> read(QSqlDatabase db, const QString& statement, const QVariantList& binds = {})
{
    QList<R> out;
    RowRecords rows;
    bool checked = false;
    each(db, statement, binds, [&](const QSqlQuery& q) {
        const RowRecords& r = rows.at(q);
        if (!checked) R::check(r, statement);
        checked = true;
        out << R::read(r);
    });
    return out;
}
// The first row, or nothing.
template <class R> std::optional<R> readOne(QSqlDatabase db, const QString& statement, const QVariantList& binds = {})
{
    std::optional<R> out;
    RowRecords rows;
    each(db, statement, binds, [&](const QSqlQuery& q) {
        if (out) return;
        const RowRecords& r = rows.at(q);
        R::check(r, statement);
        out = R::read(r);
    });
    return out;
}
// Each row to `f` while the statement runs (a batch of many rows); runs no
// other statement of the connection from `f`.
template <class R> void eachRow(QSqlDatabase db, const QString& statement, const QVariantList& binds,
                                const std::function<void(const R&)>& f)
{
    RowRecords rows;
    bool checked = false;
    each(db, statement, binds, [&](const QSqlQuery& q) {
        const RowRecords& r = rows.at(q);
        if (!checked) R::check(r, statement);
        checked = true;
        f(R::read(r));
    });
}

// A select that takes row locks ("… for update"), run to its last row so
// that every row it names is held; nothing of the rows is read. The number
// of rows held (a lock on a row that must be there: none means it is gone).
inline qsizetype lock(QSqlDatabase db, const QString& statement, const QVariantList& binds = {})
{
    qsizetype held = 0;
    each(db, statement, binds, [&held](const QSqlQuery&) { ++held; });
    return held;
}

// The rows of a statement run by other means (Dialect::eachRowOf and
// eachRowOfKeys, a batch's few statements) as typed rows: the callback they
// take, which reads each row as R… (one row may be read as several typed
// rows of its columns) and hands them to `f`; the columns are found once
// and checked at the first row.
template <class... R, class F> std::function<void(const QSqlQuery&)> rowsAs(const QString& statement, F f)
{
    struct State {
        RowRecords rows;
        bool checked = false;
    };
    auto state = std::make_shared<State>();
    return [state, statement, f = std::move(f)](const QSqlQuery& q) {
        const RowRecords& r = state->rows.at(q);
        if (!state->checked) (R::check(r, statement), ...);
        state->checked = true;
        f(R::read(r)...);
    };
}

// The one count a statement gives: "select count(*) as {Counted.rows} from …"
// (the statement names Sql::Counted among its tables), read by count().
struct Counted {
    COLUMNS(Counted)
    COLUMN(rows, qint64, "counted_rows", Integer)
};
inline qint64 count(QSqlDatabase db, const QString& statement, const QVariantList& binds = {})
{
    const auto r = readOne<Row<Counted::rows>>(db, statement, binds);
    return r ? (*r)[Counted::rows] : 0;
}

} // namespace Sql
