/*
 * Builds the main window from the menu and toolbar tables and controls how work windows are opened
 * and replaced inside it. A click reaches openWindow() or runCommand(); a window then passes the
 * rights check, is logged by ShowChildForm(), takes the place of the previous one and is
 * remembered in Shell::currentChildForm(). Menu items hold the enabled state that the role gives
 * them, and the toolbar copies it, so rights must be applied to the menus first. The main window
 * itself is created once, on the first call of instance(), and relogin() hides it instead of
 * destroying it.
 */
#include "Form.h"
#include "Period.h"
#include "frmMain.h"
#include "Clock.h"
#include "Ini.h"
#include "DbErrors.h"
#include "FormWindow.h"
#include "MenuTable.h"
#include "OperationLog.h"
#include "Platform.h"
#include "Prompt.h"
#include "Rights.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include "WindowRegistry.h"
#include "frmAbout.h"
#include "frmClock.h"
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {
// A QPointer turns null when the window is destroyed, so existing() never hands out a dangling
// pointer and instance() can build a new window afterwards.
QPointer<frmMain>& theMain()
{
    static QPointer<frmMain> m;
    return m;
}

std::function<void()>& endHook()
{
    static std::function<void()> h;
    return h;
}

std::function<void()>& loginFactory()
{
    static std::function<void()> f;
    return f;
}

// Whether the logged-in role may open the window; says why not.
bool allowedToOpen(const QString& name)
{
    // A database error counts as a refusal: the operator sees its message and the window stays
    // shut.
    try {
        if (Rights::mayOpenWindow(Sql::db(), session().OperatorRole, name)) return true;
        Prompt::show(kNoRightMessage, QStringLiteral("提示"), Prompt::Icon::Exclamation);
    } catch (const DbError& e) {
        Prompt::error(e.message());
    }
    return false;
}

void closeWindow(QWidget* w)
{
    if (auto* f = qobject_cast<FormWindow*>(w)) f->closeForm();
    else w->close();
}
} // namespace

// Turns null by itself when the window is deleted, so callers test it before use and need not be
// told of a window the operator closed.
QPointer<QWidget>& Shell::currentChildForm()
{
    static QPointer<QWidget> w;
    return w;
}

void Shell::setLoginWindowFactory(std::function<void()> showLogin) { loginFactory() = std::move(showLogin); }

void Shell::setEndProgramHook(std::function<void()> hook) { endHook() = std::move(hook); }

void Shell::endProgram()
{
    // With a hook set this function returns, so callers must be ready to go on after it. Without
    // one std::exit() does not come back, and the destructors of objects on the stack do not run.
    if (endHook()) {
        endHook()();
        return;
    }
    std::exit(0);
}

frmMain* frmMain::instance()
{
    if (!theMain()) {
        auto* m = new frmMain();
        // Stored before load() runs, so that code reached from load() finds this window through
        // existing() and a nested instance() does not create a second one.
        theMain() = m;
        m->load();
    }
    return theMain();
}

frmMain* frmMain::existing() { return theMain(); }

void frmMain::destroyInstance()
{
    if (theMain()) delete theMain().data();
}

frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quorvane（网络版）"));
    m_mdi = Form::control<QMdiArea>(this, "MDIClient");
    m_mdi->setBackground(QColor(58, 110, 165));
    // The windows inside never make the main window larger than its screen:
    // the work area is as small as the main window leaves it.
    m_mdi->setMinimumSize(twips(1900), twips(1900));
    // Lets eventFilter() see the work area's resizes, which the accessory panel's height depends
    // on.
    m_mdi->viewport()->installEventFilter(this);
    // The active work window's access keys before the menus'.
    qApp->installEventFilter(new ChildAccessKeys(m_mdi));
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    auto* bar = Form::control<QStatusBar>(this, "StatusBar1");
    // The order fixes the panel numbers used by statusPanel() and showSession(): 1 for the unit, 2
    // for the period, 3 for the operator.
    const QStringList keys = {QStringLiteral("st_hsdw"), QStringLiteral("st_yyq"), QStringLiteral("st_czy")};
    for (const QString& k : keys) {
        auto* l = new QLabel(bar);
        l->setObjectName(k);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(l, 1);
        m_panels << l;
    }
    setStatusBar(bar);
    resize(kDesignedSize);
    // Keeps the status bar in step when the session changes while the window exists.
    connect(sessionEvents(), &SessionEvents::sessionChanged, this, &frmMain::showSession);
}

