/*
 * Takes the operator from program start to the main window. The first showEvent() runs load(),
 * which opens the database, reads the operator names and chooses between an ordinary login and the
 * first start, when an administrator has to be created. cmdOk_Click() creates that administrator
 * if m_firstStart is set and then goes through the same password check as an ordinary login.
 * login() starts the session, closes this window and shows the main one. The order in load()
 * matters: the operators and the bureau name are read from the database opened in its first step.
 */
#include "Form.h"
#include "frmlog.h"
#include "Database.h"
#include "FieldBinder.h"
#include "OperatorAdmin.h"
#include "Operators.h"
#include "Password.h"
#include "Platform.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Restore.h"
#include "Session.h"
#include "SessionStart.h"
#include "ShellTables.h"
#include "Sql.h"
#include "frmMain.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {
using schema::OperatorAccounts;
// The sign is three strokes, each beginning where the last one ended, so moving an inner corner
// means changing two lines.
QPixmap loginPicture()
{
    QPixmap pm(96, 96);
    pm.fill(QColor(0, 84, 147));
    QPainter p(&pm);
    p.setPen(QPen(QColor(255, 204, 0), 6));
    p.drawLine(54, 10, 34, 50);
    p.drawLine(34, 50, 62, 50);
    p.drawLine(62, 50, 40, 88);
    return pm;
}
}

frmlog::frmlog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmlog"));
    setWindowTitle(QStringLiteral("用户登陆"));
    // close() therefore also ends the life of this object; login() depends on how Qt does this.
    setAttribute(Qt::WA_DeleteOnClose);

    picture = Form::control<QLabel>(this, "Image1");
    picture->setPixmap(loginPicture());
    productLabel = new QLabel(QStringLiteral("Quorvane"), this);
    productLabel->setObjectName(QStringLiteral("Label4"));
    QFont big = productLabel->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    productLabel->setFont(big);
    nameLabel = new QLabel(QStringLiteral("用户名"), this);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    Dcbouser = Form::control<DataCombo>(this, "Dcbouser");
    Dcbouser->setEditable(true);
    passwordLabel = new QLabel(QStringLiteral("密 码"), this);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    txtpassword = Form::control<QLineEdit>(this, "txtpassword");
    txtpassword->setEchoMode(QLineEdit::Password);
    confirmLabel = new QLabel(QStringLiteral("确认密码"), this);
    confirmLabel->setObjectName(QStringLiteral("Label5"));
    txtconfirm = Form::control<QLineEdit>(this, "txtconfirm");
    txtconfirm->setEchoMode(QLineEdit::Password);
    // No longer than a check takes: a first administrator's password longer
    // than a new one may be is refused, never cut to one that would be taken.
    txtpassword->setMaxLength(Password::kMaxCheckedLength);
    txtconfirm->setMaxLength(Password::kMaxCheckedLength);
    firstOperatorLabel = new QLabel(QStringLiteral("系统中还没有操作员，请建立管理员的用户名和密码。"), this);
    firstOperatorLabel->setObjectName(QStringLiteral("Label6"));
    firstOperatorLabel->setWordWrap(true);
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    exitButton = new QPushButton(QStringLiteral("退出"), this);
    exitButton->setObjectName(QStringLiteral("Command1"));
    bureauLabel = Form::control<QLabel>(this, "Label3");
    bureauLabel->setAlignment(Qt::AlignCenter);
    m_operators = Form::control<Recordset>(this, "Adodc1");

    auto* g = new QGridLayout(this);
    g->addWidget(picture, 0, 0, 4, 1);
    g->addWidget(productLabel, 0, 1, 1, 2);
    g->addWidget(nameLabel, 1, 1);
    g->addWidget(Dcbouser, 1, 2);
    g->addWidget(passwordLabel, 2, 1);
    g->addWidget(txtpassword, 2, 2);
    g->addWidget(confirmLabel, 3, 1);
    g->addWidget(txtconfirm, 3, 2);
    g->addWidget(firstOperatorLabel, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(exitButton);
    g->addLayout(buttons, 5, 0, 1, 3);
    g->addWidget(bureauLabel, 6, 0, 1, 3);
    // Qt layouts give hidden widgets no room, so the window is sized without these three until
    // setFirstStart() shows them.
    confirmLabel->hide();
    txtconfirm->hide();
    firstOperatorLabel->hide();

    // Enter in either password box does the same as the OK button.
    connect(cmdOk, &QPushButton::clicked, this, &frmlog::cmdOk_Click);
    connect(txtpassword, &QLineEdit::returnPressed, this, &frmlog::cmdOk_Click);
    connect(txtconfirm, &QLineEdit::returnPressed, this, &frmlog::cmdOk_Click);
    connect(exitButton, &QPushButton::clicked, this, &frmlog::Command1_Click);
}

