#include "RecordNumbers.h"
#include "Numbering.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QSqlQuery>

namespace Records {

namespace {
// The leading digits of a text as a number; -1 when it has none or has
// anything behind them.
qlonglong sequenceOf(const QString& tail)
{
    if (tail.isEmpty()) return -1;
    qlonglong n = 0;
    for (QChar c : tail) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + c.digitValue();
    }
    return n;
}
} // namespace

qlonglong highestSequence(QSqlDatabase db, const QStringList& tables, const QString& column, const QString& prefix,
                          int digits)
{
    const QString col = Sql::quoted(column);
    const auto c = OrgCode::startsWith(col, prefix);
    qlonglong highest = 0;
    for (const QString& table : tables) {
        QSqlQuery q;
        if (digits > 0) {
            // Fixed width: the text maximum is the numeric maximum, and the
            // key's index answers it.
            QVariantList binds = c.binds;
            binds << prefix.size() + digits;
            q = Sql::run(db, QStringLiteral("select max(%1) from %2 where %3 and length(%1)=?").arg(col, table, c.sql),
                         binds);
        } else {
            q = Sql::run(db, QStringLiteral("select %1 from %2 where %3").arg(col, table, c.sql), c.binds);
        }
        while (q.next()) {
            if (q.value(0).isNull()) continue;
            highest = qMax(highest, sequenceOf(q.value(0).toString().trimmed().mid(prefix.size())));
        }
    }
    return highest;
}

QString nextCode(QSqlDatabase db, const QStringList& tables, const QString& column, const QString& prefix, int digits)
{
    // Numbers given up by a move count as used, whatever the register holds.
    const qlonglong used = digits > 0 ? highestSequence(db, {kUsedNumbers}, kUsedNumber, prefix, digits) : 0;
    const qlonglong n = qMax(highestSequence(db, tables, column, prefix, digits), used) + 1;
    const QString seq = QString::number(n).rightJustified(digits, u'0');
    if (seq.size() > digits) throw Numbering::RangeFull();
    return prefix + seq;
}

}

namespace Records {
void keepUsedNumber(QSqlDatabase db, const QString& number, const QString& becomes, const QString& day)
{
    const QString n = number.trimmed();
    if (n.isEmpty() || Sql::exists(db, QStringLiteral("select 1 from yh_yybh where 编号=?"), {n})) return;
    Sql::exec(db, QStringLiteral("insert into yh_yybh (编号, 新编号, 停用日期) values (?, ?, ?)"), {n, becomes, day});
}
}
