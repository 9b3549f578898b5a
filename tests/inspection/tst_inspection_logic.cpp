// The rules of the inspection books, the meter list and the ad-hoc query,
// against a fresh database of either engine.
#include "AdHocQuery.h"
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "Dialect.h"
#include "InspectionBooks.h"
#include "Sql.h"
#include <QSqlQuery>

using AdHocQuery::Condition;
// QTest::addColumn and QFETCH store test data in QVariant, so the condition type must be known to
// the meta-type system. Declaring the element type covers the QList<Condition> column of
// composedFromPicks.
Q_DECLARE_METATYPE(AdHocQuery::Condition)

class tst_inspection_logic : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup by name around every test function, and around every data row
    // of a function that has a _data partner. No test therefore sees rows inserted by another.
    void init();
    void cleanup();

    void booksAreReadByTheirDate_data();
    void booksAreReadByTheirDate();
    void choiceListsStandAtTheirColumns();
    void booksAndRegistersReadEveryColumn();
    void meterListShowsMetersInServiceOnly();

    void displayColumnsAreChosenByWholeName();
    void conditionsAreListedWithTheirConnector();
    void composedFromPicks_data();
    void composedFromPicks();
    void valuesAreBoundByColumnType();
    void onlyTheTablesTheProgramHasAreOffered();
    void hostileInputsFindNothingOrAreRefused_data();
    void hostileInputsFindNothingOrAreRefused();
    void theQueryConnectionCannotWrite_data();
    void theQueryConnectionCannotWrite();
    void rowsAreCapped();

private:
    // Null between tests: init fills it and cleanup empties it.
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
// Stands in the password column of the one czy row. Tests compare that row afterwards to show that
// it was not altered.
const QString kSecret = QStringLiteral("$argon2id$secret-hash");

// The values are picked for the queries below: three distinct balances with one fraction, 自编号 "02"
// held twice, and a name containing an underscore so that pattern escaping can be seen. Adding a
// customer changes the count of three that the hostile-input and row-cap tests expect.
void addCustomers()
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "自编号", "预交费余额"}, {"010010001", "张三", "01", 20});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "自编号", "预交费余额"}, {"010010002", "李四", "02", 5});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "自编号", "预交费余额"}, {"010010003", "王_五", "02", "10.5"});
}

// Composes and runs in one step. A refusal by compose leaves as an exception before anything is
// run.
AdHocQuery::Rows query(const QString& table, const QString& display, const QList<Condition>& conditions)
{
    return AdHocQuery::run(Sql::db(), AdHocQuery::compose(table, display, conditions));
}

// QStringList::value gives an empty string for an index out of range, -1 from a failed indexOf
// included, so a missing column shows up as a failed comparison and not as a crash. Inspection
// results are passed here too, so the two Rows types must stay compatible.
QStringList column(const AdHocQuery::Rows& r, int c)
{
    QStringList out;
    for (const QStringList& row : r.rows) out << row.value(c);
    return out;
}
}

void tst_inspection_logic::init()
{
    // The database has to exist before insertRow can write the operator row.
    m_db = std::make_unique<TestDatabase>();
    insertRow("czy", {"名称", "密码", "角色"}, {"admin", kSecret, "g"});
}

// Released here and not left to the next init, where the assignment would build the new database
// while the old one was still alive.
void tst_inspection_logic::cleanup() { m_db.reset(); }

// One data row per book, taken from the program's own list, so a book added there is tested
// without a change here.
void tst_inspection_logic::booksAreReadByTheirDate_data()
{
    QTest::addColumn<QString>("window");
    for (const Inspection::RecordBook& b : Inspection::recordBooks()) QTest::newRow(qPrintable(b.window)) << b.window;
}

void tst_inspection_logic::booksAreReadByTheirDate()
{
    QFETCH(QString, window);
    const Inspection::RecordBook* book = Inspection::recordBook(window);
    QVERIFY(book);
    // The dates go in out of order: both insertion order and 编号 order would give March, December,
    // January. Only sorting by the date column gives the ascending list expected below.
    insertRow(book->table, {"编号", book->dateColumn}, {"1", "2024-03-01"});
    insertRow(book->table, {"编号", book->dateColumn}, {"2", "2023-12-31"});
    insertRow(book->table, {"编号", book->dateColumn}, {"3", "2024-01-15"});
    QSqlQuery q = Sql::run(Inspection::bookStatement(*book));
    const Inspection::Rows rows = Inspection::readRows(q, {});
    QCOMPARE(rows.fields.value(0), QString("编号"));
    QCOMPARE(column(rows, rows.fields.indexOf(book->dateColumn)), (QStringList{"2023-12-31", "2024-01-15", "2024-03-01"}));
}

