#include "BillCalculator.h"
#include "PeriodGuard.h"
#include "Capitals.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "ReadingLogic.h"
#include "Session.h"
#include "Sql.h"
#include <QSet>
#include <QSqlRecord>
#include <QSqlQuery>

namespace Count {

namespace {
// Why a meter was not calculated, as the operator reads it: the program's
// own refusal as it is; a failure of the database in the program's words,
// its report to the log.
QString failureReason(const DbError& e)
{
    if (dynamic_cast<const SaveRefused*>(&e)) return e.message();
    DbErrors::logFailure(e, QStringLiteral("电费计算"));
    return DbErrors::detail(e);
}
} // namespace

namespace {
bool frozen(int state) { return state == 3 || state == 4; } // invoiced, settled
// GetScalar's reading of a missing value: the text "0".
QString orZero(const QVariant& v) { return v.isNull() ? QStringLiteral("0") : v.toString(); }
}

QString BillCalculator::chargeableCondition()
{
    return QStringLiteral("合计电量 > 0 and 审核标志 = 1 and 记账标志 = 0 and 抄算标志 not in (3, 4)");
}

// ------------------------------------------------------------------ what a row is charged from

namespace {
// The fields of a reading row the rules charge from, by name.
const QString kRowColumns = QStringLiteral("电表编号, 用户名称, 用户地址, 电价号, 上期抄见, 本期抄见, 换表电量, 倍率, 加减电量, "
                                           "用电量, 抄表员, 收费员, 抄表日期, 合计电量, 变损电量, 力率电费, 基本电费, 实际因数, "
                                           "计费类型, 定比定量标志, 抄算标志, 峰平谷");

template <class Row> ChargeRow readChargeRow(const Row& q)
{
    auto text = [&q](QStringView c) { return Sql::valueOf(q, c).toString(); };
    auto dec = [&q](QStringView c) { return Decimal::fromStored(Sql::valueOf(q, c)); };
    ChargeRow r;
    r.number = text(u"电表编号");
    r.segment = text(u"峰平谷");
    r.name = text(u"用户名称");
    r.address = text(u"用户地址");
    r.tariff = text(u"电价号");
    r.previous = dec(u"上期抄见");
    r.current = dec(u"本期抄见");
    r.change = dec(u"换表电量");
    r.multiplier = dec(u"倍率");
    r.adjustment = dec(u"加减电量");
    r.used = dec(u"用电量");
    r.reader = text(u"抄表员");
    r.cashier = text(u"收费员");
    r.readDate = text(u"抄表日期");
    r.total = dec(u"合计电量");
    r.loss = dec(u"变损电量");
    r.powerFactorCharge = dec(u"力率电费");
    r.basic = dec(u"基本电费");
    r.factor = dec(u"实际因数");
    r.billingType = text(u"计费类型").trimmed();
    r.flag = text(u"定比定量标志");
    r.state = Sql::valueOf(q, u"抄算标志").toInt();
    return r;
}

// The figures of a meter (yh_dbdf's meter row, yh_jbxx_db) a row needs.
struct MeterFigures {
    Decimal arrears, carry; // 欠费, 存零
    QVariant lastReadDate;  // 抄表日期
    QString cycle;          // 抄算周期
};
const QString kMeterColumns = QStringLiteral("欠费, 存零, 抄表日期, 抄算周期");
MeterFigures readMeterFigures(const QSqlRecord& q)
{
    return {Sql::decimal(q, QStringLiteral("欠费")), Sql::decimal(q, QStringLiteral("存零")),
            q.value(QStringLiteral("抄表日期")), q.value(QStringLiteral("抄算周期")).toString()};
}

// The customer's figures (yh_jbxx_yh) a row needs besides its price.
struct CustomerFigures {
    QVariant bank, account, standard, method; // 开户银行, 银行账号, 力率标准, 计费方式
};
const QString kCustomerColumns = QStringLiteral("开户银行, 银行账号, 力率标准, 计费方式");
template <class Row> CustomerFigures readCustomerFigures(const Row& q)
{
    return {q.value(QStringLiteral("开户银行")), q.value(QStringLiteral("银行账号")), q.value(QStringLiteral("力率标准")),
            q.value(QStringLiteral("计费方式"))};
}

// An item of yh_jbxx_dbi / yh_jbxx_dl as read: 电价, 电价号, 定比值 or 电量.
struct ItemRow {
    QVariant price;
    QString tariff;
    QVariant amount;
};

// The change carried, unless another line of the meter took it.
const QString kSetRow = QStringLiteral("本期电费, 变损电费, 维管费, 三峡加价费, 电建加价费, 力率电费, 实际因数, 基本电费, 电费合计, "
                                       "存零, 累计欠费");
QVariantList rowValues(const RowCharges& c)
{
    return {c.energyCharge.toVariant(), c.lossCharge.toVariant(), c.maintenance.toVariant(), c.threeGorges.toVariant(),
            c.construction.toVariant(), c.powerFactorCharge.toVariant(), c.factor.toVariant(), c.basic.toVariant(),
            c.total.toVariant(), c.change.toVariant(), c.arrears.toVariant()};
}
}

struct BillCalculator::CustomerFactors {
    QVariant bank, account;
    std::optional<PowerFactorAdjustment> powerFactor;
    std::optional<BasicCharge> basic;
};

// Where a row's figures come from and where its results go: one row read
// and written at a time, or a batch of meters read and written at once.
class BillCalculator::Source {
public:
    virtual ~Source() = default;
    virtual Decimal unitPrice(const QString& meter, const QString& tariff, const QString& segment) = 0;
    virtual MeterFigures meter(const QString& meter) = 0;
    virtual QList<ItemRow> ratioItems(const QString& meter) = 0;
    virtual QList<ItemRow> quantityItems(const QString& meter) = 0;
    virtual QList<std::optional<Decimal>> tiers(int cycle) = 0;
    // Whether a line of the period other than `segment`'s took the meter's change.
    virtual bool changeTaken(const QString& number, const QString& segment) = 0;
    virtual std::optional<CustomerFigures> customer(const QString& customer) = 0;
    // The power factor and basic charge of a customer.
    virtual void factors(const QString& customer, Decimal standard, const QString& method, CustomerFactors& f) = 0;
    virtual void write(const QString& number, const QString& segment, const RowCharges& row, const BillLine& line) = 0;
};

namespace {
QList<ItemRow> itemsOf(QSqlDatabase db, const QString& table, const QString& code, const QString& amount,
                       const QString& meter)
{
    const auto range = OrgCode::startsWith(Sql::quoted(code), meter);
    QList<ItemRow> out;
    Sql::each(db, QStringLiteral("select 电价, 电价号, %1 from %2 where %3 order by %4")
                      .arg(Sql::quoted(amount), table, range.sql, Sql::quoted(code)),
              range.binds, [&](const QSqlQuery& at) {
                  const QSqlRecord q = at.record(); // one record per row: a field by name is then a look-up, not a rebuild
                  out << ItemRow{q.value(QStringLiteral("电价")), q.value(QStringLiteral("电价号")).toString(),
                                 q.value(amount)};
              });
    return out;
}
const QString kTiers = QStringLiteral("select 电价 from yh_jbxx_dl where rtrim(定量编号) = ? order by 电量");
}

// One row at a time: each figure read when asked for, each result written at once.
class BillCalculator::SingleRow : public Source {
public:
    SingleRow(BillCalculator& calc) : m_calc(calc), m_db(calc.m_db) {}
    Decimal unitPrice(const QString& meter, const QString& tariff, const QString& segment) override
    {
        return m_calc.m_tariffs->unitPrice(meter, tariff, segment);
    }
    MeterFigures meter(const QString& meter) override
    {
        MeterFigures m;
        bool found = false;
        Sql::each(m_db, QStringLiteral("select %1 from yh_jbxx_db where 电表编号 = ?").arg(kMeterColumns), {meter},
                  [&](const QSqlQuery& at) {
                      const QSqlRecord q = at.record(); // one record per row: a field by name is then a look-up, not a rebuild
                      if (!found) m = readMeterFigures(q);
                      found = true;
                  });
        return m;
    }
    QList<ItemRow> ratioItems(const QString& meter) override
    {
        return itemsOf(m_db, QStringLiteral("yh_jbxx_dbi"), QStringLiteral("定比编号"), QStringLiteral("定比值"), meter);
    }
    QList<ItemRow> quantityItems(const QString& meter) override
    {
        return itemsOf(m_db, QStringLiteral("yh_jbxx_dl"), QStringLiteral("定量编号"), QStringLiteral("电量"), meter);
    }
    QList<std::optional<Decimal>> tiers(int cycle) override
    {
        QList<std::optional<Decimal>> out;
        Sql::each(m_db, kTiers, {QStringLiteral("优待%1").arg(cycle)},
                  [&](const QSqlQuery& q) { out << Decimal::fromStoredOrNull(q.value(QStringLiteral("电价"))); });
        return out;
    }
    bool changeTaken(const QString& number, const QString& segment) override
    {
        return Sql::exists(m_db, QStringLiteral("select 1 from yh_dbfp where 营业期 = ? and 电表编号 = ? and 峰平谷 <> ? "
                                                "and 所用存零 <> 0"),
                           {m_calc.m_period, number, segment});
    }
    std::optional<CustomerFigures> customer(const QString& customer) override
    {
        std::optional<CustomerFigures> c;
        Sql::each(m_db, QStringLiteral("select %1 from yh_jbxx_yh where 用户编号 = ?").arg(kCustomerColumns), {customer},
                  [&](const QSqlQuery& at) {
                      const QSqlRecord q = at.record(); // one record per row: a field by name is then a look-up, not a rebuild
                      if (!c) c = readCustomerFigures(q);
                  });
        return c;
    }
    void factors(const QString& customer, Decimal standard, const QString& method, CustomerFactors& f) override
    {
        if (isPowerFactorStandard(standard)) f.powerFactor = powerFactorAdjustment(m_db, customer, standard, &m_notices);
        for (const QString& n : m_notices) m_calc.notice(n);
        m_notices.clear();
        if (method == kByCapacity || method == kByDemand) f.basic = basicCharge(m_db, customer, method);
    }
    void write(const QString& number, const QString& segment, const RowCharges& row, const BillLine& line) override
    {
        QVariantList v = rowValues(row);
        v << number << segment;
        QStringList set = kSetRow.split(QStringLiteral(", "));
        for (QString& c : set) c += QStringLiteral(" = ?");
        // The row was read in this transaction; gone now, it gets no line.
        Sql::execExpect(m_db, 1,
                        QStringLiteral("update yh_dbdf set %1, 抄算标志 = 2 where 电表编号 = ? and 峰平谷 = ?")
                            .arg(set.join(QStringLiteral(", "))),
                        v);
        Sql::exec(m_db, QStringLiteral("delete from yh_dbfp where 营业期 = ? and 电表编号 = ? and 峰平谷 = ?"),
                  {m_calc.m_period, number, segment});
        Sql::exec(m_db, BillLine::insertStatement(), line.values());
    }

private:
    BillCalculator& m_calc;
    QSqlDatabase m_db;
    QStringList m_notices;
};

// A batch of meters: every figure read beforehand with a few statements for
// all of them, the results gathered and written the same way.
class BillCalculator::Batch : public Source {
public:
    Batch(BillCalculator& calc) : m_calc(calc), m_db(calc.m_db) {}
    void read(const QStringList& meters);
    void writeAll();

