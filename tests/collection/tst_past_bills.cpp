// Bills of closed periods against a real database (SQLite, or PostgreSQL with
// BRELLIN_TEST_DB=postgres): finding, collecting with the late fee, void and
// reprint, and two workstations collecting at once.
#include "ArchiveLogic.h"
#include "Clock.h"
#include "CoreTestSupport.h"
#include "DbErrors.h"
#include "DocumentNumbers.h"
#include "History.h"
#include "InvoiceLogic.h"
#include "PastBills.h"
#include "PeriodGuard.h"
#include "PeriodLogic.h"
#include "Schema.h"
#include "Sql.h"
#include <QThread>
#include <algorithm>
#include <thread>

using namespace PastBills;

namespace {
const QString kPeriod = QStringLiteral("202305");
const QString kA = QStringLiteral("01001000101"), kB = QStringLiteral("01001000102"); // one customer's two meters
const QString kC = QStringLiteral("01001000201");                                    // another customer
const QDate kDay(2024, 6, 15);
// Grace 30 days, every rate 0.01234 per yuan and day.
const LateFee::Parameters kFee{30, Decimal::fromRaw(12340), Decimal::fromRaw(12340), Decimal::fromRaw(12340)};

Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }

// A yearly table is not registered: Decimal values go in as stored.
void insertHistory(const QString& table, History::Kind kind, const QVariantMap& v)
{
    const Schema::Table* t = Schema::find(History::currentTable(kind));
    QVariantList values;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const Schema::Column* c = t->column(it.key());
        values << (c ? Schema::toStored(c->type, it.value()) : it.value());
    }
    insertRow(table, v.keys(), values);
}

QVariant value(const QString& table, const QString& column, const QString& meter, const QString& segment = {},
               const QString& period = kPeriod)
{
    return GetScalar(QStringLiteral("select %1 from %2 where 电表编号 = ? and 峰平谷 = ? and 营业期 = ?")
                         .arg(Sql::quoted(column), table),
                     {meter, segment, period});
}
}

class tst_past_bills : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tablesOfAPeriod();
    void findsByNumberOrName();
    void collectionWritesEverythingTogether();
    void aLineCollectedElsewhereRefusesTheWholeCollection();
    void twoWorkstationsCollectingNeverShareANumber();
    void voidActsOnTheLinesOfOneInvoice();
    void reprintRenumbersOnlyTheVoidedInvoice();
    void anUnprintedCollectionIsTakenBack();
    void theMetersFeeIsChargedOnce_data();
    void theMetersFeeIsChargedOnce();
    void theFeeOnceAcrossARefusedPageAndARetry_data();
    void theFeeOnceAcrossARefusedPageAndARetry();
    void twoWorkstationsCollectingOneMeterChargeItsFeeOnce_data();
    void twoWorkstationsCollectingOneMeterChargeItsFeeOnce();
    void aFeeChangedSinceShownRefusesTheCollection();
    void fourWorkstationsShareTheCounter();
    void collectionDuringTheMonthClose();
    void arrearsFollowAMovedCustomer();
    void collectionAgainstTheCounter_data();
    void collectionAgainstTheCounter();
    void voidAndReprintWaitForAnotherWorkstation_data();
    void voidAndReprintWaitForAnotherWorkstation();
    void anActOnAShownDocumentComparesIt_data();
    void anActOnAShownDocumentComparesIt();
    void aRefusedCollectionSaysWhatHappened_data();
    void aRefusedCollectionSaysWhatHappened();
    void aDoorToDoorBillLeftAtTheCloseIsCollectedAsArrears();

private:
    void fourInvoices();
    void line(const QString& meter, const QString& segment, int state, const QVariantMap& over = {},
              const QString& period = kPeriod);
    // The line's reading row audited `days` before kDay (30 of them grace).
    void audited(const QString& meter, const QString& segment, int days, const QString& period = kPeriod);
    // A time-of-use meter kA billed 50 + 30 + 20 and audited 40 days ago:
    // with grace 35 and 0.001 a day, 0.50 in all, one yuan for the bill.
    LateFee::Parameters timeOfUseBill();
    Decimal keptFees();
    // A line to collect as the window shows it now, with its fee.
    ToCollect shown(const QString& meter, const QString& segment, Decimal fee = {}, const QString& period = kPeriod);
    // An invoice as the query window shows it now.
    ShownInvoice shownInvoice(const QString& meter, const QString& segment);
    std::unique_ptr<TestDatabase> m_db;
    PeriodTables m_t;
};

ToCollect tst_past_bills::shown(const QString& meter, const QString& segment, Decimal fee, const QString& period)
{
    const auto r = Sql::record(m_db->db(),
                               QStringLiteral("select 合计金额, 抄算标志, 记账标志 from %1 where 电表编号 = ? and 峰平谷 = ? "
                                              "and 营业期 = ?")
                                   .arg(m_t.bills),
                               {meter, segment, period});
    if (!r) return {rowKey(meter, segment), fee};
    return {rowKey(meter, segment), fee, Decimal::fromStored(r->value(0)), r->value(1).toInt(), r->value(2).toInt()};
}

ShownInvoice tst_past_bills::shownInvoice(const QString& meter, const QString& segment)
{
    const auto r = Sql::record(m_db->db(),
                               QStringLiteral("select 发票编号, 合计金额, 抄算标志, 记账标志, 作废标志 from %1 where 电表编号 = ? "
                                              "and 峰平谷 = ? and 营业期 = ?")
                                   .arg(m_t.bills),
                               {meter, segment, kPeriod});
    if (!r) return {};
    return {r->value(0).toString(), Decimal::fromStored(r->value(1)), r->value(2).toInt(), r->value(3).toInt(),
            r->value(4).toInt()};
}

void tst_past_bills::init()
{
    m_db = std::make_unique<TestDatabase>();
    Clock::set(QDateTime(kDay, QTime(10, 0)));
    Clock::setServerToday(kDay);
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"01", "城关", "2022-03-01", "202406"});
    Transaction tx(m_db->db());
    m_t.readings = History::tableForWriting(m_db->db(), History::Kind::Readings, Period::fromText(kPeriod));
    m_t.bills = History::tableForWriting(m_db->db(), History::Kind::Bills, Period::fromText(kPeriod));
    tx.commit();
}

void tst_past_bills::cleanup() { m_db.reset(); }

void tst_past_bills::line(const QString& meter, const QString& segment, int state, const QVariantMap& over,
                          const QString& period)
{
    QVariantMap v{{"电表编号", meter}, {"峰平谷", segment}, {"营业期", period}, {"抄算标志", state},
                  {"用户名称", meter.startsWith("010010001") ? "张_三" : "张四"}, {"合计金额", 100}};
    for (auto it = over.begin(); it != over.end(); ++it) v.insert(it.key(), it.value());
    insertHistory(m_t.bills, History::Kind::Bills, v);
    insertHistory(m_t.readings, History::Kind::Readings,
                  {{"电表编号", meter}, {"峰平谷", segment}, {"营业期", period}, {"抄算标志", state},
                   {"电费合计", v.value("合计金额")}});
}

