#pragma once
// The frame window: menus, toolbar, status bar, and the work windows inside.
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <functional>

class QMdiArea;
class QAction;
class QLabel;
class FormWindow;
class frmClock;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // Said at the first login of a system that has no supply office yet.
    static const QString kNoOfficeYet;
    // The client area the office's screens were laid out for.
    static constexpr QSize kDesignedSize{800, 600};
    // The frame a window system gives a top-level window, as far as the
    // program can tell before the window is shown: borders and a title bar.
    static constexpr QMargins kTypicalFrame{4, 30, 4, 4};
    // Where the main window opens on a screen whose work area (the screen
    // less the desktop's panels) is `workArea`, its frame taking `frame`
    // around the client area: the designed size in the middle of the work
    // area where that fits with its frame; otherwise the whole work area
    // (maximised). The client area, in screen coordinates.
    static QRect openingGeometry(const QRect& workArea, const QMargins& frame);
    // Show the main window after a login: the first time at its opening
    // geometry on its screen, afterwards as the operator left it.
    void showAsOpened();

    // The main window; its first use creates it and runs its load.
    static frmMain* instance();
    static frmMain* existing();   // nullptr before the first login
    static void destroyInstance(); // tests

    QMdiArea* mdiArea() const { return m_mdi; }
    // A menu item by its control name, e.g. "mxtgl(0)" or "mdfgl(2)".
    QAction* menuItem(const QString& objectName) const;
    QList<QAction*> itemArray(const QString& array) const;
    QAction* toolButton(const QString& key) const;
    QLabel* statusPanel(int panel) const; // 1..3
    FormWindow* accessoryPanel() const;

    // Menu and toolbar commands. A window the operator's role may not use is
    // refused with a message, whatever state its menu item is in.
    void openWindow(const QString& name);
    void relogin();
    void toggleAccessoryPanel();
    void showAbout();
    // The status bar panels from the session values (unit, period, operator).
    void showSession();

signals:
    void aboutToRelogin();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    frmMain();
    void buildMenus();
    void buildToolbar();
    void load();
    void runCommand(const QString& command);

    QMdiArea* m_mdi = nullptr;
    QList<QLabel*> m_panels;
    QPointer<frmClock> m_clock;
    QHash<QString, QAction*> m_items;
    QHash<QString, QAction*> m_buttons;
    bool m_placed = false;
};

// Log the opening, close the window the previous menu command opened, and
// show the new one inside the main window. A window the role may not use is
// refused (and deleted); false then.
bool ShowChildForm(FormWindow* form);

// The refusal message of a window the operator's role may not use.
inline const QString kNoRightMessage = QStringLiteral("对不起，您没有使用此功能的权限！");

// Enable the menu items of the role, fill the status bar, follow with the toolbar.
void ApplyOperatorRights(frmMain* main, const QString& role);
// Copy the enabled state of six menu items onto their toolbar buttons.
void SyncToolbarWithMenus(frmMain* main);

namespace Shell {
// The window the last menu command opened (ShowChildForm closes it before
// it shows the next one).
QPointer<QWidget>& currentChildForm();
// How re-login shows the login window again (set once by the program).
void setLoginWindowFactory(std::function<void()> showLogin);
// End the program at once (replaceable in tests).
void endProgram();
void setEndProgramHook(std::function<void()> hook);
}
