// The tariff rules alone: typed figures in, the row's charges and the bill
// line out, without a database.
#include "DbErrors.h"
#include "TariffRules.h"
#include <QtTest>

using namespace Count;

namespace {
// Checks the charging functions of Count on figures built in memory. base supplies a plain row
// worth 500, and each data row copies it and changes what its rule needs, so the expected figures
// can be worked out by hand. rules passes the inputs through charge and compares the row's charges
// with the bill line, and refusals covers inputs that must end in SaveRefused. The power factor
// and the basic charge are customer-wide figures, so their own tests derive them from energy
// totals before applying them to one row. Figures given to d must be valid numbers, because the
// parse result is dereferenced unchecked.
Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

// The figures agree with each other: (1100 - 100) x 1 = 1000 used, and 1000 x 0.5 = 500. A case
// that changes total or used alone leaves the readings 1000 apart.
ChargeInputs base()
{
    ChargeInputs in;
    in.meter = QStringLiteral("01001000101");
    in.row.number = in.meter;
    in.row.tariff = QStringLiteral("21");
    in.row.previous = 100;
    in.row.current = 1100;
    in.row.multiplier = 1;
    in.row.used = 1000;
    in.row.total = 1000;
    in.price = d("0.5");
    in.category = QStringLiteral("照明");
    in.period = Period(2024, 3);
    in.lastReadDate = QStringLiteral("0");
    in.bank = in.account = QStringLiteral("0");
    return in;
}
}
// Qt Test can carry a type in a data column only once it is known as a metatype.
Q_DECLARE_METATYPE(ChargeInputs)
Q_DECLARE_METATYPE(QList<TariffEnergy>)

class tst_tariff_rules : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void refusals_data();
    void refusals();
    void customerFactors_data();
    void customerFactors();
    void basicCharges_data();
    void basicCharges();
};

