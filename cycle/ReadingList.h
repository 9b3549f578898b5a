#pragma once
// The reading rows the typing window lists (yh_dbdf rows open for entry),
// kept column by column: tens of thousands of rows take a fraction of the
// memory (and of the time to read) of a list of QVariant rows.
#include "Columns.h"
#include "Decimal.h"
#include "Keys.h"
#include "OrgCode.h"
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

class QSqlQuery;

namespace Cycle {

class ReadingColumns {
public:
    int rows() const { return m_rows; }
    // The position of a column among those read; -1 when it was not read.
    int column(const Schema::ColumnInfo& c) const { return m_names.value(c.name(), -1); }
    // A text column's value; a null is a null QString, an empty text is not.
    QString text(int row, int col) const { return m_texts.at(col).at(row); }
    // A Decimal column's value, nothing for a null.
    std::optional<Decimal> number(int row, int col) const;

    // Every row of the statement, its Decimal columns (by type) as stored
    // millionths. Throws DbError.
    static ReadingColumns read(QSqlDatabase db, const QString& statement, const QVariantList& binds);

private:
    static ReadingColumns fromQuery(QSqlQuery& q, const QList<bool>& decimal);
    int m_rows = 0;
    QHash<QString, int> m_names;
    QList<QStringList> m_texts;     // per column; empty for a Decimal column
    QList<QList<qint64>> m_numbers; // per column; empty for a text column
};

// The rows open for entry (not yet charged, not audited) among `which`: a
// route in meter order, a district or the whole office in the order the
// reader walks it. Each row holds the reading row's meter, segment, name,
// tariff, figures and its three flags (抄算标志, 审核标志, 记账标志; empty
// reads 0).
ReadingColumns readingList(QSqlDatabase db, const OrgCode::Condition& which, bool byRoute);
// One row of a meter segment, the same columns; no row when it is gone.
ReadingColumns readingListRow(QSqlDatabase db, const MeterSegment& row);

// The meters to read among `which` and those with a row still unread.
struct ReadingCounts {
    qint64 toRead = 0;
    qint64 unread = 0;
};
ReadingCounts readingCounts(QSqlDatabase db, const OrgCode::Condition& which);

}