QRect frmMain::openingGeometry(const QRect& workArea, const QMargins& frame)
{
    const QRect client = workArea.marginsRemoved(frame);
    // A work area of 800 by 600 with the typical frame leaves 792 by 566, which is too small, so
    // all of it is returned. One of 1920 by 1040 leaves 1912 by 1006, and the designed size is
    // centred in that.
    if (client.width() < kDesignedSize.width() || client.height() < kDesignedSize.height()) return client;
    QRect r(QPoint(0, 0), kDesignedSize);
    r.moveCenter(client.center());
    return r;
}

void frmMain::showAsOpened()
{
    if (m_placed) {
        show();
        return;
    }
    m_placed = true;
    // Before it is shown the window system has not said how wide its frame
    // is; a window shown before (a test's) knows.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) frame = kTypicalFrame;
    const QRect work = screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), kDesignedSize);
    const QRect client = openingGeometry(work, frame);
    // The size alone tells the two cases of openingGeometry() apart: anything but the designed
    // size means that it did not fit.
    if (client.size() == kDesignedSize) {
        setGeometry(client);
        show();
    } else {
        showMaximized();
    }
}

void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    // Maps each array name to the menu its items go into. The top menu without an array of its own
    // takes the items of three arrays.
    QHash<QString, QMenu*> menus;
    for (const TopMenu& t : topMenus()) {
        QMenu* m = bar->addMenu(t.caption);
        m->setObjectName(t.name);
        m->menuAction()->setObjectName(t.name);
        if (!t.array.isEmpty()) menus.insert(t.array, m);
        else {
            menus.insert(QStringLiteral("mH01"), m);
            menus.insert(QStringLiteral("HA"), m);
            menus.insert(QStringLiteral("mH02"), m);
        }
    }
    for (const MenuItemDef& d : menuItems()) {
        // A submenu enters the map only when its own entry is reached, so it must stand in the
        // table before its items; an item whose menu is not yet known is left out.
        QMenu* parent = menus.value(d.array);
        if (!parent) continue;
        QAction* a = nullptr;
        // Items of these arrays are registered under the bare array name, the others under
        // objectName(). menuItem() finds them only by the name chosen here.
        const QString name = d.array.startsWith(QLatin1String("mH0")) || d.array == QLatin1String("HA")
            ? d.array
            : d.objectName();
        switch (d.kind) {
        case MenuItemDef::Kind::Separator:
            a = parent->addSeparator();
            break;
        case MenuItemDef::Kind::Submenu: {
            QMenu* sub = parent->addMenu(d.caption);
            sub->setObjectName(d.target);
            menus.insert(d.target, sub);
            a = sub->menuAction();
            break;
        }
        case MenuItemDef::Kind::Window:
        case MenuItemDef::Kind::Command:
            a = parent->addAction(d.caption);
            if (!d.shortcut.isEmpty()) {
                a->setShortcut(QKeySequence(d.shortcut));
                // The shortcut works whichever of the program's windows is active, not just in the
                // main window.
                a->setShortcutContext(Qt::ApplicationShortcut);
            }
            if (d.checkedAtDesign) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            if (d.kind == MenuItemDef::Kind::Window) {
                const QString target = d.target;
                connect(a, &QAction::triggered, this, [this, target] { openWindow(target); });
            } else if (!d.target.isEmpty()) {
                const QString cmd = d.target;
                connect(a, &QAction::triggered, this, [this, cmd] { runCommand(cmd); });
            }
            break;
        }
        a->setObjectName(name);
        if (d.disabledAtDesign) a->setEnabled(false);
        m_items.insert(name, a);
    }
    // The accessory item keeps its own check mark.
    if (QAction* acc = m_items.value(QStringLiteral("mxtgl(5)"))) {
        // Any handler the loop above connected is removed first; with both in place one click
        // could toggle the panel twice and leave it as it was.
        disconnect(acc, &QAction::triggered, this, nullptr);
        connect(acc, &QAction::triggered, this, [this] { toggleAccessoryPanel(); });
    }
}

void frmMain::buildToolbar()
{
    auto* tb = Form::control<QToolBar>(this, "Toolbar1");
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(tb);
    static const QStyle::StandardPixmap images[] = {
        QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView, QStyle::SP_DriveHDIcon,
        QStyle::SP_FileDialogContentsView, QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogInfoView,
        QStyle::SP_BrowserReload, QStyle::SP_ComputerIcon, QStyle::SP_DialogHelpButton,
        QStyle::SP_DialogCloseButton,
    };
    bool first = true;
    for (const ToolButtonDef& b : toolButtons()) {
        if (!first) tb->addSeparator();
        first = false;
        // Image numbers count from 1 and are held within 1 to 10: 1 takes the first icon, 0 also
        // the first, and 12 the tenth.
        QAction* a = tb->addAction(style()->standardIcon(images[qBound(1, b.image, 10) - 1]), b.label);
        a->setObjectName(b.key);
        const QString target = b.target;
        // The target is looked up at the click: a registered window name opens that window,
        // anything else is tried as a command.
        connect(a, &QAction::triggered, this, [this, target] {
            if (WindowRegistry::contains(target)) openWindow(target);
            else runCommand(target);
        });
        m_buttons.insert(b.key, a);
    }
}

