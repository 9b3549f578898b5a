#include "LateFee.h"
#include "Clock.h"
#include "History.h"
#include "SessionPeriod.h"
#include "CycleTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include "SystemParameters.h"
#include <QDate>
#include <QSqlQuery>

namespace LateFee {

using schema::Meters;
using schema::Readings;

namespace {

QDate auditDay(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
    return d;
}

// Round(amount × days × rate, 2) on the exact product: both factors carry
// six decimals, so the product is formed in millionths of millionths and
// rounded once, half to even.
Decimal dayFee(Decimal amount, qint64 days, Decimal rate)
{
    const __int128 exact = __int128(amount.stored()) * days * rate.stored(); // 1e-12 yuan
    constexpr __int128 step = __int128(10000000000LL);                  // 1e-12 → 1e-2
    __int128 q = exact / step;
    const __int128 r = exact % step;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > step || (twice == step && (q % 2) != 0)) q += exact < 0 ? -1 : 1;
    return Decimal::fromRaw(static_cast<int64_t>(q * 10000));
}

} // namespace

Parameters loadParameters(QSqlDatabase db)
{
    using namespace SystemParameters;
    Parameters p;
    p.lightingRate = value(db, kLightingRate);
    p.powerRate = value(db, kPowerRate);
    p.overYearRate = value(db, kOverYearRate);
    p.graceDays = int(value(db, kGraceDays).toInt64());
    return p;
}

void checkParameters(const Parameters& p)
{
    using namespace SystemParameters;
    check(kLightingRate, p.lightingRate);
    check(kPowerRate, p.powerRate);
    check(kOverYearRate, p.overYearRate);
    check(kGraceDays, Decimal(p.graceDays));
}

int IsNotTariff21Or31(QSqlDatabase db, const MeterNumber& meter)
{
    using Tariff = Sql::Row<Meters::kind, Meters::tariff>;
    const auto r = Sql::readOne<Tariff>(db, Sql::text<"select {columns} from {Meters} where {Meters.number} = ?", Meters, Tariff>,
                                        Sql::binds(meter));
    if (!r) return 0;
    const QString& tariff = (*r)[Meters::tariff];
    return tariff == QStringLiteral("21") || tariff == QStringLiteral("31") ? 0 : 1;
}

Decimal dailyRate(QSqlDatabase db, const MeterNumber& meter, const Parameters& p)
{
    return IsNotTariff21Or31(db, meter) == 1 ? p.powerRate : p.lightingRate;
}

Decimal CalcLateFee(QSqlDatabase db, const MeterNumber& meter, const Period& period, const Parameters& p,
                    const QString& readingTable)
{
    checkParameters(p);
    // The table is one of the two the period may live in, never a typed name.
    const QString current = History::currentTable(History::Kind::Readings);
    if (readingTable != current) {
        const QString yearly = SessionPeriod::historyTableOf(db, History::Kind::Readings, period);
        if (yearly.isEmpty() || readingTable != yearly)
            throw DbError(QStringLiteral("营业期 %1 的抄表数据不在表 %2 中").arg(period.text(), readingTable));
    }
    // The row audited last comes first and decides whether a fee is due.
    // Read to the end before the tariff is looked up on the same connection.
    using Due = Sql::Row<Readings::auditedOn, Readings::charges>;
    const QList<Due> rows = Sql::read<Due>(
        db,
        Sql::text<"select {columns} from %1 where {Readings.meter} = ? and {Readings.period} = ? and {Readings.paid} = 0 "
                  "and {Readings.audited} <> 0 order by {Readings.auditedOn} desc, {Readings.segment}", Readings, Due>
            .arg(readingTable),
        Sql::binds(meter, period));
    const QDate today = Clock::moneyToday(db);
    Decimal total;
    std::optional<Decimal> tariffRate; // looked up once, when a row needs it
    for (int i = 0; i < rows.size(); ++i) {
        const QString& auditedOn = rows[i][Readings::auditedOn];
        const QDate audited = auditDay(auditedOn);
        if (!audited.isValid())
            throw DbError(QStringLiteral("电表 %1 营业期 %2 的审核日期“%3”无法识别").arg(meter.text(), period.text(), auditedOn));
        const qint64 overdue = audited.daysTo(today) - p.graceDays;
        if (i == 0 && overdue <= 0) return Decimal();
        if (overdue <= 0) continue;
        Decimal rate;
        if (overdue > kOneYear) {
            rate = p.overYearRate;
        } else {
            if (!tariffRate) tariffRate = dailyRate(db, meter, p);
            rate = *tariffRate;
        }
        total += dayFee(rows[i][Readings::charges], overdue, rate);
    }
    if (total > Decimal() && total < Decimal(1)) total = Decimal(1);
    return total.round(2);
}

}