void tst_past_bills::audited(const QString& meter, const QString& segment, int days, const QString& period)
{
    Sql::exec(m_db->db(),
              QStringLiteral("update %1 set 审核标志 = 1, 审核日期 = ? where 电表编号 = ? and 峰平谷 = ? and 营业期 = ?")
                  .arg(m_t.readings),
              {kDay.addDays(-days).toString("yyyy-MM-dd"), meter, segment, period});
}

LateFee::Parameters tst_past_bills::timeOfUseBill()
{
    insertRow("yh_jbxx_db", {"电表编号", "电价号", "欠费"}, {kA, "21", "100"});
    const QList<std::pair<const char*, const char*>> bills{{"平", "50"}, {"峰", "30"}, {"谷", "20"}};
    for (const auto& [segment, amount] : bills) {
        line(kA, QString::fromUtf8(segment), 2, {{"合计金额", amount}});
        audited(kA, QString::fromUtf8(segment), 40);
    }
    return {35, d("0.001"), d("0.001"), d("0.001")};
}

Decimal tst_past_bills::keptFees()
{
    return Decimal::fromStored(
        GetScalar(QStringLiteral("select sum(滞纳金) from %1 where 电表编号 = ? and 营业期 = ?").arg(m_t.bills), {kA, kPeriod}));
}

void tst_past_bills::tablesOfAPeriod()
{
    QSqlDatabase db = m_db->db();
    const auto current = History::tablesOf(db, Period(2024, 6), Period(2024, 6));
    QVERIFY(current && current->current);
    QCOMPARE(current->bills, QStringLiteral("yh_dbfp"));
    const auto past = History::tablesOf(db, Period::fromText(kPeriod), Period(2024, 6));
    QVERIFY(past && !past->current);
    QCOMPARE(past->bills, QStringLiteral("dbfp2023"));
    QCOMPARE(past->readings, QStringLiteral("dbdf2023"));
    QVERIFY(!History::tablesOf(db, Period(2022, 12), Period(2024, 6))); // no history tables that year
    QVERIFY(!History::tablesOf(db, Period(2021, 12), Period(2024, 6))); // before the office began
    QCOMPARE(History::officeYears(db, Period(2024, 6)), (QList<int>{2022, 2023, 2024}));
}

void tst_past_bills::findsByNumberOrName()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2);
    line(kB, "", 4);
    line(kC, "", 2);
    line(kC, "峰", 3, {{"记账标志", 1}});  // invoiced and paid
    line(kC, "谷", 3);                      // handed to the collector, never paid
    line(kC, "平", 3, {{"作废标志", 1}});  // its invoice voided, to be reprinted first
    line(kA, "", 2, {}, "202304");
    auto meters = [](const QList<QSqlRecord>& r) {
        QStringList out;
        for (const QSqlRecord& x : r) out << x.value("电表编号").toString() + x.value("峰平谷").toString();
        return out;
    };
    QCOMPARE(meters(findLines(db, m_t, Period::fromText(kPeriod), {"0010001", ""}, Lines::Collectable)), (QStringList{kA, kB}));
    QCOMPARE(meters(findLines(db, m_t, Period::fromText(kPeriod), {"", "张"}, Lines::Collectable)),
             (QStringList{kA, kB, kC, kC + "谷"}));
    QCOMPARE(meters(findLines(db, m_t, Period::fromText(kPeriod), {"", "张"}, Lines::All)),
             (QStringList{kA, kB, kC, kC + "平", kC + "峰", kC + "谷"}));
    // The typed text's wildcards are taken as they are.
    QCOMPARE(meters(findLines(db, m_t, Period::fromText(kPeriod), {"", "张_"}, Lines::All)), (QStringList{kA, kB}));
    QCOMPARE(meters(findLines(db, m_t, Period::fromText(kPeriod), {"", "%"}, Lines::All)), QStringList());
    QCOMPARE(meters(findLines(db, m_t, Period::fromText(kPeriod), {"' or 1=1 --", ""}, Lines::All)), QStringList());
    // Every column of the bill line, in table order.
    const QSqlRecord r = findLines(db, m_t, Period::fromText(kPeriod), {"0010002", ""}, Lines::All).value(0);
    QCOMPARE(r.fieldName(0), QStringLiteral("电表编号"));
    QCOMPARE(r.count(), History::columns(History::Kind::Bills).size());
}

void tst_past_bills::collectionWritesEverythingTogether()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2, {{"合计金额", "100.00"}});
    line(kB, "", 4, {{"记账标志", 1}, {"收费员", "冲账"}});
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kA, "250"});
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kB, "0"});
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "累计欠费"}, {kA, "", "202406", "250"});
    Sql::exec(db, "update pjbh set 发票编号 = 41");
    // 100.00 × 10 overdue days × 0.01234; a line settled from prepayment
    // takes no fee.
    audited(kA, "", 40);
    audited(kB, "", 40);

    const auto done = collect(db, m_t, Period::fromText(kPeriod), {shown(kA, "", d("12.34")), shown(kB, "")},
                              {"支票", "收费员甲", kDay, {}, kFee});
    QCOMPARE(done.size(), 2);
    QCOMPARE(done[0].invoice, 42);
    QVERIFY(done[0].paid);
    QCOMPARE(done[1].invoice, 43);
    QVERIFY(!done[1].paid);

    const QStringList paid{"3", "42", "1", "收费员甲", "2024-06-15", "支票"};
    QStringList got;
    for (const char* c : {"抄算标志", "发票编号", "记账标志", "收费员", "收费日期", "付款方式"})
        got << value(m_t.bills, c, kA).toString();
    QCOMPARE(got, paid);
    QCOMPARE(Decimal::fromStored(value(m_t.bills, "滞纳金", kA)), d("12.34"));
    got.clear();
    for (const char* c : {"抄算标志", "记账标志", "收费员", "收费日期", "付款方式", "开票员", "开票日期"})
        got << value(m_t.readings, c, kA).toString();
    QCOMPARE(got, (QStringList{"3", "1", "收费员甲", "2024-06-15", "支票", "收费员甲", "2024-06-15"}));
    // The arrears go down by the bill, not by the fee.
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})), d("150"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = ?", {kA})), d("150"));

    // Settled from prepayment: invoiced, no money taken again.
    QCOMPARE(value(m_t.bills, "抄算标志", kB).toInt(), 3);
    QCOMPARE(value(m_t.bills, "发票编号", kB).toString(), QStringLiteral("43"));
    QCOMPARE(value(m_t.bills, "收费员", kB).toString(), QStringLiteral("冲账"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kB})), Decimal());
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 43);

    // The business period is not collected here.
    const auto current = History::tablesOf(db, Period(2024, 6), Period(2024, 6));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, collect(db, *current, Period::fromText(QStringLiteral("202406")), {shown(kA, "")}, {"现金", "甲", kDay}));
}

