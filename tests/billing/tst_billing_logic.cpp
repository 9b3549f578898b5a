// The calculation module against a real database (SQLite, or PostgreSQL with
// BRELLIN_TEST_DB=postgres): prices, the four calculators, the bill line's
// slots and totals, transformer loss, power factor and basic charge.
#include "AuditLogic.h"
#include "BillCalculator.h"
#include "Clock.h"
#include "Count.h"
#include "CoreTestSupport.h"
#include "DbErrors.h"
#include "PeriodGuard.h"
#include "Sql.h"
#include <QSqlQuery>
#include <QThread>
#include <thread>

using namespace Count;

namespace {
// The calculator is given this period and the office record written by office() holds the same
// one. When the two differ, the run is refused, as monthWritesDuringTheMonthClose shows.
const QString kPeriod = QStringLiteral("202403");
// Numbers nest: 01001 is the district and its transformer, 010010001 the customer in it, and
// 01001000101 that customer's first meter. Helpers rely on this and cut the shorter number from
// the longer one.
const QString kCustomer = QStringLiteral("010010001");
const QString kMeter = QStringLiteral("01001000101");

// The text must be a valid number, because the result of parse is dereferenced without a test.
// Exact decimals keep the expected cents free of binary rounding.
Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

void put(QSqlDatabase db, const QString& table, const QVariantMap& v) { insertRow(db, table, v.keys(), v.values()); }

// base is taken by value, so the caller's defaults stay as they are; a key present in both takes
// its value from over.
QVariantMap merged(QVariantMap base, const QVariantMap& over)
{
    for (auto it = over.begin(); it != over.end(); ++it) base.insert(it.key(), it.value());
    return base;
}

// The four figures of one item slot on a bill line, in the form the tests compare. A default Item,
// with no name and zeros, stands for an unwritten slot.
struct Item {
    QString name;
    Decimal quantity, price, amount;
};
}

// Every test works on a fresh database that init fills with one office, one customer and one
// meter. A test adds reading rows to yh_dbdf, runs a calculation and reads the results back from
// those rows and from the bill lines in yh_dbfp.
class tst_billing_logic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unitPrice_data();
    void unitPrice();
    void priceFailures();
    void surchargeRates_data();
    void surchargeRates();
    void roundingRule_data();
    void roundingRule();

    void ordinaryMeterWorkedRow();
    void lineCopiesTheReadingAndTheRecords();
    void readingDifference_data();
    void readingDifference();
    void recalculationKeepsOneLine();
    void reactiveAndFrozenRowsAreLeftAlone();
    void carriedChangeOncePerMeter_data();
    void carriedChangeOncePerMeter();
    void slotsNeverPastTheSeventh();
    void largeAmountsKeepTheirCents();
    void rowFiguresInTheirColumns_data();
    void rowFiguresInTheirColumns();

    void fixedRatio_data();
    void fixedRatio();
    void fixedRatioKeepsCommonItemsToFiveSlots();
    void fixedQuantity_data();
    void fixedQuantity();
    void allowance_data();
    void allowance();
    void allowanceLossShareQuantities();

    void powerFactor_data();
    void powerFactor();
    void powerFactorAdjustmentOnRows();
    void powerFactorFromTheSameRun();
    void runTellsItsNotices();
    void basicCharge_data();
    void basicCharge();
    void basicChargeItemPrice();
    void basicChargeWithoutTransformer_data();
    void basicChargeWithoutTransformer();

    void fixedLoss();
    void lossShares_data();
    void lossShares();
    void lossTableBands_data();
    void lossTableBands();
    void lossCarriedOnceWithoutConsumption();
    void lossFixedRatioAndMetering();
    void lossLeavesARowInvoicedMeanwhile();
    void officeRunSharesLossesBesideAnInvoice();
    void officeRunLeavesOtherTransformersUnlocked();

    void officeRunListsFailingMeters();
    void officeRunInBatchesKeepsEveryGoodMeter();
    void twoWorkstationsOneLine();
    void officeRunInBatchesMatchesMeterByMeter();
    void officeRunWaitsForAnotherWorkstation();

    void auditFlags();
    void unauditWaitsForTheCalculation();
    void auditOfManyWaitsForASave_data();
    void auditOfManyWaitsForASave();
    void monthWritesDuringTheMonthClose_data();
    void monthWritesDuringTheMonthClose();

private:
    // The connection of the test's own thread, which plays this workstation. The other
    // workstation's work gets a connection of its own as a parameter, since a Qt database
    // connection may be used only in the thread that made it.
    QSqlDatabase db() const { return m_db->db(); }
    void office();
    void addCustomer(const QString& no, const QVariantMap& over = {});
    void twoSharingDistricts();
    void addMeter(const QString& no, const QVariantMap& over = {});
    // Customers 01001<from>..01001<to>, each with one meter and its row of
    // 100 kWh under the tariff given for it; their meters.
    QStringList addOneMeterCustomers(int from, int to, const std::function<const char*(int)>& tariff);
    void addRow(const QString& meter, const QString& segment, const QVariantMap& over = {});
    void setRates(const char* r1, const char* r2);
    Decimal rowValue(const QString& meter, const QString& segment, const QString& column);
    // The state runs from 1, ready to be calculated, to 2, calculated, then 3, invoiced, and 4,
    // settled. The calculation may move a row only while it is below 3.
    int rowState(const QString& meter, const QString& segment)
    {
        return GetScalar(db(), "select 抄算标志 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {meter, segment}).toInt();
    }
    QVariant lineValue(const QString& meter, const QString& segment, const QString& column);
    Item slot(const QString& meter, const QString& segment, int k);
    int lines(const QString& meter);
    // The defaults fit the plain case: the standard meter, no segment, and totals left in cents
    // instead of whole yuan.
    bool calc(const QString& meter = kMeter, const QString& segment = {}, bool round = false);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void tst_billing_logic::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    // A fixed day keeps the results independent of the date on which the tests run; cleanup gives
    // the clock back.
    Clock::set(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    office();
}

void tst_billing_logic::cleanup()
{
    m_prompt.reset();
    m_db.reset();
    Clock::reset();
}

void tst_billing_logic::office()
{
    // The period stored here is what the month close advances; a calculation or audit started for
    // another period is refused.
    put(db(), "zd_gds", {{"供电所编号", "D1"}, {"供电所名称", "城关供电所"}, {"营业期", kPeriod}});
    // The transformer carries the district's number, which is how a customer's capacity is found
    // from the customer number. 315 gives a basic charge of 315 × 16 = 5040.
    put(db(), "zd_tq_byq", {{"变压器编号", "01001"}, {"变压器名称", "东关"}, {"变压器类型", "01"}, {"变压器型号", "S9"},
                            {"额定容量", 315}});
    // Every price of this tariff is different, so the price found tells which column was read:
    // voltage, levy, peak or valley.
    put(db(), "zd_dj", {{"电价号", "21"}, {"电价类别", "非普工业"}, {"1KV", "0.52"}, {"开征1KV", "0.6"},
                        {"高峰1KV", "0.8"}, {"低谷1KV", "0.3"}, {"10KV", "0.5"}, {"开征10KV", "0.58"}});
    // This tariff has no peak or valley price and no 10KV price. officeRunListsFailingMeters needs
    // that gap to make a time-of-use row fail.
    put(db(), "zd_dj", {{"电价号", "22"}, {"电价类别", "商业"}, {"1KV", "0.7"}, {"开征1KV", "0.75"}});
    put(db(), "zd_dj", {{"电价号", "31"}, {"电价类别", "居民生活"}, {"1KV", "0.45"}, {"开征1KV", "0.47"}});
    put(db(), "zd_dj", {{"电价号", "27"}, {"电价类别", "排灌"}, {"1KV", "0.4"}, {"开征1KV", "0.41"}});
    // The high-lift prices stand in this row only; tariff 27 has none of its own and is expected
    // to borrow them.
    put(db(), "zd_dj", {{"电价号", "36"}, {"电价类别", "高扬程"}, {"1KV", "0.3"}, {"开征1KV", "0.31"},
                        {"高扬程50-100", "0.21"}, {"高扬程101-200", "0.22"}, {"高扬程201-300", "0.23"},
                        {"高扬程300以上", "0.24"}});
    addCustomer(kCustomer);
    addMeter(kMeter);
}

void tst_billing_logic::addCustomer(const QString& no, const QVariantMap& over)
{
    // The defaults switch the extras off: power factor standard 0 means no adjustment, 单一制 no
    // basic charge and 不分摊 no share of the transformer's loss. A test turns on just what it is
    // about.
    put(db(), "yh_jbxx_yh", merged({{"用户编号", no}, {"用户名称", "张三"}, {"供电电压", "1KV"}, {"开征方式", "未开征"},
                                    {"力率标准", 0}, {"计费方式", "单一制"}, {"变损分摊", "不分摊"}, {"变损比例", 0},
                                    {"开户银行", "农行"}, {"银行账号", "6228"}},
                                   over));
}

void tst_billing_logic::addMeter(const QString& no, const QVariantMap& over)
{
    // 定比定量标志 1 is the ordinary meter; on the reading row 2 selects the fixed ratio, 3 the fixed
    // quantity and 4 the allowance. The reading date kept here becomes the start date of the next
    // bill line.
    put(db(), "yh_jbxx_db", merged({{"电表编号", no}, {"电价号", "21"}, {"是否峰谷表", 0}, {"是否高扬程", 0},
                                    {"抄算周期", "1"}, {"定比定量标志", "1"}, {"欠费", 0}, {"存零", 0},
                                    {"抄表日期", "2024-02-20"}},
                                   over));
}

void tst_billing_logic::addRow(const QString& meter, const QString& segment, const QVariantMap& over)
{
    // The row is ready to be charged: audited, with state 1. The quantities are independent
    // columns: a test that overrides only 合计电量 leaves 用电量 at 100, so it has to set both where the
    // parts matter.
    put(db(), "yh_dbdf", merged({{"电表编号", meter}, {"用户名称", "张三"}, {"用户地址", "东关村"}, {"台区电表编号", "010011"},
                                 {"峰平谷", segment}, {"电价号", "21"}, {"定比定量标志", "1"}, {"计量方式", "高供低计"},
                                 {"计费类型", "单一制"}, {"倍率", 1}, {"上期抄见", 100}, {"本期抄见", 200},
                                 {"用电量", 100}, {"合计电量", 100}, {"审核标志", 1}, {"抄算标志", 1},
                                 {"抄表日期", "2024-03-18"}, {"抄表员", "李四"}},
                                over));
}

void tst_billing_logic::setRates(const char* r1, const char* r2)
{
    // These are updates, so the two items must already be in the table. Tests that skip this call
    // get totals without levies, for instance 120 × 0.52 = 62.40 in
    // lineCopiesTheReadingAndTheRecords.
    Sql::exec(db(), "update zd_jjxm set 加价标准 = ? where 编号 = '01'", {d(r1).toVariant()});
    Sql::exec(db(), "update zd_jjxm set 加价标准 = ? where 编号 = '02'", {d(r2).toVariant()});
}

Decimal tst_billing_logic::rowValue(const QString& meter, const QString& segment, const QString& column)
{
    // A column name cannot be bound as a parameter, so it is quoted into the text; the meter and
    // the segment are bound.
    QSqlQuery q = Sql::run(db(), QStringLiteral("select %1 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?").arg(Sql::quoted(column)),
                           {meter, segment});
    // A missing row gives a negative value instead of 0, so it cannot pass for a row whose figure
    // is zero.
    return q.next() ? Sql::decimal(q, 0) : Decimal::fromRaw(-1);
}

QVariant tst_billing_logic::lineValue(const QString& meter, const QString& segment, const QString& column)
{
    // The period is part of the key: a meter can have lines of several months side by side, and
    // only the current one is read here.
    QSqlQuery q = Sql::run(db(), QStringLiteral("select %1 from yh_dbfp where 电表编号 = ? and 峰平谷 = ? and 营业期 = ?")
                                     .arg(Sql::quoted(column)),
                           {meter, segment, kPeriod});
    // An invalid QVariant marks a missing line, which leaves an absent line distinct from a line
    // holding an empty text.
    return q.next() ? q.value(0) : QVariant();
}

Item tst_billing_logic::slot(const QString& meter, const QString& segment, int k)
{
    // Slot k (0-based) as the line reads back by its columns' names.
    QSqlQuery q = Sql::run(db(), "select * from yh_dbfp where 电表编号 = ? and 峰平谷 = ?", {meter, segment});
    // A meter without a line reads as an empty slot, so a test that expects an empty slot should
    // also make sure that the line exists.
    if (!q.next()) return {};
    const BillItem item = BillLine::read(q).items[k];
    return {item.name, item.quantity, item.price, item.amount};
}

int tst_billing_logic::lines(const QString& meter)
{
    // Lines of every period and segment count, which is why a time-of-use meter or a second month
    // raises the number.
    return Sql::rows(db(), "select 峰平谷 from yh_dbfp where 电表编号 = ?", {meter}).size();
}

bool tst_billing_logic::calc(const QString& meter, const QString& segment, bool round)
{
    BillCalculator c(db(), Period::fromText(kPeriod), round);
    // An empty segment is the single row of a plain meter. The result is false when the row is
    // left alone, for a reactive meter or an invoiced row, while a row that cannot be priced
    // throws SaveRefused.
    return c.calculateRow(MeterSegment(MeterNumber::fromStored(meter), segment));
}

// ------------------------------------------------------------------ prices

void tst_billing_logic::unitPrice_data()
{
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("levy");
    QTest::addColumn<int>("timeOfUse");
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("price");
    QTest::newRow("10KV not levied") << "10KV" << "未开征" << 0 << "21" << "" << "0" << "0.5";
    QTest::newRow("10KV levied") << "10KV" << "已开征" << 0 << "21" << "" << "0" << "0.58";
    // On a time-of-use meter peak and valley have one price each, whatever the levy says; only the
    // flat segment follows the levy, as the row for it shows.
    QTest::newRow("peak") << "1KV" << "已开征" << 1 << "21" << "峰" << "0" << "0.8";
    QTest::newRow("valley") << "1KV" << "未开征" << 1 << "21" << "谷" << "0" << "0.3";
    QTest::newRow("flat by levy") << "1KV" << "已开征" << 1 << "21" << "平" << "0" << "0.6";
    // The segment counts only when the meter is marked as time-of-use. On a plain meter the text 峰
    // is ignored and the normal 0.52 applies.
    QTest::newRow("peak text on a plain meter") << "1KV" << "未开征" << 0 << "21" << "峰" << "0" << "0.52";
    // The head of 120 falls in the band 101 to 200, whose price 0.22 comes from tariff 36's row
    // although the meter has tariff 27.
    QTest::newRow("27 head 120") << "1KV" << "未开征" << 0 << "27" << "" << "120" << "0.22";
    QTest::newRow("36 head 50") << "1KV" << "未开征" << 0 << "36" << "" << "50" << "0.21";
    QTest::newRow("36 head 400") << "1KV" << "未开征" << 0 << "36" << "" << "400" << "0.24";
    // Below the first band, which starts at 50 inclusive, the tariff's own price holds, so 40
    // gives 0.4.
    QTest::newRow("27 head 40") << "1KV" << "未开征" << 0 << "27" << "" << "40" << "0.4";
    // The bands are whole numbers, 50 to 100 and then 101 to 200. A head of 100.5 lies between
    // them, in no band, and falls back to the tariff's own 0.4.
    QTest::newRow("27 head 100.5") << "1KV" << "未开征" << 0 << "27" << "" << "100.5" << "0.4";
    // The lift height matters for tariffs 27 and 36 alone; any other tariff keeps its normal price
    // even on a high-lift meter.
    QTest::newRow("21 high-lift meter") << "1KV" << "未开征" << 0 << "21" << "" << "120" << "0.52";
}

void tst_billing_logic::unitPrice()
{
    QFETCH(QString, voltage);
    QFETCH(QString, levy);
    QFETCH(int, timeOfUse);
    QFETCH(QString, tariff);
    QFETCH(QString, segment);
    QFETCH(QString, head);
    QFETCH(QString, price);
    Sql::exec(db(), "update yh_jbxx_yh set 供电电压 = ?, 开征方式 = ?", {voltage, levy});
    // The high-lift mark follows the head: 0 stands for a meter that is not one, so the table
    // needs no extra column.
    Sql::exec(db(), "update yh_jbxx_db set 是否峰谷表 = ?, 是否高扬程 = ?, 扬程高度 = ?",
              {timeOfUse, head == "0" ? 0 : 1, d(head.toUtf8()).toVariant()});
    QCOMPARE(GetUnitPrice(db(), MeterNumber::fromStored(kMeter), tariff, segment), d(price.toUtf8()));
}

void tst_billing_logic::priceFailures()
{
    // An unknown tariff is treated differently by the two functions: a price is refused with an
    // exception, since nothing may be charged without one, while the category is only a name and
    // comes back empty.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, GetUnitPrice(db(), MeterNumber::fromStored(kMeter), "99", ""));
    QCOMPARE(GetTariffCategory(db(), "99"), QString());
    QCOMPARE(GetTariffCategory(db(), "21"), QStringLiteral("非普工业"));
    // A voltage without its price column in the tariff row.
    Sql::exec(db(), "update yh_jbxx_yh set 供电电压 = '35KV'");
    QVERIFY_THROWS_EXCEPTION(SaveRefused, GetUnitPrice(db(), MeterNumber::fromStored(kMeter), "21", ""));
    // A meter unknown to the register.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, GetUnitPrice(db(), MeterNumber::fromStored(u"01001000199"), "21", ""));
}

void tst_billing_logic::surchargeRates_data()
{
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<bool>("charged");
    QTest::newRow("21") << "21" << true;
    QTest::newRow("22") << "22" << true;
    QTest::newRow("31") << "31" << false;
    QTest::newRow("27") << "27" << false;
    QTest::newRow("0") << "0" << false;
}

void tst_billing_logic::surchargeRates()
{
    QFETCH(QString, tariff);
    QFETCH(bool, charged);
    setRates("0.007", "0.02");
    // Both rates go together: a tariff either pays the two levies or gets zero for both.
    // Residential 31, irrigation 27 and the reactive 0 are among those that pay none.
    const SurchargeRates r = GetSurchargeRates(db(), tariff);
    QCOMPARE(r.threeGorges, charged ? d("0.007") : Decimal());
    QCOMPARE(r.construction, charged ? d("0.02") : Decimal());
}

void tst_billing_logic::roundingRule_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("carried");
    QTest::addColumn<bool>("round");
    QTest::addColumn<QString>("billTotal");
    QTest::addColumn<QString>("change");
    // The carried change is added before the cut: 123.45 + 0.80 = 124.25, billed as 124 with 0.25
    // carried on. With rounding off, the whole 124.25 is billed and nothing remains.
    QTest::newRow("on, carried change") << "123.45" << "0.80" << true << "124" << "0.25";
    QTest::newRow("off, carried change") << "123.45" << "0.80" << false << "124.25" << "0";
    // A half cent goes to the even neighbour: 10.125 becomes 10.12, while 10.135 in the next row
    // becomes 10.14.
    QTest::newRow("tie to even down") << "10.125" << "0" << false << "10.12" << "0";
    QTest::newRow("tie to even up") << "10.135" << "0" << false << "10.14" << "0";
    // The order of the two steps shows here. Rounding to cents first gives 11.00, so 11 is billed
    // with no change; cutting first would bill 10 and carry 0.99 or 1.00.
    QTest::newRow("on, tie then fix") << "10.995" << "0" << true << "11" << "0";
    QTest::newRow("on, whole yuan") << "57" << "0" << true << "57" << "0";
    // A credit is cut toward zero: −3.40 is billed as −3 and −0.40 is carried. Cutting downward
    // would give −4 and a positive change. In every row the bill and the change together give the
    // rounded sum.
    QTest::newRow("on, credit cut toward zero") << "-3.40" << "0" << true << "-3" << "-0.4";
}

