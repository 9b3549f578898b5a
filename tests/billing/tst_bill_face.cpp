// The bill face and the single-customer result: what the face shows of a
// bill line, which labels it hides, how the browse buttons follow the list.
#include "BillFace.h"
#include "Clock.h"
#include "Recordset.h"
#include "Session.h"
#include "TestSupport.h"
#include "InvoiceFaces.h"
#include "frmXSDF.h"
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <mutex>

namespace {
// A bill line of the current period; `over` replaces columns.
void line(const QString& meter, const QString& segment, const QVariantMap& over = {})
{
    // The figures agree with each other, so an override must keep them consistent where a test
    // relies on it: 212.5 − 100 gives the difference 112.5, and the items 56 + 0.45 give the total
    // 56.45.
    QVariantMap v{{"电表编号", meter}, {"用户名称", "李四"}, {"用户地址", "东关村"}, {"上期抄见", 100},
                  {"本期抄见", "212.5"}, {"差数", "112.5"}, {"倍率", 1}, {"合计电量", 112}, {"加减电量", 0},
                  {"项目1", "电度电费"}, {"电量1", 112}, {"单价1", "0.5"}, {"金额1", 56},
                  {"项目2", "三峡加价费"}, {"电量2", 112}, {"单价2", "0.004"}, {"金额2", "0.45"},
                  {"抄表员", "王五"}, {"营业期", "202403"}, {"峰平谷", segment}, {"抄算标志", 2},
                  {"起始日期", "2024-02-20"}, {"截止日期", "2024-03-20"}, {"合计金额", "56.45"}};
    // insert replaces a default under the same key and otherwise adds a new column, which is how a
    // test supplies 账号 or 累计欠费.
    for (auto it = over.begin(); it != over.end(); ++it) v.insert(it.key(), it.value());
    // keys() and values() of a QVariantMap both come in key order, so each value lands beside its
    // own column.
    insertRow("yh_dbfp", v.keys(), v.values());
}

// Reads the browse buttons in the fixed order first, up, down, last, so an expected list such as
// {false, false, true, true} means that only moving forward is possible.
QList<bool> enabled(QWidget* w)
{
    QList<bool> out;
    for (const char* n : {"cmdfirst", "cmdup", "cmddown", "cmdlast"}) out << child<QPushButton>(w, n)->isEnabled();
    return out;
}
}

// Each test function runs between init and cleanup, so every test, and every row of a _data table,
// starts with an empty bill table and a new scripted prompt.
class tst_bill_face : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void faceShowsTheLine();
    void browsingATimeOfUseCustomer();
    void unknownCustomerLeavesAnEmptyFace();
    void collectionFaceFormatsAndHidesZeroAmounts();
    void printPositions_data();
    void printPositions();
    void faceDrawnOnAWorkerIsTheSameToThePixel_data();
    void faceDrawnOnAWorkerIsTheSameToThePixel();
    void keptPageDrawsEachFaceAsAFreshPage_data();
    void keptPageDrawsEachFaceAsAFreshPage();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void tst_bill_face::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    // The face prints the clock's day, not the bill's: this date becomes caption 50, while the
    // bill line's own dates lie in 2024.
    Clock::set(QDateTime(QDate(2003, 10, 31), QTime(9, 0)));
    session().OperatorName = QStringLiteral("收费员甲");
    // The session's period has to match the 营业期 202403 that line() writes, since the tests look
    // for bill lines of the current period.
    session().setPeriod(Period::fromText(QStringLiteral("202403")));
}

void tst_bill_face::cleanup()
{
    m_prompt.reset();
    m_db.reset();
}

