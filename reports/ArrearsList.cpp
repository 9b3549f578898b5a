/*
 * Lists the meter rows that owe money and maps them to sheet cells. districtRows and routeRows
 * turn away an unusable argument, then give rowsWhere a condition with its binds; rowsWhere puts
 * it into the shared query and works out each row's amounts, which Owed::sheet later formats.
 */
#include "ArrearsList.h"
#include "CycleTables.h"
#include "NumberText.h"
#include "OrgCode.h"
#include "Statements.h"
#include <QRegularExpression>

namespace ArrearsList {

namespace {

using schema::Readings;
using Row = Sql::Row<Readings::meter, Readings::customerName, Readings::address, Readings::segment, Readings::charges,
                     Readings::arrears, Readings::paid>;

// %1: which rows (a condition with its binds).
const QString& kOwing()
{
    // The brackets matter: "and" binds tighter than "or", so without them a row with arrears would
    // be listed whatever its district or route.
    return Sql::text<"select {columns} from {Readings} where %1 and ({Readings.state} = 2 or {Readings.arrears} > 0) "
                     "order by {Readings.meter}, {Readings.segment}",
                     Readings, Row>;
}

QList<Owed> rowsWhere(QSqlDatabase db, const QString& condition, const QVariantList& binds)
{
    QList<Owed> out;
    for (const Row& r : Sql::read<Row>(db, kOwing().arg(condition), binds)) {
        // An amount nobody wrote counts as 0.
        const bool paid = r[Readings::paid] != 0;
        // With charges 80 and arrears 30, an unpaid row gives 80, 30 and 110; a paid one gives 0,
        // 30 and 30.
        const Decimal month = paid ? Decimal() : r[Readings::charges];
        out << Owed{r[Readings::meter], r[Readings::customerName], r[Readings::address], r[Readings::segment],
                    month,              r[Readings::arrears],      month + r[Readings::arrears]};
    }
    return out;
}

} // namespace

QStringList routes()
{
    // Padding to three digits turns 7 into "007", the form isRoute accepts.
    QStringList out;
    out.reserve(999);
    for (int i = 1; i <= 999; ++i) out << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    return out;
}

bool isRoute(const QString& route)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{3}$"));
    // "000" fits the pattern but lies below the first route, so it is excluded separately.
    return shape.match(route).hasMatch() && route != QLatin1String("000");
}

QList<Owed> districtRows(QSqlDatabase db, const DistrictCode& district)
{
    // An empty code is a prefix of every meter number, so it returns nothing before a condition is
    // built.
    if (district.isEmpty()) return {};
    const OrgCode::Condition c = OrgCode::startsWith(Readings::meter.sql(), district.text());
    return rowsWhere(db, c.sql, c.binds);
}

QList<Owed> routeRows(QSqlDatabase db, const QString& route)
{
    if (!isRoute(route)) return {};
    return rowsWhere(db, Readings::route.sql() + QStringLiteral(" = ?"), {route});
}

const Sheet::Map<Owed>& Owed::sheet()
{
    using NumberText::general;
    static const Sheet::Map<Owed> map{
        {"Item0", [](const Owed& o) { return o.meter.caption(); }},
        {"Item1", &Owed::customerName},
        {"Item2", &Owed::address},
        {"Item3", &Owed::segment},
        {"Item4", Sheet::as(&Owed::month, general)},
        {"Item5", Sheet::as(&Owed::carried, general)},
        {"Item6", Sheet::as(&Owed::total, general)},
    };
    return map;
}

}