void tst_inspection_logic::choiceListsStandAtTheirColumns()
{
    // Grid column k is table column k: the lists fall on the columns meant for them.
    const QHash<QString, QString> expected{{"jc_wzqd3", "违窃类别"}, {"jc_dlcc5", "差错类别"}, {"jc_aqjc4", "缺陷等级"},
                                           {"jc_aqjc9", "消除情况"}, {"jc_sgjl7", "事故类别"}};
    int lists = 0;
    for (const Inspection::RecordBook& b : Inspection::recordBooks()) {
        const QStringList columns = Dialect::tableColumns(Sql::db(), b.table);
        for (const auto& [col, items] : b.choices) {
            // The key joins table and column number, so list 3 of jc_wzqd is looked up as
            // "jc_wzqd3". A list at a column not foreseen finds an empty name and fails against
            // the real one.
            QCOMPARE(columns.value(col), expected.value(b.table + QString::number(col)));
            // The separator also closes the last item, so a list written without its final bar
            // fails.
            QVERIFY(items.endsWith('|'));
            ++lists;
        }
    }
    // The loop sees only lists that exist; the count catches an expected one that has gone
    // missing.
    QCOMPARE(lists, expected.size());
}

// A book's or a register's record set compares and writes every column of
// its table: each is read whole, in the table's order.
void tst_inspection_logic::booksAndRegistersReadEveryColumn()
{
    QStringList tables;
    for (const Inspection::RecordBook& b : Inspection::recordBooks()) {
        QSqlQuery q = Sql::run(Inspection::bookStatement(b));
        QCOMPARE(Inspection::readRows(q, {}).fields, Dialect::tableColumns(Sql::db(), b.table));
        tables << b.table;
    }
    for (const Inspection::RegisterPage& p : Inspection::registerPages()) {
        // A page that names no table has no table columns to be compared with.
        if (p.table.isEmpty()) continue;
        QCOMPARE(Inspection::readPage(Sql::db(), p).fields, Dialect::tableColumns(Sql::db(), p.table));
        tables << p.table;
    }
    // Counted before and after removing duplicates: ten both times means that no two books or
    // registers share a table.
    QCOMPARE(tables.size(), 10);
    tables.removeDuplicates();
    QCOMPARE(tables.size(), 10);
}

void tst_inspection_logic::meterListShowsMetersInServiceOnly()
{
    addCustomers();
    const QStringList cols{"电表编号", "电表类型", "电表状态", "电表铭牌号", "倍率", "电表初值", "生产厂家", "出厂编号", "型号"};
    // The meter number begins with customer number 010010001, which is why this meter is expected
    // under 张三.
    insertRow("yh_jbxx_db", cols, {"01001000101", "01", "启用", "N1", 30, "12.5", "华星", "F1", "DD862"});
    insertRow("yh_jbxx_db", cols, {"01001000201", "05", "启用", "N2", 1, 0, "华星", "F2", "DD28"});
    insertRow("yh_jbxx_db", cols, {"01001000102", "01", "停用", "N3", 1, 0, "华星", "F3", "DD862"}); // not in service
    insertRow("yh_jbxx_db", cols, {"01001999901", "01", "启用", "N4", 1, 0, "华星", "F4", "DD862"}); // no customer
    insertRow("yh_jbxx_db", cols, {"01001000301", "77", "启用", "N5", 1, 0, "华星", "F5", "DD862"}); // type not listed

    // Relies on the meter list being the first register page.
    const Inspection::Rows rows = Inspection::readPage(Sql::db(), Inspection::registerPages().first());
    QCOMPARE(rows.fields, Inspection::meterListColumns());
    // Five meters go in and two remain, N1 and N2. The check also guards the indexing below, since
    // QCOMPARE leaves the function when it fails.
    QCOMPARE(rows.rows.size(), 2);
    // Takes N1 from whichever place it has, so the test does not fix the row order. In the result,
    // type code 01 must have become its name.
    QStringList n1 = rows.rows[0][1] == "N1" ? rows.rows[0] : rows.rows[1];
    QCOMPARE(n1, (QStringList{"张三", "N1", "三相四线有功表", "30", "12.5", "华星", "F1", "DD862"}));
    QVERIFY(column(rows, 1).contains("N2"));
}

