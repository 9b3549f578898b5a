// 欠费收缴管理 and 电费查询 driven as the cashier drives them: the period,
// the number or name, the face with its late fee and stamp, printing to a
// PDF printer (collection, reprint) and the void.
#include "Session.h"
#include "BillFace.h"
#include "Clock.h"
#include "CoreTestSupport.h"
#include <QFileInfo>
#include "CustomerNumbers.h"
#include "History.h"
#include "InvoiceLogic.h"
#include "PastBills.h"
#include "PeriodGuard.h"
#include "Printing.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmDFCX.h"
#include "frmMain.h"
#include "frmSQQF.h"
#include <QComboBox>
#include <QPrinter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// A printer that takes `pages` pages of a job and refuses the next.
class FailingPrinter : public PdfPrinterService {
public:
    FailingPrinter(const QString& folder, int pages) : PdfPrinterService(folder), m_pages(pages) {}
    void printDocument(QPrinter& printer, const PaintDocument& paint) override
    {
        m_taken = 1;
        PdfPrinterService::printDocument(printer, paint);
    }
    bool newPage(QPrinter& printer) override { return m_taken++ < m_pages && PdfPrinterService::newPage(printer); }
    bool endDocument(QPainter& painter, QPrinter& printer) override
    {
        return PdfPrinterService::endDocument(painter, printer) && m_pages > 0;
    }

private:
    int m_pages, m_taken = 0;
};

const QString kPeriod = QStringLiteral("202305");
const QDate kToday(2024, 6, 15);
Decimal d(const char* text) { return *Decimal::parse(QString::fromUtf8(text)); }
}

class tst_past_bill_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void currentPeriodIsRefused();
    void aYearWithoutTablesFindsNobody();
    void printingCollectsWithTheLateFee();
    void aDoorToDoorBillUnpaidAtTheCloseIsCollected();
    void noPrinterWritesNothing();
    void feeParametersOutOfRangeCollectNothing();
    void collectionAfterTheMonthMovedOn();
    void queryStampsTheFourStates();
    void queryShowsTheFeeInWholeYuan();
    void voidThenReprintUnderATypedNumber();
    void aTimeOfUseMetersFeeIsShownOnce();
    void theFeeOnceAcrossARefusedPageAndARetry();
    void aFeeChangedSinceShownIsShownAgainAndAsked_data();
    void aFeeChangedSinceShownIsShownAgainAndAsked();
    void sharedShortNumberCollectsOnlyTheChosenCustomer();
    void nameSearchCollectsOnlyTheShownCustomer();
    void customerWithoutABillIsNotCalculated();
    void movedCustomerIsFoundByHisNewNumber();
    void aFailedStepPrintsNothing_data();
    void aFailedStepPrintsNothing();
    void unprintedInvoicesAreTakenBack();
    void aCounterInvoiceDoesNotWaitForTheArrearsPrinter();
    void voidOfAnInvoiceRenumberedMeanwhileIsRefused();

private:
    // A bill line of the period and its audited reading row (40 days ago).
    void bill(const QString& meter, const QString& segment, const QString& name, int state, int booked,
              const char* amount, const QVariantMap& over = {});
    template <typename W>
    W* open(const char* name);
    void find(QWidget* w, const QString& year, const QString& month, const QString& number, const QString& name = {});
    QString fp(QWidget* w, int i) { return child<QLabel>(w, QStringLiteral("fp%1").arg(i))->text(); }

    QString m_bills, m_readings;
};

void tst_past_bill_windows::init()
{
    startCase(QDateTime(kToday, QTime(9, 30)), {.printer = true});
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"D1", "城关供电所", "2022-01-01", "202406"});
    // Grace 30 days, lighting rate 0.01234 per yuan and day.
    Sql::exec("update xtcs set 值 = ? where 名称 = '照明户滞纳金标准'", {d("0.01234").toVariant()});
    Transaction tx(m_db->db());
    m_bills = History::tableForWriting(m_db->db(), History::Kind::Bills, Period::fromText(kPeriod));
    m_readings = History::tableForWriting(m_db->db(), History::Kind::Readings, Period::fromText(kPeriod));
    tx.commit();
}

void tst_past_bill_windows::cleanup()
{
    endCase();
    Clock::reset();
}

