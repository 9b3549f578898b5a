// Every window of the menus, opened in the main window as the program opens
// it on a screen of 1024×768 and of 800×600, with the program's look:
// nothing lies outside the visible area or under another control, no
// caption is cut, grids and trees that are too narrow for their contents
// scroll sideways. Each window is also saved as a picture
// (screens/<name>-at<screen>.png next to the test).
#include "Clock.h"
#include "Form.h"
#include "FormWindow.h"
#include "Looks.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAbout.h"
#include "frmMain.h"
#include "frmlog.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QScrollArea>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

namespace {

// The folder lies beside the test program, whatever the current directory is. mkpath() also
// succeeds when the folder exists, so each picture can ask for it again.
QString pictureFolder()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir;
}

// A picture of the same name is overwritten, so tests must use names of their own. The result of
// save() is not checked: a picture that cannot be written does not fail a test.
void savePicture(QWidget* w, const QString& name)
{
    w->grab().save(pictureFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString describe(const QWidget* w)
{
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    // The three texts are passed in one arg() call, which replaces them in a single pass; a
    // caption that itself contains a %1 is then left as it is. Widgets other than labels and
    // buttons show empty quotes.
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// Widgets a scroll area moves about inside its viewport are not placed by the window.
bool insideScrolledContent(const QWidget* w, const QWidget* top)
{
    // Climbs from the widget to top and stops before looking at top itself. That matters because a
    // child window sits in the viewport of the MDI area, which is a scroll area too; climbing
    // further would exempt everything in it. The scroll area and its scroll bars are still
    // checked, as they are not inside the viewport.
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

// The width a caption needs: a label's or a check box's size hint; a push
// button's text and icon inside its margins (its hint has a floor of its own).
int neededWidth(const QWidget* w)
{
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        // Evaluated from the left, 2 * margin / 2 is one margin in all, half of it on either side:
        // a metric of 6 adds 6 pixels. The ampersand of a shortcut is measured as text, so the
        // result errs on the wide side.
        int need = b->fontMetrics().horizontalAdvance(b->text()) + 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) / 2;
        // 4 pixels are the gap between icon and text.
        if (!b->icon().isNull()) need += b->iconSize().width() + 4;
        return need;
    }
    return w->sizeHint().width();
}

// Widgets of a window that another widget covers, or that the window or
// the main window's work area cuts off, even in part: a grid of points over
// each widget, each found where a click there lands (the widget itself or
// one of its own).
QStringList coveredWidgets(QWidget* window)
{
    QStringList out;
    // childAt() is asked on the top-level window, not on the form, so that widgets of the main
    // window lying over the form, and the edge of its work area, are noticed as well.
    QWidget* top = window->window();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo() leaves out what is hidden inside the form, such as the pages behind the
        // current tab; the caller has to turn the pages to get them checked.
        if (!w->isVisibleTo(window) || w->isWindow() || insideScrolledContent(w, window)) continue;
        // The outer 2 pixels are left out, so neighbours that just touch or overlap by a border do
        // not count as covered. Widgets of 4 pixels or less in either direction are skipped.
        const QRect r = w->rect().adjusted(2, 2, -2, -2);
        if (r.isEmpty()) continue;
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 2; ++j) {
                // Five points across and three down. A widget 100 wide gives a rectangle from 2
                // with a width of 96, so the points lie at 2, 26, 50, 74 and 98, still within its
                // pixels 0 to 99.
                const QPoint p(r.left() + r.width() * i / 4, r.top() + r.height() * j / 2);
                QWidget* hit = top->childAt(w->mapTo(top, p));
                // A hit on a descendant counts as the widget itself: a group box is not covered by
                // its own buttons.
                if (hit == w || (hit && w->isAncestorOf(hit))) continue;
                out << QStringLiteral("covered: %1 at %2,%3 by %4")
                           .arg(describe(w)).arg(p.x()).arg(p.y())
                           .arg(hit ? describe(hit) : QStringLiteral("nothing (cut off)"));
                // The break leaves the inner loop, and the 5 makes the outer condition fail as
                // well.
                i = 5; // one line per widget
                break;
            }
    }
    return out;
}

