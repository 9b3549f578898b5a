// Customers and meters, their archives, split items, dictionaries and
// service applications.
#include "RecordsTables.h"
#include "Parts.h"

namespace schema {
// 居民生活 stands first although its code is 85; sorting by code would move it to the end.
QList<QVariantList> IndustryKinds::rows()
{
    return {{"85", "居民生活"}, {"01", "农、林、牧、渔业"}, {"02", "工业"}, {"03", "建筑业"},
            {"04", "交通运输、仓储和邮政业"}, {"05", "批发和零售业"}, {"06", "住宿和餐饮业"}, {"07", "公共服务"}};
}
// These codes have one digit, not two as the industry codes do, and are texts: "0" is a real kind,
// not an empty value.
QList<QVariantList> CustomerKinds::rows() { return {{"0", "普通用户"}, {"1", "重要用户"}, {"2", "临时用户"}}; }
}

Schema::Part schema::recordsTables()
{
    using Schema::tableOf;
    Schema::Part p;
    p.owner = QStringLiteral("records");
    // A table missing from this list is not part of the records tables, even if its struct is
    // declared.
    p.tables << tableOf<Customers>() << tableOf<ClosedCustomers>() << tableOf<RetiredNumbers>() << tableOf<Meters>()
             << tableOf<RemovedMeters>() << tableOf<SplitItems>() << tableOf<QuantityItems>() << tableOf<IndustryKinds>()
             << tableOf<CustomerKinds>() << tableOf<Applications>();
    return p;
}
