#include "BillCalculator.h"
#include "PeriodGuard.h"
#include "Capitals.h"
#include "Database.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OrgCode.h"
#include "ReadingLogic.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Session.h"
#include "Statements.h"
#include <QSet>
#include <atomic>
#include <list>
#include <thread>
#include <vector>
#include <QSqlRecord>
#include <QSqlQuery>

namespace Count {

using schema::BillLines;
using schema::Customers;
using schema::Districts;
using schema::Meters;
using schema::QuantityItems;
using schema::Readings;
using schema::SplitItems;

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
}

QString BillCalculator::chargeableCondition()
{
    return Sql::text<"{Readings.total} > 0 and {Readings.audited} = 1 and {Readings.paid} = 0 and {Readings.state} not in (3, 4)",
                     Readings>;
}

// ------------------------------------------------------------------ what a row is charged from

namespace {
// The fields of a reading row the rules charge from.
using ChargeColumns = Sql::Row<Readings::meter, Readings::customerName, Readings::address, Readings::tariff,
                               Readings::previous, Readings::current, Readings::carried, Readings::multiplier,
                               Readings::adjustment, Readings::consumption, Readings::reader, Readings::cashier,
                               Readings::readOn, Readings::total, Readings::loss, Readings::powerFactorCharge,
                               Readings::basicCharge, Readings::actualFactor, Readings::chargeKind, Readings::splitMode,
                               Readings::state, Readings::segment>;

ChargeRow chargeRowOf(const ChargeColumns& q)
{
    ChargeRow r;
    r.number = q[Readings::meter].text();
    r.segment = q[Readings::segment];
    r.name = q[Readings::customerName];
    r.address = q[Readings::address];
    r.tariff = q[Readings::tariff];
    r.previous = q[Readings::previous];
    r.current = q[Readings::current];
    r.change = q[Readings::carried];
    r.multiplier = q[Readings::multiplier];
    r.adjustment = q[Readings::adjustment];
    r.used = q[Readings::consumption];
    r.reader = q[Readings::reader];
    r.cashier = q[Readings::cashier];
    r.readDate = q[Readings::readOn];
    r.total = q[Readings::total];
    r.loss = q[Readings::loss];
    r.powerFactorCharge = q[Readings::powerFactorCharge];
    r.basic = q[Readings::basicCharge];
    r.factor = q[Readings::actualFactor];
    r.billingType = q[Readings::chargeKind].trimmed();
    r.flag = q[Readings::splitMode];
    r.state = q[Readings::state];
    return r;
}

// Names a batch's statement gives columns of the meter that the reading
// row has too.
struct BatchNames {
    COLUMNS(BatchNames)
    COLUMN(meter, MeterNumber, "meter_found", Text)
    COLUMN(lastReadOn, QString, "last_read_on", Text)
};

// The figures of a meter (yh_jbxx_db) a row needs.
struct MeterFigures {
    Decimal arrears, carry;              // 欠费, 存零
    std::optional<QString> lastReadDate; // 抄表日期
    QString cycle;                       // 抄算周期
};
using MeterColumns = Sql::Row<Meters::arrears, Meters::change, Meters::readOn, Meters::cycle>;
using BatchMeterColumns = Sql::Row<BatchNames::meter, Meters::arrears, Meters::change, BatchNames::lastReadOn, Meters::cycle,
                                   Meters::timeOfUse, Meters::highHead, Meters::head>;

// The customer's figures (yh_jbxx_yh) a row needs besides its price.
struct CustomerFigures {
    std::optional<QString> bank, account; // 开户银行, 银行账号
    Decimal standard;                     // 力率标准
    QString method;                       // 计费方式
};
using CustomerColumns = Sql::Row<Customers::bank, Customers::account, Customers::powerFactorStandard, Customers::charging>;
using BatchCustomerColumns = Sql::Row<Customers::number, Customers::voltage, Customers::levy, Customers::bank,
                                      Customers::account, Customers::powerFactorStandard, Customers::charging>;
template <class Row> CustomerFigures customerFiguresOf(const Row& q)
{
    return {q.maybe(Customers::bank), q.maybe(Customers::account), q[Customers::powerFactorStandard],
            q[Customers::charging].trimmed()};
}

// An item of yh_jbxx_dbi / yh_jbxx_dl as read: 电价, 电价号, 定比值 or 电量.
struct ItemRow {
    std::optional<Decimal> price;
    QString tariff;
    std::optional<Decimal> amount;
};

// What a row's charges write back, set by handle.
using RowFigures = Sql::Row<Readings::energyCharge, Readings::lossCharge, Readings::maintenance, Readings::damSurcharge,
                            Readings::constructionSurcharge, Readings::powerFactorCharge, Readings::actualFactor,
                            Readings::basicCharge, Readings::charges, Readings::change, Readings::arrears>;
RowFigures rowFigures(const RowCharges& c)
{
    RowFigures f;
    f[Readings::energyCharge] = c.energyCharge;
    f[Readings::lossCharge] = c.lossCharge;
    f[Readings::maintenance] = c.maintenance;
    f[Readings::damSurcharge] = c.threeGorges;
    f[Readings::constructionSurcharge] = c.construction;
    f[Readings::powerFactorCharge] = c.powerFactorCharge;
    f[Readings::actualFactor] = c.factor;
    f[Readings::basicCharge] = c.basic;
    f[Readings::charges] = c.total;
    f[Readings::change] = c.change;
    f[Readings::arrears] = c.arrears;
    return f;
}

// GetScalar's reading of a missing value: the text "0".
QString orZero(const std::optional<QString>& v) { return v.value_or(QStringLiteral("0")); }
}