QAction* frmMain::menuItem(const QString& objectName) const { return m_items.value(objectName); }

QList<QAction*> frmMain::itemArray(const QString& array) const
{
    QList<QAction*> out;
    // The result keeps the table's order; a name missing from m_items gives a null entry, so
    // callers must check.
    for (const MenuItemDef& d : menuArray(array)) out << m_items.value(d.objectName());
    return out;
}

QAction* frmMain::toolButton(const QString& key) const { return m_buttons.value(key); }

// Panels count from 1, the list from 0. A number out of range gives nullptr.
QLabel* frmMain::statusPanel(int panel) const { return m_panels.value(panel - 1); }

FormWindow* frmMain::accessoryPanel() const { return m_clock; }

const QString frmMain::kNoOfficeYet = QStringLiteral(
    "尚未建立供电所，请先在“基础信息录入”菜单的“供电所维护”中建立本所，营业期从本月开始。");

void frmMain::load()
{
    // 1. The accessory panel at the top left of the client area.
    m_clock = new frmClock();
    QMdiSubWindow* sub = m_mdi->addSubWindow(m_clock, Qt::Tool | Qt::FramelessWindowHint);
    // Closing must only hide the panel and its frame, because toggleAccessoryPanel() shows the
    // same objects again.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    m_clock->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->show();
    sub->move(0, 0);
    m_clock->fitHeight(m_mdi->viewport()->height());
    // 2. The system parameters came with the session (startSession).
    // 3. The period check: a warning only. A new system has no office yet:
    // its first period starts with the office record, and an initialisation
    // would be the wrong first step, so it hears of the office alone.
    bool noOffice = false;
    // noOffice becomes true only when the read succeeds and finds no office; a failed read leaves
    // it false, so it is not mistaken for a new system.
    DbErrors::attempt(QStringLiteral("读取供电所"),
                      [&] { noOffice = !readSupplyOffice(Sql::db()).found; });
    if (noOffice)
        Prompt::show(kNoOfficeYet, QStringLiteral("提示"), Prompt::Icon::Information);
    else if (Period(Clock::today().year(), Clock::today().month()) != session().period())
        Prompt::show(QStringLiteral("系统日期与电费营业期不一致,\n软件不能正常运行,\n请进行本期初始化操作！"));
}

void frmMain::openWindow(const QString& name)
{
    // An unknown name is ignored without a message. The role is checked before the window is
    // built; ShowChildForm() checks again, as it can also be called directly.
    if (!WindowRegistry::contains(name) || !allowedToOpen(name)) return;
    ShowChildForm(WindowRegistry::create(name));
}

void frmMain::runCommand(const QString& command)
{
    // exit goes through close(), so closeEvent() asks before the program ends. A command not named
    // here does nothing.
    if (command == QLatin1String("relogin")) relogin();
    else if (command == QLatin1String("exit")) close();
    else if (command == QLatin1String("accessory")) toggleAccessoryPanel();
    else if (command == QLatin1String("help")) Platform::showHelp();
    else if (command == QLatin1String("about")) showAbout();
    else if (command == QLatin1String("calculator")) Platform::startCalculator();
}

void frmMain::relogin()
{
    if (!Prompt::yesNo(QStringLiteral("你一定要重新登陆吗？"), {}, Prompt::Icon::Information)) return;
    // Sent while the work windows are still open, so receivers can still reach them.
    emit aboutToRelogin();
    // The next operator must not inherit any window the previous one opened;
    // only the accessory panel stays.
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (m_clock && sub->widget() == m_clock.data()) continue;
        closeWindow(sub->widget() ? sub->widget() : sub);
    }
    // Catches a current window that is not inside the work area, as when it was shown without a
    // main window. If the loop above has already deleted it, the pointer is null.
    if (Shell::currentChildForm()) closeWindow(Shell::currentChildForm());
    Shell::currentChildForm() = nullptr;
    // The main window is hidden before the login window appears, so the two are not on screen
    // together.
    hide();
    if (loginFactory()) loginFactory()();
}

