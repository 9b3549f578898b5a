/*
 * Picks the rate column that fits a customer's terms: voltage, levy and time slot for a price, the
 * head for pumping, the standard for the power factor. The lookups return pointers into constant
 * tables and nullptr when nothing fits, so callers must test the result before using it.
 */
#include "TariffColumns.h"
#include "NetworkTables.h"

namespace TariffColumns {

namespace {
using schema::PowerFactorRates;
using schema::Tariffs;

// The price columns of the tariffs, one row per prefix, one column per voltage.
const Column kPrice[4][4] = {
    {&Tariffs::price1kV, &Tariffs::price10kV, &Tariffs::price35kV, &Tariffs::price110kV},
    {&Tariffs::levied1kV, &Tariffs::levied10kV, &Tariffs::levied35kV, &Tariffs::levied110kV},
    {&Tariffs::peak1kV, &Tariffs::peak10kV, &Tariffs::peak35kV, &Tariffs::peak110kV},
    {&Tariffs::valley1kV, &Tariffs::valley10kV, &Tariffs::valley35kV, &Tariffs::valley110kV},
};
// Row numbers of kPrice; the two orders must change together.
enum Prefix { Plain, Levied, Peak, Valley };

const Column kHead[4] = {&Tariffs::head50To100, &Tariffs::head101To200,
                                                   &Tariffs::head201To300, &Tariffs::headAbove300};

const Column kPowerFactor[3] = {&PowerFactorRates::standard80, &PowerFactorRates::standard85,
                                                          &PowerFactorRates::standard90};
} // namespace

// The list's order is that of kPrice's columns, so a position found here serves as the column
// index in priceColumn().
const QStringList& voltages()
{
    // A voltage is spelt as its plain price column is named.
    static const QStringList v{kPrice[Plain][0]->name(), kPrice[Plain][1]->name(), kPrice[Plain][2]->name(),
                               kPrice[Plain][3]->name()};
    return v;
}

// Voltage is matched without regard to case or outer blanks. The slot is decided first: peak and
// valley have one price whatever the levy says. For "平" or an empty slot only "未开征" gives the
// plain price; any other levy text, even an empty one, gives the levied price.
Column priceColumn(const QString& voltage, const QString& levy, const QString& slot)
{
    const QString v = voltage.trimmed();
    int col = -1;
    for (int i = 0; i < 4; ++i)
        if (v.compare(voltages()[i], Qt::CaseInsensitive) == 0) col = i;
    if (col < 0) return nullptr;

    const QString s = slot.trimmed();
    if (s == QStringLiteral("峰")) return kPrice[Peak][col];
    if (s == QStringLiteral("谷")) return kPrice[Valley][col];
    if (!s.isEmpty() && s != QStringLiteral("平")) return nullptr;
    return levy.trimmed() == QStringLiteral("未开征") ? kPrice[Plain][col] : kPrice[Levied][col];
}

// Both ends belong to a band: 100 gives the first column, 101 the second. A head under 50 gives
// nullptr.
Column pumpingHeadColumn(const Decimal& h)
{
    if (h >= Decimal(50) && h <= Decimal(100)) return kHead[0];
    if (h >= Decimal(101) && h <= Decimal(200)) return kHead[1];
    if (h >= Decimal(201) && h <= Decimal(300)) return kHead[2];
    if (h >= Decimal(301)) return kHead[3];
    return nullptr;
}

// Only the three listed standards match, by exact decimal comparison; there is no nearest choice,
// so 0.87 gives nullptr.
Column powerFactorColumn(const Decimal& standard)
{
    const Decimal s = standard;
    if (s == *Decimal::parse(u"0.80")) return kPowerFactor[0];
    if (s == *Decimal::parse(u"0.85")) return kPowerFactor[1];
    if (s == *Decimal::parse(u"0.90")) return kPowerFactor[2];
    return nullptr;
}

}
