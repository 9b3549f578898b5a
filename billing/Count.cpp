#include "Count.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "PeriodGuard.h"
#include "OrgCode.h"
#include "Clock.h"
#include "Sql.h"
#include "TariffColumns.h"
#include <QSqlQuery>
#include <QSet>
#include <functional>

namespace Count {

namespace {

QString customerRange(const QString& column, const QString& code, QVariantList& binds, const QString& alias = {})
{
    const auto c = OrgCode::startsWith(alias + Sql::quoted(column), code);
    binds << c.binds;
    return c.sql;
}

bool frozen(int state) { return state == 3 || state == 4; } // invoiced, settled

} // namespace

// ---------------------------------------------------------------- tariffs

struct TariffBook::Tariff {
    QString category;
    QHash<QString, std::optional<Decimal>> prices;
};

namespace {
QStringList priceColumns()
{
    QStringList cols;
    for (const char* prefix : {"", "开征", "高峰", "低谷"})
        for (const QString& v : TariffColumns::voltages()) cols << QString::fromUtf8(prefix) + v;
    for (const char* head : {"高扬程50-100", "高扬程101-200", "高扬程201-300", "高扬程300以上"})
        cols << QString::fromUtf8(head);
    return cols;
}
}

TariffBook::TariffBook(QSqlDatabase db) : m_db(db) {}

TariffBook::~TariffBook() = default;

const TariffBook::Tariff* TariffBook::tariff(const QString& code)
{
    const QString key = code.trimmed();
    if (auto it = m_tariffs.constFind(key); it != m_tariffs.constEnd()) return it->get();
    static const QStringList cols = priceColumns();
    static const QString statement = [] {
        QStringList quoted;
        for (const QString& c : cols) quoted << Sql::quoted(c);
        return QStringLiteral("select 电价类别, %1 from zd_dj where 电价号 = ?").arg(quoted.join(QStringLiteral(", ")));
    }();
    std::shared_ptr<Tariff> t;
    if (const auto r = Sql::record(m_db, statement, {key})) {
        t = std::make_shared<Tariff>();
        t->category = r->value(QStringLiteral("电价类别")).toString();
        for (const QString& c : cols) t->prices.insert(c, Decimal::fromStoredOrNull(r->value(c)));
    }
    m_tariffs.insert(key, t);
    return t.get();
}

namespace {
// A row of a record or of a batch's rows, by the columns' names.
template <class Row> PriceCustomer priceCustomerOf(const Row& q)
{
    return {q.value(QStringLiteral("供电电压")).toString(), q.value(QStringLiteral("开征方式")).toString()};
}
template <class Row> PriceMeter priceMeterOf(const Row& q)
{
    return {q.value(QStringLiteral("是否峰谷表")).toInt() == 1, q.value(QStringLiteral("是否高扬程")).toInt() != 0,
            Sql::decimal(q, QStringLiteral("扬程高度"))};
}
}

PriceCustomer PriceCustomer::read(const QSqlRecord& q) { return priceCustomerOf(q); }
PriceCustomer PriceCustomer::read(const Sql::RowRecords& q) { return priceCustomerOf(q); }
PriceMeter PriceMeter::read(const QSqlRecord& q) { return priceMeterOf(q); }
PriceMeter PriceMeter::read(const Sql::RowRecords& q) { return priceMeterOf(q); }

Decimal TariffBook::unitPrice(const QString& meter, const QString& tariffCode, const QString& segment)
{
    const QString customer = OrgCode::customerOf(meter);
    std::optional<PriceCustomer> c;
    Sql::each(m_db, QStringLiteral("select 供电电压, 开征方式 from yh_jbxx_yh where 用户编号 = ?"), {customer},
              [&](const QSqlQuery& q) {
                  if (!c) c = PriceCustomer::read(q.record());
              });
    if (!c) return unitPrice(meter, tariffCode, segment, c, std::nullopt);
    std::optional<PriceMeter> m;
    Sql::each(m_db, QStringLiteral("select 是否峰谷表, 是否高扬程, 扬程高度 from yh_jbxx_db where 电表编号 = ?"), {meter},
              [&](const QSqlQuery& q) {
                  if (!m) m = PriceMeter::read(q.record());
              });
    return unitPrice(meter, tariffCode, segment, c, m);
}

Decimal TariffBook::unitPrice(const QString& meter, const QString& tariffCode, const QString& segment,
                              const std::optional<PriceCustomer>& c, const std::optional<PriceMeter>& m)
{
    const QString customer = OrgCode::customerOf(meter);
    if (!c) throw SaveRefused(QStringLiteral("用户%1不存在，不能计算电价。").arg(customer));
    const QString voltage = c->voltage, levy = c->levy;
    if (!m) throw SaveRefused(QStringLiteral("电表%1不存在，不能计算电价。").arg(meter));
    const bool timeOfUse = m->timeOfUse;
    const bool pumping = m->pumping;
    const Decimal head = m->head;

    const Tariff* t = tariff(tariffCode);
    if (!t) throw SaveRefused(QStringLiteral("电价号%1不存在。").arg(tariffCode.trimmed()));
    const auto column = TariffColumns::priceColumn(voltage, levy, timeOfUse ? segment : QString());
    if (!column) throw SaveRefused(QStringLiteral("用户%1的供电电压“%2”没有电价。").arg(customer, voltage.trimmed()));
    std::optional<Decimal> price = t->prices.value(*column);
    // A levied price left empty is the tariff's plain price of the voltage
    // (the meter windows offer the tariff at that price).
    if (!price)
        if (const auto plain = TariffColumns::priceColumn(voltage, QStringLiteral("未开征"), timeOfUse ? segment : QString()))
            price = t->prices.value(*plain);
    if (!price) throw SaveRefused(QStringLiteral("电价号%1没有%2的电价。").arg(tariffCode.trimmed(), *column));

    const QString code = tariffCode.trimmed();
    if ((code == kPumpingTariff || code == kPumpingTariffToo) && pumping) {
        if (const auto band = TariffColumns::pumpingHeadColumn(head)) {
            const Tariff* p = tariff(kPumpingTariff);
            const std::optional<Decimal> lift = p ? p->prices.value(*band) : std::nullopt;
            if (!lift) throw SaveRefused(QStringLiteral("电价号%1没有%2的电价。").arg(kPumpingTariff, *band));
            price = lift;
        }
    }
    return *price;
}

SurchargeRates TariffBook::surchargeRates(const QString& tariffCode)
{
    const QString code = tariffCode.trimmed();
    if (code.startsWith(u'3') || code == kPumpingTariffToo || code == kReactiveTariff) return {};
    if (!m_rates) {
        QList<Decimal> items;
        Sql::each(m_db, QStringLiteral("select 加价标准 from zd_jjxm order by 编号"), {}, [&](const QSqlQuery& q) {
            items << Sql::decimal(q, QStringLiteral("加价标准"));
        });
        if (items.size() < 2) throw SaveRefused(QStringLiteral("加价项目不足两项，不能计算加价费。"));
        m_rates = SurchargeRates{items[0], items[1]};
    }
    return *m_rates;
}

QString TariffBook::category(const QString& tariffCode)
{
    const Tariff* t = tariff(tariffCode);
    return t ? t->category : QString();
}

Decimal GetUnitPrice(QSqlDatabase db, const QString& meter, const QString& tariff, const QString& segment)
{
    return TariffBook(db).unitPrice(meter, tariff, segment);
}

SurchargeRates GetSurchargeRates(QSqlDatabase db, const QString& tariff) { return TariffBook(db).surchargeRates(tariff); }

QString GetTariffCategory(QSqlDatabase db, const QString& tariff) { return TariffBook(db).category(tariff); }

// ---------------------------------------------------------------- transformer loss

QString GetTransformerModel(QSqlDatabase db, const QString& transformer)
{
    const auto r = Sql::record(db, QStringLiteral("select 变压器型号 from zd_tq_byq where 变压器编号 = ?"), {transformer});
    if (!r) throw SaveRefused(QStringLiteral("变压器%1不存在。").arg(transformer));
    return r->value(QStringLiteral("变压器型号")).toString();
}

qint64 GetTransformerCapacity(QSqlDatabase db, const QString& transformer)
{
    const auto r = Sql::record(db, QStringLiteral("select 额定容量 from zd_tq_byq where 变压器编号 = ?"), {transformer});
    if (!r) throw SaveRefused(QStringLiteral("变压器%1不存在。").arg(transformer));
    return Sql::decimal(*r, QStringLiteral("额定容量")).round(0).toInt64();
}

TransformerLoss LookupTransformerLoss(QSqlDatabase db, const QString& transformer, Decimal energy)
{
    const QString model = GetTransformerModel(db, transformer);
    const qint64 capacity = GetTransformerCapacity(db, transformer);
    const auto bands = Sql::records(
        db, QStringLiteral("select 电量范围, 有功变损, 无功变损 from zd_bsb where 变压器型号 = ? and 容量 = ? order by 电量范围"),
        {model, Decimal(capacity).toVariant()});
    if (bands.isEmpty()) return {{}, {}, transformer + QStringLiteral("变压器型号或容量有错,请核对")};
    for (const QSqlRecord& b : bands)
        if (energy.isZero() || Sql::decimal(b, QStringLiteral("电量范围")) >= energy)
            return {Sql::decimal(b, QStringLiteral("有功变损")), Sql::decimal(b, QStringLiteral("无功变损")), {}};
    return {};
}

QString AllocateTransformerLoss(QSqlDatabase db, const QString& transformer, LossMode mode)
{
    Transaction tx(db);
    // The transformer's row under its lock: what it carries decides what is
    // written back to it.
    const auto t = Sql::record(db,
                               QStringLiteral("select 变压器类型, 结余变损, 累加标志 from zd_tq_byq where 变压器编号 = ?%1")
                                   .arg(Dialect::forUpdate(db)),
                               {transformer});
    if (!t) throw SaveRefused(QStringLiteral("变压器%1不存在。").arg(transformer));
    const bool sharesLoss = t->value(QStringLiteral("变压器类型")).toString().trimmed() == kCustomerTransformer;
    const Decimal carried = Sql::decimal(*t, QStringLiteral("结余变损"));
    const bool added = t->value(QStringLiteral("累加标志")).toInt() != 0;
    if (!sharesLoss) {
        tx.commit(); // nothing written; an enclosing transaction goes on
        return {};
    }

    // The district's reading rows under their locks before anything is read
    // of them: an invoice or a reading under way on another workstation is
    // waited for, and the sums and states below are what it left.
    if (Dialect::isPostgres(db)) {
        QVariantList lb;
        const QString lockRange = customerRange(QStringLiteral("电表编号"), transformer, lb);
        Sql::rows(db, QStringLiteral("select 电表编号 from yh_dbdf where %1 order by 电表编号, 峰平谷 for update").arg(lockRange),
                  lb);
    }

    // The consumption of the customers who take a share. The rows are sought
    // by their own number's range too (a customer's meters begin with its
    // number): the engine reads the district's rows, not the whole office's.
    QVariantList binds{QStringLiteral("分摊")};
    const QString range = customerRange(QStringLiteral("用户编号"), transformer, binds, QStringLiteral("y."));
    const QString rowsRange = customerRange(QStringLiteral("电表编号"), transformer, binds, QStringLiteral("d."));
    const Decimal shared = Decimal::fromStored(GetScalar(db,
        QStringLiteral("select sum(d.用电量) + sum(d.加减电量) from yh_dbdf d join yh_jbxx_yh y "
                       "on y.用户编号 = substr(d.电表编号, 1, %1) where trim(y.变损分摊) = ? and %2 and %3")
            .arg(OrgCode::kCustomerWidth)
            .arg(range, rowsRange),
        binds));

    TransformerLoss loss;
    if (mode == LossMode::Table) {
        loss = LookupTransformerLoss(db, transformer, shared);
    } else {
        const qint64 capacity = GetTransformerCapacity(db, transformer);
        const auto g = Sql::record(db, QStringLiteral("select 月损耗 from gdbs where 额定容量 = ?"), {Decimal(capacity).toVariant()});
        if (!g) throw SaveRefused(QStringLiteral("固定变损表中没有%1千伏安的月损耗。").arg(capacity));
        loss = {Sql::decimal(*g, QStringLiteral("月损耗")), Decimal(), {}};
    }
    const Decimal total = loss.active + loss.reactive;

    if (shared <= Decimal()) {
        // Nobody to share it over: carried to a month with consumption, once a month.
        if (!added)
            Sql::exec(db, QStringLiteral("update zd_tq_byq set 结余变损 = ?, 累加标志 = 1 where 变压器编号 = ?"),
                      {(carried + total).toVariant(), transformer});
        Sql::exec(db, QStringLiteral("update zd_tq_byq set 已分摊 = 0 where 变压器编号 = ?"), {transformer});
        tx.commit();
        return loss.notice;
    }

    // The district's total meter of the month records the loss.
    QVariantList mb{Clock::today().toString(QStringLiteral("yyyyMM"))};
    const QString meterRange = customerRange(QStringLiteral("台区电表编号"), transformer, mb);
    const auto m = Sql::record(db, QStringLiteral("select 台区电表编号 from tq_db_ds where 年月 = ? and %1 order by 台区电表编号")
                                       .arg(meterRange), mb);
    if (!m) throw SaveRefused(QStringLiteral("台区%1本月的总表数据不存在。").arg(transformer));
    const QString totalMeter = m->value(QStringLiteral("台区电表编号")).toString();
    Sql::exec(db, QStringLiteral(
                      "update tq_db_ds set 有功变损 = ?, 无功变损 = ?, 总电量 = coalesce(有功用电量, 0) + coalesce(无功用电量, 0) "
                      "+ coalesce(有功加减电量, 0) + coalesce(无功加减电量, 0) + coalesce(有功换表电量, 0) "
                      "+ coalesce(无功换表电量, 0) + ? + ? where 年月 = ? and 台区电表编号 = ?"),
              {loss.active.toVariant(), loss.reactive.toVariant(), loss.active.toVariant(), loss.reactive.toVariant(),
               mb.first(), totalMeter});

    // Share it over the rows.
    QVariantList rb;
    const QString rowRange = customerRange(QStringLiteral("电表编号"), transformer, rb);
    const auto rows = Sql::records(db, QStringLiteral(
        "select 电表编号, 峰平谷, 计量方式, 用电量, 加减电量, 换表电量, 抄算标志 from yh_dbdf where %1 "
        "and 计量方式 <> '低供低计' and (substr(电价号, 1, 1) = '2' or substr(电价号, 1, 1) = '0') "
        "order by 电表编号, 峰平谷").arg(rowRange), rb);
    const QString customer = QStringLiteral("select 变损分摊, 变损比例 from yh_jbxx_yh where 用户编号 = ?");
    const QString write = QStringLiteral("update yh_dbdf set 变损电量 = ?, 合计电量 = ? where 电表编号 = ? and 峰平谷 = ? "
                                         "and 抄算标志 not in (3, 4)");
    const Decimal pool = total + carried;
    QSet<QString> served;
    bool sharedOut = false;
    for (const QSqlRecord& r : rows) {
        const QString meter = r.value(QStringLiteral("电表编号")).toString();
        const QString who = OrgCode::customerOf(meter);
        const auto c = Sql::record(db, customer, {who});
        if (!c) throw SaveRefused(QStringLiteral("用户%1不存在。").arg(who));
        const bool takes = c->value(QStringLiteral("变损分摊")).toString().trimmed() == QStringLiteral("分摊");
        const std::optional<Decimal> ratio = Decimal::fromStoredOrNull(c->value(QStringLiteral("变损比例")));
        if (!takes || !ratio || ratio->isNegative()) continue;

        const Decimal used = Sql::decimal(r, QStringLiteral("用电量")), adjust = Sql::decimal(r, QStringLiteral("加减电量"));
        Decimal share;
        if (ratio->isZero()) {
            share = (pool * ((used + adjust) / (shared + carried)).round(2)).round(2);
            if (r.value(QStringLiteral("计量方式")).toString().trimmed() == QStringLiteral("高供高计")) share = Decimal();
        } else {
            if (served.contains(who)) continue;
            served.insert(who);
            share = (pool * *ratio).round(2);
        }
        // A bill already invoiced or settled keeps the energy it was made on.
        if (frozen(r.value(QStringLiteral("抄算标志")).toInt())) continue;
        Sql::execExpect(db, 1, write,
                        {share.toVariant(), (used + adjust + Sql::decimal(r, QStringLiteral("换表电量")) + share).toVariant(),
                         meter, r.value(QStringLiteral("峰平谷")).toString()});
        sharedOut = true;
    }
    if (sharedOut) Sql::exec(db, QStringLiteral("update zd_tq_byq set 已分摊 = 1 where 变压器编号 = ?"), {transformer});
    tx.commit();
    return loss.notice;
}

// ---------------------------------------------------------------- power factor

Decimal CalcPowerFactor(Decimal active, Decimal reactive)
{
    if (active.isZero() || reactive.isZero()) return Decimal();
    // factor = P / sqrt(P² + Q²); 100·factor ≥ k exactly when 10000·P² ≥ k²·(P² + Q²).
    using Wide = __int128;
    const Wide p = active.stored() < 0 ? -Wide(active.stored()) : Wide(active.stored());
    const Wide q = reactive.stored() < 0 ? -Wide(reactive.stored()) : Wide(reactive.stored());
    const Wide a = p * p, b = p * p + q * q;
    int n = 0;
    while (n < 100 && Wide(10000) * a >= Wide(n + 1) * (n + 1) * b) ++n;
    // Compare with the half-way point n + 0.5: ties go to the even digit.
    const Wide lhs = Wide(40000) * a, rhs = Wide(2 * n + 1) * (2 * n + 1) * b;
    if (lhs > rhs || (lhs == rhs && n % 2 == 1)) ++n;
    return Decimal::fromRaw(int64_t(n) * (Decimal::Unit / 100));
}

QString powerFactorText(Decimal powerFactor) { return powerFactor.toString(); }

bool isPowerFactorStandard(Decimal standard)
{
    for (const Decimal& s : kStandards)
        if (s == standard) return true;
    return false;
}

namespace {
// The rate of the table's row for the factor (its standard's column), or
// the notice and 0 without such a row.
Decimal rateOfRow(Decimal powerFactor, const QString& column, const std::optional<QVariant>& value, QStringList* notices)
{
    if (!value) {
        if (notices) *notices << kFactorNotInTable;
        return Decimal();
    }
    const auto rate = Decimal::fromStoredOrNull(*value);
    if (!rate)
        throw SaveRefused(QStringLiteral("力率调整表中功率因数%1没有%2的值。").arg(powerFactorText(powerFactor), column));
    return *rate;
}
}

Decimal GetPowerFactorAdjustRate(QSqlDatabase db, Decimal powerFactor, Decimal standard, QStringList* notices)
{
    if (powerFactor.isZero()) return Decimal();
    const auto column = TariffColumns::powerFactorColumn(standard);
    if (!column) return Decimal();
    const auto r = Sql::record(db, QStringLiteral("select %1 from zd_glys where 功率因数 = ? order by 编号").arg(Sql::quoted(*column)),
                               {powerFactorText(powerFactor)});
    std::optional<QVariant> value;
    if (r) value = r->value(*column);
    return rateOfRow(powerFactor, *column, value, notices);
}

PowerFactorTable::PowerFactorTable(QSqlDatabase db) : m_db(db) {}

Decimal PowerFactorTable::adjustRate(Decimal powerFactor, Decimal standard)
{
    if (powerFactor.isZero()) return Decimal();
    const auto column = TariffColumns::powerFactorColumn(standard);
    if (!column) return Decimal();
    auto it = m_columns.find(*column);
    if (it == m_columns.end()) {
        // The first row of each factor text, as the look-up by factor finds it.
        QHash<QString, QVariant> rows;
        Sql::each(m_db, QStringLiteral("select 功率因数, %1 from zd_glys order by 编号").arg(Sql::quoted(*column)), {},
                  [&](const QSqlQuery& q) {
                      const QVariant factor = q.value(QStringLiteral("功率因数"));
                      if (!factor.isNull() && !rows.contains(factor.toString())) rows.insert(factor.toString(), q.value(*column));
                  });
        it = m_columns.insert(*column, rows);
    }
    std::optional<QVariant> value;
    if (auto row = it->constFind(powerFactorText(powerFactor)); row != it->constEnd()) value = *row;
    return rateOfRow(powerFactor, *column, value, &notices);
}

namespace {
// The sum of a customer's energy (without loss, or with it) over its rows of a tariff group.
Decimal customerEnergy(QSqlDatabase db, const QString& customer, const QString& tariffCondition, const QString& energy)
{
    QVariantList binds;
    const QString range = customerRange(QStringLiteral("电表编号"), customer, binds);
    return Decimal::fromStored(GetScalar(
        db, QStringLiteral("select sum(%1) from yh_dbdf where %2 and %3").arg(energy, tariffCondition, range), binds));
}
const QString kActiveRows = QStringLiteral("substr(电价号, 1, 1) = '2'");
const QString kReactiveRows = QStringLiteral("电价号 = '0'");
const QString kEnergyWithoutLoss = QStringLiteral("合计电量 - 变损电量");
const QString kEnergy = QStringLiteral("合计电量");

// The customer's active rows that a run may still write, with one value each.
void writeActiveRows(QSqlDatabase db, const QString& customer,
                     const std::function<QVariantList(Decimal energyCharge, Decimal energy)>& values,
                     const QString& setColumns)
{
    QVariantList binds;
    const QString range = customerRange(QStringLiteral("电表编号"), customer, binds);
    const auto rows = Sql::records(db, QStringLiteral("select 电表编号, 峰平谷, 本期电费, 合计电量 from yh_dbdf where %1 and %2 "
                                                      "and 抄算标志 not in (3, 4)").arg(kActiveRows, range), binds);
    const QString write = QStringLiteral("update yh_dbdf set %1 where 电表编号 = ? and 峰平谷 = ?").arg(setColumns);
    for (const QSqlRecord& r : rows) {
        QVariantList v = values(Sql::decimal(r, QStringLiteral("本期电费")), Sql::decimal(r, QStringLiteral("合计电量")));
        v << r.value(QStringLiteral("电表编号")) << r.value(QStringLiteral("峰平谷"));
        Sql::exec(db, write, v);
    }
}
} // namespace

std::optional<PowerFactorAdjustment> powerFactorAdjustment(QSqlDatabase db, const QString& customer, Decimal standard,
                                                           QStringList* notices)
{
    CustomerEnergies e;
    e.reactive = customerEnergy(db, customer, kReactiveRows, kEnergyWithoutLoss);
    if (e.reactive <= Decimal()) return std::nullopt;
    e.active = customerEnergy(db, customer, kActiveRows, kEnergyWithoutLoss);
    if (e.active <= Decimal()) return std::nullopt;
    const Decimal factor = CalcPowerFactor(e.active, e.reactive);
    return PowerFactorAdjustment{factor, GetPowerFactorAdjustRate(db, factor, standard, notices)};
}

std::optional<PowerFactorAdjustment> powerFactorAdjustment(PowerFactorTable& table, const CustomerEnergies& e,
                                                           Decimal standard)
{
    if (e.reactive <= Decimal() || e.active <= Decimal()) return std::nullopt;
    const Decimal factor = CalcPowerFactor(e.active, e.reactive);
    return PowerFactorAdjustment{factor, table.adjustRate(factor, standard)};
}

QStringList CalcPowerFactorAdjustment(QSqlDatabase db, const QString& customer, Decimal standard)
{
    QStringList notices;
    const auto adj = powerFactorAdjustment(db, customer, standard, &notices);
    if (!adj) return notices;
    Transaction tx(db);
    writeActiveRows(db, customer, [&](Decimal charge, Decimal) {
        return QVariantList{(charge * adj->rate / Decimal(100)).toVariant(), adj->factor.toVariant()};
    }, QStringLiteral("力率电费 = ?, 实际因数 = ?"));
    tx.commit();
    return notices;
}

std::optional<BasicCharge> basicCharge(QSqlDatabase db, const QString& customer, const QString& method)
{
    CustomerEnergies e;
    e.activeTotal = customerEnergy(db, customer, kActiveRows, kEnergy);
    return basicCharge(db, customer, method, e);
}

std::optional<BasicCharge> basicCharge(QSqlDatabase db, const QString& customer, const QString& method,
                                       const CustomerEnergies& e)
{
    Decimal charge;
    if (method.trimmed() == kByCapacity) {
        if (!Sql::exists(db, QStringLiteral("select 用户编号 from yh_jbxx_yh where 用户编号 = ?"), {customer}))
            throw SaveRefused(QStringLiteral("用户%1不存在。").arg(customer));
        charge = kCapacityRate * Decimal(GetTransformerCapacity(db, OrgCode::districtOf(customer)));
    } else {
        const Decimal demand = e.activeTotal;
        charge = demand > Decimal() ? kDemandRate * demand : Decimal();
    }
    const Decimal energy = e.activeTotal;
    if (energy <= Decimal()) return std::nullopt;
    return BasicCharge{charge, energy};
}

void CalcBasicCharge(QSqlDatabase db, const QString& customer, const QString& method)
{
    const auto b = basicCharge(db, customer, method);
    if (!b) return;
    Transaction tx(db);
    writeActiveRows(db, customer, [&](Decimal, Decimal energy) {
        return QVariantList{(energy * b->charge / b->energy).toVariant()};
    }, QStringLiteral("基本电费 = ?"));
    tx.commit();
}

}
