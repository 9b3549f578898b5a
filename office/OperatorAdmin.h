#pragma once
// Keeping the operators (czy): what the operator editor and the password
// change may write. Passwords are stored as hashes only (Password).
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace OperatorAdmin {

// The role letters in the order the editor offers them, and a new
// operator's role.
inline const QString kRoleChoices = QStringLiteral("g|c|h|s|j|b|L");
inline const QString kNewRole = QStringLiteral("c");

inline const QString kDuplicateName = QStringLiteral("操作员重名了");
inline const QString kEmptyName = QStringLiteral("操作员名称不能为空！");
inline const QString kInitialPasswordPrompt = QStringLiteral("请输入新操作员的初始密码：");
inline const QString kEmptyInitialPassword = QStringLiteral("初始密码不能为空！");
inline const QString kDeleteLoggedIn = QStringLiteral("不能删除当前登录的操作员！");
inline const QString kDeleteLastAdministrator = QStringLiteral("不能删除最后一个管理员！");
inline const QString kDemoteLastAdministrator = QStringLiteral("本系统至少要有一个管理员，不能改变最后一个管理员的角色！");

// The name a new or renamed operator is stored under (blanks around it do
// not count, as at the login). An empty name is refused (SaveRefused).
QString checkedName(const QString& typed);

// Give an operator a password (its hash) — a new operator's initial one.
// Throws DbError; SaveRefused when there is no such operator.
void setPasswordHash(QSqlDatabase db, const QString& name, const QString& hash);

inline const QString kChangedElsewhere =
    QStringLiteral("操作员“%1”已在其他工作站被修改或删除，请关闭本窗口后重新打开。");

// The operators' numbers (czy.编号) by name, as the editor reads them with
// its rows. An operator is told apart by his number: names change.
QHash<QString, qint64> numbersByName(QSqlDatabase db);

// Delete the operator numbered `number` whom the editor shows as
// `shownName`. Refused (SaveRefused) for the operator logged in here
// (`loggedIn`, his number, whatever his name is now), for one renamed or
// deleted elsewhere since he was shown, and for the last administrator
// (role g); the check and the deletion are one step for every workstation.
void deleteOperator(QSqlDatabase db, qint64 number, const QString& shownName, qint64 loggedIn);

// After an operator row was changed (name or role) by the name the editor
// showed, inside the write's transaction: refused (SaveRefused) when the row
// written is not the operator numbered `number` (he was renamed elsewhere and
// another took his name) and when no administrator is left; the change is
// written to the operation log. The logged-in operator renamed keeps his
// session: OperatorName follows his row.
void operatorChanged(QSqlDatabase db, qint64 number, const QString& oldName, const QString& oldRole,
                     const QString& newName, const QString& newRole);
// After a new operator was stored, inside the same transaction: on the log.
void operatorAdded(QSqlDatabase db, const QString& name, const QString& role);

// The password change of the logged-in operator.
enum class PasswordChange { Changed, WrongOldPassword, Mismatch, EmptyNewPassword, BlankNewPassword, TooLongNewPassword, Failed };
struct PasswordChangeResult {
    PasswordChange outcome = PasswordChange::Failed;
    QString newHash; // Changed: what is stored now
};
// The operator is the one numbered `number`, whatever his name is now. The
// old password is checked against the hash stored now; the new one must be
// a password Password::refusal takes, and is written only while that hash
// is still the one checked (Failed when it changed meanwhile). Errors of the
// statements reach the caller as DbError.
PasswordChangeResult changePassword(QSqlDatabase db, qint64 number, const QString& oldPassword,
                                    const QString& newPassword, const QString& confirmation);
// The message of each outcome.
QString message(PasswordChange outcome);

// The login's list of operator names, in name order (a record set's query).
QString namesQuery();
// The operator editor's rows: name and role in name order, edited in the
// operators' table (a record set's query).
QString editorQuery();
// The stored password (its salted hash) of the operator of that name;
// nothing when there is none. Throws DbError.
std::optional<QString> storedPassword(QSqlDatabase db, const QString& name);

}