void frmlog::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_loaded) {
        // Set before load() because load() can open message boxes, which process events; another
        // show event arriving then must not load a second time.
        m_loaded = true;
        load();
    }
}

void frmlog::load()
{
    // 1. The database of this program folder.
    try {
        // A database that is already open is kept as it is.
        if (!Db::isOpen()) Db::open(DbConfig::forProgramFolder(Paths::programFolder()));
    } catch (const DbError& e) {
        Prompt::error(e.message());
        Shell::endProgram();
        // Nothing below can work without a database, so load() must end here even if endProgram()
        // comes back.
        return;
    }
    session().ConnectionString = Db::config().description();
    // 2. The operators.
    try {
        m_operators->setQuery(OperatorAdmin::namesQuery());
        m_operators->requery();
        Dcbouser->setRowSource(m_operators, OperatorAccounts::name);
        // Offers the first name, so that often only the password is left to type. setFirstStart()
        // clears the text again when an administrator is to be created.
        if (Dcbouser->count() > 0) Dcbouser->setCurrentIndex(0);
    } catch (const DbError& e) {
        Prompt::error(e.message());
    }
    setFirstStart(m_operators->recordCount() == 0);
    // 3. The county bureau.
    try {
        bureauLabel->setText(readBureauName(Sql::db()));
    } catch (const DbError&) {
        // The bureau name is only for display here: if it cannot be read, the label and the
        // session's name are left empty and the login goes on without a message.
        bureauLabel->clear();
    }
    session().BureauName = bureauLabel->text();
    // Done again although setFirstStart() has just done it, because the bureau name set since then
    // can change the size needed.
    placeCentred();
    if (m_firstStart) Dcbouser->setFocus();
    else txtpassword->setFocus();
    // 4. The display must be 800×600.
    checkDisplay();
}

void frmlog::checkDisplay()
{
    const QSize size = Platform::display().screenSize();
    // Larger screens are asked about as well: 1024 by 768 is not 800 by 600, so the question below
    // follows.
    if (size.width() == 800 && size.height() == 600) return;
    const QString text = QStringLiteral("您的显示器的分辨率是%1/%2本软件必须运行在800*600的模式下，需要程序自动调整吗？")
                             .arg(size.width())
                             .arg(size.height());
    // Declining the change ends the program, whereas a change that fails or waits for a restart
    // lets the login go on.
    if (!Prompt::yesNo(text, QStringLiteral("提示"), Prompt::Icon::Information)) {
        Shell::endProgram();
        return;
    }
    switch (Platform::display().switchTo800x600(false)) {
    case Platform::Display::SwitchResult::Done:
        break;
    // The first call, with false, reported that a restart is needed. Only after the operator
    // agrees is the change asked for again with true, and then the computer is restarted; on
    // Cancel the login continues in the present mode.
    case Platform::Display::SwitchResult::RestartNeeded:
        if (Prompt::show(QStringLiteral("要重开机设定才能完成，重开？"), {}, Prompt::Icon::None, Prompt::Buttons::OkCancel)
            == Prompt::Answer::Ok) {
            Platform::display().switchTo800x600(true);
            Platform::display().restartComputer();
        }
        break;
    case Platform::Display::SwitchResult::Failed:
        Prompt::show(QStringLiteral("设定有误"), {}, Prompt::Icon::Critical);
        break;
    }
}

void frmlog::setFirstStart(bool on)
{
    m_firstStart = on;
    confirmLabel->setVisible(on);
    txtconfirm->setVisible(on);
    firstOperatorLabel->setVisible(on);
    // Removes a name the list may have put in, since the administrator's name is to be typed.
    if (on) Dcbouser->setEditText(QString());
    placeCentred();
}

void frmlog::leaveFirstStart()
{
    // Filling the list again can replace the text in the box. The typed name is kept and put back
    // at the end, because cmdOk_Click() reads it from the box for the login that follows.
    const QString typed = Dcbouser->currentText();
    try {
        m_operators->requery();
        Dcbouser->setRowSource(m_operators, OperatorAccounts::name);
    } catch (const DbError& e) {
        // A list that cannot be read again is reported, but the window still leaves the first
        // start, as an operator exists by now.
        Prompt::error(e.message());
    }
    setFirstStart(false);
    Dcbouser->setEditText(typed);
}

// Each expandedTo() keeps the larger width and the larger height. If kWidth were 360, the size
// hint 300 by 200 and the height for that width 220, the window would be 360 by 220. The height
// for the width is asked for separately because the hint label wraps its text.
void frmlog::placeCentred()
{
    // The size the layout needs, every line of the first-start hint included,
    // centred on the screen.
    setFixedSize(QSize(kWidth, 0).expandedTo(sizeHint()).expandedTo(QSize(kWidth, heightForWidth(kWidth))));
    if (QScreen* screen = this->screen()) {
        // move() places the frame and not the inner area, so the frame's rectangle is the one to
        // centre.
        QRect outer = frameGeometry(); // the frame, title bar included
        outer.moveCenter(screen->availableGeometry().center());
        move(outer.topLeft());
    }
}

