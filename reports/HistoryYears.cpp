/*
 * Looks up yearly history tables, either for one year or for the run from the office's first year
 * to its current one, leaving out years without a table.
 */
#include "HistoryYears.h"
#include "Sql.h"
#include <QSqlQuery>

namespace HistoryYears {

QString tableOfYear(QSqlDatabase db, History::Kind kind, int year)
{
    if (year < 1 || year > 9999) return {};
    // The lookup takes a period, so the year's first month stands for it: 2024 becomes 202401.
    return History::tableForReading(db, kind, QStringLiteral("%1").arg(year, 4, 10, QLatin1Char(u'0')) + QStringLiteral("01"));
}

QStringList existingTables(QSqlDatabase db, History::Kind kind)
{
    QSqlQuery q = Sql::run(db, QStringLiteral("select 启用日期, 营业期 from zd_gds order by 供电所编号"));
    // Without an office row first stays above last, and the list is empty.
    int first = 1900, last = 0;
    if (q.next()) {
        if (const int y = q.value(0).toString().trimmed().left(4).toInt(); y > 0) first = y;
        last = q.value(1).toString().trimmed().left(4).toInt();
    }
    Sql::close(q);
    QStringList out;
    for (int y = first; y <= last; ++y)
        if (const QString t = tableOfYear(db, kind, y); !t.isEmpty()) out << t;
    return out;
}

}