void tst_tariff_rules::rules_data()
{
    QTest::addColumn<ChargeInputs>("in");
    QTest::addColumn<QString>("total");        // 合计金额 / 电费合计
    QTest::addColumn<QString>("change");       // 本月欠费 / 存零
    QTest::addColumn<QString>("energyCharge"); // 本期电费
    QTest::addColumn<QStringList>("items");    // name:quantity:price:amount of the filled slots

    QTest::newRow("flat") << base() << "500" << "0" << "500" << QStringList{"照明:1000:0.5:500"};

    // The total includes the loss: 1100 = 1000 + 100. The loss gets an item of its own, 100 x 0.5
    // = 50, and stays out of the energy charge.
    ChargeInputs loss = base();
    loss.row.total = 1100;
    loss.row.loss = 100;
    QTest::newRow("loss priced at the tariff") << loss << "550" << "0" << "500"
                                               << QStringList{"照明:1000:0.5:500", "变损电费:100:0.5:50"};

    // The surcharges add 1000 x 0.007 = 7 and 1000 x 0.02 = 20 to the total, but not to the energy
    // charge.
    ChargeInputs surcharges = base();
    surcharges.rates = {d("0.007"), d("0.02")};
    QTest::newRow("surcharges") << surcharges << "527" << "0" << "500"
                                << QStringList{"照明:1000:0.5:500", "三峡加价费:1000:0.007:7", "电建加价费:1000:0.02:20"};

    // The amount comes from the unrounded quantity: 333.333 x 0.333 = 110.999889, or 111.00 at the
    // cents. The rounded 333 shown on the line would give 110.89.
    ChargeInputs cents = base();
    cents.row.total = cents.row.used = d("333.333");
    cents.price = d("0.333");
    QTest::newRow("rounding at the cents") << cents << "111" << "0" << "111"
                                           << QStringList{"照明:333:0.333:111"};

    // With 0.4 carried in, 111 + 0.4 = 111.4: the customer is billed 111 and 0.4 is carried on.
    ChargeInputs rounded = cents;
    rounded.roundCharging = true;
    rounded.carry = d("0.4");
    QTest::newRow("whole yuan, change carried") << rounded << "111" << "0.4" << "111"
                                                << QStringList{"照明:333:0.333:111"};

    // The first item takes 1000 x 0.333 = 333 and the last 1000 - 333 = 667, so no energy is lost
    // to rounding. 166.5 + 533.6 = 700.1.
    ChargeInputs ratio = base();
    ratio.kind = MeterKind::FixedRatio;
    ratio.items = {{QStringLiteral("照明"), d("0.5"), d("0.333")}, {QStringLiteral("动力"), d("0.8"), d("0.667")}};
    QTest::newRow("fixed ratio: the last item takes the rest")
        << ratio << "700.1" << "0" << "700.1" << QStringList{"照明:333:0.5:166.5", "动力:667:0.8:533.6"};

    // The last item's own 200 is not used: it takes what the charged items leave, 1000 - 300 =
    // 700. The free 100 is not taken off, and 150 + 560 = 710.
    ChargeInputs quantity = base();
    quantity.kind = MeterKind::FixedQuantity;
    quantity.items = {{QStringLiteral("照明"), d("0.5"), Decimal(300)},
                      {QStringLiteral("免费"), Decimal(), Decimal(100)},
                      {QStringLiteral("动力"), d("0.8"), Decimal(200)}};
    QTest::newRow("fixed quantity: a free item keeps its slot empty")
        << quantity << "710" << "0" << "710" << QStringList{"照明:300:0.5:150", ":0:0:0", "动力:700:0.8:560"};

    // For a cycle of one month, 180 splits into 50, 50 and the remaining 80: 20 + 25 + 48 = 93.
    ChargeInputs allowance = base();
    allowance.kind = MeterKind::Preferential;
    allowance.cycle = 1;
    allowance.tiers = {d("0.4"), d("0.5"), d("0.6")};
    allowance.row.total = allowance.row.used = 180;
    QTest::newRow("allowance tiers of 50 kWh a month")
        << allowance << "93" << "0" << "93" << QStringList{"居民优待:50:0.4:20", "居民优待:50:0.5:25", "居民优待:80:0.6:48"};

    // 5 per cent of 500 is 25. The item has no quantity and shows the factor, 0.8, in the price
    // slot; the energy charge itself stays 500.
    ChargeInputs factor = base();
    factor.powerFactor = PowerFactorAdjustment{d("0.8"), Decimal(5)};
    QTest::newRow("power factor adds per cent of the energy charge")
        << factor << "525" << "0" << "500" << QStringList{"照明:1000:0.5:500", "力率电费:0:0.8:25"};

    // The same adjustment is still in the inputs, but tariff 31 makes charge leave it out.
    ChargeInputs reactiveRow = factor;
    reactiveRow.row.tariff = QStringLiteral("31");
    QTest::newRow("power factor only on active tariffs") << reactiveRow << "500" << "0" << "500"
                                                         << QStringList{"照明:1000:0.5:500"};

    // The customer's charge of 1600 is spread over 4000 kWh, so this row's 1000 kWh bear 1600 x
    // 1000 / 4000 = 400.
    ChargeInputs basic = base();
    basic.row.billingType = QStringLiteral("最大容量");
    basic.basic = BasicCharge{Decimal(1600), Decimal(4000)};
    QTest::newRow("basic charge shared by energy") << basic << "900" << "0" << "500"
                                                   << QStringList{"照明:1000:0.5:500", "基本电费:0:14:400"};
}

