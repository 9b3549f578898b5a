// 抄表器管理 against a simulated terminal on a pseudo-terminal, as the
// operator uses it: the terminal is found on COM3 (behind two silent ports
// where a case asks one), its files are listed and deleted, two districts go
// out as the exchange file and the readings collected on the rounds come
// back into yh_dbdf.
#include "Clock.h"
#include "CycleFixture.h"
#include "DbfRows.h"
#include "FormWindow.h"
#include "Session.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "ReaderLink.h"
#include "frmMain.h"
#include "terminal_sim.h"
#include "DbErrors.h"
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>

using namespace fixture;

namespace {
void plug(int com, const QString& device)
{
    qputenv(QByteArray("READERLINK_COM") + QByteArray::number(com), device.toLocal8Bit());
}
QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }
Bytes bytesOf(const QByteArray& a) { return Bytes(a.begin(), a.end()); }
}

class tst_terminal_window : public WindowTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Pauses at a tenth (how long an answer is awaited: see init).
        qputenv("READERLINK_TIMING_PERCENT", "10");
    }
    void init();
    void cleanup();
    void findListAndDelete();
    void sendTwoDistricts();
    void refusedSends_data();
    void refusedSends();
    void fetchAppliesTheReadings();
    void unpluggedTerminal();
    void fetchNeverTouchesTheProgramFolder_data();
    void fetchNeverTouchesTheProgramFolder();
    void linksInTheTerminalFolderAreRefused_data();
    void linksInTheTerminalFolderAreRefused();
    void gbkNamesBothWays();
    void damagedFileIsNotApplied();
    void readingShowsProgressAndCancels();

private:
    // How long an answer is awaited, in hundredths of the terminal's own 2 s.
    static void awaitAnswers(int percent) { qputenv("READERLINK_TIMEOUT_PERCENT", QByteArray::number(percent)); }
    FormWindow* open();
    QString text(const char* box) const { return child<QLineEdit>(m_w, box)->text(); }
    // The terminal's copy of a file, as a file of the test's own.
    QString terminalCopy(const std::string& name);
    // The rounds on the terminal: the file just sent, 01001000101 read at
    // 212.5, back on the terminal under `name` (GBK bytes).
    void readOnTheRounds(const std::string& name);
    std::unique_ptr<DeadLine> m_dead1, m_dead2;
    std::unique_ptr<TerminalSim> m_sim;
    FormWindow* m_w = nullptr;
};

void tst_terminal_window::init()
{
    startCase(QDateTime(QDate(2024, 4, 3), QTime(9, 0)));
    office("202403");
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"02004", "二台区"});
    customer("010010001", "张三丰");
    meter({.number = "01001000101", .multiplier = 30});
    row("01001000101", "", {{"倍率", 30}, {"上期抄见", 200}, {"用户名称", "张三丰"}});
    customer("010010002", "李四");
    meter({.number = "01001000201", .timeOfUse = 1});
    for (const char* s : {"平", "峰", "谷"}) row("01001000201", s, {{"用户名称", "李四"}});
    customer("020040001", "王五");
    meter({.number = "02004000101", .start = 9990});
    row("02004000101", "", {{"上期抄见", 9990}, {"用户名称", "王五"}});
    customer("030050001");
    meter({.number = "03005000101"});
    row("03005000101", "");

    // The cases that ask a silent port find the terminal behind two of them,
    // its answers awaited for the terminal's own 2 s while they are asked;
    // the others find it behind two ports that are not there, which fail at
    // once.
    const QByteArray testCase = QTest::currentTestFunction();
    const bool silentPorts = testCase == "findListAndDelete" || testCase == "unpluggedTerminal"
                             || testCase == "fetchNeverTouchesTheProgramFolder";
    m_sim = std::make_unique<TerminalSim>();
    if (silentPorts) {
        m_dead1 = std::make_unique<DeadLine>();
        m_dead2 = std::make_unique<DeadLine>();
        plug(1, QString::fromStdString(m_dead1->devicePath()));
        plug(2, QString::fromStdString(m_dead2->devicePath()));
    } else {
        plug(1, m_db->folder() + "/no-port-1");
        plug(2, m_db->folder() + "/no-port-2");
    }
    awaitAnswers(silentPorts ? 100 : 500);
    plug(3, QString::fromStdString(m_sim->devicePath()));
    plug(4, m_db->folder() + "/no-such-port");
    m_w = open();
    // The terminal found, its answers are awaited five times as long: on a
    // machine whose cores are all busy its thread may not run for more than
    // 2 s, and a transfer cut off there leaves the link at the transfer
    // speed. The cases that ask a silent port set it back.
    awaitAnswers(500);
}

