/*
 * Reads the entries of three report pickers from the database. Each function runs one select
 * ordered by the table's code and turns every row into a caption and a key; an empty table gives
 * an empty list.
 */
#include "ReportChoices.h"
#include "NetworkTables.h"
#include "Statements.h"
#include "StatisticsTables.h"

namespace ReportChoices {

QList<Choice> businessOffices(QSqlDatabase db)
{
    using schema::BusinessOffices;
    using Office = Sql::Row<BusinessOffices::name, BusinessOffices::code>;
    QList<Choice> out;
    // Both texts are trimmed, so padding in the columns reaches neither the picker nor the key.
    for (const Office& o : Sql::read<Office>(
             db, Sql::text<"select {columns} from {BusinessOffices} order by {BusinessOffices.code}", BusinessOffices, Office>))
        out << Choice{o[BusinessOffices::name].trimmed(), o[BusinessOffices::code].trimmed()};
    return out;
}

QList<Choice> districts(QSqlDatabase db)
{
    using schema::Districts;
    using District = Sql::Row<Districts::name, Districts::code>;
    QList<Choice> out;
    for (const District& d :
         Sql::read<District>(db, Sql::text<"select {columns} from {Districts} order by {Districts.code}", Districts, District>))
        out << Choice{d[Districts::name].trimmed(), d[Districts::code].text()};
    return out;
}

QList<Choice> voltageLevels(QSqlDatabase db)
{
    using schema::VoltageLevels;
    using Level = Sql::Row<VoltageLevels::level>;
    QList<Choice> out;
    // Sorted by the code although only the level is selected; its trimmed text serves as caption
    // and key alike.
    for (const Level& l : Sql::read<Level>(
             db, Sql::text<"select {columns} from {VoltageLevels} order by {VoltageLevels.code}", VoltageLevels, Level>))
        out << Choice{l[VoltageLevels::level].trimmed(), l[VoltageLevels::level].trimmed()};
    return out;
}

}
