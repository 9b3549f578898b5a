/*
 * Reads and changes the operator accounts and refuses a change that would leave the system without
 * an administrator. Refusals are thrown as SaveRefused, while changePassword returns its ordinary
 * refusals as an outcome that message turns into a sentence. deleteOperator and changePassword
 * open their own transaction and commit it after the log row is written; operatorChanged and
 * operatorAdded run inside the caller's, after the row was stored. An operator is matched by
 * number, with the shown name as a check that he is still the same one.
 */
#include "OperatorAdmin.h"
#include "DbErrors.h"
#include "Dialect.h"
#include "OperationLog.h"
#include "PeriodGuard.h"
#include "Session.h"
#include "Password.h"
#include "SessionStart.h"
#include "ShellTables.h"
#include "Statements.h"

namespace OperatorAdmin {

using schema::OperatorAccounts;

QString checkedName(const QString& typed)
{
    // The test is on the key and not on the typed text, so a name made up of blanks alone is
    // refused too.
    const QString name = operatorNameKey(typed);
    if (name.isEmpty()) throw SaveRefused(kEmptyName);
    return name;
}

void setPasswordHash(QSqlDatabase db, const QString& name, const QString& hash)
{
    // An update that matches no row is no database error; the row count of 0 is the one sign that
    // the name does not exist.
    if (Sql::exec(db, Sql::text<"update {OperatorAccounts} set {OperatorAccounts.password}=? where {OperatorAccounts.name}=?",
                            OperatorAccounts>,
                  {hash, name})
        == 0)
        throw SaveRefused(QStringLiteral("操作员“%1”不存在。").arg(name));
}

QHash<QString, qint64> numbersByName(QSqlDatabase db)
{
    QHash<QString, qint64> out;
    using Numbered = Sql::Row<OperatorAccounts::name, OperatorAccounts::number>;
    for (const Numbered& r : Sql::read<Numbered>(db, Sql::text<"select {columns} from {OperatorAccounts}", OperatorAccounts, Numbered>))
        out.insert(r[OperatorAccounts::name], r[OperatorAccounts::number]);
    return out;
}

void deleteOperator(QSqlDatabase db, qint64 number, const QString& shownName, qint64 loggedIn)
{
    // Compared by number, so a rename since the login does not get round it. The check is passed
    // over for number 0, which therefore never counts as the logged-in operator.
    if (number != 0 && number == loggedIn) throw SaveRefused(kDeleteLoggedIn);
    Transaction tx(db);
    // Locked before the first read. With two administrators left and two workstations each
    // deleting one, the second waits here, then finds no other g and is refused; without the lock
    // both could see the other's administrator and delete.
    Dialect::lockTable(db, OperatorAccounts::table());
    // The operator the editor showed, as he is now.
    using Role = Sql::Row<OperatorAccounts::role>;
    // Number and name must both match: a rename elsewhere leaves the number but not the name, a
    // deletion leaves neither, and both end in the same refusal.
    const auto role = Sql::readOne<Role>(db,
                                         Sql::text<"select {columns} from {OperatorAccounts} where {OperatorAccounts.number}=? "
                                                   "and {OperatorAccounts.name}=?",
                                                   OperatorAccounts, Role>,
                                         {number, shownName});
    if (!role) throw SaveRefused(kChangedElsewhere.arg(shownName));
    if ((*role)[OperatorAccounts::role] == QLatin1String("g")) {
        // The row is still there at this point, so its own number is left out of the search for
        // another administrator.
        const bool another = Sql::exists(
            db, Sql::text<"select 1 from {OperatorAccounts} where {OperatorAccounts.role}='g' and {OperatorAccounts.number}<>?",
                          OperatorAccounts>,
            {number});
        if (!another) throw SaveRefused(kDeleteLastAdministrator);
    }
    Sql::execExpect(db, 1, Sql::text<"delete from {OperatorAccounts} where {OperatorAccounts.number}=?", OperatorAccounts>,
                    {number});
    // Logged before the commit, so the deletion and its log row are stored together or not at all.
    OperationLog::record(db, QStringLiteral("删除操作员 %1").arg(shownName));
    tx.commit();
}

void operatorChanged(QSqlDatabase db, qint64 number, const QString& oldName, const QString& oldRole,
                     const QString& newName, const QString& newRole)
{
    // The row was written by the name shown: it must still be the operator
    // shown under it.
    if (!Sql::exists(db,
                     Sql::text<"select 1 from {OperatorAccounts} where {OperatorAccounts.number}=? and {OperatorAccounts.name}=?",
                               OperatorAccounts>,
                     {number, newName}))
        throw SaveRefused(kChangedElsewhere.arg(oldName));
    // Taking the role g away is the one change here that can lose the last administrator, so other
    // changes do without the lock. The new role is already written when the query runs: whatever g
    // it finds is one that remains, and unlike in deleteOperator no number needs leaving out.
    if (oldRole == QLatin1String("g") && newRole != QLatin1String("g")) {
        // Every workstation's change of an administrator waits here, so two
        // cannot each take away one of the last two.
        Dialect::lockTable(db, OperatorAccounts::table());
        if (!Sql::exists(db, Sql::text<"select 1 from {OperatorAccounts} where {OperatorAccounts.role}='g'", OperatorAccounts>))
            throw SaveRefused(kDemoteLastAdministrator);
    }
    // The rename is logged before the session takes the new name, so an operator who renames
    // himself appears in that row under his old name. A role change in the same save is logged
    // afterwards, under the new name: 甲 renamed 乙 and moved from c to g gives one row for the name
    // and one for the role of 乙.
    if (oldName != newName) {
        OperationLog::record(db, QStringLiteral("操作员 %1 改名为 %2").arg(oldName, newName));
        if (number == session().OperatorId) session().OperatorName = newName;
    }
    if (oldRole != newRole)
        OperationLog::record(db, QStringLiteral("操作员 %1 的角色 %2 改为 %3").arg(newName, oldRole, newRole));
}

void operatorAdded(QSqlDatabase db, const QString& name, const QString& role)
{
    OperationLog::record(db, QStringLiteral("增加操作员 %1（角色 %2）").arg(name, role));
}

PasswordChangeResult changePassword(QSqlDatabase db, qint64 number, const QString& oldPassword,
                                    const QString& newPassword, const QString& confirmation)
{
    // Starts as Failed, the default of the struct, so a return that sets no outcome reports a
    // failure.
    PasswordChangeResult r;
    using Account = Sql::Row<OperatorAccounts::name, OperatorAccounts::password>;
    const auto row = Sql::readOne<Account>(
        db, Sql::text<"select {columns} from {OperatorAccounts} where {OperatorAccounts.number}=?", OperatorAccounts, Account>,
        {number});
    const QString name = row ? (*row)[OperatorAccounts::name] : QString();
    const QString stored = row ? (*row)[OperatorAccounts::password] : QString();
    // The old password is judged before anything is said about the new one. A number without a row
    // gives the same answer as a wrong password, and verify is not called for it.
    if (!row || !Password::verify(stored, oldPassword)) {
        r.outcome = PasswordChange::WrongOldPassword;
        return r;
    }
    if (newPassword != confirmation) {
        r.outcome = PasswordChange::Mismatch;
        return r;
    }
    if (newPassword.isEmpty()) {
        r.outcome = PasswordChange::EmptyNewPassword;
        return r;
    }
    // Trimming would empty both kinds, so the test for a truly empty password has to come first
    // for each to get its own message.
    if (newPassword.trimmed().isEmpty()) {
        r.outcome = PasswordChange::BlankNewPassword;
        return r;
    }
    // A password of exactly kMaxLength passes. The size counts UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (newPassword.size() > Password::kMaxLength) {
        r.outcome = PasswordChange::TooLongNewPassword;
        return r;
    }
    // Hashed before the transaction begins, so that the transaction spans just the update and the
    // log row.
    const QString hash = Password::hash(newPassword);
    Transaction tx(db);
    // Only over the hash just checked: a change made meanwhile elsewhere wins.
    if (Sql::exec(db,
                  Sql::text<"update {OperatorAccounts} set {OperatorAccounts.password}=? where {OperatorAccounts.number}=? "
                            "and {OperatorAccounts.password}=?",
                            OperatorAccounts>,
                  {hash, number, stored})
        != 1)
        return r; // Failed, nothing written
    OperationLog::record(db, QStringLiteral("操作员 %1 修改了密码").arg(name));
    tx.commit();
    // Set after the commit: if that throws, the caller gets the error and no result that says
    // Changed.
    r.outcome = PasswordChange::Changed;
    r.newHash = hash;
    return r;
}

