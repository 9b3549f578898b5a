#include "TariffColumns.h"
#include "NetworkTables.h"

namespace TariffColumns {

namespace {
using schema::PowerFactorRates;
using schema::Tariffs;

// The price columns of the tariffs, one row per prefix, one column per voltage.
const Schema::ColumnOf<Decimal>* const kPrice[4][4] = {
    {&Tariffs::price1kV, &Tariffs::price10kV, &Tariffs::price35kV, &Tariffs::price110kV},
    {&Tariffs::levied1kV, &Tariffs::levied10kV, &Tariffs::levied35kV, &Tariffs::levied110kV},
    {&Tariffs::peak1kV, &Tariffs::peak10kV, &Tariffs::peak35kV, &Tariffs::peak110kV},
    {&Tariffs::valley1kV, &Tariffs::valley10kV, &Tariffs::valley35kV, &Tariffs::valley110kV},
};
enum Prefix { Plain, Levied, Peak, Valley };

const Schema::ColumnOf<Decimal>* const kHead[4] = {&Tariffs::head50To100, &Tariffs::head101To200,
                                                   &Tariffs::head201To300, &Tariffs::headAbove300};

const Schema::ColumnOf<Decimal>* const kPowerFactor[3] = {&PowerFactorRates::standard80, &PowerFactorRates::standard85,
                                                          &PowerFactorRates::standard90};
} // namespace

const QStringList& voltages()
{
    // A voltage is spelt as its plain price column is named.
    static const QStringList v{kPrice[Plain][0]->name(), kPrice[Plain][1]->name(), kPrice[Plain][2]->name(),
                               kPrice[Plain][3]->name()};
    return v;
}

std::optional<QString> priceColumn(const QString& voltage, const QString& levy, const QString& slot)
{
    const QString v = voltage.trimmed();
    int col = -1;
    for (int i = 0; i < 4; ++i)
        if (v.compare(voltages()[i], Qt::CaseInsensitive) == 0) col = i;
    if (col < 0) return std::nullopt;

    const QString s = slot.trimmed();
    if (s == QStringLiteral("峰")) return kPrice[Peak][col]->name();
    if (s == QStringLiteral("谷")) return kPrice[Valley][col]->name();
    if (!s.isEmpty() && s != QStringLiteral("平")) return std::nullopt;
    return (levy.trimmed() == QStringLiteral("未开征") ? kPrice[Plain][col] : kPrice[Levied][col])->name();
}

std::optional<QString> pumpingHeadColumn(const Decimal& h)
{
    if (h >= Decimal(50) && h <= Decimal(100)) return kHead[0]->name();
    if (h >= Decimal(101) && h <= Decimal(200)) return kHead[1]->name();
    if (h >= Decimal(201) && h <= Decimal(300)) return kHead[2]->name();
    if (h >= Decimal(301)) return kHead[3]->name();
    return std::nullopt;
}

std::optional<QString> powerFactorColumn(const Decimal& standard)
{
    const Decimal s = standard;
    if (s == *Decimal::parse(u"0.80")) return kPowerFactor[0]->name();
    if (s == *Decimal::parse(u"0.85")) return kPowerFactor[1]->name();
    if (s == *Decimal::parse(u"0.90")) return kPowerFactor[2]->name();
    return std::nullopt;
}

}
