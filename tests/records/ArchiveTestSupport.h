#pragma once
// What the archive tests share: the current period's reading rows and bill
// lines as far as the tests use them (meter number, time-of-use slot and the
// flags; the monthly cycle's own definitions are used where the program has
// them), and a picture of whole tables to show that nothing changed.
#include "AllSchemas.h"
#include "CoreTestSupport.h"
#include "Schema.h"
#include "Sql.h"
#include <QStringList>

inline void ensureCurrentPeriodTables()
{
    using T = Schema::Type;
    schema::registerAll();
    Schema::Part p;
    p.owner = QStringLiteral("tests");
    if (!Schema::find(QStringLiteral("yh_dbdf")))
        p.tables << Schema::Table{"yh_dbdf",
                                  {{"电表编号", T::Text}, {"峰平谷", T::Text}, {"抄算标志", T::Integer, 0},
                                   {"审核标志", T::Integer, 0}, {"记账标志", T::Integer, 0}},
                                  {}};
    if (!Schema::find(QStringLiteral("yh_dbfp")))
        p.tables << Schema::Table{"yh_dbfp",
                                  {{"电表编号", T::Text}, {"峰平谷", T::Text}, {"抄算标志", T::Integer, 0},
                                   {"记账标志", T::Integer, 0}},
                                  {}};
    if (!p.tables.isEmpty()) Schema::add(p);
}

// One reading row of the current period.
inline void readingRow(const QString& meter, int state, int paid = 0, const QString& slot = {})
{
    insertRow(QStringLiteral("yh_dbdf"), {"电表编号", "峰平谷", "抄算标志", "记账标志"}, {meter, slot, state, paid});
}

// Every row of the tables, in a fixed order, as text.
inline QStringList tableRows(const QStringList& tables)
{
    QStringList out;
    for (const QString& t : tables) {
        QStringList rows;
        for (const QVariantList& r : Sql::rows(Sql::db(), QStringLiteral("select * from ") + t)) {
            QStringList cells;
            for (const QVariant& v : r) cells << v.toString();
            rows << t + u':' + cells.join(u'|');
        }
        rows.sort();
        out << rows;
    }
    return out;
}
