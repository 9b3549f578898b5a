#pragma once
// What the two card windows print: the customers of a district or one
// customer with their payment-card lines, and a meter card's customer,
// meters, heading and the meter's reading of the previous December.
#include "Decimal.h"
#include "Keys.h"
#include "Period.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace Cards {

// A district of the office, for the pickers (number order).
struct District {
    DistrictCode code;
    QString name; // blanks around dropped
};
QList<District> districts(QSqlDatabase db);

// A customer on a card (texts with the blanks around dropped).
struct Customer {
    CustomerNumber number;
    QString name;
    QString address;
    QString readingDay; // 抄表日期
};
// The customers of a district, or the one customer, or those of a name, in
// number order (none for an empty district or name).
QList<Customer> customersOf(QSqlDatabase db, const DistrictCode& district);
QList<Customer> customer(QSqlDatabase db, const CustomerNumber& number);
QList<Customer> customersNamed(QSqlDatabase db, const QString& name);

// A meter card's heading: the customer's district's line name and its
// business office's name; a part missing from the reference tables is empty.
QString meterCardHeader(QSqlDatabase db, const CustomerNumber& customer);

// A meter of the customer as its card shows it (number order).
struct Meter {
    QString installed, maker, type, plate, serial, ct;
    MeterNumber number;
    Decimal start, ratio;
};
QList<Meter> meters(QSqlDatabase db, const CustomerNumber& customer);

// The meter's first row of December before the business period's year, in
// that year's history table; nothing when there is none.
struct December {
    Decimal reading, ratio;
    QString tariff;
};
std::optional<December> previousDecember(QSqlDatabase db, const MeterNumber& meter, const Period& business);

}