void tst_past_bills::aLineCollectedElsewhereRefusesTheWholeCollection()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2);
    line(kC, "", 2);
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kA, "250"});
    audited(kA, "", 40);
    const QList<ToCollect> found{shown(kA, "", d("12.34")), shown(kC, "")};
    // Another workstation collected the second line since it was found.
    Sql::exec(db, QStringLiteral("update %1 set 抄算标志 = 3, 记账标志 = 1 where 电表编号 = ?").arg(m_t.bills), {kC});
    QVERIFY_THROWS_EXCEPTION(SaveRefused, collect(db, m_t, Period::fromText(kPeriod), found, {"现金", "甲", kDay, {}, kFee}));
    QCOMPARE(value(m_t.bills, "抄算标志", kA).toInt(), 2);
    QCOMPARE(value(m_t.bills, "记账标志", kA).toInt(), 0);
    QCOMPARE(value(m_t.readings, "记账标志", kA).toInt(), 0);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})), d("250"));
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 0);
}

// The first workstation holds its collection open; the second waits for the
// invoice counter and takes the following number.
void tst_past_bills::twoWorkstationsCollectingNeverShareANumber()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2);
    line(kC, "", 2);
    Transaction mine(db);
    const ToCollect c = shown(kC, "");
    const auto first = collect(db, m_t, Period::fromText(kPeriod), {shown(kA, "")}, {"现金", "甲", kDay});
    QList<Collected> theirs;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            theirs = collect(odb, m_t, Period::fromText(kPeriod), {c}, {"现金", "乙", kDay});
        },
        [&] {
            mine.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(first.value(0).invoice, 1);
    QCOMPARE(theirs.value(0).invoice, 2);
    QCOMPARE(value(m_t.bills, "发票编号", kA).toString(), QStringLiteral("1"));
    QCOMPARE(value(m_t.bills, "发票编号", kC).toString(), QStringLiteral("2"));
}

// The month close holds the period exclusively and moves it on; an arrears
// collection meanwhile waits and is refused: no line paid, no arrears
// lowered, no number used.
void tst_past_bills::collectionDuringTheMonthClose()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2, {{"合计金额", "100.00"}});
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kA, "250"});
    const ToCollect a = shown(kA, "", d("5"));
    Transaction close(db);
    PeriodGuard::holdExclusive(db);
    Sql::exec(db, "update zd_gds set 营业期 = '202407'");
    bool collected = false;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            collect(odb, m_t, Period::fromText(kPeriod), {a}, {"现金", "乙", kDay, Period(2024, 6)});
            collected = true;
        },
        [&] {
            QVERIFY(!collected);
            close.commit();
        });
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QVERIFY(!collected);
    QCOMPARE(value(m_t.bills, "记账标志", kA).toInt(), 0);
    QCOMPARE(value(m_t.readings, "记账标志", kA).toInt(), 0);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})), d("250"));
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 0);
}

// One customer's four invoices: a time-of-use meter's three lines and a
// second meter, each line under its own number.
void tst_past_bills::fourInvoices()
{
    int n = 101;
    for (const char* s : {"平", "峰", "谷"}) line(kA, QString::fromUtf8(s), 3, {{"发票编号", QString::number(n++)}});
    line(kB, "", 3, {{"发票编号", QString::number(n++)}, {"记账标志", 1}});
}

void tst_past_bills::voidActsOnTheLinesOfOneInvoice()
{
    QSqlDatabase db = m_db->db();
    fourInvoices();
    line(kA, "", 3, {{"发票编号", "101"}}, "202303"); // the meter's other period
    const ShownInvoice first = shownInvoice(kA, "平");
    QCOMPARE(voidInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), first), 1);
    QCOMPARE(GetScalar("select count(*) from yh_zffp").toInt(), 1);
    QCOMPARE(GetScalar("select 发票编号 from yh_zffp").toString(), QStringLiteral("101"));
    // The void is on the operation log with its number.
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 like '作废发票%101%'").toInt(), 1);
    QCOMPARE(value(m_t.bills, "作废标志", kA, "平").toInt(), 1);
    for (const QString& other : {QStringLiteral("峰"), QStringLiteral("谷")})
        QCOMPARE(value(m_t.bills, "作废标志", kA, other).toInt(), 0);
    QCOMPARE(value(m_t.bills, "作废标志", kB).toInt(), 0);
    QCOMPARE(value(m_t.bills, "作废标志", kA, "", "202303").toInt(), 0);
    // Voided already (here or elsewhere): refused, nothing copied again.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, voidInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), first));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, voidInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), shownInvoice(kA, "平")));
    QCOMPARE(GetScalar("select count(*) from yh_zffp").toInt(), 1);

    // Lines that share one number (one invoice for all of them) go together.
    line(kC, "平", 3, {{"发票编号", "7"}});
    line(kC, "峰", 3, {{"发票编号", "7"}});
    QCOMPARE(voidInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kC, "峰"), shownInvoice(kC, "峰")), 2);
    QCOMPARE(value(m_t.bills, "作废标志", kC, "平").toInt(), 1);
}

