// The dictionaries without their windows: installed rows, numbering of new
// codes (also when another workstation saved first), messages for refused
// writes, the transformer-loss filter, and the run-time choice of a price
// column — each on the engine the test runs on.
#include "Decimal.h"
#include "Dictionaries.h"
#include "LossTables.h"
#include "Numbering.h"
#include "Recordset.h"
#include "Sql.h"
#include "TariffColumns.h"
#include "CoreTestSupport.h"

// Checks the dictionary rules directly against a database, with record sets standing in for the
// windows that would hold them. A test usually fills a table, asks Dictionaries or TariffColumns
// for a code, filter or column name, and then uses the answer in real SQL, so a name that looks
// right but does not exist in the schema fails too. Two record sets over one table play two
// workstations in the numbering tests. Each test function and data row runs on its own
// TestDatabase, made in init() and dropped in cleanup().
class tst_dict_logic : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void installedRows();
    void proposedCode_data();
    void proposedCode();
    void aCodeTakenMeanwhileGivesTheNextFreeOne();
    void aFullRangeRefusesTheSave();
    void refusedWritesAreNamed();
    void freeTariffNumber_data();
    void freeTariffNumber();
    void lossTableFilter_data();
    void lossTableFilter();

    void priceColumn_data();
    void priceColumn();
    void unknownVoltageOrSlotHasNoColumn();
    void pumpingHeadColumn_data();
    void pumpingHeadColumn();
    void powerFactorColumn_data();
    void powerFactorColumn();

private:
    // Held only for its lifetime: the tests reach the database through Sql::db(), which needs this
    // object alive.
    std::unique_ptr<TestDatabase> m_db;
};

namespace {
// A table name cannot be bound as a parameter, so it is put into the text; the callers pass fixed
// names.
QList<QStringList> codeNames(const QString& table)
{
    QList<QStringList> out;
    for (const QVariantList& r : Sql::rows(Sql::db(), QStringLiteral("select 编号, 名称 from %1 order by 编号").arg(table)))
        out << QStringList{r[0].toString(), r[1].toString()};
    return out;
}

// A record set over a dictionary as a window holds it, numbering at save.
std::unique_ptr<Recordset> dictionary(const QString& table, int width)
{
    // Kept on the heap so that the address given to numberAtSave() stays the same when ownership
    // passes to the caller.
    auto rs = std::make_unique<Recordset>();
    rs->setTable(table);
    rs->setQuery(QStringLiteral("select * from %1 order by 编号").arg(table));
    rs->requery();
    Dictionaries::numberAtSave(rs.get(), width);
    return rs;
}

// Offers a code the way a window does. The proposal looks at stored rows, so two record sets that
// both add before either saves are offered the same code.
void addOffered(Recordset& rs, int width)
{
    rs.addNew();
    rs.setValue(Dictionaries::kCodeColumn, Dictionaries::proposeCode(Sql::db(), rs.table(), width));
}
} // namespace

void tst_dict_logic::installedRows()
{
    const QList<QStringList> meterTypes{{"01", "三相四线有功表"}, {"02", "三相四线无功表"}, {"03", "三相三线有功表"},
                                        {"04", "三相三线无功表"}, {"05", "单相单线有功表"}, {"06", "电子式单线有功表"}};
    QCOMPARE(codeNames("zd_dblx"), meterTypes);
    const QList<QStringList> transformerTypes{{"01", "农改"}, {"02", "未改"}, {"03", "专用变"}, {"04", "农建"}};
    QCOMPARE(codeNames("zd_byqlx"), transformerTypes);
    // The two surcharge rows the calculation reads by position: the rate is the third column.
    const auto jjxm = Sql::rows(Sql::db(), "select * from zd_jjxm order by 编号");
    QCOMPARE(jjxm.size(), 2);
    QCOMPARE(jjxm[0][0].toString(), QString("01"));
    QCOMPARE(jjxm[1][0].toString(), QString("02"));
    // The rate is installed as zero, so the surcharges add nothing until someone enters one.
    QCOMPARE(Decimal::fromStored(jjxm[0][2]), Decimal(0));
    // The price columns are read by their quoted names on both engines.
    insertRow("zd_dj", {"电价号", "电价类别", "1KV", "开征35KV", "高峰10KV", "高扬程50-100"},
              {"21", "居民生活", "0.52", "0.61", "0.8", "0.33"});
    QCOMPARE(Decimal::fromStored(GetScalar(QString("select %1 from zd_dj where 电价号=?").arg(Sql::quoted("高扬程50-100")), {"21"})),
             *Decimal::parse(u"0.33"));
}

