#pragma once
// What the archive tests share: a reading row of the current period, and a
// picture of whole tables to show that nothing changed.
#include "CoreTestSupport.h"
#include "Sql.h"
#include <QStringList>

// One reading row of the current period.
inline void readingRow(const QString& meter, int state, int paid = 0, const QString& slot = QStringLiteral(""))
{
    insertRow(QStringLiteral("yh_dbdf"), {"电表编号", "峰平谷", "抄算标志", "记账标志"}, {meter, slot, state, paid});
}

// A district that customers are made in or moved into (once).
inline void district(const QString& code)
{
    Sql::exec(QStringLiteral("insert into zd_tq_byq (变压器编号) select ? where not exists "
                             "(select 1 from zd_tq_byq where 变压器编号 = ?)"),
              {code, code});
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
