#include "CustomerFields.h"
#include "CustomerLogic.h"
#include "Decimal.h"
#include "FieldBinder.h"
#include "InputFilters.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include <QComboBox>
#include <QLineEdit>

using schema::Customers;

namespace {
const QString kPowerFactor = Customers::powerFactorStandard.name();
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

    const QList<std::pair<QLineEdit*, const Schema::ColumnInfo*>> texts{
        {b.route, &Customers::route},       {b.number, &Customers::number},
        {b.name, &Customers::name},         {b.legal, &Customers::legalPerson},
        {b.address, &Customers::address},   {b.phone, &Customers::phone},
        {b.bank, &Customers::bank},         {b.account, &Customers::account},
        {b.taxNo, &Customers::taxNumber},   {b.capacity, &Customers::capacity},
        {b.lossShare, &Customers::lossShare}, {b.readingDay, &Customers::readOn}};
    for (const auto& [box, column] : texts) binder->bind(box, column->name());
    binder->bind(b.prepaid, Customers::prepaid.name(), QStringLiteral("0.00"));

    const QString district = Customers::district.name();
    if (auto* list = qobject_cast<DataCombo*>(b.district)) binder->bind(list, district);
    else binder->bind(qobject_cast<QLineEdit*>(b.district), district);

    const QList<std::pair<DataCombo*, const Schema::ColumnInfo*>> keyed{{b.area, &Customers::area},
                                                                        {b.industry, &Customers::industry},
                                                                        {b.nature, &Customers::kind},
                                                                        {b.districtMeter, &Customers::districtMeter}};
    for (const auto& [list, column] : keyed) binder->bind(list, column->name());

    const QList<std::pair<QComboBox*, const Schema::ColumnInfo*>> chosen{{b.voltage, &Customers::voltage},
                                                                         {b.charging, &Customers::charging},
                                                                         {b.metering, &Customers::metering},
                                                                         {b.lossSharing, &Customers::lossSharing},
                                                                         {b.levy, &Customers::levy}};
    for (const auto& [list, column] : chosen) binder->bind(list, column->name());
    bindPowerFactor(customer, b.powerFactor);
}

