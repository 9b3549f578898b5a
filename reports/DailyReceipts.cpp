#include "DailyReceipts.h"
#include "Period.h"
#include "Decimal.h"
#include "Dialect.h"
#include "History.h"
#include "NumberText.h"
#include "Sql.h"
#include <QHash>
#include <QSqlQuery>
#include <array>

namespace DailyReceipts {

namespace {

constexpr int kFigures = 13;
using Figures = std::array<Decimal, kFigures + 1>; // index = body column

// Collected bill lines of one table by operator: count, cash, cheque and,
// for the closed periods, the late fees, added into columns from `first`.
void addBills(QSqlDatabase db, const QString& table, const QString& day, int first, bool lateFees,
              QHash<QString, Figures>& by)
{
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 收费员, count(*) as 笔数, "
                                          "sum(case when 付款方式 = '现金' then 合计金额 else 0 end) as 现金, "
                                          "sum(case when 付款方式 = '支票' then 合计金额 else 0 end) as 支票, "
                                          "sum(滞纳金) as 滞纳金 from %1 where 记账标志 = 1 and 收费日期 = ? group by 收费员")
                               .arg(table),
                           {day});
    while (q.next()) {
        Figures& f = by[q.value(QStringLiteral("收费员")).toString()];
        f[first] += Decimal(q.value(QStringLiteral("笔数")).toLongLong());
        f[first + 1] += Decimal::fromStored(q.value(QStringLiteral("现金")));
        f[first + 2] += Decimal::fromStored(q.value(QStringLiteral("支票")));
        if (lateFees) f[first + 4] += Decimal::fromStored(q.value(QStringLiteral("滞纳金")));
    }
}

void addPrepayments(QSqlDatabase db, const QString& day, QHash<QString, Figures>& by)
{
    // The prepayment journal exists once prepayments are taken.
    if (!Dialect::tableExists(db, QStringLiteral("yh_yjfrj"))) return;
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select 收费员, "
                                          "sum(case when 交款方式 = '现金' then 本次交费 else 0 end) as 现金, "
                                          "sum(case when 交款方式 = '支票' then 本次交费 else 0 end) as 支票, "
                                          "sum(本次交费) as 本次交费 from yh_yjfrj where 交费日期 = ? group by 收费员"),
                           {day});
    while (q.next()) {
        Figures& f = by[q.value(QStringLiteral("收费员")).toString()];
        f[10] += Decimal::fromStored(q.value(QStringLiteral("现金")));
        f[11] += Decimal::fromStored(q.value(QStringLiteral("支票")));
        f[12] += Decimal::fromStored(q.value(QStringLiteral("本次交费")));
    }
}

} // namespace

std::optional<QDate> dayOfPeriod(const QString& period, int day)
{
    const QDate d = Period::fromText(period).day(day);
    if (!d.isValid()) return std::nullopt;
    return d;
}

SheetRows rows(QSqlDatabase db, const QDate& day)
{
    QStringList operators;
    QSqlQuery ops = Sql::run(db, QStringLiteral("select 名称 from czy order by 名称"));
    while (ops.next()) operators << ops.value(QStringLiteral("名称")).toString();
    if (operators.isEmpty()) return {};

    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    QHash<QString, Figures> by;
    addBills(db, QStringLiteral("yh_dbfp"), d, 1, false, by);
    for (const QString& table : History::existingTables(db, History::Kind::Bills))
        addBills(db, table, d, 5, true, by);
    addPrepayments(db, d, by);

    SheetRows out;
    Figures total{};
    for (const QString& name : operators) {
        Figures f = by.value(name);
        f[4] = f[2] + f[3];
        f[8] = f[6] + f[7];
        f[13] = f[4] + f[8] + f[9] + f[12];
        QStringList row{name};
        for (int c = 1; c <= kFigures; ++c) {
            row << NumberText::general(f[c]);
            total[c] += f[c];
        }
        out << row;
    }
    QStringList last{QStringLiteral("合  计")};
    for (int c = 1; c <= kFigures; ++c) last << NumberText::general(total[c]);
    out << last;
    return out;
}

}
