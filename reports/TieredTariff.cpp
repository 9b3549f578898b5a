#include "TieredTariff.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QSet>
#include <QSqlQuery>
#include <array>

namespace TieredTariff {

namespace {
constexpr int kBands = 5;
}

std::optional<int> band(Decimal consumption)
{
    if (consumption.isNegative()) return std::nullopt;
    for (int b = 0; b < kBands - 1; ++b)
        if (consumption <= Decimal(50 * (b + 1))) return b;
    return kBands - 1;
}

QString bandCaption(int band)
{
    static const std::array<const char*, kBands> captions{"0-50", "51-100", "101-150", "151-200", "201以上"};
    return band >= 0 && band < kBands ? QString::fromUtf8(captions[band]) : QString();
}

SheetRows rows(QSqlDatabase db, const std::function<void(int, int)>& progress)
{
    QList<std::pair<QString, QString>> districts;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 变压器编号, 变压器名称 from zd_tq_byq order by 变压器编号"));
    while (q.next())
        districts.append({q.value(QStringLiteral("变压器编号")).toString(), q.value(QStringLiteral("变压器名称")).toString()});

    struct Band {
        QSet<QString> meters;
        std::optional<Decimal> energy, charge;
    };
    qint64 households = 0;
    std::array<Decimal, kBands> energyTotal{}, chargeTotal{};
    SheetRows out;
    int done = 0;
    for (const auto& [code, name] : districts) {
        std::array<Band, kBands> bands;
        const OrgCode::Condition c = OrgCode::startsWith(Sql::quoted(QStringLiteral("电表编号")), code);
        QSqlQuery r = Sql::run(db,
                               QStringLiteral("select 电表编号, 用电量, 本期电费 from yh_dbdf where %1 and 定比定量标志 = '4'")
                                   .arg(c.sql),
                               c.binds);
        while (r.next()) {
            const Decimal use = Decimal::fromStored(r.value(QStringLiteral("用电量")));
            const auto b = band(use);
            if (!b) continue;
            Band& x = bands[*b];
            x.meters.insert(r.value(QStringLiteral("电表编号")).toString());
            x.energy = x.energy.value_or(Decimal()) + use;
            x.charge = x.charge.value_or(Decimal()) + Decimal::fromStored(r.value(QStringLiteral("本期电费")));
        }
        qint64 h = 0;
        Decimal e, f;
        QStringList row{code, name, QString()};
        for (int b = 0; b < kBands; ++b) {
            const Band& x = bands[b];
            h += x.meters.size();
            e += x.energy.value_or(Decimal());
            f += x.charge.value_or(Decimal());
            if (x.energy && *x.energy > Decimal()) energyTotal[b] += *x.energy;
            if (x.charge && *x.charge > Decimal()) chargeTotal[b] += *x.charge;
            row << (x.energy ? NumberText::general(*x.energy) : QString())
                << (x.charge ? NumberText::general(*x.charge) : QString());
        }
        row[2] = QString::number(h);
        row << NumberText::general(e) << NumberText::general(f);
        households += h;
        out << row;
        if (progress) progress(++done, districts.size());
    }
    QStringList last{QString(), QStringLiteral("合    计"), QString::number(households)};
    Decimal e, f;
    for (int b = 0; b < kBands; ++b) {
        last << NumberText::general(energyTotal[b]) << NumberText::general(chargeTotal[b]);
        e += energyTotal[b];
        f += chargeTotal[b];
    }
    last << NumberText::general(e) << NumberText::general(f);
    out << last;
    return out;
}

}