struct BillCalculator::CustomerFactors {
    std::optional<QString> bank, account;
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
    // The energies the customer's power factor and basic charge are worked from.
    virtual CustomerEnergies energies(const QString& customer) = 0;
    // The capacity the customer's basic charge is reckoned by (basicChargeCapacity).
    virtual qint64 capacity(const QString& customer, const QString& method) = 0;
    virtual void write(const QString& number, const QString& segment, const RowCharges& row, const BillLine& line) = 0;
};

namespace {
using RatioItem = Sql::Row<SplitItems::price, SplitItems::tariff, SplitItems::ratio>;
using QuantityItem = Sql::Row<QuantityItems::price, QuantityItems::tariff, QuantityItems::energy>;
ItemRow itemOf(const RatioItem& i)
{
    return {i.maybe(SplitItems::price), i[SplitItems::tariff], i.maybe(SplitItems::ratio)};
}
ItemRow itemOf(const QuantityItem& i)
{
    return {i.maybe(QuantityItems::price), i[QuantityItems::tariff], i.maybe(QuantityItems::energy)};
}
template <class Item> QList<ItemRow> itemsOf(QSqlDatabase db, const QString& statement, const Schema::ColumnInfo& code,
                                             const QString& meter)
{
    const auto range = OrgCode::startsWith(code.sql(), meter);
    QList<ItemRow> out;
    for (const Item& i : Sql::read<Item>(db, statement.arg(range.sql), range.binds)) out << itemOf(i);
    return out;
}
using Tier = Sql::Row<QuantityItems::price>;
// The tier rows are found through the items' key (the range of numbers
// that begin with the tier's name), then told by their name without the
// blanks after it: a look-up, not a scan of every meter's items.
const QString& kTiers = Sql::text<"select {columns} from {QuantityItems} where %1 and rtrim({QuantityItems.number}) = ? "
                                  "order by {QuantityItems.energy}", QuantityItems, Tier>;
QList<std::optional<Decimal>> tiersOf(QSqlDatabase db, int cycle)
{
    const QString name = QStringLiteral("优待%1").arg(cycle);
    const OrgCode::Condition range = OrgCode::startsWith(QuantityItems::number.sql(), name);
    QList<std::optional<Decimal>> out;
    for (const Tier& t : Sql::read<Tier>(db, kTiers.arg(range.sql), range.binds + QVariantList{name}))
        out << t.maybe(QuantityItems::price);
    return out;
}
}