void tst_dict_logic::proposedCode_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("codes"); // the table's codes; empty: emptied
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected"); // empty: the range is used up
    QTest::newRow("surcharges emptied") << "zd_jjxm" << QStringList() << 2 << "01";
    QTest::newRow("surcharges as installed") << "zd_jjxm" << QStringList{"01", "02"} << 2 << "03";
    QTest::newRow("pricing methods empty") << "zd_jjfs" << QStringList() << 1 << "1";
    // The next code is worked out as a number and padded to the width: after "09" comes "10", and
    // an empty table starts at "01".
    QTest::newRow("power factors 01-09")
        << "zd_glys" << QStringList{"01", "02", "03", "04", "05", "06", "07", "08", "09"} << 2 << "10";
    QTest::newRow("meter types") << "zd_dblx" << QStringList{"01", "02", "03", "04", "05", "06"} << 2 << "07";
    QTest::newRow("gaps are not filled") << "zd_dbxh" << QStringList{"01", "05"} << 2 << "06";
    // With 99 taken the range counts as full although 02 to 98 are free, because the proposal is
    // the highest code plus one.
    QTest::newRow("two digits used up") << "zd_byqxh" << QStringList{"01", "99"} << 2 << "";
    QTest::newRow("one digit used up") << "zd_jjfs" << QStringList{"1", "9"} << 1 << "";
}

void tst_dict_logic::proposedCode()
{
    QFETCH(QString, table);
    QFETCH(QStringList, codes);
    QFETCH(int, width);
    QFETCH(QString, expected);
    // Some dictionaries come with installed rows; they are removed so that the highest code is the
    // one given in the data row.
    Sql::exec(QString("delete from %1").arg(table));
    for (const QString& c : codes) insertRow(table, {"编号"}, {c});
    if (expected.isEmpty()) {
        // A full range is reported by an exception and not by an empty code, which a caller might
        // store.
        QVERIFY_THROWS_EXCEPTION(Numbering::RangeFull, Dictionaries::proposeCode(Sql::db(), table, width));
        return;
    }
    QCOMPARE(Dictionaries::proposeCode(Sql::db(), table, width), expected);
}

// The code offered at adding is provisional. The first save keeps 03; the second finds it taken
// and moves its row to 04, with the text entered for it unchanged.
void tst_dict_logic::aCodeTakenMeanwhileGivesTheNextFreeOne()
{
    // Two workstations add a surcharge item; both are offered "03".
    auto a = dictionary("zd_jjxm", 2);
    auto b = dictionary("zd_jjxm", 2);
    addOffered(*a, 2);
    addOffered(*b, 2);
    a->setValue("项目名称", "甲");
    b->setValue("项目名称", "乙");
    // Before the saves b still shows the offered 03, so the 04 seen later comes from the save
    // itself.
    QCOMPARE(b->value("编号").toString(), QString("03"));
    a->update();      // written when the row is left
    b->updateBatch(); // written by 保存
    QCOMPARE(b->value("编号").toString(), QString("04"));
    QCOMPARE(GetScalar("select 项目名称 from zd_jjxm where 编号=?", {"03"}).toString(), QString("甲"));
    QCOMPARE(GetScalar("select 项目名称 from zd_jjxm where 编号=?", {"04"}).toString(), QString("乙"));
    QVERIFY(!b->hasPendingChanges());
}

