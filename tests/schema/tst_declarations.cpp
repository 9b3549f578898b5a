// The table declarations: the tables they generate, statements written from
// their handles, and typed reads, binds and writes by handle.
#include "AllSchemas.h"
#include "Decimal.h"
#include "Schema.h"
#include <QFile>
#include <QSqlDatabase>
#include <QTest>

namespace {

QString valueText(const QVariant& v)
{
    if (!v.isValid()) return QStringLiteral("none");
    if (v.metaType() == QMetaType::fromType<Decimal>()) return QStringLiteral("Decimal:") + v.value<Decimal>().toString();
    QString text = v.toString();
    if (v.typeId() == QMetaType::QString && text.isNull()) text = QStringLiteral("(null)");
    return QString::fromLatin1(v.typeName()) + u':' + text;
}

// Everything the program makes of a table: its columns as the record sets
// and the restore read them, its DDL on both engines, key, indexes, room for
// updates and installed rows.
QStringList describe(const Schema::Table& t, const QSqlDatabase& sqlite, const QSqlDatabase& pg)
{
    QStringList out{QStringLiteral("table ") + t.name};
    for (const Schema::Column& c : t.columns)
        out << QStringLiteral("  column %1 type %2%3 default %4")
                   .arg(c.name)
                   .arg(int(c.type))
                   .arg(c.notNull ? QStringLiteral(" not null") : QString(), valueText(c.defaultValue));
    out << QStringLiteral("  key ") + t.key.join(u',');
    out << QStringLiteral("  fill %1").arg(t.fillPercent);
    for (const Schema::Index& ix : t.indexes)
        out << QStringLiteral("  index %1%2 (%3)").arg(ix.name, ix.unique ? QStringLiteral(" unique") : QString(),
                                                      ix.columns.join(u','));
    out << QStringLiteral("  sqlite ") + Schema::createStatement(sqlite, t);
    out << QStringLiteral("  postgres ") + Schema::createStatement(pg, t);
    if (!t.rowColumns.isEmpty()) out << QStringLiteral("  rows of ") + t.rowColumns.join(u',');
    for (const QVariantList& r : t.rows) {
        QStringList values;
        for (const QVariant& v : r) values << valueText(v);
        out << QStringLiteral("  row ") + values.join(QStringLiteral(" | "));
    }
    return out;
}

QStringList allTables()
{
    schema::registerAll();
    const QSqlDatabase sqlite = QSqlDatabase::contains(QStringLiteral("ddl-sqlite"))
        ? QSqlDatabase::database(QStringLiteral("ddl-sqlite"), false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ddl-sqlite"));
    const QSqlDatabase pg = QSqlDatabase::contains(QStringLiteral("ddl-pg"))
        ? QSqlDatabase::database(QStringLiteral("ddl-pg"), false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("ddl-pg"));
    QStringList out;
    for (const Schema::Table* t : Schema::tables()) out << describe(*t, sqlite, pg);
    for (const QString& yearly : {QStringLiteral("dbdf2003"), QStringLiteral("dbfp2003")})
        out << describe(*Schema::yearlyTable(yearly), sqlite, pg);
    return out;
}

} // namespace

class tst_declarations : public QObject {
    Q_OBJECT
private slots:
    void tablesAreAsTheyWere();
};

// The tables the declarations generate are those the program made before
// they were declared so, line for line (tables.ddl was taken from then).
void tst_declarations::tablesAreAsTheyWere()
{
    QFile f(QStringLiteral(BRELLIN_TABLES_DDL));
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList expected = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList actual = allTables();
    if (qEnvironmentVariableIsSet("WRITE_DDL")) {
        QFile o(qEnvironmentVariable("WRITE_DDL"));
        QVERIFY(o.open(QIODevice::WriteOnly | QIODevice::Text));
        o.write(actual.join(u'\n').toUtf8() + "\n");
    }
    for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QVERIFY2(actual[i] == expected[i], qPrintable(QStringLiteral("line %1:\n  was  %2\n  now  %3").arg(i + 1).arg(expected[i], actual[i])));
    QCOMPARE(actual.size(), expected.size());
}

QTEST_MAIN(tst_declarations)
#include "tst_declarations.moc"
