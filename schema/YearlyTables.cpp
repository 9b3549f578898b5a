#include "YearlyTables.h"
#include "BillingTables.h"
#include "CycleTables.h"
#include <QRegularExpression>

namespace schema {

std::optional<Schema::Table> yearlyTable(const QString& name)
{
    static const QRegularExpression yearly(QStringLiteral("^(dbdf|dbfp)[0-9]{4}$"));
    if (!yearly.match(name).hasMatch()) return std::nullopt;
    const bool readings = name.startsWith(QLatin1String("dbdf"));
        const Schema::Table* month = Schema::find(readings ? Readings::table() : BillLines::table());
    if (!month) return std::nullopt;
    Schema::Table h = *month;
    h.name = name;
    h.fillPercent = 0; // a closed month's rows are written once
    h.rows.clear();
    h.rowColumns.clear();
    for (Schema::Column& c : h.columns) c.notNull = c.notNull && c.name != Readings::period.name();
    // A closed period keeps one row per meter and segment, or, for the bill
    // lines, any number; the readers look them up by meter and period, and
    // no invoice number is issued twice (the counter looks here too).
    h.key = readings ? QStringList{Readings::period.name(), Readings::meter.name(), Readings::segment.name()} : QStringList{};
    h.indexes = {{QStringLiteral("ix_%1_meter").arg(name), {Readings::meter.name(), Readings::period.name()}}};
    if (!readings) h.indexes << Schema::Index{QStringLiteral("ix_%1_invoice").arg(name), {BillLines::invoice.name()}};
    return h;
}

} // namespace schema