// With 1 to 8 stored, both record sets are offered 9. The second save then has no code to move to,
// so it must fail and keep its row pending.
void tst_dict_logic::aFullRangeRefusesTheSave()
{
    for (const char* c : {"1", "2", "3", "4", "5", "6", "7", "8"}) insertRow("zd_jjfs", {"编号"}, {c});
    auto a = dictionary("zd_jjfs", 1);
    auto b = dictionary("zd_jjfs", 1);
    addOffered(*a, 1);
    addOffered(*b, 1);
    a->updateBatch(); // takes "9", the last one-digit code
    try {
        b->updateBatch();
        QFAIL("a tenth code was stored");
    } catch (const DbError& e) {
        QCOMPARE(Dictionaries::writeFailureMessage(e, "编号"), Numbering::kRangeFullMessage);
    }
    // The count is the check that matters: codes compare as text, where "10" sorts before "9", so
    // the maximum alone would not reveal a stored "10".
    QCOMPARE(GetScalar("select count(*) from zd_jjfs").toInt(), 9);
    QCOMPARE(GetScalar("select max(编号) from zd_jjfs").toString(), QString("9"));
    QVERIFY(b->hasPendingChanges()); // nothing lost until the window reloads
}

void tst_dict_logic::freeTariffNumber_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("offered");
    // The search runs from x1 upwards: 31 is taken, so 32 is offered.
    QTest::newRow("first composite") << QStringList{"00", "21", "31"} << QStringList{} << "3" << "32";
    QTest::newRow("catalogue gap") << QStringList{"21", "23"} << QStringList{} << "2" << "22";
    QTest::newRow("pending row counts") << QStringList{"21"} << QStringList{"22"} << "2" << "23";
    // x0 is tried last within a prefix, once x1 to x9 are gone.
    QTest::newRow("x0 after x9") << QStringList{"21", "22", "23", "24", "25", "26", "27", "28", "29"} << QStringList{}
                                 << "2" << "20";
    // With 30 to 39 taken the search leaves the prefix and starts at 01. That one is pending in
    // the window, so 02 is offered.
    QTest::newRow("prefix used up") << QStringList{"30", "31", "32", "33", "34", "35", "36", "37", "38", "39"}
                                    << QStringList{"01"} << "3" << "02";
}

void tst_dict_logic::freeTariffNumber()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, pending);
    QFETCH(QString, prefix);
    QFETCH(QString, offered);
    for (const QString& t : stored) insertRow("zd_dj", {"电价号"}, {t});
    // pending holds numbers of rows typed but not yet stored; the database cannot know them, so
    // they are passed in.
    QCOMPARE(Dictionaries::freeTariffNumber(Sql::db(), prefix, pending), offered);
}

void tst_dict_logic::refusedWritesAreNamed()
{
    insertRow("zd_dj", {"电价号"}, {"00"});
    Recordset rs;
    rs.setTable("zd_dj");
    rs.setQuery("select * from zd_dj order by 电价号");
    rs.requery();
    rs.addNew();
    rs.setValue(0, "00");
    try {
        rs.update();
        QFAIL("a second tariff 00 was stored");
    } catch (const DbError& e) {
        QCOMPARE(Dictionaries::writeFailureMessage(e, "电价号"), QString("电价号已经存在，不能重复，这一行没有保存！"));
    }
    // The refused row is still the current new row, so emptying its number is enough to try the
    // second kind of refusal.
    rs.setValue(0, QVariant());
    try {
        rs.update();
        QFAIL("a tariff without number was stored");
    } catch (const DbError& e) {
        QCOMPARE(Dictionaries::writeFailureMessage(e, "电价号"), QString("电价号不能为空，这一行没有保存！"));
    }
    QCOMPARE(GetScalar("select count(*) from zd_dj").toInt(), 1);
}

void tst_dict_logic::lossTableFilter_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("capacity");
    QTest::addColumn<QStringList>("expected"); // 编号 of the rows shown
    QTest::newRow("model and capacity") << "S7" << "100" << QStringList{"1", "2"};
    QTest::newRow("model alone") << "S7" << "" << QStringList{"1", "2", "3"};
    QTest::newRow("capacity alone") << "" << "100" << QStringList{"1", "2", "4"};
    // The capacity is compared as a number, so "100.0" finds the rows stored with 100.
    QTest::newRow("capacity written 100.0") << "" << "100.0" << QStringList{"1", "2", "4"};
    // Must find nothing. Ignoring the unreadable capacity would show rows 1, 2 and 3 of the model.
    QTest::newRow("capacity not a number") << "S7" << "abc" << QStringList();
    QTest::newRow("quote in the model") << "S7' or '1'='1" << "" << QStringList();
}

