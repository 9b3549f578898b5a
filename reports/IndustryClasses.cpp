#include "IndustryClasses.h"
#include "Period.h"
#include "Dialect.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QHash>
#include <QSqlQuery>
#include <initializer_list>

namespace IndustryClasses {

namespace {

QString code(int k) { return QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')); }

// The class number of a customer's 行业类型, 0 for none of 01 to 90.
int classOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 2 || !t[0].isDigit() || !t[1].isDigit()) return 0;
    const int k = t.toInt();
    return k >= 1 && k <= kClasses ? k : 0;
}

Decimal sumOf(const ClassFigures& v, std::initializer_list<int> classes)
{
    Decimal s;
    for (int k : classes) s += v[k];
    return s;
}

Decimal atLeastZero(Decimal d) { return d.isNegative() ? Decimal() : d; }

struct Bounds {
    QString first, last;
};

Bounds quarterOf(const QString& period)
{
    const Period p = Period::fromText(period);
    return {p.firstOfQuarter().text(), p.lastOfQuarter().text()};
}

Bounds yearOf(const QString& period)
{
    const Period p = Period::fromText(period);
    return {p.firstOfYear().text(), p.lastOfYear().text()};
}

// The class's own consumption summed over the other periods of a range.
ClassFigures earlierBase(QSqlDatabase db, const QString& period, const Bounds& b)
{
    ClassFigures v{};
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 行业编号, sum(分类用电量) as 分类用电量 from tj_hyfl "
                                          "where 营业期 >= ? and 营业期 <= ? and 营业期 <> ? group by 行业编号"),
                           {b.first, b.last, period});
    while (q.next())
        if (const int k = classOf(q.value(QStringLiteral("行业编号")).toString()))
            v[k] = Decimal::fromStored(q.value(QStringLiteral("分类用电量")));
    return v;
}

} // namespace

void IndustryClassRollup(ClassFigures& v)
{
    for (int k : {6, 9, 12, 15, 18, 21}) v[k] = v[k] + v[k + 1] + v[k + 2];
    v[4] = sumOf(v, {7, 10, 13, 16, 19, 22});
    v[5] = sumOf(v, {8, 11, 14, 17, 20, 23});
    v[3] = sumOf(v, {6, 9, 12, 15, 18, 21});
    v[25] = sumOf(v, {34, 37, 39, 40, 41, 50, 51});
    v[28] = sumOf(v, {29, 30, 31, 32, 33, 34, 35});
    v[27] = sumOf(v, {28, 36, 37});
    v[42] = sumOf(v, {42, 43, 44});
    for (int k : {46, 48, 52, 54, 58, 60, 62, 64}) v[k] = v[k] + v[k + 1];
    v[38] = sumOf(v, {39, 40, 41, 42, 45, 46, 48, 50, 51, 52, 54, 56, 57, 58, 60, 62, 64});
    v[24] = sumOf(v, {27, 38});
    v[26] = v[24] - v[25];
    v[69] = sumOf(v, {69, 70, 71});
    v[68] = sumOf(v, {68, 69, 72});
    v[75] = sumOf(v, {75, 76, 77});
    v[74] = sumOf(v, {74, 75, 78, 79, 80, 81, 82});
    v[87] = sumOf(v, {87, 88, 89});
    v[83] = sumOf(v, {83, 84, 85, 86, 87});
    v[2] = sumOf(v, {3, 24, 66, 67, 68, 73, 74, 83});
    v[1] = v[2];
}

