/*
 * Sorts each district's readings with split mode 4 into consumption bands and sums meters, energy
 * and charge per band, with a total row at the end. rows() reads the districts once, then queries
 * Readings once for each of them, and band() picks the band of each reading. Figures stay Decimal
 * until the cells of DistrictBands::sheet() turn them into text, where a band without readings
 * becomes an empty cell.
 */
#include "TieredTariff.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Statements.h"
#include <QSet>

namespace TieredTariff {

std::optional<int> band(Decimal consumption)
{
    if (consumption.isNegative()) return std::nullopt;
    // The limits are 50, 100, 150 and 200, each included: 50 gives band 0, 50.5 already gives band
    // 1, and 200.01 passes every limit and gets the last band.
    for (int b = 0; b < kBands - 1; ++b)
        if (consumption <= Decimal(50 * (b + 1))) return b;
    return kBands - 1;
}

QString bandCaption(int band)
{
    static const std::array<const char*, kBands> captions{"0-50", "51-100", "101-150", "151-200", "201以上"};
    return band >= 0 && band < kBands ? QString::fromUtf8(captions[band]) : QString();
}

QList<DistrictBands> rows(QSqlDatabase db, const std::function<void(int, int)>& progress)
{
    using schema::Districts;
    using schema::Readings;
    using District = Sql::Row<Districts::code, Districts::name>;
    const QList<District> districts = Sql::read<District>(
        db, Sql::text<"select {columns} from {Districts} order by {Districts.code}", Districts, District>);

    using Meter = Sql::Row<Readings::meter, Readings::consumption, Readings::energyCharge>;
    // %1: the district's condition.
    const QString& kPreferential = Sql::text<"select {columns} from {Readings} where %1 and {Readings.splitMode} = '4'",
                                             Readings, Meter>;
    DistrictBands total;
    total.name = QStringLiteral("合    计");
    // Set to 0, not left empty, because the sums below dereference these without a check.
    for (int b = 0; b < kBands; ++b) total.energy[b] = total.charge[b] = Decimal();
    QList<DistrictBands> out;
    int done = 0;
    for (const District& d : districts) {
        DistrictBands r{d[Districts::code], d[Districts::name]};
        // Sets, so a meter with several readings in one band counts once there; with readings in
        // two bands it counts once in each.
        std::array<QSet<MeterNumber>, kBands> meters;
        const OrgCode::Condition c = OrgCode::startsWith(Readings::meter.sql(), r.code.text());
        for (const Meter& m : Sql::read<Meter>(db, kPreferential.arg(c.sql), c.binds)) {
            const Decimal use = m[Readings::consumption];
            const auto b = band(use);
            // A negative consumption leaves out the whole reading, its charge and its meter
            // included.
            if (!b) continue;
            meters[*b].insert(m[Readings::meter]);
            r.energy[*b] = r.energy[*b].value_or(Decimal()) + use;
            r.charge[*b] = r.charge[*b].value_or(Decimal()) + m[Readings::energyCharge];
        }
        for (int b = 0; b < kBands; ++b) {
            r.meters += meters[b].size();
            r.totalEnergy += r.energy[b].value_or(Decimal());
            r.totalCharge += r.charge[b].value_or(Decimal());
            // Only positive district sums reach the total row: band charges of 10 and -3 in two
            // districts give 10 there, while the -3 still lowers its own district's total.
            if (r.energy[b] && *r.energy[b] > Decimal()) *total.energy[b] += *r.energy[b];
            if (r.charge[b] && *r.charge[b] > Decimal()) *total.charge[b] += *r.charge[b];
        }
        total.meters += r.meters;
        out << r;
        if (progress) progress(++done, int(districts.size()));
    }
    // Taken from the total row's own bands, so that row adds up across even where district sums
    // were left out.
    for (int b = 0; b < kBands; ++b) {
        total.totalEnergy += *total.energy[b];
        total.totalCharge += *total.charge[b];
    }
    out << total;
    return out;
}

const Sheet::Map<DistrictBands>& DistrictBands::sheet()
{
    static const Sheet::Map<DistrictBands> map = [] {
        QList<Sheet::Cell<DistrictBands>> cells{{"Item1", [](const DistrictBands& d) { return d.code.caption(); }},
                                                {"Item2", &DistrictBands::name},
                                                {"Item3", [](const DistrictBands& d) { return QString::number(d.meters); }}};
        // Each band's energy and charge, in column order.
        const std::array<std::pair<const char*, const char*>, kBands> bandCells{
            {{"Item4", "Item5"}, {"Item6", "Item7"}, {"Item8", "Item9"}, {"Item10", "Item11"}, {"Item12", "Item13"}}};
        for (int b = 0; b < kBands; ++b) {
            // The band is captured by value, since the cell is called long after the loop has
            // ended.
            cells << Sheet::Cell<DistrictBands>{bandCells[b].first, [b](const DistrictBands& d) {
                                                    return d.energy[b] ? NumberText::general(*d.energy[b]) : QString();
                                                }};
            cells << Sheet::Cell<DistrictBands>{bandCells[b].second, [b](const DistrictBands& d) {
                                                    return d.charge[b] ? NumberText::general(*d.charge[b]) : QString();
                                                }};
        }
        cells << Sheet::Cell<DistrictBands>{"Item14", Sheet::as(&DistrictBands::totalEnergy, NumberText::general)}
              << Sheet::Cell<DistrictBands>{"Item15", Sheet::as(&DistrictBands::totalCharge, NumberText::general)};
        return Sheet::Map<DistrictBands>(cells);
    }();
    return map;
}

}
