#pragma once
// Keeping the operators (czy): what the operator editor and the password
// change may write. Passwords are stored as hashes only (Password).
#include <QSqlDatabase>
#include <QString>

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

// Delete an operator. Refused (SaveRefused) for the operator logged in here
// and for the last administrator (role g); the check and the deletion are
// one step for every workstation.
void deleteOperator(QSqlDatabase db, const QString& name, const QString& loggedIn);

// After an operator row was changed (name or role), inside the write's
// transaction: refused (SaveRefused) when no administrator is left; the
// change is written to the operation log. The logged-in operator renamed
// keeps his session: OperatorName follows the row.
void operatorChanged(QSqlDatabase db, const QString& oldName, const QString& oldRole, const QString& newName,
                     const QString& newRole);
// After a new operator was stored, inside the same transaction: on the log.
void operatorAdded(QSqlDatabase db, const QString& name, const QString& role);

// The password change of the logged-in operator.
enum class PasswordChange { Changed, WrongOldPassword, Mismatch, EmptyNewPassword, Failed };
struct PasswordChangeResult {
    PasswordChange outcome = PasswordChange::Failed;
    QString newHash; // Changed: what is stored now
};
// The old password is checked against the hash stored now; the new one is
// written only while that hash is still the one checked (Failed when it
// changed meanwhile). Errors of the statements reach the caller as DbError.
PasswordChangeResult changePassword(QSqlDatabase db, const QString& name, const QString& oldPassword,
                                    const QString& newPassword, const QString& confirmation);
// The message of each outcome.
QString message(PasswordChange outcome);

}
