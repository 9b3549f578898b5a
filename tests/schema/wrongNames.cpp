// Built by the tests, once as it stands and once with each of the mistakes
// below: every mistake must fail the build.
#include "StatisticsTables.h"
#include "Statements.h"

using namespace schema;

#if defined(MISSPELT_COLUMN)
const QString& statement() { return Sql::text<"select {DistrictLosses.suplied} from {DistrictLosses}", DistrictLosses>; }
#elif defined(TABLE_NOT_NAMED)
const QString& statement() { return Sql::text<"select {DistrictSales.energy} from {DistrictSales}", DistrictLosses>; }
#elif defined(COLUMN_NOT_IN_ROW)
Decimal supplied(const Sql::Row<DistrictLosses::supplied>& r) { return r[DistrictLosses::sold]; }
#elif defined(VALUE_OF_ANOTHER_TYPE)
QVariant period() { return Sql::bind(DistrictLosses::period, QStringLiteral("200301")); }
#else
const QString& statement() { return Sql::text<"select {DistrictLosses.supplied} from {DistrictLosses}", DistrictLosses>; }
Decimal supplied(const Sql::Row<DistrictLosses::supplied>& r) { return r[DistrictLosses::supplied]; }
QVariant period() { return Sql::bind(DistrictLosses::period, Period(2003, 1)); }
#endif