// Problems of one window, as readable lines.
QStringList layoutProblems(QWidget* window)
{
    QStringList out;
    // Measures against the window's own rectangle, not the work area around it. Whether the frame
    // fits the work area is checked by the tests themselves.
    const QRect area = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // When the window is the main window, this also skips the child windows in its MDI area,
        // since they live in that area's viewport.
        if (!w->isVisibleTo(window) || w->isWindow() || insideScrolledContent(w, window)) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!area.contains(r)) out << QStringLiteral("outside the window: %1 at %2,%3 %4x%5 in %6x%7")
                                          .arg(describe(w)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                          .arg(area.width()).arg(area.height());
        auto* label = qobject_cast<QLabel*>(w);
        // A caption on one line is judged by its width. A wrapping label can grow downwards
        // instead, so its height at the present width is compared further down.
        const bool oneLine = (label && !label->wordWrap()) || qobject_cast<QAbstractButton*>(w);
        if (oneLine && neededWidth(w) > w->width())
            out << QStringLiteral("caption cut: %1 needs %2, has %3").arg(describe(w)).arg(neededWidth(w)).arg(w->width());
        if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && l->heightForWidth(l->width()) > l->height())
            out << QStringLiteral("caption cut: %1 needs height %2, has %3").arg(describe(w)).arg(l->heightForWidth(l->width())).arg(l->height());
        if (auto* table = qobject_cast<QTableView*>(w)) {
            // Titles and the texts of the first rows are shown whole.
            QAbstractItemModel* m = table->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                // A hidden column has width 0 and would be reported for its title, since even an
                // empty text is taken to need 6 pixels.
                const int width = table->columnWidth(c);
                QStringList texts{m->headerData(c, Qt::Horizontal).toString()};
                // At most 20 rows are measured, which bounds the work on long lists; a longer text
                // further down goes unnoticed.
                for (int r = 0; r < qMin(m->rowCount(), 20); ++r) texts << m->index(r, c).data().toString();
                for (const QString& t : texts)
                    if (table->fontMetrics().horizontalAdvance(t) + 6 > width)
                        out << QStringLiteral("cell cut: %1 column %2 \"%3\" in %4").arg(describe(w)).arg(c).arg(t).arg(width);
            }
            // The length is the sum of all column widths. Columns wider than the view are accepted
            // as long as the scroll bar is not switched off.
            const int needed = table->horizontalHeader()->length();
            if (needed > table->viewport()->width() && table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                out << QStringLiteral("columns overflow without a scroll bar: %1 needs %2, shows %3")
                           .arg(describe(w)).arg(needed).arg(table->viewport()->width());
        }
        if (auto* tree = qobject_cast<QTreeView*>(w)) {
            // Every node's text is shown whole in its column, or the tree scrolls to it.
            const int column = tree->header()->sectionSize(0);
            const bool scrolls = tree->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (column > tree->viewport()->width() && !scrolls)
                out << QStringLiteral("tree wider than its view without a scroll bar: %1").arg(describe(w));
            // indexBelow() follows the rows as displayed, so children of a collapsed node are not
            // measured. An empty model gives an invalid first index and the loop does not start.
            for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i)) {
                // visualRect() is relative to the scrolled view; adding the scroll position turns
                // it into a place in the column. A row at x = -10 in a tree scrolled by 30 starts
                // at 20, and an icon 16 wide moves its text to 40.
                const int textLeft = tree->visualRect(i).x() + tree->horizontalScrollBar()->value()
                    + (tree->model()->data(i, Qt::DecorationRole).isNull() ? 0 : tree->iconSize().width() + 4);
                // With the text starting at 40 and 60 pixels long, the column must be at least 104
                // wide; the last 4 are room at the right.
                const int needed = textLeft + tree->fontMetrics().horizontalAdvance(i.data().toString()) + 4;
                if (needed > column)
                    out << QStringLiteral("tree cuts \"%1\": needs %2, column %3").arg(i.data().toString()).arg(needed).arg(column);
            }
        }
    }
    return out;
}

} // namespace