    Decimal unitPrice(const QString& meter, const QString& tariff, const QString& segment) override
    {
        const QString c = OrgCode::customerOf(meter);
        auto cp = prices.constFind(c);
        auto mp = meterPrices.constFind(meter);
        return m_calc.m_tariffs->unitPrice(meter, tariff, segment,
                                           cp == prices.constEnd() ? std::nullopt : std::optional<PriceCustomer>(*cp),
                                           mp == meterPrices.constEnd() ? std::nullopt : std::optional<PriceMeter>(*mp));
    }
    MeterFigures meter(const QString& meter) override { return meters.value(meter); }
    QList<ItemRow> ratioItems(const QString& meter) override { return ratio.value(meter); }
    QList<ItemRow> quantityItems(const QString& meter) override { return quantity.value(meter); }
    QList<std::optional<Decimal>> tiers(int cycle) override
    {
        if (auto it = m_tiers.constFind(cycle); it != m_tiers.constEnd()) return *it;
        QList<std::optional<Decimal>> out;
        Sql::each(m_db, kTiers, {QStringLiteral("优待%1").arg(cycle)},
                  [&](const QSqlQuery& q) { out << Decimal::fromStoredOrNull(q.value(QStringLiteral("电价"))); });
        m_tiers.insert(cycle, out);
        return out;
    }
    bool changeTaken(const QString& number, const QString& segment) override
    {
        for (const QString& s : carried.value(number))
            if (s != segment) return true;
        return false;
    }
    std::optional<CustomerFigures> customer(const QString& customer) override
    {
        auto it = customers.constFind(customer);
        return it == customers.constEnd() ? std::nullopt : std::optional<CustomerFigures>(*it);
    }
    void factors(const QString& customer, Decimal standard, const QString& method, CustomerFactors& f) override
    {
        const CustomerEnergies e = energies.value(customer);
        if (isPowerFactorStandard(standard)) f.powerFactor = powerFactorAdjustment(*m_calc.m_powerFactors, e, standard);
        if (method == kByCapacity || method == kByDemand) f.basic = basicCharge(m_db, customer, method, e);
    }
    void write(const QString& number, const QString& segment, const RowCharges& row, const BillLine& line) override
    {
        QVariantList v = rowValues(row);
        v << number << segment;
        updates << v;
        replaced << QVariantList{number, segment, m_calc.m_period};
        lines << line.values();
        // The new line stands in for the old one of the segment.
        QSet<QString>& taken = carried[number];
        taken.remove(segment);
        if (!line.changeTaken.isZero()) taken.insert(segment);
    }

