#pragma once
// Numbering by highest existing code plus one: the rule every register of the
// office uses (offices "01", lines "01", districts office+"001", district
// meters district+"1", dictionary codes ...).
#include "Sql.h"
#include <QSqlDatabase>
#include <QString>

namespace Numbering {

// The code range is used up ("99", "999", "9" taken): no further code fits.
class RangeFull : public DbError {
public:
    RangeFull();
};

inline const QString kRangeFullMessage = QStringLiteral("编号已经用完，不能再增加！");

// prefix + (highest number after the prefix among the codes of `column` in
// `table` that begin with `prefix`) + 1, written with `width` digits.
// Throws RangeFull when the next number needs more digits.
QString next(QSqlDatabase db, const QString& table, const QString& column, const QString& prefix, int width);

// At a save, inside the save's transaction: serialise numbering on the table
// and give back `proposed` when no row holds it yet, else the next free code.
// Two workstations that were offered the same code so end with different
// codes instead of a refused save.
QString claim(QSqlDatabase db, const QString& table, const QString& column, const QString& prefix, int width,
              const QString& proposed);

}