void tst_terminal_window::cleanup()
{
    if (QTest::currentTestFailed() && m_sim) {
        // What the terminal heard, for the report, and the link put back at
        // the terminal's own speed: a fetch that fails leaves the library at
        // the transfer speed, and the next case's terminal starts at 38400.
        for (const auto& r : m_sim->records())
            qWarning("terminal heard '%c' at %d: understood %d, complete %d", r.letter, r.speed, int(r.understood),
                     int(r.complete));
        m_sim->setSpeed(115200);
        QLibrary lib(QCoreApplication::applicationDirPath() + "/readerlink");
        if (auto setSpeed = reinterpret_cast<int (*)(int, int)>(lib.resolve("setcommbps")))
            setSpeed(3, 38400);
    }
    endCase();
    m_w = nullptr;
    m_sim.reset();
    m_dead1.reset();
    m_dead2.reset();
}

FormWindow* tst_terminal_window::open()
{
    loginAs("admin", "g");
    m_prompt->clear();
    frmMain::instance()->openWindow("frmCBJLR");
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (!w || w->objectName() != "frmCBJLR") qWarning("frmCBJLR did not open");
    return w;
}

QString tst_terminal_window::terminalCopy(const std::string& name)
{
    const QString path = m_db->folder() + "/terminal-" + QString::fromStdString(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(qbytes(m_sim->file(name)));
    return path;
}

void tst_terminal_window::readOnTheRounds(const std::string& name)
{
    typeInto(m_w, "Text1", "'01001'");
    click(m_w, "Command12");
    const QString rounds = terminalCopy("dian.dbf");
    QVERIFY(dbf::markRead(rounds, "01001000101", "", "212.5"));
    QFile f(rounds);
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_sim->putFile(name, bytesOf(f.readAll()));
}

void tst_terminal_window::findListAndDelete()
{
    awaitAnswers(100); // COM1, a silent port, is asked below
    QCOMPARE(text("Text4"), QStringLiteral("抄表器在串口三"));
    QCOMPARE(text("Text6"), QStringLiteral("3"));
    m_sim->putFile("dian.dbf", {1, 2, 3});
    m_sim->putFile("old.dbf", {4});
    auto* list = child<QListWidget>(m_w, "List1");
    for (int twice = 0; twice < 2; ++twice) {
        click(m_w, "Command13");
        QCOMPARE(list->count(), 2);
    }
    QCOMPARE(list->item(0)->text(), QStringLiteral("dian.dbf"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("old.dbf"));
    QVERIFY(!QFile::exists(Paths::inProgramFolder("filetmp.tmp")));
    list->setCurrentRow(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(text("Text5"), QStringLiteral("old.dbf"));
    click(m_w, "Command10");
    QCOMPARE(text("Text4"), QStringLiteral("文件已删除！"));
    QVERIFY(!m_sim->hasFile("old.dbf"));
    QVERIFY(m_sim->hasFile("dian.dbf"));
    QCOMPARE(list->count(), 1);

    // The operator's own port number: COM1 has no terminal.
    typeInto(m_w, "Text6", "1");
    click(m_w, "Command13");
    QCOMPARE(text("Text4"), QStringLiteral("抄表器没有连接或没有开机！"));
    typeInto(m_w, "Text6", "5");
    click(m_w, "Command10");
    QCOMPARE(text("Text4"), QStringLiteral("串口不正确"));
    QVERIFY(m_sim->hasFile("dian.dbf"));
}

void tst_terminal_window::sendTwoDistricts()
{
    typeInto(m_w, "Text1", "'01001','02004'");
    click(m_w, "Command12");
    QCOMPARE(text("Text4"), QStringLiteral("下传数据完毕！共5条"));
    QVERIFY(m_sim->hasFile("dian.dbf"));
    // The terminal holds the file just built, byte for byte.
    QFile built(Paths::inProgramFolder("dian.dbf"));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QCOMPARE(qbytes(m_sim->file("dian.dbf")), built.readAll());
    const auto rows = dbf::rows(terminalCopy("dian.dbf"));
    QCOMPARE(rows.size(), 5);
    QStringList names;
    for (const auto& r : rows) names << r[2];
    QCOMPARE(names, (QStringList{"张三丰", "李四", "李四", "李四", "王五"}));
}

void tst_terminal_window::refusedSends_data()
{
    QTest::addColumn<QString>("districts");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("status");
    QTest::newRow("empty list") << "" << "3" << "台区编号不正确";
    QTest::newRow("not a code") << "'01001',1" << "3" << "台区编号不正确";
    QTest::newRow("spliced text") << "'01001') or ('1'='1" << "3" << "台区编号不正确";
    QTest::newRow("no reading rows") << "'09009'" << "3" << "没有下传数据";
    QTest::newRow("port box 0") << "'01001'" << "0" << "串口不正确";
}

void tst_terminal_window::refusedSends()
{
    QFETCH(QString, districts);
    QFETCH(QString, port);
    QFETCH(QString, status);
    m_sim->putFile("dian.dbf", {9}); // last month's file on the terminal
    typeInto(m_w, "Text1", districts);
    typeInto(m_w, "Text6", port);
    m_sim->clearRecords();
    click(m_w, "Command12");
    QCOMPARE(text("Text4"), status);
    QVERIFY(m_sim->records('D').empty() && m_sim->records('U').empty());
    for (const auto& r : m_sim->records()) QVERIFY2(r.letter != 'W', "something was sent");
    QCOMPARE(qbytes(m_sim->file("dian.dbf")), QByteArray(1, 9));
    m_prompt->clear();
}

void tst_terminal_window::fetchAppliesTheReadings()
{
    typeInto(m_w, "Text1", "'01001','02004'");
    click(m_w, "Command12");
    // The rounds: three meters read, one of them rolled over.
    const QString rounds = terminalCopy("dian.dbf");
    QVERIFY(dbf::markRead(rounds, "01001000101", "", "212.5")); // 30 × 12.5 = 375
    QVERIFY(dbf::markRead(rounds, "01001000201", "峰", "25"));
    QVERIFY(dbf::markRead(rounds, "02004000101", "", "10"));
    QVERIFY(dbf::markRead(rounds, "01001000201", "谷", "-5")); // refused, never taken for a roll-over
    QFile f(rounds);
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_sim->putFile("dian.dbf", bytesOf(f.readAll()));
    // Meanwhile another workstation corrects a previous reading: that row
    // is no longer the row the file was made for.
    OtherWorkstation other;
    Sql::exec(other.db(), "update yh_dbdf set 上期抄见 = ? where 电表编号 = ? and 峰平谷 = ?",
              {Decimal(11).toVariant(), "01001000201", "峰"});

    m_prompt->answer(Prompt::Answer::Ok); // 02004000101 rolled over
    click(m_w, "Command11");
    QCOMPARE(text("Text4"), QStringLiteral("文件上传完毕！"));
    m_prompt->verify();
    QVERIFY(m_prompt->lastText().contains("01001000201 峰"));
    QVERIFY(m_prompt->lastText().contains("读数不正确，没有写入：\n01001000201 谷：读数 -5 为负数"));
    QVERIFY(m_prompt->lastText().contains("写入2条"));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"212.5"));
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"01001000101"}), Decimal(375));
    QCOMPARE(stored("select 用电量 from yh_dbdf where 电表编号 = ?", {"02004000101"}), Decimal(20));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 = 1"), 2);
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ? and 峰平谷 = ?", {"01001000201", "峰"}), Decimal());
}