void tst_tariff_rules::rules()
{
    QFETCH(ChargeInputs, in);
    QFETCH(QString, total);
    QFETCH(QString, change);
    QFETCH(QString, energyCharge);
    QFETCH(QStringList, items);
    const Charged c = charge(in);
    QCOMPARE(c.row.total.toString(), total);
    // charge fills a row and a bill line, and the two must carry the same total and the same
    // change.
    QCOMPARE(c.line.total, c.row.total);
    QCOMPARE(c.row.change.toString(), change);
    QCOMPARE(c.line.monthArrears, c.row.change);
    QCOMPARE(c.row.energyCharge.toString(), energyCharge);
    QStringList got;
    // Empty slots are dropped from the end only. One between two filled slots stays, because the
    // free item's case depends on its position.
    for (const BillItem& i : c.line.items)
        got << QStringLiteral("%1:%2:%3:%4").arg(i.name, i.quantity.toString(), i.price.toString(), i.amount.toString());
    while (!got.isEmpty() && got.last() == QStringLiteral(":0:0:0")) got.removeLast();
    QCOMPARE(got.join(u' '), items.join(u' '));
    // The line's reading part and its statistical price.
    QCOMPARE(c.line.difference, in.row.current - in.row.previous);
    // This is the row's own price even when the items are charged at prices of their own, as with
    // ratios and tiers.
    QCOMPARE(c.line.typePrice, in.price);
    QCOMPARE(c.line.state, 2);
}

void tst_tariff_rules::refusals_data()
{
    QTest::addColumn<ChargeInputs>("in");
    QTest::addColumn<QString>("message");
    ChargeInputs ratio = base();
    ratio.kind = MeterKind::FixedRatio;
    // nullopt is a price that is absent, and is refused. A price of zero is a different thing: it
    // marks the free item in the fixed quantity case.
    ratio.items = {{QStringLiteral("照明"), std::nullopt, d("0.5")}};
    QTest::newRow("ratio without price") << ratio << "电表01001000101的定比电价或定比值为空。";
    // tiers is left unset, and the message must name the cycle that was asked for.
    ChargeInputs tiers = base();
    tiers.kind = MeterKind::Preferential;
    tiers.cycle = 2;
    QTest::newRow("allowance without tiers") << tiers << "没有抄算周期为2的居民优待电价。";
}

void tst_tariff_rules::refusals()
{
    QFETCH(ChargeInputs, in);
    QFETCH(QString, message);
    try {
        // If charge returns normally, QFAIL ends the test; a refusal skips it and has its text
        // compared.
        charge(in);
        QFAIL("charged");
    } catch (const SaveRefused& e) {
        QCOMPARE(e.message(), message);
    }
    QVERIFY_THROWS_EXCEPTION(SaveRefused, allowanceCycle(QStringLiteral("01001000101"), QStringLiteral("0")));
    // Blanks around a stored cycle are ignored, while a cycle of 0 is refused above.
    QCOMPARE(allowanceCycle(QStringLiteral("01001000101"), QStringLiteral(" 2 ")), 2);
}

// A customer's rows summed by tariff give its factor and what each active
// row's energy charge is adjusted by.
void tst_tariff_rules::customerFactors_data()
{
    QTest::addColumn<QList<TariffEnergy>>("byTariff");
    QTest::addColumn<QString>("factor"); // empty: no adjustment
    QTest::addColumn<QString>("adjusted"); // 力率电费 of an energy charge of 200 at a rate of -0.75
    const auto t = [](const char* tariff, const char* withoutLoss, const char* total) {
        return TariffEnergy{QString::fromUtf8(tariff), d(withoutLoss), d(total)};
    };
    // 1000 / √(1000² + 484²) is 0.900. The adjustment is -0.75 per cent of 200, which is -1.5.
    QTest::newRow("active and reactive") << QList<TariffEnergy>{t("21", "1000", "1000"), t("0", "484", "484")} << "0.9"
                                         << "-1.5";
    // The figures with loss, 1100 and 500, would give 0.91, so 0.9 shows that the loss is left
    // out.
    QTest::newRow("loss left out of both")
        << QList<TariffEnergy>{t("21", "1000", "1100"), t("0", "484", "500")} << "0.9" << "-1.5";
    // 600 + 400 = 1000 active against 620 reactive gives 0.85. The 5000 of tariff 31 would push it
    // close to 1.
    QTest::newRow("active tariffs summed, others ignored")
        << QList<TariffEnergy>{t("21", "600", "600"), t("24", "400", "400"), t("31", "5000", "5000"), t("0", "620", "620")}
        << "0.85" << "-1.5";
    QTest::newRow("no reactive energy") << QList<TariffEnergy>{t("21", "1000", "1000")} << "" << "";
    QTest::newRow("reactive only") << QList<TariffEnergy>{t("0", "484", "484"), t("31", "100", "100")} << "" << "";
    QTest::newRow("negative reactive") << QList<TariffEnergy>{t("21", "1000", "1000"), t("0", "-5", "-5")} << "" << "";
    // A factor that rounds to 1 is still a factor, unlike the cases above, which have none.
    QTest::newRow("tiny reactive") << QList<TariffEnergy>{t("21", "1000", "1000"), t("0", "1", "1")} << "1" << "-1.5";
}