QString namesQuery()
{
    using Name = Sql::Row<OperatorAccounts::name>;
    return Sql::text<"select {columns} from {OperatorAccounts} order by {OperatorAccounts.name}", OperatorAccounts, Name>;
}

// The rows carry no number, since only these two columns are selected; numbersByName supplies it
// by name.
QString editorQuery()
{
    using Shown = Sql::Row<OperatorAccounts::name, OperatorAccounts::role>;
    return Sql::text<"select {columns} from {OperatorAccounts} order by {OperatorAccounts.name}", OperatorAccounts, Shown>;
}

std::optional<QString> storedPassword(QSqlDatabase db, const QString& name)
{
    using Stored = Sql::Row<OperatorAccounts::password>;
    const auto r = Sql::readOne<Stored>(
        db, Sql::text<"select {columns} from {OperatorAccounts} where {OperatorAccounts.name} = ?", OperatorAccounts, Stored>,
        {name});
    // Nothing means no such operator, which the caller can tell from an operator whose stored
    // password is empty.
    if (!r) return std::nullopt;
    return (*r)[OperatorAccounts::password];
}

QString message(PasswordChange outcome)
{
    switch (outcome) {
    case PasswordChange::Changed: return QStringLiteral("密码修改成功！");
    case PasswordChange::WrongOldPassword: return QStringLiteral("对不起！密码错误,不能修改！");
    case PasswordChange::Mismatch: return QStringLiteral("密码输入不一致，修改失败。");
    case PasswordChange::EmptyNewPassword: return QStringLiteral("新密码不能为空，修改失败。");
    case PasswordChange::BlankNewPassword: return QStringLiteral("新密码不能全是空格，修改失败。");
    case PasswordChange::TooLongNewPassword:
        return QStringLiteral("新密码不能超过%1个字符，修改失败。").arg(Password::kMaxLength);
    // Leaves the switch for the general sentence below, which also serves a value outside the
    // enum. Without a default label a compiler can warn when a new outcome has no case.
    case PasswordChange::Failed: break;
    }
    return QStringLiteral("密码修改失败！");
}

}
