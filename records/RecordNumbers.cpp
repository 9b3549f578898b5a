#include "RecordNumbers.h"
#include "Numbering.h"
#include "OrgCode.h"
#include "RecordsTables.h"
#include "Statements.h"

using schema::RetiredNumbers;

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

// The codes of a column chosen at run time, read under one name.
struct Codes {
    COLUMNS(Codes)
    COLUMN(code, QString, "code", Text)
};
} // namespace

qlonglong highestSequence(QSqlDatabase db, const QStringList& tables, const Schema::ColumnInfo& column,
                          const QString& prefix, int digits)
{
    const QString col = column.sql();
    const auto c = OrgCode::startsWith(col, prefix);
    qlonglong highest = 0;
    using Code = Sql::Row<Codes::code>;
    for (const QString& table : tables) {
        QList<Code> codes;
        if (digits > 0) {
            // Fixed width: the text maximum is the numeric maximum, and the
            // key's index answers it.
            QVariantList binds = c.binds;
            binds << prefix.size() + digits;
            codes = Sql::read<Code>(
                db, Sql::text<"select max(%1) as {Codes.code} from %2 where %3 and length(%1) = ?", Codes>.arg(col, table, c.sql),
                binds);
        } else {
            codes = Sql::read<Code>(db, Sql::text<"select %1 as {Codes.code} from %2 where %3", Codes>.arg(col, table, c.sql),
                                    c.binds);
        }
        for (const Code& r : codes) {
            const std::optional<QString> code = r.maybe(Codes::code);
            if (!code) continue;
            highest = qMax(highest, sequenceOf(code->trimmed().mid(prefix.size())));
        }
    }
    return highest;
}

QString nextCode(QSqlDatabase db, const QStringList& tables, const Schema::ColumnInfo& column, const QString& prefix,
                 int digits)
{
    // Numbers given up by a move count as used, whatever the register holds.
    const qlonglong used = digits > 0 ? highestSequence(db, {RetiredNumbers::table()}, RetiredNumbers::number, prefix, digits) : 0;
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
    if (n.isEmpty()
        || Sql::exists(db, Sql::text<"select 1 from {RetiredNumbers} where {RetiredNumbers.number} = ?", RetiredNumbers>, {n}))
        return;
    using Retired = Sql::Row<RetiredNumbers::number, RetiredNumbers::newNumber, RetiredNumbers::retiredOn>;
    Retired r;
    r[RetiredNumbers::number] = n;
    r[RetiredNumbers::newNumber] = becomes;
    r[RetiredNumbers::retiredOn] = day;
    Sql::exec(db, Sql::text<"insert into {RetiredNumbers} ({columns}) values ({values})", RetiredNumbers, Retired>,
              r.values());
}
}