void tst_billing_logic::roundingRule()
{
    QFETCH(QString, total);
    QFETCH(QString, carried);
    QFETCH(bool, round);
    QFETCH(QString, billTotal);
    QFETCH(QString, change);
    const ChargedTotal t = RoundChargingRule(d(total.toUtf8()), d(carried.toUtf8()), round);
    QCOMPARE(t.total, d(billTotal.toUtf8()));
    QCOMPARE(t.change, d(change.toUtf8()));
}

// ------------------------------------------------------------------ ordinary meter

void tst_billing_logic::ordinaryMeterWorkedRow()
{
    setRates("0.007", "0.02");
    // The total 1200 includes the 37.6 of transformer loss. Energy is charged on the 1162.4
    // without it, and the loss becomes an item of its own.
    addRow(kMeter, "", {{"用电量", "1162.4"}, {"变损电量", "37.6"}, {"合计电量", 1200}});
    QVERIFY(calc());
    const Item energy = slot(kMeter, "", 0);
    QCOMPARE(energy.name, QStringLiteral("非普工业"));
    // The quantity shown is rounded, but the amount comes from the unrounded energy: 1162.4 × 0.52
    // = 604.448, so 604.45. From the shown 1162 it would be 604.24.
    QCOMPARE(energy.quantity, Decimal(1162));
    QCOMPARE(energy.price, d("0.52"));
    QCOMPARE(energy.amount, d("604.45"));
    QCOMPARE(rowValue(kMeter, "", "本期电费"), d("604.45"));
    // 1162.4 × 0.007 = 8.1368, × 0.02 = 23.248
    const Item levy1 = slot(kMeter, "", 1), levy2 = slot(kMeter, "", 2), loss = slot(kMeter, "", 3);
    QCOMPARE(levy1.name, QStringLiteral("三峡加价费"));
    QCOMPARE(levy1.quantity, Decimal(1162));
    QCOMPARE(levy1.amount, d("8.14"));
    QCOMPARE(levy2.name, QStringLiteral("电建加价费"));
    QCOMPARE(levy2.amount, d("23.25"));
    QCOMPARE(loss.name, QStringLiteral("变损电费"));
    QCOMPARE(loss.quantity, d("37.6"));
    QCOMPARE(loss.price, d("0.52"));
    // The loss is charged at the meter's own price: 37.6 × 0.52 = 19.552, rounded to 19.55.
    QCOMPARE(loss.amount, d("19.55"));
    QCOMPARE(slot(kMeter, "", 4).name, QString());
    QCOMPARE(rowValue(kMeter, "", "变损电费"), d("19.55"));
    // The total adds the items already rounded to cents: 604.45 + 8.14 + 23.25 + 19.55 = 655.39.
    // The row, the line and the text in capitals must all say this sum.
    QCOMPARE(rowValue(kMeter, "", "电费合计"), d("655.39"));
    QCOMPARE(rowState(kMeter, ""), 2);
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "合计金额")), d("655.39"));
    QCOMPARE(lineValue(kMeter, "", "抄算标志").toInt(), 2);
    QCOMPARE(lineValue(kMeter, "", "大写").toString(), QStringLiteral("陆佰伍拾伍元叁角玖分"));
}

void tst_billing_logic::lineCopiesTheReadingAndTheRecords()
{
    Sql::exec(db(), "update yh_jbxx_db set 欠费 = ?", {d("88.5").toVariant()});
    // Both bank columns are set to null so that the checks on 开户行 and 账号 below can show what the
    // line writes instead: the text 0.
    Sql::exec(db(), "update yh_jbxx_yh set 开户银行 = null, 银行账号 = null");
    // The metered 100, the added 20 and their sum 120 are all different, so each figure on the
    // line shows which column it was copied from.
    addRow(kMeter, "", {{"用电量", 100}, {"加减电量", 20}, {"合计电量", 120}, {"倍率", 2}});
    QVERIFY(calc());
    QCOMPARE(lineValue(kMeter, "", "用户名称").toString(), QStringLiteral("张三"));
    QCOMPARE(lineValue(kMeter, "", "用户地址").toString(), QStringLiteral("东关村"));
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "合计电量")), Decimal(100)); // the metered quantity
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "加减电量")), Decimal(20));
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "倍率")), Decimal(2));
    QCOMPARE(lineValue(kMeter, "", "起始日期").toString(), QStringLiteral("2024-02-20"));
    QCOMPARE(lineValue(kMeter, "", "截止日期").toString(), QStringLiteral("2024-03-18"));
    QCOMPARE(lineValue(kMeter, "", "抄表员").toString(), QStringLiteral("李四"));
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "累计欠费")), d("88.5"));
    // The arrears are copied to the row and to the line alike, so the two can be read separately
    // and still agree.
    QCOMPARE(rowValue(kMeter, "", "累计欠费"), d("88.5"));
    // The arrears stand beside the bill, never in it: 120 × 0.52.
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "合计金额")), d("62.4"));
    QCOMPARE(lineValue(kMeter, "", "开户行").toString(), QStringLiteral("0"));
    QCOMPARE(lineValue(kMeter, "", "账号").toString(), QStringLiteral("0"));
    // Slots no item reached read empty and 0, never null.
    QCOMPARE(lineValue(kMeter, "", "项目7").toString(), QString());
    // An unused slot is written, not skipped, so code that reads or sums the amount columns meets
    // a 0 and never a null.
    QVERIFY(!lineValue(kMeter, "", "金额7").isNull());
}

void tst_billing_logic::readingDifference_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QString>("difference");
    QTest::newRow("forward") << "100.25" << "180.5" << "0" << "1" << "80.25";
    // A reading below the previous one is taken as a counter that passed its end. With a
    // four-digit previous reading the span is 10000: 10000 − 9990 + 5 = 15.
    QTest::newRow("rolled over 4 digits") << "9990" << "5" << "0" << "1" << "15";
    // After a meter change the two readings belong to different meters, so the drop from 800 to 20
    // is no rollover. The difference comes from the changed quantity and the multiplier: 300 / 40
    // = 7.5.
    QTest::newRow("meter changed") << "800" << "20" << "300" << "40" << "7.5";
}

void tst_billing_logic::readingDifference()
{
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(QString, changed);
    QFETCH(QString, multiplier);
    QFETCH(QString, difference);
    addRow(kMeter, "", {{"上期抄见", previous}, {"本期抄见", current}, {"换表电量", changed}, {"倍率", multiplier}});
    QVERIFY(calc());
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "差数")), d(difference.toUtf8()));
}

void tst_billing_logic::recalculationKeepsOneLine()
{
    addRow(kMeter, "", {{"合计电量", 300}, {"用电量", 300}});
    QVERIFY(calc());
    const QVariant first = lineValue(kMeter, "", "合计金额");
    // The second calculation replaces the line instead of adding another, and it gives the same
    // amount, so a row may be calculated again until it is invoiced.
    QVERIFY(calc());
    QCOMPARE(lines(kMeter), 1);
    QCOMPARE(lineValue(kMeter, "", "合计金额"), first);
    // A line of another period of the same meter stays.
    Sql::exec(db(), "update yh_dbfp set 营业期 = '202402'");
    // With the earlier line moved to 202402, the calculation finds none for its own period and
    // writes a new one. The replacement must therefore be limited to the period, or last month's
    // bill would vanish.
    QVERIFY(calc());
    QCOMPARE(lines(kMeter), 2);
}

