/*
 * Finds the yearly table that holds a closed period's reading rows or bill lines, and for writing
 * creates it or adds the columns it lacks. periodYear turns a period into its year, and kind and
 * year together give the table name. The current table's Schema definition supplies the columns,
 * so a history table follows it.
 */
#include "History.h"
#include "Dialect.h"
#include "Schema.h"
#include "Sql.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace History {

namespace {

const Schema::Table& currentSchema(Kind kind)
{
    const Schema::Table* t = Schema::find(currentTable(kind));
    if (!t) throw DbError(QStringLiteral("表 %1 没有定义").arg(currentTable(kind)));
    return *t;
}

// Gives 0 when the text does not start with four digits; "2015-03-01" and "201503" both give 2015.
int leadingYear(const QString& text)
{
    static const QRegularExpression year(QStringLiteral("^(\\d{4})"));
    const auto m = year.match(text.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QString currentTable(Kind kind)
{
    return kind == Kind::Readings ? QStringLiteral("yh_dbdf") : QStringLiteral("yh_dbfp");
}

QString HistoryTableName(Kind kind, int year)
{
    return (kind == Kind::Readings ? QStringLiteral("dbdf") : QStringLiteral("dbfp")) + QString::number(year);
}

QStringList columns(Kind kind)
{
    QStringList out;
    for (const Schema::Column& c : currentSchema(kind).columns) out << c.name;
    return out;
}

// Only the year is held against the office's range: with 营业期 202403, period 202412 still gives
// 2024. The first office by number sets the range. An unreadable start year leaves 1900 as the
// lower bound, while an unreadable 营业期 or no office refuses every period.
std::optional<int> periodYear(QSqlDatabase db, const QString& period)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{6}$"));
    if (!shape.match(period).hasMatch()) return std::nullopt;
    const int year = period.left(4).toInt();
    const int month = period.mid(4).toInt();
    if (month < 1 || month > 12) return std::nullopt;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 启用日期, 营业期 from zd_gds order by 供电所编号"));
    int first = 1900, last = 0;
    if (q.next()) {
        if (const int y = leadingYear(q.value(0).toString()); y > 0) first = y;
        last = leadingYear(q.value(1).toString());
    }
    Sql::close(q);
    if (year < first || year > last) return std::nullopt;
    return year;
}

// An empty name means either a period that is refused or a year whose table was not created yet.
QString tableForReading(QSqlDatabase db, Kind kind, const QString& period)
{
    const auto year = periodYear(db, period);
    if (!year) return {};
    const QString name = HistoryTableName(kind, *year);
    return Dialect::tableExists(db, name) ? name : QString();
}

QString tableForWriting(QSqlDatabase db, Kind kind, const QString& period)
{
    const auto year = periodYear(db, period);
    if (!year) throw DbError(QStringLiteral("营业期 %1 不能归档到历史表").arg(period));
    const QString name = HistoryTableName(kind, *year);
    Schema::Table t = currentSchema(kind);
    if (!Dialect::tableExists(db, name)) {
        Schema::Table h = t;
        h.name = name;
        for (Schema::Column& c : h.columns) c.notNull = c.notNull && c.name != QStringLiteral("营业期");
        // A closed period keeps one row per meter and segment, or, for the
        // bill lines, any number; the readers look them up by meter and period.
        h.key = kind == Kind::Readings ? QStringList{QStringLiteral("营业期"), QStringLiteral("电表编号"),
                                                     QStringLiteral("峰平谷")}
                                       : QStringList{};
        Sql::exec(db, Schema::createStatement(db, h));
        // Index names share one namespace across tables, so the table's name is part of it.
        Sql::exec(db, QStringLiteral("CREATE INDEX ix_%1_meter ON %1 (%2, %3)")
                          .arg(name, Sql::quoted(QStringLiteral("电表编号")), Sql::quoted(QStringLiteral("营业期"))));
        return name;
    }
    const QStringList have = Dialect::tableColumns(db, name);
    Schema::Table added;
    for (Schema::Column c : t.columns) {
        if (have.contains(c.name)) continue;
        // Rows already archived have no value for the new column, so it must accept null.
        c.notNull = false;
        added.name = name;
        added.columns = {c};
        // The column definition as the create statement writes it.
        const QString ddl = Schema::createStatement(db, added);
        // Keeps what lies between the first bracket and the statement's last character, so `added`
        // carries one column and no key.
        const QString def = ddl.mid(ddl.indexOf(u'(') + 1).chopped(1);
        Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(name, def));
    }
    return name;
}

} // namespace History