// Each test starts from openMain() or one of the two functions built on it, opens windows by their
// registered names and measures them. Findings are mostly collected as lines of text and checked
// once at the end, so one run shows all problems of a window instead of the first. The pictures
// are saved before the checks, so they exist for a failing window too.
class tst_screens : public WindowTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theLookIsInstalled();
    void standardButtonsReadChinese();
    void everyWindowFitsAsTheMainWindowOpens_data();
    void everyWindowFitsAsTheMainWindowOpens();
    void theMainWindowAndItsDialogs();
    void theMainWindowFitsItsScreen_data();
    void theMainWindowFitsItsScreen();
    void dictionaryWindowsKeepTheirKeyInViewAfterAdd_data();
    void dictionaryWindowsKeepTheirKeyInViewAfterAdd();
    void typedColumnsShowWithoutScrollingAt1024x768_data();
    void typedColumnsShowWithoutScrollingAt1024x768();
    void windowsOfOneSizeKeepTheirFrame();
    void billFaceLeavesTheButtonsFree();
    void reportOpensAsLargeAsItsSheet();
    void listsOpenUsableAt800x600_data();
    void listsOpenUsableAt800x600();
    void districtTreeShowsWholeNames();

private:
    frmMain* openMain();
    frmMain* openMainAsOpenedOn(const QSize& screen);
    frmMain* openMainAt1024x768();
    FormWindow* open(frmMain* main, const QString& name);
};

void tst_screens::initTestCase()
{
    // Comes before any window is made, because the measurements depend on the installed font.
    Shell::installLookAndLanguage(*qApp);
    // Must have run before everyWindowFitsAsTheMainWindowOpens_data(), which makes its rows from
    // the registered names; QtTest calls initTestCase() ahead of the data functions.
    registerProgram();
    // The terminal window looks for its terminal when it opens: no serial
    // port of this machine is touched here.
    for (int com = 1; com <= 4; ++com)
        qputenv(QByteArray("READERLINK_COM") + QByteArray::number(com), QByteArray("/nonexistent/tty"));
}

void tst_screens::init()
{
    // March 2024 agrees with the period 202403 in the rows that openMain() and
    // openMainAt1024x768() insert.
    startCase(QDateTime(QDate(2024, 3, 8), QTime(9, 30)), {.display = true});
}

void tst_screens::cleanup()
{
    endCase();
}

// The main window at 800×600 over an office with names of a realistic length.
frmMain* tst_screens::openMain()
{
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关镇中心供电所", "202403"});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关镇东关营业站"});
    insertRow("zd_xl", {"线路编号", "线路名称", "电压等级"}, {"01", "十千伏城关东线", "10KV"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号"}, {"01001", "东关村第一台区变压器", "01"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"01", "东关村委会片区"});
    frmMain* main = loginAs(QStringLiteral("管理员"), QStringLiteral("g"));
    main->resize(800, 600);
    // Lets pending resize and layout events run; sizes read before that could be those of the old
    // layout.
    QApplication::processEvents();
    return main;
}

void tst_screens::theLookIsInstalled()
{
    const QString family = Shell::cjkFamily();
    QVERIFY2(!family.isEmpty(), "no CJK font is installed");
    // QFontInfo tells which font is really used, while QFont would just repeat the name that was
    // asked for.
    QCOMPARE(QFontInfo(QApplication::font()).family(), family);
    QCOMPARE(QApplication::font().pointSize(), Shell::kDesignPointSize);
    // The layouts' face name finds the same font.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("宋体"), 9)).family(), family);
    // The program's icon, not Qt's: the windows show the picture of our resource.
    const QImage expected(QStringLiteral(":/brellin/icons/brellin-32.png"));
    // Without this check a missing resource could go unnoticed: two null images compare equal.
    QVERIFY(!expected.isNull());
    frmMain* main = openMain();
    // Both pictures are brought to one format first, because the comparison should be about pixels
    // and not about how they are stored.
    QCOMPARE(main->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
}

void tst_screens::standardButtonsReadChinese()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("你一定要退出吗？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // show() returns at once, where exec() would wait for an answer that nobody gives.
    box.show();
    // The ampersand is taken out before the first characters are compared, so a shortcut does not
    // matter: 是(&Y) becomes 是(Y), and its first character is 是.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("是"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("否"));
    QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("取消"));
}

// The main window as the program opens it on a screen of that size, a
// desktop panel of 30 pixels along one edge and the usual window frame.
frmMain* tst_screens::openMainAsOpenedOn(const QSize& screen)
{
    frmMain* main = openMain();
    // A screen of 800×600 leaves a work area of 800×570, one of 1024×768 leaves 1024×738.
    const QRect work(QPoint(0, 0), screen - QSize(0, 30));
    // Just the size of the opening geometry is applied; the position makes no difference to what
    // is measured inside the window.
    main->resize(frmMain::openingGeometry(work, frmMain::kTypicalFrame).size());
    QApplication::processEvents();
    return main;
}

void tst_screens::everyWindowFitsAsTheMainWindowOpens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("screen");
    // One row for each window and screen size, tagged like "frmSH 800x600", so a single case can
    // be picked on the command line.
    for (const QSize screen : {QSize(1024, 768), QSize(800, 600)})
        for (const QString& name : WindowRegistry::names())
            QTest::addRow("%s %dx%d", qPrintable(name), screen.width(), screen.height()) << name << screen;
}

