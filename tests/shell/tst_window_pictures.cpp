// Pictures of every window of the menus, for a person to look at: the main
// window as the program opens it on a screen of 1024×768 and of 800×600
// (a desktop panel of 30 pixels, the usual frame), with the program's look
// over an office with rows of a realistic size, each window as it opens and
// maximised. The pictures go to the folder named by BRELLIN_SHOTS, one
// folder per screen; without it the test is skipped.
#include "Clock.h"
#include "FormWindow.h"
#include "Looks.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

// Setup runs once in initTestCase(), everyWindow() then prepares the data, the login and the two
// screen sizes, and picturesOfEveryWindow() walks the window registry once per size. The pictures
// are not compared with anything.
class tst_window_pictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyWindow();

private:
    void picturesOfEveryWindow(frmMain* main, ScriptedPrompt& prompt, const QString& folder);
};

void tst_window_pictures::initTestCase()
{
    // A skip inside initTestCase() makes QTest skip the other test functions too, so everyWindow()
    // can count on the variable being set.
    if (qEnvironmentVariableIsEmpty("BRELLIN_SHOTS")) QSKIP("BRELLIN_SHOTS names no folder for the pictures");
    Shell::installLookAndLanguage(*qApp);
    registerProgram();
    // Sets READERLINK_COM1 to READERLINK_COM4 in the process environment, which has to happen
    // before everyWindow() logs in and opens windows.
    for (int com = 1; com <= 4; ++com)
        qputenv(QByteArray("READERLINK_COM") + QByteArray::number(com), QByteArray("/nonexistent/tty"));
}

namespace {

void office()
{
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期"}, {"D001", "城关镇中心供电所", "2020-01-01", "202403"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关镇东关营业站"});
    insertRow("zd_xl", {"线路编号", "线路名称", "电压等级"}, {"01", "十千伏城关东线", "10KV"});
    insertRow("zd_pq", {"片区编号", "片区名称", "抄表员"}, {"01", "东关村委会片区", "张抄表"});
    const QStringList districts{"东关村第一台区变压器", "城关一台区", "城关二台区"};
    for (int d = 0; d < districts.size(); ++d) {
        // Gives 010011, 010012 and 010013; the district's meter appends a 1, so the first one is
        // 0100111.
        const QString code = QStringLiteral("0100%1").arg(d + 1);
        insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号", "变压器类型"}, {code, districts[d], "01", "01"});
        insertRow("zd_tq_db", {"台区电表编号", "台区电表名称", "有功初值", "倍率", "电价"},
                  {code + "1", districts[d] + "总表", 123456, 80, "0.5"});
    }
    const QStringList names{"张三丰", "李四海", "王五福", "城关镇东关村委会", "赵六顺", "东关小学", "钱七"};
    for (int i = 0; i < 40; ++i) {
        // Padding to two digits keeps the numbers equally long: the first customer is 010010001
        // with meter 01001000101, the last is 010010040.
        const QString customer = QStringLiteral("0100100%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString meter = customer + "01";
        // Seven names serve forty customers, so the eighth customer has the first name again; only
        // the numbers are unique.
        const QString name = names[i % names.size()];
        insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区电表编号", "自编号", "抄表序号", "计费方式", "联系地址"},
                  {customer, name, "010011", "01", QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), "单一制",
                   "城关镇东关村三组"});
        insertRow("yh_jbxx_db", {"电表编号", "电价号", "电表状态", "电表初值", "倍率", "电表类型", "欠费"},
                  {meter, "21", "启用", 12345, 1, "01", "128.50"});
        // The figures agree with each other: 12789 less the starting reading 12345 is 444 units,
        // nothing is added or taken off, and 444 at 0.56 makes 248.64.
        insertRow("yh_dbdf", {"电表编号", "峰平谷", "用户名称", "台区电表编号", "自编号", "抄表序号", "电价号", "倍率",
                              "上期抄见", "本期抄见", "用电量", "加减电量", "合计电量", "电费合计", "营业期",
                              "审核标志", "抄算标志"},
                  {meter, "", name, "010011", "01", QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), "21", 1,
                   "12345.00", "12789.00", "444.00", "0.00", "444.00", "248.64", "202403", 0, 0});
    }
}

} // namespace

void tst_window_pictures::everyWindow()
{
    const QString folder = qEnvironmentVariable("BRELLIN_SHOTS");
    QVERIFY(QDir().mkpath(folder));
    TestDatabase db;
    ScriptedPrompt prompt;
    FakeDisplay display;
    display.size = QSize(1024, 768);
    // Stands in the same month as the office's period 202403. The clock is put back by the
    // destructor of TestDatabase.
    Clock::set(QDateTime(QDate(2024, 3, 8), QTime(9, 30)));
    office();
    frmMain* main = loginAs(QStringLiteral("管理员"), QStringLiteral("g"));
    for (const QSize screen : {QSize(1024, 768), QSize(800, 600)}) {
        const QString shots = QStringLiteral("%1/%2x%3").arg(folder).arg(screen.width()).arg(screen.height());
        QVERIFY(QDir().mkpath(shots));
        // The panel's 30 pixels come off the height first, so the window is fitted into 1024×738
        // and then 800×570. Just the size of the result is used, not its position.
        main->resize(frmMain::openingGeometry(QRect(QPoint(0, 0), screen - QSize(0, 30)), frmMain::kTypicalFrame).size());
        QApplication::processEvents();
        picturesOfEveryWindow(main, prompt, shots);
    }
}

void tst_window_pictures::picturesOfEveryWindow(frmMain* main, ScriptedPrompt& prompt, const QString& folder)
{
    main->grab().save(folder + QStringLiteral("/frmMain.png"));
    for (const QString& name : WindowRegistry::names()) {
        prompt.clear();
        main->openWindow(name);
        QApplication::processEvents();
        // The cast gives null when no child is current or the child is not a FormWindow; such a
        // name gets no picture.
        auto* form = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
        if (!form) continue;
        main->grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->frame())) {
            sub->showMaximized();
            QApplication::processEvents();
            main->grab().save(QStringLiteral("%1/%2-max.png").arg(folder, name));
            // Goes back to normal size before closing, because a QMdiArea can pass the maximised
            // state on to the next child, whose first picture would then not show it as it opens.
            sub->showNormal();
        }
        form->closeForm();
        QApplication::processEvents();
        // Taking the faults also empties the script, so these questions do not fail the test when
        // the prompt is destroyed.
        prompt.takeFaults(); // whatever a window asked was answered No
    }
}

QTEST_MAIN(tst_window_pictures)
#include "tst_window_pictures.moc"
