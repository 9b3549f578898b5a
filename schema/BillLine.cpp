#include "BillLine.h"
#include "Sql.h"
#include <array>

namespace {
enum class Kind { Text, Number, Flag };
struct Column {
    QString name;
    Kind kind;
};

// The columns of yh_dbfp a calculation writes, each with the field of the
// line it holds, in the order they are bound.
template <class Line, class F> void eachField(Line& l, F f)
{
    f(QStringLiteral("电表编号"), l.meter);
    f(QStringLiteral("用户名称"), l.customerName);
    f(QStringLiteral("用户地址"), l.address);
    f(QStringLiteral("上期抄见"), l.previous);
    f(QStringLiteral("本期抄见"), l.current);
    f(QStringLiteral("差数"), l.difference);
    f(QStringLiteral("倍率"), l.multiplier);
    f(QStringLiteral("加减电量"), l.adjustment);
    f(QStringLiteral("合计电量"), l.energy);
    // The slots' column names, made once: a line is read thousands of times in a print run.
    static const auto slotNames = [] {
        std::array<std::array<QString, 4>, BillLine::kSlots> n;
        for (int k = 0; k < BillLine::kSlots; ++k) {
            n[k][0] = QStringLiteral("项目%1").arg(k + 1);
            n[k][1] = QStringLiteral("电量%1").arg(k + 1);
            n[k][2] = QStringLiteral("单价%1").arg(k + 1);
            n[k][3] = QStringLiteral("金额%1").arg(k + 1);
        }
        return n;
    }();
    for (int k = 0; k < BillLine::kSlots; ++k) {
        f(slotNames[k][0], l.items[k].name);
        f(slotNames[k][1], l.items[k].quantity);
        f(slotNames[k][2], l.items[k].price);
        f(slotNames[k][3], l.items[k].amount);
    }
    f(QStringLiteral("抄表员"), l.reader);
    f(QStringLiteral("收费员"), l.cashier);
    f(QStringLiteral("营业期"), l.period);
    f(QStringLiteral("峰平谷"), l.segment);
    f(QStringLiteral("抄算标志"), l.state);
    f(QStringLiteral("起始日期"), l.fromDate);
    f(QStringLiteral("截止日期"), l.toDate);
    f(QStringLiteral("累计欠费"), l.arrears);
    f(QStringLiteral("合计金额"), l.total);
    f(QStringLiteral("本月欠费"), l.monthArrears);
    f(QStringLiteral("大写"), l.capitals);
    f(QStringLiteral("开户行"), l.bank);
    f(QStringLiteral("账号"), l.account);
    f(QStringLiteral("所用存零"), l.changeTaken);
    f(QStringLiteral("电价a"), l.typePrice);
}

template <class T> constexpr Kind kindOf()
{
    if constexpr (std::is_same_v<T, QString>) return Kind::Text;
    else if constexpr (std::is_same_v<T, Decimal>) return Kind::Number;
    else return Kind::Flag;
}

const QList<Column>& written()
{
    static const QList<Column> cols = [] {
        QList<Column> c;
        BillLine l;
        eachField(l, [&](const QString& column, auto& value) {
            c << Column{column, kindOf<std::decay_t<decltype(value)>>()};
        });
        return c;
    }();
    return cols;
}

QVariant toValue(const QString& v) { return v; }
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
        if constexpr (std::is_same_v<T, QString>) value = v.isNull() ? QString() : v.toString();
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

bool BillLine::isNumber(int i) { return written().value(i).kind != Kind::Text; }

QString BillLine::columnList(const QString& alias)
{
    QStringList quoted;
    for (const QString& c : columns()) quoted << (alias.isEmpty() ? Sql::quoted(c) : alias + u'.' + Sql::quoted(c));
    return quoted.join(u',');
}

QString BillLine::insertStatement(const QString& table)
{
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
