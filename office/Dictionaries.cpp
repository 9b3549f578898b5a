/*
 * Numbers new dictionary rows, sorts tariff numbers into statistics classes and words refused
 * writes. A code from proposeCode is only an offer; the hook set by numberAtSave settles the
 * stored code when the row is inserted. freeTariffNumber works differently, looking for gaps among
 * the numbers in use instead of counting up.
 */
#include "Dictionaries.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include "Numbering.h"
#include "NetworkTables.h"
#include "Recordset.h"
#include "Statements.h"

namespace Dictionaries {

const QString kCodeColumn = schema::CodeAndName::code.name();

QString proposeCode(QSqlDatabase db, const QString& table, int width)
{
    return Numbering::next(db, table, kCodeColumn, QString(), width);
}

void numberAtSave(Recordset* rs, int width)
{
    // The hook runs for each insert and changes the values about to be written. An empty code gets
    // the next number, an offered one goes through claim, and a recordset without the code column
    // is left as it is. The hook keeps the pointer rs, so it must not run after the recordset is
    // gone.
    rs->setBeforeInsert([rs, width](QSqlDatabase db, QVariantList& values) {
        const int f = rs->fieldIndex(kCodeColumn);
        if (f < 0) return;
        const QString offered = values.value(f).toString();
        values[f] = offered.isEmpty() ? Numbering::next(db, rs->table(), kCodeColumn, QString(), width)
                                      : Numbering::claim(db, rs->table(), kCodeColumn, QString(), width, offered);
    });
}

QString freeTariffNumber(QSqlDatabase db, const QString& prefix, const QStringList& taken)
{
    QSet<QString> used;
    for (const QString& t : taken) used.insert(t.trimmed());
    using schema::Tariffs;
    using Number = Sql::Row<Tariffs::number>;
    for (const Number& r : Sql::read<Number>(db, Sql::text<"select {columns} from {Tariffs}", Tariffs, Number>))
        used.insert(r[Tariffs::number].trimmed());
    // Tries one leading character with 1 to 9, then 0. With prefix "2" and 21 and 22 in use, the
    // result is "23"; "20" comes last.
    auto firstFree = [&](const QString& head) -> QString {
        for (const QChar d : QStringLiteral("1234567890"))
            if (!used.contains(head + d)) return head + d;
        return {};
    };
    if (QString n = firstFree(prefix.left(1)); !n.isEmpty()) return n;
    // The prefix is used up, so every leading digit is tried in turn, starting with "01".
    for (const QChar h : QStringLiteral("0123456789"))
        if (QString n = firstFree(QString(h)); !n.isEmpty()) return n;
    return {};
}

namespace {
const QHash<QString, QString>& statisticsClasses()
{
    static const QHash<QString, QString> classes{
        {"21", "居民照明"}, {"31", "居民照明"}, {"22", "非居照明"}, {"32", "非居照明"}, {"23", "商业用电"},
        {"33", "商业用电"}, {"24", "非普工业"}, {"34", "非普工业"}, {"25", "工业用电"}, {"26", "农业生产"},
        {"35", "农业生产"}, {"27", "农业灌溉"}, {"36", "农业灌溉"}};
    return classes;
}
}

QString statisticsClass(const QString& tariff) { return statisticsClasses().value(tariff.trimmed()); }

QStringList tariffsOfClass(const QString& statisticsClass)
{
    // A hash gives its keys in no fixed order; sorting makes the result the same on each call.
    QStringList out = statisticsClasses().keys(statisticsClass);
    out.sort();
    return out;
}

QList<DistrictChoice> districtChoices(QSqlDatabase db)
{
    using schema::Districts;
    using Choice = Sql::Row<Districts::code, Districts::name>;
    QList<DistrictChoice> out;
    for (const Choice& r : Sql::read<Choice>(db, Sql::text<"select {columns} from {Districts} order by {Districts.name}",
                                                           Districts, Choice>))
        out << DistrictChoice{r[Districts::code], r[Districts::name].trimmed()};
    return out;
}

QString writeFailureMessage(const DbError& e, const QString& keyColumn)
{
    const QString text = e.message();
    // The numbering's own message is already meant for the user, so it passes unchanged before the
    // engine's errors are sorted.
    if (text == Numbering::kRangeFullMessage) return text;
    if (e.isConstraintViolation()) {
        // SQLite and PostgreSQL word a missing value differently, so both phrases are looked for.
        if (text.contains(QLatin1String("NOT NULL"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("null value"), Qt::CaseInsensitive))
            return QStringLiteral("%1不能为空，这一行没有保存！").arg(keyColumn);
        return QStringLiteral("%1已经存在，不能重复，这一行没有保存！").arg(keyColumn);
    }
    // The engine's own report goes along as the message's detail.
    return QStringLiteral("数据出错，这一行没有保存！");
}

}
