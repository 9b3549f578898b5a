#pragma once
// The login window: the first window of the program and the way back in for
// the next operator. On a database without operators it first sets up the
// administrator.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class DataCombo;
class Recordset;

// The login's answer to an operator whose stored password hash asks more of
// a check than the program's own hashes do.
inline const QString kPasswordToBeSetAgain = QStringLiteral("该操作员的密码无法核对，请找管理员重新设置密码！");
// Told to the administrator at login while stored values lie outside their
// columns' domains (the list in the details): a backup would not restore.
inline const QString kValuesOutsideDomains =
    QStringLiteral("数据中有 %1 处值超出本系统的取值范围，这样的数据做的备份将不能恢复。请按详细信息在各窗口中改正。");

class frmlog : public QWidget {
    Q_OBJECT
public:
    explicit frmlog(QWidget* parent = nullptr);

    // Whether this login sets up the first administrator.
    bool isFirstStart() const { return m_firstStart; }
    // 确定 (also Enter in the password box).
    void cmdOk_Click();
    // 退出.
    void Command1_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void load();
    bool createFirstAdministrator();
    void login(const QString& name);
    void checkDisplay();
    // First-start mode shows the confirmation box and the hint.
    void setFirstStart(bool on);
    // An operator exists now: the list again, and an ordinary login.
    void leaveFirstStart();
    void placeCentred();
    static constexpr int kWidth = 420; // pixels; the height follows the layout

    bool m_loaded = false;
    bool m_firstStart = false;
    QLabel* picture;
    QLabel* productLabel;
    QLabel* nameLabel;
    DataCombo* Dcbouser;
    QLabel* passwordLabel;
    QLineEdit* txtpassword;
    QLabel* confirmLabel;
    QLineEdit* txtconfirm;
    QLabel* firstOperatorLabel;
    QPushButton* cmdOk;
    QPushButton* exitButton;
    QLabel* bureauLabel;
    Recordset* m_operators;
};