void tst_past_bill_windows::bill(const QString& meter, const QString& segment, const QString& name, int state,
                                 int booked, const char* amount, const QVariantMap& over)
{
    // A yearly table is not registered: Decimal values go in as stored.
    auto put = [](const QString& table, History::Kind kind, const QVariantMap& v) {
        const Schema::Table* t = Schema::find(History::currentTable(kind));
        QVariantList values;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const Schema::Column* c = t->column(it.key());
            values << (c ? Schema::toStored(c->type, it.value()) : it.value());
        }
        insertRow(table, v.keys(), values);
    };
    QVariantMap line{{"电表编号", meter}, {"峰平谷", segment}, {"用户名称", name}, {"营业期", kPeriod},
                     {"抄算标志", state}, {"记账标志", booked}, {"合计金额", amount}, {"项目1", "照明"},
                     {"电量1", 200}, {"单价1", "0.5"}, {"金额1", amount}, {"项目5", "其他"}, {"金额5", "3.00"}};
    for (auto it = over.begin(); it != over.end(); ++it) line.insert(it.key(), it.value());
    put(m_bills, History::Kind::Bills, line);
    put(m_readings, History::Kind::Readings,
        {{"电表编号", meter}, {"峰平谷", segment}, {"营业期", kPeriod}, {"抄算标志", state}, {"记账标志", booked},
         {"审核标志", 1}, {"审核日期", kToday.addDays(-40).toString("yyyy-MM-dd")}, {"电费合计", amount}});
    if (!Sql::exists(m_db->db(), "select 1 from yh_jbxx_db where 电表编号 = ?", {meter}))
        insertRow("yh_jbxx_db", {"电表编号", "电价号", "欠费"}, {meter, "21", "300"});
}

template <typename W>
W* tst_past_bill_windows::open(const char* name)
{
    loginAs(QStringLiteral("收费员甲"), QStringLiteral("s"));
    m_prompt->clear();
    if (!ShowChildForm(WindowRegistry::create(QString::fromLatin1(name)))) return nullptr;
    return qobject_cast<W*>(Shell::currentChildForm().data());
}

void tst_past_bill_windows::find(QWidget* w, const QString& year, const QString& month, const QString& number,
                                 const QString& name)
{
    child<QComboBox>(w, "Combo1")->setCurrentText(year);
    child<QComboBox>(w, "Combo2")->setCurrentText(month);
    typeInto(w, "txtid", number);
    typeInto(w, "txtname", name);
    click(w, "cmdkp");
}

void tst_past_bill_windows::currentPeriodIsRefused()
{
    insertRow("yh_dbfp", {"电表编号", "用户名称", "营业期", "抄算标志"}, {"01001000101", "张三", "202406", 2});
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QStringLiteral("2022"));
    QCOMPARE(child<QComboBox>(w, "Combo2")->currentText(), QStringLiteral("01"));
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
    find(w, "2024", "06", "0010001");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("请在当期电费管理模块中交费!"));
    QCOMPARE(fp(w, 1), QString());
}

void tst_past_bill_windows::aYearWithoutTablesFindsNobody()
{
    bill("01001000101", "", "张三", 2, 0, "100.00");
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2022", "05", "0010001");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("用户不存在！"));
    QCOMPARE(fp(w, 1), QString());
    // The window goes on working.
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 1), QStringLiteral("01001000101"));
}

void tst_past_bill_windows::printingCollectsWithTheLateFee()
{
    // 100.00 × 10 days × 0.01234 = 12.34
    bill("01001000101", "", "张三", 2, 0, "100.00");
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "累计欠费"}, {"01001000101", "", "202406", "300"});
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 41), QStringLiteral("违约金"));
    QCOMPARE(fp(w, 44), QStringLiteral("12.34"));
    QCOMPARE(fp(w, 47), QStringLiteral("112.34"));
    QCOMPARE(fp(w, 46), QStringLiteral("壹佰壹拾贰元叁角肆分"));
    QVERIFY(child<QPushButton>(w, "cmdDY")->isEnabled());

    child<QRadioButton>(w, "Option5")->click(); // 支票
    click(w, "cmdDY");
    QCOMPARE(m_printer->files.size(), 1);
    const QString printed = pdfText(m_printer->files.first());
    // The fee stands in the fifth item row in place of the bill's own item.
    for (const char* text : {"违约金", "12.34", "112.34", "壹佰壹拾贰元叁角肆分"})
        QVERIFY2(printed.contains(QString::fromUtf8(text)), qPrintable(printed));
    QVERIFY2(!printed.contains(QStringLiteral("其他")), qPrintable(printed));

    auto line = [&](const char* c) {
        return GetScalar(QStringLiteral("select %1 from %2 where 电表编号 = '01001000101'").arg(c, m_bills));
    };
    QCOMPARE(line("抄算标志").toInt(), 3);
    QCOMPARE(line("记账标志").toInt(), 1);
    QCOMPARE(line("发票编号").toString(), QStringLiteral("1"));
    QCOMPARE(line("付款方式").toString(), QStringLiteral("支票"));
    QCOMPARE(Decimal::fromStored(line("滞纳金")), d("12.34"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = '01001000101'")), d("200"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = '01001000101'")), d("200"));
    // The face is blank again and the line is no longer offered.
    QCOMPARE(fp(w, 1), QString());
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
    QCOMPARE(child<QLineEdit>(w, "txtid")->text(), QString());
    find(w, "2023", "05", "0010001");
    QCOMPARE(m_prompt->lastText(), CustomerNumbers::kAlreadyInvoiced);
}

