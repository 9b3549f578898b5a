#pragma once
// Which price column a bill row reads. The columns of the tariffs and of the
// power-factor table are chosen at run time from the customer's data, among
// the handles the tables declare (schema::Tariffs, schema::PowerFactorRates):
// a column is read by its handle, and no name is ever put together from the
// input.
#include "Columns.h"
#include "Decimal.h"
#include <QString>
#include <QStringList>

namespace TariffColumns {

using Column = const Schema::ColumnOf<Decimal>*;

// The supply voltages a customer can have, as the price columns spell them.
const QStringList& voltages();

// The tariff column of a bill row: by the customer's supply voltage 供电电压
// ("1KV", "10KV", "35KV", "110KV"), levy state 开征方式 ("未开征" gives the
// plain column, anything else the 开征 one) and time-of-use slot 峰平谷
// ("峰" 高峰, "谷" 低谷 whatever the levy; "" and "平" by levy).
// Nothing (null) for an unknown voltage or slot.
Column priceColumn(const QString& voltage, const QString& levy, const QString& slot);

// The high-lift pumping column of the tariff "36" row for a head in metres:
// 50–100, 101–200, 201–300, 301 and more. Nothing below 50 m or between
// two bands (100 < h < 101 ...): such a meter keeps its ordinary price.
Column pumpingHeadColumn(const Decimal& head);

// The power-factor table's column of a standard 0.80, 0.85 or 0.90
// (标准80, 标准85, 标准90); nothing for any other value (0.00: no adjustment).
Column powerFactorColumn(const Decimal& standard);

}
