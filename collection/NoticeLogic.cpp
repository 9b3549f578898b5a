#include "NoticeLogic.h"
#include "CustomerNumbers.h"
#include "OrgCode.h"
#include "Sql.h"
#include "SystemParameters.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace Notices {

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

QString text(const QVariant& v) { return v.toString(); }

// A meter's rows in a fixed order on both engines: plain, then flat, peak, valley.
const QString kMeterOrder = QStringLiteral(
    "电表编号, case 峰平谷 when '平' then 1 when '峰' then 2 when '谷' then 3 else 0 end");
QString plain(const QVariant& stored) { return Decimal::fromStored(stored).toString(); }

} // namespace

// ------------------------------------------------------------------ periods

// ------------------------------------------------------ single-customer notice

std::optional<Decimal> dailyLateFee(QSqlDatabase db) { return SystemParameters::valueIfSet(db, kDailyLateFeeParameter); }

Decimal feePerDay(Decimal amount, Decimal rate) { return (amount * rate).round(2); }

NoticeFigures noticeFigures(QSqlDatabase db, const QString& customer)
{
    NoticeFigures f;
    QSqlQuery n = Sql::run(db, QStringLiteral("select 用户名称 from yh_jbxx_yh where 用户编号=?"), {customer});
    if (n.next()) f.name = n.value(QStringLiteral("用户名称")).toString().trimmed();
    Sql::close(n);
    const OrgCode::Condition mine = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), customer);
    QSqlQuery q = Sql::run(db, QStringLiteral("select sum(合计电量) as 电量, sum(电费合计) as 电费 from yh_dbdf where ") + mine.sql,
                           mine.binds);
    if (q.next()) {
        f.energy = Decimal::fromStored(q.value(QStringLiteral("电量")));
        f.amount = Decimal::fromStored(q.value(QStringLiteral("电费")));
    }
    return f;
}

QString noticeDate(const QDate& d)
{
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

int cellWidth(const QString& s)
{
    int cells = 0;
    for (const char32_t c : s.toUcs4()) cells += isWide(c) ? 2 : 1;
    return cells;
}

QString Spaces(int count) { return count > 0 ? QString(count, u' ') : QString(); }

QString padToCells(const QString& s, int cells) { return s + Spaces(cells - cellWidth(s)); }

QString numberField(Decimal value, int width)
{
    const QString digits = value.isNegative() ? value.toString() : QStringLiteral(" ") + value.toString();
    return padToCells(digits, width);
}

QStringList noticeLines(const NoticeText& n)
{
    QStringList l;
    const QString name = QStringLiteral("用户：") + n.name;
    const QString date = noticeDate(n.date);
    const QString energy = numberField(n.energy, 10);
    const QString amount = numberField(n.amount, 11);
    const QString fee = numberField(n.lateFee, 11);
    l << Spaces(5) + n.title + Spaces(15) + n.title;                                      // 1
    l << QString();                                                                      // 2
    l << Spaces(37);                                                                     // 3
    // The second copy begins 40 cells to the right, whatever the name's width.
    l << name + Spaces(34 - cellWidth(n.name)) + name;                                    // 4
    l << QString();                                                                      // 5
    l << QStringLiteral("    你户本月实用电") + energy + QStringLiteral("千瓦            你户本月实用电") + energy +
             QStringLiteral("千瓦");                                                       // 6
    l << QString();                                                                      // 7
    l << QStringLiteral("时，电费") + amount + QStringLiteral("元。请接通知后       时，电费") + amount +
             QStringLiteral("元。请接通知后");                                                 // 8
    l << QString();                                                                      // 9
    l << QStringLiteral("三日内交清电费，如按期不交，每日        三日内交清电费，如按期不交，每日 ");          // 10
    l << QString();                                                                      // 11
    l << QStringLiteral("加收违约金") + fee + QStringLiteral("元。               加收违约金") + fee +
             QStringLiteral("元。        ");                                                // 12
    l << QString();                                                                      // 13
    l << QStringLiteral("    交费地点                            交费地点           ");        // 14
    l << QString() << QString() << QString();                                            // 15-17
    l << Spaces(17) + date + Spaces(20) + date;                                          // 18
    l << QString() << QString() << QString() << QString();                               // 19-22
    return l;
}

// ------------------------------------------------------------ district notice

std::optional<DistrictSheet> districtNotice(QSqlDatabase db, const QString& district, const QString& period,
                                            const QString& businessPeriod)
{
    const QString table = History::tableOf(db, History::Kind::Readings, period, businessPeriod);
    if (table.isEmpty()) return std::nullopt;
    const OrgCode::Condition inDistrict = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), district);
    QVariantList binds = inDistrict.binds;
    binds << period;
    // The sheet's columns, in its order.
    static const QStringList fields{QStringLiteral("电表编号"), QStringLiteral("用户名称"), QStringLiteral("上期抄见"),
                                    QStringLiteral("本期抄见"), QStringLiteral("倍率"), QStringLiteral("用电量"),
                                    QStringLiteral("加减电量"), QStringLiteral("本期电费"), QStringLiteral("三峡加价费"),
                                    QStringLiteral("电建加价费"), QStringLiteral("力率电费"), QStringLiteral("变损电费"),
                                    QStringLiteral("基本电费"), QStringLiteral("电费合计"), QStringLiteral("存零"),
                                    QStringLiteral("预交费余额")};
    static_assert(kDistrictColumns == 16);
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select %4 from %1 where %2 and 电费合计>0 and 营业期=? order by %3")
                               .arg(table, inDistrict.sql, kMeterOrder, fields.join(QStringLiteral(", "))),
                           binds);
    DistrictSheet sheet;
    Decimal sums[kDistrictColumns];
    while (q.next()) {
        QStringList row{text(q.value(fields.first())), text(q.value(QStringLiteral("用户名称")))};
        for (int k = 2; k < kDistrictColumns; ++k) {
            const Decimal v = Decimal::fromStored(q.value(fields.at(k)));
            sums[k] += v;
            row << (k < kDistrictFirstMoneyColumn ? v.toString() : v.toFixed(2));
        }
        sheet.rows << row;
    }
    if (sheet.rows.isEmpty()) return sheet;
    sheet.totals = QStringList(kDistrictColumns, QString());
    sheet.totals[0] = QStringLiteral("合计");
    for (int k = kDistrictFirstTotalColumn; k < kDistrictColumns; ++k) sheet.totals[k] = sums[k].toString();
    return sheet;
}

