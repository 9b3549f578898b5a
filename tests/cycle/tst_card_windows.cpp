// The card windows printed to PDF: payment cards ten to a sheet for a
// district or one customer, and the reading-and-billing card with the
// previous December's reading, browsing and a dragged field.
#include "Clock.h"
#include "CycleFixture.h"
#include "FormWindow.h"
#include "History.h"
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
// Runs the tool to its end, at most 20 seconds, and returns what it printed as UTF-8. With no
// output, pages() gives an empty list and leftOf() gives -1, so the comparisons in the tests fail
// instead of passing on nothing.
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
    // pdftotext closes each page with a form feed, so the split leaves an empty piece after the
    // last one. It must go, or a three-page file would count as four pages.
    QStringList out = run({"-enc", "UTF-8", file, "-"}).split(QChar('\f'));
    if (!out.isEmpty() && out.last().trimmed().isEmpty()) out.removeLast();
    // Label and value are separate pieces of text on the sheet, and the blanks between them depend
    // on the layout. Without blanks the tests can compare a run such as 户名：户25地址：街25号.
    for (QString& p : out) p.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}

// Left edge in millimetres of the first word that is `word`; -1 when absent.
double leftOf(const QString& file, const QString& word)
{
    // The -bbox output gives each word's box in points, 72 to the inch, hence the factor 25.4 /
    // 72: an xMin of 84 is 29.63 mm.
    const QString html = run({"-bbox", "-enc", "UTF-8", file, "-"});
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The whole word has to match, so a number that is only part of a longer word is passed
        // over.
        if (m.captured(2) == word) return m.captured(1).toDouble() * 25.4 / 72;
    }
    return -1;
}
}

// Qt Test calls init() before and cleanup() after each test function, and again for each row of a
// _data table. The counts of printed files and of choice requests are therefore those of a single
// case.
class tst_card_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void paymentCardsOfADistrict();
    void paymentCardOfOneCustomer_data();
    void paymentCardOfOneCustomer();
    void readingCard();
    void draggedFieldPrintsWhereItStands();
    void cardsOfASharedNumber();

private:
    FormWindow* open(const QString& name);
};

void tst_card_windows::init()
{
    // Clock and office both stand in January 2024, which makes 202312 the previous December that
    // readingCard() stores.
    startCase(QDateTime(QDate(2024, 1, 3), QTime(9, 0)), {.printer = true});
    office("202401");
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "一号线"});
    // This district gets no line number. The card of its customer therefore shows the station
    // alone, which readingCard() checks in Label4.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01002", "二台区"});
}

void tst_card_windows::cleanup()
{
    endCase();
}

FormWindow* tst_card_windows::open(const QString& name) { return openAsAdmin(name, *m_prompt); }

void tst_card_windows::paymentCardsOfADistrict()
{
    // Twenty-five customers at ten to a sheet give sheets of 10, 10 and 5. The last one has no
    // reading day, to show what the card prints then.
    for (int i = 1; i <= 25; ++i)
        insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址", "抄表日期"},
                  {QString("01001%1").arg(i, 4, 10, QChar('0')), QString("户%1").arg(i), QString("街%1号").arg(i),
                   i == 25 ? QString() : QString("15")});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010020001", "别台区"});
    FormWindow* w = open("frmyhkp");
    // The window opens with the first district already chosen, so the test prints without touching
    // the list.
    QCOMPARE(child<QComboBox>(w, "DataCombo1")->currentText(), QStringLiteral("一台区"));
    click(w, "Command1");
    QCOMPARE(child<QLabel>(w, "Label9")->text(), QStringLiteral("用户数  25  户"));
    QCOMPARE(child<QLabel>(w, "Label10")->text(), QStringLiteral("共  3  页"));
    QCOMPARE(m_printer->files.size(), 1);
    const QStringList p = pages(m_printer->files[0]);
    QCOMPARE(p.size(), 3);
    // The heading counts ten on the last sheet too: empty slots still print their fixed text. Only
    // the 户号 label, counted next, tells the five filled cards from the empty ones.
    for (const QString& page : p) QCOMPARE(page.count(QStringLiteral("Pellarin供电营业所")), 10);
    QCOMPARE(p[2].count(QStringLiteral("户号：")), 5);
    // The card shows the short number, the last seven digits: 010010001 prints as 0010001.
    QVERIFY(p[0].contains(QStringLiteral("户号：0010001户名：户1地址：街1号抄表日期：每月15日缴费日期：当月20号以前")));
    QVERIFY(p[2].contains(QStringLiteral("户名：户25地址：街25号抄表日期：每月日")));
    QVERIFY(!p.join("").contains(QStringLiteral("别台区")));
    // The sheet on screen keeps the last card printed in each slot.
    QCOMPARE(child<QLabel>(w, "lkp_4")->text(), QStringLiteral("户21"));
    // The third sheet overwrote the first five slots with customers 21 to 25. The sixth still
    // holds 户16 from the second sheet, although the printed page leaves that slot unfilled.
    QCOMPARE(child<QLabel>(w, "lkp_54")->text(), QStringLiteral("户16"));
}