bool frmlog::createFirstAdministrator()
{
    // The name goes through operatorNameKey() here and again in cmdOk_Click(), so that it is
    // looked up in the form in which it was created.
    const QString name = operatorNameKey(Dcbouser->currentText());
    if (name.isEmpty() || txtpassword->text().isEmpty()) {
        Prompt::info(QStringLiteral("请输入管理员的用户名和密码！"));
        return false;
    }
    if (txtpassword->text() != txtconfirm->text()) {
        Prompt::show(QStringLiteral("密码输入不一致，请重新输入！"), QStringLiteral("错误"), Prompt::Icon::Critical);
        txtconfirm->setFocus();
        txtconfirm->selectAll();
        return false;
    }
    // An empty text from refusal() means the password is acceptable. Like the checks above, a
    // refusal leaves m_firstStart set, so the next click tries to create the administrator again.
    if (const QString refused = Password::refusal(txtpassword->text()); !refused.isEmpty()) {
        Prompt::show(refused, QStringLiteral("错误"), Prompt::Icon::Critical);
        txtpassword->setFocus();
        txtpassword->selectAll();
        return false;
    }
    try {
        // Only while there is still no operator: a second workstation cannot
        // create another administrator in the meantime.
        if (!Operators::createFirstAdministrator(Sql::db(), name, Password::hash(txtpassword->text()))) {
            // Another workstation was first. The window turns into an ordinary login, and false
            // ends this click, so that the operator can enter the password of an existing account.
            Prompt::info(QStringLiteral("已经有操作员了，请登录。"));
            leaveFirstStart();
            return false;
        }
    } catch (const DbError& e) {
        Prompt::error(e.message());
        return false;
    }
    return true;
}

void frmlog::cmdOk_Click()
{
    if (m_firstStart) {
        if (!createFirstAdministrator()) return;
        // From here on the operator exists: a refused login below must not
        // try to set up the administrator a second time.
        leaveFirstStart();
    }
    // Read after leaveFirstStart(), which has put the typed name back into the box.
    const QString name = operatorNameKey(Dcbouser->currentText());
    std::optional<QString> stored;
    try {
        // The result is empty when there is no such operator, which is different from a stored
        // password that does not match.
        stored = OperatorAdmin::storedPassword(Sql::db(), name);
    } catch (const DbError& e) {
        Prompt::error(e.message());
        return;
    }
    // A hash whose cost is beyond the program's own is never checked (a
    // copy could make a login never return); the operator learns why.
    if (stored && Password::costExceeded(*stored)) {
        Prompt::info(kPasswordToBeSetAgain);
        return;
    }
    // An unknown name and a wrong password get the same answer. The test for a missing value must
    // stand first, since the value is dereferenced right after it.
    if (!stored || !Password::verify(*stored, txtpassword->text())) {
        Prompt::info(QStringLiteral("密码错误，请重新输入"));
        txtpassword->setFocus();
        txtpassword->selectAll();
        return;
    }
    login(name);
}

void frmlog::login(const QString& name)
{
    Platform::SetShortDateFormat(QStringLiteral("yyyy-MM-dd"));
    try {
        if (!startSession(Sql::db(), name)) { // deleted on another workstation meanwhile
            Prompt::info(QStringLiteral("密码错误，请重新输入"));
            return;
        }
    } catch (const DbError& e) {
        Prompt::error(e.message());
        return;
    }
    frmMain* main = frmMain::instance();
    // Comes after startSession(), which has to settle the role, and before the main window is
    // shown, so that it appears with the rights already applied.
    ApplyOperatorRights(main, session().OperatorRole);
    // Qt deletes a window closed this way later, from the event loop, so this method may run on;
    // the code below still uses no member of the window, and should keep to that.
    close();
    main->showAsOpened();
    // Parameters out of range are refused by the jobs that use them; the
    // operator hears of them at once.
    if (!session().ParameterFaults.isEmpty()) Prompt::warning(session().ParameterFaults.join(u'\n'));
    // Values stored before their columns' domains held (or by another
    // program) would leave the office without a backup that restores: the
    // administrator learns where they are, to mend them in the windows.
    if (session().OperatorRole != QLatin1String("g")) return;
    // Reached only with the role g. The login already stands, so a failure of this check is
    // reported and changes nothing else.
    try {
        const Restore::Faults faults = Restore::storedValuesOutsideDomains(Sql::db());
        if (!faults.isEmpty())
            Prompt::show({kValuesOutsideDomains.arg(faults.count), QStringLiteral("警告"), Prompt::Icon::Exclamation,
                          Prompt::Buttons::Ok, faults.text()});
    } catch (const DbError& e) {
        Prompt::error(e.message());
    }
}

void frmlog::Command1_Click() { Shell::endProgram(); }
