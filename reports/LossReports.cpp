#include "LossReports.h"
#include "Period.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Sql.h"
#include "StatisticsBuild.h"

namespace LossReports {

namespace {

QString percentText(Decimal fraction) { return NumberText::general(fraction * Decimal(100)) + QStringLiteral("%"); }

// The condition of the district report: the office's districts of the period
// that supplied energy and did not sell all of it.
struct Filter {
    QString sql;
    QVariantList binds;
};
Filter districtFilter(const QString& office, const QString& period)
{
    const OrgCode::Condition c = OrgCode::startsWith(QStringLiteral("台区编号"), office.trimmed());
    QVariantList binds = c.binds;
    binds << period.trimmed();
    return {QStringLiteral(" from tj_tqxsb where %1 and 供电量<>0 and 供电量<>售电量 and 日期=?").arg(c.sql), binds};
}

const QStringList kAssessmentColumns{"户数",     "电量农灌", "金额农灌",   "电量农业",   "金额农业", "电量商业",
                                     "金额商业", "电量工业", "金额工业",   "电量照明",   "金额照明", "电量非照明",
                                     "金额非照明", "电量合计", "电费合计", "总表电量"};

QStringList peakValleyColumns()
{
    QStringList c;
    for (const char* cls : {"农业", "工业", "非居民照明", "商业"})
        for (const char* slot : {"低谷", "高峰", "正常"})
            for (const char* kind : {"电量", "金额"})
                c << QString::fromUtf8(kind) + QString::fromUtf8(cls) + QString::fromUtf8(slot);
    c << QStringLiteral("电量合计") << QStringLiteral("电费合计") << QStringLiteral("力率");
    return c;
}

} // namespace

QStringList periods(QSqlDatabase db, const QString& table)
{
    QStringList out;
    for (const QVariantList& r : Sql::rows(db, QStringLiteral("select 日期 from %1 group by 日期 order by 日期").arg(table)))
        out << r[0].toString();
    return out;
}

QString districtName(QSqlDatabase db, const QString& district)
{
    const auto rows = Sql::rows(db, QStringLiteral("select 变压器名称 from zd_tq_byq where 变压器编号=?"), {district.trimmed()});
    return rows.isEmpty() ? QStringLiteral("0") : rows.first().value(0).toString();
}

QList<QStringList> districtLossRows(QSqlDatabase db, const QString& office, const QString& period)
{
    const Filter f = districtFilter(office, period);
    QList<QStringList> out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 台区编号, 供电量, 售电量, 变损, 损失电量, 线损, 线变损") + f.sql +
                                   QStringLiteral(" order by 台区编号"),
                           f.binds);
    QList<QString> districts;
    while (q.next()) {
        districts << q.value(QStringLiteral("台区编号")).toString();
        QStringList cells{QString()};
        for (const char* figure : {"供电量", "售电量", "变损", "损失电量"})
            cells << NumberText::general(Decimal::fromStored(q.value(QString::fromUtf8(figure))));
        // A rate with no divisor was stored empty and shows nothing.
        for (const char* rate : {"线损", "线变损"}) {
            const auto stored = Decimal::fromStoredOrNull(q.value(QString::fromUtf8(rate)));
            cells << (stored ? percentText(*stored) : QString());
        }
        out << cells;
    }
    if (out.isEmpty()) return out;
    for (int i = 0; i < out.size(); ++i) out[i][0] = districtName(db, districts[i]);

    QSqlQuery s = Sql::run(db, QStringLiteral("select sum(供电量) as 供电量, sum(售电量) as 售电量, sum(变损) as 变损, sum(损失电量) as 损失电量") + f.sql, f.binds);
    s.next();
    const Decimal supplied = Decimal::fromStored(s.value(QStringLiteral("供电量"))), sold = Decimal::fromStored(s.value(QStringLiteral("售电量"))),
                  loss = Decimal::fromStored(s.value(QStringLiteral("变损"))), lost = Decimal::fromStored(s.value(QStringLiteral("损失电量")));
    // The total rates are whole percentages of the ratios over the sums.
    auto total = [](Decimal part, Decimal whole) {
        const auto r = NumberText::quotient(part, whole, 2, 1, NumberText::Rounding::HalfUp);
        return r ? NumberText::general(*r * Decimal(100)) + QStringLiteral("%") : QString();
    };
    out << QStringList{QStringLiteral("合计"),
                       NumberText::general(supplied),
                       NumberText::general(sold),
                       NumberText::general(loss),
                       NumberText::general(lost),
                       total(lost, supplied),
                       total(lost, supplied - loss)};
    return out;
}

