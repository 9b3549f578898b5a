#include "Office.h"
#include "Database.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "PeriodLogic.h"
#include "ReadingLogic.h"
#include "Schema.h"
#include "Sql.h"
#include <QHash>
#include <QScopeGuard>
#include <QRandomGenerator>

namespace Bench {

namespace {

Decimal dec(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }
QVariant money(const char* text) { return dec(text).toVariant(); }

// A prepared insert into one table, run once per row.
class Inserter {
public:
    Inserter(QSqlDatabase db, const QString& table, const QStringList& columns, qint64& written)
        : m_db(db), m_statement(statement(table, columns)), m_written(written)
    {
    }
    void add(const QVariantList& values)
    {
        Sql::exec(m_db, m_statement, values);
        ++m_written;
    }

private:
    static QString statement(const QString& table, const QStringList& columns)
    {
        QStringList cols, marks;
        for (const QString& c : columns) {
            cols << Sql::quoted(c);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    QSqlDatabase m_db;
    QString m_statement;
    qint64& m_written;
};

// FNV-1a over the meter number and the seed: the same on every machine.
quint32 meterHash(const QString& meter, quint32 seed)
{
    quint32 h = 2166136261u ^ seed;
    for (QChar c : meter) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

enum class Kind { Ordinary, TimeOfUse, FixedRatio, FixedQuantity, Allowance, Reactive, Master, Sub };

} // namespace

Decimal monthAdvance(const QString& meter, const QString& segment, const QString& parentMark, quint32 seed, int month)
{
    const quint32 h = meterHash(meter, seed);
    // 20 to 300 kWh a month, 0.9 to 1.1 of it from month to month.
    const qint64 base = 20 + qint64(h % 281);
    const qint64 percent = 90 + qint64(meterHash(meter + QString::number(month), seed) % 21);
    qint64 hundredths = base * percent; // base × percent / 100, in hundredths
    if (parentMark.trimmed() == QStringLiteral("母表")) hundredths = 3000 * percent;
    if (segment == Cycle::kPeak || segment == Cycle::kValley) hundredths = hundredths * 3 / 10;
    return Decimal::fromRaw(hundredths * (Decimal::Unit / 100));
}

OfficeCounts generateOffice(QSqlDatabase db, const OfficeShape& shape)
{
    OfficeCounts n;
    qint64& w = n.rowsWritten;
    QRandomGenerator rng(shape.seed);
    auto chance = [&](int percent) { return int(rng.bounded(100u)) < percent; };
    auto between = [&](int low, int high) { return low + int(rng.bounded(quint32(high - low + 1))); };

    Transaction tx(db);
    Sql::exec(db, QStringLiteral("delete from zd_gds"));
    Inserter(db, "zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期", "预交费冲账"}, w)
        .add({"01", "基准供电所", "2020-01-01", kClosingPeriod, 1});

    // Dictionaries: tariffs, surcharges, power-factor table, fixed loss, allowance tiers.
    {
        QStringList cols{"电价号", "电价类别"};
        for (const char* prefix : {"", "开征", "高峰", "低谷"})
            for (const char* volt : {"1KV", "10KV", "35KV", "110KV"})
                cols << QString::fromUtf8(prefix) + QString::fromUtf8(volt);
        cols << "高扬程50-100" << "高扬程101-200" << "高扬程201-300" << "高扬程300以上";
        Inserter tariffs(db, "zd_dj", cols, w);
        struct T {
            const char* code;
            const char* name;
            int base; // price of 1KV in thousandths
        };
        for (const T& t : {T{"21", "非普工业", 520}, T{"22", "商业", 700}, T{"31", "居民生活", 450}, T{"27", "排灌", 400},
                           T{"36", "高扬程", 300}}) {
            QVariantList v{t.code, t.name};
            for (int prefix = 0; prefix < 4; ++prefix)
                for (int volt = 0; volt < 4; ++volt) {
                    int p = t.base - 20 * volt;
                    if (prefix == 1) p += 30;
                    if (prefix == 2) p = p * 3 / 2;
                    if (prefix == 3) p = p / 2;
                    v << Decimal::fromRaw(qint64(p) * 1000).toVariant();
                }
            for (int band = 0; band < 4; ++band) v << Decimal::fromRaw(qint64(210 + 10 * band) * 1000).toVariant();
            tariffs.add(v);
        }
        w += Sql::exec(db, QStringLiteral("update zd_jjxm set 加价标准 = ? where 编号 = '01'"), {money("0.004")});
        w += Sql::exec(db, QStringLiteral("update zd_jjxm set 加价标准 = ? where 编号 = '02'"), {money("0.002")});

        Inserter factors(db, "zd_glys", {"编号", "功率因数", "标准80", "标准85", "标准90"}, w);
        for (int f = 1; f <= 100; ++f) {
            QVariantList v{QStringLiteral("%1").arg(f, 3, 10, QLatin1Char('0')),
                           Decimal::fromRaw(qint64(f) * 10000).toString()};
            for (int standard : {80, 85, 90}) // half a per cent per hundredth off the standard, at most 0.75 back
                v << Decimal::fromRaw(qMax<qint64>(-750000, qint64(standard - f) * 500000)).toVariant();
            factors.add(v);
        }
        Inserter fixedLoss(db, "gdbs", {"额定容量", "月损耗"}, w);
        for (int c : {100, 200, 315, 400}) fixedLoss.add({Decimal(c).toVariant(), Decimal(c * 2 + 100).toVariant()});

        Inserter tiers(db, "yh_jbxx_dl", {"定量编号", "电价", "电价号", "电量"}, w);
        for (int k = 1; k <= 4; ++k)
            tiers.add({"优待1", Decimal::fromRaw(qint64(400 + 50 * k) * 1000).toVariant(), "31", Decimal(k).toVariant()});
    }

    // Districts of about 100 meters, spread over the business offices: five,
    // and more for a larger office, about a hundred districts each (a
    // district's code has three digits after its office's two).
    const int districtCount = qMax(1, (shape.meters + 50) / 100);
    const int mostDistricts = 999, mostOffices = 99;
    if (districtCount > mostDistricts * mostOffices)
        throw DbError(QStringLiteral("%1 块电表放不进 %2 个营业站的台区编号").arg(shape.meters).arg(mostOffices));
    const int officeCount = qMax(qBound(5, (districtCount + 99) / 100, mostOffices),
                                 (districtCount + mostDistricts - 1) / mostDistricts);

    // Business offices, their areas, lines and line meters.
    Inserter offices(db, "zd_yyz", {"营业站编号", "营业站名称"}, w);
    Inserter areas(db, "zd_pq", {"片区编号", "片区名称", "抄表员"}, w);
    for (int o = 1; o <= officeCount; ++o) {
        offices.add({twoDigits(o), QStringLiteral("第%1营业站").arg(o)});
        areas.add({twoDigits(o), QStringLiteral("第%1片区").arg(o), QStringLiteral("抄表员%1").arg(o)});
        ++n.offices;
    }
    Inserter lines(db, "zd_xl", {"线路编号", "线路名称", "电压等级"}, w);
    Inserter lineMeters(db, "zd_xl_db", {"线路电表编号", "线路电表名称", "有功初值", "无功初值", "倍率", "电价号"}, w);
    for (int l = 1; l <= 40; ++l) {
        lines.add({twoDigits(l), QStringLiteral("%1号线").arg(l), "10KV"});
        lineMeters.add({twoDigits(l) + "1", QStringLiteral("%1号线总表").arg(l), Decimal(10000).toVariant(),
                        Decimal(2000).toVariant(), Decimal(100).toVariant(), "21"});
        ++n.lines;
    }

    // Districts, customers and meters.
    Inserter districts(db, "zd_tq_byq",
                       {"变压器编号", "变压器名称", "变压器类型", "变压器型号", "额定容量", "线路编号", "累加标志", "已分摊",
                        "结余变损"},
                       w);
    Inserter districtMeters(db, "zd_tq_db",
                            {"台区电表编号", "台区电表名称", "有功初值", "无功初值", "倍率", "电价号", "电价"}, w);
    Inserter customers(db, "yh_jbxx_yh",
                       {"用户编号", "用户名称", "台区编号", "自编号", "联系地址", "开户银行", "银行账号", "抄表序号",
                        "预交费余额", "变损比例", "变损分摊", "开征方式", "台区电表编号", "计费方式", "力率标准", "计量方式",
                        "供电电压", "欠费", "开户日期"},
                       w);
    Inserter meters(db, "yh_jbxx_db",
                    {"电表编号", "电表类型", "电表状态", "电价号", "子母表标志", "母表编号", "倍率", "位数", "电表初值",
                     "峰表初值", "谷表初值", "是否峰谷表", "是否高扬程", "抄算周期", "定比定量标志", "拆表标志", "欠费", "存零",
                     "用电量", "峰用电量", "谷用电量", "抄表日期"},
                    w);
    Inserter ratioItems(db, "yh_jbxx_dbi", {"定比编号", "电价", "电价号", "定比值"}, w);
    Inserter quantityItems(db, "yh_jbxx_dl", {"定量编号", "电价", "电价号", "电量"}, w);

    const int capacities[] = {100, 200, 315, 400};
    for (int i = 0; i < districtCount; ++i) {
        const QString office = twoDigits(i % officeCount + 1);
        const int withinOffice = i / officeCount + 1;
        const QString district = office + QStringLiteral("%1").arg(withinOffice, 3, 10, QLatin1Char('0'));
        const bool sharesLoss = i % 20 == 1;
        const int capacity = capacities[i % 4];
        districts.add({district, QStringLiteral("%1台区").arg(district), sharesLoss ? "03" : "01", "S9",
                       Decimal(capacity).toVariant(), twoDigits(i % 40 + 1), 0, 0, Decimal().toVariant()});
        districtMeters.add({district + "1", QStringLiteral("%1台区总表").arg(district), Decimal(50000).toVariant(),
                            Decimal(8000).toVariant(), Decimal(50).toVariant(), "31", money("0.5")});
        ++n.districts;
        const QString route = QStringLiteral("%1").arg((withinOffice - 1) % 999 + 1, 3, 10, QLatin1Char('0'));

        int left = shape.meters / districtCount + (i < shape.meters % districtCount ? 1 : 0);
        int customerNo = 0;
        QString master;
        while (left > 0) {
            const QString customer = district + QStringLiteral("%1").arg(++customerNo, 4, 10, QLatin1Char('0'));
            // What the customer is: the district's master meter first, then
            // three sub-meters, then anyone.
            QList<Kind> kinds;
            bool industrial = false, basic = false;
            if (customerNo == 1 && left >= 10) {
                kinds << Kind::Master;
            } else if (customerNo <= 4 && !master.isEmpty()) {
                kinds << Kind::Sub;
            } else if (left >= 2 && chance(8)) {
                industrial = true;
                basic = chance(25);
                kinds << Kind::Ordinary << Kind::Reactive;
            } else {
                const int twoMeters = left >= 2 && chance(12) ? 2 : 1;
                for (int m = 0; m < twoMeters; ++m) {
                    const int r = int(rng.bounded(1000u));
                    kinds << (r < 110 ? Kind::TimeOfUse : r < 143 ? Kind::FixedRatio : r < 165 ? Kind::FixedQuantity
                              : r < 176 ? Kind::Allowance : Kind::Ordinary);
                }
            }
            const bool residential = !industrial && chance(75);
            const bool prepaying = chance(5);
            n.prepaying += prepaying;
            customers.add({customer, QStringLiteral("用户%1").arg(customer), district, office,
                           QStringLiteral("%1村%2号").arg(district).arg(customerNo), "农行",
                           QStringLiteral("6228%1").arg(customer), route,
                           prepaying ? Decimal(between(100, 500)).toVariant() : Decimal().toVariant(), Decimal().toVariant(),
                           sharesLoss ? "分摊" : "不分摊", chance(80) ? "未开征" : "开征", district + "1",
                           basic ? "最大容量" : "单一制", industrial ? money("0.9") : Decimal().toVariant(),
                           industrial ? "高供低计" : "低供低计", industrial ? "10KV" : "1KV", Decimal().toVariant(),
                           "2020-01-01"});
            ++n.customers;

            for (int m = 0; m < kinds.size(); ++m) {
                const Kind k = kinds[m];
                const QString meter = customer + twoDigits(m + 1);
                QString tariff = industrial ? QStringLiteral("21") : residential ? QStringLiteral("31") : QStringLiteral("22");
                QString flag = QStringLiteral("1"), type = QStringLiteral("01"), parentMark = QStringLiteral("非子母表"),
                        parent;
                int timeOfUse = 0;
                Decimal multiplier = industrial ? Decimal(30) : Decimal(1);
                switch (k) {
                case Kind::TimeOfUse:
                    timeOfUse = 1;
                    ++n.timeOfUse;
                    break;
                case Kind::FixedRatio:
                    flag = QStringLiteral("2");
                    ratioItems.add({meter + "1", money("0.52"), "21", money("0.7")});
                    ratioItems.add({meter + "2", money("0.7"), "22", money("0.3")});
                    ++n.fixedRatio;
                    break;
                case Kind::FixedQuantity:
                    flag = QStringLiteral("3");
                    quantityItems.add({meter + "1", money("0.52"), "21", Decimal(50).toVariant()});
                    quantityItems.add({meter + "2", money("0.45"), "31", Decimal().toVariant()});
                    ++n.fixedQuantity;
                    break;
                case Kind::Allowance:
                    flag = QStringLiteral("4");
                    tariff = QStringLiteral("31");
                    ++n.allowance;
                    break;
                case Kind::Reactive:
                    type = QStringLiteral("02");
                    tariff = QStringLiteral("0");
                    ++n.reactive;
                    break;
                case Kind::Master:
                    parentMark = QStringLiteral("母表");
                    master = meter;
                    ++n.masters;
                    break;
                case Kind::Sub:
                    parentMark = QStringLiteral("子表");
                    parent = master;
                    ++n.subMeters;
                    break;
                case Kind::Ordinary: break;
                }
                // The registers stand where last month's reading left them.
                auto reg = [&](const QString& segment) {
                    return (Decimal(between(1000, 8000)) + monthAdvance(meter, segment, parentMark, shape.seed, 0)).toVariant();
                };
                meters.add({meter, type, "启用", tariff, parentMark, parent, multiplier.toVariant(), 6,
                            reg(timeOfUse ? Cycle::kFlat : QString()), reg(Cycle::kPeak), reg(Cycle::kValley), timeOfUse, 0,
                            "1", flag, "0", Decimal().toVariant(), Decimal().toVariant(), Decimal().toVariant(),
                            Decimal().toVariant(), Decimal().toVariant(), "2024-02-20"});
                ++n.meters;
                n.readingRows += timeOfUse ? 3 : 1;
                --left;
            }
            if (customerNo >= 4) master.clear();
        }
    }

    // Last month: the rows seeded as the initialisation seeds them, read,
    // billed and paid.
    Cycle::dbinit(db, Period::fromText(kClosingPeriod));
    const QList<QVariantList> rows =
        Sql::rows(db, QStringLiteral("select 电表编号, 峰平谷, 倍率, 是否子母表, 母表编号 from yh_dbdf"));
    w += rows.size();
    QHash<QString, Decimal> totals, subTotals;
    QList<Decimal> used;
    for (const QVariantList& r : rows) {
        const QString meter = r[0].toString(), segment = r[1].toString();
        const Decimal u = (Decimal::fromStored(r[2]) * monthAdvance(meter, segment, r[3].toString(), shape.seed, 0)).round(0);
        used << u;
        totals[meter + u'|' + segment] = u;
        if (!r[4].toString().trimmed().isEmpty()) subTotals[r[4].toString()] += u;
    }
    const QString closeRow(QStringLiteral("update yh_dbdf set 本期抄见 = 上期抄见, 上期抄见 = 上期抄见 - ?, 用电量 = ?, "
                                              "合计电量 = ?, 本期电费 = ?, 电费合计 = ?, 抄算标志 = 4, 审核标志 = 1, "
                                              "记账标志 = 1, 抄表日期 = '2024-02-20', 审核日期 = '2024-02-22' "
                                              "where 电表编号 = ? and 峰平谷 = ?"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString meter = rows[i][0].toString(), segment = rows[i][1].toString();
        Decimal total = used[i];
        if (segment == Cycle::kFlat)
            total = total - totals.value(meter + u'|' + Cycle::kPeak) - totals.value(meter + u'|' + Cycle::kValley);
        if (rows[i][3].toString().trimmed() == QStringLiteral("母表")) total = total - subTotals.value(meter);
        const Decimal charge = (total * dec("0.5")).round(2);
        Sql::exec(db, closeRow, {monthAdvance(meter, segment, rows[i][3].toString(), shape.seed, 0).toVariant(), used[i].toVariant(),
                      total.toVariant(), charge.toVariant(), charge.toVariant(), meter, segment});
    }
    Sql::exec(db, QStringLiteral("insert into tq_db_ds (台区电表编号, 台区电表名称, 有功上期抄见, 无功上期抄见, 倍率, 电价号, "
                                 "电价, 年月) select 台区电表编号, 台区电表名称, 有功初值, 无功初值, 倍率, 电价号, 电价, ? "
                                 "from zd_tq_db"),
              {kClosingPeriod});
    w += n.districts;
    tx.commit();
    // An office's database in use has its planner statistics (the server's
    // autovacuum takes them; an SQLite file keeps what ANALYZE left). On
    // PostgreSQL only the office's own tables: the database may hold other
    // schemas, whose tables come and go meanwhile.
    if (Dialect::isPostgres(db)) {
        QStringList tables;
        for (const Schema::Table* t : Schema::tables()) tables << t->name;
        Dialect::refreshStatistics(db, tables);
    } else {
        Sql::exec(db, QStringLiteral("ANALYZE"));
    }
    return n;
}

bool ownSchema(const DbConfig& config, bool fresh)
{
    DbConfig plain = config;
    plain.schema.clear();
    const QString name = QStringLiteral("roadbench admin");
    const auto removed = qScopeGuard([&name] {
        Sql::forget(name);
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase admin = Db::connect(plain, name);
    const auto closed = qScopeGuard([&admin] { admin.close(); });
    const auto found = Sql::row(admin,
                                QStringLiteral("select coalesce(obj_description(oid, 'pg_namespace'), '') "
                                               "from pg_namespace where nspname = ?"),
                                {config.schema});
    if (found && found->value(0).toString() != kOwnSchemaMark) return false;
    if (found && !fresh) return true;
    const QString schema = Sql::quoted(config.schema);
    Transaction tx(admin);
    if (found) Sql::exec(admin, QStringLiteral("drop schema %1 cascade").arg(schema));
    Sql::exec(admin, QStringLiteral("create schema %1").arg(schema));
    Sql::exec(admin, QStringLiteral("comment on schema %1 is '%2'").arg(schema, kOwnSchemaMark));
    tx.commit();
    return true;
}

}
