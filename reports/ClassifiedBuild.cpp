#include "ClassifiedBuild.h"
#include "RowInserter.h"
#include "Decimal.h"
#include "Dictionaries.h"
#include "Dialect.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "StatisticsBuild.h"
#include "Sql.h"
#include <QSqlRecord>
#include <QHash>
#include <algorithm>
#include <array>
#include <optional>

namespace Classified {

namespace {

// The class columns, in table order after 供电量.
enum Column { Residential, OtherLighting, NonIndustrial, Industry, Commerce, Agriculture, Head1, Head2, Head3, Columns };

// The classes are the statistics classes of the tariff numbers, irrigation
// apart: it is split by pumping head.
int ordinaryClass(const QString& tariff)
{
    static const QHash<QString, int> columns{{"居民照明", Residential}, {"非居照明", OtherLighting},
                                             {"商业用电", Commerce},    {"非普工业", NonIndustrial},
                                             {"工业用电", Industry},    {"农业生产", Agriculture}};
    return columns.value(Dictionaries::statisticsClass(tariff), -1);
}
bool isIrrigation(const QString& tariff) { return Dictionaries::statisticsClass(tariff) == QStringLiteral("农业灌溉"); }

struct Line {
    QString code, name;
    std::array<Decimal, Columns> ordinary{}, split{};
    Decimal sold, charges, energyCharges, lossCharges;
    bool hasRows = false;
};

struct SplitItem {
    QString tariff;
    Decimal ratio;
};

QVariant value(const std::optional<Decimal>& d) { return d ? d->toVariant() : QVariant(); }

const QString kColumns = QStringLiteral("日期, 线路名称, 供电量, 居民照明d, 非居照明d, 非普工业d, 工业用电d, 商业用电d, "
                                        "农业生产d, 农业灌溉d1, 农业灌溉d2, 农业灌溉d3, 售电量合计, 线损率, 本期电费, "
                                        "变损电费, 合计电费, 平均单价");

} // namespace

void BuildClassifiedTable(QSqlDatabase db, const QString& chosenLevel, const Progress& progress)
{
    const QString level = chosenLevel.trimmed();
    if (progress) progress(0);

    Transaction t(db);
    // The database's period, held until the build ends.
    const QString period = PeriodGuard::hold(db, QString());
    Dialect::lockTable(db, QStringLiteral("tj_dldf"));
    Sql::exec(db, QStringLiteral("delete from tj_dldf"));

    QList<Line> lines;
    QHash<QString, int> lineIndex;
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 线路编号, 线路名称 from zd_xl order by 线路编号"))) {
        Line l;
        l.code = r[0].toString().trimmed();
        l.name = r[1].toString();
        lineIndex.insert(l.code, int(lines.size()));
        lines << l;
    }

    // Each line's supply row: its meter is the line's code followed by "1".
    QHash<QString, Decimal> supply;
    QSqlQuery s = Sql::run(db, QStringLiteral("select 线路电表编号, 有功用电量 from xl_db_ds where 年月=?"), {period});
    while (s.next())
        supply.insert(s.value(QStringLiteral("线路电表编号")).toString().trimmed(),
                      Decimal::fromStored(s.value(QStringLiteral("有功用电量"))));

    QHash<QString, QList<SplitItem>> splits; // by meter
    QSqlQuery i = Sql::run(db, QStringLiteral("select 定比编号, 电价号, 定比值 from yh_jbxx_dbi"));
    while (i.next())
        splits[OrgCode::meterOf(i.value(QStringLiteral("定比编号")).toString().trimmed())]
            << SplitItem{i.value(QStringLiteral("电价号")).toString(), Decimal::fromStored(i.value(QStringLiteral("定比值")))};