// One row at a time: each figure read when asked for, each result written at once.
class BillCalculator::SingleRow : public Source {
public:
    SingleRow(BillCalculator& calc) : m_calc(calc), m_db(calc.m_db) {}
    Decimal unitPrice(const QString& meter, const QString& tariff, const QString& segment) override
    {
        return m_calc.m_tariffs->unitPrice(MeterNumber::fromStored(meter), tariff, segment);
    }
    MeterFigures meter(const QString& meter) override
    {
        const auto r = Sql::readOne<MeterColumns>(
            m_db, Sql::text<"select {columns} from {Meters} where {Meters.number} = ?", Meters, MeterColumns>, {meter});
        if (!r) return {};
        return {(*r)[Meters::arrears], (*r)[Meters::change], r->maybe(Meters::readOn), (*r)[Meters::cycle]};
    }
    QList<ItemRow> ratioItems(const QString& meter) override
    {
        return itemsOf<RatioItem>(m_db,
                                  Sql::text<"select {columns} from {SplitItems} where %1 order by {SplitItems.number}",
                                            SplitItems, RatioItem>,
                                  SplitItems::number, meter);
    }
    QList<ItemRow> quantityItems(const QString& meter) override
    {
        return itemsOf<QuantityItem>(m_db,
                                     Sql::text<"select {columns} from {QuantityItems} where %1 order by {QuantityItems.number}",
                                               QuantityItems, QuantityItem>,
                                     QuantityItems::number, meter);
    }
    QList<std::optional<Decimal>> tiers(int cycle) override { return tiersOf(m_db, cycle); }
    bool changeTaken(const QString& number, const QString& segment) override
    {
        return Sql::exists(m_db,
                           Sql::text<"select 1 from {BillLines} where {BillLines.period} = ? and {BillLines.meter} = ? "
                                     "and {BillLines.segment} <> ? and {BillLines.changeTaken} <> 0", BillLines>,
                           {m_calc.m_period.text(), number, segment});
    }
    std::optional<CustomerFigures> customer(const QString& customer) override
    {
        const auto r = Sql::readOne<CustomerColumns>(
            m_db, Sql::text<"select {columns} from {Customers} where {Customers.number} = ?", Customers, CustomerColumns>,
            {customer});
        if (!r) return std::nullopt;
        return customerFiguresOf(*r);
    }
    CustomerEnergies energies(const QString& customer) override
    {
        return customerEnergies(m_db, {CustomerNumber::fromStored(customer)}).value(CustomerNumber::fromStored(customer));
    }
    qint64 capacity(const QString& customer, const QString& method) override
    {
        return basicChargeCapacity(m_db, CustomerNumber::fromStored(customer), method);
    }
    void write(const QString& number, const QString& segment, const RowCharges& row, const BillLine& line) override
    {
        // The row was read in this transaction; gone now, it gets no line.
        Sql::execExpect(m_db, 1,
                        Sql::text<"update {Readings} set {set}, {Readings.state} = 2 "
                                  "where {Readings.meter} = ? and {Readings.segment} = ?", Readings, RowFigures>,
                        rowFigures(row).values() + QVariantList{number, segment});
        Sql::exec(m_db,
                  Sql::text<"delete from {BillLines} where {BillLines.period} = ? and {BillLines.meter} = ? "
                            "and {BillLines.segment} = ?", BillLines>,
                  {m_calc.m_period.text(), number, segment});
        Sql::exec(m_db, BillLine::insertStatement(), line.values());
    }

private:
    BillCalculator& m_calc;
    QSqlDatabase m_db;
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
        return m_calc.m_tariffs->unitPrice(MeterNumber::fromStored(meter), tariff, segment,
                                           cp == prices.constEnd() ? std::nullopt : std::optional<PriceCustomer>(*cp),
                                           mp == meterPrices.constEnd() ? std::nullopt : std::optional<PriceMeter>(*mp));
    }
    MeterFigures meter(const QString& meter) override { return meters.value(meter); }
    QList<ItemRow> ratioItems(const QString& meter) override { return ratio.value(meter); }
    QList<ItemRow> quantityItems(const QString& meter) override { return quantity.value(meter); }
    QList<std::optional<Decimal>> tiers(int cycle) override
    {
        if (auto it = m_tiers.constFind(cycle); it != m_tiers.constEnd()) return *it;
        const QList<std::optional<Decimal>> out = tiersOf(m_db, cycle);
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
    CustomerEnergies energies(const QString& customer) override { return m_energies.value(CustomerNumber::fromStored(customer)); }
    qint64 capacity(const QString& customer, const QString& method) override
    {
        return m_capacities.of(CustomerNumber::fromStored(customer), method);
    }
    void write(const QString& number, const QString& segment, const RowCharges& row, const BillLine& line) override
    {
        updates << rowFigures(row).values() + QVariantList{number, segment};
        replaced << QVariantList{number, segment, m_calc.m_period.text()};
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
    QHash<QString, QList<ItemRow>> ratio, quantity;
    // The segments of a meter whose line of the period took the carried change.
    QHash<QString, QSet<QString>> carried;
    // The writes: each row's new figures, the lines replaced, the new lines.
    QList<QVariantList> updates, replaced, lines;

private:
    BillCalculator& m_calc;
    QSqlDatabase m_db;
    QHash<int, QList<std::optional<Decimal>>> m_tiers;
    QHash<CustomerNumber, CustomerEnergies> m_energies;
    BasicChargeCapacities m_capacities;
    friend class BillCalculator;
};

BillCalculator::BillCalculator(QSqlDatabase db)
    : BillCalculator(db, session().period(), session().RoundCharging != 0)
{
}

BillCalculator::BillCalculator(QSqlDatabase db, const Period& period, bool roundCharging)
    : m_db(db), m_period(period), m_round(roundCharging), m_tariffs(std::make_unique<TariffBook>(db)),
      m_powerFactors(std::make_unique<PowerFactorTable>(db))
{
}

BillCalculator::~BillCalculator() = default;

void BillCalculator::beginCall()
{
    // Figures read in an earlier call may have changed since.
    if (m_depth++ == 0) {
        m_callNotices.clear();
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
    if (!m_callNotices.contains(text)) m_callNotices << text;
}

void BillCalculator::tellRun(RunResult& result)
{
    for (const QString& n : m_powerFactors->notices) notice(n);
    m_powerFactors->notices.clear();
    result.notices = m_callNotices;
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
    Decimal standard;
    QString method;
    if (const auto c = source.customer(customer)) {
        f->bank = c->bank;
        f->account = c->account;
        standard = c->standard;
        method = c->method;
    }
    const bool adjusted = isPowerFactorStandard(standard), basic = paysBasicCharge(method);
    if (adjusted || basic) {
        const CustomerEnergies e = source.energies(customer);
        if (adjusted) f->powerFactor = m_powerFactors->adjustment(e, standard);
        if (basic) f->basic = basicChargeOf(method, e, source.capacity(customer, method));
    }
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
            in.items << SplitItem{m_tariffs->category(i.tariff), i.price, i.amount};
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

namespace {
// Another workstation calculating any of these meters waits here.
void lockRows(QSqlDatabase db, const QStringList& meters)
{
    Dialect::lockRowsOf(db, Readings::table(), Readings::meter.name(), meters, Readings::state.name());
}
// One reading row of a meter, by its segment.
std::optional<ChargeRow> rowOf(QSqlDatabase db, const QString& meter, const QString& segment)
{
    const auto r = Sql::readOne<ChargeColumns>(
        db, Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? and {Readings.segment} = ?", Readings, ChargeColumns>,
        {meter, segment});
    if (!r) return std::nullopt;
    return chargeRowOf(*r);
}
}

bool BillCalculator::calculateRow(const MeterSegment& key, std::optional<MeterKind> kind)
{
    const QString& meter = key.meter().text();
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(m_db, m_period);
    lockRows(m_db, {meter});
    const QString& s = key.segment();
    std::optional<ChargeRow> row = rowOf(m_db, meter, s);
    if (!row) throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(meter, s));
    row->segment = s;
    SingleRow source(*this);
    const bool charged = chargeRow(meter, *row, kind, source);
    tx.commit();
    return charged;
}

int BillCalculator::calculateMeter(const MeterNumber& number)
{
    const QString& meter = number.text();
    beginCall();
    CallScope scope{[this] { endCall(); }};
    Transaction tx(m_db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(m_db, m_period);
    // Another workstation calculating the same meter waits here.
    lockRows(m_db, {meter});
    QList<ChargeRow> rows;
    for (const ChargeColumns& r :
         Sql::read<ChargeColumns>(m_db,
                                  Sql::text<"select {columns} from {Readings} where {Readings.meter} = ? and %1 "
                                            "order by {Readings.segment}", Readings, ChargeColumns>.arg(chargeableCondition()),
                                  {meter}))
        rows << chargeRowOf(r);
    SingleRow source(*this);
    int n = 0;
    for (ChargeRow& row : rows) {
        // A segment is looked up by its trimmed name.
        const QString s = row.segment.trimmed();
        if (s != row.segment) {
            const std::optional<ChargeRow> trimmed = rowOf(m_db, meter, s);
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
// Worker threads beside the run's own where the server runs writers side by
// side: the month's calculation keeps a few of its cores busy, leaving the
// others to the workstations. Four connections in all: at 50,000 meters on
// eight cores the calculation took 2.4-2.6 s on four against 2.7-3.1 s on
// three (2.2-2.4 s on five), the counter's invoices beside it waiting no
// longer than 0.017 s.
constexpr int kWorkers = 3;
// Transformers whose loss one transaction shares: a district is a few
// hundred meters, so a batch locks about as many rows as a batch of meters
// (on SQLite the whole file, for a moment).
constexpr int kLossBatch = 5;

// (code, first code after it, first code after its range): the codes that begin with it.
QList<QVariantList> rangesOf(const QStringList& codes)
{
    QList<QVariantList> out;
    out.reserve(codes.size());
    for (const QString& c : codes) out << QVariantList{c, c, OrgCode::prefixEnd(c)};
    return out;
}

// The items of a batch's fixed-ratio and fixed-quantity meters, by meter.
using BatchRatioItem = Sql::Row<BatchNames::meter, SplitItems::price, SplitItems::tariff, SplitItems::ratio>;
using BatchQuantityItem = Sql::Row<BatchNames::meter, QuantityItems::price, QuantityItems::tariff, QuantityItems::energy>;
ItemRow itemOf(const BatchRatioItem& i)
{
    return {i.maybe(SplitItems::price), i[SplitItems::tariff], i.maybe(SplitItems::ratio)};
}
ItemRow itemOf(const BatchQuantityItem& i)
{
    return {i.maybe(QuantityItems::price), i[QuantityItems::tariff], i.maybe(QuantityItems::energy)};
}
template <class Item> void batchItems(QSqlDatabase db, const QString& statement, const QStringList& of,
                                      QHash<QString, QList<ItemRow>>& into)
{
    Dialect::eachRowOf(db, statement, {}, QStringLiteral("TTT"), rangesOf(of), Sql::rowsAs<Item>(statement, [&](const Item& i) {
        into[i[BatchNames::meter].text()] << itemOf(i);
    }));
}
}

void BillCalculator::Batch::read(const QStringList& meterList)
{
    lockRows(m_db, meterList);

    // The chargeable rows, each with its meter's and its customer's figures.
    static const QString statement =
        Sql::text<"select d.*, m.{Meters.number} as {BatchNames.meter}, m.{Meters.arrears}, m.{Meters.change}, "
                  "m.{Meters.readOn} as {BatchNames.lastReadOn}, m.{Meters.cycle}, m.{Meters.timeOfUse}, m.{Meters.highHead}, "
                  "m.{Meters.head}, c.{Customers.number}, c.{Customers.voltage}, c.{Customers.levy}, c.{Customers.bank}, "
                  "c.{Customers.account}, c.{Customers.powerFactorStandard}, c.{Customers.charging} "
                  "from (select {columns} from {Readings} where %1 and %2) d "
                  "left join {Meters} m on m.{Meters.number} = d.{Readings.meter} "
                  "left join {Customers} c on c.{Customers.number} = substr(d.{Readings.meter}, 1, %3) "
                  "order by d.{Readings.meter}, d.{Readings.segment}",
                  Readings, Meters, Customers, BatchNames, ChargeColumns>
            .arg(QStringLiteral("%1"), chargeableCondition(), QString::number(OrgCode::kCustomerWidth));
    QStringList customerList;
    Dialect::eachRowOfKeys(
        m_db, statement, {}, Readings::meter.name(), meterList,
        Sql::rowsAs<ChargeColumns, BatchMeterColumns, BatchCustomerColumns>(
            statement, [&](const ChargeColumns& charged, const BatchMeterColumns& mr, const BatchCustomerColumns& cr) {
                const ChargeRow row = chargeRowOf(charged);
                const QString m = row.number;
                // A segment with spaces is not found by its trimmed name: the
                // meter fails, as it does on its own.
                if (row.segment != row.segment.trimmed())
                    throw SaveRefused(QStringLiteral("电表%1%2没有本期抄表数据。").arg(m, row.segment.trimmed()));
                rows[m] << row;
                // A meter's and a customer's figures are taken at their first row.
                const std::optional<MeterNumber> found = mr.maybe(BatchNames::meter);
                if (found && found->text() == m && !meters.contains(m)) {
                    meters.insert(m, {mr[Meters::arrears], mr[Meters::change], mr.maybe(BatchNames::lastReadOn), mr[Meters::cycle]});
                    meterPrices.insert(m, PriceMeter{mr[Meters::timeOfUse] == 1, mr[Meters::highHead] != 0, mr[Meters::head]});
                }
                const QString customer = OrgCode::customerOf(m);
                const std::optional<CustomerNumber> number = cr.maybe(Customers::number);
                if (number && number->text() == customer && !customers.contains(customer)) {
                    customers.insert(customer, customerFiguresOf(cr));
                    prices.insert(customer, PriceCustomer{cr[Customers::voltage], cr[Customers::levy]});
                    customerList << customer;
                }
            }));

    // The lines of the period that took a meter's carried change, where a
    // meter has change to carry.
    QStringList carrying;
    for (const QString& m : meterList)
        if (auto f = meters.constFind(m); f != meters.constEnd() && !f->carry.isZero()) carrying << m;
    using Carried = Sql::Row<BillLines::meter, BillLines::segment>;
    const QString& carriedLines = Sql::text<"select {columns} from {BillLines} where {BillLines.period} = ? "
                                            "and {BillLines.changeTaken} <> 0 and %1", BillLines, Carried>;
    Dialect::eachRowOfKeys(m_db, carriedLines, Sql::binds(m_calc.m_period), BillLines::meter.name(), carrying,
                           Sql::rowsAs<Carried>(carriedLines, [&](const Carried& c) {
                               carried[c[BillLines::meter].text()].insert(c[BillLines::segment]);
                           }));

    // The energies of the customers whose power factor or basic charge is
    // still to be worked out.
    QList<CustomerNumber> factored;
    for (const QString& c : customerList) {
        if (m_calc.m_factors.contains(c) || !customers.contains(c)) continue;
        const CustomerFigures& f = customers[c];
        if (isPowerFactorStandard(f.standard) || paysBasicCharge(f.method)) factored << CustomerNumber::fromStored(c);
    }
    if (!factored.isEmpty()) m_energies = customerEnergies(m_db, factored);
    // Their transformers' capacities, where the basic charge is reckoned by them.
    QList<CustomerNumber> byCapacity;
    for (const CustomerNumber& c : factored)
        if (customers[c.text()].method == kByCapacity) byCapacity << c;
    if (!byCapacity.isEmpty()) m_capacities.read(m_db, byCapacity);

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
    batchItems<BatchRatioItem>(
        m_db,
        Sql::text<"select v.column1 as {BatchNames.meter}, i.{SplitItems.price}, i.{SplitItems.tariff}, i.{SplitItems.ratio} "
                  "from %1 join {SplitItems} i on i.{SplitItems.number} >= v.column2 and i.{SplitItems.number} < v.column3 "
                  "order by v.column1, i.{SplitItems.number}", SplitItems, BatchNames>,
        ratioMeters, ratio);
    batchItems<BatchQuantityItem>(
        m_db,
        Sql::text<"select v.column1 as {BatchNames.meter}, i.{QuantityItems.price}, i.{QuantityItems.tariff}, "
                  "i.{QuantityItems.energy} from %1 join {QuantityItems} i on i.{QuantityItems.number} >= v.column2 "
                  "and i.{QuantityItems.number} < v.column3 order by v.column1, i.{QuantityItems.number}",
                  QuantityItems, BatchNames>,
        quantityMeters, quantity);
}

void BillCalculator::Batch::writeAll()
{
    // The old lines of the rows charged, then the new ones.
    Dialect::deleteRowsOf(m_db, BillLines::table(),
                          {BillLines::meter.name(), BillLines::segment.name(), BillLines::period.name()}, replaced);
    static const QString types = [] {
        QString t;
        for (int i = 0; i < BillLine::columns().size(); ++i) t += BillLine::isNumber(i) ? u'N' : u'T';
        return t;
    }();
    static const QString insert =
        Sql::text<"insert into {BillLines} (%1) select * from %2", BillLines>.arg(BillLine::columnList(), QStringLiteral("%1"));
    Dialect::eachRowOf(m_db, insert, {}, types, lines);
    // The rows' figures: each column of RowFigures from the batch's column
    // of its place, the row by the two after them.
    static const QString update = [] {
        QStringList assignments;
        int i = 0;
        for (const Schema::ColumnInfo* c : RowFigures::columns_) assignments << QStringLiteral("%1 = v.column%2").arg(c->sql()).arg(++i);
        return Sql::text<"update {Readings} set %1, {Readings.state} = 2 from %2 where {Readings}.{Readings.meter} = v.column%3 "
                         "and {Readings}.{Readings.segment} = v.column%4", Readings>
            .arg(assignments.join(QStringLiteral(", ")), QStringLiteral("%1"), QString::number(i + 1), QString::number(i + 2));
    }();
    static const QString updateTypes = QString(qsizetype(RowFigures::columns_.size()), u'N') + QStringLiteral("TT");
    Dialect::eachRowOf(m_db, update, {}, updateTypes, updates);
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

void BillCalculator::chargeRange(const QStringList& meters, int start, int end, RunResult& result,
                                 const std::function<void(int)>& tell)
{
    auto alone = [&](int i) {
        if (tell) tell(i);
        try {
            result.rows += calculateMeter(MeterNumber::fromStored(meters[i]));
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError& e) {
            result.failures << Failure{meters[i], failureReason(e)};
        }
    };
    QList<int> failed;
    bool whole = false;
    try {
        Transaction tx(m_db, Transaction::Begin::WithNextStatement);
        PeriodGuard::hold(m_db, m_period);
        const int rows = chargeBatch(meters.mid(start, end - start), [&](int i) { if (tell) tell(start + i); }, failed);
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
        return;
    }
    ++result.retriedBatches;
    for (int i = start; i < end; ++i) alone(i);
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
    const int batches = (count + kBatch - 1) / kBatch;
    int told = 0;
    auto tell = [&](int i) {
        if (i < told) return;
        told = i + 1;
        if (progress) progress(i, count, meters[i]);
    };
    const int workers = Dialect::writersRunTogether(m_db) ? std::min(kWorkers, batches - 1) : 0;
    if (workers <= 0) {
        for (int b = 0; b < batches; ++b) chargeRange(meters, b * kBatch, std::min(count, (b + 1) * kBatch), result, tell);
        if (progress) progress(count, count, QString());
        return;
    }

    // A server that runs writers side by side: worker threads, each with its
    // own connection and calculator, take batches beside this one. A batch
    // holds only its own meters' rows and lines, so the batches never wait
    // for one another; each commits as it would alone. This thread tells the
    // progress, in order, of the batches ended so far.
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> ended(batches);
    const Db::SideConnection::Plan plan = Db::SideConnection::planFor(m_db);
    struct Worker {
        RunResult result;
        QStringList notices;
        std::exception_ptr error;
        std::thread thread;
    };
    auto takeBatches = [&](BillCalculator& calc, RunResult& into, const std::function<void()>& after) {
        for (int b; !stop && (b = next.fetch_add(1)) < batches;) {
            calc.chargeRange(meters, b * kBatch, std::min(count, (b + 1) * kBatch), into, {});
            ended[b] = true;
            if (after) after();
        }
    };
    std::list<Worker> crew;
    for (int w = 0; w < workers; ++w) {
        Worker& worker = crew.emplace_back();
        worker.thread = std::thread([&, w = &worker, period = m_period, round = m_round] {
            try {
                std::optional<Db::SideConnection> own;
                try {
                    own.emplace(plan);
                } catch (const DbError&) {
                    return; // no connection to spare: the others take its batches
                }
                BillCalculator calc(own->db(), period, round);
                calc.beginCall();
                CallScope scope{[&calc] { calc.endCall(); }};
                takeBatches(calc, w->result, {});
                calc.tellRun(w->result);
            } catch (...) {
                w->error = std::current_exception();
                stop = true;
            }
        });
    }
    int toldBatches = 0;
    auto tellEnded = [&] {
        for (; toldBatches < batches && ended[toldBatches]; ++toldBatches)
            for (int i = toldBatches * kBatch; i < std::min(count, (toldBatches + 1) * kBatch); ++i) tell(i);
    };
    std::exception_ptr error;
    try {
        takeBatches(*this, result, tellEnded);
    } catch (...) {
        error = std::current_exception();
        stop = true;
    }
    for (Worker& w : crew) w.thread.join();
    if (!error)
        for (Worker& w : crew)
            if (w.error) {
                error = w.error;
                break;
            }
    // What the workers charged and met, as one run gives it: failures in
    // the meters' order after those before them.
    const qsizetype before = result.failures.size();
    for (Worker& w : crew) {
        result.rows += w.result.rows;
        result.retriedBatches += w.result.retriedBatches;
        result.failures << w.result.failures;
        for (const QString& n : w.result.notices) notice(n);
    }
    const QHash<QString, int> place = [&] {
        QHash<QString, int> p;
        for (int i = 0; i < count; ++i) p.insert(meters[i], i);
        return p;
    }();
    std::stable_sort(result.failures.begin() + before, result.failures.end(),
                     [&](const Failure& a, const Failure& b) { return place.value(a.code) < place.value(b.code); });
    if (error) std::rethrow_exception(error);
    tellEnded();
    if (progress) progress(count, count, QString());
}

namespace {
QStringList metersOf(QSqlDatabase db, const QString& where, const QVariantList& binds)
{
    using Meter = Sql::Row<Readings::meter>;
    QStringList out;
    for (const Meter& m : Sql::read<Meter>(db,
                                           Sql::text<"select distinct {Readings.meter} from {Readings} where %1 and %2 "
                                                     "order by {Readings.meter}", Readings>
                                               .arg(BillCalculator::chargeableCondition(), where),
                                           binds))
        out << m[Readings::meter].text();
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
        where = Sql::text<"substr({Readings.meter}, %1, %2) = ?", Readings>.arg(OrgCode::kOfficeWidth + 1).arg(c.size());
        binds = {c};
    } else if (c.size() == OrgCode::kCustomerWidth) {
        const auto range = OrgCode::startsWith(Readings::meter.sql(), c);
        where = range.sql;
        binds = range.binds;
    } else {
        return {};
    }
    RunResult result;
    chargeMeters(metersOf(m_db, where, binds), result, {});
    tellRun(result);
    return result;
}

RunResult BillCalculator::calculateOffice(LossMode mode, const Progress& progress)
{
    beginCall();
    CallScope scope{[this] { endCall(); }};
    RunResult result;
    // The loss of the transformers that share one (the others have nothing
    // to write and are not locked), a few of them per transaction; a
    // transformer that fails is taken back alone and listed. When a batch
    // itself fails, each of its transformers is run on its own. Each
    // look-up's message is told once.
    const QList<DistrictCode> sharing = lossSharingTransformers(m_db);
    auto lossAlone = [&](const DistrictCode& code) {
        try {
            Transaction tx(m_db, Transaction::Begin::WithNextStatement);
            PeriodGuard::hold(m_db, m_period);
            const QString told = AllocateTransformerLoss(m_db, code, mode);
            tx.commit();
            if (!told.isEmpty()) notice(told);
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError& e) {
            result.failures << Failure{code.text(), QStringLiteral("电费计算出错，") + failureReason(e)};
        }
    };
    for (qsizetype start = 0; start < sharing.size(); start += kLossBatch) {
        const QList<DistrictCode> batch = sharing.mid(start, kLossBatch);
        QStringList told;
        QList<Failure> failed;
        bool kept = false;
        try {
            Transaction tx(m_db, Transaction::Begin::WithNextStatement);
            PeriodGuard::hold(m_db, m_period);
            told = AllocateTransformerLosses(m_db, batch, mode, [&](const DistrictCode& code, const DbError& e) {
                failed << Failure{code.text(), QStringLiteral("电费计算出错，") + failureReason(e)};
            });
            tx.commit();
            kept = true;
        } catch (const PeriodChanged&) {
            throw; // the month was closed: the run ends here
        } catch (const DbError&) {
            kept = false; // taken back whole: its transformers are run one by one below
        }
        if (!kept) {
            for (const DistrictCode& code : batch) lossAlone(code);
            continue;
        }
        result.failures << failed;
        for (const QString& t : told) notice(t);
        Dialect::letWaitingWritersIn(m_db);
    }
    m_factors.clear(); // the loss changed the customers' energies
    // The batches find their rows through the keys whatever the tables'
    // figures say (key lists joined to the tables, a lateral look-up per
    // customer), so fresh figures before them would buy nothing.
    chargeMeters(metersOf(m_db, QStringLiteral("1 = 1"), {}), result, progress);
    // Every row changed its state and every line is new: invoicing and the
    // settlement find rows by state, and figures of the month before the
    // run would have them scan the whole month for every print job. Once
    // per run, after the last batch, outside any transaction, and only of
    // the tables the run writes.
    Dialect::refreshStatistics(m_db, {Readings::table(), BillLines::table()});
    tellRun(result);
    return result;
}

namespace {
bool billOne(QSqlDatabase db, const MeterSegment& row, MeterKind kind)
{
    BillCalculator calc(db);
    return calc.calculateRow(row, kind);
}
}

bool BillOrdinaryMeter(QSqlDatabase db, const MeterSegment& row) { return billOne(db, row, MeterKind::Ordinary); }
bool BillFixedRatioMeter(QSqlDatabase db, const MeterSegment& row) { return billOne(db, row, MeterKind::FixedRatio); }
bool BillFixedQuantityMeter(QSqlDatabase db, const MeterSegment& row) { return billOne(db, row, MeterKind::FixedQuantity); }
bool BillPreferentialMeter(QSqlDatabase db, const MeterSegment& row) { return billOne(db, row, MeterKind::Preferential); }

QList<CustomerNumbers::Candidate> customerCandidates(QSqlDatabase db, const QString& typed)
{
    return CustomerNumbers::CandidatesIn(db, Readings::table(), typed);
}

CustomerRows customerRows(QSqlDatabase db, const CustomerNumber& customer)
{
    const auto rowsOf = OrgCode::startsWith(Readings::meter.sql(), customer.text());
    CustomerRows out;
    out.chargeable = int(Sql::count(db,
                                    Sql::text<"select count(*) as {Counted.rows} from {Readings} where %1 and %2", Readings,
                                              Sql::Counted>
                                        .arg(BillCalculator::chargeableCondition(), rowsOf.sql),
                                    rowsOf.binds));
    out.invoiced = Sql::exists(db, Sql::text<"select 1 from {Readings} where %1 and {Readings.state} in (3, 4)", Readings>.arg(rowsOf.sql),
                               rowsOf.binds);
    return out;
}

RunNames runNames(QSqlDatabase db)
{
    RunNames out;
    using District = Sql::Row<Districts::code, Districts::name>;
    for (const District& d : Sql::read<District>(db, Sql::text<"select {columns} from {Districts}", Districts, District>))
        out.districts.insert(d[Districts::code].text(), d[Districts::name].trimmed());
    using Customer = Sql::Row<Readings::meter, Readings::customerName>;
    for (const Customer& c : Sql::read<Customer>(db, Sql::text<"select {columns} from {Readings} where %1", Readings, Customer>
                                                         .arg(BillCalculator::chargeableCondition())))
        out.customers.insert(c[Readings::meter].text(), c[Readings::customerName].trimmed());
    return out;
}

QString failureName(QSqlDatabase db, const Failure& failure)
{
    if (failure.code.size() == OrgCode::kDistrictWidth) {
        using Name = Sql::Row<Districts::name>;
        const auto r = Sql::readOne<Name>(db, Sql::text<"select {columns} from {Districts} where {Districts.code} = ?", Districts, Name>,
                                          {failure.code});
        return r ? (*r)[Districts::name].trimmed() : QString();
    }
    using Name = Sql::Row<Customers::name>;
    const auto r = Sql::readOne<Name>(db, Sql::text<"select {columns} from {Customers} where {Customers.number} = ?", Customers, Name>,
                                      {OrgCode::customerOf(failure.code)});
    return r ? (*r)[Customers::name].trimmed() : QString();
}

LinesQuery customerLines(const QString& typed)
{
    static const QString columns = [] {
        QStringList names;
        for (const Schema::ColumnInfo* c : Schema::columnsOf<BillLines>) names << c->sql();
        return names.join(QStringLiteral(", "));
    }();
    const QString number = typed.trimmed();
    const OrgCode::Condition c = number.size() == OrgCode::kCustomerWidth
                                     ? OrgCode::startsWith(BillLines::meter.sql(), number)
                                     : OrgCode::shortCustomerIs(BillLines::meter.sql(), number);
    return {Sql::text<"select %1 from {BillLines} where %2 order by {BillLines.meter}, {BillLines.segment}", BillLines>.arg(
                columns, c.sql),
            c.binds};
}

}
