#pragma once
// Tables declared once, in C++: a table is a struct whose columns are
// handles carrying the stored name, the stored type and the C++ type. The
// schema (Schema::Table: CREATE, upgrades, restore, the record sets' column
// types), the statements (core/Statements.h), the typed reads, binds and
// writes all come from the declaration; a column misspelt anywhere fails
// the build. The declarations live in schema/ (one header per subsystem).
//
//   struct Meters {
//       TABLE(Meters, "yh_jbxx_db")
//       COLUMN(number, MeterNumber, "电表编号", Text, NotNull)
//       COLUMN(multiplier, Decimal, "倍率", Decimal)
//       COLUMN(arrears, Decimal, "欠费", Decimal, Zero)
//       static constexpr Schema::Key key{number};
//       static constexpr Schema::IndexOn indexes[]{{"ix_yh_jbxx_db_parent", parent}};
//       static constexpr int fillPercent = 80;
//   };
//
// COLUMN(member, C++ type, stored name, Schema::Type, options...): the
// columns stand in the table in the order declared. Options: NotNull, Zero
// (DEFAULT 0), EmptyText (DEFAULT ''), DefaultText(u"…"), and the column's
// domain (Required, Kept, Longest(n), AtLeast(x), Above(x), Between(x, y), or a
// kind: Price, Rate, Amount, Quantity, Reading, Multiplier, Share, Name,
// Caption, Code(width); see Options). What a table
// may declare besides: key, indexes, fillPercent, installed rows
// (rowColumns and a static rows()), and, for a table that takes another's
// columns (TABLE_FROM), whether they lose their NOT NULL there.
//
// A handle reads and binds its column's C++ value (Schema::Stored): a
// Decimal column's stored millionths, a Period's "yyyymm", a key's text.
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include "Schema.h"
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <string_view>
#include <utility>

namespace Schema {

// How a column's C++ value is kept in its stored form: read() from a value
// of a query (a NULL reads as the type's empty value), write() for a bind,
// fits() the stored types that can hold it.
template <class Cpp> struct Stored;

template <> struct Stored<QString> {
    static QString read(const QVariant& v) { return v.toString(); }
    static QVariant write(const QString& s) { return s; }
    static constexpr bool fits(Type t) { return t == Type::Text || t == Type::DateTime; }
};
template <> struct Stored<Decimal> {
    static Decimal read(const QVariant& v) { return Decimal::fromStored(v); }
    static QVariant write(const Decimal& d) { return d.toVariant(); }
    static constexpr bool fits(Type t) { return t == Type::Decimal; }
};
template <> struct Stored<int> {
    static int read(const QVariant& v) { return v.toInt(); }
    static QVariant write(int i) { return i; }
    static constexpr bool fits(Type t) { return t == Type::Integer || t == Type::Identity || t == Type::Bool; }
};
template <> struct Stored<qint64> {
    static qint64 read(const QVariant& v) { return v.toLongLong(); }
    static QVariant write(qint64 i) { return i; }
    static constexpr bool fits(Type t) { return t == Type::Integer || t == Type::Identity; }
};
template <> struct Stored<bool> {
    static bool read(const QVariant& v) { return v.toInt() != 0; }
    static QVariant write(bool b) { return b ? 1 : 0; }
    static constexpr bool fits(Type t) { return t == Type::Bool || t == Type::Integer; }
};
// A period column holds "yyyymm"; any other text reads as no period.
template <> struct Stored<Period> {
    static Period read(const QVariant& v) { return Period::fromText(v.toString()); }
    static QVariant write(const Period& p) { return p.text(); }
    static constexpr bool fits(Type t) { return t == Type::Text; }
};
// A date column holds "yyyy-MM-dd" (a longer text: its first ten characters;
// spaces around it are not part of the date).
template <> struct Stored<QDate> {
    static QDate read(const QVariant& v) { return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate); }
    static QVariant write(const QDate& d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); }
    static constexpr bool fits(Type t) { return t == Type::Text; }
};
template <> struct Stored<QByteArray> {
    static QByteArray read(const QVariant& v) { return v.toByteArray(); }
    static QVariant write(const QByteArray& b) { return b; }
    static constexpr bool fits(Type t) { return t == Type::Blob; }
};
// The keys keep their text as the column holds it.
template <class Key>
    requires std::is_base_of_v<Keys::Code<Key, Key::kWidth>, Key>