void tst_past_bills::reprintRenumbersOnlyTheVoidedInvoice()
{
    QSqlDatabase db = m_db->db();
    fourInvoices();
    line(kA, "", 2); // not invoiced: stays to be collected
    Sql::exec(db, "update pjbh set 发票编号 = 100");
    voidInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), shownInvoice(kA, "平"));
    const ShownInvoice voided = shownInvoice(kA, "平");
    insertRow("yh_dbfp", {"电表编号", "营业期", "发票编号"}, {kC, "202406", "300"});
    insertRow("yh_yjfrj", {"用户编号", "收据编号"}, {"010010002", 301});
    // Numbers a line, a voided copy or a receipt holds are refused; so is
    // anything but digits.
    for (const QString& used : {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("300"),
                                QStringLiteral("301")}) {
        QVERIFY2(invoiceNumberUsed(db, used), qPrintable(used));
        QVERIFY_THROWS_EXCEPTION(SaveRefused, reprintInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), voided, used, "甲", kDay));
        QCOMPARE(value(m_t.bills, "发票编号", kA, "平").toString(), QStringLiteral("101"));
    }
    for (const QString& bad : {QString(), QStringLiteral("12a"), QStringLiteral(" 12")})
        QVERIFY_THROWS_EXCEPTION(SaveRefused, reprintInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), voided, bad, "甲", kDay));
    // Only a voided line is reprinted.
    QVERIFY_THROWS_EXCEPTION(SaveRefused, reprintInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kB, ""), shownInvoice(kB, ""), "200", "甲", kDay));
    QCOMPARE(value(m_t.bills, "发票编号", kA, "平").toString(), QStringLiteral("101"));
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 like '重打发票%'").toInt(), 0);

    // A page that did not come out is taken back: the invoice is voided
    // under its old number again, and the typed number is free.
    const Reprinted unprinted = reprintInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), voided, "200", "开票员丙", kDay);
    QCOMPARE(unprinted.lines.size(), 1);
    QCOMPARE(value(m_t.bills, "发票编号", kA, "平").toString(), QStringLiteral("200"));
    takeBackReprint(db, m_t, Period::fromText(kPeriod), unprinted);
    QCOMPARE(shownInvoice(kA, "平").number, QStringLiteral("101"));
    QCOMPARE(shownInvoice(kA, "平").voided, 1);
    QVERIFY(value(m_t.readings, "开票员", kA, "平").toString() != QStringLiteral("开票员丙"));
    QVERIFY(!invoiceNumberUsed(db, "200"));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, takeBackReprint(db, m_t, Period::fromText(kPeriod), unprinted));

    QCOMPARE(reprintInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, "平"), voided, "0105", "开票员乙", kDay).lines.size(), 1);
    QCOMPARE(value(m_t.bills, "发票编号", kA, "平").toString(), QStringLiteral("105"));
    QCOMPARE(GetScalar("select count(*) from czrz where 操作内容 like '重打发票%101%105%'").toInt(), 1);
    QCOMPARE(value(m_t.bills, "作废标志", kA, "平").toInt(), 0);
    QCOMPARE(value(m_t.readings, "开票员", kA, "平").toString(), QStringLiteral("开票员乙"));
    QCOMPARE(value(m_t.readings, "开票日期", kA, "平").toString(), QStringLiteral("2024-06-15"));
    // The customer's other invoices keep their numbers and are no void.
    QCOMPARE(value(m_t.bills, "发票编号", kA, "峰").toString(), QStringLiteral("102"));
    QCOMPARE(value(m_t.bills, "发票编号", kA, "谷").toString(), QStringLiteral("103"));
    QCOMPARE(value(m_t.bills, "发票编号", kB).toString(), QStringLiteral("104"));
    QVERIFY(value(m_t.readings, "开票员", kB).toString() != QStringLiteral("开票员乙"));
    QCOMPARE(value(m_t.bills, "记账标志", kB).toInt(), 1);
    QCOMPARE(value(m_t.bills, "抄算标志", kA).toInt(), 2);
    QCOMPARE(GetScalar("select count(*) from yh_zffp").toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from yh_zffp where 发票编号 <> '101'").toInt(), 0);

    // The counter passes over every number a document holds: 101 to 105.
    {
        Transaction tx(db);
        QCOMPARE(Documents::NextDocumentNumber(db, Documents::Counter::Invoice), 106);
        tx.commit();
    }
}

// The printer stops after the first page: the second invoice is taken
// back. Its line and reading row return to what they were, the arrears it
// lowered go back up, and its number stays accounted for by a voided copy;
// taken back once only.
void tst_past_bills::anUnprintedCollectionIsTakenBack()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2);
    line(kC, "", 2, {{"合计金额", "60"}});
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kC, "250"});
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "累计欠费"}, {kC, "", "202406", "250"});
    Sql::exec(db, "update pjbh set 发票编号 = 41");
    const auto lineBefore = Sql::rows(db, QStringLiteral("select * from %1 where 电表编号 = ?").arg(m_t.bills), {kC});
    // 60.00 × 10 overdue days × 0.01234 = 7.404
    audited(kC, "", 40);
    const auto rowBefore = Sql::rows(db, QStringLiteral("select * from %1 where 电表编号 = ?").arg(m_t.readings), {kC});
    const auto done =
        collect(db, m_t, Period::fromText(kPeriod), {shown(kA, ""), shown(kC, "", d("7.40"))}, {"现金", "甲", kDay, Period(2024, 6), kFee});
    QCOMPARE(done.size(), 2);
    QCOMPARE(done[1].invoice, 43);
    QCOMPARE(done[1].recorded.meter, kC);
    QCOMPARE(done[1].recorded.total, d("60"));
    QCOMPARE(done[1].lateFee, d("7.40"));
    QCOMPARE(Decimal::fromStored(value(m_t.bills, "滞纳金", kC)), d("7.40"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kC})), d("190"));

    const Invoicing::TakenBack back = Invoicing::takeBack(db, Period(2024, 6), {done[1].issued});
    QCOMPARE(back.numbers, QStringList{"43"});
    QCOMPARE(back.left, QStringList());
    QCOMPARE(Sql::rows(db, QStringLiteral("select * from %1 where 电表编号 = ?").arg(m_t.bills), {kC}), lineBefore);
    QCOMPARE(Sql::rows(db, QStringLiteral("select * from %1 where 电表编号 = ?").arg(m_t.readings), {kC}), rowBefore);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kC})), d("250"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = ?", {kC})), d("250"));
    QCOMPARE(GetScalar("select 发票编号 from yh_zffp where 电表编号 = ?", {kC}).toString(), QStringLiteral("43"));
    QCOMPARE(value(m_t.bills, "发票编号", kA).toString(), QStringLiteral("42"));
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 43);
    QCOMPARE(Invoicing::takeBack(db, Period(2024, 6), {done[1].issued}).left, QStringList{"43"});
    // Collected again, it takes the next number and the fee once more.
    QCOMPARE(collect(db, m_t, Period::fromText(kPeriod), {shown(kC, "", d("7.40"))}, {"现金", "甲", kDay, {}, kFee}).value(0).invoice, 44);
    QCOMPARE(Decimal::fromStored(value(m_t.bills, "滞纳金", kC)), d("7.40"));
}

// The late fee is the meter's bill's and is charged once: the first unpaid
// line of the meter among those listed carries the fee of every unpaid
// segment, unless a fee was kept already with a paid line of the meter and
// period. 500 + 300 + 200 yuan, 10 days overdue at 0.001.
void tst_past_bills::theMetersFeeIsChargedOnce_data()
{
    QTest::addColumn<QString>("first"); // 平: "unpaid", "paid", "paid with fee", "settled"
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("fees"); // one per listed line
    QTest::newRow("all unpaid: the first carries the bill's") << "unpaid" << QStringList{"平", "峰", "谷"}
                                                              << QStringList{"10.00", "0", "0"};
    QTest::newRow("the first kept with the fee: none more") << "paid with fee" << QStringList{"峰", "谷"}
                                                            << QStringList{"0", "0"};
    QTest::newRow("the first paid within its grace: the rest's") << "paid" << QStringList{"峰", "谷"}
                                                                 << QStringList{"5.00", "0"};
    QTest::newRow("the first settled from prepayment") << "settled" << QStringList{"平", "峰", "谷"}
                                                       << QStringList{"0", "5.00", "0"};
    QTest::newRow("only later lines listed, the first unpaid: the bill's")
        << "unpaid" << QStringList{"峰", "谷"} << QStringList{"10.00", "0"};
}

