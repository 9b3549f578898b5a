/*
 * Finds the next code in a numbered register and settles at save time whether a code offered
 * earlier can still be used. next() takes the highest code under a prefix, adds one to its number
 * part and pads it. claim() calls next() only when the proposed code is taken, and it belongs
 * inside the save's transaction.
 */
#include "Numbering.h"
#include "Sql.h"
#include "Dialect.h"
#include "OrgCode.h"

namespace Numbering {

RangeFull::RangeFull() : DbError(kRangeFullMessage) {}

QString next(QSqlDatabase db, const QString& table, const QString& column, const QString& prefix, int width)
{
    QString where;
    QVariantList binds;
    if (!prefix.isEmpty()) {
        const OrgCode::Condition under = OrgCode::startsWith(Sql::quoted(column), prefix);
        where = QStringLiteral(" where %1").arg(under.sql);
        binds << under.binds;
    }
    // Names cannot be bound as parameters, so table and column go into the text, while the prefix
    // values stay bound.
    const QString sql = QStringLiteral("select max(%1) from %2%3").arg(Sql::quoted(column), table, where);
    const QString highest = GetScalar(db, sql, binds).toString();
    // The number part reads like Val(): its leading digits, 0 when none.
    const QString tail = highest == QLatin1String("0") && prefix.isEmpty() ? QString() : OrgCode::ownDigits(highest, int(prefix.size()));
    // With prefix "01" and width 3, highest "01012" leaves "012", read as 12, and gives "01013".
    // An empty text leaves n at 0, so numbering starts at "01001". After "01999" the number 1000
    // needs four digits and RangeFull is thrown.
    qlonglong n = 0;
    for (QChar c : tail) {
        if (!c.isDigit()) break;
        n = n * 10 + c.digitValue();
    }
    ++n;
    const QString digits = QString::number(n).rightJustified(width, u'0');
    if (digits.size() > width) throw RangeFull();
    return prefix + digits;
}

QString claim(QSqlDatabase db, const QString& table, const QString& column, const QString& prefix, int width,
              const QString& proposed)
{
    // The lock must come before the look-up, otherwise two saves could both find the proposed code
    // free.
    Dialect::lockForNumbering(db, table);
    const bool taken = Sql::exists(db, QStringLiteral("select 1 from %1 where %2=?").arg(table, Sql::quoted(column)),
                                   {proposed});
    return taken ? next(db, table, column, prefix, width) : proposed;
}

}