struct Stored<Key> {
    static Key read(const QVariant& v) { return Key::fromStored(v.toString()); }
    static QVariant write(const Key& k) { return k.text(); }
    static constexpr bool fits(Type t) { return t == Type::Text; }
};

// A text of the declarations as a QString without a copy (they are string
// literals, held for the program's life).
inline QString text(std::u16string_view s)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// A column's default as declared.
struct DefaultValue {
    enum class Kind : char { None, Zero, NullText, Text };
    Kind kind = Kind::None;
    std::u16string_view text{};
    QVariant variant() const;
};

// What every column handle knows of its column.
struct ColumnInfo {
    std::string_view member;        // the handle's name, as statements name it
    std::u16string_view stored;     // the stored name
    std::u16string_view quotedName; // the stored name in double quotes
    Type type = Type::Text;
    int index = 0;                  // its place in the table
    bool notNull = false;
    DefaultValue defaultValue{};
    Domain domain{};                // the values it takes (Schema.h)

    // The stored name, e.g. to read a field of a record by.
    QString name() const { return text(stored); }
    QStringView view() const { return QStringView(stored.data(), qsizetype(stored.size())); }
    // The quoted name, for a statement put together at run time.
    QString sql() const { return text(quotedName); }
};

// A column whose values are Cpp.
template <class Cpp> struct ColumnOf : ColumnInfo {
    using Value = Cpp;
};
// The handle of one declared column: a type of its own, so that a typed
// row can be indexed by it at compile time.
template <class Cpp, class Tag> struct Handle : ColumnOf<Cpp> {};

template <int I> struct At {};

// Options of a column declaration.
namespace Options {
struct Option {
    bool notNull = false;
    DefaultValue value{};
    constexpr void apply(ColumnInfo& c) const
    {
        if (notNull) c.notNull = true;
        if (value.kind != DefaultValue::Kind::None) c.defaultValue = value;
    }
};
inline constexpr Option NotNull{true};
inline constexpr Option Zero{false, {DefaultValue::Kind::Zero}};
// DEFAULT '': a new row's text is empty, never NULL.
inline constexpr Option EmptyText{false, {DefaultValue::Kind::NullText}};
consteval Option DefaultText(std::u16string_view text) { return {false, {DefaultValue::Kind::Text, text}}; }

// The domain of a column: what the editing base and the restore take.
// Options may be combined (Name is Required and Longest(kNameLength)); the
// later of two limits of the same side wins.
struct Within {
    Domain domain{};
    constexpr void apply(ColumnInfo& c) const
    {
        Domain& d = c.domain;
        d.required = d.required || domain.required;
        d.kept = d.kept || domain.kept;
        if (domain.longest > 0) d.longest = domain.longest;
        if (domain.hasLeast) {
            d.hasLeast = true;
            d.least = domain.least;
            d.leastExcluded = domain.leastExcluded;
        }
        if (domain.hasGreatest) {
            d.hasGreatest = true;
            d.greatest = domain.greatest;
        }
    }
};
// A value must be given; a text must not be blank.
inline constexpr Within Required{{.required = true}};
// A value once given is never emptied; a new row may leave it empty (a
// tariff's price at a voltage it is not sold at).
inline constexpr Within Kept{{.kept = true}};
// A text keeps at most `characters` characters.
consteval Within Longest(int characters) { return {{.longest = characters}}; }
// A number not below `least` / above `least` / from `least` to `greatest`.
consteval Within AtLeast(Decimal least) { return {{.hasLeast = true, .least = least.stored()}}; }
consteval Within Above(Decimal least) { return {{.hasLeast = true, .leastExcluded = true, .least = least.stored()}}; }
consteval Within Between(Decimal least, Decimal greatest)
{
    return {{.hasLeast = true, .hasGreatest = true, .least = least.stored(), .greatest = greatest.stored()}};
}

// The kinds of column, each domain written once. A column of a kind that
// legitimately holds a negative (an adjustment, a refund, a balance, a
// power-factor charge or its rate) is declared without one.
inline constexpr Within Price = AtLeast(0);      // unit prices and surcharge rates
inline constexpr Within Rate = AtLeast(0);       // rates (a loss rate)
inline constexpr Within Amount = AtLeast(0);     // amounts that cannot be negative
inline constexpr Within Quantity = AtLeast(0);   // energies, capacities, lengths, counts
inline constexpr Within Reading = AtLeast(0);    // readings and initial readings
inline constexpr Within Multiplier = Above(0);   // 倍率: more than nothing
inline constexpr Within Share = Between(0, 1);   // shares and ratios of a whole, power factors
// A name or caption: given, and no longer than the grids and reports show.
inline constexpr int kNameLength = 50;
inline constexpr Within Name{{.required = true, .longest = kNameLength}};
// A name that may stay empty (a meter's name), no longer than a name.
inline constexpr Within Caption = Longest(kNameLength);
// A code: at most its width (core/OrgCode.h); a key type's column is held
// to its width without saying so.
consteval Within Code(int width) { return Longest(width); }
} // namespace Options

