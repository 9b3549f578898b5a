// Built by the tests, once as it stands and once with each of the mistakes
// below: every mistake in a fixture row must fail the build.
#include "CoreTestSupport.h"
#include "CycleTables.h"
#include "RecordsTables.h"

using namespace schema;

void fixture()
{
#if defined(MISSPELT_COLUMN)
    insertRow<Meters>({{Meters::numbr, "01001000101"}});
#elif defined(COLUMN_OF_ANOTHER_TABLE)
    insertRow<Meters>({{Meters::number, "01001000101"}, {Customers::name, "张三"}});
#elif defined(VALUE_OF_ANOTHER_TYPE)
    insertRow<Readings>({{Readings::meter, "01001000101"}, {Readings::period, 202403}});
#elif defined(FLOATING_POINT_VALUE)
    insertRow<Meters>({{Meters::number, "01001000101"}, {Meters::multiplier, 0.5}});
#else
    insertRow<Meters>({{Meters::number, "01001000101"}, {Meters::multiplier, 20}, {Meters::start, "0.5"},
                       {Meters::model, "DD862"}, {Meters::parent, std::nullopt}});
    insertRow<Readings>({{Readings::meter, MeterNumber::fromStored(u"01001000101")}, {Readings::period, Period(2024, 3)}});
#endif
}
