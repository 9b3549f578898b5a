// The card windows printed to PDF: payment cards ten to a sheet for a
// district or one customer.
#include "Clock.h"
#include "CycleFixture.h"
#include "FormWindow.h"
#include "Printing.h"
#include "Session.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

using namespace fixture;

namespace {
QString run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page, without blanks.
QStringList pages(const QString& file)
{
    QStringList out = run({"-enc", "UTF-8", file, "-"}).split(QChar('\f'));
    if (!out.isEmpty() && out.last().trimmed().isEmpty()) out.removeLast();
    for (QString& p : out) p.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}
}

class tst_card_windows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void paymentCardsOfADistrict();
    void paymentCardOfOneCustomer_data();
    void paymentCardOfOneCustomer();

private:
    FormWindow* open(const QString& name);
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<PdfPrinterService> m_printer;
};

void tst_card_windows::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_out = std::make_unique<QTemporaryDir>();
    m_printer = std::make_unique<PdfPrinterService>(m_out->path());
    Printing::setService(m_printer.get());
    Clock::set(QDateTime(QDate(2024, 1, 3), QTime(9, 0)));
    office("202401");
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "一号线"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "二台区"});
}

void tst_card_windows::cleanup()
{
    closeAllWindows();
    Printing::setService(nullptr);
    m_printer.reset();
    m_out.reset();
    m_prompt.reset();
    m_db.reset();
}

FormWindow* tst_card_windows::open(const QString& name)
{
    loginAs("admin", "g");
    m_prompt->clear();
    frmMain::instance()->openWindow(name);
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (!w || w->objectName() != name) qWarning("window %s did not open", qPrintable(name));
    return w;
}

void tst_card_windows::paymentCardsOfADistrict()
{
    for (int i = 1; i <= 25; ++i)
        insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址", "抄表日期"},
                  {QString("01001%1").arg(i, 4, 10, QChar('0')), QString("户%1").arg(i), QString("街%1号").arg(i),
                   i == 25 ? QString() : QString("15")});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010020001", "别台区"});
    FormWindow* w = open("frmyhkp");
    QCOMPARE(child<QComboBox>(w, "DataCombo1")->currentText(), QStringLiteral("一台区"));
    click(w, "Command1");
    QCOMPARE(child<QLabel>(w, "Label9")->text(), QStringLiteral("用户数  25  户"));
    QCOMPARE(child<QLabel>(w, "Label10")->text(), QStringLiteral("共  3  页"));
    QCOMPARE(m_printer->files.size(), 1);
    const QStringList p = pages(m_printer->files[0]);
    QCOMPARE(p.size(), 3);
    for (const QString& page : p) QCOMPARE(page.count(QStringLiteral("Pellarin供电营业所")), 10);
    QCOMPARE(p[2].count(QStringLiteral("户号：")), 5);
    QVERIFY(p[0].contains(QStringLiteral("户号：0010001户名：户1地址：街1号抄表日期：每月15日缴费日期：当月20号以前")));
    QVERIFY(p[2].contains(QStringLiteral("户名：户25地址：街25号抄表日期：每月日")));
    QVERIFY(!p.join("").contains(QStringLiteral("别台区")));
    // The sheet on screen keeps the last card printed in each slot.
    QCOMPARE(child<QLabel>(w, "lkp_4")->text(), QStringLiteral("户21"));
    QCOMPARE(child<QLabel>(w, "lkp_54")->text(), QStringLiteral("户16"));
}

void tst_card_windows::paymentCardOfOneCustomer_data()
{
    QTest::addColumn<QString>("shortNumber");
    QTest::addColumn<int>("cards");
    QTest::newRow("a customer") << "0010007" << 1;
    QTest::newRow("nobody") << "0019999" << 0;
    QTest::newRow("statement text") << "' or '1'='1" << 0;
}

void tst_card_windows::paymentCardOfOneCustomer()
{
    QFETCH(QString, shortNumber);
    QFETCH(int, cards);
    for (int i = 1; i <= 12; ++i)
        insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {QString("01001%1").arg(i, 4, 10, QChar('0')), QString("户%1").arg(i)});
    FormWindow* w = open("frmyhkp");
    child<QRadioButton>(w, "Option2")->click();
    typeInto(w, "Text1", shortNumber);
    click(w, "Command1");
    QCOMPARE(child<QLabel>(w, "Label9")->text(), QString("用户数  %1  户").arg(cards));
    QCOMPARE(child<QLabel>(w, "Label10")->text(), QString("共  %1  页").arg(cards));
    QCOMPARE(m_printer->files.size(), cards);
    if (cards) QVERIFY(pages(m_printer->files[0]).value(0).contains(QStringLiteral("户名：户7")));
    // Without a printer nothing is looked up or printed.
    m_printer->printerInstalled = false;
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("请安装打印机程序"));
    QCOMPARE(m_printer->files.size(), cards);
}

QTEST_MAIN(tst_card_windows)
#include "tst_card_windows.moc"