// A bill handed to the collector under invoice 77 and never booked before
// the month closed: found, shown and collected with its fee as a calculated
// bill is, under a new number; 77 stays among the voided invoices.
void tst_past_bill_windows::aDoorToDoorBillUnpaidAtTheCloseIsCollected()
{
    bill("01001000101", "", "张三", 3, 0, "100.00", {{"发票编号", "77"}});
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 1), QStringLiteral("01001000101"));
    QCOMPARE(fp(w, 44), QStringLiteral("12.34"));
    QCOMPARE(fp(w, 47), QStringLiteral("112.34"));
    click(w, "cmdDY");
    QCOMPARE(m_printer->files.size(), 1);
    auto line = [&](const char* c) {
        return GetScalar(QStringLiteral("select %1 from %2 where 电表编号 = '01001000101'").arg(c, m_bills));
    };
    QCOMPARE(line("记账标志").toInt(), 1);
    QCOMPARE(line("发票编号").toString(), QStringLiteral("1"));
    QCOMPARE(Decimal::fromStored(line("滞纳金")), d("12.34"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = '01001000101'")), d("200"));
    QCOMPARE(GetScalar("select count(*) from yh_zffp where 发票编号 = '77'").toInt(), 1);
    find(w, "2023", "05", "0010001");
    QCOMPARE(m_prompt->lastText(), CustomerNumbers::kAlreadyInvoiced);
}

void tst_past_bill_windows::noPrinterWritesNothing()
{
    bill("01001000101", "", "张三", 2, 0, "100.00");
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    m_printer->printerInstalled = false;
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), frmSQQF::kNoPrinter);
    QCOMPARE(GetScalar(QStringLiteral("select 记账标志 from %1").arg(m_bills)).toInt(), 0);
    QCOMPARE(m_printer->files.size(), 0);
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
}

// A grace written into xtcs past the parameter window: the window names it
// at opening and collects nothing until it is put right; then the bill goes
// with its fee, the parameters read again.
void tst_past_bill_windows::feeParametersOutOfRangeCollectNothing()
{
    bill("01001000101", "", "张三", 2, 0, "100.00");
    Sql::exec("update xtcs set 值 = ? where 名称 = '起收滞纳金天数'", {Decimal(-3650).toVariant()});
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    QVERIFY2(m_prompt->lastText().contains("“起收滞纳金天数”"), qPrintable(m_prompt->lastText()));
    find(w, "2023", "05", "0010001");
    QVERIFY(fp(w, 41) != QStringLiteral("违约金")); // no fee quoted
    m_prompt->clear();
    click(w, "cmdDY");
    QVERIFY2(m_prompt->lastText().contains("“起收滞纳金天数”"), qPrintable(m_prompt->lastText()));
    QCOMPARE(GetScalar(QStringLiteral("select 记账标志 from %1").arg(m_bills)).toInt(), 0);
    QCOMPARE(m_printer->files.size(), 0);

    Sql::exec("update xtcs set 值 = ? where 名称 = '起收滞纳金天数'", {Decimal(30).toVariant()});
    m_prompt->clear();
    click(w, "cmdDY");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(GetScalar(QStringLiteral("select 记账标志 from %1").arg(m_bills)).toInt(), 1);
    QCOMPARE(Decimal::fromStored(GetScalar(QStringLiteral("select 滞纳金 from %1").arg(m_bills))), d("12.34"));
}

// The month was closed on another workstation after the window opened:
// nothing is collected or printed, the cashier is told and the window goes
// on in the new period.
void tst_past_bill_windows::collectionAfterTheMonthMovedOn()
{
    bill("01001000101", "", "张三", 2, 0, "100.00");
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    {
        OtherWorkstation other;
        Sql::exec(other.db(), "update zd_gds set 营业期 = '202407'");
    }
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), PeriodGuard::changedSentence());
    QCOMPARE(GetScalar(QStringLiteral("select 记账标志 from %1").arg(m_bills)).toInt(), 0);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = '01001000101'")), d("300"));
    // The job was opened, but no invoice page reached it.
    for (const QString& f : m_printer->files) QVERIFY(!QFileInfo(f).exists() || QFileInfo(f).size() == 0);
    QCOMPARE(session().period().text(), QStringLiteral("202407"));
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
}