void frmMain::toggleAccessoryPanel()
{
    // The check mark follows the frame's visibility, not the other way round. It is set here
    // explicitly because the toolbar or a command can also bring control here without a click on
    // the item.
    QAction* item = menuItem(QStringLiteral("mxtgl(5)"));
    if (!m_clock || !item) return;
    QWidget* frame = m_clock->frame();
    if (frame->isVisible()) {
        item->setChecked(false);
        frame->hide();
    } else {
        item->setChecked(true);
        frame->show();
    }
}

void frmMain::showAbout()
{
    frmAbout about(this);
    about.exec();
}

void frmMain::closeEvent(QCloseEvent* e)
{
    if (Prompt::yesNo(QStringLiteral("你一定要退出吗？"))) {
        // Accepted before endProgram(), which may not return; when a hook makes it return, the
        // event already has its answer.
        e->accept();
        Shell::endProgram();
        return;
    }
    e->ignore();
}

bool frmMain::eventFilter(QObject* watched, QEvent* e)
{
    // The accessory panel keeps within the work area's height.
    if (watched == m_mdi->viewport() && e->type() == QEvent::Resize && m_clock)
        m_clock->fitHeight(m_mdi->viewport()->height() - m_clock->frame()->y());
    // The resize is watched, not swallowed; the work area still has to handle it.
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Catches up with menu items that were enabled or disabled while another window was active.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) SyncToolbarWithMenus(this);
}

// Takes over the form in every case: a refused one is deleted here, so the caller must not use its
// pointer after false. The role is checked against the form's objectName(), which therefore has to
// be the name the rights know it by.
bool ShowChildForm(FormWindow* form)
{
    if (!form) return false;
    if (!allowedToOpen(form->objectName())) {
        delete form;
        return false;
    }
    Session& s = session();
    // A log row that cannot be written does not keep the operator from the
    // window; the failure goes to the program's log, and the previous window
    // stays open as it did when the row was missing.
    const bool logged = DbErrors::orDefault(QStringLiteral("写操作日志"), false, [&] {
        OperationLog::windowOpened(Sql::db(), WorkstationName(), s.OperatorName, Clock::now(), form->windowTitle());
        return true;
    });
    // Without a log row the old window stays open but is no longer the current one once the
    // pointer is replaced below; a later call will not close it, though relogin() still closes it
    // as a window of the work area.
    if (logged && Shell::currentChildForm()) closeWindow(Shell::currentChildForm());
    frmMain* main = frmMain::existing();
    if (main) {
        QMdiSubWindow* sub = main->mdiArea()->addSubWindow(form);
        // Closing frees the subwindow together with the form inside it, which in turn clears
        // currentChildForm().
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // A window of one size offers no maximise button.
        if (form->placesItsControls()) sub->setWindowFlags(sub->windowFlags() & ~Qt::WindowMaximizeButtonHint);
        sub->setWindowTitle(form->windowTitle());
        sub->show();
        form->show();
    } else {
        form->show();
    }
    Shell::currentChildForm() = form;
    return true;
}

void frmMain::showSession()
{
    const Session& s = session();
    statusPanel(1)->setText(QStringLiteral("核算单位：") + s.BureauName + s.SupplyOfficeName);
    const Period business = s.period();
    statusPanel(2)->setText(QStringLiteral("营业期：") + business.yearText() + QStringLiteral("年") + business.monthText()
                            + QStringLiteral("期"));
    statusPanel(3)->setText(QStringLiteral("操作员：") + s.OperatorName);
}

void ApplyOperatorRights(frmMain* main, const QString& role)
{
    main->showSession();
    // Only the items returned for the role are changed, the rest keep their state. Names without a
    // menu item are skipped.
    for (const auto& item : Rights::governedItems(Sql::db(), role))
        if (QAction* a = main->menuItem(item.first)) a->setEnabled(item.second);
    // Must come after the loop, since the buttons copy the state just set.
    SyncToolbarWithMenus(main);
}

void SyncToolbarWithMenus(frmMain* main)
{
    for (const ToolButtonDef& b : toolButtons()) {
        QAction* button = main->toolButton(b.key);
        if (!button) continue;
        // A button tied to no menu item is enabled whatever the role; openWindow() still checks
        // the right at the click. If the named item does not exist, the button keeps its state.
        if (b.followsItem.isEmpty()) {
            button->setEnabled(true);
            continue;
        }
        if (QAction* item = main->menuItem(b.followsItem)) button->setEnabled(item->isEnabled());
    }
}
