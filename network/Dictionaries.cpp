/*
 * Numbers the dictionaries' code column, words the message for a failed write and builds the
 * queries of the 变损 table. A code is handled twice: proposeCode offers one beforehand, and the
 * hook installed by numberAtSave settles it just before the insert. Query values travel as binds
 * beside the statement.
 */
#include "Dictionaries.h"
#include "Decimal.h"
#include "Numbering.h"
#include "Recordset.h"

namespace Dictionaries {

QString proposeCode(QSqlDatabase db, const QString& table, int width)
{
    return Numbering::next(db, table, kCodeColumn, QString(), width);
}

void numberAtSave(Recordset* rs, int width)
{
    rs->setBeforeInsert([rs, width](QSqlDatabase db, QVariantList& values) {
        const int f = rs->fieldIndex(kCodeColumn);
        // Rows whose query has no code column are inserted untouched.
        if (f < 0) return;
        const QString offered = values.value(f).toString();
        // An empty code takes the next number; one already filled in goes through claim, and the
        // result replaces it in the row, so the stored code may differ from the offered one.
        values[f] = offered.isEmpty() ? Numbering::next(db, rs->table(), kCodeColumn, QString(), width)
                                      : Numbering::claim(db, rs->table(), kCodeColumn, QString(), width, offered);
    });
}

QString writeFailureMessage(const DbError& e, const QString& keyColumn)
{
    const QString text = e.message();
    if (text == Numbering::kRangeFullMessage) return text;
    if (e.isConstraintViolation()) {
        // Tested before the duplicate message, since a missing key is a constraint violation too.
        // The two phrases are SQLite's and PostgreSQL's wordings.
        if (text.contains(QLatin1String("NOT NULL"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("null value"), Qt::CaseInsensitive))
            return QStringLiteral("%1不能为空，这一行没有保存！").arg(keyColumn);
        return QStringLiteral("%1已经存在，不能重复，这一行没有保存！").arg(keyColumn);
    }
    return QStringLiteral("数据没有保存：%1").arg(text);
}

namespace {
const QString kLossColumns = QStringLiteral(
    "SELECT zd_bsb.编号 as 编号, 电量范围, 变压器型号, 容量, zd_bsb.有功变损, zd_bsb.无功变损 FROM zd_bsb");
}

DictionaryQuery lossTableQuery() { return {kLossColumns + QStringLiteral(" order by 编号"), {}}; }

std::optional<DictionaryQuery> lossTableFilter(const QString& model, const QString& capacity)
{
    if (model.isEmpty() && capacity.isEmpty()) return std::nullopt;
    QStringList where;
    QVariantList binds;
    if (!model.isEmpty()) {
        where << QStringLiteral("变压器型号 = ?");
        binds << model;
    }
    if (!capacity.isEmpty()) {
        if (auto c = Decimal::parse(capacity)) {
            where << QStringLiteral("容量 = ?");
            binds << c->toVariant();
        } else {
            where << QStringLiteral("1=0"); // a capacity that is not a number matches no row
        }
    }
    // Model S9 with capacity 100 gives "变压器型号 = ? and 容量 = ?", with the binds in that same order.
    return DictionaryQuery{kLossColumns + QStringLiteral(" where ") + where.join(QStringLiteral(" and ")), binds};
}

}