void tst_past_bills::theMetersFeeIsChargedOnce()
{
    QFETCH(QString, first);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, fees);
    QSqlDatabase db = m_db->db();
    insertRow("yh_jbxx_db", {"电表编号", "电价号"}, {kA, "21"});
    const bool paid = first != "unpaid";
    line(kA, "平", first == "settled" ? 4 : paid ? 3 : 2,
         {{"合计金额", 500}, {"记账标志", paid ? 1 : 0}, {"滞纳金", first == "paid with fee" ? 10 : 0}});
    line(kA, "峰", 2, {{"合计金额", 300}});
    line(kA, "谷", 2, {{"合计金额", 200}});
    for (const char* s : {"平", "峰", "谷"}) audited(kA, QString::fromUtf8(s), 40);
    if (paid) Sql::exec(db, QStringLiteral("update %1 set 记账标志 = 1 where 峰平谷 = '平'").arg(m_t.readings));
    // A fee kept in another period of the meter counts only there.
    line(kA, "平", 3, {{"记账标志", 1}, {"滞纳金", 7}}, "202304");
    const LateFee::Parameters p{30, d("0.001"), d("0.001"), d("0.001")};
    QList<LineKey> keys;
    for (const QString& s : listed) keys << rowKey(kA, s);
    QStringList got;
    for (const Decimal& fee : lateFees(db, m_t, Period::fromText(kPeriod), keys, p)) got << fee.toFixed(2);
    QStringList want;
    for (const QString& f : fees) want << Decimal::parse(f)->toFixed(2);
    QCOMPARE(got, want);
}

// The printer takes `out` of the three invoices of a time-of-use meter and
// refuses the next; what did not come out is taken back and collected
// again with the fees the window shows then: the meter's fee is kept once.
void tst_past_bills::theFeeOnceAcrossARefusedPageAndARetry_data()
{
    QTest::addColumn<int>("out");
    QTest::newRow("none out") << 0;
    QTest::newRow("平 out, 峰 refused") << 1;
    QTest::newRow("平 and 峰 out, 谷 refused") << 2;
}

void tst_past_bills::theFeeOnceAcrossARefusedPageAndARetry()
{
    QFETCH(int, out);
    QSqlDatabase db = m_db->db();
    const LateFee::Parameters p = timeOfUseBill();
    const QList<LineKey> all{rowKey(kA, "平"), rowKey(kA, "峰"), rowKey(kA, "谷")};
    QCOMPARE(lateFees(db, m_t, Period::fromText(kPeriod), all, p), (QList<Decimal>{d("1"), Decimal(), Decimal()}));
    const auto done = collect(db, m_t, Period::fromText(kPeriod), {shown(kA, "平", d("1")), shown(kA, "峰"), shown(kA, "谷")},
                              {"现金", "甲", kDay, Period(2024, 6), p});
    QList<Invoicing::Issued> unprinted;
    for (int i = out; i < done.size(); ++i) unprinted << done[i].issued;
    QCOMPARE(Invoicing::takeBack(db, Period(2024, 6), unprinted).left, QStringList());
    QCOMPARE(keptFees(), out > 0 ? d("1") : Decimal());

    // Printing again: the lines left, as the window lists and shows them.
    const QList<LineKey> left = all.mid(out);
    const QList<Decimal> fees = lateFees(db, m_t, Period::fromText(kPeriod), left, p);
    QCOMPARE(fees.value(0), out > 0 ? Decimal() : d("1"));
    if (out > 0) {
        // The fee shown again with the first line left is refused: it was kept.
        QVERIFY_THROWS_EXCEPTION(AmountsChanged, collect(db, m_t, Period::fromText(kPeriod), {shown(left[0].meter().text(), left[0].segment(), d("1"))},
                                                         {"现金", "甲", kDay, Period(2024, 6), p}));
    }
    QList<ToCollect> again;
    for (int i = 0; i < left.size(); ++i) again << shown(left[i].meter().text(), left[i].segment(), fees[i]);
    QCOMPARE(collect(db, m_t, Period::fromText(kPeriod), again, {"现金", "甲", kDay, Period(2024, 6), p}).size(), left.size());
    QCOMPARE(keptFees(), d("1"));
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 记账标志 = 1").arg(m_t.bills)).toInt(), 3);
    // The meter's arrears fell by the bill, without the fee.
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})), Decimal());
}

// Two workstations collect different lines of one time-of-use meter, each
// showing the meter's fee with its first line: the first holds its
// collection open; the second waits for the meter's rows, then finds the
// fee kept and is refused with the amounts as they are now; collected with
// those, the meter's fee stays one. A meter no longer registered has no
// record to wait on: the period's rows of the meter keep them apart.
void tst_past_bills::twoWorkstationsCollectingOneMeterChargeItsFeeOnce_data()
{
    QTest::addColumn<bool>("registered");
    QTest::newRow("registered meter") << true;
    QTest::newRow("meter without its record") << false;
}

void tst_past_bills::twoWorkstationsCollectingOneMeterChargeItsFeeOnce()
{
    QFETCH(bool, registered);
    QSqlDatabase db = m_db->db();
    const LateFee::Parameters p = timeOfUseBill();
    if (!registered) Sql::exec(db, "delete from yh_jbxx_db");
    const ToCollect theirFirst = shown(kA, "峰", d("1")), theirSecond = shown(kA, "谷");
    auto mine = std::make_unique<Transaction>(db);
    QCOMPARE(collect(db, m_t, Period::fromText(kPeriod), {shown(kA, "平", d("1"))}, {"现金", "甲", kDay, Period(2024, 6), p}).size(), 1);
    std::optional<AmountsChanged> refused;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            try {
                collect(odb, m_t, Period::fromText(kPeriod), {theirFirst, theirSecond}, {"现金", "乙", kDay, Period(2024, 6), p});
            } catch (const AmountsChanged& e) {
                refused = e;
                throw;
            }
        },
        [&] {
            mine->commit();
            mine.reset();
        });
    QCOMPARE(failure, kChangedSinceShown.arg(kA));
    QVERIFY(refused);
    QCOMPARE(refused->changed, QList<int>{0});
    QCOMPARE(refused->now.value(0).lateFee, Decimal());
    QCOMPARE(value(m_t.bills, "记账标志", kA, "峰").toInt(), 0);
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 1);
    QCOMPARE(collect(db, m_t, Period::fromText(kPeriod), refused->now, {"现金", "乙", kDay, Period(2024, 6), p}).size(), 2);
    QCOMPARE(keptFees(), d("1"));
}

