#include "TariffColumns.h"

namespace TariffColumns {

namespace {
// The price columns of zd_dj, one row per prefix, one column per voltage.
const QString kPrice[4][4] = {
    {QStringLiteral("1KV"), QStringLiteral("10KV"), QStringLiteral("35KV"), QStringLiteral("110KV")},
    {QStringLiteral("开征1KV"), QStringLiteral("开征10KV"), QStringLiteral("开征35KV"), QStringLiteral("开征110KV")},
    {QStringLiteral("高峰1KV"), QStringLiteral("高峰10KV"), QStringLiteral("高峰35KV"), QStringLiteral("高峰110KV")},
    {QStringLiteral("低谷1KV"), QStringLiteral("低谷10KV"), QStringLiteral("低谷35KV"), QStringLiteral("低谷110KV")},
};
enum Prefix { Plain, Levied, Peak, Valley };

const QString kHead[4] = {QStringLiteral("高扬程50-100"), QStringLiteral("高扬程101-200"),
                          QStringLiteral("高扬程201-300"), QStringLiteral("高扬程300以上")};

const QString kPowerFactor[3] = {QStringLiteral("标准80"), QStringLiteral("标准85"), QStringLiteral("标准90")};
} // namespace

const QStringList& voltages()
{
    static const QStringList v{kPrice[Plain][0], kPrice[Plain][1], kPrice[Plain][2], kPrice[Plain][3]};
    return v;
}

std::optional<QString> priceColumn(const QString& voltage, const QString& levy, const QString& slot)
{
    const QString v = voltage.trimmed();
    int col = -1;
    for (int i = 0; i < 4; ++i)
        if (v.compare(kPrice[Plain][i], Qt::CaseInsensitive) == 0) col = i;
    if (col < 0) return std::nullopt;

    const QString s = slot.trimmed();
    if (s == QStringLiteral("峰")) return kPrice[Peak][col];
    if (s == QStringLiteral("谷")) return kPrice[Valley][col];
    if (!s.isEmpty() && s != QStringLiteral("平")) return std::nullopt;
    return levy.trimmed() == QStringLiteral("未开征") ? kPrice[Plain][col] : kPrice[Levied][col];
}

std::optional<QString> pumpingHeadColumn(const Decimal& h)
{
    if (h >= Decimal(50) && h <= Decimal(100)) return kHead[0];
    if (h >= Decimal(101) && h <= Decimal(200)) return kHead[1];
    if (h >= Decimal(201) && h <= Decimal(300)) return kHead[2];
    if (h >= Decimal(301)) return kHead[3];
    return std::nullopt;
}

std::optional<QString> powerFactorColumn(const Decimal& standard)
{
    const Decimal s = standard;
    if (s == *Decimal::parse(u"0.80")) return kPowerFactor[0];
    if (s == *Decimal::parse(u"0.85")) return kPowerFactor[1];
    if (s == *Decimal::parse(u"0.90")) return kPowerFactor[2];
    return std::nullopt;
}

}
