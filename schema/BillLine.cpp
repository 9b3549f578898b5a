/*
 * Maps a bill line to and from its database columns through one list of column and field pairs,
 * eachField. The column names, their kinds, the insert statement, the bound values and the readers
 * all walk that list, so their orders agree as long as nothing lists the columns separately. The
 * readers differ in how they fetch a value, by name or by place, and in how they decode an amount:
 * query rows and records go through stored, fromValues through given.
 */
#include "BillLine.h"
#include "BillingTables.h"
#include "Sql.h"
#include <array>

namespace {
enum class Kind { Text, Number, Flag };
struct Column {
    QString name;
    Kind kind;
};

// The columns of yh_dbfp a calculation writes, each with the field of the
// line it holds, in the order they are bound. The names are the
// declaration's own texts, taken without a copy.
template <class Line, class F> void eachField(Line& l, F f)
{
    using schema::BillLines;
    f(BillLines::meter.name(), l.meter);
    f(BillLines::customerName.name(), l.customerName);
    f(BillLines::address.name(), l.address);
    f(BillLines::previous.name(), l.previous);
    f(BillLines::current.name(), l.current);
    f(BillLines::difference.name(), l.difference);
    f(BillLines::multiplier.name(), l.multiplier);
    f(BillLines::adjustment.name(), l.adjustment);
    f(BillLines::energy.name(), l.energy);
    // Each slot gives its four columns in a row. Nine columns stand before the slots, so slot k
    // starts at place 9 + 4k counted from 0: slot 0 at 9, slot 6 at 33, and reader follows at 37.
    for (int k = 0; k < BillLine::kSlots; ++k) {
        f(BillLines::items[k]->name(), l.items[k].name);
        f(BillLines::quantities[k]->name(), l.items[k].quantity);
        f(BillLines::prices[k]->name(), l.items[k].price);
        f(BillLines::amounts[k]->name(), l.items[k].amount);
    }
    f(BillLines::reader.name(), l.reader);
    f(BillLines::cashier.name(), l.cashier);
    f(BillLines::period.name(), l.period);
    f(BillLines::segment.name(), l.segment);
    f(BillLines::state.name(), l.state);
    f(BillLines::fromDate.name(), l.fromDate);
    f(BillLines::toDate.name(), l.toDate);
    f(BillLines::arrears.name(), l.arrears);
    f(BillLines::total.name(), l.total);
    f(BillLines::monthArrears.name(), l.monthArrears);
    f(BillLines::capitals.name(), l.capitals);
    f(BillLines::bank.name(), l.bank);
    f(BillLines::account.name(), l.account);
    f(BillLines::changeTaken.name(), l.changeTaken);
    f(BillLines::typePrice.name(), l.typePrice);
}

// The field's C++ type decides. A Period counts as text because toValue binds its text, and a type
// not named here falls to Flag, as the int state does.
template <class T> constexpr Kind kindOf()
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, Period>) return Kind::Text;
    else if constexpr (std::is_same_v<T, Decimal>) return Kind::Number;
    else return Kind::Flag;
}

const QList<Column>& written()
{
    static const QList<Column> cols = [] {
        QList<Column> c;
        BillLine l;
        eachField(l, [&](const QString& column, auto& value) {
            // decltype(value) is a reference type; without the decay no comparison in kindOf would
            // match and every column would become a Flag.
            c << Column{column, kindOf<std::decay_t<decltype(value)>>()};
        });
        return c;
    }();
    return cols;
}

QVariant toValue(const QString& v) { return v; }
QVariant toValue(const Period& v) { return v.text(); }
QVariant toValue(const Decimal& v) { return v.toVariant(); }
QVariant toValue(int v) { return v; }

// A line from its columns' values by name; `amount` makes a Decimal of an
// amount's value (stored millionths, or a record set's number or text).
BillLine readLine(const std::function<QVariant(const QString&)>& field, Decimal (*amount)(const QVariant&))
{
    BillLine l;
    eachField(l, [&](const QString& column, auto& value) {
        const QVariant v = field(column);
        using T = std::decay_t<decltype(value)>;
        // Only the branch that fits the field's type is compiled. The last one takes whatever
        // remains as an int, and toInt gives 0 for a null or unreadable value.
        if constexpr (std::is_same_v<T, QString>) value = v.isNull() ? QString() : v.toString();
        else if constexpr (std::is_same_v<T, Period>) value = Period::fromText(v.toString());
        else if constexpr (std::is_same_v<T, Decimal>) value = amount(v);
        else value = v.toInt();
    });
    return l;
}
Decimal stored(const QVariant& v) { return Decimal::fromStored(v); }
Decimal given(const QVariant& v) { return Decimal::fromVariant(v); }
BillLine readStored(const std::function<QVariant(const QString&)>& field) { return readLine(field, stored); }
}

const QStringList& BillLine::columns()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Column& c : written()) n << c.name;
        return n;
    }();
    return names;
}

// Flags count as numbers here. An index outside the list gives false, because value() then returns
// a zeroed Column, whose kind is Text.
bool BillLine::isNumber(int i) { return written().value(i).kind != Kind::Text; }

QString BillLine::columnList(const QString& alias)
{
    QStringList quoted;
    // The alias goes in as given; only the column name is quoted.
    for (const QString& c : columns()) quoted << (alias.isEmpty() ? Sql::quoted(c) : alias + u'.' + Sql::quoted(c));
    return quoted.join(u',');
}

QString BillLine::insertStatement(const QString& table)
{
    // One placeholder per column, 52 in all (9 + 28 + 15), to be bound from values(). The table
    // name is inserted unquoted.
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, columnList(), QStringList(int(columns().size()), QStringLiteral("?")).join(u','));
}

QVariantList BillLine::values() const
{
    QVariantList out;
    out.reserve(columns().size());
    eachField(*this, [&](const QString&, const auto& value) { out << toValue(value); });
    return out;
}

BillLine BillLine::read(const QSqlQuery& q)
{
    return readStored([&q](const QString& c) { return q.value(c); });
}

BillLine BillLine::readInOrder(const QSqlQuery& q)
{
    // Counts up once per field visited, so the select must begin with columnList(); further
    // columns may follow from place 52 on.
    int at = 0;
    return readStored([&q, &at](const QString&) { return q.value(at++); });
}

BillLine BillLine::read(const QSqlRecord& r)
{
    return readStored([&r](const QString& c) { return r.value(c); });
}

BillLine BillLine::fromValues(const std::function<QVariant(const QString& column)>& field)
{
    return readLine(field, given);
}