// The fee shown grew by a day before the collection (the day it counts to
// moved on): refused with the fee as it is now, nothing written.
void tst_past_bills::aFeeChangedSinceShownRefusesTheCollection()
{
    QSqlDatabase db = m_db->db();
    line(kA, "", 2, {{"合计金额", "100.00"}});
    insertRow("yh_jbxx_db", {"电表编号", "电价号", "欠费"}, {kA, "21", "250"});
    audited(kA, "", 40);
    const ToCollect seen = shown(kA, "", d("12.34"));
    QCOMPARE(lateFees(db, m_t, Period::fromText(kPeriod), {seen.line}, kFee), QList<Decimal>{d("12.34")});
    Clock::set(QDateTime(kDay.addDays(1), QTime(0, 0, 10)));
    Clock::setServerToday(kDay.addDays(1));
    const auto before = Sql::rows(db, QStringLiteral("select * from %1").arg(m_t.bills));
    try {
        collect(db, m_t, Period::fromText(kPeriod), {seen}, {"现金", "甲", kDay, Period(2024, 6), kFee});
        QFAIL("collected with the fee of the day before");
    } catch (const AmountsChanged& e) {
        QCOMPARE(e.now.value(0).lateFee, d("13.57")); // 100.00 × 11 × 0.01234 = 13.574
        QCOMPARE(e.now.value(0).total, d("100"));
    }
    QCOMPARE(Sql::rows(db, QStringLiteral("select * from %1").arg(m_t.bills)), before);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})), d("250"));
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 0);
}

// Four workstations invoicing at once on the one counter: every number is
// issued once, and together they run on without a gap.
void tst_past_bills::fourWorkstationsShareTheCounter()
{
    constexpr int kWorkstations = 4, kEach = 15;
    Sql::exec(m_db->db(), "update pjbh set 发票编号 = 500");
    QList<qint64> taken[kWorkstations];
    QString failures[kWorkstations];
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkstations; ++w)
        threads.emplace_back([&, w] {
            const QString name = QStringLiteral("station%1").arg(w);
            {
                QSqlDatabase db = m_db->openAnother(name);
                try {
                    for (int i = 0; i < kEach; ++i) {
                        Transaction tx(db);
                        taken[w] << Documents::NextDocumentNumber(db, Documents::Counter::Invoice);
                        tx.commit();
                    }
                } catch (const DbError& e) {
                    failures[w] = e.message();
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    for (auto& t : threads) t.join();
    QList<qint64> all;
    for (int w = 0; w < kWorkstations; ++w) {
        QCOMPARE(failures[w], QString());
        all += taken[w];
    }
    std::sort(all.begin(), all.end());
    QCOMPARE(all.size(), kWorkstations * kEach);
    for (int i = 0; i < all.size(); ++i) QCOMPARE(all[i], 501 + i);
    QCOMPARE(Documents::lastDocumentNumber(m_db->db(), Documents::Counter::Invoice), 500 + kWorkstations * kEach);
}

QTEST_GUILESS_MAIN(tst_past_bills)
#include "tst_past_bills.moc"

// A customer moved to another district keeps the arrears of his old bills
// on his meter as it is numbered now; whoever holds the old number keeps
// his own.
void tst_past_bills::arrearsFollowAMovedCustomer()
{
    QSqlDatabase db = m_db->db();
    auto arrears = [](const QString& meter) {
        return Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {meter}));
    };
    for (const char* d : {"01001", "01002", "01003"}) insertRow("zd_tq_byq", {"变压器编号"}, {d});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, {"010010001", "张三", "01001"});
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "是否峰谷表", "欠费"}, {kA, "0", "启用", 0, "250"});
    line(kA, "", 2, {{"合计金额", "100"}});
    line(kA, "", 2, {{"合计金额", "30"}}, "202304");

    QCOMPARE(MoveCustomer(db, "010010001", "01002", {}, Period::fromText("202406")), QStringLiteral("010020001"));
    const QString moved = QStringLiteral("01002000101");
    QCOMPARE(arrears(moved), d("250"));
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "累计欠费"}, {moved, "", "202406", "250"});
    // A new customer of the old district, and a meter that carries the old
    // number once more (given before numbers were kept).
    QCOMPARE(CreateCustomer(db, "01001"), QStringLiteral("010010002"));
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "是否峰谷表", "欠费"},
              {"01001000201", "0", "启用", 0, "40"});
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "是否峰谷表", "欠费"}, {kA, "0", "启用", 0, "80"});
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "累计欠费"}, {kA, "", "202406", "80"});

    // The bill before the move is found and collected under the number it bears.
    QCOMPARE(findLines(db, m_t, Period::fromText(kPeriod), {"0010001", ""}, Lines::Collectable).size(), 1);
    QCOMPARE(collect(db, m_t, Period::fromText(kPeriod), {shown(kA, "")}, {"现金", "甲", kDay, Period(2024, 6)}).size(), 1);
    QCOMPARE(arrears(moved), d("150"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = ?", {moved})), d("150"));
    QCOMPARE(arrears(kA), d("80"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = ?", {kA})), d("80"));
    QCOMPARE(arrears("01001000201"), d("40"));

    // Moved once more: the older bill still reaches the meter.
    QCOMPARE(MoveCustomer(db, "010020001", "01003", {}, Period::fromText("202406")), QStringLiteral("010030001"));
    QCOMPARE(collect(db, m_t, Period::fromText(QStringLiteral("202304")), {shown(kA, "", {}, "202304")}, {"现金", "甲", kDay, Period(2024, 6)}).size(), 1);
    QCOMPARE(arrears("01003000101"), d("120"));
    QCOMPARE(arrears(kA), d("80"));
}

// A customer's two past bills are collected while a counter invoice or a
// prepayment of the same customer holds the second meter's current reading
// row. The collection waits for that row before it takes any number, so
// the other takes the counter, is kept, and the collection goes on: both
// are kept, with numbers of their own, and the arrears fall by both bills.
void tst_past_bills::collectionAgainstTheCounter_data()
{
    QTest::addColumn<bool>("prepayment");
    QTest::newRow("counter invoice") << false;
    QTest::newRow("prepayment") << true;
}

void tst_past_bills::collectionAgainstTheCounter()
{
    QFETCH(bool, prepayment);
    QSqlDatabase db = m_db->db();
    line(kA, "", 2, {{"合计金额", "100"}});
    line(kB, "", 2, {{"合计金额", "100"}});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010001", "张三"});
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kA, "250"});
    insertRow("yh_jbxx_db", {"电表编号", "欠费"}, {kB, "250"});
    // Only the second meter is read this month.
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "抄算标志", "记账标志", "电价号", "电费合计", "累计欠费"},
              {kB, "", "202406", 2, 0, "21", "56", "250"});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "营业期", "抄算标志", "记账标志", "合计金额"}, {kB, "", "202406", 2, 0, "56"});
    const QList<ToCollect> bills{shown(kA, ""), shown(kB, "")};
    QList<Collected> collected;
    std::unique_ptr<WorkstationThread> collection;
    // The other workstation's collection starts while this one holds the row.
    const auto meanwhile = [&] {
        collection = std::make_unique<WorkstationThread>(*m_db, [&](QSqlDatabase odb) {
            collected = collect(odb, m_t, Period::fromText(kPeriod), bills, {"现金", "乙", kDay, Period(2024, 6)});
        });
        QVERIFY(collection->untilWaitingOrDone());
    };
    qint64 mine = 0;
    if (prepayment) {
        // A payment's steps: the customer, its reading rows, the receipt number last.
        Transaction tx(db);
        PeriodGuard::hold(db, Period(2024, 6));
        Sql::exec(db, "update yh_jbxx_yh set 预交费余额 = coalesce(预交费余额, 0) + 50000000 where 用户编号 = '010010001'");
        Sql::exec(db, "update yh_dbdf set 预交费余额 = coalesce(预交费余额, 0) + 50000000 where 电表编号 like '010010001%'");
        meanwhile();
        mine = Documents::NextDocumentNumber(db, Documents::Counter::Prepayment);
        tx.commit();
    } else {
        Invoicing::InvoiceRequest r;
        r.period = Period::fromText(QStringLiteral("202406"));
        r.meter = MeterNumber::fromStored(kB);
        r.operatorName = "甲";
        r.today = kDay;
        r.openedFor = Period::fromText(QStringLiteral("202406"));
        r.alsoWrite = [&](QSqlDatabase, const Invoicing::BillTables&) { meanwhile(); };
        mine = Invoicing::invoiceLine(db, r).value_or(QString()).toLongLong();
    }
    QVERIFY(collection);
    QCOMPARE(collection->finish(), QString());
    QCOMPARE(mine, 1);
    QCOMPARE(collected.size(), 2);
    const qint64 first = prepayment ? 1 : 2;
    QCOMPARE(collected[0].invoice, first);
    QCOMPARE(collected[1].invoice, first + 1);
    QCOMPARE(value(m_t.bills, "发票编号", kB).toString(), QString::number(first + 1));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})), d("150"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kB})), d("150"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = ?", {kB})), d("150"));
}