void tst_screens::everyWindowFitsAsTheMainWindowOpens()
{
    QFETCH(QString, name);
    QFETCH(QSize, screen);
    frmMain* main = openMainAsOpenedOn(screen);
    main->openWindow(name);
    QApplication::processEvents();
    // The cast gives null when no child window was opened or the current one is of another kind,
    // and the test stops at the check below instead of using the pointer.
    auto* form = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    QVERIFY(form);
    QVERIFY(form->isVisible());
    savePicture(main, QStringLiteral("%1-at%2x%3").arg(name).arg(screen.width()).arg(screen.height()));

    // The window's frame lies within the main window's work area.
    QStringList problems;
    QWidget* viewport = main->mdiArea()->viewport();
    // The frame, not the form, is what must fit: it includes title bar and border. It is mapped
    // into the viewport because the work area is measured in those coordinates.
    const QRect frame(form->frame()->mapTo(viewport, QPoint(0, 0)), form->frame()->size());
    if (!viewport->rect().contains(frame))
        problems << QStringLiteral("outside the work area: at %1,%2 %3x%4 in %5x%6")
                        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                        .arg(viewport->width()).arg(viewport->height());
    problems << layoutProblems(form) << coveredWidgets(form);
    // Every page of its tabs as well.
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
        // Asked when the loop gets there: tabs on a page that is not showing at that moment are
        // passed over.
        if (!tabs->isVisibleTo(form)) continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            // The current page was covered by the first round, and a disabled page cannot be
            // reached by the user.
            if (page == shown || !tabs->isTabEnabled(page)) continue;
            tabs->setCurrentIndex(page);
            // A page may get its final layout only when it is first shown, so the events must run
            // before it is measured.
            QApplication::processEvents();
            for (const QString& p : layoutProblems(form) + coveredWidgets(form))
                problems << QStringLiteral("page \"%1\": %2").arg(tabs->tabText(page), p);
        }
        // Going back to the page shown at first keeps the other tab widgets of the form as they
        // were for their own turn.
        tabs->setCurrentIndex(shown);
    }
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_screens::theMainWindowAndItsDialogs()
{
    frmMain* main = openMain();
    savePicture(main, QStringLiteral("frmMain"));
    QStringList problems = layoutProblems(main);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    {
        // The inner block destroys the dialog before the windows are closed and the login window
        // is made.
        frmAbout about;
        about.show();
        QApplication::processEvents();
        savePicture(&about, QStringLiteral("frmAbout"));
        problems = layoutProblems(&about);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The login window is then measured by itself, without the main window of the earlier login.
    closeAllWindows();
    auto* login = new frmlog();
    login->show();
    QApplication::processEvents();
    savePicture(login, QStringLiteral("frmlog"));
    problems = layoutProblems(login);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_screens::theMainWindowFitsItsScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("client");
    QTest::newRow("1024x768") << QSize(1024, 768) << frmMain::kDesignedSize;
    // The work area is 800×570, so a client of 792×536 leaves 8 pixels of width and 34 of height
    // for the frame.
    QTest::newRow("800x600") << QSize(800, 600) << QSize(792, 536); // maximised
}

void tst_screens::theMainWindowFitsItsScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, client);
    const QRect work(QPoint(0, 0), screen - QSize(0, 30));
    const QRect opening = frmMain::openingGeometry(work, frmMain::kTypicalFrame);
    QCOMPARE(opening.size(), client);
    // openingGeometry() returns the client area; with the frame's margins added it still has to
    // fit the work area.
    QVERIFY(work.contains(opening.marginsAdded(frmMain::kTypicalFrame)));
    // Nothing inside makes the main window larger than that: its status bar
    // stays on the screen, the accessory panel keeps within the work area.
    frmMain* main = openMainAsOpenedOn(screen);
    // A minimum size demanded by the contents would make Qt enlarge the window in spite of
    // resize(), and this comparison would fail.
    QCOMPARE(main->size(), client);
    savePicture(main, QStringLiteral("frmMain-at%1x%2").arg(screen.width()).arg(screen.height()));
    QStringList problems = layoutProblems(main->accessoryPanel()) << coveredWidgets(main->accessoryPanel());
    QWidget* workArea = main->mdiArea()->viewport();
    QWidget* panel = main->accessoryPanel()->frame();
    if (!workArea->rect().contains(QRect(panel->mapTo(workArea, QPoint(0, 0)), panel->size())))
        problems << QStringLiteral("the accessory panel reaches out of the work area");
    // Tool buttons are compared with the main window itself, since they lie in its bars and not in
    // the accessory panel.
    for (auto* b : main->findChildren<QToolButton*>())
        if (b->isVisible() && !QRect(QPoint(0, 0), main->size()).contains(QRect(b->mapTo(main, QPoint(0, 0)), b->size())))
            problems << QStringLiteral("tool button %1 cut off").arg(b->text());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_screens::dictionaryWindowsKeepTheirKeyInViewAfterAdd_data()
{
    QTest::addColumn<QString>("name");
    for (const char* n : {"frmJJXMWH", "frmDJJJFSWH", "frmDBXHWH", "frmBYQXHWH", "frmGLYSWH"}) QTest::newRow(n) << QString(n);
}

