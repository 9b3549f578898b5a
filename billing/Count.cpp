/*
 * Works out electricity prices, surcharge rates, shared transformer loss, the power-factor
 * adjustment and the basic charge, and writes the last three into the reading rows. TariffBook,
 * PowerFactorTable and BasicChargeCapacities keep what they have read, so one object serves a run
 * over many customers, while the free functions beside them build one for a single question. The
 * reading rows are the state the steps share: loss allocation sets their loss and total, and the
 * power factor and basic charge are worked from those figures. Loss therefore has to be shared out
 * before the charges are calculated. Rows already invoiced or settled still count in the sums but
 * are not rewritten.
 */
#include "Count.h"
#include "Clock.h"
#include "CycleTables.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "NetworkTables.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "RecordsTables.h"
#include "Statements.h"
#include "TariffColumns.h"
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace Count {

using schema::Customers;
using schema::DistrictMonths;
using schema::Districts;
using schema::FixedLosses;
using schema::Meters;
using schema::PowerFactorRates;
using schema::Readings;
using schema::Surcharges;
using schema::Tariffs;
using schema::TransformerLosses;

namespace {

// Gives the condition "this column begins with the code" and appends its bound values to `binds`.
// Calls must therefore be made in the order in which their conditions stand in the statement,
// after any value bound earlier in it. `alias` carries its own dot, as in "y.".
QString customerRange(const Schema::ColumnInfo& column, const QString& code, QVariantList& binds, const QString& alias = {})
{
    const auto c = OrgCode::startsWith(alias + column.sql(), code);
    binds << c.binds;
    return c.sql;
}

// The update in shareLoss repeats these two states in its SQL as "not in (3, 4)"; a change here
// has to be made there too.
bool frozen(int state) { return state == 3 || state == 4; } // invoiced, settled

} // namespace

// ---------------------------------------------------------------- tariffs

struct TariffBook::Tariff {
    QString category;
    // An empty price is a column left null in the table. Looking up a column that is not here at
    // all also gives an empty optional, so unitPrice treats both as having no price.
    QHash<const Schema::ColumnInfo*, std::optional<Decimal>> prices; // by the price column's handle
};

namespace {
using TariffPrices = Sql::Row<Tariffs::kind, Tariffs::price1kV, Tariffs::price10kV, Tariffs::price35kV, Tariffs::price110kV,
                              Tariffs::levied1kV, Tariffs::levied10kV, Tariffs::levied35kV, Tariffs::levied110kV,
                              Tariffs::peak1kV, Tariffs::peak10kV, Tariffs::peak35kV, Tariffs::peak110kV,
                              Tariffs::valley1kV, Tariffs::valley10kV, Tariffs::valley35kV, Tariffs::valley110kV,
                              Tariffs::head50To100, Tariffs::head101To200, Tariffs::head201To300, Tariffs::headAbove300>;
using PriceCustomerColumns = Sql::Row<Customers::voltage, Customers::levy>;
using PriceMeterColumns = Sql::Row<Meters::timeOfUse, Meters::highHead, Meters::head>;
}

TariffBook::TariffBook(QSqlDatabase db) : m_db(db) {}

TariffBook::~TariffBook() = default;

// Returns null for a number not in the table. The number is trimmed first, so padded and unpadded
// codes share one entry, and the result points into the book's cache: it must not outlive the
// book.
const TariffBook::Tariff* TariffBook::tariff(const QString& code)
{
    const QString key = code.trimmed();
    if (auto it = m_tariffs.constFind(key); it != m_tariffs.constEnd()) return it->get();
    std::shared_ptr<Tariff> t;
    if (const auto r = Sql::readOne<TariffPrices>(
            m_db, Sql::text<"select {columns} from {Tariffs} where {Tariffs.number} = ?", Tariffs, TariffPrices>, {key})) {
        t = std::make_shared<Tariff>();
        t->category = (*r)[Tariffs::kind];
        // Reading the columns from the row type means a price column added to TariffPrices is
        // picked up here by itself. The category is text and is passed over; the cast is valid
        // because the type has just been checked.
        for (const Schema::ColumnInfo* c : TariffPrices::columns_)
            if (c->type == Schema::Type::Decimal)
                t->prices.insert(c, r->maybe(static_cast<const Schema::ColumnOf<Decimal>&>(*c)));
    }
    // An unknown number is stored as well, as a null pointer, so that asking for it again does not
    // go back to the database.
    m_tariffs.insert(key, t);
    return t.get();
}


// Reads the customer and the meter, then leaves the pricing and the refusals to the overload
// below. Callers that already hold both records can call that one directly and spare the two
// queries.
Decimal TariffBook::unitPrice(const MeterNumber& meter, const QString& tariffCode, const QString& segment)
{
    std::optional<PriceCustomer> c;
    if (const auto r = Sql::readOne<PriceCustomerColumns>(
            m_db, Sql::text<"select {columns} from {Customers} where {Customers.number} = ?", Customers, PriceCustomerColumns>,
            Sql::binds(meter.customer())))
        c = PriceCustomer{(*r)[Customers::voltage], (*r)[Customers::levy]};
    // Without a customer the overload refuses at once, so the meter is not looked up.
    if (!c) return unitPrice(meter, tariffCode, segment, c, std::nullopt);
    std::optional<PriceMeter> m;
    if (const auto r = Sql::readOne<PriceMeterColumns>(
            m_db, Sql::text<"select {columns} from {Meters} where {Meters.number} = ?", Meters, PriceMeterColumns>,
            Sql::binds(meter)))
        m = PriceMeter{(*r)[Meters::timeOfUse] == 1, (*r)[Meters::highHead] != 0, (*r)[Meters::head]};
    return unitPrice(meter, tariffCode, segment, c, m);
}

// Finds the price in three steps: the column for voltage, levy and segment; if that is empty, the
// plain column of the same voltage; then, for a pumping meter on a pumping tariff, the price of
// its head. Whatever is lacking on the way throws SaveRefused, so a returned price was really in
// the table and is not a default zero.
Decimal TariffBook::unitPrice(const MeterNumber& meter, const QString& tariffCode, const QString& segment,
                              const std::optional<PriceCustomer>& c, const std::optional<PriceMeter>& m)
{
    const QString customer = meter.customer().caption();
    if (!c) throw SaveRefused(QStringLiteral("用户%1不存在，不能计算电价。").arg(customer));
    const QString voltage = c->voltage, levy = c->levy;
    if (!m) throw SaveRefused(QStringLiteral("电表%1不存在，不能计算电价。").arg(meter.caption()));
    const bool timeOfUse = m->timeOfUse;
    const bool pumping = m->pumping;
    const Decimal head = m->head;

    const Tariff* t = tariff(tariffCode);
    if (!t) throw SaveRefused(QStringLiteral("电价号%1不存在。").arg(tariffCode.trimmed()));
    // The segment counts only for a time-of-use meter. For other meters an empty segment is
    // passed, so a segment given by the caller does not change their price.
    const auto column = TariffColumns::priceColumn(voltage, levy, timeOfUse ? segment : QString());
    if (!column) throw SaveRefused(QStringLiteral("用户%1的供电电压“%2”没有电价。").arg(customer, voltage.trimmed()));
    std::optional<Decimal> price = t->prices.value(column);
    // A levied price left empty is the tariff's plain price of the voltage
    // (the meter windows offer the tariff at that price).
    if (!price)
        if (const auto plain = TariffColumns::priceColumn(voltage, QStringLiteral("未开征"), timeOfUse ? segment : QString()))
            price = t->prices.value(plain);
    // This refusal comes before the pumping step: a pumping tariff needs an ordinary price for the
    // voltage even where the head price is going to replace it.
    if (!price) throw SaveRefused(QStringLiteral("电价号%1没有%2的电价。").arg(tariffCode.trimmed(), column->name()));

    const QString code = tariffCode.trimmed();
    // Both pumping tariffs take their head prices from the row of kPumpingTariff. A head for which
    // there is no column keeps the ordinary price found above, whereas a column that exists but is
    // empty is refused.
    if ((code == kPumpingTariff || code == kPumpingTariffToo) && pumping) {
        if (const auto band = TariffColumns::pumpingHeadColumn(head)) {
            const Tariff* p = tariff(kPumpingTariff);
            const std::optional<Decimal> lift = p ? p->prices.value(band) : std::nullopt;
            if (!lift) throw SaveRefused(QStringLiteral("电价号%1没有%2的电价。").arg(kPumpingTariff, band->name()));
            price = lift;
        }
    }
    return *price;
}

// Tariffs beginning with 3 and the two named here get default rates without the table being read,
// so they work even when the surcharge table is short.
SurchargeRates TariffBook::surchargeRates(const QString& tariffCode)
{
    const QString code = tariffCode.trimmed();
    if (code.startsWith(u'3') || code == kPumpingTariffToo || code == kReactiveTariff) return {};
    if (!m_rates) {
        using Rate = Sql::Row<Surcharges::rate>;
        QList<Decimal> items;
        // The two rates are told apart by position: the rows with the lowest and second lowest
        // number. Inserting a row with a lower number would shift both; rows after the second are
        // ignored.
        for (const Rate& r : Sql::read<Rate>(m_db, Sql::text<"select {columns} from {Surcharges} order by {Surcharges.number}",
                                                             Surcharges, Rate>))
            items << r[Surcharges::rate];
        if (items.size() < 2) throw SaveRefused(QStringLiteral("加价项目不足两项，不能计算加价费。"));
        // Stored only once both rates are known. After a refusal nothing is kept, and the next
        // call reads the table again.
        m_rates = SurchargeRates{items[0], items[1]};
    }
    return *m_rates;
}

// An unknown tariff gives an empty text and no refusal, unlike unitPrice.
QString TariffBook::category(const QString& tariffCode)
{
    const Tariff* t = tariff(tariffCode);
    return t ? t->category : QString();
}

// Builds a book for this one price, so nothing is remembered between calls. For many lines keep
// one TariffBook and ask it.
Decimal GetUnitPrice(QSqlDatabase db, const MeterNumber& meter, const QString& tariff, const QString& segment)
{
    return TariffBook(db).unitPrice(meter, tariff, segment);
}

SurchargeRates GetSurchargeRates(QSqlDatabase db, const QString& tariff) { return TariffBook(db).surchargeRates(tariff); }

QString GetTariffCategory(QSqlDatabase db, const QString& tariff) { return TariffBook(db).category(tariff); }


// ---------------------------------------------------------------- transformer loss

namespace {
// The sums a statement gives under names of their own.
struct Sums {
    // These columns belong to no table. The statement names its sums through the same handles that
    // read the result, so the two cannot drift apart.
    COLUMNS(Sums)
    COLUMN(customer, CustomerNumber, "customer", Text)
    COLUMN(shared, Decimal, "shared", Decimal)
    COLUMN(withoutLoss, Decimal, "without_loss", Decimal)
    COLUMN(total, Decimal, "total_energy", Decimal)
};
}

// The district's code is also the key of its transformer; a missing row is refused, since no loss
// can be looked up without a model.
QString GetTransformerModel(QSqlDatabase db, const DistrictCode& district)
{
    const QString& transformer = district.text();
    using Model = Sql::Row<Districts::model>;
    const auto r = Sql::readOne<Model>(db, Sql::text<"select {columns} from {Districts} where {Districts.code} = ?", Districts, Model>,
                                       {transformer});
    if (!r) throw SaveRefused(QStringLiteral("变压器%1不存在。").arg(transformer));
    return (*r)[Districts::model];
}

namespace {
// Both ways of getting a capacity go through this rounding, so the single query and
// BasicChargeCapacities agree on the whole number.
qint64 wholeKva(const Decimal& rated) { return rated.round(0).toInt64(); }
SaveRefused noTransformer(const QString& transformer)
{
    return SaveRefused(QStringLiteral("变压器%1不存在。").arg(transformer));
}
}

qint64 GetTransformerCapacity(QSqlDatabase db, const DistrictCode& district)
{
    const QString& transformer = district.text();
    using Capacity = Sql::Row<Districts::ratedCapacity>;
    const auto r = Sql::readOne<Capacity>(
        db, Sql::text<"select {columns} from {Districts} where {Districts.code} = ?", Districts, Capacity>, {transformer});
    if (!r) throw noTransformer(transformer);
    return wholeKva((*r)[Districts::ratedCapacity]);
}

// Takes the first band, in ascending order, whose limit is not below the energy. With limits 1000,
// 2000 and 3000, an energy of 1500 takes the row of 2000, exactly 2000 takes the same row, and 0
// takes the row of 1000. Energy above the last limit gives zero losses.
TransformerLoss LookupTransformerLoss(QSqlDatabase db, const DistrictCode& district, Decimal energy)
{
    const QString& transformer = district.text();
    const QString model = GetTransformerModel(db, district);
    const qint64 capacity = GetTransformerCapacity(db, district);
    using Band = Sql::Row<TransformerLosses::energyRange, TransformerLosses::activeLoss, TransformerLosses::reactiveLoss>;
    const auto bands = Sql::read<Band>(db,
                                       Sql::text<"select {columns} from {TransformerLosses} where {TransformerLosses.model} = ? "
                                                 "and {TransformerLosses.capacity} = ? order by {TransformerLosses.energyRange}",
                                                 TransformerLosses, Band>,
                                       Sql::binds(model, Decimal(capacity)));
    // No bands for this model and capacity is a notice and not an exception: the loss is zero and
    // the allocation goes on, handing the text up to its caller.
    if (bands.isEmpty()) return {{}, {}, transformer + QStringLiteral("变压器型号或容量有错,请核对")};
    for (const Band& b : bands)
        if (energy.isZero() || b[TransformerLosses::energyRange] >= energy)
            return {b[TransformerLosses::activeLoss], b[TransformerLosses::reactiveLoss], {}};
    return {};
}

namespace {
// A customer transformer's row as its loss is shared: what it carries
// decides what is written back to it.
using TransformerState = Sql::Row<Districts::code, Districts::kind, Districts::lossCarried, Districts::accumulates>;

// The district's reading rows under their locks before anything is read of
// them: an invoice or a reading under way on another workstation is waited
// for, and the sums and states the share is worked from are what it left.
// (SQLite's transaction holds the file's write lock already.)
void lockDistrictRows(QSqlDatabase db, const DistrictCode& district)
{
    if (!Dialect::isPostgres(db)) return;
    QVariantList binds;
    const QString range = customerRange(Readings::meter, district.text(), binds);
    // The order by fixes the order in which the locks are taken. Two runs over the same rows then
    // wait for one another instead of each holding a row the other wants.
    Sql::lock(db,
              Sql::text<"select {Readings.meter} from {Readings} where %1 order by {Readings.meter}, {Readings.segment} "
                        "for update", Readings>.arg(range),
              binds);
}

QString shareLoss(QSqlDatabase db, const DistrictCode& district, const TransformerState& t, LossMode mode);
} // namespace

// Locks the district's row, then its reading rows, and only then reads the figures to share. The
// lock on the first row also keeps its carried loss and flags still until the commit. A
// transformer of another kind returns an empty notice and changes nothing.
QString AllocateTransformerLoss(QSqlDatabase db, const DistrictCode& district, LossMode mode)
{
    Transaction tx(db);
    const auto t = Sql::readOne<TransformerState>(
        db,
        Sql::text<"select {columns} from {Districts} where {Districts.code} = ?%1", Districts, TransformerState>.arg(
            Dialect::forUpdate(db)),
        Sql::binds(district));
    if (!t) throw SaveRefused(QStringLiteral("变压器%1不存在。").arg(district.text()));
    if ((*t)[Districts::kind].trimmed() != kCustomerTransformer) {
        tx.commit(); // nothing written; an enclosing transaction goes on
        return {};
    }
    lockDistrictRows(db, district);
    const QString notice = shareLoss(db, district, *t, mode);
    tx.commit();
    return notice;
}

QList<DistrictCode> lossSharingTransformers(QSqlDatabase db)
{
    // Read whole and told apart here, as the allocation tells a type.
    using Kind = Sql::Row<Districts::code, Districts::kind>;
    QList<DistrictCode> out;
    for (const Kind& k : Sql::read<Kind>(
             db, Sql::text<"select {columns} from {Districts} order by {Districts.code}", Districts, Kind>))
        if (k[Districts::kind].trimmed() == kCustomerTransformer) out << k[Districts::code];
    return out;
}

// Shares the loss of several transformers, undoing and reporting a failed one without stopping the
// others. The locks are taken before the transactions opened in the loop, so on PostgreSQL they
// last until the sharing only if the caller already holds a transaction open.
QStringList AllocateTransformerLosses(QSqlDatabase db, const QList<DistrictCode>& transformers, LossMode mode,
                                      const std::function<void(const DistrictCode&, const DbError&)>& failed)
{
    QList<DistrictCode> codes = transformers;
    // Sorting gives the lock order and also brings equal codes together, which std::unique needs
    // since it removes adjacent duplicates only. A code listed twice is thus handled once.
    std::sort(codes.begin(), codes.end(), [](const DistrictCode& a, const DistrictCode& b) { return a.text() < b.text(); });
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    QStringList keys;
    for (const DistrictCode& c : codes) keys << c.text();
    // Every transformer's row first, in code order, then their reading rows
    // in meter and segment order (a district's meters begin with its code):
    // nothing is taken out of the one lock order, whichever transformer fails.
    QHash<DistrictCode, TransformerState> states;
    // A code with no row simply does not appear in `states`; the loop below turns that into a
    // refusal for that transformer alone.
    for (const TransformerState& t : Sql::read<TransformerState>(
             db,
             Sql::text<"select {columns} from {Districts} where %1 order by {Districts.code}%2", Districts, TransformerState>
                 .arg(Dialect::inBoundList(db, Districts::code.sql()), Dialect::forUpdate(db)),
             {Dialect::boundList(db, keys)}))
        states.insert(t[Districts::code], t);
    for (const DistrictCode& c : codes)
        if (const auto t = states.constFind(c); t != states.constEnd() && (*t)[Districts::kind].trimmed() == kCustomerTransformer)
            lockDistrictRows(db, c);
    QStringList notices;
    for (const DistrictCode& c : codes) {
        // One unit for each transformer, so that a failure takes back that transformer's writes
        // and leaves the finished ones standing.
        Transaction unit(db);
        try {
            const auto t = states.constFind(c);
            // Thrown inside the try so that it reaches `failed` like any other refusal and the
            // remaining codes are still worked.
            if (t == states.constEnd()) throw SaveRefused(QStringLiteral("变压器%1不存在。").arg(c.text()));
            if ((*t)[Districts::kind].trimmed() == kCustomerTransformer) {
                const QString notice = shareLoss(db, c, *t, mode);
                if (!notice.isEmpty()) notices << notice;
            }
            unit.commit();
        } catch (const PeriodChanged&) {
            // A changed period concerns the whole run and not one transformer, so it is passed on
            // to the caller. This handler has to stay ahead of the general one below.
            throw;
        } catch (const DbError& e) {
            unit.rollback();
            // The rollback comes first, so the callback runs with this transformer's changes
            // already undone. With an empty callback the run goes on without reporting the
            // failure.
            if (failed) failed(c, e);
        }
    }
    return notices;
}

namespace {
// Works out the month's loss, then either carries it forward, when there is no consumption to
// share it over, or records it on the total meter and spreads it over the reading rows. It opens
// no transaction and takes no locks itself: the caller must have done both and must pass the row
// `t` read under the lock. Returns the notice of the loss look-up, empty if there was none.
QString shareLoss(QSqlDatabase db, const DistrictCode& district, const TransformerState& t, LossMode mode)
{
    const QString& transformer = district.text();
    const Decimal carried = t[Districts::lossCarried];
    // Tells that a loss has already been added to the carried amount, so that a repeated run does
    // not add it again.
    const bool added = t[Districts::accumulates] != 0;

    // The consumption of the customers who take a share. The rows are sought
    // by their own number's range too (a customer's meters begin with its
    // number): the engine reads the district's rows, not the whole office's.
    QVariantList binds{QStringLiteral("分摊")};
    // The order of these two calls matters: the statement binds the sharing mark first, then the
    // customer range, then the range of the reading rows.
    const QString range = customerRange(Customers::number, transformer, binds, QStringLiteral("y."));
    const QString rowsRange = customerRange(Readings::meter, transformer, binds, QStringLiteral("d."));
    using Shared = Sql::Row<Sums::shared>;
    // Sums the rows of all customers marked as sharing, whatever their metering or tariff. The
    // rows that receive a share are chosen more narrowly below, so the two sets need not be the
    // same.
    const Decimal shared =
        (*Sql::readOne<Shared>(db,
                               Sql::text<"select sum(d.{Readings.consumption}) + sum(d.{Readings.adjustment}) as {Sums.shared} "
                                         "from {Readings} d join {Customers} y on y.{Customers.number} = substr(d.{Readings.meter}, 1, %1) "
                                         "where trim(y.{Customers.lossSharing}) = ? and %2 and %3", Readings, Customers, Sums>
                                   .arg(OrgCode::kCustomerWidth)
                                   .arg(range, rowsRange),
                               binds))[Sums::shared];

    TransformerLoss loss;
    // The table mode looks the loss up by the shared energy; the other mode takes a fixed monthly
    // loss by capacity, whatever the consumption.
    if (mode == LossMode::Table) {
        loss = LookupTransformerLoss(db, district, shared);
    } else {
        const qint64 capacity = GetTransformerCapacity(db, district);
        using Monthly = Sql::Row<FixedLosses::monthlyLoss>;
        const auto g = Sql::readOne<Monthly>(
            db, Sql::text<"select {columns} from {FixedLosses} where {FixedLosses.ratedCapacity} = ?", FixedLosses, Monthly>,
            Sql::binds(Decimal(capacity)));
        if (!g) throw SaveRefused(QStringLiteral("固定变损表中没有%1千伏安的月损耗。").arg(capacity));
        // The fixed loss is entered as active loss, with no reactive part and no notice.
        loss = {(*g)[FixedLosses::monthlyLoss], Decimal(), {}};
    }
    const Decimal total = loss.active + loss.reactive;

    // With 12 carried and a loss of 30, the first run stores 42 and sets the mark; a second run
    // finds the mark and leaves 42 as it is. Negative consumption is treated like none, which also
    // keeps it out of the division further down.
    if (shared <= Decimal()) {
        // Nobody to share it over: carried to a month with consumption, once a month.
        if (!added)
            Sql::exec(db,
                      Sql::text<"update {Districts} set {Districts.lossCarried} = ?, {Districts.accumulates} = 1 "
                                "where {Districts.code} = ?", Districts>,
                      {(carried + total).toVariant(), transformer});
        Sql::exec(db, Sql::text<"update {Districts} set {Districts.shared} = 0 where {Districts.code} = ?", Districts>, {transformer});
        return loss.notice;
    }

    // The district's total meter of the month records the loss.
    QVariantList mb{Clock::today().toString(QStringLiteral("yyyyMM"))};
    // The period is put in `mb` before the range is appended, so mb.first() is still the period
    // when the update below binds it again.
    const QString meterRange = customerRange(DistrictMonths::meter, transformer, mb);
    using TotalMeter = Sql::Row<DistrictMonths::meter>;
    // If the district has several meters this month, the one with the lowest number takes the
    // loss.
    const auto m = Sql::readOne<TotalMeter>(
        db,
        Sql::text<"select {columns} from {DistrictMonths} where {DistrictMonths.period} = ? and %1 order by {DistrictMonths.meter}",
                  DistrictMonths, TotalMeter>.arg(meterRange),
        mb);
    if (!m) throw SaveRefused(QStringLiteral("台区%1本月的总表数据不存在。").arg(transformer));
    const DistrictMeterNumber totalMeter = (*m)[DistrictMonths::meter];
    // The total is built anew from its parts and not raised by the loss, so running the allocation
    // again replaces the earlier loss instead of counting it twice. Empty parts count as 0; both
    // losses are bound twice, once for their own columns and once for the sum.
    Sql::exec(db,
              Sql::text<"update {DistrictMonths} set {DistrictMonths.activeLoss} = ?, {DistrictMonths.reactiveLoss} = ?, "
                        "{DistrictMonths.totalEnergy} = coalesce({DistrictMonths.activeUsed}, 0) "
                        "+ coalesce({DistrictMonths.reactiveUsed}, 0) + coalesce({DistrictMonths.activeAdjustment}, 0) "
                        "+ coalesce({DistrictMonths.reactiveAdjustment}, 0) + coalesce({DistrictMonths.activeCarried}, 0) "
                        "+ coalesce({DistrictMonths.reactiveCarried}, 0) + ? + ? "
                        "where {DistrictMonths.period} = ? and {DistrictMonths.meter} = ?", DistrictMonths>,
              {loss.active.toVariant(), loss.reactive.toVariant(), loss.active.toVariant(), loss.reactive.toVariant(),
               mb.first(), totalMeter.text()});

    // Share it over the rows.
    QVariantList rb;
    const QString rowRange = customerRange(Readings::meter, transformer, rb);
    using ShareRow = Sql::Row<Readings::meter, Readings::segment, Readings::metering, Readings::consumption,
                              Readings::adjustment, Readings::carried, Readings::state>;
    // The order by matters beyond the display: a customer with a fixed ratio gets its share on the
    // first of its rows in this order.
    const auto rows = Sql::read<ShareRow>(
        db,
        Sql::text<"select {columns} from {Readings} where %1 and {Readings.metering} <> '低供低计' "
                  "and (substr({Readings.tariff}, 1, 1) = '2' or substr({Readings.tariff}, 1, 1) = '0') "
                  "order by {Readings.meter}, {Readings.segment}", Readings, ShareRow>.arg(rowRange),
        rb);
    using Taker = Sql::Row<Customers::lossSharing, Customers::lossShare>;
    const QString& customer = Sql::text<"select {columns} from {Customers} where {Customers.number} = ?", Customers, Taker>;
    // The state is tested again in the statement itself, so a frozen row cannot be changed through
    // it even if the test in the loop were altered.
    const QString& write = Sql::text<"update {Readings} set {Readings.loss} = ?, {Readings.total} = ? "
                                     "where {Readings.meter} = ? and {Readings.segment} = ? and {Readings.state} not in (3, 4)",
                                     Readings>;
    // What is shared out is this month's loss, active and reactive together, plus what earlier
    // months carried over.
    const Decimal pool = total + carried;
    QSet<QString> served;
    bool sharedOut = false;
    for (const ShareRow& r : rows) {
        const MeterNumber& meter = r[Readings::meter];
        const QString who = meter.customer().text();
        const auto c = Sql::readOne<Taker>(db, customer, {who});
        if (!c) throw SaveRefused(QStringLiteral("用户%1不存在。").arg(who));
        const bool takes = (*c)[Customers::lossSharing].trimmed() == QStringLiteral("分摊");
        const std::optional<Decimal> ratio = c->maybe(Customers::lossShare);
        // An empty or negative ratio means no share, and such rows keep the loss and total they
        // have. That differs from a ratio of 0, which means sharing by consumption.
        if (!takes || !ratio || ratio->isNegative()) continue;

        const Decimal used = r[Readings::consumption], adjust = r[Readings::adjustment];
        Decimal share;
        if (ratio->isZero()) {
            // The row's part of the consumption is rounded to two decimals before it is
            // multiplied. With a pool of 50, nothing carried, 300 used and 900 shared, the part is
            // 0.33 and the share 16.50, not 16.67.
            share = (pool * ((used + adjust) / (shared + carried)).round(2)).round(2);
            // A customer metered on the high side takes no loss by consumption, but the row is
            // still written, so a share left from an earlier run is replaced by 0.
            if (r[Readings::metering].trimmed() == QStringLiteral("高供高计")) share = Decimal();
        } else {
            // A fixed ratio is a part of the whole pool for the customer, not for a row: with a
            // pool of 50 and a ratio of 0.25 it is 12.50 once. Without this test a customer with
            // three segments would be charged it three times.
            if (served.contains(who)) continue;
            served.insert(who);
            share = (pool * *ratio).round(2);
        }
        // A bill already invoiced or settled keeps the energy it was made on.
        if (frozen(r[Readings::state])) continue;
        // Loss and total are set, not added to, so a repeated run gives the same figures: 300
        // used, 0 adjustment, 5 carried and a share of 16.50 give 321.50. The count of 1 makes a
        // row that is not updated an error instead of a silent gap.
        Sql::execExpect(db, 1, write,
                        Sql::binds(share, used + adjust + r[Readings::carried] + share, meter, r[Readings::segment]));
        sharedOut = true;
    }
    // The mark is set only if a row was really written; when the rows were all frozen or took no
    // share, it stays as it was.
    if (sharedOut)
        Sql::exec(db, Sql::text<"update {Districts} set {Districts.shared} = 1 where {Districts.code} = ?", Districts>, {transformer});
    return loss.notice;
}
} // namespace

// ---------------------------------------------------------------- power factor

QHash<CustomerNumber, CustomerEnergies> customerEnergies(QSqlDatabase db, const QList<CustomerNumber>& customers)
{
    // (customer, its number, the first number after its range): the rows of
    // a customer are those whose meter number begins with its number.
    QList<QVariantList> ranges;
    ranges.reserve(customers.size());
    // The end of the range is exclusive, matching the "<" in both statements. The code stands
    // twice because the first copy only names the customer in the result.
    for (const CustomerNumber& c : customers) ranges << QVariantList{c.text(), c.text(), OrgCode::prefixEnd(c.text())};
    QHash<CustomerNumber, QList<TariffEnergy>> byTariff;
    using Energy = Sql::Row<Sums::customer, Readings::tariff, Sums::withoutLoss, Sums::total>;
    // Each customer's rows through the key's range. PostgreSQL plans a join
    // on a range as a scan of the whole table; a lateral subquery per
    // customer reads its range through the key, as SQLite does the join.
    const QString& statement = Dialect::isPostgres(db)
        ? Sql::text<"select v.column1 as {Sums.customer}, s.{Readings.tariff}, s.{Sums.withoutLoss}, s.{Sums.total} "
                    "from %1 cross join lateral (select d.{Readings.tariff}, "
                    "sum(d.{Readings.total} - d.{Readings.loss}) as {Sums.withoutLoss}, sum(d.{Readings.total}) as {Sums.total} "
                    "from {Readings} d where d.{Readings.meter} >= v.column2 and d.{Readings.meter} < v.column3 "
                    "group by d.{Readings.tariff}) s", Readings, Sums>
        : Sql::text<"select v.column1 as {Sums.customer}, d.{Readings.tariff}, "
                    "sum(d.{Readings.total} - d.{Readings.loss}) as {Sums.withoutLoss}, sum(d.{Readings.total}) as {Sums.total} "
                    "from %1 join {Readings} d on d.{Readings.meter} >= v.column2 and d.{Readings.meter} < v.column3 "
                    "group by v.column1, d.{Readings.tariff}", Readings, Sums>;
    Dialect::eachRowOf(db, statement, {}, QStringLiteral("TTT"), ranges, Sql::rowsAs<Energy>(statement, [&](const Energy& e) {
        // The rows come one for each customer and tariff, so they are collected first; a
        // customer's energies can be worked out only when its tariffs are all together.
        byTariff[e[Sums::customer]] << TariffEnergy{e[Readings::tariff], e[Sums::withoutLoss], e[Sums::total]};
    }));
    QHash<CustomerNumber, CustomerEnergies> out;
    // A customer without reading rows gets no entry at all, so callers must look it up with a
    // default, as energiesOf does.
    for (auto it = byTariff.cbegin(); it != byTariff.cend(); ++it) out.insert(it.key(), Count::customerEnergies(*it));
    return out;
}

Decimal CalcPowerFactor(Decimal active, Decimal reactive) { return powerFactorOf(active, reactive); }

// This text is the key by which adjustRate finds a row of the rate table. It has to be written
// just as the table writes its factors; a different number of decimals would miss the row.
QString powerFactorText(Decimal powerFactor) { return powerFactor.toString(); }

bool isPowerFactorStandard(Decimal standard)
{
    for (const Decimal& s : kStandards)
        if (s == standard) return true;
    return false;
}

namespace {
// The standard's column of the rate table, read under one name.
struct ChosenRate {
    // Which column holds the rate depends on the standard and is known only at run time, so it is
    // given one fixed name that the row type can read.
    COLUMNS(ChosenRate)
    COLUMN(rate, Decimal, "chosen_rate", Decimal)
};
// The table's column of a standard, as its handle.
const Schema::ColumnOf<Decimal>* rateColumn(Decimal standard) { return TariffColumns::powerFactorColumn(standard); }
}

Decimal GetPowerFactorAdjustRate(QSqlDatabase db, Decimal powerFactor, Decimal standard, QStringList* notices)
{
    PowerFactorTable table(db);
    const Decimal rate = table.adjustRate(powerFactor, standard);
    if (notices) *notices << table.notices;
    return rate;
}

PowerFactorTable::PowerFactorTable(QSqlDatabase db) : m_db(db) {}

// A factor of 0 or a standard without a column means no adjustment, silently. A factor missing
// from the table also gives 0 but leaves a notice, while a factor whose rate is empty is refused.
Decimal PowerFactorTable::adjustRate(Decimal powerFactor, Decimal standard)
{
    if (powerFactor.isZero()) return Decimal();
    const Schema::ColumnOf<Decimal>* column = rateColumn(standard);
    if (!column) return Decimal();
    auto it = m_columns.find(column);
    // The whole column is read at its first use and kept, so a run over many customers reads the
    // table once for each standard.
    if (it == m_columns.end()) {
        // The first row of each factor text, as the look-up by factor finds it.
        QHash<QString, std::optional<Decimal>> rows;
        using Rate = Sql::Row<PowerFactorRates::powerFactor, ChosenRate::rate>;
        Sql::eachRow<Rate>(m_db,
                           Sql::text<"select {PowerFactorRates.powerFactor}, %1 as {ChosenRate.rate} from {PowerFactorRates} "
                                     "order by {PowerFactorRates.number}",
                                     PowerFactorRates, ChosenRate>.arg(column->sql()),
                           {}, [&](const Rate& r) {
                               const std::optional<QString> factor = r.maybe(PowerFactorRates::powerFactor);
                               // Empty rates are stored too: that is how the look-up below tells a
                               // row without a value, which is refused, from a factor with no row.
                               // Where a factor appears twice, the row with the lower number wins.
                               if (factor && !rows.contains(*factor)) rows.insert(*factor, r.maybe(ChosenRate::rate));
                           });
        it = m_columns.insert(column, rows);
    }
    const auto row = it->constFind(powerFactorText(powerFactor));
    if (row == it->constEnd()) {
        notices << kFactorNotInTable;
        return Decimal();
    }
    if (!*row)
        throw SaveRefused(QStringLiteral("力率调整表中功率因数%1没有%2的值。").arg(powerFactorText(powerFactor), column->name()));
    return **row;
}

// No result means that no power factor could be worked out, and the caller then leaves the rows
// alone. It is not the same as an adjustment with a rate of 0, which is written.
std::optional<PowerFactorAdjustment> PowerFactorTable::adjustment(const CustomerEnergies& e, Decimal standard)
{
    const std::optional<Decimal> factor = customerPowerFactor(e);
    if (!factor) return std::nullopt;
    return PowerFactorAdjustment{*factor, adjustRate(*factor, standard)};
}

namespace {
// The customer's active rows that a run may still write (not invoiced or settled).
using ActiveRow = Sql::Row<Readings::meter, Readings::segment, Readings::tariff, Readings::energyCharge, Readings::total,
                           Readings::state>;
QList<ActiveRow> activeRows(QSqlDatabase db, const CustomerNumber& customer)
{
    QVariantList binds;
    const QString range = customerRange(Readings::meter, customer.text(), binds);
    QList<ActiveRow> out;
    // Tariff and state are tested here and not in the statement, so that the same isActiveTariff
    // and frozen rules decide everywhere in the code that uses them.
    for (const ActiveRow& r : Sql::read<ActiveRow>(
             db, Sql::text<"select {columns} from {Readings} where %1", Readings, ActiveRow>.arg(range), binds))
        if (isActiveTariff(r[Readings::tariff]) && !frozen(r[Readings::state])) out << r;
    return out;
}
CustomerEnergies energiesOf(QSqlDatabase db, const CustomerNumber& customer)
{
    // A customer without rows gives empty energies and no failure; what that means is left to the
    // calculation that receives them.
    return customerEnergies(db, {customer}).value(customer);
}
} // namespace

std::optional<PowerFactorAdjustment> powerFactorAdjustment(QSqlDatabase db, const CustomerNumber& customer, Decimal standard,
                                                           QStringList* notices)
{
    PowerFactorTable table(db);
    const auto adjustment = table.adjustment(energiesOf(db, customer), standard);
    if (notices) *notices << table.notices;
    return adjustment;
}

// The factor comes from the customer's rows together, frozen ones included, and is then applied to
// each writable row's own energy charge. The energy charges must therefore be up to date first.
// Notices are returned even when nothing is written.
QStringList CalcPowerFactorAdjustment(QSqlDatabase db, const CustomerNumber& customer, Decimal standard)
{
    QStringList notices;
    const auto adj = powerFactorAdjustment(db, customer, standard, &notices);
    if (!adj) return notices;
    Transaction tx(db);
    using Figures = Sql::Row<Readings::powerFactorCharge, Readings::actualFactor>;
    for (const ActiveRow& r : activeRows(db, customer)) {
        Figures f;
        f[Readings::powerFactorCharge] = powerFactorCharge(r[Readings::energyCharge], *adj);
        f[Readings::actualFactor] = adj->factor;
        // The values of the set clause are bound before the meter and segment, because their
        // places come first in the statement.
        Sql::exec(db,
                  Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ?", Readings, Figures>,
                  f.values() + Sql::binds(r[Readings::meter], r[Readings::segment]));
    }
    tx.commit();
    return notices;
}

// Methods other than by capacity need no capacity, so they return 0 before anything is checked. By
// capacity, the figure is that of the transformer of the customer's district, and the customer
// must exist.
qint64 basicChargeCapacity(QSqlDatabase db, const CustomerNumber& customer, const QString& method)
{
    if (method.trimmed() != kByCapacity) return 0;
    if (!Sql::exists(db, Sql::text<"select {Customers.number} from {Customers} where {Customers.number} = ?", Customers>,
                     Sql::binds(customer)))
        throw SaveRefused(QStringLiteral("用户%1不存在。").arg(customer.text()));
    return GetTransformerCapacity(db, customer.district());
}

// May be called again with more customers: districts already known are skipped and the new ones
// added. Customers of one district cost a single key, as the list keeps each code once.
void BasicChargeCapacities::read(QSqlDatabase db, const QList<CustomerNumber>& customers)
{
    QStringList districts;
    for (const CustomerNumber& c : customers) {
        const QString d = c.district().text();
        if (!m_byDistrict.contains(d) && !districts.contains(d)) districts << d;
    }
    using Capacity = Sql::Row<Districts::code, Districts::ratedCapacity>;
    const QString& statement = Sql::text<"select {columns} from {Districts} where %1", Districts, Capacity>;
    Dialect::eachRowOfKeys(db, statement, {}, Districts::code.name(), districts,
                           Sql::rowsAs<Capacity>(statement, [&](const Capacity& r) {
                               m_byDistrict.insert(r[Districts::code].text(), wholeKva(r[Districts::ratedCapacity]));
                           }));
}

// read() must have covered the customer's district before this is asked by capacity. A district
// that was not read and one that does not exist are refused alike, since nothing is queried here.
qint64 BasicChargeCapacities::of(const CustomerNumber& customer, const QString& method) const
{
    if (method.trimmed() != kByCapacity) return 0;
    const QString district = customer.district().text();
    const auto it = m_byDistrict.constFind(district);
    if (it == m_byDistrict.constEnd()) throw noTransformer(district);
    return *it;
}

std::optional<BasicCharge> basicCharge(QSqlDatabase db, const CustomerNumber& customer, const QString& method)
{
    const CustomerEnergies e = energiesOf(db, customer);
    return basicChargeOf(method, e, basicChargeCapacity(db, customer, method));
}

// The charge is worked out for the customer as a whole and then for each writable row from its
// total, which contains the shared loss. When no basic charge results, the rows keep what they
// had.
void CalcBasicCharge(QSqlDatabase db, const CustomerNumber& customer, const QString& method)
{
    const auto b = basicCharge(db, customer, method);
    if (!b) return;
    Transaction tx(db);
    using Figures = Sql::Row<Readings::basicCharge>;
    for (const ActiveRow& r : activeRows(db, customer)) {
        Figures f;
        f[Readings::basicCharge] = basicChargeOfRow(r[Readings::total], *b);
        Sql::exec(db,
                  Sql::text<"update {Readings} set {set} where {Readings.meter} = ? and {Readings.segment} = ?", Readings, Figures>,
                  f.values() + Sql::binds(r[Readings::meter], r[Readings::segment]));
    }
    tx.commit();
}

}