// Void and reprint of a past invoice while another workstation's write is
// open on the same line: they wait their turn (never "database is locked"
// on SQLite) and then act.
void tst_past_bills::voidAndReprintWaitForAnotherWorkstation_data()
{
    QTest::addColumn<bool>("reprint");
    QTest::newRow("void") << false;
    QTest::newRow("reprint") << true;
}

void tst_past_bills::voidAndReprintWaitForAnotherWorkstation()
{
    QFETCH(bool, reprint);
    QSqlDatabase db = m_db->db();
    line(kA, "", 3, {{"发票编号", "101"}, {"记账标志", 1}, {"作废标志", reprint ? 1 : 0}});
    const ShownInvoice shown = shownInvoice(kA, "");
    Transaction other(db);
    Sql::exec(db, QStringLiteral("update %1 set 用户地址 = '东关' where 电表编号 = ?").arg(m_t.bills), {kA});
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            if (reprint) reprintInvoice(odb, m_t, Period::fromText(kPeriod), rowKey(kA, ""), shown, "200", "乙", kDay);
            else voidInvoice(odb, m_t, Period::fromText(kPeriod), rowKey(kA, ""), shown);
        },
        [&] { other.commit(); });
    QCOMPARE(failure, QString());
    QCOMPARE(shownInvoice(kA, "").voided, reprint ? 0 : 1);
    QCOMPARE(shownInvoice(kA, "").number, QString::fromLatin1(reprint ? "200" : "101"));
}

// What the operator was shown changed on another workstation before the
// act: it is refused and nothing is written.
void tst_past_bills::anActOnAShownDocumentComparesIt_data()
{
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("voided");
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("void of an invoice voided and reprinted as 200") << "void" << false << "renumber";
    QTest::newRow("void of an invoice whose amount changed") << "void" << false << "amount";
    QTest::newRow("reprint of an invoice reprinted as 200") << "reprint" << true << "renumber";
    QTest::newRow("collection of a bill whose amount changed") << "collect" << false << "amount";
    QTest::newRow("collection of a bill settled meanwhile") << "collect" << false << "settle";
}

void tst_past_bills::anActOnAShownDocumentComparesIt()
{
    QFETCH(QString, act);
    QFETCH(bool, voided);
    QFETCH(QString, meanwhile);
    QSqlDatabase db = m_db->db();
    if (act == "collect") line(kA, "", 2);
    else line(kA, "", 3, {{"发票编号", "101"}, {"记账标志", 1}, {"作废标志", voided ? 1 : 0}});
    const ShownInvoice invoiceShown = shownInvoice(kA, "");
    const ToCollect billShown = shown(kA, "");
    {
        OtherWorkstation other;
        if (meanwhile == "renumber") {
            if (!voided) voidInvoice(other.db(), m_t, Period::fromText(kPeriod), rowKey(kA, ""), invoiceShown);
            reprintInvoice(other.db(), m_t, Period::fromText(kPeriod), rowKey(kA, ""), shownInvoice(kA, ""), "200", "乙", kDay);
        } else if (meanwhile == "amount") {
            Sql::exec(other.db(), QStringLiteral("update %1 set 合计金额 = 120000000").arg(m_t.bills));
        } else {
            Sql::exec(other.db(), QStringLiteral("update %1 set 抄算标志 = 4, 记账标志 = 1").arg(m_t.bills));
        }
    }
    const auto before = Sql::rows(db, QStringLiteral("select * from %1").arg(m_t.bills));
    const qint64 copies = GetScalar("select count(*) from yh_zffp").toLongLong();
    try {
        if (act == "void") voidInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, ""), invoiceShown);
        else if (act == "reprint") reprintInvoice(db, m_t, Period::fromText(kPeriod), rowKey(kA, ""), invoiceShown, "300", "甲", kDay);
        else collect(db, m_t, Period::fromText(kPeriod), {billShown}, {"现金", "甲", kDay});
        QFAIL("the act was not refused");
    } catch (const SaveRefused& e) {
        QCOMPARE(e.message(), act == "collect" ? kChangedSinceShown.arg(kA) : kChangedSinceQuery);
    }
    QCOMPARE(Sql::rows(db, QStringLiteral("select * from %1").arg(m_t.bills)), before);
    QCOMPARE(GetScalar("select count(*) from yh_zffp").toLongLong(), copies);
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 0);
}