// Reached at compile time when a C++ type cannot be kept in the stored type
// a column declares: the build fails here.
void cppTypeDoesNotFitTheStoredType();

template <class Cpp, class Tag, class... Opts>
consteval Handle<Cpp, Tag> declare(std::string_view member, std::u16string_view stored, std::u16string_view quoted,
                                   Type type, int index, Opts... opts)
{
    if (!Stored<Cpp>::fits(type)) cppTypeDoesNotFitTheStoredType();
    Handle<Cpp, Tag> h{};
    h.member = member;
    h.stored = stored;
    h.quotedName = quoted;
    h.type = type;
    h.index = index;
    if constexpr (requires { Cpp::kWidth; }) h.domain.longest = Cpp::kWidth;
    (opts.apply(h), ...);
    return h;
}

// The columns of a declaration, in table order.
template <class T, int I = 0> consteval int columnCount()
{
    if constexpr (requires { T::column_(At<I>{}); }) return columnCount<T, I + 1>();
    else return I;
}
template <class T> constexpr auto columnsOf = []<int... I>(std::integer_sequence<int, I...>) {
    return std::array<const ColumnInfo*, sizeof...(I)>{&T::column_(At<I>{})...};
}(std::make_integer_sequence<int, columnCount<T>()>{});

// Some columns of a table: a key, an index, the columns of installed rows.
struct ColumnList {
    std::array<const ColumnInfo*, 16> at{};
    int size = 0;
    template <class... C> consteval ColumnList(const C&... c) : at{static_cast<const ColumnInfo*>(&c)...}, size(sizeof...(C))
    {
    }
    QStringList names() const;
};
struct Key : ColumnList {
    template <class... C> consteval Key(const C&... c) : ColumnList(c...) {}
};
// A secondary index of a declaration: its name and columns; unique() when
// no two rows may share its values.
struct IndexOn {
    std::string_view name;
    ColumnList columns;
    bool isUnique = false;
    template <class... C> consteval IndexOn(std::string_view n, const C&... c) : name(n), columns(c...) {}
    consteval IndexOn unique() const
    {
        IndexOn i = *this;
        i.isUnique = true;
        return i;
    }
};

