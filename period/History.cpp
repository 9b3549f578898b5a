#include "History.h"
#include "Dialect.h"
#include "Period.h"
#include "Schema.h"
#include "Sql.h"
#include <QSqlQuery>

namespace History {

namespace {

const Schema::Table& currentSchema(Kind kind)
{
    const Schema::Table* t = Schema::find(currentTable(kind));
    if (!t) throw DbError(QStringLiteral("表 %1 没有定义").arg(currentTable(kind)));
    return *t;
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

std::optional<int> periodYear(QSqlDatabase db, const QString& period)
{
    // The text exactly as stored: no blanks around it.
    const Period p = Period::fromText(period);
    if (!p.isValid() || p.text() != period) return std::nullopt;
    const int year = p.year();
    QSqlQuery q = Sql::run(db, QStringLiteral("select 启用日期, 营业期 from zd_gds order by 供电所编号"));
    int first = 1900, last = 0;
    if (q.next()) {
        if (const int y = Period::leadingYear(q.value(0).toString()); y > 0) first = y;
        last = Period::leadingYear(q.value(1).toString());
    }
    Sql::close(q);
    if (year < first || year > last) return std::nullopt;
    return year;
}

QString tableForReading(QSqlDatabase db, Kind kind, const QString& period)
{
    const auto year = periodYear(db, period);
    if (!year) return {};
    const QString name = HistoryTableName(kind, *year);
    return Dialect::tableExists(db, name) ? name : QString();
}

QString tableOf(QSqlDatabase db, Kind kind, const QString& period, const QString& businessPeriod)
{
    if (!businessPeriod.isEmpty() && period == businessPeriod) return currentTable(kind);
    return tableForReading(db, kind, period);
}

std::optional<PeriodTables> tablesOf(QSqlDatabase db, const QString& period, const QString& businessPeriod)
{
    const QString readings = tableOf(db, Kind::Readings, period, businessPeriod);
    const QString bills = tableOf(db, Kind::Bills, period, businessPeriod);
    if (readings.isEmpty() || bills.isEmpty()) return std::nullopt;
    return PeriodTables{readings, bills, readings == currentTable(Kind::Readings)};
}

QList<int> officeYears(QSqlDatabase db, const QString& businessPeriod)
{
    const int last = Period::leadingYear(businessPeriod);
    const QList<QVariantList> office = Sql::rows(db, QStringLiteral("select 启用日期 from zd_gds order by 供电所编号"));
    int first = office.isEmpty() ? 0 : Period::leadingYear(office.first().value(0).toString());
    if (first <= 0 || first > last) first = last;
    QList<int> years;
    for (int y = first; y > 0 && y <= last; ++y) years << y;
    return years;
}

QString tableOfYear(QSqlDatabase db, Kind kind, int year)
{
    const Period january(year, 1);
    if (!january.isValid()) return {};
    return tableForReading(db, kind, january.text());
}

QStringList existingTables(QSqlDatabase db, Kind kind)
{
    const QList<QVariantList> office = Sql::rows(db, QStringLiteral("select 启用日期, 营业期 from zd_gds order by 供电所编号"));
    int first = 1900, last = 0;
    if (!office.isEmpty()) {
        if (const int y = Period::leadingYear(office.first().value(0).toString()); y > 0) first = y;
        last = Period::leadingYear(office.first().value(1).toString());
    }
    QStringList out;
    for (int y = first; y <= last; ++y)
        if (const QString t = tableOfYear(db, kind, y); !t.isEmpty()) out << t;
    return out;
}

QString tableForWriting(QSqlDatabase db, Kind kind, const QString& period)
{
    const auto year = periodYear(db, period);
    if (!year) throw DbError(QStringLiteral("营业期 %1 不能归档到历史表").arg(period));
    const QString name = HistoryTableName(kind, *year);
    const Schema::Table t = currentSchema(kind);
    if (!Dialect::tableExists(db, name)) {
        const auto h = Schema::yearlyTable(name);
        if (!h) throw DbError(QStringLiteral("表 %1 没有定义").arg(name));
        Schema::createTable(db, *h);
        return name;
    }
    const QStringList have = Dialect::tableColumns(db, name);
    Schema::Table added;
    for (Schema::Column c : t.columns) {
        if (have.contains(c.name)) continue;
        c.notNull = false;
        added.name = name;
        added.columns = {c};
        // The column definition as the create statement writes it.
        const QString ddl = Schema::createStatement(db, added);
        const QString def = ddl.mid(ddl.indexOf(u'(') + 1).chopped(1);
        Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(name, def));
    }
    return name;
}

} // namespace History
