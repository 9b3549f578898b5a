#include "FeeSummary.h"
#include "Decimal.h"
#include "Dialect.h"
#include "NumberText.h"
#include "Sql.h"
#include <QSqlRecord>
#include <algorithm>
#include <array>

namespace FeeSummary {

namespace {

const QString kLossItem = QStringLiteral("变损电费");

// The common items of a bill line are no energy of a tariff type: the power
// factor item carries the factor in its price column and the basic charge
// its own rate, which may equal a type's price by chance.
bool isEnergyItem(const QString& name)
{
    static const QStringList common{QStringLiteral("力率电费"), QStringLiteral("基本电费"), QStringLiteral("三峡加价费"),
                                    QStringLiteral("电建加价费"), QStringLiteral("维管费"), kLossItem};
    return !common.contains(name);
}

struct Slot {
    QString name;
    Decimal quantity, price, amount;
};
struct BillLine {
    Slot items[6];
    Decimal energyPrice; // the first item's price: the type of the line's loss charge
    Decimal linePrice;   // 电价a: the type of the line's total
    bool linePriced = false;
    Decimal total;
    bool collected = false;
};
struct Sums {
    Decimal energy, charges, loss, totals;
    void add(const Sums& o)
    {
        energy += o.energy;
        charges += o.charges;
        loss += o.loss;
        totals += o.totals;
    }
};

// An office that has entered no statistical types of its own gets one per
// tariff its bills carry: the price of the line's tariff, named as the bill
// names its energy item, in the order of the prices.
QList<QVariantList> tariffsOfBills(const QList<BillLine>& lines)
{
    QList<QVariantList> out;
    QList<Decimal> prices;
    for (const BillLine& l : lines) {
        // A line without an energy item was never priced.
        if (!l.linePriced || l.items[0].name.isEmpty() || prices.contains(l.linePrice)) continue;
        prices << l.linePrice;
    }
    std::sort(prices.begin(), prices.end());
    for (const Decimal& price : prices) {
        QString name;
        for (const BillLine& l : lines)
            if (l.linePrice == price && l.items[0].price == price && !l.items[0].name.isEmpty()) {
                name = l.items[0].name;
                break;
            }
        out << QVariantList{name, price.toVariant()};
    }
    return out;
}

} // namespace

void BuildFeeSummary(QSqlDatabase db, const Progress& progress)
{
    if (progress) progress(0);
    Transaction t(db);
    Dialect::lockTable(db, QStringLiteral("tj_ysdfhz"));
    Dialect::lockTable(db, QStringLiteral("tj_ssdfhz"));
    Sql::exec(db, QStringLiteral("delete from tj_ysdfhz"));
    Sql::exec(db, QStringLiteral("delete from tj_ssdfhz"));

    // The first six charge items; the seventh is not summed.
    QStringList columns;
    for (int k = 1; k <= 6; ++k)
        columns << QStringLiteral("项目%1").arg(k) << QStringLiteral("电量%1").arg(k) << QStringLiteral("单价%1").arg(k)
                << QStringLiteral("金额%1").arg(k);
    QList<BillLine> lines;
    QSqlQuery b = Sql::run(
        db, QStringLiteral("select %1, 合计金额, 记账标志, 电价a from yh_dbfp").arg(columns.join(QLatin1Char(','))));
    const QSqlRecord fields = b.record();
    std::array<std::array<int, 4>, 6> itemAt{}; // name, energy, price, amount of each item
    for (int k = 0; k < 6; ++k)
        for (int part = 0; part < 4; ++part) itemAt[k][part] = fields.indexOf(columns[4 * k + part]);
    const int totalAt = fields.indexOf(QStringLiteral("合计金额"));
    const int collectedAt = fields.indexOf(QStringLiteral("记账标志"));
    const int linePriceAt = fields.indexOf(QStringLiteral("电价a"));
    while (b.next()) {
        BillLine l;
        for (int k = 0; k < 6; ++k)
            l.items[k] = Slot{b.value(itemAt[k][0]).toString().trimmed(), Sql::decimal(b, itemAt[k][1]),
                              Sql::decimal(b, itemAt[k][2]), Sql::decimal(b, itemAt[k][3])};
        l.energyPrice = l.items[0].price;
        l.linePrice = Sql::decimal(b, linePriceAt);
        l.linePriced = !b.isNull(linePriceAt);
        l.total = Sql::decimal(b, totalAt);
        l.collected = b.value(collectedAt).toInt() != 0;
        lines << l;
    }

    auto types = Sql::rows(db, QStringLiteral("select 电价名称, 电价 from zd_tjdjlx order by 编号"));
    if (types.isEmpty()) types = tariffsOfBills(lines);
    const QString insert = QStringLiteral("insert into %1 (类别, 单价, 电度, 电费, 变损电费, 电费合计, 序号) "
                                          "values (?, ?, ?, ?, ?, ?, ?)");
    auto write = [&](const QString& table, const QVariant& name, const QVariant& price, const Sums& s, int order) {
        Sql::exec(db, insert.arg(table),
                  {name, price, s.energy.toVariant(), s.charges.toVariant(), s.loss.toVariant(), s.totals.toVariant(), order});
    };
    Sums receivableTotal, collectedTotal;
    int order = 0;
    for (const QVariantList& type : types) {
        const Decimal price = Decimal::fromStored(type[1]);
        const bool priced = !type[1].isNull();
        Sums receivable, collected;
        for (const BillLine& l : lines) {
            Sums s;
            for (const Slot& item : l.items) {
                if (item.name.isEmpty() || !priced) continue;
                if (isEnergyItem(item.name) && item.price == price) {
                    s.energy += item.quantity;
                    s.charges += item.amount;
                } else if (item.name == kLossItem && l.energyPrice == price) {
                    s.loss += item.amount;
                }
            }
            if (priced && l.linePrice == price) s.totals += l.total;
            receivable.add(s);
            if (l.collected) collected.add(s);
        }
        ++order;
        write(QStringLiteral("tj_ysdfhz"), type[0], type[1].isNull() ? QVariant() : price.toVariant(), receivable, order);
        write(QStringLiteral("tj_ssdfhz"), type[0], type[1].isNull() ? QVariant() : price.toVariant(), collected, order);
        receivableTotal.add(receivable);
        collectedTotal.add(collected);
        if (progress) progress(std::min(100, order * 100 / int(types.size())));
    }
    ++order;
    write(QStringLiteral("tj_ysdfhz"), QStringLiteral("合 计"), QVariant(), receivableTotal, order);
    write(QStringLiteral("tj_ssdfhz"), QStringLiteral("合 计"), QVariant(), collectedTotal, order);
    t.commit();
    if (progress) progress(100);
}

QList<QStringList> summaryRows(QSqlDatabase db, bool receivable)
{
    QList<QStringList> out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 类别, 单价, 电度, 电费, 变损电费, 电费合计 from %1 order by 序号")
                                   .arg(receivable ? QStringLiteral("tj_ysdfhz") : QStringLiteral("tj_ssdfhz")));
    while (q.next()) {
        QStringList cells{q.value(0).toString()};
        for (int k = 1; k < 6; ++k) cells << (q.isNull(k) ? QString() : NumberText::generalOrEmpty(Sql::decimal(q, k)));
        out << cells;
    }
    return out;
}

}
