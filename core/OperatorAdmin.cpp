/*
 * Guards the writes to operator rows: names, password hashes, deletion and password change. Rules
 * that an operator may break by input are raised as SaveRefused, while the password change reports
 * its result as an outcome that message() turns into text. Deletion relies on a table lock; the
 * password change instead relies on a condition in its update.
 */
#include "OperatorAdmin.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "Password.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QSqlQuery>

namespace OperatorAdmin {

QString checkedName(const QString& typed)
{
    const QString name = operatorNameKey(typed);
    if (name.isEmpty()) throw SaveRefused(kEmptyName);
    return name;
}

void setPasswordHash(QSqlDatabase db, const QString& name, const QString& hash)
{
    // The count of updated rows tells whether the operator exists, so no separate query is needed.
    if (Sql::exec(db, QStringLiteral("update czy set 密码=? where 名称=?"), {hash, name}) == 0)
        throw SaveRefused(QStringLiteral("操作员“%1”不存在。").arg(name));
}

void deleteOperator(QSqlDatabase db, const QString& name, const QString& loggedIn)
{
    // Both names go through the same key as at the login, so a difference in surrounding blanks
    // cannot hide that they are the same operator.
    if (operatorNameKey(name) == operatorNameKey(loggedIn)) throw SaveRefused(kDeleteLoggedIn);
    Transaction tx(db);
    // The lock precedes the role check. Without it two workstations could each see the other's
    // administrator remaining and delete both. A refusal leaves before the commit.
    Dialect::lockTable(db, QStringLiteral("czy"));
    const auto role = Sql::row(db, QStringLiteral("select 角色 from czy where 名称=?"), {name});
    if (role && role->value(0).toString() == QLatin1String("g")) {
        const bool another = Sql::exists(db, QStringLiteral("select 1 from czy where 角色='g' and 名称<>?"), {name});
        if (!another) throw SaveRefused(kDeleteLastAdministrator);
    }
    // A name that has no row skips the administrator check, deletes nothing and still commits
    // without an error.
    Sql::exec(db, QStringLiteral("delete from czy where 名称=?"), {name});
    tx.commit();
}

// The checks run in a fixed order and the first that fails decides the outcome. Nothing is written
// before all have passed. An unknown operator gets the same answer as a wrong old password.
PasswordChangeResult changePassword(QSqlDatabase db, const QString& name, const QString& oldPassword,
                                    const QString& newPassword, const QString& confirmation)
{
    PasswordChangeResult r;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 密码 from czy where 名称=?"), {name});
    const bool found = q.next();
    const QString stored = found ? q.value(0).toString() : QString();
    Sql::close(q);
    if (!found || !Password::verify(stored, oldPassword)) {
        r.outcome = PasswordChange::WrongOldPassword;
        return r;
    }
    // An empty new password with a filled confirmation is a Mismatch; only when both are empty is
    // EmptyNewPassword reached.
    if (newPassword != confirmation) {
        r.outcome = PasswordChange::Mismatch;
        return r;
    }
    if (newPassword.isEmpty()) {
        r.outcome = PasswordChange::EmptyNewPassword;
        return r;
    }
    // Hashing throws std::runtime_error when memory runs out, at a point where the row is still
    // untouched.
    const QString hash = Password::hash(newPassword);
    // Only over the hash just checked: a change made meanwhile elsewhere wins.
    if (Sql::exec(db, QStringLiteral("update czy set 密码=? where 名称=? and 密码=?"), {hash, name, stored}) != 1)
        return r; // Failed, nothing written
    r.outcome = PasswordChange::Changed;
    r.newHash = hash;
    return r;
}

QString message(PasswordChange outcome)
{
    switch (outcome) {
    case PasswordChange::Changed: return QStringLiteral("密码修改成功！");
    case PasswordChange::WrongOldPassword: return QStringLiteral("对不起！密码错误,不能修改！");
    case PasswordChange::Mismatch: return QStringLiteral("密码输入不一致，修改失败。");
    case PasswordChange::EmptyNewPassword: return QStringLiteral("新密码不能为空，修改失败。");
    // Failed has no text of its own here and shares the closing return.
    case PasswordChange::Failed: break;
    }
    return QStringLiteral("密码修改失败！");
}

}
