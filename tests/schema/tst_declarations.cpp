// The table declarations: the tables they generate, statements written from
// their handles, and typed reads, binds and writes by handle.
#include "AllSchemas.h"
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "IndustryTables.h"
#include "Schema.h"
#include "Dialect.h"
#include "Statements.h"
#include "StatisticsTables.h"
#include "YearlyTables.h"
#include <QFile>
#include <QSqlDatabase>
#include <QTest>

using namespace schema;

namespace {

// Lists the declared tables as text and compares the list with a stored one, then runs statements
// built from column handles against a test database. valueText and describe turn one table into
// lines, allTables strings the tables together, and tablesAreAsTheyWere goes through the result by
// position. The other tests mostly share the row type Loss, the insert text of insertLoss and the
// rows made by loss: they store rows with these and read them back by handle. Each test gets its
// own TestDatabase from init, and cleanup drops it.
QString valueText(const QVariant& v)
{
    // An invalid QVariant has no useful type name, so it gets a word of its own: a column whose
    // defaultValue is unset ends in "default none".
    if (!v.isValid()) return QStringLiteral("none");
    if (v.metaType() == QMetaType::fromType<Decimal>()) return QStringLiteral("Decimal:") + v.value<Decimal>().toString();
    QString text = v.toString();
    // A null string and an empty one print alike, so the null one is marked: QString() gives
    // "QString:(null)", an empty string gives "QString:".
    if (v.typeId() == QMetaType::QString && text.isNull()) text = QStringLiteral("(null)");
    return QString::fromLatin1(v.typeName()) + u':' + text;
}

// Everything the program makes of a table: its columns as the record sets
// and the restore read them, its DDL on both engines, key, indexes, room for
// updates and installed rows.
QStringList describe(const Schema::Table& t, const QSqlDatabase& sqlite, const QSqlDatabase& pg)
{
    // The lines are compared by position and letter by letter, so their order and wording here,
    // blanks included, are bound to the stored listing. A change to either needs the listing
    // changed with it.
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
    // The connection passed in decides which engine's DDL is written; the table is the same for
    // both calls.
    out << QStringLiteral("  sqlite ") + Schema::createStatement(sqlite, t);
    out << QStringLiteral("  postgres ") + Schema::createStatement(pg, t);
    if (!t.rowColumns.isEmpty()) out << QStringLiteral("  rows of ") + t.rowColumns.join(u',');
    // The type goes with each value, so an int 1 and a string "1" differ in the listing: "int:1"
    // against "QString:1".
    for (const QVariantList& r : t.rows) {
        QStringList values;
        for (const QVariant& v : r) values << valueText(v);
        out << QStringLiteral("  row ") + values.join(QStringLiteral(" | "));
    }
    return out;
}

QStringList allTables()
{
    // The declarations have to be registered before Schema::tables() is walked below.
    schema::registerAll();
    // Adding a connection under a name already in use would replace the earlier one, so an
    // existing one is looked up instead. The false keeps database() from opening it: the DDL is
    // only written out here, not run.
    const QSqlDatabase sqlite = QSqlDatabase::contains(QStringLiteral("ddl-sqlite"))
        ? QSqlDatabase::database(QStringLiteral("ddl-sqlite"), false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ddl-sqlite"));
    const QSqlDatabase pg = QSqlDatabase::contains(QStringLiteral("ddl-pg"))
        ? QSqlDatabase::database(QStringLiteral("ddl-pg"), false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("ddl-pg"));
    QStringList out;
    for (const Schema::Table* t : Schema::tables()) out << describe(*t, sqlite, pg);
    // The yearly tables are asked for by a name with the year in it and come after the registered
    // ones, so their lines stand last in the listing.
    for (const QString& yearly : {QStringLiteral("dbdf2003"), QStringLiteral("dbfp2003")})
        out << describe(*schema::yearlyTable(yearly), sqlite, pg);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, except init and cleanup, which it calls before and
// after each of them. The first two tests need no database but get one all the same.
class tst_declarations : public QObject {
    Q_OBJECT
private slots:
    void tablesAreAsTheyWere();
    void statementsNameWhatIsDeclared();

    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }
    void typedRowsGoInAndComeBack();
    void recordsAreReadByHandle();
    void anUpdateSetsItsColumnsByName();
    void aRowItsStatementDidNotSelectIsRefused();
    void batchRowsAreTypedAndALockCountsItsRows();

private:
    // Lives from init to cleanup. The tests hold their QSqlDatabase in a local variable, which is
    // gone before cleanup drops the database behind it.
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
using Loss = Sql::Row<DistrictLosses::district, DistrictLosses::period, DistrictLosses::supplied, DistrictLosses::lineRate>;
// Columns and question marks both come from Loss, so they agree in number and order with what
// values() of a Loss row hands over for binding.
const QString& insertLoss() { return Sql::text<"insert into {DistrictLosses} ({columns}) values ({values})", DistrictLosses, Loss>; }

// Builds a Loss row from plain test values. The amount is given as text, so that 0.000001 is met
// exactly and not through a double; it must be a valid number, because the result of parse is
// dereferenced at once.
Loss loss(const QString& district, const Period& period, const char* supplied, std::optional<Decimal> rate = {})
{
    Loss l;
    l[DistrictLosses::district] = DistrictCode::fromStored(district);
    l[DistrictLosses::period] = period;
    l[DistrictLosses::supplied] = *Decimal::parse(QString::fromLatin1(supplied));
    // Without a rate the column is set to nothing, which is stored as NULL and not as zero.
    l.setMaybe(DistrictLosses::lineRate, rate);
    return l;
}
}

// The tables the declarations generate are those the program made before
// they were declared so, line for line (tables.ddl was taken from then).
void tst_declarations::tablesAreAsTheyWere()
{
    QFile f(QStringLiteral(BRELLIN_TABLES_DDL));
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // The stored names are Chinese, so the file is decoded as UTF-8. Skipping empty parts drops
    // the one after the last newline, which would otherwise count as a line too many.
    const QStringList expected = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList actual = allTables();
    // Runs to the end of the shorter list, so both indexes stay valid, and stops at the first line
    // that differs, giving its number counted from 1.
    for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QVERIFY2(actual[i] == expected[i], qPrintable(QStringLiteral("line %1:\n  was  %2\n  now  %3").arg(i + 1).arg(expected[i], actual[i])));
    // Catches lines missing or added at the very end, which the loop does not reach. It comes last
    // because a differing line tells more than two differing counts.
    QCOMPARE(actual.size(), expected.size());
}

// What a statement's handles stand for: the stored names, quoted; the
// lists of a typed row; literal text (braces doubled) as written.
void tst_declarations::statementsNameWhatIsDeclared()
{
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // arguments. The alias "d." is plain text and stays in front of the quoted name, and the two
    // blanks inside the literal must survive.
    QCOMPARE((Sql::text<"select {DistrictLosses.supplied}, d.{DistrictSales.energy} from {DistrictLosses} join "
                        "{DistrictSales} d on d.{DistrictSales.district} = {DistrictLosses.district} where x = '合  计'",
                        DistrictLosses, DistrictSales>),
             QString("select \"供电量\", d.\"电量合计\" from tj_tqxsb join tj_dldftjb d on d.\"台区编号\" = \"台区编号\" "
                     "where x = '合  计'"));
    QCOMPARE(insertLoss(), QString("insert into tj_tqxsb (\"台区编号\", \"日期\", \"供电量\", \"线损\") values (?, ?, ?, ?)"));
    // Doubled braces come out as single ones, and %1 passes through untouched, so that a caller
    // can still fill it in.
    QCOMPARE((Sql::text<"update {DistrictLosses} set {set} where {{x}} = %1", DistrictLosses, Loss>),
             QString("update tj_tqxsb set \"台区编号\" = ?, \"日期\" = ?, \"供电量\" = ?, \"线损\" = ? where {x} = %1"));
    // One text per statement, made by the compiler: the same object each time.
    QCOMPARE(&insertLoss(), &insertLoss());
    QCOMPARE(Loss::names(), (QStringList{"台区编号", "日期", "供电量", "线损"}));
}

// A typed row is bound by its handles (a key as its text, a period as
// "yyyymm", a Decimal as millionths, none as NULL) and read back by name,
// whatever the order of the statement's columns; a NULL reads as the empty
// value, and as nothing through maybe().
void tst_declarations::typedRowsGoInAndComeBack()
{
    QSqlDatabase db = m_db->db();
    // 1 / 8 gives the rate 0.125, which is checked below.
    Sql::exec(db, insertLoss(), loss("01001", Period(2003, 9), "1000.5", Decimal(1) / Decimal(8)).values());
    Sql::exec(db, insertLoss(), loss("01002", Period(2003, 9), "0.000001").values());
    // Plain SQL, so that the stored form is checked without the typed read: 1000.5 times 1,000,000
    // is 1000500000.
    QCOMPARE(GetScalar(db, "select 供电量 from tj_tqxsb where 台区编号 = '01001'").toLongLong(), 1000500000LL);
    QCOMPARE(GetScalar(db, "select 日期 from tj_tqxsb where 台区编号 = '01001'").toString(), QString("200309"));

    // The columns are selected in another order than Loss names them. A read by position would put
    // the rate where the district belongs.
    const QList<Loss> rows = Sql::read<Loss>(
        db, Sql::text<"select {DistrictLosses.lineRate}, {DistrictLosses.supplied}, {DistrictLosses.period}, "
                      "{DistrictLosses.district} from {DistrictLosses} where {DistrictLosses.period} = ? "
                      "order by {DistrictLosses.district}",
                      DistrictLosses>,
        Sql::binds(Period(2003, 9)));
    // The order by on the district fixes which row is which: rows[0] is 01001 with a rate, rows[1]
    // is 01002 without.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][DistrictLosses::district], DistrictCode::fromStored(u"01001"));
    QCOMPARE(rows[0][DistrictLosses::period], Period(2003, 9));
    QCOMPARE(rows[0][DistrictLosses::supplied], *Decimal::parse(u"1000.5"));
    QCOMPARE(rows[0].maybe(DistrictLosses::lineRate), std::optional<Decimal>(*Decimal::parse(u"0.125")));
    QCOMPARE(rows[1][DistrictLosses::supplied], *Decimal::parse(u"0.000001"));
    // Indexing gives an empty Decimal for NULL, so it cannot tell "no rate" from a rate of zero;
    // only maybe() tells them apart.
    QCOMPARE(rows[1][DistrictLosses::lineRate], Decimal());
    QVERIFY(!rows[1].maybe(DistrictLosses::lineRate));
}

// Sql::get and Sql::maybe read a record and a RowRecords row alike.
void tst_declarations::recordsAreReadByHandle()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, insertLoss(), loss("01001", Period(2003, 9), "12.5").values());
    const QString select = Sql::text<"select {DistrictLosses.supplied}, {DistrictLosses.lineRate}, {DistrictLosses.period} "
                                     "from {DistrictLosses}",
                                     DistrictLosses>;
    const auto r = Sql::record(db, select, {});
    // The record is dereferenced below, so the test has to stop here if no row came back.
    QVERIFY(r);
    QCOMPARE(Sql::get(*r, DistrictLosses::supplied), *Decimal::parse(u"12.5"));
    QCOMPARE(Sql::get(*r, DistrictLosses::period), Period(2003, 9));
    QVERIFY(!Sql::maybe(*r, DistrictLosses::lineRate));
    // Declared outside the callback, so that one object serves the whole run of the query.
    Sql::RowRecords rows;
    int n = 0;
    Sql::each(db, select, {}, [&](const QSqlQuery& q) {
        const Sql::RowRecords& row = rows.at(q);
        QCOMPARE(Sql::get(row, DistrictLosses::supplied), *Decimal::parse(u"12.5"));
        QCOMPARE(Sql::maybe(row, DistrictLosses::period), std::optional<Period>(Period(2003, 9)));
        QVERIFY(!Sql::maybe(row, DistrictLosses::lineRate));
        ++n;
    });
    // Shows that the callback ran at all. A check failing inside it returns from the lambda only
    // and skips the count, so that shows here too.
    QCOMPARE(n, 1);
}