// A line shown for collection and then voided, paid or changed on another
// workstation: the refusal names what happened to it, and nothing is written.
void tst_past_bills::aRefusedCollectionSaysWhatHappened_data()
{
    QTest::addColumn<int>("state");       // the line as shown: 2 calculated, 3 invoiced for the collector
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("door-to-door invoice voided") << 3 << "void" << kVoidedSinceShown.arg(kA);
    QTest::newRow("door-to-door bill paid") << 3 << "pay" << kPaidSinceShown.arg(kA);
    QTest::newRow("bill paid at the counter") << 2 << "pay" << kPaidSinceShown.arg(kA);
    QTest::newRow("bill taken back to be calculated again") << 2 << "uncharge" << kChangedSinceShown.arg(kA);
}

void tst_past_bills::aRefusedCollectionSaysWhatHappened()
{
    QFETCH(int, state);
    QFETCH(QString, meanwhile);
    QFETCH(QString, refusal);
    QSqlDatabase db = m_db->db();
    line(kA, "", state, {{"发票编号", state == 3 ? "101" : ""}});
    const ToCollect billShown = shown(kA, "");
    {
        OtherWorkstation other;
        if (meanwhile == "void")
            voidInvoice(other.db(), m_t, Period::fromText(kPeriod), rowKey(kA, ""), shownInvoice(kA, ""));
        else if (meanwhile == "pay")
            Sql::exec(other.db(), QStringLiteral("update %1 set 记账标志 = 1").arg(m_t.bills));
        else
            Sql::exec(other.db(), QStringLiteral("update %1 set 抄算标志 = 1").arg(m_t.bills));
    }
    const auto before = Sql::rows(db, QStringLiteral("select * from %1").arg(m_t.bills));
    try {
        collect(db, m_t, Period::fromText(kPeriod), {billShown}, {"现金", "甲", kDay});
        QFAIL("the collection was not refused");
    } catch (const SaveRefused& e) {
        QCOMPARE(e.message(), refusal);
    }
    QCOMPARE(Sql::rows(db, QStringLiteral("select * from %1").arg(m_t.bills)), before);
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 0);
}

// A bill invoiced for the collector in May and not booked by the month's
// close is the meter's arrears like any unpaid bill: the arrears collection
// finds it and collects it with its late fee under a new invoice, the
// collector's invoice kept among the voided ones; it is collected once.
void tst_past_bills::aDoorToDoorBillLeftAtTheCloseIsCollectedAsArrears()
{
    QSqlDatabase db = m_db->db();
    const Period may(2024, 5), june(2024, 6);
    auto arrears = [] { return Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = ?", {kA})); };
    auto owed = [] {
        return Decimal::fromStored(GetScalar("select coalesce(sum(累计欠费), 0) from yh_dbdf where 电表编号 = ?", {kA}));
    };
    Sql::exec(db, "update zd_gds set 营业期 = '202405'");
    Clock::set(QDateTime(QDate(2024, 5, 20), QTime(10, 0)));
    Clock::setServerToday(QDate(2024, 5, 20));
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号"}, {"010010001", "张三", "01001"});
    insertRow("yh_jbxx_db", {"电表编号", "拆表标志", "电表状态", "是否峰谷表", "电价号", "欠费"},
              {kA, "0", "启用", 0, "21", "0"});
    insertRow("yh_dbdf",
              {"电表编号", "峰平谷", "用户名称", "营业期", "抄算标志", "电价号", "电费合计", "审核标志", "审核日期"},
              {kA, "", "张三", "202405", 2, "21", "100", 1, kDay.addDays(-40).toString("yyyy-MM-dd")});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "用户名称", "营业期", "抄算标志", "合计金额"}, {kA, "", "张三", "202405", 2, "100"});
    Sql::exec(db, "update pjbh set 发票编号 = 70");
    Invoicing::InvoiceRequest r;
    r.period = may;
    r.meter = MeterNumber::fromStored(kA);
    r.collection = Invoicing::Collection::DoorToDoor;
    r.operatorName = QStringLiteral("开票员");
    r.today = QDate(2024, 5, 20);
    r.openedFor = may;
    QCOMPARE(Invoicing::invoiceLine(db, r), std::optional<QString>(QStringLiteral("71")));

    Clock::set(QDateTime(QDate(2024, 6, 1), QTime(8, 0)));
    QCOMPARE(int(Cycle::InitialisePeriod(db).outcome), int(Cycle::InitOutcome::Done));
    QCOMPARE(arrears(), d("100"));
    QCOMPARE(GetScalar("select count(*) from yh_dbdf where 电表编号 = ?", {kA}).toInt(), 1); // June's row
    const Decimal owedBefore = owed();
    Clock::set(QDateTime(kDay, QTime(10, 0)));
    Clock::setServerToday(kDay);
    const auto t = History::tablesOf(db, may, june);
    QVERIFY(t && !t->current);

    // Found as a calculated bill is, with its fee: 100.00 × 10 overdue days × 0.01234.
    const QList<QSqlRecord> found = findLines(db, *t, may, {"010010001", ""}, Lines::Collectable);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].value("发票编号").toString(), QStringLiteral("71"));
    const QList<Decimal> fees = lateFees(db, *t, may, {rowKey(kA)}, kFee);
    QCOMPARE(fees, QList<Decimal>{d("12.34")});
    const ToCollect c{rowKey(kA), fees[0], d("100"), 3, 0};
    const Payment pay{"现金", "收费员甲", kDay, june, kFee};
    const auto done = collect(db, *t, may, {c}, pay);
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0].paid);
    QCOMPARE(done[0].invoice, 72);
    QCOMPARE(done[0].lateFee, d("12.34"));
    QStringList got;
    for (const char* col : {"抄算标志", "发票编号", "记账标志", "收费员", "收费日期", "付款方式"})
        got << value(t->bills, col, kA, {}, "202405").toString();
    QCOMPARE(got, (QStringList{"3", "72", "1", "收费员甲", "2024-06-15", "现金"}));
    QCOMPARE(Decimal::fromStored(value(t->bills, "滞纳金", kA, {}, "202405")), d("12.34"));
    QCOMPARE(value(t->readings, "记账标志", kA, {}, "202405").toInt(), 1);
    QCOMPARE(value(t->readings, "收费员", kA, {}, "202405").toString(), QStringLiteral("收费员甲"));
    // The arrears fall by the bill, not by the fee.
    QCOMPARE(arrears(), Decimal());
    QCOMPARE(owed(), owedBefore - d("100"));
    // The collector's invoice stays accounted for, as it stood.
    QCOMPARE(GetScalar("select count(*) from yh_zffp where 发票编号 = '71' and 电表编号 = ? and 记账标志 = 0", {kA}).toInt(), 1);

    // Never twice: no longer offered, and what was shown is refused.
    QVERIFY(findLines(db, *t, may, {"010010001", ""}, Lines::Collectable).isEmpty());
    QVERIFY_THROWS_EXCEPTION(SaveRefused, collect(db, *t, may, {c}, pay));
    QCOMPARE(arrears(), Decimal());
    QCOMPARE(Documents::lastDocumentNumber(db, Documents::Counter::Invoice), 72);
}