void tst_screens::dictionaryWindowsKeepTheirKeyInViewAfterAdd()
{
    QFETCH(QString, name);
    frmMain* main = openMain();
    main->openWindow(name);
    QApplication::processEvents();
    auto* form = Shell::currentChildForm().data();
    QVERIFY(form);
    click(form, QStringLiteral("cmdadd"));
    QApplication::processEvents();
    savePicture(main, name + QStringLiteral("-add"));
    auto* grid = child<QTableView>(form, QStringLiteral("VS"));
    QVERIFY(grid);
    // The new row's code column is on screen.
    const QModelIndex code = grid->model()->index(grid->model()->rowCount() - 1, 0);
    const QRect cell = grid->visualRect(code);
    QVERIFY2(grid->viewport()->rect().contains(cell),
             qPrintable(QStringLiteral("code cell at %1,%2 %3x%4, view %5x%6").arg(cell.x()).arg(cell.y())
                            .arg(cell.width()).arg(cell.height()).arg(grid->viewport()->width()).arg(grid->viewport()->height())));
}

// The main window at 1024×768, with a district of long names and reading rows.
frmMain* tst_screens::openMainAt1024x768()
{
    frmMain* main = openMain();
    // This name is what districtTreeShowsWholeNames() looks for in the tree.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号"}, {"01002", "城关一台区", "01"});
    // Thirty meters, numbered 01001000101 to 01001003001 with reading order 001 to 030. The
    // amounts agree with each other: 12789.25 - 12345.5 = 443.75 at a factor of 1.
    for (int i = 1; i <= 30; ++i)
        insertRow("yh_dbdf", {"电表编号", "峰平谷", "用户名称", "台区电表编号", "自编号", "抄表序号", "电价号", "倍率",
                              "上期抄见", "本期抄见", "用电量", "合计电量", "营业期", "审核标志", "抄算标志"},
                  {QStringLiteral("0100100%1").arg(i, 2, 10, QLatin1Char('0')) + "01", "", "城关镇东关村委会", "010011", "01",
                   QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), "21", 1, "12345.5", "12789.25", "443.75",
                   "443.75", "202403", 0, 0});
    main->resize(1024, 768);
    QApplication::processEvents();
    return main;
}

// Returns null when no FormWindow has become the current child, so callers must check the result
// before they use it.
FormWindow* tst_screens::open(frmMain* main, const QString& name)
{
    main->openWindow(name);
    QApplication::processEvents();
    auto* form = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (form) savePicture(main, name + QStringLiteral("-1024"));
    return form;
}

