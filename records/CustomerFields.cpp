#include "CustomerFields.h"
#include "Decimal.h"
#include "Recordset.h"
#include <QComboBox>

namespace {
const QString kPowerFactor = QStringLiteral("力率标准");
bool hasCurrent(const Recordset* rs) { return rs->position() >= 0 && rs->position() < rs->recordCount(); }
} // namespace

void bindPowerFactor(Recordset* customer, QComboBox* list)
{
    auto show = [customer, list] {
        int found = -1;
        if (hasCurrent(customer) && !customer->value(kPowerFactor).isNull()) {
            const Decimal v = Decimal::fromVariant(customer->value(kPowerFactor));
            for (int i = 0; i < list->count(); ++i)
                if (Decimal::parse(list->itemText(i)) == v) found = i;
        }
        list->setCurrentIndex(found);
    };
    QObject::connect(customer, &Recordset::reset, list, show);
    QObject::connect(customer, &Recordset::currentChanged, list, show);
    QObject::connect(list, &QComboBox::textActivated, customer, [customer](const QString& t) {
        if (hasCurrent(customer)) customer->setValue(kPowerFactor, t);
    });
}