void tst_dict_logic::lossTableFilter()
{
    QFETCH(QString, model);
    QFETCH(QString, capacity);
    QFETCH(QStringList, expected);
    const QStringList cols{"编号", "电量范围", "变压器型号", "容量", "有功变损", "无功变损"};
    insertRow("zd_bsb", cols, {"1", 1000, "S7", 100, "12.5", 40});
    insertRow("zd_bsb", cols, {"2", 3000, "S7", 100, 20, 60});
    insertRow("zd_bsb", cols, {"3", 1000, "S7", 50, 8, 25});
    insertRow("zd_bsb", cols, {"4", 1000, "S9", 100, 10, 30});
    // With both fields empty there is no filter at all, which differs from a filter that finds
    // nothing.
    QVERIFY(!Dictionaries::lossTableFilter("", ""));
    const auto q = Dictionaries::lossTableFilter(model, capacity);
    QVERIFY(q);
    QStringList shown;
    // The entered values travel in binds, apart from the statement, which is why a quote in the
    // model is compared as text. The sort is appended, so the statement must end where an order by
    // may follow.
    for (const QVariantList& r : Sql::rows(Sql::db(), q->statement + " order by 编号", q->binds)) shown << r[0].toString();
    QCOMPARE(shown, expected);
    // The quick table's columns as the calculation reads them by position.
    const auto all = Sql::rows(Sql::db(), Dictionaries::lossTableQuery().statement);
    QCOMPARE(all.size(), 4);
    // Index 4 is 有功变损, the fifth column, and the first row is the one stored with 12.5.
    QCOMPARE(Decimal::fromStored(all[0][4]), *Decimal::parse(u"12.5"));
}

void tst_dict_logic::priceColumn_data()
{
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("levy");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("expected");
    for (const QString& v : TariffColumns::voltages()) {
        for (const QString& levy : {QStringLiteral("未开征"), QStringLiteral("已开征"), QString()}) {
            // Only 未开征 selects the plain column; an empty levy is treated like 已开征. For 35KV that
            // gives "35KV" in the first case and "开征35KV" in the others.
            const QString base = levy == QStringLiteral("未开征") ? v : QStringLiteral("开征") + v;
            const QString tag = v + "/" + (levy.isEmpty() ? QStringLiteral("(none)") : levy);
            QTest::newRow(qPrintable(tag + "/ordinary")) << v << levy << "" << base;
            QTest::newRow(qPrintable(tag + "/平")) << v << levy << "平" << base;
            // Peak and valley prices do not depend on the levy: 峰 with 35KV gives "高峰35KV" for all
            // three levy texts.
            QTest::newRow(qPrintable(tag + "/峰")) << v << levy << "峰" << QStringLiteral("高峰") + v;
            QTest::newRow(qPrintable(tag + "/谷")) << v << levy << "谷" << QStringLiteral("低谷") + v;
        }
    }
    QTest::newRow("blanks around the stored texts") << " 35KV " << "未开征 " << " 平" << "35KV";
}

void tst_dict_logic::priceColumn()
{
    QFETCH(QString, voltage);
    QFETCH(QString, levy);
    QFETCH(QString, slot);
    QFETCH(QString, expected);
    const auto col = TariffColumns::priceColumn(voltage, levy, slot);
    QVERIFY(col);
    QCOMPARE(col->name(), expected);
    // Every price column holds its own price; the chosen column reads its own.
    QStringList cols{"电价号"};
    QVariantList values{"22"};
    int n = 0;
    // Fills every combination of prefix and voltage with a different price: 0.01, 0.02, 0.03 and
    // so on. Were two prices equal, reading the wrong column could go unnoticed.
    for (const QString& prefix : {QString(), QStringLiteral("开征"), QStringLiteral("高峰"), QStringLiteral("低谷")})
        for (const QString& v : TariffColumns::voltages()) {
            cols << prefix + v;
            values << QString("0.%1").arg(++n, 2, 10, QChar('0'));
        }
    insertRow("zd_dj", cols, values);
    const QString price = values.at(cols.indexOf(expected)).toString();
    const QVariant read = GetScalar(QString("select %1 from zd_dj where 电价号=?").arg(Sql::quoted(col->name())), {"22"});
    QCOMPARE(Decimal::fromStored(read), *Decimal::parse(price));
}