    // The rows of the chosen level's customers (a row whose customer is
    // missing or has no level counts as of the empty level), with their
    // meters' pumping heads: the customer and the meter found as the
    // calculation finds them, by the row's meter number. The rows are summed
    // in the database by what divides their figures (line, tariff number,
    // kind, head); a split meter's rows stay one by one, each its own share
    // of its items.
    const QString split = QStringLiteral("case when trim(d.定比定量标志) = '2' then %1 end");
    // Only an irrigation row's meter is looked up for its head.
    const QStringList irrigation = Dictionaries::tariffsOfClass(QStringLiteral("农业灌溉"));
    QVariantList binds;
    for (const QString& t : irrigation) binds << t;
    binds << level;
    QSqlQuery q = Sql::run(
        db,
        QStringLiteral("select 线路编号, 电价号, 定比定量标志, 电表编号, 扬程高度, sum(用电量) as 用电量, "
                       "sum(加减电量) as 加减电量, sum(合计电量) as 合计电量, sum(变损电量) as 变损电量, "
                       "sum(本期电费) as 本期电费, sum(变损电费) as 变损电费, sum(电费合计) as 电费合计 "
                       "from (select trim(d.线路编号) as 线路编号, d.电价号, trim(d.定比定量标志) as 定比定量标志, "
                       "%2 as 电表编号, %3 as 峰平谷, case when trim(d.电价号) in (%4) then "
                       "(select m.扬程高度 from yh_jbxx_db m where m.电表编号 = d.电表编号) end as 扬程高度, "
                       "d.用电量, d.加减电量, d.合计电量, d.变损电量, d.本期电费, d.变损电费, d.电费合计 "
                       "from yh_dbdf d left join yh_jbxx_yh c on c.用户编号 = substr(d.电表编号, 1, %1) "
                       "where coalesce(trim(c.供电电压), '') = ?) r "
                       "group by 线路编号, 电价号, 定比定量标志, 电表编号, 峰平谷, 扬程高度")
            .arg(OrgCode::kCustomerWidth)
            .arg(split.arg(QStringLiteral("trim(d.电表编号)")), split.arg(QStringLiteral("d.峰平谷")),
                 QStringList(irrigation.size(), QStringLiteral("?")).join(u',')),
        binds);
    const QSqlRecord fields = q.record();
    auto at = [&fields](const char* column) { return fields.indexOf(QString::fromUtf8(column)); };
    const int meterAt = at("电表编号"), lineAt = at("线路编号"), tariffAt = at("电价号"), modeAt = at("定比定量标志"),
              usedAt = at("用电量"), addedAt = at("加减电量"), totalAt = at("合计电量"), lossAt = at("变损电量"),
              energyChargesAt = at("本期电费"), lossChargesAt = at("变损电费"), chargesAt = at("电费合计"),
              headAt = at("扬程高度");
    while (q.next()) {
        const QString meter = q.value(meterAt).toString().trimmed();
        const auto li = lineIndex.find(q.value(lineAt).toString());
        if (li == lineIndex.end()) continue;
        Line& l = lines[*li];
        const QString tariff = q.value(tariffAt).toString();
        const QString mode = q.value(modeAt).toString();
        const Decimal used = Sql::decimal(q, usedAt) + Sql::decimal(q, addedAt);
        const Decimal total = Sql::decimal(q, totalAt), loss = Sql::decimal(q, lossAt);
        l.hasRows = true;
        l.sold += total;
        l.energyCharges += Sql::decimal(q, energyChargesAt);
        l.lossCharges += Sql::decimal(q, lossChargesAt);
        l.charges += Sql::decimal(q, chargesAt);
        if (mode == QStringLiteral("1")) {
            if (const int k = ordinaryClass(tariff); k >= 0) l.ordinary[k] += used;
        } else if (mode == QStringLiteral("2")) {
            for (const SplitItem& item : splits.value(meter))
                if (const int k = ordinaryClass(item.tariff); k >= 0) l.split[k] += (total - loss) * item.ratio;
        }
        if (isIrrigation(tariff)) {
            const std::optional<Decimal> h = Decimal::fromStoredOrNull(q.value(headAt));
            if (!h) continue; // a meter without a head falls in no band
            const int band = *h < Decimal(50) ? Head1 : (*h <= Decimal(100) ? Head2 : Head3);
            l.ordinary[band] += used;
        }
    }