void tst_billing_logic::reactiveAndFrozenRowsAreLeftAlone()
{
    const QString reactive = "01001000102";
    // Tariff 0 marks a reactive meter. Its reading feeds the power factor but is never charged, so
    // calculateRow answers false and the line with 9 that already stands there stays.
    addMeter(reactive, {{"电价号", "0"}});
    addRow(reactive, "", {{"电价号", "0"}, {"合计电量", 50}});
    put(db(), "yh_dbfp", {{"电表编号", reactive}, {"峰平谷", ""}, {"营业期", kPeriod}, {"合计金额", 9}});
    QVERIFY(!calc(reactive));
    QCOMPARE(Decimal::fromStored(lineValue(reactive, "", "合计金额")), Decimal(9));
    QCOMPARE(rowState(reactive, ""), 1);

    // Invoiced (3) or settled (4): neither the row nor its line change.
    for (int state : {3, 4}) {
        const QString m = QStringLiteral("0100100010%1").arg(state);
        addMeter(m);
        addRow(m, "", {{"抄算标志", state}, {"合计电量", 100}});
        put(db(), "yh_dbfp", {{"电表编号", m}, {"峰平谷", ""}, {"营业期", kPeriod}, {"发票编号", "00001234"},
                              {"抄算标志", state}});
        BillCalculator c(db(), Period::fromText(kPeriod), false);
        // Both entries are tried, since each has to respect the state itself: calculateMeter
        // reports 0 charged rows and calculateRow reports false.
        QCOMPARE(c.calculateMeter(MeterNumber::fromStored(m)), 0);
        QVERIFY(!c.calculateRow(MeterSegment(MeterNumber::fromStored(m), u"")));
        QCOMPARE(lineValue(m, "", "发票编号").toString(), QStringLiteral("00001234"));
        QCOMPARE(rowState(m, ""), state);
        // The row began without a total, so a zero here means that no figures were written before
        // the state was looked at.
        QCOMPARE(rowValue(m, "", "电费合计"), Decimal());
    }
}

void tst_billing_logic::carriedChangeOncePerMeter_data()
{
    QTest::addColumn<bool>("round");
    QTest::newRow("rounding on") << true;
    QTest::newRow("rounding off") << false;
}

void tst_billing_logic::carriedChangeOncePerMeter()
{
    QFETCH(bool, round);
    // 237.4 × 0.52 = 123.448 → 123.45, and 0.80 carried from the last bill.
    Sql::exec(db(), "update yh_jbxx_db set 存零 = ?", {d("0.80").toVariant()});
    addRow(kMeter, "", {{"合计电量", "237.4"}});
    QVERIFY(calc(kMeter, "", round));
    // With rounding the bill takes 124 and leaves 0.25 for next time; without it the bill takes
    // 124.25 and nothing is left. Either way the two add up to 123.45 + 0.80.
    QCOMPARE(rowValue(kMeter, "", "电费合计"), round ? Decimal(124) : d("124.25"));
    QCOMPARE(rowValue(kMeter, "", "存零"), round ? d("0.25") : Decimal());
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "合计金额")), round ? Decimal(124) : d("124.25"));
    // The line repeats the change that is carried on in its 本月欠费 column, while the row keeps it in
    // 存零.
    QCOMPARE(Decimal::fromStored(lineValue(kMeter, "", "本月欠费")), round ? d("0.25") : Decimal());

    // A time-of-use meter: three rows, the carry in one of them only,
    // however often and in whatever order its rows are calculated.
    const QString tou = "01001000102";
    addMeter(tou, {{"是否峰谷表", 1}, {"存零", "0.80"}});
    addRow(tou, "平", {{"合计电量", "237.4"}}); // 123.45
    addRow(tou, "峰", {{"合计电量", 10}});      // 8.00
    addRow(tou, "谷", {{"合计电量", 10}});      // 3.00
    BillCalculator c(db(), Period::fromText(kPeriod), round);
    // The checks hold whichever of the three rows took the carry, so they can be repeated after
    // any order of calculation.
    const auto check = [&] {
        Decimal billed;
        for (const char* s : {"平", "峰", "谷"}) {
            // Billed amounts and remaining change are added over the rows: 123.45 + 8 + 3 + 0.80 =
            // 135.25. Had the carry been taken twice the sum would be 136.05, and had it been
            // lost, 134.45.
            billed += rowValue(tou, s, "电费合计") + rowValue(tou, s, "存零");
            // With rounding on, each row's own total is whole yuan, not just the sum of the meter.
            if (round) QCOMPARE(rowValue(tou, s, "电费合计"), rowValue(tou, s, "电费合计").fix());
            QCOMPARE(Decimal::fromStored(lineValue(tou, s, "本月欠费")), rowValue(tou, s, "存零"));
        }
        QCOMPARE(billed, d("135.25"));
        // The line records how much carried change it used. The sum over the meter's lines shows
        // that exactly one portion of 0.80 was spent.
        QCOMPARE(Decimal::fromStored(GetScalar(db(), "select sum(所用存零) from yh_dbfp where 电表编号 = ?", {tou})),
                 d("0.80"));
    };
    QCOMPARE(c.calculateMeter(MeterNumber::fromStored(tou)), 3);
    check();
    // The valley row is calculated first and once more at the end, so both a new order and a
    // repeated row are covered. The carry must not move into a second row while the first still
    // holds it.
    for (const char* s : {"谷", "平", "峰", "谷"}) QVERIFY(c.calculateRow(MeterSegment(MeterNumber::fromStored(tou), QString::fromUtf8(s))));
    check();
}

void tst_billing_logic::slotsNeverPastTheSeventh()
{
    // Four tiers and all five common items want nine slots.
    put(db(), "yh_jbxx_dl", {{"定量编号", "优待1"}, {"电价", "0.30"}, {"电量", 1}});
    put(db(), "yh_jbxx_dl", {{"定量编号", "优待1"}, {"电价", "0.35"}, {"电量", 2}});
    put(db(), "yh_jbxx_dl", {{"定量编号", "优待1"}, {"电价", "0.40"}, {"电量", 3}});
    put(db(), "yh_jbxx_dl", {{"定量编号", "优待1"}, {"电价", "0.50"}, {"电量", 4}});
    setRates("0.007", "0.02");
    Sql::exec(db(), "update yh_jbxx_yh set 力率标准 = ?, 计费方式 = '最大容量'", {d("0.9").toVariant()});
    put(db(), "zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准90", "-0.75"}});
    const QString reactive = "01001000102";
    addMeter(reactive, {{"电价号", "0"}});
    // The reactive energy lies on a second meter of the same customer and gives the factor 0.9
    // that the adjustment needs; the meter itself gets no line.
    addRow(reactive, "", {{"电价号", "0"}, {"合计电量", 484}, {"用电量", 484}});
    addRow(kMeter, "", {{"定比定量标志", "4"}, {"计费类型", "最大容量"}, {"用电量", 1000}, {"变损电量", 20},
                        {"合计电量", 1020}});
    BillCalculator c(db(), Period::fromText(kPeriod), false);
    QCOMPARE(c.calculateMeter(MeterNumber::fromStored(kMeter)), 1);
    // The tiers fill slots 0 to 3, the two levies and the loss fill 4 to 6, and then the line is
    // full. The adjustment and the basic charge find no slot.
    for (int k = 0; k < 4; ++k) QCOMPARE(slot(kMeter, "", k).name, kAllowanceItem);
    QCOMPARE(slot(kMeter, "", 4).name, QStringLiteral("三峡加价费"));
    QCOMPARE(slot(kMeter, "", 5).name, QStringLiteral("电建加价费"));
    QCOMPARE(slot(kMeter, "", 6).name, QStringLiteral("变损电费"));
    // The columns behind the slots are untouched; the left-out items still count.
    QCOMPARE(lineValue(kMeter, "", "抄表员").toString(), QStringLiteral("李四"));
    const Decimal energy = rowValue(kMeter, "", "本期电费");
    // 50×0.3 + 50×0.35 + 50×0.4 + 850×0.5 = 477.5
    QCOMPARE(energy, d("477.5"));
    const Decimal pf = rowValue(kMeter, "", "力率电费"), basic = rowValue(kMeter, "", "基本电费");
    // Factor 1000 / 484 → 0.9: −0.75 % of 477.5; 315 kVA × 16.
    QCOMPARE(pf, d("-3.58125"));
    QCOMPARE(basic, Decimal(5040));
    // The two items without a slot are in the sum: 477.5 + 7 + 20 + 10.4 − 3.58125 + 5040 =
    // 5551.31875, billed as 5551.32. The bill's total can thus differ from the sum of the items it
    // shows.
    const Decimal total = energy + d("7") + d("20") + d("10.4") + pf + basic;
    QCOMPARE(rowValue(kMeter, "", "电费合计"), total.round(2));
}

// Every figure a charge writes back lands in its own column of the row, by
// one row and by a batch alike: each column is given a value no other has.
void tst_billing_logic::rowFiguresInTheirColumns_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("one row") << false;
    QTest::newRow("a batch") << true;
}

void tst_billing_logic::rowFiguresInTheirColumns()
{
    QFETCH(bool, batch);
    setRates("0.007", "0.02");
    Sql::exec(db(), "update yh_jbxx_db set 欠费 = ?, 存零 = ?", {d("12.5").toVariant(), d("0.3").toVariant()});
    // By demand the basic charge is 25 for each unit of the total energy, loss included: 1200 × 25
    // = 30000.
    Sql::exec(db(), "update yh_jbxx_yh set 力率标准 = ?, 计费方式 = '最大需量'", {d("0.9").toVariant()});
    put(db(), "zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准90", "-0.75"}});
    addMeter("01001000102", {{"电价号", "0"}});
    // The factor uses the active energy without the loss: 562.6 / 1162.4 = 0.484, which gives
    // 0.90. With the full 1200 it would come to 0.91, which the table filled above does not hold.
    addRow("01001000102", "", {{"电价号", "0"}, {"用电量", "562.6"}, {"合计电量", "562.6"}});
    addRow(kMeter, "", {{"用电量", "1162.4"}, {"变损电量", "37.6"}, {"合计电量", 1200}});
    if (batch) {
        BillCalculator c(db(), Period::fromText(kPeriod), true);
        // One row is counted although the customer has two meters, because the reactive one is not
        // charged.
        QCOMPARE(c.calculateCustomer(kCustomer).rows, 1);
    } else {
        QVERIFY(calc(kMeter, "", true));
    }
    // 604.45 + 8.14 + 23.25 − 4.533375 + 30000 + 19.55 + 0.3 carried = 30651.16: 30651 and 0.16 carried on.
    const QList<std::pair<const char*, const char*>> expected{
        {"本期电费", "604.45"},  {"变损电费", "19.55"}, {"维管费", "0"},     {"三峡加价费", "8.14"},
        {"电建加价费", "23.25"}, {"力率电费", "-4.533375"}, {"实际因数", "0.9"}, {"基本电费", "30000"},
        {"电费合计", "30651"},   {"存零", "0.16"},       {"累计欠费", "12.5"}};
    // The adjustment keeps all its decimals in the row, −0.75 % of 604.45 = −4.533375; only the
    // bill's total is rounded. On a failure the column's name is reported.
    for (const auto& [column, value] : expected)
        QVERIFY2(rowValue(kMeter, "", QString::fromUtf8(column)) == d(value), column);
    QCOMPARE(rowState(kMeter, ""), 2);
}

void tst_billing_logic::largeAmountsKeepTheirCents()
{
    // The exact amount is 300001 × 0.523 = 156900.523. It needs more digits than a
    // single-precision number holds, so the cents would be lost if the sum passed through one.
    Sql::exec(db(), "update zd_dj set \"1KV\" = ? where 电价号 = '21'", {d("0.523").toVariant()});
    addRow(kMeter, "", {{"合计电量", 300001}, {"用电量", 300001}});
    QVERIFY(calc());
    QCOMPARE(rowValue(kMeter, "", "电费合计"), d("156900.52"));
    QCOMPARE(lineValue(kMeter, "", "大写").toString(), QStringLiteral("壹拾伍万陆仟玖佰元伍角贰分"));
}

// ------------------------------------------------------------------ split meters

void tst_billing_logic::fixedRatio_data()
{
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QStringList>("ratios");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<QStringList>("quantities");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("energyCharge");
    // Each item but the last takes its ratio of the energy and the last takes what is left. Here
    // the ratios add up to 1, so the rest equals the last ratio's own share of 400.
    QTest::newRow("three items") << "1000" << QStringList{"0.3", "0.3", "0.4"} << QStringList{"0.5", "0.6", "0.7"}
                                 << QStringList{"300", "300", "400"} << QStringList{"150", "180", "280"} << "610";
    // The ratios add up to only 0.9, yet nothing stays uncharged: the last item gets 1000 − 300 −
    // 300 = 400 instead of 300.
    QTest::newRow("ratios short of 1") << "1000" << QStringList{"0.3", "0.3", "0.3"} << QStringList{"1", "1", "1"}
                                       << QStringList{"300", "300", "400"} << QStringList{"300", "300", "400"} << "1000";
    // A single item is also the last one, so it takes all 777 and its ratio of 0.2 plays no part.
    QTest::newRow("single item") << "777" << QStringList{"0.2"} << QStringList{"1"} << QStringList{"777"}
                                 << QStringList{"777"} << "777";
    // The half of 1001 is 500.5, shown as 500 by rounding to even but charged as 500.5. The last
    // item gets 1001 − 500 = 501, so the charges add up to 1001.5, not 1001.
    QTest::newRow("tie to even") << "1001" << QStringList{"0.5", "0.5"} << QStringList{"1", "1"}
                                 << QStringList{"500", "501"} << QStringList{"500.5", "501"} << "1001.5";
    // The same split with a price: 166.5 × 0.5 = 83.25 for the first item, and the rest after the
    // shown 166 is 167, giving 83.5. Together they make 166.75.
    QTest::newRow("amount from unrounded share") << "333" << QStringList{"0.5", "0.5"} << QStringList{"0.5", "0.5"}
                                                 << QStringList{"166", "167"} << QStringList{"83.25", "83.5"} << "166.75";
    // The earlier ratios take 130 of 100, so the last item becomes −30. The negative share is
    // kept, and the charge still adds up to the metered 100.
    QTest::newRow("earlier shares above E") << "100" << QStringList{"0.7", "0.6", "0.1"} << QStringList{"1", "1", "1"}
                                            << QStringList{"70", "60", "-30"} << QStringList{"70", "60", "-30"} << "100";
    // The line has seven slots, so the eighth share of 100 is not shown, but the energy charge of
    // 800 includes it.
    QTest::newRow("eight items") << "800" << QStringList(8, "0.125") << QStringList(8, "1") << QStringList(7, "100")
                                 << QStringList(7, "100") << "800";
    // A meter marked for a split but without items is not refused: its energy charge is 0 and no
    // slot is written.
    QTest::newRow("no items") << "500" << QStringList{} << QStringList{} << QStringList{} << QStringList{} << "0";
}