// An update's assignments come from the row's handles, its values in the
// same order, whatever order they were set in.
void tst_declarations::anUpdateSetsItsColumnsByName()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, Sql::text<"insert into {IndustryStatistics} ({IndustryStatistics.period}, {IndustryStatistics.code}) "
                            "values (?, ?)",
                            IndustryStatistics>,
              Sql::binds(Period(2003, 5), QStringLiteral("02")));
    using Figures = Sql::Row<IndustryStatistics::customers, IndustryStatistics::month, IndustryStatistics::year>;
    Figures f;
    // Set in another order than Figures names them, and with three different numbers, so that a
    // value landing in the wrong column is noticed.
    f[IndustryStatistics::year] = Decimal(300);
    f[IndustryStatistics::customers] = 7;
    f[IndustryStatistics::month] = Decimal(20);
    // The marks made by {set} stand before those of the where, so the row's values must come first
    // in the list of binds. The result, 1, is the number of rows changed.
    QCOMPARE(Sql::exec(db,
                       Sql::text<"update {IndustryStatistics} set {set} where {IndustryStatistics.period} = ? and "
                                 "{IndustryStatistics.code} = ?",
                                 IndustryStatistics, Figures>,
                       f.values() + Sql::binds(Period(2003, 5), QStringLiteral("02"))),
             1);
    const auto back = Sql::readOne<Figures>(
        db, Sql::text<"select {columns} from {IndustryStatistics}", IndustryStatistics, Figures>);
    QVERIFY(back);
    QCOMPARE((*back)[IndustryStatistics::customers], 7);
    QCOMPARE((*back)[IndustryStatistics::month], Decimal(20));
    QCOMPARE((*back)[IndustryStatistics::year], Decimal(300));
}