    QHash<QString, QList<ChargeRow>> rows; // a meter's chargeable rows, by 峰平谷
    QHash<QString, MeterFigures> meters;
    QHash<QString, PriceMeter> meterPrices;
    QHash<QString, PriceCustomer> prices;
    QHash<QString, CustomerFigures> customers;
    QHash<QString, CustomerEnergies> energies;
    QHash<QString, QList<ItemRow>> ratio, quantity;
    // The segments of a meter whose line of the period took the carried change.
    QHash<QString, QSet<QString>> carried;
    // The writes: each row's new figures, the lines replaced, the new lines.
    QList<QVariantList> updates, replaced, lines;

private:
    BillCalculator& m_calc;
    QSqlDatabase m_db;
    QHash<int, QList<std::optional<Decimal>>> m_tiers;
};

BillCalculator::BillCalculator(QSqlDatabase db)
    : BillCalculator(db, session().BusinessPeriod, session().RoundCharging != 0)
{
}

BillCalculator::BillCalculator(QSqlDatabase db, const QString& period, bool roundCharging)
    : m_db(db), m_period(period), m_round(roundCharging), m_tariffs(std::make_unique<TariffBook>(db)),
      m_powerFactors(std::make_unique<PowerFactorTable>(db))
{
}

BillCalculator::~BillCalculator() = default;

void BillCalculator::beginCall()
{
    // Figures read in an earlier call may have changed since.
    if (m_depth++ == 0) {
        m_factors.clear();
        m_tariffs = std::make_unique<TariffBook>(m_db);
        m_powerFactors = std::make_unique<PowerFactorTable>(m_db);
    }
}

void BillCalculator::endCall()
{
    --m_depth;
    for (const QString& n : m_powerFactors->notices) notice(n);
    m_powerFactors->notices.clear();
}

void BillCalculator::notice(const QString& text)
{
    if (!m_notices.contains(text)) m_notices << text;
}

QStringList BillCalculator::notices() const { return m_notices; }

namespace {
struct CallScope {
    std::function<void()> end;
    ~CallScope() { end(); }
};
}

const BillCalculator::CustomerFactors& BillCalculator::factorsOf(const QString& customer, Source& source)
{
    if (auto it = m_factors.constFind(customer); it != m_factors.constEnd()) return **it;
    auto f = std::make_shared<CustomerFactors>();
    QVariant standard, method;
    if (const auto c = source.customer(customer)) {
        f->bank = c->bank;
        f->account = c->account;
        standard = c->standard;
        method = c->method;
    }
    source.factors(customer, Decimal::fromStored(standard), method.toString().trimmed(), *f);
    m_factors.insert(customer, f);
    return *f;
}

// ------------------------------------------------------------------ one row

bool BillCalculator::chargeRow(const QString& meter, ChargeRow& row, std::optional<MeterKind> kind, Source& source)
{
    const QString tariff = row.tariff.trimmed();
    if (tariff == kReactiveTariff || frozen(row.state)) return false;
    ChargeInputs in;
    in.meter = meter;
    in.kind = kind.value_or(meterKindOf(row.flag));
    const QString customer = OrgCode::customerOf(meter);
    in.price = source.unitPrice(meter, tariff, row.segment);
    const MeterFigures m = source.meter(meter);
    in.arrears = m.arrears;
    in.carry = m.carry;
    in.lastReadDate = orZero(m.lastReadDate);

    auto split = [&](const QList<ItemRow>& items) {
        for (const ItemRow& i : items)
            in.items << SplitItem{m_tariffs->category(i.tariff), Decimal::fromStoredOrNull(i.price),
                                  Decimal::fromStoredOrNull(i.amount)};
    };
    switch (in.kind) {
    case MeterKind::Ordinary: in.category = m_tariffs->category(row.tariff); break;
    case MeterKind::FixedRatio: split(source.ratioItems(meter)); break;
    case MeterKind::FixedQuantity: split(source.quantityItems(meter)); break;
    case MeterKind::Preferential:
        in.cycle = allowanceCycle(meter, m.cycle);
        in.tiers = source.tiers(in.cycle);
        break;
    }
    in.row = row;
    const PricedEnergy priced = priceEnergy(in);

    // The customer's adjustment and basic charge, applied from this energy charge.
    const CustomerFactors& f = factorsOf(customer, source);
    in.powerFactor = f.powerFactor;
    in.basic = f.basic;
    in.bank = orZero(f.bank);
    in.account = orZero(f.account);
    in.rates = m_tariffs->surchargeRates(tariff);
    // The carried change goes into one bill of the meter only.
    if (!in.carry.isZero() && source.changeTaken(row.number, row.segment)) in.carry = Decimal();
    in.period = m_period;
    in.roundCharging = m_round;

    const Charged c = completeCharge(in, priced);
    source.write(row.number, row.segment, c.row, c.line);
    return true;
}

// ------------------------------------------------------------------ entries

bool BillCalculator::calculateRow(const QString& meter, const QString& segment, std::optional<MeterKind> kind)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db);
    PeriodGuard::hold(m_db, m_period);
    Dialect::lockRowsOf(m_db, QStringLiteral("yh_dbdf"), QStringLiteral("电表编号"), {meter}, QStringLiteral("抄算标志"));
    const QString s = segment.trimmed();
    std::optional<ChargeRow> row;
    Sql::each(m_db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(kRowColumns), {meter, s},
              [&](const QSqlQuery& at) {
                  const QSqlRecord q = at.record(); // one record per row: a field by name is then a look-up, not a rebuild
                  if (!row) row = readChargeRow(q);
              });
    if (!row) throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(meter, s));
    row->segment = s;
    SingleRow source(*this);
    const bool charged = chargeRow(meter, *row, kind, source);
    tx.commit();
    return charged;
}