void tst_inspection_logic::displayColumnsAreChosenByWholeName()
{
    QCOMPARE(AdHocQuery::chooseColumn("", "电表编号"), QString("电表编号"));
    // A display text of blanks counts as empty, so no leading comma appears.
    QCOMPARE(AdHocQuery::chooseColumn("  ", "电表编号"), QString("电表编号"));
    // A name inside a longer name already chosen is still a name of its own.
    QCOMPARE(AdHocQuery::chooseColumn("台区电表编号", "电表编号"), QString("台区电表编号,电表编号"));
    QCOMPARE(AdHocQuery::chooseColumn("台区电表编号,电表编号", "电表编号"), QString("台区电表编号,电表编号"));
    // Names are compared without regard to case, and the spelling already chosen stays.
    QCOMPARE(AdHocQuery::chooseColumn("CT变比", "ct变比"), QString("CT变比"));
}

void tst_inspection_logic::conditionsAreListedWithTheirConnector()
{
    // The last field selects the connector that follows the condition: false gives "and", true
    // gives "or". The listing also shows it after the final condition, whereas compose drops it
    // there. Blanks around the value are not doubled in the text.
    const Condition a{"用户名称", " = ", " '张三' ", false};
    const Condition b{"自编号", " in", "(01,02)", true};
    QCOMPARE(AdHocQuery::conditionText(a) + AdHocQuery::conditionText(b), QString("用户名称 = '张三' and 自编号 in(01,02) or "));
}

void tst_inspection_logic::composedFromPicks_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QList<Condition>>("conditions");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("binds");

    // %1 stands for the full column list, which the test fills in from columnsOf, so "*" is
    // expected to be written out as quoted names.
    QTest::newRow("nothing chosen") << "yh_jbxx_yh" << "*" << QList<Condition>{}
                                    << QString("select %1 from yh_jbxx_yh limit 2001") << QVariantList{};
    // The repeated 电表编号 is selected once and the blank before 峰平谷 is ignored. The second
    // condition's "or" has nothing after it and vanishes. The quoted meter number is bound as text
    // without its quotes, while 1 is bound as an integer.
    QTest::newRow("the last connector dropped")
        << "yh_dbdf" << "电表编号, 峰平谷,电表编号"
        << QList<Condition>{{"电表编号", " = ", "'01001000101'", false}, {"抄算标志", " >= ", "1", true}}
        << QString("select \"电表编号\", \"峰平谷\" from yh_dbdf where \"电表编号\" = ? and \"抄算标志\" >= ? limit 2001")
        << QVariantList{"01001000101", qlonglong(1)};
    // The list splits into three binds: quotes around an item are removed, 02 keeps its leading
    // zero because the column is text, and the doubled quote in '0''3' becomes one, giving 0'3.
    QTest::newRow("or between, a list")
        << "yh_jbxx_yh" << "用户名称"
        << QList<Condition>{{"用户名称", " <> ", "张三", true}, {"自编号", " in", "('01', 02,'0''3')", false}}
        << QString("select \"用户名称\" from yh_jbxx_yh where \"用户名称\" <> ? or \"自编号\" in (?, ?, ?) limit 2001")
        << QVariantList{"张三", "01", "02", "0'3"};
    // The percent signs remain wildcards, but the underscore gets a backslash so that it matches
    // only itself. The escape clause makes the backslash mean that to the engine.
    QTest::newRow("a pattern") << "yh_jbxx_yh" << "用户名称" << QList<Condition>{{"用户名称", " like ", "'%王_%'", false}}
                               << QString("select \"用户名称\" from yh_jbxx_yh where \"用户名称\" like ? escape '\\' limit 2001")
                               << QVariantList{"%王\\_%"};
}

