#include "DictionaryRows.h"
#include "NetworkTables.h"
#include "OrgCode.h"
#include "Statements.h"
#include "WholeRows.h"

namespace Dictionaries {

namespace {
using namespace schema;

template <class T> DictionaryQuery inOrder(const QString& order) { return {selectWhole<T>() + order, {}, T::table()}; }
}

DictionaryQuery numberedRows(Numbered dictionary)
{
    switch (dictionary) {
    case Numbered::Surcharges: return inOrder<Surcharges>(Sql::text<" order by {Surcharges.number}", Surcharges>);
    case Numbered::PricingModes: return inOrder<PricingModes>(Sql::text<" order by {PricingModes.number}", PricingModes>);
    case Numbered::MeterModels: return inOrder<MeterModels>(Sql::text<" order by {MeterModels.code}", MeterModels>);
    case Numbered::MeterKinds: return inOrder<MeterKinds>(Sql::text<" order by {MeterKinds.code}", MeterKinds>);
    case Numbered::TransformerModels:
        return inOrder<TransformerModels>(Sql::text<" order by {TransformerModels.code}", TransformerModels>);
    case Numbered::TransformerKinds:
        return inOrder<TransformerKinds>(Sql::text<" order by {TransformerKinds.code}", TransformerKinds>);
    case Numbered::PowerFactors:
        return inOrder<PowerFactorRates>(Sql::text<" order by {PowerFactorRates.number}", PowerFactorRates>);
    }
    return {};
}

DictionaryQuery tariffRows(TariffRows which)
{
    // Composite tariffs are the numbers beginning with 3.
    const OrgCode::Condition composite = OrgCode::startsWith(Tariffs::number.sql(), QStringLiteral("3"));
    switch (which) {
    case TariffRows::InOrder: return inOrder<Tariffs>(Sql::text<" order by {Tariffs.number}", Tariffs>);
    case TariffRows::Composite:
        return {selectWhole<Tariffs>() + Sql::text<" where %1 order by {Tariffs.number}", Tariffs>.arg(composite.sql),
                composite.binds, Tariffs::table()};
    case TariffRows::Catalogue:
        return {selectWhole<Tariffs>() + Sql::text<" where not %1 order by {Tariffs.number}", Tariffs>.arg(composite.sql),
                composite.binds, Tariffs::table()};
    case TariffRows::All: return inOrder<Tariffs>({});
    }
    return {};
}

QString tariffKey() { return Tariffs::number.name(); }

DictionaryQuery fixedLossRows() { return inOrder<FixedLosses>({}); }

QString fixedLossKey() { return FixedLosses::ratedCapacity.name(); }

QString lossTableKey() { return TransformerLosses::number.name(); }

}