int BillCalculator::calculateMeter(const QString& meter)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db);
    PeriodGuard::hold(m_db, m_period);
    // Another workstation calculating the same meter waits here.
    Dialect::lockRowsOf(m_db, QStringLiteral("yh_dbdf"), QStringLiteral("电表编号"), {meter}, QStringLiteral("抄算标志"));
    QList<ChargeRow> rows;
    Sql::each(m_db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and %2 order by 峰平谷")
                        .arg(kRowColumns, chargeableCondition()),
              {meter}, [&](const QSqlQuery& q) { rows << readChargeRow(q.record()); });
    SingleRow source(*this);
    int n = 0;
    for (ChargeRow& row : rows) {
        // A segment is looked up by its trimmed name.
        const QString s = row.segment.trimmed();
        if (s != row.segment) {
            std::optional<ChargeRow> trimmed;
            Sql::each(m_db, QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(kRowColumns),
                      {meter, s}, [&](const QSqlQuery& at) {
                          const QSqlRecord q = at.record(); // one record per row: a field by name is then a look-up, not a rebuild
                          if (!trimmed) trimmed = readChargeRow(q);
                      });
            if (!trimmed) throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(meter, s));
            row = *trimmed;
        }
        row.segment = s;
        if (chargeRow(meter, row, std::nullopt, source)) ++n;
    }
    tx.commit();
    return n;
}