void tst_billing_logic::fixedRatio()
{
    QFETCH(QString, energy);
    QFETCH(QStringList, ratios);
    QFETCH(QStringList, prices);
    QFETCH(QStringList, quantities);
    QFETCH(QStringList, amounts);
    QFETCH(QString, energyCharge);
    // An item's number is the meter number followed by a running digit. The tariffs alternate
    // between 21 and 22, so the category name in a slot tells which item landed there.
    for (int i = 0; i < ratios.size(); ++i)
        put(db(), "yh_jbxx_dbi", {{"定比编号", kMeter + QString::number(i + 1)}, {"电价", prices[i]},
                                  {"电价号", i % 2 ? "22" : "21"}, {"定比值", ratios[i]}});
    addRow(kMeter, "", {{"定比定量标志", "2"}, {"合计电量", energy}, {"用电量", energy}});
    QVERIFY(calc());
    for (int k = 0; k < quantities.size(); ++k) {
        const Item it = slot(kMeter, "", k);
        QCOMPARE(it.name, k % 2 ? QStringLiteral("商业") : QStringLiteral("非普工业"));
        QCOMPARE(it.quantity, d(quantities[k].toUtf8()));
        QCOMPARE(it.price, d(prices[k].toUtf8()));
        QCOMPARE(it.amount, d(amounts[k].toUtf8()));
    }
    QCOMPARE(rowValue(kMeter, "", "本期电费"), d(energyCharge.toUtf8()));
    if (ratios.isEmpty()) QCOMPARE(slot(kMeter, "", 0).name, QString());
}

void tst_billing_logic::fixedRatioKeepsCommonItemsToFiveSlots()
{
    setRates("0.007", "0.02");
    for (int i = 0; i < 3; ++i)
        put(db(), "yh_jbxx_dbi", {{"定比编号", kMeter + QString::number(i + 1)}, {"电价", "0.5"}, {"电价号", "21"},
                                  {"定比值", i < 2 ? "0.3" : "0.4"}});
    // Three ratio items leave two of the first five slots, and the two levies take them. The loss
    // is the next in turn and gets none, although slots 5 and 6 are still free.
    addRow(kMeter, "", {{"定比定量标志", "2"}, {"用电量", 1000}, {"变损电量", 10}, {"合计电量", 1010}});
    QVERIFY(calc());
    QCOMPARE(slot(kMeter, "", 3).name, QStringLiteral("三峡加价费"));
    QCOMPARE(slot(kMeter, "", 4).name, QStringLiteral("电建加价费"));
    QCOMPARE(slot(kMeter, "", 5).name, QString());
    // The loss, priced at the meter's own price, still counts: 500 + 7 + 20 + 5.2
    QCOMPARE(rowValue(kMeter, "", "电费合计"), d("532.2"));
}

void tst_billing_logic::fixedQuantity_data()
{
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QStringList>("fixed");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<QStringList>("quantities"); // "-" for an unwritten slot
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("energyCharge");
    const QStringList f{"200", "300", "100"}, p{"0.5", "0.6", "0.7"};
    // The fixed quantities 200 and 300 are taken in turn and the last item gets the remaining 500,
    // not its own 100: 100 + 180 + 350 = 630.
    QTest::newRow("last takes the rest") << "1000" << f << p << QStringList{"200", "300", "500"}
                                         << QStringList{"100", "180", "350"} << "630";
    // With only 250 the second item gets the 50 that are left. The third then has nothing to take,
    // and its slot stays unwritten.
    QTest::newRow("runs out in the second") << "250" << f << p << QStringList{"200", "50", "-"}
                                            << QStringList{"100", "30", "-"} << "130";
    // The first item uses exactly all the energy. Nothing is left over, so the second item is not
    // written with a quantity of 0.
    QTest::newRow("used up by the first") << "200" << f << p << QStringList{"200", "-"} << QStringList{"100", "-"} << "100";
    QTest::newRow("less than the first") << "150" << f << p << QStringList{"150", "-"} << QStringList{"75", "-"} << "75";
    QTest::newRow("single item") << "1000" << QStringList{"200"} << QStringList{"0.5"} << QStringList{"1000"}
                                 << QStringList{"500"} << "500";
    // An item priced 0 is passed over without using up energy: the last one gets 1000 − 200 = 800,
    // not 500. Its slot stays empty and the following item does not move up.
    QTest::newRow("price 0 in the middle") << "1000" << f << QStringList{"0.5", "0", "0.7"}
                                           << QStringList{"200", "-", "800"} << QStringList{"100", "-", "560"} << "660";
    // The slot keeps the full product 123 × 0.5283 = 64.9809, while the row's energy charge is
    // rounded to 64.98.
    QTest::newRow("unrounded amount") << "123" << QStringList{"500"} << QStringList{"0.5283"} << QStringList{"123"}
                                      << QStringList{"64.9809"} << "64.98";
}

void tst_billing_logic::fixedQuantity()
{
    QFETCH(QString, energy);
    QFETCH(QStringList, fixed);
    QFETCH(QStringList, prices);
    QFETCH(QStringList, quantities);
    QFETCH(QStringList, amounts);
    QFETCH(QString, energyCharge);
    for (int i = 0; i < fixed.size(); ++i)
        put(db(), "yh_jbxx_dl", {{"定量编号", kMeter + QString::number(i + 1)}, {"电价", prices[i]}, {"电价号", "22"},
                                 {"电量", fixed[i]}});
    addRow(kMeter, "", {{"定比定量标志", "3"}, {"合计电量", energy}, {"用电量", energy}});
    QVERIFY(calc());
    for (int k = 0; k < quantities.size(); ++k) {
        const Item it = slot(kMeter, "", k);
        // A dash asks for an empty slot. The loop goes on after it, because a filled slot may
        // follow, as in the row with the price 0.
        if (quantities[k] == "-") {
            QCOMPARE(it.name, QString());
            QCOMPARE(it.amount, Decimal());
            continue;
        }
        QCOMPARE(it.name, QStringLiteral("商业"));
        QCOMPARE(it.quantity, d(quantities[k].toUtf8()));
        QCOMPARE(it.amount, d(amounts[k].toUtf8()));
    }
    QCOMPARE(rowValue(kMeter, "", "本期电费"), d(energyCharge.toUtf8()));
}

void tst_billing_logic::allowance_data()
{
    QTest::addColumn<int>("cycle");
    QTest::addColumn<int>("tierRows");
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QStringList>("quantities");
    QTest::addColumn<QString>("energyCharge");
    // The first three tiers take 50 each and the fourth the rest: 15 + 17.5 + 20 + 80 × 0.50 =
    // 92.5.
    QTest::newRow("230") << 1 << 4 << "230" << QStringList{"50", "50", "50", "80"} << "92.5";
    QTest::newRow("120") << 1 << 4 << "120" << QStringList{"50", "50", "20"} << "40.5";
    QTest::newRow("50") << 1 << 4 << "50" << QStringList{"50"} << "15";
    // Without energy the first tier is still written, with quantity 0. The item's name therefore
    // appears on the bill, unlike a used-up item of a fixed-quantity meter.
    QTest::newRow("0") << 1 << 4 << "0" << QStringList{"0"} << "0";
    // A cycle of two doubles the tiers to 100 and uses the second set: 30 + 35 + 30 × 0.40 = 77.
    QTest::newRow("cycle 2") << 2 << 4 << "230" << QStringList{"100", "100", "30"} << "77";
    // The energy is rounded to a whole number before it is split, so 230.4 is charged like 230.
    QTest::newRow("energy rounded") << 1 << 4 << "230.4" << QStringList{"50", "50", "50", "80"} << "92.5";
    // Beyond a short set the last row prices the rest.
    QTest::newRow("two rows") << 1 << 2 << "230" << QStringList{"50", "180"} << "78";
}

void tst_billing_logic::allowance()
{
    QFETCH(int, cycle);
    QFETCH(int, tierRows);
    QFETCH(QString, energy);
    QFETCH(QStringList, quantities);
    QFETCH(QString, energyCharge);
    const QStringList prices{"0.30", "0.35", "0.40", "0.50"};
    // Set 2's name is stored with a blank after it, and a set 10 (whose name
    // begins with set 1's) has prices of its own: each cycle finds its set.
    for (int set : {1, 2})
        for (int i = 0; i < tierRows; ++i)
            put(db(), "yh_jbxx_dl",
                {{"定量编号", QStringLiteral("优待%1").arg(set) + (set == 2 ? " " : "")}, {"电价", prices[i]}, {"电量", i + 1}});
    for (int i = 0; i < 4; ++i) put(db(), "yh_jbxx_dl", {{"定量编号", "优待10"}, {"电价", "0.90"}, {"电量", i + 1}});
    // The cycle on the meter's record picks the price set, 1 for 优待1 and 2 for 优待2. The reading
    // row only says that the meter is an allowance meter.
    Sql::exec(db(), "update yh_jbxx_db set 抄算周期 = ?", {QString::number(cycle)});
    addRow(kMeter, "", {{"定比定量标志", "4"}, {"合计电量", energy}, {"用电量", energy}});
    QVERIFY(calc());
    for (int k = 0; k < quantities.size(); ++k) {
        const Item it = slot(kMeter, "", k);
        QCOMPARE(it.name, kAllowanceItem);
        QCOMPARE(it.quantity, d(quantities[k].toUtf8()));
        QCOMPARE(it.price, d(prices[k].toUtf8()));
        // Quantities are whole and prices have two decimals, so the product is exact and needs no
        // rounding before it is compared.
        QCOMPARE(it.amount, it.quantity * it.price);
    }
    // The levy rates are left alone and there is no loss, so the slot after the last used tier
    // must be empty.
    QCOMPARE(slot(kMeter, "", quantities.size()).name, QString());
    QCOMPARE(rowValue(kMeter, "", "本期电费"), d(energyCharge.toUtf8()));
}

void tst_billing_logic::allowanceLossShareQuantities()
{
    setRates("0.007", "0.02");
    for (int i = 0; i < 4; ++i)
        put(db(), "yh_jbxx_dl", {{"定量编号", "优待1"}, {"电价", "0.3"}, {"电量", i}});
    // The tiers work on the total less the loss, 200.5 − 10.25 = 190.25, rounded to 190. The first
    // levy's slot keeps the fraction and the second one's shows the rounded figure, so the two
    // checks below are not interchangeable.
    addRow(kMeter, "", {{"定比定量标志", "4"}, {"合计电量", "200.5"}, {"变损电量", "10.25"}, {"用电量", "190.25"}});
    QVERIFY(calc());
    // Tiers 50, 50, 50, 40 (E0 = 190); then the levies and the loss.
    QCOMPARE(slot(kMeter, "", 4).quantity, d("190.25"));
    QCOMPARE(slot(kMeter, "", 5).quantity, Decimal(190));
    QCOMPARE(slot(kMeter, "", 6).name, QStringLiteral("变损电费"));

    // Without tier rows for the meter's cycle the meter is not charged.
    Sql::exec(db(), "update yh_jbxx_db set 抄算周期 = '3'");
    QVERIFY_THROWS_EXCEPTION(SaveRefused, calc());
    // The refused calculation must not delete the line before it knows that it can write a new
    // one.
    QCOMPARE(lines(kMeter), 1); // the earlier line stays
}

// ------------------------------------------------------------------ power factor and basic charge

void tst_billing_logic::powerFactor_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("reactive");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("text");
    // The factor is the active energy divided by the root of the sum of both squares, to two
    // decimals: 1000 / √(1000² + 484²) = 0.9001, so 0.9. The next two rows are the 3-4-5 triangle.
    QTest::newRow("1000/484") << "1000" << "484" << "0.9" << "0.9";
    QTest::newRow("3/4") << "3" << "4" << "0.6" << "0.6";
    QTest::newRow("4/3") << "4" << "3" << "0.8" << "0.8";
    QTest::newRow("tiny reactive") << "1000" << "1" << "1" << "1";
    // Without reactive energy the result is 0, not the 1 that the formula would give. A tiny
    // amount does give 1, so 0 is left to mean that there is no factor.
    QTest::newRow("no reactive") << "1000" << "0" << "0" << "0";
    QTest::newRow("1000/620") << "1000" << "620" << "0.85" << "0.85";
}

void tst_billing_logic::powerFactor()
{
    QFETCH(QString, active);
    QFETCH(QString, reactive);
    QFETCH(QString, factor);
    QFETCH(QString, text);
    const Decimal f = CalcPowerFactor(d(active.toUtf8()), d(reactive.toUtf8()));
    QCOMPARE(f, d(factor.toUtf8()));
    // The text drops trailing zeros, so the factor reads 0.9 and not 0.90.
    QCOMPARE(powerFactorText(f), text);
}