// The Schema::Table a declaration makes. A table that takes another's
// columns (TABLE_FROM) takes nothing else of it: its key, indexes, room for
// updates and installed rows are those it declares itself.
Table fromDeclaration(std::u16string_view name, const ColumnInfo* const* columns, int count);
template <class T> Table tableOf()
{
    // Whether T declares a member itself rather than through the table it
    // takes its columns from.
    constexpr bool derived = requires { typename T::base_; };
    auto own = [](const void* mine, const void* inherited) { return mine != inherited; };
    Table t = fromDeclaration(T::name_, columnsOf<T>.data(), int(columnsOf<T>.size()));
    if constexpr (requires { T::key; }) {
        bool mine = true;
        if constexpr (derived && requires { T::base_::key; }) mine = own(&T::key, &T::base_::key);
        if (mine) t.key = T::key.names();
    }
    if constexpr (requires { T::indexes; }) {
        bool mine = true;
        if constexpr (derived && requires { T::base_::indexes; }) mine = own(&T::indexes, &T::base_::indexes);
        if (mine)
            for (const IndexOn& ix : T::indexes)
                t.indexes << Index{QString::fromLatin1(QByteArrayView(ix.name.data(), qsizetype(ix.name.size()))),
                                   ix.columns.names(), ix.isUnique};
    }
    if constexpr (requires { T::fillPercent; }) {
        bool mine = true;
        if constexpr (derived && requires { T::base_::fillPercent; }) mine = own(&T::fillPercent, &T::base_::fillPercent);
        if (mine) t.fillPercent = T::fillPercent;
    }
    if constexpr (requires { T::rows(); }) {
        bool mine = true;
        if constexpr (derived && requires { T::base_::rows(); })
            mine = own(reinterpret_cast<const void*>(&T::rows), reinterpret_cast<const void*>(&T::base_::rows));
        if (mine) {
            t.rowColumns = T::rowColumns.names();
            t.rows = T::rows();
        }
    }
    // An archive: the register's columns take any value there.
    if constexpr (requires { T::takenColumnsNullable; })
        for (int i = 0; i < T::columnsBefore_; ++i) t.columns[i].notNull = false;
    return t;
}

} // namespace Schema

// The head of a table's declaration: its C++ name (as statements name it)
// and its stored name.
#define TABLE(Self, storedName)                                                                                        \
    static constexpr std::string_view member_ = #Self;                                                                 \
    static constexpr std::u16string_view name_ = u"" storedName;                                                       \
    static constexpr int columnsBefore_ = 0;                                                                           \
    static constexpr int firstCounter_ = __COUNTER__;                                                                  \
    static QString table() { return ::Schema::text(name_); }

// A table that has the columns of `Base` first (an archive of a register,
// a second table of the same form), then its own.
#define TABLE_FROM(Self, Base, storedName)                                                                             \
    using base_ = Base;                                                                                                \
    using Base::column_;                                                                                               \
    static constexpr std::string_view member_ = #Self;                                                                 \
    static constexpr std::u16string_view name_ = u"" storedName;                                                       \
    static constexpr int columnsBefore_ = ::Schema::columnCount<Base>();                                               \
    static constexpr int firstCounter_ = __COUNTER__;                                                                  \
    static QString table() { return ::Schema::text(name_); }

// Columns that are no table of their own: the form several tables share,
// or the named results of a statement (sums, counts under names of their
// own). Their stored name is the name a statement gives them.
#define COLUMNS(Self)                                                                                                  \
    static constexpr std::string_view member_ = #Self;                                                                 \
    static constexpr int columnsBefore_ = 0;                                                                           \
    static constexpr int firstCounter_ = __COUNTER__;

#define COLUMN(id, Cpp, storedName, type, ...)                                                                         \
    struct Tag_##id;                                                                                                   \
    static constexpr ::Schema::Handle<Cpp, Tag_##id> id = ::Schema::declare<Cpp, Tag_##id>(                            \
        #id, u"" storedName, u"\"" storedName "\"", ::Schema::Type::type,                                              \
        columnsBefore_ + __COUNTER__ - firstCounter_ - 1 __VA_OPT__(, ) __VA_ARGS__);                                  \
    static constexpr const ::Schema::Handle<Cpp, Tag_##id>& column_(::Schema::At<id.index>) { return id; }