void tst_past_bill_windows::queryStampsTheFourStates()
{
    bill("01001000101", "", "用户甲", 2, 0, "10");
    bill("01001000201", "", "用户乙", 3, 0, "10", {{"发票编号", "5"}});
    bill("01001000301", "", "用户丙", 3, 1, "10", {{"发票编号", "6"}});
    bill("01001000401", "", "用户丁", 4, 1, "10");
    auto* w = open<frmDFCX>("frmDFCX");
    QVERIFY(w);
    // The query opens on the business period.
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText() + child<QComboBox>(w, "Combo2")->currentText(),
             session().period().text());
    QVERIFY(!child<QFrame>(w, "Shape1")->isVisible());
    m_prompt->clear();
    find(w, "2023", "05", {}, "用户");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("数据库中存在4个用户请通过翻页按钮确定您要打印的用户!"));
    const QStringList stamps{"未开票", "票已开电费未收", "已开票", "已冲账"};
    const QList<std::pair<bool, bool>> offered{{false, false}, {true, false}, {true, false}, {false, false}};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) click(w, "cmddown");
        QCOMPARE(child<QLabel>(w, "Label7")->text(), stamps[i]);
        QCOMPARE(child<QPushButton>(w, "cmdZF")->isEnabled(), offered[i].first);
        QCOMPARE(child<QPushButton>(w, "cmdDY")->isEnabled(), offered[i].second);
    }
}

void tst_past_bill_windows::queryShowsTheFeeInWholeYuan()
{
    // Invoiced, unpaid: 102.11 × 10 days × 0.01234 = 12.60 → 13 whole yuan.
    bill("01001000201", "", "用户乙", 3, 0, "102.11", {{"发票编号", "5"}});
    auto* w = open<frmDFCX>("frmDFCX");
    QVERIFY(w);
    find(w, "2023", "05", "0010002");
    QCOMPARE(fp(w, 41), QStringLiteral("违约金"));
    QCOMPARE(fp(w, 44), QStringLiteral("13.00"));
    QCOMPARE(fp(w, 47), QStringLiteral("115.11"));
    // A fee shown is no debt: nothing is stored, and it goes on growing until
    // the bill is collected (110 days: 138.60 → 139).
    QCOMPARE(Decimal::fromStored(GetScalar(QStringLiteral("select 滞纳金 from %1").arg(m_bills))), Decimal());
    Clock::set(QDateTime(kToday.addDays(100), QTime(9, 0)));
    Clock::setServerToday(kToday.addDays(100));
    find(w, "2023", "05", "0010002");
    QCOMPARE(fp(w, 44), QStringLiteral("139.00"));
}

void tst_past_bill_windows::voidThenReprintUnderATypedNumber()
{
    for (const char* s : {"平", "峰", "谷"})
        bill("01001000101", QString::fromUtf8(s), "张三", 3, 1, "10", {{"发票编号", "7"}});
    bill("01001000201", "", "李四", 3, 1, "10", {{"发票编号", "8"}});
    auto* w = open<frmDFCX>("frmDFCX");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QCOMPARE(child<QLabel>(w, "Label7")->text(), QStringLiteral("已开票"));
    // The pickers moved after the search: the line's own period counts.
    child<QComboBox>(w, "Combo2")->setCurrentText("07");
    click(w, "cmdZF");
    // The three lines share the invoice's number: the invoice is voided whole.
    QCOMPARE(GetScalar("select count(*) from yh_zffp where 电表编号 = '01001000101' and 营业期 = '202305'").toInt(), 3);
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 作废标志 = 1").arg(m_bills)).toInt(), 3);

    // The query ran again on the pickers (July): nothing there.
    find(w, "2023", "05", "0010001");
    QVERIFY(child<QPushButton>(w, "cmdDY")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "cmdZF")->isEnabled());
    // Cancel, then a used number: nothing printed or written.
    m_prompt->answerInput(std::nullopt);
    click(w, "cmdDY");
    m_prompt->answerInput(QStringLiteral("8"));
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("该发票编号已经使用过，请输入其他编号！"));
    QCOMPARE(m_printer->files.size(), 0);
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 发票编号 = '7'").arg(m_bills)).toInt(), 3);

    m_prompt->answerInput(QStringLiteral("1009"));
    click(w, "cmdDY");
    QCOMPARE(m_prompt->inputPrompts.last(), QStringLiteral("请输入发票编号"));
    QCOMPARE(m_printer->files.size(), 1);
    QVERIFY(pdfText(m_printer->files.first()).contains(QStringLiteral("01001000101")));
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 发票编号 = '1009' and 作废标志 = 0").arg(m_bills))
                 .toInt(), 3);
    QCOMPARE(GetScalar(QStringLiteral("select 开票员 from %1 where 电表编号 = '01001000101' and 峰平谷 = '平'")
                           .arg(m_readings)).toString(), QStringLiteral("收费员甲"));
    QCOMPARE(fp(w, 1), QString());
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
}

// 50 + 30 + 20 yuan overdue 5 days at 0.001: 0.50 in all, one yuan for the
// bill, shown and collected with its first line only.
void tst_past_bill_windows::aTimeOfUseMetersFeeIsShownOnce()
{
    Sql::exec("update xtcs set 值 = ? where 名称 = '照明户滞纳金标准'", {d("0.001").toVariant()});
    Sql::exec("update xtcs set 值 = ? where 名称 = '起收滞纳金天数'", {Decimal(35).toVariant()});
    bill("01001000101", "平", "张三", 2, 0, "50");
    bill("01001000101", "峰", "张三", 2, 0, "30");
    bill("01001000101", "谷", "张三", 2, 0, "20");
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 44), QStringLiteral("1.00"));
    click(w, "cmddown");
    QVERIFY(fp(w, 41) != QStringLiteral("违约金"));
    click(w, "cmdDY");
    QCOMPARE(m_printer->files.size(), 1);
    QCOMPARE(Decimal::fromStored(GetScalar(QStringLiteral("select sum(滞纳金) from %1").arg(m_bills))), d("1"));
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 记账标志 = 1").arg(m_bills)).toInt(), 3);
}