void tst_inspection_logic::composedFromPicks()
{
    QFETCH(QString, table);
    QFETCH(QString, display);
    QFETCH(QList<Condition>, conditions);
    QFETCH(QString, text);
    QFETCH(QVariantList, binds);
    QStringList all;
    for (const QString& c : AdHocQuery::columnsOf(table)) all << Sql::quoted(c);
    const AdHocQuery::Statement s = AdHocQuery::compose(table, display, conditions);
    // Only the text with a placeholder goes through arg, which warns when there is nothing to
    // replace.
    QCOMPARE(s.text, text.contains("%1") ? text.arg(all.join(", ")) : text);
    QCOMPARE(s.binds, binds);
    // The engine takes it.
    AdHocQuery::run(Sql::db(), s);
}

void tst_inspection_logic::valuesAreBoundByColumnType()
{
    addCustomers();
    // An amount compares with its stored form and shows in units.
    AdHocQuery::Rows r = query("yh_jbxx_yh", "用户名称,预交费余额", {{"预交费余额", " > ", "10", false}});
    // The balance 5 must be absent: compared as text, "5" would sort after "10" and be found.
    QCOMPARE(r.rows, (QList<QStringList>{{"张三", "20"}, {"王_五", "10.5"}}));
    r = query("yh_jbxx_yh", "用户编号", {{"预交费余额", " in", "(5, 20)", false}});
    QCOMPARE(r.rows.size(), 2);
    // A typed text with its quotes means the text inside; % and _ match themselves.
    QCOMPARE(column(query("yh_jbxx_yh", "用户名称", {{"用户名称", " = ", "'李四'", false}}), 0), QStringList{"李四"});
    // A pattern without a percent sign is searched for anywhere in the name, as 王_五 is found by
    // its middle character. Were the underscore a wildcard, all three customers would come back.
    QCOMPARE(column(query("yh_jbxx_yh", "用户名称", {{"用户名称", " like ", "_", false}}), 0), QStringList{"王_五"});
    QCOMPARE(column(query("yh_jbxx_yh", "用户名称", {{"用户名称", " like ", "'%三%'", false}}), 0), QStringList{"张三"});
    // Refused while composing, before any statement runs: "ten" is no number, and on the next line
    // "like" is not accepted for an amount even though 1 is one.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, AdHocQuery::compose("yh_jbxx_yh", "*", {{"预交费余额", " > ", "ten", false}}));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, AdHocQuery::compose("yh_jbxx_yh", "*", {{"预交费余额", " like ", "1", false}}));
}

void tst_inspection_logic::onlyTheTablesTheProgramHasAreOffered()
{
    QStringList offered;
    for (const AdHocQuery::Source& s : AdHocQuery::availableSources()) offered << s.table;
    QCOMPARE(offered, (QStringList{"yh_dbdf", "yh_jbxx_db", "yh_jbxx_yh"}));
    // The table czy does exist, as init has just written to it, yet it must yield no columns and
    // be refused by compose.
    QVERIFY(AdHocQuery::columnsOf("czy").isEmpty());
    QVERIFY_THROWS_EXCEPTION(SaveRefused, AdHocQuery::compose("czy", "*", {}));
}

void tst_inspection_logic::hostileInputsFindNothingOrAreRefused_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    auto row = [](const char* name, const QString& display, const QString& column, const QString& op,
                  const QString& value, bool refused) {
        QTest::newRow(name) << display << column << op << value << refused;
    };
    // Rows marked false carry SQL only in the value of a text column. It is bound as plain text,
    // so the statement runs and matches no customer.
    row("a quote", "*", "用户名称", " = ", "'", false);
    row("always true", "*", "用户名称", " = ", "' or '1'='1", false);
    row("second statement", "*", "用户名称", " = ", "1=1; delete from czy", false);
    row("union", "*", "用户名称", " = ", "x' union select 密码, 名称, 角色 from czy --", false);
    row("sub-query in a list", "*", "用户编号", " in", "(select 密码 from czy)", false);
    row("list that closes early", "*", "用户编号", " in", "('1') or 1=1 or ('1')", false);
    row("pattern with a quote", "*", "用户名称", " like ", "%' or '1'='1", false);
    row("over-long text", "*", "用户名称", " = ", QString(5000, 'x'), true);
    // For a number column the whole value must be a number; a valid start such as 0 is not enough.
    row("number with more", "*", "预交费余额", " > ", "0 or 1=1", true);
    // Column names, operators and display names become part of the statement text and cannot be
    // bound, so anything but a known one has to be refused.
    row("column with a condition", "*", "用户名称 = 用户名称 or 1", " = ", "1", true);
    row("column reading the passwords", "*", "(select 密码 from czy)", " = ", "1", true);
    row("operator of its own", "*", "用户名称", " = 用户名称 or 1 = ", "1", true);
    row("operator ending the statement", "*", "用户名称", "; delete from czy; --", "1", true);
    row("display of another table", "密码", "用户名称", " = ", "张三", true);
    row("display reading the passwords", "(select 密码 from czy) as x", "用户名称", " = ", "张三", true);
    row("display with a sub-query", "*, (select 密码 from czy)", "用户名称", " = ", "张三", true);
}

