// Customers and meters. Only the columns other subsystems already rely on are
// defined so far; the customer windows complete them.
#include "Parts.h"

using Schema::Table;
using T = Schema::Type;

Schema::Part schema::recordsTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("records");
    Table yh{"yh_jbxx_yh", {{"用户编号", T::Text, {}, true}, {"用户名称", T::Text}, {"自编号", T::Text}}, {"用户编号"}};
    yh.indexes = {{"ix_yh_jbxx_yh_area", {"自编号"}}}; // customers of an area
    p.tables << yh;
    return p;
}
