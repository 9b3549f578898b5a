#include "CustomerFields.h"
#include "CustomerLogic.h"
#include "Decimal.h"
#include "FieldBinder.h"
#include "InputFilters.h"
#include "Recordset.h"
#include <QComboBox>
#include <QLineEdit>

namespace {
const QString kPowerFactor = QStringLiteral("力率标准");
bool hasCurrent(const Recordset* rs) { return rs->position() >= 0 && rs->position() < rs->recordCount(); }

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
} // namespace

void bindCustomerFields(FieldBinder* binder, Recordset* customer, const CustomerBoxes& b)
{
    const QList<std::pair<QComboBox*, QStringList>> fixed{
        {b.voltage, Customer::kVoltages},          {b.powerFactor, Customer::kPowerFactorStandards},
        {b.charging, Customer::kChargingMethods},  {b.metering, Customer::kMeteringMethods},
        {b.lossSharing, Customer::kLossSharing},   {b.levy, Customer::kLevyStates}};
    for (const auto& [list, items] : fixed) {
        list->clear();
        list->addItems(items);
    }
    b.number->setReadOnly(true);
    b.prepaid->setReadOnly(true);
    NumericKeyFilter(b.capacity);
    NumericKeyFilter(b.lossShare);

    const QList<std::pair<QLineEdit*, QString>> texts{
        {b.route, QStringLiteral("抄表序号")},   {b.number, Customer::kNumber},
        {b.name, Customer::kName},               {b.legal, QStringLiteral("法人代表")},
        {b.address, QStringLiteral("联系地址")}, {b.phone, QStringLiteral("联系电话")},
        {b.bank, QStringLiteral("开户银行")},    {b.account, QStringLiteral("银行账号")},
        {b.taxNo, QStringLiteral("税号")},       {b.capacity, QStringLiteral("用户容量")},
        {b.lossShare, QStringLiteral("变损比例")}, {b.readingDay, QStringLiteral("抄表日期")}};
    for (const auto& [box, column] : texts) binder->bind(box, column);
    binder->bind(b.prepaid, QStringLiteral("预交费余额"), QStringLiteral("0.00"));

    const QString district = QStringLiteral("台区编号");
    if (auto* list = qobject_cast<DataCombo*>(b.district)) binder->bind(list, district);
    else binder->bind(qobject_cast<QLineEdit*>(b.district), district);

    const QList<std::pair<DataCombo*, QString>> keyed{{b.area, QStringLiteral("自编号")},
                                                      {b.industry, QStringLiteral("行业类型")},
                                                      {b.nature, QStringLiteral("用户性质")},
                                                      {b.districtMeter, QStringLiteral("台区电表编号")}};
    for (const auto& [list, column] : keyed) binder->bind(list, column);

    const QList<std::pair<QComboBox*, QString>> chosen{{b.voltage, QStringLiteral("供电电压")},
                                                       {b.charging, QStringLiteral("计费方式")},
                                                       {b.metering, QStringLiteral("计量方式")},
                                                       {b.lossSharing, QStringLiteral("变损分摊")},
                                                       {b.levy, QStringLiteral("开征方式")}};
    for (const auto& [list, column] : chosen) binder->bind(list, column);
    bindPowerFactor(customer, b.powerFactor);
}