void tst_screens::typedColumnsShowWithoutScrollingAt1024x768_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QString>("typed");
    // Column numbers count from 0 in the grid's model. The sample text is the widest entry that
    // the columns have to show.
    QTest::newRow("readings: 本期抄见, 加减电量") << QStringLiteral("frmYHCB") << QList<int>{6, 8} << QStringLiteral("1234567.89");
    QTest::newRow("audit: 审核标志") << QStringLiteral("frmSH") << QList<int>{9} << QStringLiteral("1");
}

void tst_screens::typedColumnsShowWithoutScrollingAt1024x768()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, columns);
    QFETCH(QString, typed);
    frmMain* main = openMainAt1024x768();
    FormWindow* form = open(main, name);
    QVERIFY(form);
    auto* grid = child<QTableView>(form, QStringLiteral("VS"));
    QVERIFY(grid);
    QVERIFY(grid->model()->rowCount() > 1);
    // The positions below are relative to the view, so they mean "visible without scrolling" only
    // while the grid stands at its left end.
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);
    for (int c : columns) {
        // This is the first pixel after the column: one that starts at 600 and is 90 wide gives
        // 690 and fits a view of exactly 690.
        const int right = grid->columnViewportPosition(c) + grid->columnWidth(c);
        QVERIFY2(right <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("column %1 ends at %2, view %3").arg(c).arg(right).arg(grid->viewport()->width())));
        // Wide enough to show what is typed.
        QVERIFY(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(typed) + 6);
    }
    // The choices above the grid are all on screen.
    QStringList problems = layoutProblems(form);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_screens::windowsOfOneSizeKeepTheirFrame()
{
    frmMain* main = openMainAt1024x768();
    // A window with a layout is maximised as usual ...
    FormWindow* grows = open(main, QStringLiteral("frmSH"));
    QVERIFY(grows && !grows->placesItsControls());
    auto* sub = qobject_cast<QMdiSubWindow*>(grows->frame());
    // Left maximised on purpose for the next step: an MDI area tends to open a new window
    // maximised while the active one is.
    sub->showMaximized();
    QApplication::processEvents();
    QVERIFY(sub->isMaximized());
    // ... a window that places its controls itself opens in its frame even
    // then, offers no maximise button, and refuses to be maximised.
    FormWindow* fixed = open(main, QStringLiteral("frmDFBZWH"));
    QVERIFY(fixed && fixed->placesItsControls());
    sub = qobject_cast<QMdiSubWindow*>(fixed->frame());
    // QTRY_VERIFY keeps handling events and asks again for a few seconds, because the window may
    // be put back to its normal state by a later event.
    QTRY_VERIFY(!sub->isMaximized());
    QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
    sub->showMaximized();
    QTRY_VERIFY(!sub->isMaximized());
    // In a normal frame the content starts below the title bar; at y = 0 there would be no bar to
    // drag or close the window by.
    QVERIFY(sub->widget()->y() > 0); // its title bar is there
    savePicture(main, QStringLiteral("frmDFBZWH-maximised"));
}

void tst_screens::billFaceLeavesTheButtonsFree()
{
    frmMain* main = openMainAt1024x768();
    FormWindow* form = open(main, QStringLiteral("frmDFCX"));
    QVERIFY(form);
    QWidget* face = child<QWidget>(form, QStringLiteral("Picture1"));
    QVERIFY(face);
    const QRect faceRect(face->mapTo(form, QPoint(0, 0)), face->size());
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Parts of the face and the containers around it overlap it by nature, so they are left
        // out together with hidden widgets.
        if (w == face || face->isAncestorOf(w) || w->isAncestorOf(face) || !w->isVisibleTo(form)) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QGroupBox*>(w)) continue;
        const QRect r(w->mapTo(form, QPoint(0, 0)), w->size());
        QVERIFY2(!r.intersects(faceRect), qPrintable(describe(w) + QStringLiteral(" lies under the bill face")));
        QVERIFY2(form->rect().contains(r), qPrintable(describe(w) + QStringLiteral(" lies outside the window")));
    }
}

