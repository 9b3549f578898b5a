#include "NewConnections.h"
#include "Decimal.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <array>

namespace NewConnections {

namespace {

constexpr int kClasses = 6;

// The class of a tariff code: 21/31, 22/32, 23/33, 24/34, 26/35, 27/36.
int classOf(const QString& tariff)
{
    static const std::array<std::array<const char*, 2>, kClasses> pairs{
        {{"21", "31"}, {"22", "32"}, {"23", "33"}, {"24", "34"}, {"26", "35"}, {"27", "36"}}};
    const QString t = tariff.trimmed();
    for (int k = 0; k < kClasses; ++k)
        if (t == QLatin1String(pairs[k][0]) || t == QLatin1String(pairs[k][1])) return k;
    return -1;
}

QDate connectionDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t.left(10), QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    return {};
}

} // namespace

SheetRows rows(QSqlDatabase db, int year)
{
    struct Customer {
        int month = 0;
        Decimal capacity;
    };
    // The customers opened in the year: the text starts with the year.
    const QString from = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    const QString to = QStringLiteral("%1").arg(year + 1, 4, 10, QLatin1Char('0'));
    QHash<QString, Customer> customers;
    QSqlQuery c = Sql::run(db,
                           QStringLiteral("select 用户编号, 开户日期, 用户容量 from yh_jbxx_yh "
                                          "where 开户日期 >= ? and 开户日期 < ?"),
                           {from, to});
    while (c.next()) {
        const QDate d = connectionDate(c.value(QStringLiteral("开户日期")).toString());
        if (!d.isValid() || d.year() != year) continue;
        customers.insert(c.value(QStringLiteral("用户编号")).toString(),
                         Customer{d.month(), Decimal::fromStored(c.value(QStringLiteral("用户容量")))});
    }

    // Each customer's classes, from its meters.
    QHash<QString, QSet<int>> classes;
    QSqlQuery m = Sql::run(db, QStringLiteral("select 电表编号, 电价号 from yh_jbxx_db"));
    while (m.next()) {
        const QString customer = OrgCode::customerOf(m.value(QStringLiteral("电表编号")).toString());
        if (!customers.contains(customer)) continue;
        if (const int k = classOf(m.value(QStringLiteral("电价号")).toString()); k >= 0) classes[customer].insert(k);
    }

    std::array<std::array<qint64, kClasses>, 12> count{};
    std::array<std::array<Decimal, kClasses>, 12> capacity{};
    for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
        const Customer& who = customers[it.key()];
        for (int k : it.value()) {
            ++count[who.month - 1][k];
            capacity[who.month - 1][k] += who.capacity;
        }
    }

    SheetRows out;
    for (int month = 1; month <= 12; ++month) {
        QStringList row{QString::number(month)};
        qint64 n = 0;
        Decimal cap;
        for (int k = 0; k < kClasses; ++k) {
            row << QString::number(count[month - 1][k]) << NumberText::general(capacity[month - 1][k]);
            n += count[month - 1][k];
            cap += capacity[month - 1][k];
        }
        row << QString::number(n) << NumberText::general(cap);
        out << row;
    }
    out << QStringList(15, QString());
    return out;
}

}