namespace {
constexpr int kBatch = 200;

// (code, first code after it, first code after its range): the codes that begin with it.
QList<QVariantList> rangesOf(const QStringList& codes)
{
    QList<QVariantList> out;
    out.reserve(codes.size());
    for (const QString& c : codes) out << QVariantList{c, c, OrgCode::prefixEnd(c)};
    return out;
}
}

void BillCalculator::Batch::read(const QStringList& meterList)
{
    const QString meter = QStringLiteral("电表编号");
    // Another workstation calculating any of these meters waits here.
    Dialect::lockRowsOf(m_db, QStringLiteral("yh_dbdf"), meter, meterList, QStringLiteral("抄算标志"));

    // The chargeable rows, each with its meter's and its customer's figures.
    const QString rowsOfBatch =
        QStringLiteral("select %1 from yh_dbdf where %2 and %3").arg(kRowColumns, QStringLiteral("%1"), chargeableCondition());
    QStringList customerList;
    Sql::RowRecords batchRows;
    Dialect::eachRowOfKeys(
        m_db,
        QStringLiteral("select d.*, m.电表编号 as 表号, m.欠费, m.存零, m.抄表日期 as 上次抄表日期, m.抄算周期, m.是否峰谷表, "
                       "m.是否高扬程, m.扬程高度, c.用户编号, c.供电电压, c.开征方式, c.开户银行, c.银行账号, c.力率标准, c.计费方式 "
                       "from (%1) d left join yh_jbxx_db m on m.电表编号 = d.电表编号 "
                       "left join yh_jbxx_yh c on c.用户编号 = substr(d.电表编号, 1, %2) order by d.电表编号, d.峰平谷")
            .arg(rowsOfBatch, QString::number(OrgCode::kCustomerWidth)),
        {}, meter, meterList, [&](const QSqlQuery& at) {
            const Sql::RowRecords& q = batchRows.at(at); // its columns found by name through an index made once
            const ChargeRow row = readChargeRow(q);
            const QString m = row.number;
            // A segment with spaces is not found by its trimmed name: the
            // meter fails, as it does on its own.
            if (row.segment != row.segment.trimmed())
                throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(m, row.segment.trimmed()));
            rows[m] << row;
            const QVariant found = q.value(QStringLiteral("表号"));
            if (!found.isNull() && found.toString() == m && !meters.contains(m)) {
                meters.insert(m, {Sql::decimal(q, QStringLiteral("欠费")), Sql::decimal(q, QStringLiteral("存零")),
                                  q.value(QStringLiteral("上次抄表日期")), q.value(QStringLiteral("抄算周期")).toString()});
                meterPrices.insert(m, PriceMeter::read(q));
            }
            const QString customer = OrgCode::customerOf(m);
            const QVariant number = q.value(QStringLiteral("用户编号"));
            if (!number.isNull() && number.toString() == customer && !customers.contains(customer)) {
                customers.insert(customer, readCustomerFigures(q));
                prices.insert(customer, PriceCustomer::read(q));
                customerList << customer;
            }
        });

    // The lines of the period that took a meter's carried change, where a
    // meter has change to carry.
    QStringList carrying;
    for (const QString& m : meterList)
        if (auto f = meters.constFind(m); f != meters.constEnd() && !f->carry.isZero()) carrying << m;
    Sql::RowRecords carriedLines;
    Dialect::eachRowOfKeys(m_db, QStringLiteral("select 电表编号, 峰平谷 from yh_dbfp where 营业期 = ? and 所用存零 <> 0 and %1"),
                           {m_calc.m_period}, meter, carrying, [&](const QSqlQuery& at) {
                               const QSqlRecord& q = carriedLines.of(at); // the columns described once, each row's values put in
                               carried[q.value(QStringLiteral("电表编号")).toString()].insert(
                                   q.value(QStringLiteral("峰平谷")).toString());
                           });

    // The energies of the customers whose power factor or basic charge is
    // still to be worked out: each sum over the customer's own rows.
    QStringList factored;
    for (const QString& c : customerList) {
        if (m_calc.m_factors.contains(c) || !customers.contains(c)) continue;
        const CustomerFigures& f = customers[c];
        const QString method = f.method.toString().trimmed();
        if (isPowerFactorStandard(Decimal::fromStored(f.standard)) || method == kByCapacity || method == kByDemand)
            factored << c;
    }
    const QString sum = QStringLiteral("(select sum(%1) from yh_dbdf d where %2 and d.电表编号 >= v.column2 "
                                       "and d.电表编号 < v.column3) as %3");
    const QString reactive = QStringLiteral("d.电价号 = '0'"), active = QStringLiteral("substr(d.电价号, 1, 1) = '2'");
    const QString withoutLoss = QStringLiteral("d.合计电量 - d.变损电量");
    Sql::RowRecords energyRows;
    Dialect::eachRowOf(m_db,
                       QStringLiteral("select v.column1 as 用户编号, %1, %2, %3 from %4")
                           .arg(sum.arg(withoutLoss, reactive, QStringLiteral("无功")),
                                sum.arg(withoutLoss, active, QStringLiteral("有功")),
                                sum.arg(QStringLiteral("d.合计电量"), active, QStringLiteral("有功合计")), QStringLiteral("%1")),
                       {}, QStringLiteral("TTT"), rangesOf(factored), [&](const QSqlQuery& at) {
                           const QSqlRecord& q = energyRows.of(at); // the columns described once, each row's values put in
                           energies.insert(q.value(QStringLiteral("用户编号")).toString(),
                                           {Sql::decimal(q, QStringLiteral("无功")), Sql::decimal(q, QStringLiteral("有功")),
                                            Sql::decimal(q, QStringLiteral("有功合计"))});
                       });

    // The items of the fixed-ratio and fixed-quantity meters.
    QStringList ratioMeters, quantityMeters;
    for (const QString& m : meterList) {
        bool r = false, qn = false;
        for (const ChargeRow& row : rows.value(m)) {
            r = r || meterKindOf(row.flag) == MeterKind::FixedRatio;
            qn = qn || meterKindOf(row.flag) == MeterKind::FixedQuantity;
        }
        if (r) ratioMeters << m;
        if (qn) quantityMeters << m;
    }
    auto items = [&](const QString& table, const QString& code, const QString& amount, const QStringList& of,
                     QHash<QString, QList<ItemRow>>& into) {
        Sql::RowRecords itemRows;
        Dialect::eachRowOf(m_db,
                           QStringLiteral("select v.column1 as 表号, i.电价, i.电价号, i.%1 from %4 join %2 i "
                                          "on i.%3 >= v.column2 and i.%3 < v.column3 order by v.column1, i.%3")
                               .arg(Sql::quoted(amount), table, Sql::quoted(code), QStringLiteral("%1")),
                           {}, QStringLiteral("TTT"), rangesOf(of), [&](const QSqlQuery& at) {
                               const QSqlRecord& q = itemRows.of(at); // the columns described once, each row's values put in
                               into[q.value(QStringLiteral("表号")).toString()]
                                   << ItemRow{q.value(QStringLiteral("电价")), q.value(QStringLiteral("电价号")).toString(),
                                              q.value(amount)};
                           });
    };
    items(QStringLiteral("yh_jbxx_dbi"), QStringLiteral("定比编号"), QStringLiteral("定比值"), ratioMeters, ratio);
    items(QStringLiteral("yh_jbxx_dl"), QStringLiteral("定量编号"), QStringLiteral("电量"), quantityMeters, quantity);
}

