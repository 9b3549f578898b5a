#include "LossTables.h"
#include "Decimal.h"

namespace Dictionaries {

namespace {
const QString kLossColumns = QStringLiteral(
    "SELECT zd_bsb.编号 as 编号, 电量范围, 变压器型号, 容量, zd_bsb.有功变损, zd_bsb.无功变损 FROM zd_bsb");

const QString kLossTable = QStringLiteral("zd_bsb");
}

DictionaryQuery lossTableQuery() { return {kLossColumns + QStringLiteral(" order by 编号"), {}, kLossTable}; }

std::optional<DictionaryQuery> lossTableFilter(const QString& model, const QString& capacity)
{
    if (model.isEmpty() && capacity.isEmpty()) return std::nullopt;
    QStringList where;
    QVariantList binds;
    if (!model.isEmpty()) {
        where << QStringLiteral("变压器型号 = ?");
        binds << model;
    }
    if (!capacity.isEmpty()) {
        if (auto c = Decimal::parse(capacity)) {
            where << QStringLiteral("容量 = ?");
            binds << c->toVariant();
        } else {
            where << QStringLiteral("1=0"); // a capacity that is not a number matches no row
        }
    }
    return DictionaryQuery{kLossColumns + QStringLiteral(" where ") + where.join(QStringLiteral(" and ")), binds,
                           kLossTable};
}

}