// The printer takes the first invoice of a time-of-use meter (50 + 30 +
// 20, one yuan of fee) and refuses the second: 平 is kept with the meter's
// fee, 峰 and 谷 are taken back. Printed again, they show and carry no fee:
// one yuan for the meter and period.
void tst_past_bill_windows::theFeeOnceAcrossARefusedPageAndARetry()
{
    Sql::exec("update xtcs set 值 = ? where 名称 = '照明户滞纳金标准'", {d("0.001").toVariant()});
    Sql::exec("update xtcs set 值 = ? where 名称 = '起收滞纳金天数'", {Decimal(35).toVariant()});
    bill("01001000101", "平", "张三", 2, 0, "50");
    bill("01001000101", "峰", "张三", 2, 0, "30");
    bill("01001000101", "谷", "张三", 2, 0, "20");
    FailingPrinter printer(m_out->path(), 1);
    Printing::setService(&printer);
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 44), QStringLiteral("1.00"));
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), frmSQQF::notPrintedMessage({"1"}));
    auto fees = [&] {
        return Decimal::fromStored(GetScalar(QStringLiteral("select sum(滞纳金) from %1").arg(m_bills)));
    };
    QCOMPARE(fees(), d("1"));
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 记账标志 = 1").arg(m_bills)).toInt(), 1);

    Printing::setService(m_printer.get());
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 1), QStringLiteral("01001000101"));
    QVERIFY(fp(w, 41) != QStringLiteral("违约金"));
    QCOMPARE(fp(w, 47), QStringLiteral("30.00"));
    m_prompt->clear();
    click(w, "cmdDY");
    QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    QCOMPARE(m_printer->files.size(), 1);
    QVERIFY(!pdfText(m_printer->files.first()).contains(QStringLiteral("违约金")));
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 记账标志 = 1").arg(m_bills)).toInt(), 3);
    QCOMPARE(fees(), d("1"));
}

// The face shows a 100.00 bill's fee at 23:59:50 (10 days overdue: 12.34)
// and 打印 is pressed at 00:00:10. When the day the fee counts to moved on
// (the server's on PostgreSQL, the machine's on SQLite) the fee is 13.57:
// the face shows it and the cashier is asked; declined, nothing is printed
// or kept, and 打印 again collects what is now shown; agreed, it is
// collected with 13.57. The workstation's clock alone does not move the
// fee on PostgreSQL: collected as shown, nothing asked.
void tst_past_bill_windows::aFeeChangedSinceShownIsShownAgainAndAsked_data()
{
    QTest::addColumn<bool>("serverToo");
    QTest::addColumn<bool>("agree");
    QTest::newRow("the day moved on, declined") << true << false;
    QTest::newRow("the day moved on, agreed") << true << true;
    QTest::newRow("the workstation's clock alone moved on") << false << true;
}