// ----------------------------------------------------------- settlement list

QList<CustomerNumbers::Candidate> settlementCandidates(QSqlDatabase db, const QString& typed, const QString& period,
                                                       const QString& businessPeriod)
{
    const QString table = History::tableOf(db, History::Kind::Bills, period, businessPeriod);
    if (table.isEmpty()) return {};
    return CustomerNumbers::CandidatesIn(db, table, typed, QStringLiteral("营业期 = ?"), {period});
}

std::optional<SettlementList> settlementList(QSqlDatabase db, const QString& shortNumber, const QString& name,
                                             const QString& period, const QString& businessPeriod)
{
    const QString table = History::tableOf(db, History::Kind::Bills, period, businessPeriod);
    if (table.isEmpty()) return std::nullopt;
    QString columns = QStringLiteral("电表编号, 用户名称, 用户地址, 上期抄见, 本期抄见, 差数, 倍率, 合计电量, 加减电量, 峰平谷, 合计金额");
    for (int k = 1; k <= kSettlementSlotsShown; ++k)
        columns += QStringLiteral(", 项目%1, 电量%1, 单价%1, 金额%1").arg(k);
    const QString number = shortNumber.trimmed();
    QString where;
    QVariantList binds;
    if (CustomerNumbers::isWhole(number)) {
        // One customer: the meters under the whole number.
        const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), number);
        where = c.sql;
        binds = c.binds;
    } else if (!number.isEmpty()) {
        const auto c = OrgCode::shortCustomerIs(Sql::quoted(QStringLiteral("电表编号")), number);
        where = c.sql;
        binds = c.binds;
    } else {
        where = QStringLiteral("用户名称=?");
        binds << name.trimmed();
    }
    binds << period;
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select %1 from %2 where %3 and 营业期=? order by %4")
                               .arg(columns, table, where, kMeterOrder),
                           binds);
    SettlementList list;
    bool first = true;
    while (q.next()) {
        const auto field = [&q](const QString& name) { return q.value(name); };
        const QString meter = text(field(QStringLiteral("电表编号")));
        if (first) {
            list.customer = OrgCode::customerOf(meter);
            list.name = text(field(QStringLiteral("用户名称")));
            list.address = text(field(QStringLiteral("用户地址")));
            first = false;
        }
        // The meter row: label, readings and quantities; the line's first
        // item shares it, each further item takes a row of its own.
        QStringList row(kSettlementColumns, QString());
        row[0] = OrgCode::ownDigits(OrgCode::meterOf(meter), OrgCode::kCustomerWidth) + QStringLiteral("表(") +
                 text(field(QStringLiteral("峰平谷"))).trimmed() + QStringLiteral(")");
        const QStringList readings{QStringLiteral("上期抄见"), QStringLiteral("本期抄见"), QStringLiteral("差数"),
                                   QStringLiteral("倍率")};
        for (int c = 1; c <= 4; ++c) row[c] = plain(field(readings.at(c - 1)));
        row[5] = plain(field(QStringLiteral("合计电量"))); // metered quantity
        row[6] = plain(field(QStringLiteral("加减电量"))); // adjustment
        for (int k = 0; k < kSettlementSlotsShown; ++k) {
            const QString slot = QString::number(k + 1);
            const QString item = text(field(QStringLiteral("项目") + slot)).trimmed();
            const Decimal amount = Decimal::fromStored(field(QStringLiteral("金额") + slot));
            if (item.isEmpty() || amount.isZero()) continue;
            if (k > 0) {
                list.rows << row;
                row = QStringList(kSettlementColumns, QString());
            }
            row[7] = item;
            row[8] = plain(field(QStringLiteral("电量") + slot));
            row[9] = plain(field(QStringLiteral("单价") + slot));
            row[10] = amount.toString();
        }
        list.rows << row;
        list.total += Decimal::fromStored(field(QStringLiteral("合计金额")));
    }
    if (first) return std::nullopt;
    QStringList totalRow(kSettlementColumns, QString());
    totalRow[0] = QStringLiteral("合计");
    totalRow[10] = list.total.toString();
    list.rows << totalRow;
    return list;
}

}