void tst_bill_face::faceShowsTheLine()
{
    line("01001000101", "", {{"累计欠费", "0.25"}, {"账号", "6222"}, {"开户行", "农行"}});
    // The number is the short form with blanks around it: without them, 0010001 is the meter
    // 01001000101 less its leading 01 and its last two digits.
    frmXSDF w(QStringLiteral(" 0010001 "));
    w.show();
    BillFace* f = w.face();
    QCOMPARE(f->caption(0), QStringLiteral("李四"));
    QCOMPARE(f->caption(1), QStringLiteral("01001000101"));
    QCOMPARE(f->caption(3), QStringLiteral("6222"));
    QCOMPARE(f->caption(4), QStringLiteral("农行"));
    QCOMPARE(f->caption(6), QStringLiteral("212.5"));
    QCOMPARE(f->caption(23), QStringLiteral("电度电费"));
    QCOMPARE(f->caption(25), QStringLiteral("0.5"));
    QCOMPARE(f->caption(31), QStringLiteral("0.45"));
    QCOMPARE(f->caption(27), QStringLiteral("电费起止日期2024-02-20至2024-03-20"));
    // The carried arrears are the counterpart of the zeros checked below: 0.25 is not zero, so
    // label 40 is both filled and visible.
    QCOMPARE(f->caption(40), QStringLiteral("0.25"));
    QVERIFY(f->shown(40));
    // The amount in capitals has to say the same sum as caption 47: 56 yuan, 4 jiao, 5 fen.
    QCOMPARE(f->caption(46), QStringLiteral("伍拾陆元肆角伍分"));
    QCOMPARE(f->caption(47), QStringLiteral("56.45"));
    QCOMPARE(f->caption(49), QStringLiteral("收费员甲"));
    QCOMPARE(f->caption(50), QStringLiteral(" 2003    10     31"));
    // Zeros are hidden: the adjustment, the carried change, the empty slots' figures.
    for (int i : {10, 37, 38, 39, 42, 45}) {
        // Hiding leaves the caption alone: the text is still 0 and only the visibility changes, so
        // both are checked.
        QCOMPARE(f->caption(i), QStringLiteral("0"));
        QVERIFY2(!f->shown(i), qPrintable(QString::number(i)));
    }
    // The reading table's rows 2 and 3 and the empty item names stay blank and shown.
    QVERIFY(f->caption(11).isEmpty() && f->shown(11));
    QVERIFY(f->caption(36).isEmpty() && f->shown(36));
    // A single line is both first and last, so there is nowhere to browse and all four buttons are
    // off.
    QCOMPARE(enabled(&w), (QList<bool>{false, false, false, false}));
}

void tst_bill_face::browsingATimeOfUseCustomer()
{
    // The three segments belong to one meter and carry different totals, so caption 47 tells which
    // line the face is on.
    line("01001000101", "平", {{"合计金额", 30}});
    line("01001000101", "峰", {{"合计金额", 20}});
    line("01001000101", "谷", {{"合计金额", 10}});
    line("01002000101", "", {{"合计金额", 99}}); // another customer
    frmXSDF w(QStringLiteral("0010001"));
    w.show();
    QCOMPARE(w.list()->recordCount(), 3);
    QCOMPARE(enabled(&w), (QList<bool>{false, false, true, true}));
    // The first total is remembered instead of written out, so the test does not depend on which
    // segment the list puts first.
    const QString first = w.face()->caption(47);
    click(&w, "cmddown");
    // The second of three lines has a neighbour on both sides, the one position where all four
    // buttons are on.
    QCOMPARE(enabled(&w), (QList<bool>{true, true, true, true}));
    QVERIFY(w.face()->caption(47) != first);
    click(&w, "cmdlast");
    QCOMPARE(enabled(&w), (QList<bool>{true, true, false, false}));
    click(&w, "cmdfirst");
    QCOMPARE(w.face()->caption(47), first);
    QCOMPARE(enabled(&w), (QList<bool>{false, false, true, true}));
    QVERIFY(m_prompt->shown.isEmpty());
    click(&w, "cmdclose");
    QVERIFY(!w.isVisible());
}