void tst_past_bill_windows::aFeeChangedSinceShownIsShownAgainAndAsked()
{
    QFETCH(bool, serverToo);
    QFETCH(bool, agree);
    bill("01001000101", "", "张三", 2, 0, "100.00");
    Clock::set(QDateTime(kToday, QTime(23, 59, 50)));
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QCOMPARE(fp(w, 44), QStringLiteral("12.34"));
    QCOMPARE(fp(w, 47), QStringLiteral("112.34"));

    Clock::set(QDateTime(kToday.addDays(1), QTime(0, 0, 10)));
    if (serverToo) Clock::setServerToday(kToday.addDays(1));
    const bool changed = serverToo || !m_db->isPostgres();
    auto line = [&](const char* c) { return GetScalar(QStringLiteral("select %1 from %2").arg(c, m_bills)); };
    m_prompt->clear();
    if (changed) m_prompt->answer(agree ? Prompt::Answer::Yes : Prompt::Answer::No);
    click(w, "cmdDY");
    m_prompt->verify();
    if (!changed) {
        QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
        QCOMPARE(m_printer->files.size(), 1);
        QCOMPARE(Decimal::fromStored(line("滞纳金")), d("12.34"));
        return;
    }
    QCOMPARE(m_prompt->shown.value(0).text,
             frmSQQF::amountsChangedQuestion({frmSQQF::amountChangedEntry(rowKey("01001000101", ""), d("113.57"), d("112.34"))}));
    QCOMPARE(m_prompt->shown.value(0).buttons, Prompt::Buttons::YesNo);
    if (!agree) {
        // Shown again, nothing printed or kept.
        QCOMPARE(fp(w, 44), QStringLiteral("13.57"));
        QCOMPARE(fp(w, 47), QStringLiteral("113.57"));
        QCOMPARE(m_printer->files.size(), 0);
        QCOMPARE(line("记账标志").toInt(), 0);
        QCOMPARE(Decimal::fromStored(line("滞纳金")), Decimal());
        QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db")), d("300"));
        QCOMPARE(GetScalar("select 发票编号 from pjbh").toLongLong(), 0);
        QVERIFY(child<QPushButton>(w, "cmdDY")->isEnabled());
        // 打印 once more collects the amounts now on the face.
        m_prompt->clear();
        click(w, "cmdDY");
        QVERIFY2(m_prompt->shown.isEmpty(), qPrintable(m_prompt->lastText()));
    }
    QCOMPARE(m_printer->files.size(), 1);
    const QString printed = pdfText(m_printer->files.first());
    QVERIFY2(printed.contains(QStringLiteral("113.57")), qPrintable(printed));
    QCOMPARE(line("记账标志").toInt(), 1);
    QCOMPARE(Decimal::fromStored(line("滞纳金")), d("13.57"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db")), d("200"));
}

void tst_past_bill_windows::sharedShortNumberCollectsOnlyTheChosenCustomer()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    // Three customers of two offices share 0010011; one bill each, the first
    // customer two.
    bill("01001001101", "", "张三", 2, 0, "100.00");
    bill("01001001102", "", "张三", 2, 0, "50.00");
    bill("02001001101", "", "李四", 2, 0, "80.00");
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    m_prompt->answerChoice(1); // 李四 of 南关站
    find(w, "2023", "05", "0010011");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    const Prompt::ChoiceRequest& r = m_prompt->choiceRequests.first();
    QCOMPARE(r.headers, (QStringList{"营业站", "用户编号", "用户名称", "联系地址"}));
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.rows[0].mid(0, 3), (QStringList{"城关站", "010010011", "张三"}));
    QCOMPARE(r.rows[1].mid(0, 3), (QStringList{"南关站", "020010011", "李四"}));
    QCOMPARE(fp(w, 47).isEmpty(), false);
    click(w, "cmdDY");
    QCOMPARE(m_printer->files.size(), 1);
    auto paid = [&](const char* meter) {
        return GetScalar(QStringLiteral("select 记账标志 from %1 where 电表编号 = ?").arg(m_bills), {QString::fromLatin1(meter)})
            .toInt();
    };
    QCOMPARE(paid("02001001101"), 1);
    QCOMPARE(paid("01001001101"), 0);
    QCOMPARE(paid("01001001102"), 0);

    // The whole number needs no choice; the other customer's two lines are
    // listed and collected together.
    find(w, "2023", "05", "010010011");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    click(w, "cmdDY");
    QCOMPARE(paid("01001001101"), 1);
    QCOMPARE(paid("01001001102"), 1);

    // Closing the list chooses nobody: nothing is shown or collected.
    bill("01001002201", "", "王五", 2, 0, "10.00");
    bill("02001002201", "", "赵六", 2, 0, "10.00");
    m_prompt->answerChoice(std::nullopt);
    find(w, "2023", "05", "0010022");
    QCOMPARE(fp(w, 1), QString());
    QVERIFY(!child<QPushButton>(w, "cmdDY")->isEnabled());
}

void tst_past_bill_windows::nameSearchCollectsOnlyTheShownCustomer()
{
    bill("01001000101", "", "张三", 2, 0, "100.00");
    bill("01001000201", "", "张三丰", 2, 0, "60.00");
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    // Both boxes filled: the number names the one customer to collect.
    child<QComboBox>(w, "Combo1")->setCurrentText("2023");
    child<QComboBox>(w, "Combo2")->setCurrentText("05");
    child<QLineEdit>(w, "txtid")->setText("0010002");
    child<QLineEdit>(w, "txtname")->setText("张三");
    click(w, "cmdkp");
    click(w, "cmdDY");
    auto paid = [&](const char* meter) {
        return GetScalar(QStringLiteral("select 记账标志 from %1 where 电表编号 = ?").arg(m_bills), {QString::fromLatin1(meter)})
            .toInt();
    };
    QCOMPARE(paid("01001000201"), 1);
    QCOMPARE(paid("01001000101"), 0);
    // A name that finds two customers collects the one on the face.
    bill("01001000301", "", "张三", 2, 0, "40.00");
    find(w, "2023", "05", {}, "张三");
    QVERIFY(m_prompt->lastText().startsWith(QStringLiteral("数据库中存在2个张三")));
    click(w, "cmdDY");
    QCOMPARE(paid("01001000101"), 1);
    QCOMPARE(paid("01001000301"), 0);
}

