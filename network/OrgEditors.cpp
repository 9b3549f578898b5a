/*
 * Builds the parts shared by the line and district windows: the tree, the record sets and the
 * layout that joins them. Controls are created by name on the window given.
 */
#include "OrgEditors.h"
#include "EditGrid.h"
#include "Form.h"
#include "KeyedTree.h"
#include "OrgTrees.h"
#include "Recordset.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

KeyedTree* makeOrgTree(QWidget* window)
{
    auto* tree = Form::control<KeyedTree>(window, "TreeView1");
    InstallOrgPictures(tree);
    return tree;
}

Recordset* tableControl(QWidget* window, const char* name, const QString& table)
{
    auto* rs = Form::control<Recordset>(window, name);
    rs->setTable(table);
    return rs;
}

QHBoxLayout* treeBesideFields(KeyedTree* tree, QGroupBox* fields, EditGrid* grid, int rightStretch)
{
    auto* right = new QVBoxLayout;
    right->addWidget(fields);
    right->addWidget(grid, 1);
    auto* top = new QHBoxLayout;
    // The cap keeps the tree narrow on a wide window; the fields and grid take the remaining
    // width.
    tree->setMaximumWidth(twips(2400));
    top->addWidget(tree, 1);
    top->addLayout(right, rightStretch);
    return top;
}

void readInto(Recordset* rs, const OrgLogic::Rows& rows)
{
    // The new statement must be in place before requery, which reads by it.
    rs->setQuery(rows.statement, rows.binds);
    rs->requery();
}