void BillCalculator::Batch::writeAll()
{
    // The old lines of the rows charged, then the new ones.
    Dialect::deleteRowsOf(m_db, QStringLiteral("yh_dbfp"),
                          {QStringLiteral("电表编号"), QStringLiteral("峰平谷"), QStringLiteral("营业期")}, replaced);
    QString types;
    for (int i = 0; i < BillLine::columns().size(); ++i) types += BillLine::isNumber(i) ? u'N' : u'T';
    Dialect::eachRowOf(m_db, QStringLiteral("insert into yh_dbfp (%1) select * from %2").arg(BillLine::columnList(), QStringLiteral("%1")),
                       {}, types, lines);
    // The rows' figures.
    const QStringList set = kSetRow.split(QStringLiteral(", "));
    QStringList assignments;
    for (int i = 0; i < set.size(); ++i) assignments << QStringLiteral("%1 = v.column%2").arg(set[i]).arg(i + 1);
    Dialect::eachRowOf(m_db,
                       QStringLiteral("update yh_dbdf set ") + assignments.join(QStringLiteral(", "))
                           + QStringLiteral(", 抄算标志 = 2 from %1 where yh_dbdf.电表编号 = v.column")
                           + QString::number(set.size() + 1) + QStringLiteral(" and yh_dbdf.峰平谷 = v.column")
                           + QString::number(set.size() + 2),
                       {}, QString(set.size(), u'N') + QStringLiteral("TT"), updates);
}