    QStringList columns;
    for (const QString& c : kColumns.split(u',')) columns << c.trimmed();
    columns << QStringLiteral("序号") << QStringLiteral("电压等级");
    RowInserter out(db, QStringLiteral("tj_dldf"), columns);
    int order = 0;
    std::array<std::optional<Decimal>, 16> totals{};
    auto addTotal = [&](int k, const std::optional<Decimal>& v) {
        if (v) totals[k] = totals[k].value_or(Decimal()) + *v;
    };
    for (int n = 0; n < lines.size(); ++n) {
        const Line& l = lines[n];
        std::array<std::optional<Decimal>, 16> row{};
        const auto sup = supply.find(l.code + QStringLiteral("1"));
        if (sup != supply.end()) row[0] = *sup;
        for (int k = 0; k < Columns; ++k) {
            const Decimal ordinary = l.ordinary[k] > Decimal() ? l.ordinary[k] : Decimal();
            row[1 + k] = ordinary + l.split[k];
        }
        if (l.hasRows) {
            row[10] = l.sold;
            row[12] = l.energyCharges;
            row[13] = l.lossCharges;
            row[14] = l.charges;
            // Rates from the exact quotients, rounded once to the two shown
            // decimals; no figure over a divisor of 0 or below.
            if (row[0]) row[11] = NumberText::quotient(*row[0] - l.sold, *row[0], 2, 100);
            row[15] = NumberText::quotient(l.charges, l.sold, 2);
        }
        QVariantList values{QStringLiteral("本月"), l.name};
        for (int k = 0; k < 16; ++k) {
            values << value(row[k]);
            if (k != 11 && k != 15) addTotal(k, row[k]);
        }
        values << ++order << level;
        out.add(values);
        if (progress) progress(std::min(100, (n + 1) * 100 / int(lines.size())) * 9 / 10);
    }

    // The month total: sums of the lines, its rates over the sums (empty
    // when nothing was supplied or sold).
    const Decimal supplied = totals[0].value_or(Decimal()), sold = totals[10].value_or(Decimal());
    using NumberText::Rounding;
    totals[11] = NumberText::quotient(supplied - sold, supplied, 2, 100, Rounding::HalfUp);
    totals[15] = NumberText::quotient(totals[14].value_or(Decimal()), sold, 2, 1, Rounding::HalfUp);
    QVariantList values{QStringLiteral("本月"), QStringLiteral("合  计")};
    for (int k = 0; k < 16; ++k) values << value(totals[k]);
    values << ++order << level;
    out.add(values);
    out.flush();

    RowInserter names(db, QStringLiteral("tj_dldf"),
                      {QStringLiteral("日期"), QStringLiteral("线路名称"), QStringLiteral("序号"), QStringLiteral("电压等级")});
    for (const Line& l : lines) names.add({QStringLiteral("累计"), l.name, ++order, level});
    names.add({QStringLiteral("累计"), QStringLiteral("合  计"), ++order, level});
    names.flush();
    t.commit();
    if (progress) progress(100);
}

QList<QStringList> classifiedRows(QSqlDatabase db, const QString& level)
{
    QList<QStringList> out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select %1 from tj_dldf where 电压等级=? order by 序号").arg(kColumns),
                           {level.trimmed()});
    while (q.next()) {
        QStringList cells{q.value(0).toString(), q.value(1).toString()};
        for (int k = 2; k < 18; ++k) cells << (q.isNull(k) ? QString() : NumberText::generalOrEmpty(Sql::decimal(q, k)));
        out << cells;
    }
    return out;
}

}