void tst_billing_logic::powerFactorAdjustmentOnRows()
{
    // The row of this table is chosen by the customer's actual factor and the column by the
    // required standard: 0.9 gives 1 under standard 0.85 and −0.75 under 0.90.
    put(db(), "zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准85", "1"}, {"标准90", "-0.75"}});
    const QString reactive = "01001000102";
    // The adjustment is a percentage of the energy charge already stored in the row: −0.75 % of
    // 200 = −1.5. A caller must therefore have written 本期电费 before.
    addRow(kMeter, "", {{"合计电量", 1000}, {"本期电费", 200}});
    addRow(reactive, "", {{"电价号", "0"}, {"合计电量", 484}});
    QCOMPARE(GetPowerFactorAdjustRate(db(), d("0.9"), d("0.85")), Decimal(1));
    CalcPowerFactorAdjustment(db(), CustomerNumber::fromStored(kCustomer), d("0.90"));
    QCOMPARE(rowValue(kMeter, "", "力率电费"), d("-1.5"));
    QCOMPARE(rowValue(kMeter, "", "实际因数"), d("0.9"));
    // The reactive row supplies its energy to the factor but takes no adjustment itself.
    QCOMPARE(rowValue(reactive, "", "力率电费"), Decimal());

    // A factor missing from the table: one notice, the charge 0.
    Sql::exec(db(), "update yh_dbdf set 合计电量 = ? where 电价号 = '0'", {Decimal(1000).toVariant()});
    QCOMPARE(CalcPowerFactorAdjustment(db(), CustomerNumber::fromStored(kCustomer), d("0.90")),
             QStringList{QStringLiteral("对不起力率因数可能有错，请核实数据。")});
    // The notice is returned to the caller and no prompt appears, so the calculation can run where
    // there is no window.
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(rowValue(kMeter, "", "力率电费"), Decimal());
    QCOMPARE(rowValue(kMeter, "", "实际因数"), d("0.71"));

    // No reactive energy: nothing written.
    Sql::exec(db(), "update yh_dbdf set 合计电量 = 0 where 电价号 = '0'");
    // The 7 is a marker: it would be overwritten if the function wrote a zero instead of leaving
    // the rows alone.
    Sql::exec(db(), "update yh_dbdf set 力率电费 = ? where 电价号 = '21'", {Decimal(7).toVariant()});
    CalcPowerFactorAdjustment(db(), CustomerNumber::fromStored(kCustomer), d("0.90"));
    QCOMPARE(rowValue(kMeter, "", "力率电费"), Decimal(7));
}

void tst_billing_logic::powerFactorFromTheSameRun()
{
    // The rows hold an earlier energy charge; one run prices the adjustment
    // from the new one, and a second run changes nothing.
    put(db(), "zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准90", "-0.75"}});
    Sql::exec(db(), "update yh_jbxx_yh set 力率标准 = ?", {d("0.9").toVariant()});
    addMeter("01001000102", {{"电价号", "0"}});
    // The stored charge 999 is out of date on purpose. Taken as the base it would give −7.4925;
    // the new charge of 520 gives −3.9, and 520 − 3.9 = 516.1.
    addRow(kMeter, "", {{"合计电量", 1000}, {"用电量", 1000}, {"本期电费", 999}});
    addRow("01001000102", "", {{"电价号", "0"}, {"合计电量", 484}});
    BillCalculator c(db(), Period::fromText(kPeriod), false);
    // The customer is given by the short number here and by the full one in the second run below;
    // both must find the same customer.
    QCOMPARE(c.calculateCustomer("0010001").rows, 1);
    QCOMPARE(rowValue(kMeter, "", "本期电费"), Decimal(520));
    QCOMPARE(rowValue(kMeter, "", "力率电费"), d("-3.9"));
    QCOMPARE(rowValue(kMeter, "", "电费合计"), d("516.1"));
    QCOMPARE(slot(kMeter, "", 1).name, QStringLiteral("力率电费"));
    // For this item the price column holds the power factor, not a price, so the amount cannot be
    // worked out from the slot's other figures.
    QCOMPARE(slot(kMeter, "", 1).price, d("0.9"));
    QCOMPARE(slot(kMeter, "", 1).amount, d("-3.9"));
    QCOMPARE(c.calculateCustomer(kCustomer).rows, 1);
    QCOMPARE(rowValue(kMeter, "", "电费合计"), d("516.1"));
}

void tst_billing_logic::runTellsItsNotices()
{
    // A factor the table lacks is told after every run that met it, once
    // per run; the window shows what the run's result holds.
    put(db(), "zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准90", "-0.75"}});
    Sql::exec(db(), "update yh_jbxx_yh set 力率标准 = ?", {d("0.9").toVariant()});
    addMeter("01001000102", {{"电价号", "0"}});
    addRow(kMeter, "", {{"合计电量", 1000}, {"用电量", 1000}});
    // Equal active and reactive energy gives the factor 0.71, which the table filled above does
    // not hold.
    addRow("01001000102", "", {{"电价号", "0"}, {"合计电量", 1000}});
    BillCalculator c(db(), Period::fromText(kPeriod), false);
    const QStringList told{Count::kFactorNotInTable};
    const RunResult customer = c.calculateCustomer(kCustomer);
    QCOMPARE(customer.rows, 1);
    QCOMPARE(customer.notices, told);
    // The same calculator is used again. Its notices must start empty for each run, or the second
    // result would hold the sentence twice.
    QCOMPARE(c.calculateCustomer(kCustomer).notices, told);
    QCOMPARE(c.calculateOffice(LossMode::Table).notices, told);

    // The factor in the table: nothing to tell.
    Sql::exec(db(), "update yh_dbdf set 合计电量 = ? where 电价号 = '0'", {Decimal(484).toVariant()});
    // The calculator that has told the notice three times must now return an empty list, so
    // nothing of the earlier runs may linger in it.
    QCOMPARE(c.calculateOffice(LossMode::Table).notices, QStringList());
    QCOMPARE(rowValue(kMeter, "", "实际因数"), d("0.9"));
}

void tst_billing_logic::basicCharge_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("charge");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // By capacity the charge is 16 for each unit: 315 × 16 = 5040. It is shared by energy, 600 to
    // 400, so the meters get 3024 and 2016.
    QTest::newRow("capacity 315") << "最大容量" << 315 << "5040" << "3024" << "2016";
    // By demand the capacity plays no part: the charge is 25 for each of the 1000 active units,
    // 25000 in all, shared in the same way.
    QTest::newRow("demand") << "最大需量" << 315 << "25000" << "15000" << "10000";
    QTest::newRow("capacity 2047") << "最大容量" << 2047 << "32752" << "19651.2" << "13100.8";
    QTest::newRow("capacity 3150") << "最大容量" << 3150 << "50400" << "30240" << "20160";
}

void tst_billing_logic::basicCharge()
{
    QFETCH(QString, method);
    QFETCH(int, capacity);
    QFETCH(QString, charge);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Sql::exec(db(), "update zd_tq_byq set 额定容量 = ?", {Decimal(capacity).toVariant()});
    QCOMPARE(GetTransformerCapacity(db(), DistrictCode::fromStored(u"01001")), qint64(capacity));
    const QString other = "01001000102", reactive = "01001000103", resident = "01001000104";
    addRow(kMeter, "", {{"合计电量", 600}});
    addRow(other, "", {{"合计电量", 400}});
    // The reactive row and the residential row belong to the customer too, but they neither add to
    // the energy that is shared over nor receive a part. Counting either would change the 600 to
    // 400.
    addRow(reactive, "", {{"电价号", "0"}, {"合计电量", 300}});
    addRow(resident, "", {{"电价号", "31"}, {"合计电量", 300}});
    // The namespace has to be named here, because inside the class the test function of the same
    // name hides the calculation's function.
    const auto b = Count::basicCharge(db(), CustomerNumber::fromStored(kCustomer), method);
    QVERIFY(b);
    QCOMPARE(b->charge, d(charge.toUtf8()));
    CalcBasicCharge(db(), CustomerNumber::fromStored(kCustomer), method);
    QCOMPARE(rowValue(kMeter, "", "基本电费"), d(first.toUtf8()));
    QCOMPARE(rowValue(other, "", "基本电费"), d(second.toUtf8()));
    QCOMPARE(rowValue(reactive, "", "基本电费"), Decimal());
    QCOMPARE(rowValue(resident, "", "基本电费"), Decimal());

    // Without active energy nothing is written, by capacity too.
    Sql::exec(db(), "update yh_dbdf set 合计电量 = 0, 基本电费 = ?", {Decimal(1).toVariant()});
    CalcBasicCharge(db(), CustomerNumber::fromStored(kCustomer), method);
    QCOMPARE(rowValue(kMeter, "", "基本电费"), Decimal(1));
}

void tst_billing_logic::basicChargeItemPrice()
{
    for (const QString method : {"最大容量", "最大需量"}) {
        Sql::exec(db(), "update yh_jbxx_yh set 计费方式 = ?", {method});
        // The loop charges the same meter by both methods, so the first round's row has to go
        // before a new one is added.
        Sql::exec(db(), "delete from yh_dbdf");
        addRow(kMeter, "", {{"合计电量", 100}, {"计费类型", method}});
        BillCalculator c(db(), Period::fromText(kPeriod), false);
        QCOMPARE(c.calculateMeter(MeterNumber::fromStored(kMeter)), 1);
        const Item basic = slot(kMeter, "", 1);
        QCOMPARE(basic.name, QStringLiteral("基本电费"));
        QCOMPARE(basic.quantity, Decimal());
        // The price in the slot is not the rate the charge was worked out with: 5040 is 315 × 16
        // and 2500 is 100 × 25, while the slot shows 14 and 21 with a quantity of 0.
        QCOMPARE(basic.price, method == QStringLiteral("最大容量") ? Decimal(14) : Decimal(21));
        QCOMPARE(basic.amount, method == QStringLiteral("最大容量") ? Decimal(5040) : Decimal(2500));
    }
}

// A customer charged by capacity whose district has no transformer: its
// meter is refused with the transformer named and keeps its row as it was,
// by one meter and in an office run's batch alike; the batch's other
// customer is charged.
void tst_billing_logic::basicChargeWithoutTransformer_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("one meter") << false;
    QTest::newRow("a batch") << true;
}

void tst_billing_logic::basicChargeWithoutTransformer()
{
    QFETCH(bool, batch);
    Sql::exec(db(), "update yh_jbxx_yh set 计费方式 = '最大容量' where 用户编号 = ?", {kCustomer});
    // The basic charge of 7 is a marker from an earlier calculation; finding it again at the end
    // shows that the refused meter's row was not written.
    addRow(kMeter, "", {{"合计电量", 100}, {"计费类型", "最大容量"}, {"基本电费", 7}});
    const QString other = "01001000201";
    addCustomer("010010002");
    addMeter(other);
    addRow(other, "", {{"合计电量", 100}});
    // No transformer is left at all. The second customer can still be charged, because 单一制 needs
    // no capacity.
    Sql::exec(db(), "delete from zd_tq_byq");
    const auto state = [&](const QString& meter) {
        return Sql::rows(db(), "select 抄算标志 from yh_dbdf where 电表编号 = ?", {meter}).value(0).value(0).toInt();
    };
    const int before = state(kMeter);
    const QString refused = QStringLiteral("变压器01001不存在。");
    BillCalculator c(db(), Period::fromText(kPeriod), false);
    if (batch) {
        const RunResult r = c.calculateOffice(LossMode::Fixed);
        QCOMPARE(r.rows, 1);
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures[0].code, kMeter);
        // In a run the reason is searched for the sentence, as the list may add words around it;
        // the exception of the single meter must carry exactly the sentence.
        QVERIFY2(r.failures[0].reason.contains(refused), qPrintable(r.failures[0].reason));
    } else {
        try {
            c.calculateMeter(MeterNumber::fromStored(kMeter));
            QFAIL("charged without its transformer");
        } catch (const SaveRefused& e) {
            QCOMPARE(e.message(), refused);
        }
        QCOMPARE(c.calculateMeter(MeterNumber::fromStored(other)), 1);
    }
    // Basic charge and state are both compared, so neither a half-written row nor a changed state
    // goes unseen.
    QCOMPARE(rowValue(kMeter, "", "基本电费"), Decimal(7));
    QCOMPARE(state(kMeter), before);
    QCOMPARE(state(other), 2);
}

// ------------------------------------------------------------------ transformer loss

void tst_billing_logic::fixedLoss()
{
    // Type 03 is the kind of transformer whose loss the fixed mode shares out. The monthly loss is
    // found in gdbs by the capacity, so the two capacities have to match.
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '03', 额定容量 = ?", {Decimal(100).toVariant()});
    Sql::exec(db(), "update yh_jbxx_yh set 变损分摊 = '分摊'");
    put(db(), "gdbs", {{"额定容量", 100}, {"月损耗", 360}});
    put(db(), "tq_db_ds", {{"年月", "202403"}, {"台区电表编号", "010011"}, {"有功用电量", 1000}, {"无功用电量", 300}});
    addRow(kMeter, "", {{"用电量", 1000}, {"合计电量", 1000}});
    AllocateTransformerLoss(db(), DistrictCode::fromStored(u"01001"), LossMode::Fixed);
    // The customer's only row takes the whole loss, which is also added to its total: 1000 + 360 =
    // 1360.
    QCOMPARE(rowValue(kMeter, "", "变损电量"), Decimal(360));
    QCOMPARE(rowValue(kMeter, "", "合计电量"), Decimal(1360));
    QSqlQuery q = Sql::run(db(), "select 有功变损, 无功变损, 总电量 from tq_db_ds");
    QVERIFY(q.next());
    QCOMPARE(Sql::decimal(q, 0), Decimal(360));
    QCOMPARE(Sql::decimal(q, 1), Decimal());
    // The district meter's total adds active, reactive and loss: 1000 + 300 + 360 = 1660.
    QCOMPARE(Sql::decimal(q, 2), Decimal(1660));
    // The query is closed before the statements below write to the database; a select left open
    // can hold a lock on SQLite.
    Sql::close(q);
    QCOMPARE(GetScalar(db(), "select 已分摊 from zd_tq_byq").toInt(), 1);

    // Other transformer types are not touched.
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '01', 已分摊 = 0");
    // The first part's results are cleared, so a zero afterwards means that nothing was shared and
    // not that something was kept.
    Sql::exec(db(), "update yh_dbdf set 变损电量 = 0, 合计电量 = 1000");
    AllocateTransformerLoss(db(), DistrictCode::fromStored(u"01001"), LossMode::Fixed);
    QCOMPARE(rowValue(kMeter, "", "变损电量"), Decimal());
    QCOMPARE(GetScalar(db(), "select 已分摊 from zd_tq_byq").toInt(), 0);
}

void tst_billing_logic::lossShares_data()
{
    QTest::addColumn<QString>("carried");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The loss of 200 is shared 300 to 700: 200 × 0.3 = 60 and 200 × 0.7 = 140. The first
    // customer's weight is 250 + 50.
    QTest::newRow("nothing carried") << "0" << "60" << "140";
    QTest::newRow("100 carried") << "100" << "81" << "192";
}

