#include "Form.h"
#include "frmCZYWH.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldEditorWithGrid.h"
#include "OperatorAdmin.h"
#include "Password.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Session.h"
#include "ShellTables.h"
#include <QAbstractItemDelegate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using schema::OperatorAccounts;
const auto& kName = OperatorAccounts::name;
const auto& kRole = OperatorAccounts::role;
const QString kTitle = QStringLiteral("提示");
}

frmCZYWH::frmCZYWH(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmCZYWH"));
    setWindowTitle(QStringLiteral("操作员维护"));
    operatorGrid = Form::control<EditGrid>(this, "VS");
    m_operators = Form::control<Recordset>(this, "Adodc1");
    m_operators->setTable(OperatorAccounts::table());
    cmdadd = Form::button(this, "cmdadd", QStringLiteral("增加用户"));
    cmddelete = Form::button(this, "cmddelete", QStringLiteral("删除用户"));
    cmdsave = Form::button(this, "cmdsave", QStringLiteral("保存"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出"));
    rolesNoteLabel = Form::control<QLabel>(this, "Label1");
    rolesNoteLabel->setWordWrap(true);
    rolesNoteLabel->setText(QStringLiteral("注意：权限g代表管理员，权限h代表审核员，权限c代表抄表员，权限s代表收费员，"
                                   "权限j代表计量员，权限b代表报装员,权限L代表录入员。"));

    auto* l = new QVBoxLayout(this);
    l->addWidget(operatorGrid, 1);
    l->addWidget(rolesNoteLabel);
    l->addLayout(buttonRow({cmdadd, cmddelete, cmdsave, cmdexit}));

    // No edit mode: every cell is edited on a click, the role also by typing.
    GridRules rules;
    rules.editMode = [] { return true; };
    rules.clickEdits = GridRules::any();
    rules.clickNeedsEditMode = false;
    rules.typing = GridRules::Typing::OpenEditor;
    rules.typeEdits = GridRules::fromColumn(1);
    rules.dataErrors = GridRules::DataErrors::Silent;
    applyGridRules(operatorGrid, rules);
    operatorGrid->setWriteFailureHandler([this](const DbError& e) { writeRefused(e); });
    connect(operatorGrid, &EditGrid::gridAfterEdit, this, &frmCZYWH::nameEdited);

    // A new operator is stored under its trimmed name, with its initial
    // password, in the transaction of its insert.
    m_operators->setBeforeInsert([this](QSqlDatabase, QVariantList& values) {
        const int f = m_operators->fieldIndex(kName);
        values[f] = OperatorAdmin::checkedName(values[f].toString());
    });
    m_operators->setAfterInsert([this](QSqlDatabase db, QVariantList& values) {
        const QString name = values[m_operators->fieldIndex(kName)].toString();
        OperatorAdmin::setPasswordHash(db, name, m_initialPasswordHash);
        OperatorAdmin::operatorAdded(db, name, values[m_operators->fieldIndex(kRole)].toString());
        m_numbers.insert(name, OperatorAdmin::numbersByName(db).value(name));
    });
    // No change may leave the office without an administrator; the session
    // follows a rename of its own operator.
    m_operators->setAfterUpdate([this](QSqlDatabase db, const QVariantList& before, const QVariantList& after) {
        const int n = m_operators->fieldIndex(kName), r = m_operators->fieldIndex(kRole);
        m_sessionName = session().OperatorName;
        const qint64 number = m_numbers.value(before[n].toString());
        OperatorAdmin::operatorChanged(db, number, before[n].toString(), before[r].toString(), after[n].toString(),
                                       after[r].toString());
        m_numbers.insert(after[n].toString(), number);
    });

    connect(cmdadd, &QPushButton::clicked, this, &frmCZYWH::addClicked);
    connect(cmddelete, &QPushButton::clicked, this, &frmCZYWH::deleteClicked);
    connect(cmdsave, &QPushButton::clicked, this, &frmCZYWH::saveClicked);
    connect(cmdexit, &QPushButton::clicked, this, [this] { closeForm(); });
}

void frmCZYWH::load()
{
    setClientSizeTwips(6600, 5400);
    placeAt(2400, 1200);
    m_operators->setQuery(OperatorAdmin::editorQuery());
    reload();
    operatorGrid->bind(m_operators);
    operatorGrid->setColChoiceList(1, OperatorAdmin::kRoleChoices);
    layoutBoundGrid(operatorGrid, 0);
}

void frmCZYWH::reload()
{
    DbErrors::attempt(QStringLiteral("读取操作员"), [this] {
        // A name renamed between the two reads finds no number: its row is
        // then refused as changed elsewhere, never taken for another's.
        m_operators->requery();
        m_numbers = OperatorAdmin::numbersByName(m_operators->connection());
    });
}

void frmCZYWH::writeRefused(const DbError& e)
{
    // A rename taken back leaves the session as it was.
    if (!m_sessionName.isEmpty()) session().OperatorName = m_sessionName;
    m_sessionName.clear();
    if (dynamic_cast<const SaveRefused*>(&e)) Prompt::show(e.message(), kTitle, Prompt::Icon::Exclamation);
    else if (e.isConstraintViolation()) Prompt::show(OperatorAdmin::kDuplicateName, kTitle);
    else DbErrors::report(e, QStringLiteral("保存操作员"));
    // Back on the row that was not written, as the user left it.
    if (!m_operators->eof()) operatorGrid->selectCell(m_operators->position() + 1, operatorGrid->currentCol());
}

bool frmCZYWH::writePending()
{
    if (QWidget* editor = operatorGrid->cellEditor()) {
        emit operatorGrid->itemDelegate()->commitData(editor);
        emit operatorGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    try {
        m_operators->updateBatch();
    } catch (const DbError& e) {
        writeRefused(e);
        return false;
    }
    m_sessionName.clear();
    return true;
}

void frmCZYWH::nameEdited(int row, int col)
{
    if (col != 0 || row < 1) return;
    const QString typed = m_operators->valueAt(row - 1, 0).toString();
    if (typed.trimmed() == typed) return;
    m_operators->setValueAt(row - 1, 0, typed.trimmed());
}

void frmCZYWH::addClicked()
{
    if (!writePending()) return;
    const auto password = Prompt::secret(OperatorAdmin::kInitialPasswordPrompt, kTitle);
    if (!password) return;
    if (password->isEmpty()) {
        Prompt::show(OperatorAdmin::kEmptyInitialPassword, kTitle, Prompt::Icon::Exclamation);
        return;
    }
    if (const QString refused = Password::refusal(*password); !refused.isEmpty()) {
        Prompt::show(QStringLiteral("初始") + refused, kTitle, Prompt::Icon::Exclamation);
        return;
    }
    m_initialPasswordHash = Password::hash(*password);
    m_operators->addNew();
    m_operators->set(kRole, OperatorAdmin::kNewRole);
    operatorGrid->selectCell(operatorGrid->rows() - 1, 0);
    operatorGrid->showCell(operatorGrid->rows() - 1, 0);
}

void frmCZYWH::deleteClicked()
{
    if (!ConfirmDelete()) return;
    if (m_operators->eof()) return; // no data row
    if (m_operators->isRecordAdded(m_operators->position())) { // not stored yet
        m_operators->deleteCurrent();
        return;
    }
    const QString name = m_operators->originalValue(kName.name()).toString();
    try {
        OperatorAdmin::deleteOperator(m_operators->connection(), m_numbers.value(name), name, session().OperatorId);
    } catch (const SaveRefused& e) {
        Prompt::show(e.message(), kTitle, Prompt::Icon::Exclamation);
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("删除操作员"));
        return;
    }
    reload();
}

void frmCZYWH::saveClicked() { writePending(); }
