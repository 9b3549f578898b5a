/*
 * Asks for the old password and twice for the new one, and leaves both the checking and the
 * storing to OperatorAdmin::changePassword(). okClicked() ends in one of three ways: a database
 * error, a refused change or a change made, and only the last touches the session. The window
 * stays open after each of them, with the texts still in its boxes.
 */
#include "DbErrors.h"
#include "Form.h"
#include "frmMMXG.h"
#include "FieldEditorWithGrid.h"
#include "OperatorAdmin.h"
#include "Password.h"
#include "Prompt.h"
#include "Session.h"
#include "Sql.h"
#include <QGridLayout>
#include <QVBoxLayout>

frmMMXG::frmMMXG(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmMMXG"));
    setWindowTitle(QStringLiteral("密码修改"));
    oldPasswordBox = Form::box(this, "Text1");
    newPasswordBox = Form::box(this, "Text2");
    confirmPasswordBox = Form::box(this, "Text3");
    // The old password as long as a check takes; the new one a character
    // longer than a password may be, so that a longer text pasted is refused
    // as too long, never cut to one that would be taken.
    for (QLineEdit* t : {oldPasswordBox, newPasswordBox, confirmPasswordBox}) t->setEchoMode(QLineEdit::Password);
    oldPasswordBox->setMaxLength(Password::kMaxCheckedLength);
    newPasswordBox->setMaxLength(Password::kMaxLength + 1);
    confirmPasswordBox->setMaxLength(Password::kMaxLength + 1);
    OKButton = Form::button(this, "OKButton", QStringLiteral("确定"));
    CancelButton = Form::button(this, "CancelButton", QStringLiteral("取消"));

    auto* l = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    Form::place(fields, 0, 0, QStringLiteral("旧 密 码："), oldPasswordBox);
    Form::place(fields, 1, 0, QStringLiteral("新 密 码："), newPasswordBox);
    Form::place(fields, 2, 0, QStringLiteral("确认密码："), confirmPasswordBox);
    l->addLayout(fields);
    l->addLayout(buttonRow({OKButton, CancelButton}));

    connect(OKButton, &QPushButton::clicked, this, &frmMMXG::okClicked);
    connect(CancelButton, &QPushButton::clicked, this, [this] { closeForm(); });
}

void frmMMXG::load()
{
    setClientSizeTwips(4800, 2400);
    placeAt(4000, 2000);
}

void frmMMXG::okClicked()
{
    using OperatorAdmin::PasswordChange;
    Session& s = session();
    OperatorAdmin::PasswordChangeResult r;
    try {
        // The operator comes from the session, not from a box, so the change is asked for the
        // logged-in operator alone. The texts are passed on as typed, without trimming.
        r = OperatorAdmin::changePassword(Sql::db(), s.OperatorId, oldPasswordBox->text(), newPasswordBox->text(), confirmPasswordBox->text());
    } catch (const DbError& e) {
        Prompt::show({OperatorAdmin::message(PasswordChange::Failed), QStringLiteral("错误"), Prompt::Icon::Critical,
                      Prompt::Buttons::Ok, DbErrors::detail(e)});
        DbErrors::logFailure(e, QStringLiteral("修改密码"));
        return;
    }
    // Refusals come back as an outcome, not as an exception; the session must keep its old hash
    // for them.
    if (r.outcome != PasswordChange::Changed) {
        Prompt::error(OperatorAdmin::message(r.outcome));
        return;
    }
    // The session holds its own copy of the hash, which would be out of date after the change if
    // it were not replaced here.
    s.OperatorPassword = r.newHash;
    Prompt::info(OperatorAdmin::message(r.outcome));
}