int BillCalculator::chargeBatch(const QStringList& meters, const std::function<void(int)>& told, QList<int>& failed)
{
    Batch b(*this);
    b.read(meters);
    int n = 0;
    for (int i = 0; i < meters.size(); ++i) {
        told(i);
        const QString& meter = meters[i];
        const qsizetype updates = b.updates.size(), replaced = b.replaced.size(), lines = b.lines.size();
        const auto carried = b.carried.constFind(meter);
        const std::optional<QSet<QString>> taken =
            carried == b.carried.constEnd() ? std::nullopt : std::optional<QSet<QString>>(*carried);
        try {
            int rows = 0;
            for (ChargeRow& row : b.rows[meter])
                if (chargeRow(meter, row, std::nullopt, b)) ++rows;
            n += rows;
        } catch (const DbError&) {
            // None of the meter's rows goes with the batch: the meter is run on
            // its own afterwards, where its failure is what it is alone.
            b.updates.resize(updates);
            b.replaced.resize(replaced);
            b.lines.resize(lines);
            if (taken) b.carried.insert(meter, *taken);
            else b.carried.remove(meter);
            failed << i;
        }
    }
    b.writeAll();
    return n;
}

void BillCalculator::chargeMeters(const QStringList& meters, RunResult& result, const Progress& progress)
{
    // Meters in batches of one transaction each, so that a run pays neither a
    // commit nor a dozen statements per meter; each meter is still whole or
    // not at all. A meter that fails is left out of its batch and run again
    // in a transaction of its own, which lists its failure; when the batch
    // itself fails, it is taken back and every meter of it is run on its
    // own. A repeated run gives what one run gives, so running a meter twice
    // changes nothing. Progress hears of each meter once, in order.
    const int count = int(meters.size());
    int told = 0;
    auto tell = [&](int i) {
        if (i < told) return;
        told = i + 1;
        if (progress) progress(i, count, meters[i]);
    };
    auto alone = [&](int i) {
        tell(i);
        try {
            result.rows += calculateMeter(meters[i]);
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError& e) {
            result.failures << Failure{meters[i], failureReason(e)};
        }
    };
    for (int start = 0; start < count; start += kBatch) {
        const int end = qMin(start + kBatch, count);
        QList<int> failed;
        bool whole = false;
        try {
            Transaction tx(m_db);
            PeriodGuard::hold(m_db, m_period);
            const int rows = chargeBatch(meters.mid(start, end - start), [&](int i) { tell(start + i); }, failed);
            tx.commit();
            Dialect::letWaitingWritersIn(m_db);
            result.rows += rows;
            whole = true;
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError&) {
            whole = false; // taken back whole: its meters are run one by one below
        }
        if (whole) {
            for (int i : failed) alone(start + i);
            continue;
        }
        ++result.retriedBatches;
        for (int i = start; i < end; ++i) alone(i);
    }
    if (progress) progress(count, count, QString());
}

