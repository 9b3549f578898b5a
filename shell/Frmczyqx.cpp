/*
 * Shows the menu rights in a grid and stores a changed cell as soon as its edit ends. The
 * constructor wires the controls; load() runs the query and binds the grid at the first show. An
 * edit passes from gridAfterEdit to the recordset's update(), whose after-update hook writes the
 * log. The exit button applies the rights for the session's role, then closes.
 */
#include "Form.h"
#include "Frmczyqx.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "OperationLog.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Rights.h"
#include "ShellTables.h"
#include "Session.h"
#include "frmMain.h"
#include <QPushButton>
#include <QVBoxLayout>

Frmczyqx::Frmczyqx(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("Frmczyqx"));
    setWindowTitle(QStringLiteral("操作员授权"));
    rightsGrid = Form::control<EditGrid>(this, "VS");
    m_rights = Form::control<Recordset>(this, "Adodc1");
    m_rights->setTable(schema::MenuRights::table());
    exitButton = new QPushButton(QStringLiteral("退出"), this);
    exitButton->setObjectName(QStringLiteral("Command1"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(rightsGrid);
    l->addWidget(exitButton, 0, Qt::AlignRight);

    // Every changed flag is on the operation log, in the write's transaction.
    m_rights->setAfterUpdate([this](QSqlDatabase db, const QVariantList& before, const QVariantList& after) {
        const QString item = after.value(m_rights->fieldIndex(schema::MenuRights::menuTitle)).toString().trimmed();
        for (int f = 0; f < after.size(); ++f) {
            // A null and a 0 can compare equal as QVariants, so nullness is compared too; a flag
            // going from null to 0 is still logged.
            if (after[f] == before[f] && after[f].isNull() == before[f].isNull()) continue;
            OperationLog::record(db, QStringLiteral("权限：%1 的%2 %3 改为 %4")
                                         .arg(item, m_rights->fieldName(f), before[f].toString(), after[f].toString()));
        }
    });

    GridRules rules;
    rules.clickEdits = GridRules::columns({3, 4, 5, 6, 7, 8});
    rules.clickNeedsEditMode = false;
    applyGridRules(rightsGrid, rules);
    connect(rightsGrid, &EditGrid::gridAfterEdit, this, [this](int, int) {
        try {
            // DbError is caught here because Qt does not support exceptions that leave a slot.
            m_rights->update();
        } catch (const DbError& e) {
            DbErrors::report(e, QStringLiteral("保存"));
        }
    });
    connect(exitButton, &QPushButton::clicked, this, [this] {
        if (frmMain* main = frmMain::existing()) ApplyOperatorRights(main, session().OperatorRole);
        closeForm();
    });
}

void Frmczyqx::load()
{
    placeAt(2000, 0);
    // In pixels 667 by 473, as (10000 + 7) / 15 and (7100 + 7) / 15, unless the layout's minimum
    // is larger.
    setClientSizeTwips(10000, 7100);
    try {
        m_rights->setQuery(Rights::editorQuery());
        m_rights->requery();
        rightsGrid->bind(m_rights);
        for (int c = 2; c < rightsGrid->cols(); ++c) rightsGrid->setColChoiceList(c, QStringLiteral("1|0"));
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取权限"));
    }
}
