// The code vocabulary: tree keys both ways, and the prefix condition that
// selects exactly the codes under a code on both engines.
#include "CoreTestSupport.h"
#include "OrgCode.h"
#include "Sql.h"

// Checks that tree keys and codes convert into each other without loss, and that the prefix
// condition picks the right rows when a database runs it. Both tests are driven by the rows of
// their _data slots. The first needs no database; the second fills a new one for each row and
// compares the sorted result with the expected list.
class tst_orgcode : public QObject {
    Q_OBJECT
private slots:
    void treeKeys_data();
    void treeKeys();
    void prefixConditionSelectsExactlyTheCodesUnder_data();
    void prefixConditionSelectsExactlyTheCodesUnder();
};

void tst_orgcode::treeKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    // The root is a whole word with an empty code; the other keys are one letter followed by the
    // code.
    QTest::newRow("root") << "root" << int(OrgCode::Node::Root) << "";
    QTest::newRow("office") << "z01" << int(OrgCode::Node::Office) << "01";
    QTest::newRow("district") << "t01001" << int(OrgCode::Node::District) << "01001";
    QTest::newRow("customer") << "h010010001" << int(OrgCode::Node::Customer) << "010010001";
    QTest::newRow("meter") << "b01001000101" << int(OrgCode::Node::Meter) << "01001000101";
    QTest::newRow("line") << "x02" << int(OrgCode::Node::Line) << "02";
}

void tst_orgcode::treeKeys()
{
    QFETCH(QString, key);
    QFETCH(int, kind);
    QFETCH(QString, code);
    // The blanks check that decoding trims; the way back must give the key without them.
    const auto d = OrgCode::decodeTreeKey(" " + key + " ");
    QVERIFY(d);
    QCOMPARE(int(d->kind), kind);
    QCOMPARE(d->code, code);
    QCOMPARE(OrgCode::treeKey(OrgCode::Node(kind), code), key);
    QCOMPARE(OrgCode::codeOfKey(key, OrgCode::Node(kind)), code);
    // Asking for a kind the key doesn't have yields an empty code. The office row is left out
    // because its true answer is 01.
    if (kind != int(OrgCode::Node::Office)) QCOMPARE(OrgCode::codeOfKey(key, OrgCode::Node::Office), QString());
    QVERIFY(!OrgCode::decodeTreeKey("q01"));
}

void tst_orgcode::prefixConditionSelectsExactlyTheCodesUnder_data()
{
    // Expected codes stand in text order, as the query sorts them, so "1" comes after "09001" and
    // before "10001".
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("office 01") << "01" << QStringList{"01", "01001", "01009", "01099", "01999"};
    QTest::newRow("office 09") << "09" << QStringList{"09001"};
    // Raising the last digit to get an upper bound has to carry here, from 019 to 02, and 02001
    // must still stay out.
    QTest::newRow("last digit 9") << "019" << QStringList{"01999"};
    // No two-digit prefix follows 99, so an upper bound of the same length doesn't exist.
    QTest::newRow("office 99") << "99" << QStringList{"99001", "99999"};
    QTest::newRow("district") << "01001" << QStringList{"01001"};
    QTest::newRow("nothing under") << "05" << QStringList{};
    QTest::newRow("empty prefix: all") << ""
                                       << QStringList{"0", "01", "01001", "01009", "01099", "01999", "02001",
                                                      "09001", "1", "10001", "99001", "99999"};
}

void tst_orgcode::prefixConditionSelectsExactlyTheCodesUnder()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);
    TestDatabase db;
    // Stored unsorted, with "0", "01" and "1" among them: codes shorter than a prefix must not
    // match it, while "01" does match itself.
    for (const char* code : {"01001", "01009", "01099", "01999", "02001", "09001", "10001", "99001", "99999", "0", "01", "1"})
        insertRow("zd_tq_byq", {"变压器编号"}, {QString::fromLatin1(code)});
    // The condition's text and its bind values belong together; both go into the query below.
    const auto c = OrgCode::startsWith(Sql::quoted("变压器编号"), prefix);
    QStringList got;
    for (const QVariantList& r :
         Sql::rows(db.db(), "select 变压器编号 from zd_tq_byq where " + c.sql + " order by 变压器编号", c.binds))
        got << r.value(0).toString();
    QCOMPARE(got, expected);
}

QTEST_MAIN(tst_orgcode)
#include "tst_orgcode.moc"