// A column the row type has but the select leaves out must raise an error. Read as an empty value,
// it would look just like a NULL.
void tst_declarations::aRowItsStatementDidNotSelectIsRefused()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, insertLoss(), loss("01001", Period(2003, 9), "1").values());
    try {
        Sql::read<Loss>(db, Sql::text<"select {DistrictLosses.district}, {DistrictLosses.period}, {DistrictLosses.supplied} "
                                      "from {DistrictLosses}",
                                      DistrictLosses>);
        // Reached only when the read did not throw.
        QFAIL("read a row its statement did not select");
    } catch (const DbError& e) {
        // The message has to give the stored name of the missing column, here that of lineRate.
        QVERIFY2(e.message().contains("线损"), qPrintable(e.message()));
    }
}

// The rows of a batch's statements are typed rows too, one row read as two
// when the caller wants, a column of a declaration's array by its handle,
// and the statement checked at its first row; a select that only locks
// counts the rows it holds.
void tst_declarations::batchRowsAreTypedAndALockCountsItsRows()
{
    QSqlDatabase db = m_db->db();
    Sql::exec(db, insertLoss(), loss("01001", Period(2003, 9), "12.5").values());
    Sql::exec(db, insertLoss(), loss("01002", Period(2003, 9), "3", Decimal(1) / Decimal(4)).values());
    using Where = Sql::Row<DistrictLosses::district>;
    using Figures = Sql::Row<DistrictLosses::supplied, DistrictLosses::lineRate>;
    const Schema::ColumnOf<Decimal>& rate = DistrictLosses::lineRate; // as a loop over an array names it
    // The %1 marks the place where eachRowOfKeys puts its condition on the keys.
    const QString& select = Sql::text<"select {DistrictLosses.district}, {DistrictLosses.supplied}, {DistrictLosses.lineRate} "
                                      "from {DistrictLosses} where %1 order by {DistrictLosses.district}",
                                      DistrictLosses>;
    QStringList seen;
    // The third key has no row. It must lead to no call of the callback, and not to a call with
    // empty values.
    Dialect::eachRowOfKeys(db, select, {}, DistrictLosses::district.name(),
                           {QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("09999")},
                           Sql::rowsAs<Where, Figures>(select, [&](const Where& w, const Figures& f) {
                               seen << w[DistrictLosses::district].text() + u' ' + f.get(DistrictLosses::supplied).toString()
                                           + u' ' + (f.maybe(rate) ? f.maybe(rate)->toString() : QStringLiteral("-"));
                           }));
    // The first row has no rate and shows "-"; the second has 1 / 4, shown as 0.25.
    QCOMPARE(seen, QStringList({QStringLiteral("01001 12.5 -"), QStringLiteral("01002 3 0.25")}));

    // Leaves out lineRate, which Figures needs. The callback is empty because the error has to
    // come before it matters.
    const QString& partial = Sql::text<"select {DistrictLosses.district}, {DistrictLosses.supplied} from {DistrictLosses} "
                                      "where %1",
                                      DistrictLosses>;
    try {
        Dialect::eachRowOfKeys(db, partial, {}, DistrictLosses::district.name(), {QStringLiteral("01001")},
                               Sql::rowsAs<Where, Figures>(partial, [](const Where&, const Figures&) {}));
        QFAIL("read a row its statement did not select");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("线损"), qPrintable(e.message()));
    }

    // Row locks last until the transaction ends, so the locking selects run inside one.
    Transaction tx(db);
    QCOMPARE(Sql::lock(db,
                       Sql::text<"select {DistrictLosses.district} from {DistrictLosses} where {DistrictLosses.period} = ? "
                                 "order by {DistrictLosses.district}%1",
                                 DistrictLosses>
                           .arg(Dialect::forUpdate(db)),
                       Sql::binds(Period(2003, 9))),
             qsizetype(2));
    // A key without a row locks nothing and gives 0; it is not an error.
    QCOMPARE(Sql::lock(db,
                       Sql::text<"select {DistrictLosses.district} from {DistrictLosses} where {DistrictLosses.district} = ?%1",
                                 DistrictLosses>
                           .arg(Dialect::forUpdate(db)),
                       {QStringLiteral("09999")}),
             qsizetype(0));
    // Nothing was changed, so the rollback only lets the locks go.
    tx.rollback();
}

// A class with Q_OBJECT defined in a .cpp file needs its moc output included in that same file,
// after the class.
QTEST_MAIN(tst_declarations)
#include "tst_declarations.moc"