void tst_terminal_window::unpluggedTerminal()
{
    typeInto(m_w, "Text1", "'01001'");
    click(m_w, "Command12");
    // A fetched file of an earlier fetch is never applied in place of a
    // failed one.
    const QString rounds = terminalCopy("dian.dbf");
    QVERIFY(dbf::markRead(rounds, "01001000101", "", "212.5"));
    const QString fetched = ReaderLink::exchangeFolder() + "/dian.dbf";
    QFile::remove(fetched);
    QVERIFY(QFile::copy(rounds, fetched));

    plug(3, m_db->folder() + "/unplugged");
    awaitAnswers(100); // the silent ports are asked again below
    click(m_w, "Command11");
    QCOMPARE(text("Text4"), QStringLiteral("抄表器没有连接或没有开机！"));
    click(m_w, "Command12");
    QCOMPARE(text("Text4"), QStringLiteral("抄表器没有连接或没有开机！"));
    click(m_w, "Command9");
    QCOMPARE(text("Text4"), QStringLiteral("检测不到抄表器"));
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 <> 0"), 0);
    // The earlier copy stays as it was.
    QFile kept(fetched), made(rounds);
    QVERIFY(kept.open(QIODevice::ReadOnly) && made.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), made.readAll());
}

void tst_terminal_window::fetchNeverTouchesTheProgramFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("status");
    const QString none = QStringLiteral("抄表器没有连接或没有开机！");
    QTest::newRow("database, no terminal") << "VREX.db" << "1" << none;
    QTest::newRow("settings, no terminal") << "system.ini" << "1" << none;
    QTest::newRow("program, no terminal") << "Brellin" << "1" << none;
    QTest::newRow("library, no terminal") << "libreaderlink.so" << "1" << none;
    QTest::newRow("parent folder") << "../x" << "3" << "文件名不正确";
    QTest::newRow("dot dot") << ".." << "3" << "文件名不正确";
    // The terminal really has a file of that name: it lands in the
    // terminal's folder, never on the program's own file.
    QTest::newRow("settings, fetched") << "system.ini" << "3" << "文件无法读入";
    QTest::newRow("database, fetched") << "VREX.db" << "3" << "文件无法读入";
}

