/*
 * Supplies the transformer districts in code order: query() holds the single statement, and all()
 * runs it and trims the names but not the codes.
 */
#include "DistrictList.h"
#include "NetworkTables.h"
#include "Statements.h"

namespace DistrictList {

using schema::Districts;

const QString& query()
{
    return Sql::text<"select {Districts.code}, {Districts.name} from {Districts} order by {Districts.code}", Districts>;
}

QList<District> all(QSqlDatabase db)
{
    using Named = Sql::Row<Districts::code, Districts::name>;
    QList<District> out;
    for (const Named& d : Sql::read<Named>(db, query())) out << District{d[Districts::code], d[Districts::name].trimmed()};
    return out;
}

}