void tst_bill_face::unknownCustomerLeavesAnEmptyFace()
{
    // A line does exist in the table, so the empty face comes from the number matching nobody and
    // not from an empty table.
    line("01001000101", "");
    frmXSDF w(QStringLiteral("0099999"));
    w.show();
    for (int i = 0; i < BillFace::kLabels; ++i) QVERIFY(w.face()->caption(i).isEmpty());
    QCOMPARE(enabled(&w), (QList<bool>{false, false, false, false}));
}

void tst_bill_face::collectionFaceFormatsAndHidesZeroAmounts()
{
    // 0.4 has one decimal on purpose: the collection face has to pad it to 0.40.
    line("01001000101", "", {{"本月欠费", "0.4"}});
    Recordset list;
    typeBillFields(list);
    list.setQuery(QStringLiteral("select * from yh_dbfp"));
    list.requery();
    BillFace face(BillFace::Variant::Collection);
    // No window is involved here: the browse buttons are made on the face itself and the print
    // button is added by hand, because FillBillFace switches that one as well.
    BillNavButtons nav = makeBillNavButtons(&face);
    QPushButton print;
    nav.print = &print;
    FillBillFace(face, list, nav);
    QCOMPARE(face.caption(26), QStringLiteral("56.00"));
    QCOMPARE(face.caption(45), QStringLiteral("0.40"));
    QCOMPARE(face.caption(27), QStringLiteral("起止:2024-02-20至2024-03-20"));
    // A formatted zero still counts as zero: the caption reads 0.00 where the other face reads 0,
    // and the label is hidden all the same.
    QCOMPARE(face.caption(40), QStringLiteral("0.00"));
    QVERIFY(!face.shown(40));
    QVERIFY(!face.shown(39)); // an empty slot's amount
    QVERIFY(print.isEnabled());
    // What is printed is what the face shows.
    const QStringList texts = face.printTexts();
    // The list has one entry for each label, and its index is the label's number. A hidden label
    // therefore gives an empty text rather than a shorter list, which would shift every later
    // position.
    QCOMPARE(texts.size(), BillFace::kLabels);
    QCOMPARE(texts[26], QStringLiteral("56.00"));
    QVERIFY(texts[40].isEmpty());
    QVERIFY(texts[10].isEmpty());

    // The condition is never true, so the same face is filled again from an empty list. The texts
    // of the earlier bill must go and printing must be switched off.
    list.setQuery(QStringLiteral("select * from yh_dbfp where 1 = 2"));
    list.requery();
    FillBillFace(face, list, nav);
    QVERIFY(!print.isEnabled());
    QVERIFY(face.printTexts().join(QString()).isEmpty());
}

void tst_bill_face::printPositions_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("label");
    QTest::addColumn<QPointF>("at");
    // The layouts travel through the test table as plain int, so the enum needs no metatype
    // declaration; printPositions casts them back.
    const int cur = int(InvoiceLayout::CurrentPeriod), arr = int(InvoiceLayout::Arrears),
              rep = int(InvoiceLayout::Reprint);
    QTest::newRow("name") << cur << 0 << QPointF(6.35, 18.84);
    QTest::newRow("difference") << cur << 7 << QPointF(46.57, 34.45);
    QTest::newRow("slot 4 amount") << cur << 44 << QPointF(66.15, 80.49);
    QTest::newRow("date") << cur << 50 << QPointF(97.37, 91.34);
    QTest::newRow("arrears item name") << arr << 23 << QPointF(3.00, 56.41);
    QTest::newRow("arrears previous reading") << arr << 5 << QPointF(5.12, 34.45);
    QTest::newRow("arrears capitals") << arr << 46 << QPointF(30.52, 85.52);
    QTest::newRow("reprint address") << rep << 2 << QPointF(9.35, 23.60);
    QTest::newRow("reprint capitals") << rep << 46 << QPointF(32.63, 85.52);
}

void tst_bill_face::printPositions()
{
    QFETCH(int, layout);
    QFETCH(int, label);
    QFETCH(QPointF, at);
    // value() gives the point (0, 0) for a label the layout lacks, which equals none of the
    // expected rows, so a missing label fails the test too.
    QCOMPARE(invoicePrintPositions(InvoiceLayout(layout)).value(label), at);
}