void tst_card_windows::paymentCardOfOneCustomer_data()
{
    QTest::addColumn<QString>("shortNumber");
    // One number serves for customers, pages and files alike, which holds only because a case
    // prints one card or none.
    QTest::addColumn<int>("cards");
    QTest::newRow("a customer") << "0010007" << 1;
    QTest::newRow("the whole number") << "010010007" << 1;
    QTest::newRow("nobody") << "0019999" << 0;
    // The quotes must reach the query as part of the value. No customer has such a number, so
    // nothing is printed.
    QTest::newRow("statement text") << "' or '1'='1" << 0;
}

void tst_card_windows::paymentCardOfOneCustomer()
{
    QFETCH(QString, shortNumber);
    QFETCH(int, cards);
    // Twelve customers are more than one sheet holds, so a print that ignored the typed number
    // would show in both the customer and the page count.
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

void tst_card_windows::readingCard()
{
    // Two customers of one name give the search by name something to step through. Only the first
    // gets meters: a meter's number is its customer's number and two more digits.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址"}, {"010010001", "赵六", "东街1号"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址"}, {"010010002", "赵六", "西街2号"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010020001", "钱七"});
    const QStringList cols{"电表编号", "电表类型", "生产厂家", "电表铭牌号", "出厂编号", "电表初值", "CT变比", "倍率", "装表日期"};
    // The type codes 06, 05 and 03 have to appear on the card as 电子式, 单相 and 三相.
    insertRow("yh_jbxx_db", cols, {"01001000101", "06", "甲厂", "5(20)A", "A1", "12.5", "50/5", 10, "2020-05-01"});
    insertRow("yh_jbxx_db", cols, {"01001000102", "05", "乙厂", "10(40)A", "A2", 3, "", 1, "2021-06-01"});
    insertRow("yh_jbxx_db", cols, {"01001000103", "03", "丙厂", "1.5(6)A", "A3", 0, "", 1, "2022-07-01"});
    // The previous December in that year's history table, and a November row.
    const QString table = History::tableForWriting(m_db->db(), History::Kind::Readings, Period(2023, 12));
    // Both months lie in the same year's table, so the card has to pick by period: 4567.8 is
    // December's reading, and 4000 would mean it took November's.
    for (const auto& [period, reading] : {std::pair{"202312", "4567.8"}, std::pair{"202311", "4000"}})
        Sql::exec("insert into " + table + " (电表编号, 峰平谷, 营业期, 本期抄见, 倍率, 电价号) values (?, ?, ?, ?, ?, ?)",
                  {"01001000101", "", period, Decimal::parse(QString(reading))->toVariant(), Decimal(10).toVariant(), "201"});

    FormWindow* w = open("frmcskp");
    // Reads the label afresh at each call, so the same helper serves after every step.
    auto field = [&](int i) { return child<QLabel>(w, QString("fp11_%1").arg(i))->text(); };
    auto enabled = [&](const char* b) { return child<QPushButton>(w, b)->isEnabled(); };
    QVERIFY(child<QRadioButton>(w, "Option3")->isChecked());
    typeInto(w, "Text2", "赵六");
    // Return in the search box has to do what the search button does.
    QTest::keyClick(child<QLineEdit>(w, "Text2"), Qt::Key_Return);
    QCOMPARE(field(0), QStringLiteral("010010001"));
    QCOMPARE(field(13), QStringLiteral("东街1号"));
    QCOMPARE(field(12), QStringLiteral("2024"));
    QCOMPARE(child<QLabel>(w, "Label4")->text(), QStringLiteral("一号线       城关站"));
    QCOMPARE((QStringList{field(2), field(3), field(4), field(5), field(6), field(7), field(8), field(9)}),
             (QStringList{"2020-05-01", "甲厂", "电子式", "5(20)A", "A1", "12.5", "50/5", "10"}));
    QCOMPARE((QStringList{field(14), field(15), field(16)}), (QStringList{"4567.8", "10", "201"}));
    // Both buttons are enabled although the first meter is showing: a button goes grey only after
    // a step has gone past the end.
    QVERIFY(enabled("Command5") && enabled("Command6"));

    click(w, "Command5"); // before the first meter: the card stays
    QVERIFY(!enabled("Command5"));
    QCOMPARE(field(6), QStringLiteral("A1"));
    // The step back had moved to a place before the first meter, so this step only returns to A1.
    // The next one reaches A2.
    click(w, "Command6");
    QCOMPARE(field(6), QStringLiteral("A1"));
    QVERIFY(enabled("Command5") && enabled("Command6"));
    click(w, "Command6");
    QCOMPARE(field(4), QStringLiteral("单相"));
    // The first meter's December reading must be cleared when the card moves on, or 4567.8 would
    // stand under the wrong meter.
    QCOMPARE(field(14), QString()); // no December row for this meter
    click(w, "Command6");
    QCOMPARE(field(4), QStringLiteral("三相"));
    // Past the third meter the card keeps A3, and the button for further steps goes grey.
    click(w, "Command6");
    QVERIFY(!enabled("Command6"));
    QCOMPARE(field(6), QStringLiteral("A3"));

    click(w, "Command7"); // the second 赵六: no meters
    QCOMPARE(field(13), QStringLiteral("西街2号"));
    QCOMPARE(field(2), QString());
    QVERIFY(!enabled("Command5") && !enabled("Command6"));
    click(w, "Command7"); // past the last: nothing changes
    QCOMPARE(field(0), QStringLiteral("010010002"));
    // Customers step like meters: the place past the last counts, so the first step back shows
    // 010010002 again and the second reaches 010010001.
    click(w, "Command3");
    QCOMPARE(field(0), QStringLiteral("010010002"));
    click(w, "Command3");
    QCOMPARE(field(0), QStringLiteral("010010001"));

    // By short number and by district; a name nobody has.
    child<QRadioButton>(w, "Option2")->click();
    typeInto(w, "Text1", "0020001");
    click(w, "Command1");
    QCOMPARE(field(1), QStringLiteral("钱七"));
    // The blanks before the station are where the line's name would stand.
    QCOMPARE(child<QLabel>(w, "Label4")->text(), QStringLiteral("       城关站"));
    child<QComboBox>(w, "DataCombo1")->setCurrentIndex(0);
    child<QRadioButton>(w, "Option1")->click();
    click(w, "Command1");
    QCOMPARE(field(0), QStringLiteral("010010001"));
    child<QRadioButton>(w, "Option3")->click();
    typeInto(w, "Text2", "' or '1'='1");
    click(w, "Command1");
    QCOMPARE(m_prompt->lastText(), QStringLiteral("用户不存在,请重新查找!"));
}

void tst_card_windows::draggedFieldPrintsWhereItStands()
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址"}, {"010010001", "赵六", "东街1号"});
    FormWindow* w = open("frmcskp");
    typeInto(w, "Text2", "赵六");
    click(w, "Command1");
    click(w, "Command2");
    QCOMPARE(m_printer->files.size(), 1);
    const double before = leftOf(m_printer->files[0], "010010001");
    // The design place is 1680 / 15 = 112 pixels from the left, and it has to print at 29.63 mm.
    QVERIFY(qAbs(before - 29.63) < 0.5);

    // Drag the number 10 mm to the right on the card.
    auto* label = child<QLabel>(w, "fp11_0");
    const QPoint grab(3, 3);
    // 10 × 56.69 / 15 is 37.79, rounded to 38 pixels, or 10.05 mm on paper. The tolerance of 0.3
    // mm below covers that rounding.
    const int tenMm = qRound(10 * 56.69 / 15);
    QTest::mousePress(label, Qt::LeftButton, {}, grab);
    // The release point counts from the label's own corner, so the grab point is added to the
    // distance. A drop that put the corner under the mouse would move the label 41 pixels, about
    // 10.85 mm, and fail the check below.
    QTest::mouseRelease(label, Qt::LeftButton, {}, grab + QPoint(tenMm, 0));
    // Dropped outside the card: it stays.
    auto* name = child<QLabel>(w, "fp11_1");
    const QPoint nameAt = name->pos();
    QTest::mousePress(name, Qt::LeftButton, {}, grab);
    QTest::mouseRelease(name, Qt::LeftButton, {}, QPoint(-2000, 0));
    QCOMPARE(name->pos(), nameAt);

    click(w, "Command2");
    QCOMPARE(m_printer->files.size(), 2);
    QVERIFY2(qAbs(leftOf(m_printer->files[1], "010010001") - before - 10) < 0.3,
             qPrintable(QString::number(leftOf(m_printer->files[1], "010010001") - before)));
    // The name, whose drag was turned down, has to print exactly where it did before.
    QVERIFY(qAbs(leftOf(m_printer->files[1], "赵六") - leftOf(m_printer->files[0], "赵六")) < 0.01);

    // Opened again, the field is back at its design place.
    closeAllWindows();
    w = open("frmcskp");
    QCOMPARE(child<QLabel>(w, "fp11_0")->pos(), QPoint(1680 / 15, 840 / 15));
}

