#include "VoltageReport.h"
#include "Period.h"
#include "Decimal.h"
#include "NumberText.h"
#include "Sql.h"
#include <QSqlQuery>
#include <array>
#include <optional>

namespace VoltageReport {

namespace {

// The groups in column order, each a catalogue tariff and its classified one.
const std::array<std::array<const char*, 2>, 6> kGroups{{{"36", "27"},
                                                          {"35", "26"},
                                                          {"33", "23"},
                                                          {"34", "24"},
                                                          {"31", "21"},
                                                          {"32", "22"}}};
constexpr int kColumns = 21;
using Cells = std::array<std::optional<Decimal>, kColumns>;

void add(std::optional<Decimal>& cell, const QVariant& stored)
{
    if (const auto v = Decimal::fromStoredOrNull(stored)) cell = cell.value_or(Decimal()) + *v;
}

// The sums of one metering class, by the names the statement gives them.
const std::array<QString, 8> kSums{QStringLiteral("合计电量"), QStringLiteral("电费合计"), QStringLiteral("本期电费"),
                                   QStringLiteral("维管费"),   QStringLiteral("力率电费"), QStringLiteral("电建加价费"),
                                   QStringLiteral("三峡加价费"), QStringLiteral("变损电量")};

// One metering class of one line, per tariff code.
Cells figures(QSqlDatabase db, const QString& line, const QStringList& metering, bool roundLoss)
{
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 电价号, sum(合计电量) as 合计电量, sum(电费合计) as 电费合计, "
                                          "sum(本期电费) as 本期电费, sum(维管费) as 维管费, sum(力率电费) as 力率电费, "
                                          "sum(电建加价费) as 电建加价费, sum(三峡加价费) as 三峡加价费, "
                                          "sum(变损电量) as 变损电量 "
                                          "from yh_dbdf where 线路编号 = ? and 计量方式 in (%1) "
                                          "and coalesce(电价号, '') <> '0' group by 电价号")
                               .arg(QStringList(metering.size(), QStringLiteral("?")).join(u',')),
                           QVariantList{line} + QVariantList(metering.begin(), metering.end()));
    Cells c{};
    while (q.next()) {
        const QString tariff = q.value(QStringLiteral("电价号")).toString();
        for (int g = 0; g < int(kGroups.size()); ++g)
            if (tariff == QLatin1String(kGroups[g][0]) || tariff == QLatin1String(kGroups[g][1])) {
                add(c[1 + 2 * g], q.value(kSums[0]));
                add(c[2 + 2 * g], q.value(kSums[1]));
            }
        // The sums fill the columns from 13 on, in the order of kSums.
        for (int k = 0; k < int(kSums.size()); ++k) add(c[13 + k], q.value(kSums[k]));
    }
    if (roundLoss && c[20]) c[20] = c[20]->round(2);
    return c;
}

} // namespace

SheetRows rows(QSqlDatabase db)
{
    QList<std::pair<QString, QString>> lines;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 线路编号, 线路名称 from zd_xl order by 线路编号"));
    while (q.next())
        lines.append({q.value(QStringLiteral("线路编号")).toString(), q.value(QStringLiteral("线路名称")).toString().trimmed()});

    const QStringList high{QStringLiteral("高供低计"), QStringLiteral("高供高计")};
    const QStringList low{QStringLiteral("低供低计")};
    SheetRows out;
    std::array<Decimal, kColumns> total{};
    for (const auto& [code, name] : lines) {
        for (bool isHigh : {true, false}) {
            const Cells c = figures(db, code, isHigh ? high : low, isHigh);
            QStringList row{name + (isHigh ? QStringLiteral("高压") : QStringLiteral("低压"))};
            for (int k = 1; k < kColumns; ++k) {
                row << (c[k] ? NumberText::general(*c[k]) : QString());
                total[k] += c[k].value_or(Decimal());
            }
            out << row;
        }
    }
    QStringList last{QStringLiteral("合计")};
    for (int k = 1; k < kColumns; ++k) last << NumberText::general(total[k]);
    out << last;
    return out;
}

QString title(const QString& officeName, const QDate& today)
{
    return officeName + QStringLiteral("%1年%2月高低压电量电费统计报表").arg(today.year()).arg(today.month());
}

QString periodCaption(const QString& period)
{
    return QStringLiteral("营业期： ") + Period::fromText(period).caption();
}

}
