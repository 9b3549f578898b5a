/*
 * Builds the select statements that fill the dictionary windows, and names the key columns those
 * windows work with. Each query carries its statement, its binds and the table it reads. The
 * column lists come from the schema types, so a column added to a type reaches its query without a
 * change here. The tariffs differ from the other dictionaries in being split by the first digit of
 * their number.
 */
#include "DictionaryRows.h"
#include "NetworkTables.h"
#include "OrgCode.h"
#include "Statements.h"
#include "WholeRows.h"

namespace Dictionaries {

namespace {
using namespace schema;

// Every column of T, in table order, by the whole statement given.
template <class T> DictionaryQuery whole(const QString& statement) { return {statement, {}, T::table()}; }
}

DictionaryQuery numberedRows(Numbered dictionary)
{
    // The sort column is the table's own key: some dictionaries call it number, others code, so a
    // new case must pick the right one.
    switch (dictionary) {
    case Numbered::Surcharges:
        return whole<Surcharges>(Sql::text<"select {columns} from {Surcharges} order by {Surcharges.number}",
                                           Surcharges, Sql::Whole<Surcharges>>);
    case Numbered::PricingModes:
        return whole<PricingModes>(Sql::text<"select {columns} from {PricingModes} order by {PricingModes.number}",
                                             PricingModes, Sql::Whole<PricingModes>>);
    case Numbered::MeterModels:
        return whole<MeterModels>(Sql::text<"select {columns} from {MeterModels} order by {MeterModels.code}",
                                            MeterModels, Sql::Whole<MeterModels>>);
    case Numbered::MeterKinds:
        return whole<MeterKinds>(Sql::text<"select {columns} from {MeterKinds} order by {MeterKinds.code}", MeterKinds,
                                           Sql::Whole<MeterKinds>>);
    case Numbered::TransformerModels:
        return whole<TransformerModels>(
            Sql::text<"select {columns} from {TransformerModels} order by {TransformerModels.code}", TransformerModels,
                      Sql::Whole<TransformerModels>>);
    case Numbered::TransformerKinds:
        return whole<TransformerKinds>(
            Sql::text<"select {columns} from {TransformerKinds} order by {TransformerKinds.code}", TransformerKinds,
                      Sql::Whole<TransformerKinds>>);
    case Numbered::PowerFactors:
        return whole<PowerFactorRates>(
            Sql::text<"select {columns} from {PowerFactorRates} order by {PowerFactorRates.number}", PowerFactorRates,
                      Sql::Whole<PowerFactorRates>>);
    }
    // Reached only by a value that is none of the enumerators; the query is then empty and names
    // no table.
    return {};
}

DictionaryQuery tariffRows(TariffRows which)
{
    // Composite tariffs are the numbers beginning with 3.
    const OrgCode::Condition composite = OrgCode::startsWith(Tariffs::number.sql(), QStringLiteral("3"));
    switch (which) {
    case TariffRows::InOrder:
        return whole<Tariffs>(
            Sql::text<"select {columns} from {Tariffs} order by {Tariffs.number}", Tariffs, Sql::Whole<Tariffs>>);
    case TariffRows::Composite:
        // The condition is put at %1 at run time, so its binds have to go along with the
        // statement.
        return {Sql::text<"select {columns} from {Tariffs} where %1 order by {Tariffs.number}", Tariffs, Sql::Whole<Tariffs>>.arg(composite.sql),
                composite.binds, Tariffs::table()};
    case TariffRows::Catalogue:
        // The same condition negated, with the same binds: number 31 is listed under Composite, 21
        // here.
        return {Sql::text<"select {columns} from {Tariffs} where not %1 order by {Tariffs.number}", Tariffs, Sql::Whole<Tariffs>>.arg(composite.sql),
                composite.binds, Tariffs::table()};
    case TariffRows::All:
        // No sort order is asked for, so the rows come as the database returns them.
        return whole<Tariffs>(Sql::text<"select {columns} from {Tariffs}", Tariffs, Sql::Whole<Tariffs>>);
    }
    return {};
}

// The bare column name, as needed to look a field up in a record set; the condition in tariffRows
// uses the form meant for SQL text instead.
QString tariffKey() { return Tariffs::number.name(); }

DictionaryQuery fixedLossRows()
{
    return whole<FixedLosses>(Sql::text<"select {columns} from {FixedLosses}", FixedLosses, Sql::Whole<FixedLosses>>);
}

QString fixedLossKey() { return FixedLosses::ratedCapacity.name(); }

QString lossTableKey() { return TransformerLosses::number.name(); }

}