void tst_tariff_rules::customerFactors()
{
    QFETCH(QList<TariffEnergy>, byTariff);
    QFETCH(QString, factor);
    QFETCH(QString, adjusted);
    const std::optional<Decimal> f = customerPowerFactor(customerEnergies(byTariff));
    QCOMPARE(f ? f->toString() : QString(), factor);
    // The rate is fixed here, so the expected charge is the same for each factor; finding the rate
    // for a factor is not part of this test.
    if (f) QCOMPARE(powerFactorCharge(Decimal(200), PowerFactorAdjustment{*f, d("-0.75")}).toString(), adjusted);
}

void tst_tariff_rules::basicCharges_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("activeTotal");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("charge"); // empty: none
    QTest::addColumn<QString>("rowShare"); // 基本电费 of a row of 600 kWh
    // 315 x 16 = 5040 for the customer, and 600 of its 1000 kWh make the row's share 3024.
    QTest::newRow("by capacity") << "最大容量" << "1000" << 315 << "5040" << "3024";
    QTest::newRow("by capacity, blanks around") << " 最大容量 " << "1000" << 315 << "5040" << "3024";
    // By demand the capacity plays no part: 1000 x 25 = 25000, and the row bears 15000.
    QTest::newRow("by demand") << "最大需量" << "1000" << 315 << "25000" << "15000";
    QTest::newRow("by capacity, odd share") << "最大容量" << "1000" << 2047 << "32752" << "19651.2";
    // The active total is what the charge is divided by, so at zero or below there is no charge at
    // all, not a charge of 0.
    QTest::newRow("no active energy") << "最大容量" << "0" << 315 << "" << "";
    QTest::newRow("negative active energy") << "最大需量" << "-10" << 315 << "" << "";
}

void tst_tariff_rules::basicCharges()
{
    QFETCH(QString, method);
    QFETCH(QString, activeTotal);
    QFETCH(int, capacity);
    QFETCH(QString, charge);
    QFETCH(QString, rowShare);
    CustomerEnergies e;
    e.activeTotal = d(activeTotal.toUtf8());
    const std::optional<BasicCharge> b = basicChargeOf(method, e, capacity);
    QCOMPARE(b ? b->charge.toString() : QString(), charge);
    if (!b) return;
    // The charge keeps the energy it is spread over, so basicChargeOfRow needs only the row's own
    // energy.
    QCOMPARE(b->energy, e.activeTotal);
    QCOMPARE(basicChargeOfRow(Decimal(600), *b).toString(), rowShare);
    QVERIFY(paysBasicCharge(QString::fromUtf8("最大需量")));
    QVERIFY(!paysBasicCharge(QString::fromUtf8("普通")));
}

QTEST_GUILESS_MAIN(tst_tariff_rules)
#include "tst_tariff_rules.moc"