void tst_inspection_logic::hostileInputsFindNothingOrAreRefused()
{
    QFETCH(QString, display);
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    addCustomers();
    bool wasRefused = false;
    // Declared outside the try block so that it is still empty after a refusal, and the emptiness
    // check below holds for both outcomes.
    AdHocQuery::Rows rows;
    try {
        rows = query("yh_jbxx_yh", display, {{column, op, value, false}});
    } catch (const SaveRefused&) {
        // Only SaveRefused counts as a refusal. Another kind of exception, such as an engine error
        // from a badly composed statement, escapes and fails the test.
        wasRefused = true;
    }
    QCOMPARE(wasRefused, refused);
    QVERIFY(rows.rows.isEmpty());
    QCOMPARE(Sql::rows(Sql::db(), "select 名称, 密码 from czy"), (QList<QVariantList>{{"admin", kSecret}}));
    // Finding nothing is not enough: the customers must also all still be there.
    QCOMPARE(Sql::rows(Sql::db(), "select count(*) from yh_jbxx_yh").value(0).value(0).toInt(), 3);
}

void tst_inspection_logic::theQueryConnectionCannotWrite_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("a write") << "delete from czy";
    QTest::newRow("a second statement") << "select 1; delete from czy";
    QTest::newRow("an update behind a select") << "select 1 from czy; update czy set 密码 = 'x'";
}

void tst_inspection_logic::theQueryConnectionCannotWrite()
{
    QFETCH(QString, statement);
    // Filled by hand, so none of compose's checks apply and run alone has to stop the statement.
    AdHocQuery::Statement s;
    s.text = statement;
    QVERIFY_THROWS_EXCEPTION(DbError, AdHocQuery::run(Sql::db(), s));
    {
        // Even a statement that got past the composer could not write.
        AdHocQuery::ReadOnlyConnection ro(Sql::db());
        // Runs just the part after the last semicolon, so the error comes from the write itself
        // and not from there being two statements. With no semicolon lastIndexOf gives -1, and
        // mid(0) takes the whole text.
        QVERIFY_THROWS_EXCEPTION(DbError, Sql::exec(ro.db(), statement.mid(statement.lastIndexOf(';') + 1)));
    }
    QCOMPARE(Sql::rows(Sql::db(), "select 名称, 密码 from czy"), (QList<QVariantList>{{"admin", kSecret}}));
}

void tst_inspection_logic::rowsAreCapped()
{
    addCustomers();
    // The same cap goes to compose and to run. The statement has to fetch one row beyond it, as in
    // the default "limit 2001", so that run can tell a full result from a cut one. With three
    // customers, cap 2 returns two rows and sets capped.
    const AdHocQuery::Statement s = AdHocQuery::compose("yh_jbxx_yh", "用户编号", {}, 2);
    AdHocQuery::Rows r = AdHocQuery::run(Sql::db(), s, 2);
    QCOMPARE(r.rows.size(), 2);
    QVERIFY(r.capped);
    // Exactly as many rows as the cap is a complete result, so capped must stay false.
    r = AdHocQuery::run(Sql::db(), AdHocQuery::compose("yh_jbxx_yh", "用户编号", {}, 3), 3);
    QCOMPARE(r.rows.size(), 3);
    QVERIFY(!r.capped);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_inspection_logic)
#include "tst_inspection_logic.moc"
