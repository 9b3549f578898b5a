#include "StatisticsBuild.h"
#include "RowInserter.h"
#include "Decimal.h"
#include "NumberText.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Session.h"
#include "Sql.h"
#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <array>

namespace Statistics {

namespace {

// Classes of tj_dldftjb by tariff number.
enum DistrictClass { Irrigation, Agriculture, Commerce, Industry, Lighting, OtherLighting, DistrictClasses };
int districtClass(const QString& tariff)
{
    static const QHash<QString, int> classes{
        {"27", Irrigation}, {"36", Irrigation}, {"26", Agriculture}, {"35", Agriculture}, {"23", Commerce},
        {"33", Commerce},   {"24", Industry},   {"34", Industry},    {"25", Industry},    {"21", Lighting},
        {"31", Lighting},   {"22", OtherLighting}, {"32", OtherLighting}};
    return classes.value(tariff.trimmed(), -1);
}

// Classes of tj_fgdjtj, in its column order.
int peakClass(const QString& tariff)
{
    static const QHash<QString, int> classes{{"26", 0}, {"35", 0}, {"27", 0}, {"36", 0}, {"24", 1}, {"34", 1},
                                             {"25", 1}, {"22", 2}, {"32", 2}, {"23", 3}, {"33", 3}};
    return classes.value(tariff.trimmed(), -1);
}
// Slot of a time-of-use row: 低谷, 高峰, 正常.
int slotOf(const QString& segment)
{
    const QString s = segment.trimmed();
    if (s == QStringLiteral("谷")) return 0;
    if (s == QStringLiteral("峰")) return 1;
    return 2;
}

// Reactive rows carry no kWh of the period's sales.
bool isReactive(const QString& tariff) { return tariff.trimmed() == QStringLiteral("0"); }

Decimal kwh(Decimal v) { return v.round(0); }
// A rate with no divisor is stored empty.
QVariant rate(const std::optional<Decimal>& r) { return r ? r->toVariant() : QVariant(); }
Decimal yuan(Decimal v) { return v.round(2); }

struct District {
    QString type;
    Decimal supplied;             // total meter, active energy
    Decimal sold, loss;           // customers' energy less transformer loss; transformer loss
    std::array<Decimal, DistrictClasses> energy{}, amount{};
    Decimal amountTotal;
    int customers = 0;
};

struct Customer {
    QString name;
    std::array<Decimal, 24> cells{}; // class × slot × (energy, amount)
    Decimal energy, amount, powerFactor;
    bool timeOfUse = false;
};

} // namespace

std::optional<Decimal> ratio(const Decimal& part, const Decimal& whole, int places)
{
    return NumberText::quotient(part, whole, places);
}

QString currentPeriod(QSqlDatabase db)
{
    const auto rows = Sql::rows(db, QStringLiteral("select 营业期 from zd_gds order by 供电所编号"));
    const QString period = rows.isEmpty() ? QString() : rows.first().value(0).toString().trimmed();
    return period.isEmpty() ? session().BusinessPeriod : period;
}

void tjbb(QSqlDatabase db)
{
    const QString period = currentPeriod(db);

    // The period's rows go first: what follows writes them anew.
    Sql::exec(db, QStringLiteral("delete from tj_tqxsb where 日期=?"), {period});
    Sql::exec(db, QStringLiteral("delete from tj_dldftjb where 日期=?"), {period});
    Sql::exec(db, QStringLiteral("delete from tj_fgdjtj"));

    QMap<QString, District> districts; // by 变压器编号, in code order
    for (const QVariantList& r :
         Sql::rows(db, QStringLiteral("select 变压器编号, 变压器类型 from zd_tq_byq order by 变压器编号")))
        districts[r[0].toString().trimmed()].type = r[1].toString().trimmed();

    // Total meters: active energy of the period, by district.
    QSqlQuery tq = Sql::run(db, QStringLiteral("select 台区电表编号, 有功用电量, 有功加减电量, 有功换表电量 "
                                               "from tq_db_ds where 年月=?"),
                            {period});
    const QSqlRecord tqFields = tq.record();
    const int tqMeter = tqFields.indexOf(QStringLiteral("台区电表编号"));
    const int tqUsed = tqFields.indexOf(QStringLiteral("有功用电量"));
    const int tqAdded = tqFields.indexOf(QStringLiteral("有功加减电量"));
    const int tqReplaced = tqFields.indexOf(QStringLiteral("有功换表电量"));
    while (tq.next()) {
        auto it = districts.find(OrgCode::districtOf(tq.value(tqMeter).toString().trimmed()));
        if (it == districts.end()) continue;
        it->supplied += Sql::decimal(tq, tqUsed) + Sql::decimal(tq, tqAdded) + Sql::decimal(tq, tqReplaced);
    }

    // The customers of each district, counted in the database.
    QSqlQuery yh = Sql::run(db, QStringLiteral("select trim(台区编号), count(*) from yh_jbxx_yh group by trim(台区编号)"));
    while (yh.next()) {
        auto it = districts.find(yh.value(0).toString());
        if (it != districts.end()) it->customers += yh.value(1).toInt();
    }

    // The period's rows summed in the database by what the figures are
    // divided by (every figure below is a sum of the rows' own, so a group's
    // sums count as its rows one after the other did): a district's by
    // tariff number, ...
    Sql::RowRecords districtRows;
    Sql::each(db,
              QStringLiteral("select substr(trim(电表编号), 1, %1) as 台区, 电价号, sum(合计电量) as 合计电量, "
                             "sum(变损电量) as 变损电量, sum(电费合计) as 电费合计 from yh_dbdf "
                             "group by substr(trim(电表编号), 1, %1), 电价号")
                  .arg(OrgCode::kDistrictWidth),
              {}, [&](const QSqlQuery& at) {
                  const Sql::RowRecords& q = districtRows.at(at);
                  auto d = districts.find(q.value(u"台区").toString());
                  if (d == districts.end()) return;
                  const QString tariff = q.value(u"电价号").toString();
                  const Decimal total = Sql::decimal(q, u"合计电量"), loss = Sql::decimal(q, u"变损电量"),
                                amount = Sql::decimal(q, u"电费合计");
                  // Sold: what the customers' meters took, the transformer
                  // loss counted apart; both loss reports use this one figure.
                  const Decimal sold = isReactive(tariff) ? Decimal() : total - loss;
                  if (!isReactive(tariff)) d->loss += loss;
                  d->sold += sold;
                  if (const int c = districtClass(tariff); c >= 0) {
                      d->energy[c] += sold;
                      d->amount[c] += amount;
                  }
                  d->amountTotal += amount;
              });

    // ... and a time-of-use customer's (one with a row of the peak or the
    // valley) by tariff number and segment.
    const QString customerOfRow = QStringLiteral("substr(trim(电表编号), 1, %1)").arg(OrgCode::kCustomerWidth);
    const QString timeOfUse = QStringLiteral("select %1 from yh_dbdf where trim(峰平谷) in ('峰', '谷')").arg(customerOfRow);
    QMap<QString, Customer> customers; // by 用户编号
    Sql::RowRecords customerRows;
    Sql::each(db,
              QStringLiteral("select %1 as 用户编号, 电价号, trim(峰平谷) as 峰平谷, sum(合计电量) as 合计电量, "
                             "sum(电费合计) as 电费合计, sum(力率电费) as 力率电费 from yh_dbdf "
                             "where %1 in (%2) group by %1, 电价号, trim(峰平谷)")
                  .arg(customerOfRow, timeOfUse),
              {}, [&](const QSqlQuery& at) {
                  const Sql::RowRecords& u = customerRows.at(at);
                  const QString tariff = u.value(u"电价号").toString();
                  const QString segment = u.value(u"峰平谷").toString();
                  const Decimal amount = Sql::decimal(u, u"电费合计");
                  const Decimal energy = isReactive(tariff) ? Decimal() : Sql::decimal(u, u"合计电量");
                  Customer& c = customers[u.value(u"用户编号").toString()];
                  c.energy += energy;
                  c.amount += amount;
                  c.powerFactor += Sql::decimal(u, u"力率电费");
                  if (segment == QStringLiteral("峰") || segment == QStringLiteral("谷")) c.timeOfUse = true;
                  if (const int cls = peakClass(tariff); cls >= 0) {
                      const int cell = cls * 6 + slotOf(segment) * 2;
                      c.cells[cell] += energy;
                      c.cells[cell + 1] += amount;
                  }
              });

    // Their names.
    QStringList numbers;
    for (auto it = customers.cbegin(); it != customers.cend(); ++it)
        if (it->timeOfUse) numbers << it.key();
    QSqlQuery names = Sql::run(db, QStringLiteral("select trim(用户编号), trim(用户名称) from yh_jbxx_yh where %1")
                                       .arg(Dialect::inBoundList(db, QStringLiteral("trim(用户编号)"))),
                               {Dialect::boundList(db, numbers)});
    while (names.next())
        if (auto c = customers.find(names.value(0).toString()); c != customers.end()) c->name = names.value(1).toString();

    RowInserter lossRows(db, QStringLiteral("tj_tqxsb"),
                         {QStringLiteral("台区编号"), QStringLiteral("供电量"), QStringLiteral("售电量"), QStringLiteral("变损"),
                          QStringLiteral("损失电量"), QStringLiteral("线损"), QStringLiteral("线变损"), QStringLiteral("日期")});
    RowInserter classRows(db, QStringLiteral("tj_dldftjb"),
                          QStringLiteral("日期,台区编号,变压器类型,户数,电量农灌,金额农灌,电量农业,金额农业,电量商业,金额商业,"
                                         "电量工业,金额工业,电量照明,金额照明,电量非照明,金额非照明,电量合计,电费合计,总表电量")
                              .split(u','));
    for (auto it = districts.cbegin(); it != districts.cend(); ++it) {
        const District& d = *it;
        const Decimal supplied = kwh(d.supplied), sold = kwh(d.sold), loss = kwh(d.loss);
        const Decimal lost = supplied - sold;
        lossRows.add({it.key(), supplied.toVariant(), sold.toVariant(), loss.toVariant(), lost.toVariant(),
                      rate(ratio(lost, supplied)), rate(ratio(lost, supplied - loss)), period});
        QVariantList values{period, it.key(), d.type, d.customers};
        for (int c = 0; c < DistrictClasses; ++c) values << kwh(d.energy[c]).toVariant() << yuan(d.amount[c]).toVariant();
        values << sold.toVariant() << yuan(d.amountTotal).toVariant() << supplied.toVariant();
        classRows.add(values);
    }
    lossRows.flush();
    classRows.flush();

    QStringList columns{QStringLiteral("用户")};
    for (const char* cls : {"农业", "工业", "非居民照明", "商业"})
        for (const char* slot : {"低谷", "高峰", "正常"})
            for (const char* kind : {"电量", "金额"})
                columns << QString::fromUtf8(kind) + QString::fromUtf8(cls) + QString::fromUtf8(slot);
    columns << QStringLiteral("电量合计") << QStringLiteral("电费合计") << QStringLiteral("力率") << QStringLiteral("日期");
    RowInserter timeOfUseRows(db, QStringLiteral("tj_fgdjtj"), columns);
    for (auto it = customers.cbegin(); it != customers.cend(); ++it) {
        if (!it->timeOfUse) continue;
        // The customer's number and name, a blank between them.
        QVariantList values{it.key() + QStringLiteral(" ") + it->name};
        for (int i = 0; i < 24; ++i) values << (i % 2 ? yuan(it->cells[i]) : kwh(it->cells[i])).toVariant();
        values << kwh(it->energy).toVariant() << yuan(it->amount).toVariant() << yuan(it->powerFactor).toVariant()
               << period;
        timeOfUseRows.add(values);
    }
    timeOfUseRows.flush();
}

void buildStatistics(QSqlDatabase db)
{
    Transaction t(db);
    // The database's period, held until the build ends: a month close waits,
    // and a closed month is never built again.
    PeriodGuard::hold(db, QString());
    // The write lock first: a second build waits here for this one to end.
    Dialect::lockTable(db, QStringLiteral("tj_tqxsb"));
    tjbb(db);
    t.commit();
}

}