void tst_screens::reportOpensAsLargeAsItsSheet()
{
    frmMain* main = openMainAt1024x768();
    FormWindow* form = open(main, QStringLiteral("frmdfhz"));
    QVERIFY(form);
    auto* view = child<QScrollArea>(form, QStringLiteral("RsGrid1"));
    QVERIFY(view && view->widget());
    // The sheet is shown whole, or the window fills the work area's height.
    QWidget* work = main->mdiArea()->viewport();
    const QRect frame(form->frame()->mapTo(work, QPoint(0, 0)), form->frame()->size());
    // Either the pane is as high as the sheet, or the frame already takes the work area's height
    // and scrolling is accepted. Two pixels of slack are allowed.
    QVERIFY2(view->viewport()->height() >= view->widget()->height() || frame.height() >= work->height() - 2,
             qPrintable(QStringLiteral("report pane %1 high for a sheet of %2").arg(view->viewport()->height())
                            .arg(view->widget()->height())));
    // right() is the last pixel inside the frame: in a work area 1000 wide it is 999 when the
    // frame reaches the edge, and 998 still passes.
    QVERIFY(view->viewport()->width() >= view->widget()->width() || frame.right() >= work->width() - 2);
    QVERIFY(work->rect().contains(frame));
}

void tst_screens::listsOpenUsableAt800x600_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"frmZXYHQD", "frmCHDBQD", "RepXSTJB"}) QTest::newRow(name) << name;
}

// The report lists open at their designed size, as far as the work area
// of a screen of 800×600 allows: the sheet's title, heads and a page of
// rows in view, not a strip of it.
void tst_screens::listsOpenUsableAt800x600()
{
    QFETCH(QString, name);
    frmMain* main = openMainAsOpenedOn(QSize(800, 600));
    main->openWindow(name);
    QApplication::processEvents();
    auto* form = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    QVERIFY(form);
    QVERIFY(form->sizedItself());
    QWidget* work = main->mdiArea()->viewport();
    const QRect frame(form->frame()->mapTo(work, QPoint(0, 0)), form->frame()->size());
    QVERIFY(work->rect().contains(frame));
    // The wanted size is capped at the work area: where twips(11500) is more than the area is
    // wide, filling the width is enough.
    QVERIFY2(frame.width() >= qMin(work->width(), twips(11500)) && frame.height() >= qMin(work->height(), twips(7000)),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(frame.width()).arg(frame.height()).arg(work->width()).arg(work->height())));
    auto* pane = child<QScrollArea>(form, QStringLiteral("RsGrid1"));
    // A frame of the right size could still hold a squeezed pane, so at least 300 pixels of the
    // sheet must be in view.
    QVERIFY(pane && pane->viewport()->height() >= 300);
}

void tst_screens::districtTreeShowsWholeNames()
{
    frmMain* main = openMainAt1024x768();
    FormWindow* form = open(main, QStringLiteral("frmTQ"));
    QVERIFY(form);
    auto* tree = child<QTreeView>(form, QStringLiteral("TreeView1"));
    QVERIFY(tree);
    // The text positions below are taken from the view as it stands, so the tree has to be at its
    // left end.
    QCOMPARE(tree->horizontalScrollBar()->value(), 0);
    // Without this flag the test would also pass with a tree that is empty or whose districts are
    // collapsed, as the loop visits displayed rows.
    bool seen = false;
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i)) {
        const QString text = i.data().toString();
        seen = seen || text == QStringLiteral("城关一台区");
        const QRect r = tree->visualRect(i);
        const int textRight = r.x() + (i.data(Qt::DecorationRole).isNull() ? 0 : tree->iconSize().width() + 4)
            + tree->fontMetrics().horizontalAdvance(text);
        // Stricter than layoutProblems(), which accepts a tree that can scroll: here the whole
        // name must end inside the view.
        QVERIFY2(textRight <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("\"%1\" ends at %2, view %3").arg(text).arg(textRight).arg(tree->viewport()->width())));
    }
    QVERIFY(seen);
    QWidget* work = main->mdiArea()->viewport();
    QVERIFY(work->rect().contains(QRect(form->frame()->mapTo(work, QPoint(0, 0)), form->frame()->size())));
}

// Creates the QApplication before any test function runs; initTestCase() hands it to the look as
// qApp.
QTEST_MAIN(tst_screens)
#include "tst_screens.moc"