void BuildIndustryClassTable(QSqlDatabase db, const QString& period, const QString& officeName)
{
    Transaction t(db);
    // The period's rows are read from yh_dbdf, which holds the database's
    // period only; the month stays open until the build ends.
    PeriodGuard::hold(db, period);
    // One build at a time: a second workstation waits and then finds the
    // period seeded.
    Dialect::lockTable(db, QStringLiteral("tj_hyfl"));

    if (!Sql::exists(db, QStringLiteral("select 1 from tj_hyfl where 营业期 = ?"), {period})) {
        QHash<QString, QString> names;
        QSqlQuery n = Sql::run(db, QStringLiteral("select 编号, 行业分类名称 from zd_hyfl"));
        while (n.next())
            names.insert(n.value(QStringLiteral("编号")).toString().trimmed(), n.value(QStringLiteral("行业分类名称")).toString());
        for (int k = 1; k <= kClasses; ++k)
            Sql::exec(db,
                      QStringLiteral("insert into tj_hyfl (营业期, 供电所名称, 行业编号, 行业分类名称) values (?, ?, ?, ?)"),
                      {period, officeName, code(k), names.value(code(k))});
    }

    // Customers and capacity of the register, consumption of the period.
    ClassFigures customers{}, capacity{}, month{};
    QHash<QString, int> classOfCustomer;
    QSqlQuery c = Sql::run(db, QStringLiteral("select 用户编号, 行业类型, 用户容量 from yh_jbxx_yh"));
    while (c.next()) {
        const int k = classOf(c.value(QStringLiteral("行业类型")).toString());
        if (!k) continue;
        classOfCustomer.insert(c.value(QStringLiteral("用户编号")).toString(), k);
        customers[k] += Decimal(1);
        capacity[k] += Decimal::fromStored(c.value(QStringLiteral("用户容量")));
    }
    QSqlQuery r = Sql::run(db, QStringLiteral("select 电表编号, 合计电量 from yh_dbdf"));
    while (r.next())
        if (const int k = classOfCustomer.value(OrgCode::customerOf(r.value(QStringLiteral("电表编号")).toString())))
            month[k] += Decimal::fromStored(r.value(QStringLiteral("合计电量")));

    // Quarter and year: the classes' own consumption of every period of the
    // range (this one's as just counted), formed into groups afterwards.
    const ClassFigures quarterEarlier = earlierBase(db, period, quarterOf(period));
    const ClassFigures yearEarlier =
        earlierBase(db, period, yearOf(period));
    ClassFigures base = month, quarter{}, year{};
    for (int k = 1; k <= kClasses; ++k) {
        customers[k] = atLeastZero(customers[k]);
        capacity[k] = atLeastZero(capacity[k]);
        month[k] = atLeastZero(month[k]);
        quarter[k] = atLeastZero(quarterEarlier[k] + base[k]);
        year[k] = atLeastZero(yearEarlier[k] + base[k]);
    }
    for (ClassFigures* v : {&customers, &capacity, &month, &quarter, &year}) IndustryClassRollup(*v);

    for (int k = 1; k <= kClasses; ++k)
        Sql::exec(db,
                  QStringLiteral("update tj_hyfl set 用户个数 = ?, 月末用户装接容量 = ?, 本月用电量 = ?, 本季用电量 = ?, "
                                 "本年用电量 = ?, 分类用电量 = ? where 营业期 = ? and 行业编号 = ?"),
                  {customers[k].toInt64(), capacity[k].toVariant(), month[k].toVariant(), quarter[k].toVariant(),
                   year[k].toVariant(), base[k].toVariant(), period, code(k)});
    t.commit();
}

SheetRows sheetRows(QSqlDatabase db, const QString& period)
{
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 行业分类名称, 用户个数, 月末用户装接容量, 本月用电量, 本季用电量, 本年用电量 "
                                          "from tj_hyfl where 营业期 = ? order by 行业编号"),
                           {period});
    SheetRows out;
    while (q.next()) {
        QStringList row{q.value(0).toString()};
        const qint64 n = q.value(1).toLongLong();
        row << (n == 0 ? QString() : QString::number(n));
        for (int f = 2; f <= 5; ++f) row << NumberText::generalOrEmpty(Sql::decimal(q, f));
        out << row;
    }
    return out;
}

}