void tst_terminal_window::fetchNeverTouchesTheProgramFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(QString, status);
    if (port == "1") awaitAnswers(100); // COM1, a silent port, is asked
    m_sim->putFile("system.ini", {'x'});
    m_sim->putFile("vrex.db", {'y'});
    const QString folder = Paths::programFolder();
    QHash<QString, QByteArray> before;
    const QStringList own{"VREX.db", "system.ini", "Brellin", "libreaderlink.so", "x"};
    for (const QString& f : own) {
        QFile file(folder + "/" + f);
        if (!file.exists()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("own " + f.toUtf8());
            file.close();
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        before.insert(f, file.readAll());
    }
    QFile outside(QFileInfo(folder).absolutePath() + "/x");
    const bool outsideExisted = outside.exists();

    typeInto(m_w, "Text5", name);
    typeInto(m_w, "Text6", port);
    click(m_w, "Command11");
    QCOMPARE(text("Text4"), status);
    m_prompt->clear();
    for (const QString& f : own) {
        QFile file(folder + "/" + f);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(f));
        QCOMPARE(file.readAll(), before.value(f));
    }
    QCOMPARE(outside.exists(), outsideExisted);
    // The program still runs on its database.
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 <> 0"), 0);
    // The delete takes plain names only, too.
    if (status == "文件名不正确") {
        m_sim->clearRecords();
        click(m_w, "Command10");
        QCOMPARE(text("Text4"), status);
        QVERIFY(m_sim->records().empty());
        m_prompt->clear();
    }
}

// The terminal's folder is used only as a real folder without links: a link
// there (the incoming folder pointing at the program folder, the folder
// itself elsewhere, a working file pointing at a file of the program's) is
// refused before anything is asked of the terminal or removed.
void tst_terminal_window::linksInTheTerminalFolderAreRefused_data()
{
    QTest::addColumn<QString>("link");   // in the terminal folder, or the folder itself
    QTest::addColumn<QString>("target"); // in the program folder
    QTest::newRow("incoming is the program folder") << "incoming" << ".";
    QTest::newRow("the folder is elsewhere") << "" << "elsewhere";
    QTest::newRow("the listing is the program's file") << "filetmp.tmp" << "own.txt";
}

void tst_terminal_window::linksInTheTerminalFolderAreRefused()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    const QString program = Paths::programFolder();
    const QString terminal = ReaderLink::exchangeFolder();
    QFile own(program + "/own.txt");
    QVERIFY(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
    own.write("the program's own");
    own.close();
    QVERIFY(QDir(program).mkpath("elsewhere"));
    QVERIFY(QDir(terminal).removeRecursively());
    if (!link.isEmpty()) QVERIFY(QDir().mkdir(terminal));
    const QString linkPath = link.isEmpty() ? terminal : terminal + "/" + link;
    QVERIFY(QFile::link(QDir(program).absoluteFilePath(target), linkPath));
    m_sim->putFile("own.txt", {'x'});
    m_sim->clearRecords();
    const QString refused = ReaderLink::failureText(ReaderLink::kLinkInFolder);

    // A fetch of own.txt with no terminal on the port, as the operator may try.
    typeInto(m_w, "Text5", "own.txt");
    typeInto(m_w, "Text6", "1");
    click(m_w, "Command11");
    QCOMPARE(text("Text4"), refused);
    typeInto(m_w, "Text6", "3");
    for (const char* command : {"Command11", "Command13", "Command10", "Command12"}) {
        click(m_w, command);
        QCOMPARE(text("Text4"), refused);
    }
    m_prompt->clear();
    QVERIFY(m_sim->records().empty()); // the terminal was never asked
    QVERIFY(m_sim->hasFile("own.txt"));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("the program's own"));
    QVERIFY(QFileInfo(linkPath).isSymLink());
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 <> 0"), 0);
}