void tst_bill_face::faceDrawnOnAWorkerIsTheSameToThePixel_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("current period") << int(InvoiceLayout::CurrentPeriod);
    QTest::newRow("arrears") << int(InvoiceLayout::Arrears);
    QTest::newRow("reprint") << int(InvoiceLayout::Reprint);
}

// A print run's faces are drawn on worker threads, one image and painter
// each: a face drawn there is the face drawn on the window's thread, pixel
// for pixel, from the same print texts (which need no window either).
void tst_bill_face::faceDrawnOnAWorkerIsTheSameToThePixel()
{
    QFETCH(int, layout);
    line("01001000101", "", {{"本月欠费", "0.4"}});
    Recordset list;
    typeBillFields(list);
    list.setQuery(QStringLiteral("select * from yh_dbfp"));
    list.requery();
    BillFace face(BillFace::Variant::Collection);
    BillNavButtons nav = makeBillNavButtons(&face);
    FillBillFace(face, list, nav);
    const QStringList texts = face.printTexts();
    // The same texts must come out without any widget, straight from the list, the cashier's name
    // and the date; the worker threads below depend on that.
    QCOMPARE(BillFace::printTextsOf(billFaceCaptions(list, BillFace::Variant::Collection, session().OperatorName,
                                                     Clock::today()),
                                    BillFace::Variant::Collection),
             texts);

    // The reference image is drawn on this thread. Its ink is counted first, because two blank
    // pages would also compare equal.
    QImage here = invoicePage();
    drawInvoiceFace(here, texts, InvoiceLayout(layout));
    int ink = 0;
    for (int y = 0; y < here.height(); ++y)
        for (int x = 0; x < here.width(); ++x)
            if (here.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    QVERIFY(ink > 500); // the texts are drawn

    QStringList other = texts;
    // Only the name differs, so this face must not equal the reference; it shows that a result is
    // stored under its own face's number.
    other[0] = QStringLiteral("王二");
    QList<QImage> drawn(5);
    bool elsewhere = true;
    std::mutex m;
    {
        // The callback runs on the worker threads, so the mutex guards both the list and the flag.
        // n counts faces over all add calls: 0 and 1 from the first, 2 and 3 from the second, 4
        // from the third.
        FaceDrawer drawer(InvoiceLayout(layout), 2, [&](qint64 n, const QImage& page) {
            std::lock_guard lock(m);
            // copy() makes an image with its own pixels, independent of the page the worker goes
            // on drawing on.
            drawn[n] = page.copy();
            elsewhere = elsewhere && QThread::currentThread() != qApp->thread();
        });
        drawer.add({texts, other});
        drawer.add({texts, texts});
        // The captions made on the worker, from the recorded line.
        const BillLine line = billLineOf(list);
        // The name and the date are read here and captured by value, so the worker touches neither
        // the session nor the clock.
        const QString cashier = session().OperatorName;
        const QDate today = Clock::today();
        drawer.add(QList<FaceDrawer::Texts>{[line, cashier, today] {
            return BillFace::printTextsOf(billFaceCaptions(line, BillFace::Variant::Collection, cashier, today),
                                          BillFace::Variant::Collection);
        }});
        // The results are read only after finish; before it the workers may still be writing into
        // the list.
        drawer.finish();
        QCOMPARE(drawer.drawn(), 5);
    }
    QVERIFY(elsewhere);
    QCOMPARE(drawn[0], here);
    QCOMPARE(drawn[2], here);
    QCOMPARE(drawn[3], here);
    QCOMPARE(drawn[4], here);
    QVERIFY(drawn[1] != here);
}

void tst_bill_face::keptPageDrawsEachFaceAsAFreshPage_data() { faceDrawnOnAWorkerIsTheSameToThePixel_data(); }

// A worker keeps its page from face to face and redraws only the texts that
// changed: after every face of a series the page is the face drawn alone on
// a fresh page, whether the texts grow, shrink, vanish or come back.
void tst_bill_face::keptPageDrawsEachFaceAsAFreshPage()
{
    QFETCH(int, layout);
    // Builds a bill line in memory, without a database. Each item takes the whole total as its
    // amount and its price is 0.50, 0.51 and so on, so the number of filled slots alone decides
    // how many texts a face has.
    const auto bill = [](const QString& name, const QString& meter, const char* previous, const char* current,
                         const char* total, const QString& itemName, int items) {
        BillLine l;
        l.customerName = name;
        l.meter = meter;
        l.address = name + QStringLiteral("村");
        l.account = meter.left(4);
        l.previous = Decimal::fromText(QString::fromLatin1(previous));
        l.current = Decimal::fromText(QString::fromLatin1(current));
        l.difference = l.current - l.previous;
        l.multiplier = Decimal(1);
        l.energy = l.difference;
        for (int k = 0; k < items; ++k) {
            l.items[k].name = k == 0 ? itemName : QStringLiteral("三峡加价费");
            l.items[k].quantity = l.energy;
            l.items[k].price = Decimal::fromText(QStringLiteral("0.5%1").arg(k));
            l.items[k].amount = Decimal::fromText(QString::fromLatin1(total));
        }
        l.total = Decimal::fromText(QString::fromLatin1(total));
        // One less than the total makes the arrears change sign along the series: 55.45 for 56.45,
        // but −0.5 for 0.5.
        l.arrears = l.total - Decimal(1);
        l.fromDate = QStringLiteral("2024-02-20");
        l.toDate = QStringLiteral("2024-03-20");
        l.reader = QStringLiteral("王五");
        return l;
    };
    const QList<BillLine> series{
        bill("李四", "01001000101", "100", "212.5", "56.45", "电度电费", 2),
        bill("欧阳长兴", "01001000102", "99999.5", "100123.25", "12345.67", "电度电费", 5),
        bill("王二", "01001000103", "7", "8", "0.5", "照明", 1),       // every text shorter
        bill("王二", "01001000103", "7", "8", "-0.5", "照明", 1),      // one sign more
        bill("李四", "01001000101", "100", "212.5", "56.45", "电度电费", 2), // the first again
        BillLine(),                                                        // nearly blank
        bill("欧阳长兴", "01001000102", "99999.5", "100123.25", "12345.67", "电度电费", 5),
    };
    // One painter serves the whole series, so whatever a face leaves behind on its page would show
    // up in the comparison with the next one.
    FacePainter kept{InvoiceLayout(layout)};
    QImage fresh = invoicePage();
    const QDate today(2003, 10, 31);
    for (int n = 0; n < series.size(); ++n) {
        const QStringList texts = BillFace::printTextsOf(
            billFaceCaptions(series[n], BillFace::Variant::Collection, QStringLiteral("收费员甲"), today),
            BillFace::Variant::Collection);
        drawInvoiceFace(fresh, texts, InvoiceLayout(layout));
        QVERIFY2(kept.draw(texts) == fresh, qPrintable(QStringLiteral("face %1").arg(n)));
    }
    // Texts of no bill: blank, the figures' characters among others, one over another.
    QStringList odd(BillFace::kLabels);
    odd[5] = QStringLiteral("1.5a");
    odd[6] = QStringLiteral("  -0. 9");
    odd[47] = QStringLiteral("１２３");
    drawInvoiceFace(fresh, odd, InvoiceLayout(layout));
    QVERIFY(kept.draw(odd) == fresh);
    // An empty list is shorter than the number of labels; it has to wipe everything the odd texts
    // left on the kept page.
    drawInvoiceFace(fresh, {}, InvoiceLayout(layout));
    QVERIFY(kept.draw({}) == fresh);
}

// The tests create widgets, so they need the main function that sets up a full QApplication.
QTEST_MAIN(tst_bill_face)
#include "tst_bill_face.moc"
