// The typed fixture insert: each value stored as the program stores it, on
// this workstation's connection and on another's.
#include "CoreTestSupport.h"
#include "CycleTables.h"
#include "RecordsTables.h"
#include "Sql.h"
#include <QTest>

using namespace schema;

// Checks what insertRow leaves in the database by reading the columns back with plain SQL.
// Quantities such as multipliers and readings are stored as whole numbers of millionths.
class TestFixtures : public QObject {
    Q_OBJECT
private slots:
    void valuesAreStoredAsTheProgramStoresThem();
    void anotherWorkstationInsertsCommitted();
};

void TestFixtures::valuesAreStoredAsTheProgramStoresThem()
{
    TestDatabase t;
    // Mixes the accepted forms of a value: text, a whole number, a Decimal, and nullopt for null.
    insertRow<Readings>({{Readings::meter, "01001000101"},
                         {Readings::segment, "平"},
                         {Readings::period, "202403"},
                         {Readings::multiplier, 20},
                         {Readings::previous, "12.5"},
                         {Readings::current, Decimal::fromText(u"0.000001")},
                         {Readings::tariff, std::nullopt}});
    const auto r = Sql::row(t.db(),
                            QStringLiteral("select 电表编号, 峰平谷, 营业期, 倍率, 上期抄见, 本期抄见, 电价号, 用电量 from yh_dbdf"),
                            {});
    // Ends the case when no row came back, before r is dereferenced below.
    QVERIFY(r);
    QCOMPARE(r->value(0).toString(), QStringLiteral("01001000101"));
    QCOMPARE(r->value(1).toString(), QStringLiteral("平"));
    QCOMPARE(r->value(2).toString(), QStringLiteral("202403"));
    // 20 is stored as 20 × 1,000,000; likewise 12.5 becomes 12500000, and 0.000001 becomes 1, the
    // smallest step.
    QCOMPARE(r->value(3).toLongLong(), 20000000);
    QCOMPARE(r->value(4).toLongLong(), 12500000);
    QCOMPARE(r->value(5).toLongLong(), 1);
    QVERIFY(r->value(6).isNull());
    // A column not given takes its default.
    QCOMPARE(r->value(7).toLongLong(), 0);
}

void TestFixtures::anotherWorkstationInsertsCommitted()
{
    TestDatabase t;
    OtherWorkstation other;
    other.insertRow<Meters>({{Meters::number, MeterNumber::fromStored(u"01001000101")}, {Meters::multiplier, "1.5"}});
    // Read through the first connection, which sees the row only if the other one has committed
    // it.
    const auto r = Sql::row(t.db(), QStringLiteral("select 倍率 from yh_jbxx_db where 电表编号 = ?"), {"01001000101"});
    QVERIFY(r);
    QCOMPARE(r->value(0).toLongLong(), 1500000);
}

// No windows are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFixtures)
#include "tst_fixtures.moc"