void tst_billing_logic::lossShares()
{
    QFETCH(QString, carried);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '03', 额定容量 = ?, 结余变损 = ?",
              {Decimal(200).toVariant(), d(carried.toUtf8()).toVariant()});
    put(db(), "gdbs", {{"额定容量", 200}, {"月损耗", 200}});
    put(db(), "tq_db_ds", {{"年月", "202403"}, {"台区电表编号", "010011"}});
    Sql::exec(db(), "update yh_jbxx_yh set 变损分摊 = '分摊'");
    // The mark has blanks around it and must still count as sharing; otherwise the first customer
    // would carry the whole loss.
    addCustomer("010010002", {{"变损分摊", " 分摊 "}});
    // The 10 from a meter change is part of the total but not of the weight: with 310 instead of
    // 300 the first share would not be exactly 60.
    addRow(kMeter, "", {{"用电量", 250}, {"加减电量", 50}, {"换表电量", 10}, {"合计电量", 310}});
    addRow("01001000201", "", {{"用电量", 700}, {"合计电量", 700}});
    AllocateTransformerLoss(db(), DistrictCode::fromStored(u"01001"), LossMode::Fixed);
    QCOMPARE(rowValue(kMeter, "", "变损电量"), d(first.toUtf8()));
    QCOMPARE(rowValue(kMeter, "", "合计电量"), Decimal(310) + d(first.toUtf8()));
    QCOMPARE(rowValue("01001000201", "", "变损电量"), d(second.toUtf8()));
    // The carried balance stays as it was.
    QCOMPARE(Decimal::fromStored(GetScalar(db(), "select 结余变损 from zd_tq_byq")), d(carried.toUtf8()));
}

void tst_billing_logic::lossTableBands_data()
{
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("reactive");
    // The energy falls into the band with the smallest limit that is not below it, so 3000 uses
    // the row for 5000.
    QTest::newRow("3000") << "3000" << "50" << "20";
    // The limit itself still belongs to its band: 5000 does not move on to the row for 10000.
    QTest::newRow("5000") << "5000" << "50" << "20";
    // Above the highest limit the loss is 0 and no notice is given, which differs from a model
    // that the table lacks altogether.
    QTest::newRow("12000") << "12000" << "0" << "0";
    QTest::newRow("0") << "0" << "10" << "4";
}

void tst_billing_logic::lossTableBands()
{
    QFETCH(QString, energy);
    QFETCH(QString, active);
    QFETCH(QString, reactive);
    put(db(), "zd_bsb", {{"编号", "1"}, {"电量范围", 1000}, {"变压器型号", "S9"}, {"容量", 315}, {"有功变损", 10}, {"无功变损", 4}});
    // The rows are stored out of order, 10000 before 5000, so the lookup must order them by the
    // limit and not by number or position.
    put(db(), "zd_bsb", {{"编号", "2"}, {"电量范围", 10000}, {"变压器型号", "S9"}, {"容量", 315}, {"有功变损", 90}, {"无功变损", 30}});
    put(db(), "zd_bsb", {{"编号", "3"}, {"电量范围", 5000}, {"变压器型号", "S9"}, {"容量", 315}, {"有功变损", 50}, {"无功变损", 20}});
    // The same limit and capacity for another model: it would give a loss of 1 if the model were
    // ignored.
    put(db(), "zd_bsb", {{"编号", "4"}, {"电量范围", 5000}, {"变压器型号", "S11"}, {"容量", 315}, {"有功变损", 1}, {"无功变损", 1}});
    const TransformerLoss loss = LookupTransformerLoss(db(), DistrictCode::fromStored(u"01001"), d(energy.toUtf8()));
    QCOMPARE(loss.active, d(active.toUtf8()));
    QCOMPARE(loss.reactive, d(reactive.toUtf8()));
    QVERIFY(loss.notice.isEmpty());

    Sql::exec(db(), "update zd_tq_byq set 变压器型号 = 'S7'");
    const TransformerLoss none = LookupTransformerLoss(db(), DistrictCode::fromStored(u"01001"), Decimal(100));
    QCOMPARE(none.active + none.reactive, Decimal());
    QCOMPARE(none.notice, QStringLiteral("01001变压器型号或容量有错,请核对"));
    QVERIFY(m_prompt->shown.isEmpty()); // the window tells it, not the calculation
}

void tst_billing_logic::lossCarriedOnceWithoutConsumption()
{
    // The transformer starts with 40 carried and marked as shared, so the test also shows that the
    // mark is taken back when nothing can be shared.
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '03', 额定容量 = ?, 结余变损 = ?, 已分摊 = 1",
              {Decimal(100).toVariant(), Decimal(40).toVariant()});
    put(db(), "gdbs", {{"额定容量", 100}, {"月损耗", 360}});
    Sql::exec(db(), "update yh_jbxx_yh set 变损分摊 = '分摊'");
    addRow(kMeter, "", {{"用电量", 0}, {"合计电量", 0}});
    // Without consumption there is nobody to share the loss, so it is added to the carried
    // balance: 40 + 360 = 400. The second run finds 累加标志 set and must not add it again, which
    // would make 760.
    for (int run = 0; run < 2; ++run) AllocateTransformerLoss(db(), DistrictCode::fromStored(u"01001"), LossMode::Fixed);
    QSqlQuery q = Sql::run(db(), "select 结余变损, 累加标志, 已分摊 from zd_tq_byq");
    QVERIFY(q.next());
    QCOMPARE(Sql::decimal(q, 0), Decimal(400));
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toInt(), 0);
    Sql::close(q);
    QCOMPARE(rowValue(kMeter, "", "变损电量"), Decimal());
}

void tst_billing_logic::lossFixedRatioAndMetering()
{
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '03', 额定容量 = ?", {Decimal(100).toVariant()});
    // 333 does not divide evenly, so the fixed share shows that no rounding to whole units takes
    // place: 333 × 0.4 = 133.2.
    put(db(), "gdbs", {{"额定容量", 100}, {"月损耗", 333}});
    put(db(), "tq_db_ds", {{"年月", "202403"}, {"台区电表编号", "010011"}});
    // A fixed share of 0.4 lands on the customer's first row only.
    Sql::exec(db(), "update yh_jbxx_yh set 变损分摊 = '分摊', 变损比例 = ?", {d("0.4").toVariant()});
    addRow(kMeter, "", {{"用电量", 100}, {"合计电量", 100}});
    // The second row of the same customer starts with a loss of 5 and must keep it: the fixed
    // share goes to one row and does not clear the others.
    addRow("01001000102", "", {{"用电量", 100}, {"合计电量", 100}, {"变损电量", 5}});
    addRow("01001000103", "", {{"用电量", 100}, {"合计电量", 100}, {"抄算标志", 3}});
    // 高供高计 with a proportional share takes none; 低供低计 keeps its figures.
    addCustomer("010010002", {{"变损分摊", "分摊"}});
    // The old loss of 9 is set to 0 here, and the total ends at 100, so this row is written
    // although it takes no share.
    addRow("01001000201", "", {{"用电量", 100}, {"合计电量", 100}, {"计量方式", "高供高计"}, {"变损电量", 9}});
    addCustomer("010010003", {{"变损分摊", "分摊"}});
    // The total of 107 already includes the loss of 7. This kind of row is passed over, so both
    // figures stay as entered.
    addRow("01001000301", "", {{"用电量", 100}, {"合计电量", 107}, {"计量方式", "低供低计"}, {"变损电量", 7}});
    AllocateTransformerLoss(db(), DistrictCode::fromStored(u"01001"), LossMode::Fixed);
    QCOMPARE(rowValue(kMeter, "", "变损电量"), d("133.2"));
    QCOMPARE(rowValue("01001000102", "", "变损电量"), Decimal(5));
    QCOMPARE(rowValue("01001000201", "", "变损电量"), Decimal());
    QCOMPARE(rowValue("01001000201", "", "合计电量"), Decimal(100));
    QCOMPARE(rowValue("01001000301", "", "变损电量"), Decimal(7));
    QCOMPARE(rowValue("01001000301", "", "合计电量"), Decimal(107));
    QCOMPARE(rowValue("01001000103", "", "合计电量"), Decimal(100)); // invoiced: not touched
}

// A counter invoice of one of the district's rows is under way on this
// workstation when the calculation shares the transformer's loss: the
// allocation waits for it and leaves the invoiced row as it was billed.
void tst_billing_logic::lossLeavesARowInvoicedMeanwhile()
{
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '03', 额定容量 = ?", {Decimal(100).toVariant()});
    Sql::exec(db(), "update yh_jbxx_yh set 变损分摊 = '分摊'");
    put(db(), "gdbs", {{"额定容量", 100}, {"月损耗", 360}});
    put(db(), "tq_db_ds", {{"年月", "202403"}, {"台区电表编号", "010011"}});
    addRow(kMeter, "", {{"用电量", 500}, {"合计电量", 500}, {"抄算标志", 2}});
    addRow("01001000102", "", {{"用电量", 500}, {"合计电量", 500}, {"抄算标志", 2}});
    // The transaction is opened before the row is changed and stays open while the other
    // workstation starts, so the allocation runs into a held row.
    Transaction invoicing(db());
    Sql::exec(db(), "update yh_dbdf set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = ?", {kMeter});
    // The first function runs on the other workstation's connection and the second one here, once
    // the other is waiting. The text returned is the other's error and is empty when it went
    // through.
    const QString failure = whileOtherWorkstationWaits(
        *m_db, [](QSqlDatabase odb) { AllocateTransformerLoss(odb, DistrictCode::fromStored(u"01001"), LossMode::Fixed); },
        [&] { invoicing.commit(); });
    QCOMPARE(failure, QString());
    QCOMPARE(rowValue(kMeter, "", "变损电量"), Decimal());
    QCOMPARE(rowValue(kMeter, "", "合计电量"), Decimal(500));
    // The invoiced row still counts in the sharing: 360 is split 500 to 500, and this row gets
    // 180. The other half is not moved onto it, so a neighbour's bill does not depend on who was
    // invoiced first.
    QCOMPARE(rowValue("01001000102", "", "变损电量"), Decimal(180));
    QCOMPARE(rowValue("01001000102", "", "合计电量"), Decimal(680));
}

// Two customer transformers and one of another type, two sharing rows in
// each district: the office run's loss pass takes the two together.
void tst_billing_logic::twoSharingDistricts()
{
    // The transformer from office() becomes a customer transformer as well. With 01002 added below
    // there are two of type 03, and 01003 of type 01 stays outside the sharing.
    Sql::exec(db(), "update zd_tq_byq set 变压器类型 = '03', 额定容量 = ?", {Decimal(100).toVariant()});
    put(db(), "zd_tq_byq", {{"变压器编号", "01002"}, {"变压器名称", "西关"}, {"变压器类型", "03"}, {"变压器型号", "S9"},
                            {"额定容量", 100}});
    put(db(), "zd_tq_byq", {{"变压器编号", "01003"}, {"变压器名称", "南关"}, {"变压器类型", "01"}, {"变压器型号", "S9"},
                            {"额定容量", 100}});
    put(db(), "gdbs", {{"额定容量", 100}, {"月损耗", 360}});
    for (const char* m : {"010011", "010021", "010031"}) put(db(), "tq_db_ds", {{"年月", "202403"}, {"台区电表编号", m}});
    Sql::exec(db(), "update yh_jbxx_yh set 变损分摊 = '分摊'");
    addCustomer("010020001", {{"变损分摊", "分摊"}});
    addCustomer("010030001", {{"变损分摊", "分摊"}});
    // Only four meters are added, as office() has already made 01001000101; the rows that follow
    // are for all five.
    for (const char* m : {"01001000102", "01002000101", "01002000102", "01003000101"}) addMeter(m);
    // The district meter's number is the district's five digits followed by 1, matching the three
    // tq_db_ds rows; the default of addRow would put every row in the first district.
    for (const char* m : {"01001000101", "01001000102", "01002000101", "01002000102", "01003000101"})
        addRow(m, "", {{"用电量", 500}, {"合计电量", 500}, {"台区电表编号", QString(m).left(5) + "1"}});
}

// A counter invoice of a row of the second district is under way on this
// workstation when the office run shares the two transformers' losses: the
// run waits for it, leaves the invoiced row as it was billed and shares
// each loss over the rest as one transformer's allocation does; the third
// transformer shares none.
void tst_billing_logic::officeRunSharesLossesBesideAnInvoice()
{
    twoSharingDistricts();
    Transaction invoicing(db());
    Sql::exec(db(), "update yh_dbdf set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = ?", {"01002000101"});
    // The result is declared out here because the other workstation's function fills it; it is
    // read only after that function has ended.
    RunResult theirs;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            BillCalculator c(odb, Period::fromText(kPeriod), false);
            theirs = c.calculateOffice(LossMode::Fixed);
        },
        [&] { invoicing.commit(); });
    QCOMPARE(failure, QString());
    QVERIFY(theirs.failures.isEmpty());
    // Each open row gets half of its own transformer's 360, also the one whose neighbour is being
    // invoiced, and its total is 500 + 180 = 680.
    for (const char* m : {"01001000101", "01001000102", "01002000102"}) {
        QCOMPARE(rowValue(m, "", "变损电量"), Decimal(180));
        QCOMPARE(rowValue(m, "", "合计电量"), Decimal(680));
    }
    QCOMPARE(rowValue("01002000101", "", "变损电量"), Decimal());
    QCOMPARE(rowValue("01002000101", "", "合计电量"), Decimal(500));
    QCOMPARE(rowState("01002000101", ""), 3);
    QCOMPARE(rowValue("01003000101", "", "变损电量"), Decimal());
    QCOMPARE(GetScalar(db(), "select count(*) from zd_tq_byq where 已分摊 = 1").toInt(), 2);
    QCOMPARE(GetScalar(db(), "select 已分摊 from zd_tq_byq where 变压器编号 = '01003'").toInt(), 0);
    // Two transformers with 360 each make 720; a loss booked for the third one would show up in
    // this sum.
    QCOMPARE(Decimal::fromStored(GetScalar(db(), "select sum(有功变损) from tq_db_ds")), Decimal(720));
    // The same run that shared the losses also charged the row, so its line was calculated after
    // the energy had grown.
    QCOMPARE(rowState("01002000102", ""), 2);
    QCOMPARE(lines("01002000102"), 1);
}