// The generated main needs only the class declaration, so a test function may still be defined
// below it.
QTEST_MAIN(tst_card_windows)
#include "tst_card_windows.moc"

// A short number two business offices share: each card window lets the
// operator choose one customer and shows or prints that one alone; the
// whole number needs no choice.
void tst_card_windows::cardsOfASharedNumber()
{
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南关站"});
    // Both numbers end in 0010007 and differ only in the first two digits, the station's.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址"}, {"010010007", "城甲", "东街7号"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "联系地址"}, {"020010007", "南乙", "南街7号"});

    FormWindow* w = open("frmyhkp");
    child<QRadioButton>(w, "Option2")->click();
    typeInto(w, "Text1", "0010007");
    // The answer has to be set before the click that opens the list. Rows count from 0, so 1 picks
    // 南乙.
    m_prompt->answerChoice(1);
    click(w, "Command1");
    QCOMPARE(m_prompt->choiceRequests.size(), 1);
    QCOMPARE(m_prompt->choiceRequests[0].rows.size(), 2);
    QCOMPARE(m_prompt->choiceRequests[0].rows[1].mid(0, 3), (QStringList{"南关站", "020010007", "南乙"}));
    QCOMPARE(child<QLabel>(w, "Label9")->text(), QStringLiteral("用户数  1  户"));
    QCOMPARE(m_printer->files.size(), 1);
    QVERIFY(pages(m_printer->files[0]).value(0).contains(QStringLiteral("户名：南乙")));
    QVERIFY(!pages(m_printer->files[0]).value(0).contains(QStringLiteral("城甲")));
    // Closing the list prints nothing.
    m_prompt->answerChoice(std::nullopt);
    // The list was asked for a second time, yet the number of printed files stays at one.
    click(w, "Command1");
    QCOMPARE(m_prompt->choiceRequests.size(), 2);
    QCOMPARE(m_printer->files.size(), 1);
    typeInto(w, "Text1", "010010007");
    click(w, "Command1");
    // Still two requests: the nine digits name one customer, so no list opens and the card prints
    // at once.
    QCOMPARE(m_prompt->choiceRequests.size(), 2);
    QCOMPARE(m_printer->files.size(), 2);
    QVERIFY(pages(m_printer->files[1]).value(0).contains(QStringLiteral("户名：城甲")));
    closeAllWindows();

    w = open("frmcskp");
    auto field = [&](int i) { return child<QLabel>(w, QString("fp11_%1").arg(i))->text(); };
    child<QRadioButton>(w, "Option2")->click();
    typeInto(w, "Text1", "0010007");
    m_prompt->answerChoice(1);
    click(w, "Command1");
    // The prompt is shared by both windows of this case, so the count goes on from the two
    // requests of the first.
    QCOMPARE(m_prompt->choiceRequests.size(), 3);
    QCOMPARE(field(0), QStringLiteral("020010007"));
    click(w, "Command7"); // the one customer chosen, no other to step to
    QCOMPARE(field(0), QStringLiteral("020010007"));
    // Blanks around the number have to be ignored, and Return has to search here as it does in the
    // name box.
    typeInto(w, "Text1", " 010010007 ");
    QTest::keyClick(child<QLineEdit>(w, "Text1"), Qt::Key_Return);
    QCOMPARE(m_prompt->choiceRequests.size(), 3);
    QCOMPARE(field(0), QStringLiteral("010010007"));
    QCOMPARE(field(13), QStringLiteral("东街7号"));
}