void tst_past_bill_windows::customerWithoutABillIsNotCalculated()
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010002", "张三"});
    auto* w = open<frmDFCX>("frmDFCX");
    QVERIFY(w);
    find(w, "2023", "05", "010010002");
    QCOMPARE(m_prompt->lastText(), CustomerNumbers::kNotCalculated);
    find(w, "2023", "05", "0010009");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("用户不存在！"));
}

// A customer moved to another district after the month: his number as it
// is now finds the month's bill under the number he had, and collecting it
// lowers the arrears of his meter as it is numbered now.
void tst_past_bill_windows::movedCustomerIsFoundByHisNewNumber()
{
    bill("01001000101", "", "张三", 2, 0, "100.00");
    Sql::exec("delete from yh_jbxx_db where 电表编号 = '01001000101'");
    insertRow("yh_yybh", {"编号", "新编号", "停用日期"}, {"010010001", "010020005", "2023-08-01"});
    insertRow("yh_yybh", {"编号", "新编号", "停用日期"}, {"01001000101", "01002000501", "2023-08-01"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010020005", "张三"});
    insertRow("yh_jbxx_db", {"电表编号", "电价号", "欠费"}, {"01002000501", "21", "300"});
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0020005");
    QCOMPARE(m_prompt->choiceRequests.size(), 0);
    QCOMPARE(fp(w, 1).isEmpty(), false);
    click(w, "cmdDY");
    QCOMPARE(m_printer->files.size(), 1);
    QCOMPARE(GetScalar(QStringLiteral("select 记账标志 from %1 where 电表编号 = '01001000101'").arg(m_bills)).toInt(), 1);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = '01002000501'")), d("200"));
    // Collected: the whole number now finds nothing left to collect.
    find(w, "2023", "05", "010020005");
    QCOMPARE(m_prompt->lastText(), CustomerNumbers::kAlreadyInvoiced);
}

// The step that records the job fails with a database error after its
// first line: the arrears collection of two bills (the second bill's line
// cannot be written) and the reprint (its reading row cannot be written).
// Nothing is printed and nothing is kept.
void tst_past_bill_windows::aFailedStepPrintsNothing_data()
{
    QTest::addColumn<bool>("reprint");
    QTest::newRow("arrears collection") << false;
    QTest::newRow("reprint") << true;
}

void tst_past_bill_windows::aFailedStepPrintsNothing()
{
    QFETCH(bool, reprint);
    if (reprint) {
        bill("01001000101", "", "张三", 3, 1, "40.00", {{"发票编号", "101"}, {"作废标志", 1}});
    } else {
        bill("01001000101", "", "张三", 2, 0, "40.00");
        bill("01001000102", "", "张三", 2, 0, "60.00");
    }
    auto* w = reprint ? static_cast<QWidget*>(open<frmDFCX>("frmDFCX")) : open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    if (reprint) failUpdatesOf(m_db->db(), m_readings, "old.电表编号 = '01001000101'");
    else failUpdatesOf(m_db->db(), m_bills, "old.电表编号 = '01001000102'");
    const auto before = Sql::rows(m_db->db(), QStringLiteral("select * from %1 order by 电表编号").arg(m_bills));
    m_prompt->clear();
    if (reprint) m_prompt->answerInput(QStringLiteral("200"));
    click(w, "cmdDY");
    QCOMPARE(m_printer->files, QStringList());
    QVERIFY(!m_prompt->shown.isEmpty());
    QCOMPARE(Sql::rows(m_db->db(), QStringLiteral("select * from %1 order by 电表编号").arg(m_bills)), before);
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = '01001000101'")), d("300"));
    QCOMPARE(GetScalar("select 发票编号 from pjbh").toLongLong(), 0);
}

// The printer takes the first of a customer's two arrears invoices and
// refuses the second: the first is kept; the second is taken back (its
// bill unpaid again, the arrears as they were, its number on a voided
// copy), and the cashier is told. A reprint the printer refuses gives its
// typed number back: the invoice stays voided under its old number.
void tst_past_bill_windows::unprintedInvoicesAreTakenBack()
{
    bill("01001000101", "", "张三", 2, 0, "40.00");
    bill("01001000102", "", "张三", 2, 0, "60.00");
    FailingPrinter printer(m_out->path(), 1);
    Printing::setService(&printer);
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    click(w, "cmdDY");
    QCOMPARE(m_prompt->lastText(), frmSQQF::notPrintedMessage({"1"}));
    QCOMPARE(pdfText(printer.files.last()).contains(QStringLiteral("40.00")), true);
    auto line = [&](const char* meter, const char* c) {
        return GetScalar(QStringLiteral("select %1 from %2 where 电表编号 = ?").arg(c, m_bills), {QString::fromLatin1(meter)});
    };
    QCOMPARE(line("01001000101", "记账标志").toInt(), 1);
    QCOMPARE(line("01001000102", "记账标志").toInt(), 0);
    QCOMPARE(line("01001000102", "抄算标志").toInt(), 2);
    QCOMPARE(line("01001000102", "发票编号").toString(), QString());
    QCOMPARE(Decimal::fromStored(GetScalar("select 欠费 from yh_jbxx_db where 电表编号 = '01001000102'")), d("300"));
    QCOMPARE(GetScalar("select 发票编号 from yh_zffp where 电表编号 = '01001000102'").toString(), QStringLiteral("2"));

    bill("01001000201", "", "李四", 3, 1, "10", {{"发票编号", "8"}, {"作废标志", 1}});
    auto* query = open<frmDFCX>("frmDFCX");
    QVERIFY(query);
    FailingPrinter none(m_out->path(), 0);
    Printing::setService(&none);
    find(query, "2023", "05", "0010002");
    m_prompt->answerInput(QStringLiteral("300"));
    click(query, "cmdDY");
    Printing::setService(m_printer.get());
    QCOMPARE(m_prompt->lastText(), PastBills::kNotPrinted);
    QCOMPARE(line("01001000201", "发票编号").toString(), QStringLiteral("8"));
    QCOMPARE(line("01001000201", "作废标志").toInt(), 1);
    QVERIFY(!PastBills::invoiceNumberUsed(m_db->db(), "300"));
}

// A customer's two arrears invoices go to a printer held until another
// workstation has invoiced the customer's bill of this month at its
// counter: the counter does not wait for the printer, and both are kept.
void tst_past_bill_windows::aCounterInvoiceDoesNotWaitForTheArrearsPrinter()
{
    bill("01001000101", "", "张三", 2, 0, "40.00");
    bill("01001000102", "", "张三", 2, 0, "60.00");
    insertRow("yh_dbdf", {"电表编号", "峰平谷", "营业期", "抄算标志", "记账标志", "电价号", "电费合计", "累计欠费"},
              {"01001000102", "", "202406", 2, 0, "21", "56", "300"});
    insertRow("yh_dbfp", {"电表编号", "峰平谷", "营业期", "抄算标志", "记账标志", "合计金额"},
              {"01001000102", "", "202406", 2, 0, "56"});
    std::optional<QString> theirs;
    SlowPrinter printer(m_out->path(), *m_db, [&](QSqlDatabase odb) {
        Invoicing::InvoiceRequest r;
        r.period = Period::fromText(QStringLiteral("202406"));
        r.meter = MeterNumber::fromStored(u"01001000102");
        r.operatorName = "收费员乙";
        r.today = kToday;
        r.openedFor = Period::fromText(QStringLiteral("202406"));
        theirs = Invoicing::invoiceLine(odb, r);
    });
    Printing::setService(&printer);
    auto* w = open<frmSQQF>("frmSQQF");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    click(w, "cmdDY");
    Printing::setService(m_printer.get());
    QCOMPARE(printer.finish(), QString());
    QVERIFY(printer.held);
    QVERIFY2(!printer.otherWaited, "the counter waited for the arrears printer");
    QCOMPARE(theirs, std::optional<QString>("3"));
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from %1 where 记账标志 = 1").arg(m_bills)).toInt(), 2);
    QCOMPARE(Decimal::fromStored(GetScalar("select 累计欠费 from yh_dbdf where 电表编号 = '01001000102'")), d("240"));
}

// 电费查询 shows invoice 101 as valid; another workstation voids it and
// reprints it as 200; 作废 pressed on what was shown is refused, and 200
// stays valid.
void tst_past_bill_windows::voidOfAnInvoiceRenumberedMeanwhileIsRefused()
{
    bill("01001000101", "", "张三", 3, 1, "40.00", {{"发票编号", "101"}});
    auto* w = open<frmDFCX>("frmDFCX");
    QVERIFY(w);
    find(w, "2023", "05", "0010001");
    QVERIFY(child<QPushButton>(w, "cmdZF")->isEnabled());
    {
        OtherWorkstation other;
        const auto tables = History::tablesOf(other.db(), Period::fromText(kPeriod), Period(2024, 6));
        PastBills::ShownInvoice shown{"101", d("40"), 3, 1, 0};
        PastBills::voidInvoice(other.db(), *tables, Period::fromText(kPeriod), rowKey("01001000101", ""), shown);
        shown.voided = 1;
        PastBills::reprintInvoice(other.db(), *tables, Period::fromText(kPeriod), rowKey("01001000101", ""), shown, "200", "乙", kToday);
    }
    click(w, "cmdZF");
    QCOMPARE(m_prompt->lastText(), PastBills::kChangedSinceQuery);
    QCOMPARE(GetScalar(QStringLiteral("select 发票编号 from %1").arg(m_bills)).toString(), QStringLiteral("200"));
    QCOMPARE(GetScalar(QStringLiteral("select 作废标志 from %1").arg(m_bills)).toInt(), 0);
    QCOMPARE(GetScalar("select count(*) from yh_zffp").toInt(), 1);
}

QTEST_MAIN(tst_past_bill_windows)
#include "tst_past_bill_windows.moc"