// Another workstation holds the row of a transformer that shares no loss:
// the office run never locks it. On PostgreSQL the run goes through while
// that row is held; on SQLite, whose transactions hold the whole file, it
// waits for it. Either way the losses come out as before.
void tst_billing_logic::officeRunLeavesOtherTransformersUnlocked()
{
    twoSharingDistricts();
    RunResult theirs;
    {
        // The rename changes a column the calculation has no use for; what matters is that the row
        // of 01003 stays locked until the commit.
        Transaction renaming(db());
        Sql::exec(db(), "update zd_tq_byq set 变压器名称 = ? where 变压器编号 = ?", {"南关新", "01003"});
        WorkstationThread other(*m_db, [&](QSqlDatabase odb) {
            BillCalculator c(odb, Period::fromText(kPeriod), false);
            theirs = c.calculateOffice(LossMode::Fixed);
        });
        QVERIFY(other.untilWaitingOrDone());
        // This has to be asked before the commit. Afterwards a run that had waited would be done
        // as well, and the difference could no longer be seen.
        if (m_db->isPostgres()) QVERIFY2(other.isDone(), "the run waited for a transformer that shares no loss");
        renaming.commit();
        QCOMPARE(other.finish(), QString());
    }
    QVERIFY(theirs.failures.isEmpty());
    // The meter of the third district is charged with the others; only its share of a loss is
    // missing.
    QCOMPARE(theirs.rows, 5);
    for (const char* m : {"01001000101", "01001000102", "01002000101", "01002000102"})
        QCOMPARE(rowValue(m, "", "变损电量"), Decimal(180));
    QCOMPARE(rowValue("01003000101", "", "变损电量"), Decimal());
}

// ------------------------------------------------------------------ runs

void tst_billing_logic::officeRunListsFailingMeters()
{
    const QString broken = "01001000102";
    addMeter(broken);
    addRow(kMeter, "", {{"合计电量", 100}});
    // The unknown tariff is on the reading row, while the meter's own record still says 21; the
    // price goes by the row.
    addRow(broken, "", {{"合计电量", 100}, {"电价号", "99"}});
    put(db(), "yh_dbfp", {{"电表编号", broken}, {"峰平谷", ""}, {"营业期", kPeriod}, {"合计金额", 5}});
    // This row and the next two each miss one condition: audited, not paid, and with energy. Such
    // rows are no failures; they are not part of the run at all.
    addRow("01001000103", "", {{"合计电量", 100}, {"审核标志", 0}}); // not audited
    addRow("01001000104", "", {{"合计电量", 100}, {"记账标志", 1}}); // paid
    addRow("01001000105", "", {{"合计电量", 0}});                     // no energy
    BillCalculator c(db(), Period::fromText(kPeriod), false);
    QList<int> progress;
    const RunResult r = c.calculateOffice(LossMode::Fixed, [&](int done, int, const QString&) { progress << done; });
    QCOMPARE(r.rows, 1);
    QCOMPARE(r.failures.size(), 1);
    QCOMPARE(r.failures[0].code, broken);
    QVERIFY(r.failures[0].reason.contains("99"));
    // Two meters are in the run, so the counts are 0 and 1 as each one's turn comes and 2 at the
    // end; the failing meter counts like the other.
    QCOMPARE(progress, (QList<int>{0, 1, 2}));
    QCOMPARE(lines(kMeter), 1);
    // The failing meter keeps its earlier line and row.
    QCOMPARE(Decimal::fromStored(lineValue(broken, "", "合计金额")), Decimal(5));
    // State 1 together with the old line shows that the failure left the meter as it was before
    // the run.
    QCOMPARE(rowState(broken, ""), 1);
    for (const char* m : {"01001000103", "01001000104", "01001000105"}) QCOMPARE(lines(m), 0);

    // A meter whose last row fails keeps none of its rows' new figures.
    const QString tou = "01001000106";
    addMeter(tou, {{"是否峰谷表", 1}});
    addRow(tou, "峰", {{"合计电量", 10}});
    addRow(tou, "平", {{"合计电量", 10}});
    addRow(tou, "谷", {{"合计电量", 10}, {"电价号", "22"}}); // tariff 22 has no valley price
    const RunResult again = c.calculateCustomer("0010001");
    // The broken meter fails again in this run and comes first; the time-of-use meter follows in
    // the order of the numbers.
    QCOMPARE(again.failures.size(), 2);
    QCOMPARE(again.failures[1].code, tou);
    QCOMPARE(lines(tou), 0);
    for (const char* s : {"峰", "平", "谷"}) {
        // Peak and flat could be priced, but a meter is charged whole or not at all: their figures
        // are taken back when the valley row fails.
        QCOMPARE(rowState(tou, s), 1);
        QCOMPARE(rowValue(tou, s, "电费合计"), Decimal());
    }
}

void tst_billing_logic::officeRunInBatchesKeepsEveryGoodMeter()
{
    // More meters than two batches hold (on PostgreSQL the batches run side
    // by side), a failing meter in the first batch and one in the last:
    // every other meter charged once, whole; failures and progress in order.
    QStringList meters{kMeter};
    addRow(kMeter, "", {{"合计电量", 100}});
    // With the standard meter there are 460 meters. Number i stands at index i − 1, so the failing
    // customers 5 and 430 are meters[4] and meters[429].
    meters << addOneMeterCustomers(2, 460, [](int i) { return i == 5 || i == 430 ? "99" : "21"; });
    BillCalculator c(db(), Period::fromText(kPeriod), false);
    QList<int> progress;
    const RunResult r = c.calculateOffice(LossMode::Fixed, [&](int done, int, const QString&) { progress << done; });
    // 460 meters less the two that fail. A batch with a failing meter must still charge all its
    // others.
    QCOMPARE(r.rows, 458);
    QCOMPARE(r.failures.size(), 2);
    QCOMPARE(r.failures[0].code, meters[4]);
    QCOMPARE(r.failures[1].code, meters[429]);
    QCOMPARE(progress.size(), 461); // each meter told once, in order, then the end
    // Each number equals its position, so none is skipped, repeated or out of order even when
    // batches run side by side.
    for (int i = 0; i < progress.size(); ++i) QCOMPARE(progress[i], i);
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbfp where 营业期 = ?", {kPeriod}).toInt(), 458);
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbdf where 抄算标志 = 2").toInt(), 458);
    // The rows all hold 100 at 0.52, so every line must show exactly 52; a line written in part or
    // with another meter's figures would lower the count.
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbfp where 合计电量 = ? and 金额1 = ?",
                       {Decimal(100).toVariant(), Decimal(52).toVariant()}).toInt(), 458);
    QCOMPARE(rowState(meters[4], ""), 1);
    QCOMPARE(lines(meters[429]), 0);
}

QStringList tst_billing_logic::addOneMeterCustomers(int from, int to, const std::function<const char*(int)>& tariff)
{
    QStringList meters;
    for (int i = from; i <= to; ++i) {
        // The running number fills four digits, so 2 becomes 010010002, and adding 01 gives the
        // meter 01001000201. Numbers up to 9999 keep the length, and the order of the texts is the
        // order of the numbers.
        const QString customer = QStringLiteral("01001%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString m = customer + "01";
        meters << m;
        addCustomer(customer);
        addMeter(m);
        // The tariff goes on the reading row only; the meter's record keeps the default 21.
        addRow(m, "", {{"合计电量", 100}, {"电价号", tariff(i)}});
    }
    return meters;
}

void tst_billing_logic::twoWorkstationsOneLine()
{
    addRow(kMeter, "", {{"合计电量", 100}});
    // This workstation calculates and holds its transaction open; the other
    // one waits for it and then replaces the line: one line of the key.
    Transaction tx(db());
    BillCalculator mine(db(), Period::fromText(kPeriod), false);
    QCOMPARE(mine.calculateMeter(MeterNumber::fromStored(kMeter)), 1);
    // The start value of −1 is no possible count, so the 1 expected below must come from the other
    // workstation's calculation.
    int theirs = -1;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            BillCalculator c(odb, Period::fromText(kPeriod), false);
            theirs = c.calculateMeter(MeterNumber::fromStored(kMeter));
        },
        [&] {
            tx.commit();
        });
    QCOMPARE(failure, QString());
    // Both workstations report one charged row, yet only one line stands: the second calculation
    // saw the first one's line after the wait and replaced it.
    QCOMPARE(theirs, 1);
    QCOMPARE(lines(kMeter), 1);
}

void tst_billing_logic::officeRunInBatchesMatchesMeterByMeter()
{
    // One batch of every kind of meter, texts the engine must take as they
    // are, a failing meter among them and more rows than one statement
    // writes: the run leaves every line and row as each meter's own entry
    // does.
    setRates("0.007", "0.02");
    put(db(), "zd_glys", {{"编号", "01"}, {"功率因数", "0.9"}, {"标准90", "-0.75"}});
    for (int i = 0; i < 4; ++i) put(db(), "yh_jbxx_dl", {{"定量编号", "优待1"}, {"电价", "0.3"}, {"电量", i}});
    // An industrial customer: adjustment, basic charge by capacity, a
    // reactive meter and an invoiced row.
    Sql::exec(db(), "update yh_jbxx_yh set 力率标准 = ?, 计费方式 = '最大容量', 供电电压 = '10KV'", {d("0.9").toVariant()});
    // The total includes a loss of 5.5, so this one meter brings together energy, loss, levies,
    // adjustment and basic charge, more than any other meter of the batch.
    addRow(kMeter, "", {{"合计电量", 1000}, {"变损电量", "5.5"}, {"计费类型", "最大容量"}});
    addMeter("01001000102", {{"电价号", "0"}});
    addRow("01001000102", "", {{"电价号", "0"}, {"合计电量", 484}});
    addMeter("01001000103");
    addRow("01001000103", "", {{"合计电量", 50}, {"抄算标志", 3}});
    // Time-of-use meters with change carried; the second one's valley line,
    // settled, took it already.
    addCustomer("010010002", {{"用户名称", "王\"五\\,{x} NULL"}});
    for (const char* m : {"01001000201", "01001000202"}) {
        addMeter(m, {{"是否峰谷表", 1}, {"存零", "0.8"}});
        // The name holds a quote, a backslash, a comma, braces and the word NULL, the characters a
        // bulk format may use for itself. The address has blanks that must survive.
        addRow(m, "平", {{"合计电量", "237.4"}, {"用户名称", "王\"五\\,{x} NULL"}, {"用户地址", " 东关 "}});
        // The name is just the text NULL and the address is empty; neither may turn into a
        // database null.
        addRow(m, "峰", {{"合计电量", 10}, {"用户名称", "NULL"}, {"用户地址", ""}});
        addRow(m, "谷", {{"合计电量", "10.5"}});
    }
    Sql::exec(db(), "update yh_dbdf set 抄算标志 = 4 where 电表编号 = '01001000202' and 峰平谷 = '谷'");
    // The settled valley line has already used the 0.8, so the second meter's other two rows must
    // get none, while the first meter still spends its own.
    put(db(), "yh_dbfp", {{"电表编号", "01001000202"}, {"峰平谷", "谷"}, {"营业期", kPeriod}, {"所用存零", "0.8"}});
    // Fixed ratio, fixed quantity, allowance; then a meter without a tariff.
    addCustomer("010010003");
    addMeter("01001000301");
    put(db(), "yh_jbxx_dbi", {{"定比编号", "010010003011"}, {"电价", "0.52"}, {"电价号", "21"}, {"定比值", "0.7"}});
    put(db(), "yh_jbxx_dbi", {{"定比编号", "010010003012"}, {"电价", "0.7"}, {"电价号", "22"}, {"定比值", "0.3"}});
    addRow("01001000301", "", {{"定比定量标志", "2"}, {"合计电量", "333.3"}});
    addMeter("01001000302");
    put(db(), "yh_jbxx_dl", {{"定量编号", "010010003021"}, {"电价", "0.52"}, {"电价号", "21"}, {"电量", 50}});
    put(db(), "yh_jbxx_dl", {{"定量编号", "010010003022"}, {"电价", "0.45"}, {"电价号", "31"}, {"电量", 0}});
    addRow("01001000302", "", {{"定比定量标志", "3"}, {"合计电量", 120}});
    addMeter("01001000303", {{"电价号", "31"}});
    addRow("01001000303", "", {{"定比定量标志", "4"}, {"电价号", "31"}, {"合计电量", "230.4"}});
    addMeter("01001000304");
    addRow("01001000304", "", {{"合计电量", 100}, {"电价号", "99"}});
    // Twelve plain customers vary in arrears, energy, tariff and levy, so figures that slip from
    // one row to another in the batch would be noticed.
    for (int i = 5; i <= 16; ++i) {
        const QString customer = QStringLiteral("01001%1").arg(i, 4, 10, QLatin1Char('0'));
        addCustomer(customer, {{"开征方式", i % 2 ? "开征" : "未开征"}});
        addMeter(customer + "01", {{"欠费", i}});
        addRow(customer + "01", "", {{"合计电量", QStringLiteral("%1.37").arg(i * 11)}, {"电价号", i % 3 ? "21" : "22"}});
    }

    // Turns a whole table into one text for each row, ordered by meter and segment, so every
    // column takes part in the comparison. A null is written differently from an empty text,
    // because the two paths must agree in that too.
    const auto table = [&](const char* name) {
        QStringList out;
        for (const QVariantList& r : Sql::rows(db(), QStringLiteral("select * from %1 order by 电表编号, 峰平谷").arg(name))) {
            QStringList f;
            for (const QVariant& v : r) f << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << f.join(u'|');
        }
        return out;
    };
    // Each meter on its own, then all of it taken back.
    QStringList lines, rows, failing;
    int charged = 0;
    {
        Transaction tx(db());
        BillCalculator one(db(), Period::fromText(kPeriod), true);
        // The condition is the calculator's own, so the meters tried one by one are those an
        // office run picks.
        const auto meters = Sql::rows(db(), QStringLiteral("select distinct 电表编号 from yh_dbdf where %1 order by 电表编号")
                                                .arg(BillCalculator::chargeableCondition()));
        for (const QVariantList& m : meters) {
            try {
                // The counts are added up meter by meter. A meter that cannot be charged throws
                // instead, is noted below, and the loop goes on with the next one.
                charged += one.calculateMeter(MeterNumber::fromStored(m[0].toString()));
            } catch (const DbError&) {
                failing << m[0].toString();
            }
        }
        // Both tables are read while the transaction is still open. It ends without a commit at
        // the closing brace, so the run below starts from the same data.
        lines = table("yh_dbfp");
        rows = table("yh_dbdf");
    }
    QCOMPARE(failing, QStringList{"01001000304"});
    // One row of the first meter, three and two of the time-of-use meters, one each for ratio,
    // quantity and allowance, and twelve plain ones: 21. The reactive, invoiced, settled and
    // failing rows are not among them.
    QCOMPARE(charged, 21);

    BillCalculator c(db(), Period::fromText(kPeriod), true);
    const RunResult r = c.calculateOffice(LossMode::Fixed);
    QCOMPARE(r.retriedBatches, 0); // the failing meter alone was run again
    QCOMPARE(r.rows, charged);
    QCOMPARE(r.failures.size(), 1);
    QCOMPARE(r.failures[0].code, failing[0]);
    // Bill lines and reading rows are both compared in full, since a batch could write a correct
    // line and still leave the row behind it wrong.
    QCOMPARE(table("yh_dbfp"), lines);
    QCOMPARE(table("yh_dbdf"), rows);
}

