#pragma once
// The transformer districts the collection windows offer to choose from.
#include "Keys.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace DistrictList {

struct District {
    DistrictCode code; // 变压器编号
    QString name;      // 变压器名称, blanks around dropped
};
// Every district, by code.
QList<District> all(QSqlDatabase db);
// The same list as a statement, for a record set a picker is bound to: its
// fields are Districts::code and Districts::name.
const QString& query();

}