namespace {
QStringList metersOf(QSqlDatabase db, const QString& where, const QVariantList& binds)
{
    QStringList out;
    Sql::each(db, QStringLiteral("select distinct 电表编号 from yh_dbdf where %1 and %2 order by 电表编号")
                      .arg(BillCalculator::chargeableCondition(), where),
              binds, [&](const QSqlQuery& q) { out << q.value(QStringLiteral("电表编号")).toString(); });
    return out;
}
}

RunResult BillCalculator::calculateCustomer(const QString& customer)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    const QString c = customer.trimmed();
    QString where;
    QVariantList binds;
    if (c.size() == OrgCode::kCustomerWidth - OrgCode::kOfficeWidth) {
        where = QStringLiteral("substr(电表编号, %1, %2) = ?").arg(OrgCode::kOfficeWidth + 1).arg(c.size());
        binds = {c};
    } else if (c.size() == OrgCode::kCustomerWidth) {
        const auto range = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), c);
        where = range.sql;
        binds = range.binds;
    } else {
        return {};
    }
    RunResult result;
    chargeMeters(metersOf(m_db, where, binds), result, {});
    return result;
}

RunResult BillCalculator::calculateOffice(LossMode mode, const Progress& progress)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    RunResult result;
    // One transaction per transformer: few of them, and a message of the
    // loss look-up is shown once.
    QStringList transformers;
    Sql::each(m_db, QStringLiteral("select 变压器编号 from zd_tq_byq order by 变压器编号"), {},
              [&](const QSqlQuery& q) { transformers << q.value(QStringLiteral("变压器编号")).toString(); });
    for (const QString& code : transformers) {
        try {
            Transaction tx(m_db);
            PeriodGuard::hold(m_db, m_period);
            const QString told = AllocateTransformerLoss(m_db, code, mode);
            tx.commit();
            if (!told.isEmpty()) notice(told);
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError& e) {
            result.failures << Failure{code, QStringLiteral("电费计算出错，") + failureReason(e)};
        }
    }
    m_factors.clear(); // the loss changed the customers' energies
    // The batches look their rows up by key lists; without figures of the
    // tables (a month's rows just written) PostgreSQL would scan them whole
    // for every batch.
    Dialect::refreshStatistics(m_db, {QStringLiteral("yh_dbdf"), QStringLiteral("yh_dbfp"), QStringLiteral("yh_jbxx_db"),
                                      QStringLiteral("yh_jbxx_yh")});
    chargeMeters(metersOf(m_db, QStringLiteral("1 = 1"), {}), result, progress);
    // Every row changed its state: invoicing and the settlement find rows
    // by state, and figures of the month before the run would have them
    // scan the whole month for every print job.
    Dialect::refreshStatistics(m_db, {QStringLiteral("yh_dbdf"), QStringLiteral("yh_dbfp")});
    return result;
}

namespace {
bool billOne(QSqlDatabase db, const QString& meter, const QString& segment, MeterKind kind)
{
    BillCalculator calc(db);
    return calc.calculateRow(meter, segment, kind);
}
}

bool BillOrdinaryMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::Ordinary);
}
bool BillFixedRatioMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::FixedRatio);
}
bool BillFixedQuantityMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::FixedQuantity);
}
bool BillPreferentialMeter(QSqlDatabase db, const QString& meter, const QString& segment)
{
    return billOne(db, meter, segment, MeterKind::Preferential);
}

}