void tst_billing_logic::officeRunWaitsForAnotherWorkstation()
{
    // This workstation corrects the energy and calculates the meter, holding
    // its transaction open; the other's office run waits for it and charges
    // the corrected energy in its batch, not in a retry.
    addRow(kMeter, "", {{"合计电量", 100}});
    Transaction tx(db());
    // The energy is changed inside the open transaction, so the other workstation can see the 200
    // only after the commit.
    Sql::exec(db(), "update yh_dbdf set 合计电量 = ?", {Decimal(200).toVariant()});
    BillCalculator mine(db(), Period::fromText(kPeriod), false);
    QCOMPARE(mine.calculateMeter(MeterNumber::fromStored(kMeter)), 1);
    RunResult theirs;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            BillCalculator c(odb, Period::fromText(kPeriod), false);
            theirs = c.calculateOffice(LossMode::Fixed);
        },
        [&] { tx.commit(); });
    QCOMPARE(failure, QString());
    QCOMPARE(theirs.rows, 1);
    QCOMPARE(theirs.retriedBatches, 0);
    QCOMPARE(lines(kMeter), 1);
    // 200 × 0.52 = 104. A run that had read the row before it waited would have charged 52.
    QCOMPARE(rowValue(kMeter, "", "电费合计"), Decimal(104));
}

// ------------------------------------------------------------------ audit

void tst_billing_logic::auditFlags()
{
    const QDate day(2024, 3, 20);
    // The row is not audited and has no total yet, only its four parts, each a different number,
    // so that the sum shows if one is left out.
    addRow(kMeter, "", {{"审核标志", 0}, {"抄算标志", 0}, {"合计电量", 0}, {"用电量", 100}, {"加减电量", 5},
                        {"换表电量", 3}, {"变损电量", 2}});
    // Taking back an audit that was never given is refused rather than reported as done.
    QCOMPARE(Audit::setAuditFlag(db(), Period::fromText(kPeriod), MeterSegment(MeterNumber::fromStored(kMeter), u""), 0, "王审", day), Audit::Outcome::Refused);
    QCOMPARE(Audit::setAuditFlag(db(), Period::fromText(kPeriod), MeterSegment(MeterNumber::fromStored(kMeter), u""), 1, "王审", day), Audit::Outcome::Done);
    // The audit fills in the missing total from the parts: 100 + 5 + 3 + 2 = 110, and the state
    // moves from 0 to 1, ready for the calculation.
    QCOMPARE(rowValue(kMeter, "", "合计电量"), Decimal(110));
    QCOMPARE(rowState(kMeter, ""), 1);
    QCOMPARE(Audit::setAuditFlag(db(), Period::fromText(kPeriod), MeterSegment(MeterNumber::fromStored(kMeter), u""), 0, "王审", day), Audit::Outcome::Done);
    // Taking the audit back resets the date to the fixed text for no date instead of leaving the
    // old day.
    QCOMPARE(GetScalar(db(), "select 审核日期 from yh_dbdf").toString(), Audit::kNoDate);

    // 全部审核 of a district leaves other districts and invoiced rows alone.
    addRow("01002000101", "", {{"台区电表编号", "010021"}, {"审核标志", 0}, {"合计电量", 0}, {"抄算标志", 0}});
    addRow("01001000102", "", {{"审核标志", 0}, {"抄算标志", 3}, {"审核日期", "2024-03-01"}});
    // A row without a total is given its sum and state 1; a calculated one
    // keeps its total and its state.
    addRow("01001000201", "", {{"审核标志", 0}, {"抄算标志", 0}, {"合计电量", 0}, {"用电量", 7}, {"变损电量", 1}});
    addRow("01001000301", "", {{"审核标志", 0}, {"抄算标志", 2}, {"合计电量", 50}, {"用电量", 40}});
    // The three are the standard meter, whose audit was just taken back, and the two rows added
    // last. The invoiced one and the one in district 01002 are left out.
    QCOMPARE(Audit::auditAll(db(), Period::fromText(kPeriod), DistrictCode::fromStored(u"01001"), "王审", day), 3);
    QCOMPARE(rowState("01002000101", ""), 0);
    QCOMPARE(rowValue("01001000102", "", "审核标志"), Decimal(0));
    QCOMPARE(rowValue("01001000201", "", "合计电量"), Decimal(8));
    QCOMPARE(rowState("01001000201", ""), 1);
    QCOMPARE(rowValue("01001000301", "", "合计电量"), Decimal(50));
    QCOMPARE(rowState("01001000301", ""), 2);
    QCOMPARE(GetScalar(db(), "select 审核标志 from yh_dbdf where 电表编号 = '01001000301'").toInt(), 1);
    // The invoiced row still has no audit mark, yet it is not counted, so a district with only
    // such rows left reads as finished.
    QCOMPARE(Audit::unauditedRows(db(), DistrictCode::fromStored(u"01001")), 0);
    // An empty district code means the whole office. Two audits can be taken back; the calculated
    // row 01001000301 keeps its audit, because a charge already rests on it.
    QCOMPARE(Audit::unauditAll(db(), Period::fromText(kPeriod), DistrictCode()), 2);
    QCOMPARE(Audit::unauditedRows(db(), DistrictCode::fromStored(u"01001")), 2);
}

// The calculation charges a row on this workstation, its transaction still
// open, when another takes the row's audit back: the audit waits for the
// calculation and is refused; the row stays calculated and audited.
void tst_billing_logic::unauditWaitsForTheCalculation()
{
    addRow(kMeter, "", {{"合计电量", 100}});
    Transaction tx(db());
    BillCalculator mine(db(), Period::fromText(kPeriod), false);
    QCOMPARE(mine.calculateMeter(MeterNumber::fromStored(kMeter)), 1);
    // The start value is the opposite of what is expected, so the Refused below must come from the
    // call itself.
    Audit::Outcome outcome = Audit::Outcome::Done;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) { outcome = Audit::setAuditFlag(odb, Period::fromText(kPeriod), MeterSegment(MeterNumber::fromStored(kMeter), u""), 0, "王审", QDate(2024, 3, 20)); },
        [&] { tx.commit(); });
    QCOMPARE(failure, QString());
    QCOMPARE(outcome, Audit::Outcome::Refused);
    // The row reads as the calculation left it: had the audit gone by the state before the wait,
    // 1, it would have taken the audit back under a finished bill.
    QCOMPARE(rowState(kMeter, ""), 2);
    QCOMPARE(GetScalar(db(), "select 审核标志 from yh_dbdf").toInt(), 1);
    QCOMPARE(lines(kMeter), 1);
}

void tst_billing_logic::auditOfManyWaitsForASave_data()
{
    QTest::addColumn<QString>("district");
    QTest::addColumn<bool>("takeBack");
    QTest::newRow("audit all, the office") << QString() << false;
    QTest::newRow("audit all, a district") << QString("01001") << false;
    QTest::newRow("take all audits back, the office") << QString() << true;
}

// This workstation saves two readings in key order, the first held
// already, when another audits them all (or takes all audits back). The
// second row lies first in the table, where an update of them all meets it
// first: the audit waits for the save rather than holding that row while
// the save waits for it, and then stamps both rows as the save left them.
void tst_billing_logic::auditOfManyWaitsForASave()
{
    QFETCH(QString, district);
    QFETCH(bool, takeBack);
    const QDate day(2024, 3, 20);
    // The rows start in the condition the action has to change: without an audit for the first two
    // cases, audited for taking back.
    const int audited = takeBack ? 1 : 0;
    addRow("01001000201", "", {{"审核标志", audited}, {"抄算标志", 1}, {"合计电量", 0}, {"用电量", 7}});
    addRow(kMeter, "", {{"审核标志", audited}, {"抄算标志", 1}, {"合计电量", 0}, {"用电量", 5}});
    Transaction save(db());
    // The save holds the first key's row from here on. The other row is still free, and that is
    // the one an audit working in table order would take first.
    Sql::exec(db(), "update yh_dbdf set 用电量 = ? where 电表编号 = ?", {Decimal(6).toVariant(), kMeter});
    int stamped = -1;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            const Period period = Period::fromText(kPeriod);
            const DistrictCode code = DistrictCode::fromStored(district);
            stamped = takeBack ? Audit::unauditAll(odb, period, code) : Audit::auditAll(odb, period, code, "王审", day);
        },
        [&] {
            // The second half of the save, made while the audit waits. If the audit already held
            // this row, each side would be waiting for the other and neither could go on.
            Sql::exec(db(), "update yh_dbdf set 用电量 = ? where 电表编号 = '01001000201'", {Decimal(9).toVariant()});
            save.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(stamped, 2);
    // Both rows carry the opposite mark now, so the audit reached the two of them and not only the
    // one it waited for.
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbdf where 审核标志 = ?", {1 - audited}).toInt(), 2);
    if (!takeBack) {
        // The totals come from the quantities the save wrote, 6 and 9, and not from the 5 and 7
        // that stood there when the audit began.
        QCOMPARE(rowValue(kMeter, "", "合计电量"), Decimal(6));
        QCOMPARE(rowValue("01001000201", "", "合计电量"), Decimal(9));
    }
}

void tst_billing_logic::monthWritesDuringTheMonthClose_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("audit one row") << 0;
    QTest::newRow("take one audit back") << 1;
    QTest::newRow("audit all") << 2;
    QTest::newRow("take all audits back") << 3;
    QTest::newRow("office run") << 4;
    QTest::newRow("one customer") << 5;
    QTest::newRow("one meter") << 6;
    QTest::newRow("office run, several batches") << 7;
}

// An audit or a calculation started on another workstation while this one
// closes the month waits for the close and is then refused: nothing of it
// lands in either month.
void tst_billing_logic::monthWritesDuringTheMonthClose()
{
    QFETCH(int, step);
    const QDate day(2024, 3, 20);
    // The standard row is audited by a name of its own, while the calls below use another one, so
    // an audit that slipped through would show in the count at the end.
    addRow(kMeter, "", {{"审核员", "甲审"}});
    // This row has no audit yet; it is what the steps that set audits would change.
    addRow("01001000201", "", {{"审核标志", 0}});
    // 598 further meters bring the run up to several batches, so the refusal is also tried where a
    // run does not fit into one. The numbers start at 3 because customer 2's row exists already.
    if (step == 7) addOneMeterCustomers(3, 600, [](int) { return "21"; });
    Transaction close(db());
    // The close takes the period for itself first and changes it afterwards. An audit or
    // calculation that begins now has to wait for the commit and then finds the new month.
    PeriodGuard::holdExclusive(db());
    Sql::exec(db(), "update zd_gds set 营业期 = ?", {"202404"});
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            BillCalculator c(odb, Period::fromText(kPeriod), false);
            switch (step) {
            case 0: Audit::setAuditFlag(odb, Period::fromText(kPeriod), MeterSegment(MeterNumber::fromStored(u"01001000201"), u""), 1, "王审", day); break;
            case 1: Audit::setAuditFlag(odb, Period::fromText(kPeriod), MeterSegment(MeterNumber::fromStored(kMeter), u""), 0, "王审", day); break;
            case 2: Audit::auditAll(odb, Period::fromText(kPeriod), DistrictCode(), "王审", day); break;
            case 3: Audit::unauditAll(odb, Period::fromText(kPeriod), DistrictCode()); break;
            case 4:
            case 7: c.calculateOffice(LossMode::Fixed); break;
            // The first nine digits of the meter are its customer's number.
            case 5: c.calculateCustomer(kMeter.left(9)); break;
            default: c.calculateMeter(MeterNumber::fromStored(kMeter)); break;
            }
        },
        [&] { close.commit(); });
    // Every step ends with the same sentence about the changed period, so the wait must end in a
    // refusal and not in a lock error or a silent success.
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbdf where 审核标志 = 1 and 审核员 = ?", {"甲审"}).toInt(), 1);
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbdf where 审核标志 = 0").toInt(), 1);
    QCOMPARE(lines(kMeter), 0);
    QCOMPARE(rowState(kMeter, ""), 1);
    // No bill line at all was written, for the standard meter or for the hundreds added for the
    // batch case.
    QCOMPARE(GetScalar(db(), "select count(*) from yh_dbfp").toInt(), 0);
}

// No widgets are used here, so the main function without a GUI is enough and the tests need no
// display.
QTEST_GUILESS_MAIN(tst_billing_logic)
#include "tst_billing_logic.moc"