// Names travel in the terminal's code page both ways: a name listed is the
// name fetched and deleted, and a name GBK cannot hold is refused.
void tst_terminal_window::gbkNamesBothWays()
{
    QStringEncoder gbk("GBK");
    const std::string reading = QByteArray(gbk.encode(QStringLiteral("读数.dbf"))).toStdString();
    const std::string other = QByteArray(gbk.encode(QStringLiteral("乗.dbf"))).toStdString(); // 0x81 0x5C
    readOnTheRounds(reading);
    if (QTest::currentTestFailed()) return;
    m_sim->putFile(other, {1});

    click(m_w, "Command13");
    auto* list = child<QListWidget>(m_w, "List1");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("dian.dbf"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("乗.dbf"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("读数.dbf"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(text("Text5"), QStringLiteral("读数.dbf"));
    click(m_w, "Command11");
    QCOMPARE(text("Text4"), QStringLiteral("文件上传完毕！"));
    QVERIFY(QFile::exists(ReaderLink::exchangeFolder() + QStringLiteral("/读数.dbf")));
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"212.5"));
    click(m_w, "Command10");
    QCOMPARE(text("Text4"), QStringLiteral("文件已删除！"));
    QVERIFY(!m_sim->hasFile(reading));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(text("Text5"), QStringLiteral("乗.dbf"));
    click(m_w, "Command10");
    QCOMPARE(text("Text4"), QStringLiteral("文件已删除！"));
    QVERIFY(!m_sim->hasFile(other));

    // Hangul is not in GBK: refused before the terminal is asked.
    m_sim->clearRecords();
    m_prompt->clear();
    typeInto(m_w, "Text5", QStringLiteral("한.dbf"));
    for (const char* command : {"Command11", "Command10"}) {
        click(m_w, command);
        QCOMPARE(text("Text4"), QStringLiteral("文件名不正确"));
        QVERIFY2(m_prompt->lastText().contains("抄表器不能表示的字符"), qPrintable(m_prompt->lastText()));
    }
    QVERIFY(m_sim->records().empty());
}

// A fetched file whose header claims 2^31 - 1 records is refused as damaged
// at once; nothing is written.
void tst_terminal_window::damagedFileIsNotApplied()
{
    readOnTheRounds("dian.dbf");
    if (QTest::currentTestFailed()) return;
    const QString forged = terminalCopy("dian.dbf");
    QVERIFY(dbf::patchHeader(forged, 4, 0x7FFFFFFF));
    QFile f(forged);
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_sim->putFile("dian.dbf", bytesOf(f.readAll()));

    click(m_w, "Command11");
    QCOMPARE(text("Text4"), QStringLiteral("文件无法读入"));
    QVERIFY2(m_prompt->lastText().contains("已损坏：文件头记有2147483647条记录"), qPrintable(m_prompt->lastText()));
    QVERIFY(!child<QDialog>(m_w, "frmReading")->isVisible());
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 <> 0"), 0);
}

// The fetched file is read on a thread of its own while the reading box
// shows the progress, application modal, with a cancel: each step is shown
// before the read goes on, so a cancel at the first step stops it there.
void tst_terminal_window::readingShowsProgressAndCancels()
{
    readOnTheRounds("dian.dbf");
    if (QTest::currentTestFailed()) return;
    auto* box = child<QDialog>(m_w, "frmReading");
    auto* bar = child<QProgressBar>(box, "ProgressBar1");
    auto* cancel = child<QPushButton>(box, "cmdCancel");
    QVERIFY(!box->isVisible());
    QList<int> shown;
    bool cancelAtFirst = true;
    const auto watch = connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
        if (v < 0) return;
        shown << v;
        QVERIFY(box->isVisible() && box->isModal());
        if (cancelAtFirst) QTest::mouseClick(cancel, Qt::LeftButton);
    });

    click(m_w, "Command11");
    QCOMPARE(text("Text4"), QStringLiteral("已取消读入，没有写入抄见数"));
    QCOMPARE(shown, QList<int>{0});
    QVERIFY(!box->isVisible());
    QCOMPARE(count("select count(*) from yh_dbdf where 抄算标志 <> 0"), 0);

    shown.clear();
    cancelAtFirst = false;
    click(m_w, "Command11");
    disconnect(watch);
    QCOMPARE(text("Text4"), QStringLiteral("文件上传完毕！"));
    QCOMPARE(shown, (QList<int>{0, 100}));
    QVERIFY(!box->isVisible());
    QCOMPARE(stored("select 本期抄见 from yh_dbdf where 电表编号 = ?", {"01001000101"}), *Decimal::parse(u"212.5"));
}

QTEST_MAIN(tst_terminal_window)
#include "tst_terminal_window.moc"