std::optional<ChartValues> chartValues(QSqlDatabase db, const QString& district)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 供电量, 售电量, 损失电量, 日期 from tj_tqxsb where 台区编号=? order by 日期"),
                           {district.trimmed()});
    struct Row {
        std::array<Decimal, 3> v;
        int month;
    };
    QList<Row> rows;
    while (q.next())
        rows << Row{{Decimal::fromStored(q.value(QStringLiteral("供电量"))), Decimal::fromStored(q.value(QStringLiteral("售电量"))), Decimal::fromStored(q.value(QStringLiteral("损失电量")))},
                    Period::fromText(q.value(QStringLiteral("日期")).toString()).month()};
    if (rows.isEmpty()) return std::nullopt;
    ChartValues values{};
    // Passes over the months: a pass fills each month that its next row
    // matches and clears the months it passes over.
    int next = 0;
    while (next < rows.size()) {
        for (int m = 1; m <= 12 && next < rows.size(); ++m) {
            if (rows[next].month == m) {
                values[m - 1] = rows[next].v;
                ++next;
            } else {
                values[m - 1] = {};
            }
        }
        // A row whose month no pass can reach would stop the walk.
        if (next < rows.size() && (rows[next].month < 1 || rows[next].month > 12)) ++next;
    }
    return values;
}

QString transformerTypeCode(const QString& name)
{
    const QString n = name.trimmed();
    if (n == QStringLiteral("农建")) return QStringLiteral("04");
    if (n == QStringLiteral("农改")) return QStringLiteral("01");
    if (n == QStringLiteral("未改")) return QStringLiteral("02");
    if (n == QStringLiteral("专变")) return QStringLiteral("03");
    return {};
}

QList<QStringList> assessmentRows(QSqlDatabase db, const QString& period, const QString& typeCode)
{
    QList<QStringList> out;
    const QString from = QStringLiteral(" from tj_dldftjb where 日期=? and 变压器类型=?");
    const QVariantList binds{period.trimmed(), typeCode.trimmed()};
    // Field 0 is the district (or 合计), then the columns above.
    auto cells = [](const QVariantList& r, bool blankZero) {
        QStringList c;
        for (int j = 0; j < kAssessmentColumns.size(); ++j) {
            const Decimal v = j == 0 ? Decimal(r.value(1).toLongLong()) : Decimal::fromStored(r.value(j + 1));
            c << (blankZero ? NumberText::generalOrEmpty(v) : NumberText::general(v));
        }
        const Decimal sold = Decimal::fromStored(r.value(14));
        const Decimal metered = Decimal::fromStored(r.value(16));
        const Decimal lost = metered - sold;
        c << (blankZero ? NumberText::generalOrEmpty(lost) : NumberText::general(lost));
        const auto rate = NumberText::percent(lost, metered, 2);
        c << (rate ? (blankZero ? NumberText::generalOrEmpty(*rate) : NumberText::general(*rate)) : QString());
        return c;
    };
    // The districts' rows are all read before their names are looked up.
    const QList<QVariantList> rows =
        Sql::rows(db, QStringLiteral("select 台区编号, %1").arg(kAssessmentColumns.join(QLatin1Char(','))) + from +
                          QStringLiteral(" and 总表电量>0 order by 台区编号"),
                  binds);
    if (rows.isEmpty()) return out;
    for (const QVariantList& r : rows) {
        QStringList row{r.value(0).toString(), districtName(db, r.value(0).toString())};
        row << cells(r, true);
        out << row;
    }
    // The total sums every district of the period and type, also those
    // whose total meter was not read and which have no row above.
    QStringList sums;
    for (const QString& c : kAssessmentColumns) sums << QStringLiteral("sum(%1)").arg(c);
    const QVariantList total = Sql::row(db, QStringLiteral("select '合计', %1").arg(sums.join(QLatin1Char(','))) + from, binds)
                                   .value_or(QVariantList{});
    QStringList totalRow{QStringLiteral("合计"), QString()};
    totalRow << cells(total, false);
    out << totalRow;
    return out;
}

QList<QStringList> peakValleyRows(QSqlDatabase db, const QString& office)
{
    const QStringList columns = peakValleyColumns();
    const OrgCode::Condition c = OrgCode::startsWith(QStringLiteral("用户"), office.trimmed());
    QList<QStringList> out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 用户, %1 from tj_fgdjtj where %2 order by 用户")
                                   .arg(columns.join(QLatin1Char(',')), c.sql),
                           c.binds);
    while (q.next()) {
        QStringList row{q.value(0).toString()};
        for (int j = 1; j <= columns.size(); ++j) row << NumberText::general(Sql::decimal(q, j));
        out << row;
    }
    if (out.isEmpty()) return out;
    QStringList sums;
    for (const QString& col : columns) sums << QStringLiteral("sum(%1)").arg(col);
    QSqlQuery s = Sql::run(db, QStringLiteral("select %1 from tj_fgdjtj where %2").arg(sums.join(QLatin1Char(',')), c.sql),
                           c.binds);
    s.next();
    QStringList total{QStringLiteral("合计")};
    for (int j = 0; j < columns.size(); ++j) total << NumberText::general(Sql::decimal(s, j));
    out << total;
    return out;
}

}