// The result is empty unless the voltage and slot are known ones. The name goes into SQL as text,
// so an unknown voltage must never be passed through, as the third case shows.
void tst_dict_logic::unknownVoltageOrSlotHasNoColumn()
{
    QVERIFY(!TariffColumns::priceColumn("220V", "未开征", ""));
    QVERIFY(!TariffColumns::priceColumn("", "已开征", "峰"));
    QVERIFY(!TariffColumns::priceColumn("10KV\"; drop table zd_dj; --", "未开征", ""));
    QVERIFY(!TariffColumns::priceColumn("10KV", "未开征", "尖"));
}

void tst_dict_logic::pumpingHeadColumn_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("expected"); // empty: no high-lift column
    QTest::newRow("40") << "40" << "";
    QTest::newRow("50") << "50" << "高扬程50-100";
    QTest::newRow("100") << "100" << "高扬程50-100";
    // Both ends of a band belong to it, but the bands are stated in whole numbers: 100.5 lies
    // above 50-100 and below 101-200, and gets no column.
    QTest::newRow("100.5 between bands") << "100.5" << "";
    QTest::newRow("101") << "101" << "高扬程101-200";
    QTest::newRow("120") << "120" << "高扬程101-200";
    QTest::newRow("201") << "201" << "高扬程201-300";
    QTest::newRow("300") << "300" << "高扬程201-300";
    QTest::newRow("301") << "301" << "高扬程300以上";
    QTest::newRow("1000") << "1000" << "高扬程300以上";
}

void tst_dict_logic::pumpingHeadColumn()
{
    QFETCH(QString, head);
    QFETCH(QString, expected);
    const auto col = TariffColumns::pumpingHeadColumn(*Decimal::parse(head));
    QCOMPARE(col ? col->name() : QString(), expected);
    // No column is a valid result here, and there is nothing to read from the table then.
    if (!col) return;
    insertRow("zd_dj", {"电价号", "高扬程50-100", "高扬程101-200", "高扬程201-300", "高扬程300以上"},
              {"36", "0.1", "0.2", "0.3", "0.4"});
    const QVariant read = GetScalar(QString("select %1 from zd_dj where 电价号=?").arg(Sql::quoted(col->name())), {"36"});
    const QStringList bands{"高扬程50-100", "高扬程101-200", "高扬程201-300", "高扬程300以上"};
    // The list follows the order of the inserted prices, so the position gives the price:
    // 高扬程201-300 has index 2 and holds 0.3.
    QCOMPARE(Decimal::fromStored(read), *Decimal::parse(QString("0.%1").arg(bands.indexOf(expected) + 1)));
}

void tst_dict_logic::powerFactorColumn_data()
{
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.80") << "0.80" << "标准80";
    // The standard is matched by value, so 0.8 and 0.80 choose the same column.
    QTest::newRow("0.8") << "0.8" << "标准80";
    QTest::newRow("0.85") << "0.85" << "标准85";
    QTest::newRow("0.90") << "0.90" << "标准90";
    QTest::newRow("0.00 no adjustment") << "0.00" << "";
    QTest::newRow("0.95") << "0.95" << "";
    // The value is not rounded to a nearby standard; 0.805 gets no column.
    QTest::newRow("0.805") << "0.805" << "";
}

void tst_dict_logic::powerFactorColumn()
{
    QFETCH(QString, standard);
    QFETCH(QString, expected);
    const auto col = TariffColumns::powerFactorColumn(*Decimal::parse(standard));
    QCOMPARE(col ? col->name() : QString(), expected);
    if (!col) return;
    insertRow("zd_glys", {"编号", "功率因数", "标准80", "标准85", "标准90"}, {"01", "0.7", "-0.5", "1.5", "2.5"});
    const QVariant read = GetScalar(
        QString("select %1 from zd_glys where 功率因数=? order by 编号").arg(Sql::quoted(col->name())), {"0.7"});
    // One rate is negative, so the sign must survive storing and reading as well.
    const QMap<QString, QString> rates{{"标准80", "-0.5"}, {"标准85", "1.5"}, {"标准90", "2.5"}};
    QCOMPARE(Decimal::fromStored(read), *Decimal::parse(rates.value(expected)));
}

// The class is declared in this source file, so the moc file for it has to be included below,
// after the declaration.
QTEST_MAIN(tst_dict_logic)
#include "tst_dict_logic.moc"
