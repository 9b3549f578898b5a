/*
 * Turns rows of the organisation register into the nodes of a KeyedTree, one builder for the lines
 * and one for the offices with their districts. Both clear the tree and put in the root before
 * anything is read, so a failed reading still leaves a tree with its root. Node keys come from
 * treeKey, and the picture names given with the nodes are those InstallOrgPictures sets.
 */
#include "OrgTrees.h"
#include "DbErrors.h"
#include "KeyedTree.h"
#include "OrgLogic.h"
#include "Session.h"

void InstallOrgPictures(KeyedTree* tree)
{
    tree->setPicture(QStringLiteral("xl"), KeyedTree::letterPicture(QColor(200, 120, 0), QStringLiteral("线")));
    tree->setPicture(QStringLiteral("yyz"), KeyedTree::letterPicture(QColor(40, 110, 180), QStringLiteral("站")));
    tree->setPicture(QStringLiteral("gb"), KeyedTree::letterPicture(QColor(40, 150, 70), QStringLiteral("公")));
    tree->setPicture(QStringLiteral("zb"), KeyedTree::letterPicture(QColor(170, 50, 50), QStringLiteral("专")));
}

using OrgCode::kRootKey;
using OrgCode::Node;
using OrgCode::treeKey;

void BuildLineTree(KeyedTree* tree, QSqlDatabase db)
{
    tree->clearNodes();
    tree->addNode({}, kRootKey, session().SupplyOfficeName);
    DbErrors::attempt(QStringLiteral("读取线路"), [&] {
        for (const OrgLogic::CodeName& l : OrgLogic::Lines(db))
            tree->addNode(kRootKey, treeKey(Node::Line, l.code), l.name.trimmed(), QStringLiteral("xl"));
    });
    tree->expandNode(kRootKey);
}

QString BuildDistrictTree(KeyedTree* tree, QSqlDatabase db)
{
    tree->clearNodes();
    tree->addNode({}, kRootKey, session().SupplyOfficeName);
    // Stays the root's key while no office is added, then follows each node for which addNode
    // returns true.
    QString last = kRootKey;
    // One failure ends the whole reading: the tree shows what was read.
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        for (const OrgLogic::CodeName& o : OrgLogic::Offices(db)) {
            const QString officeKey = treeKey(Node::Office, o.code);
            if (tree->addNode(kRootKey, officeKey, o.name.trimmed(), QStringLiteral("yyz"))) last = officeKey;
            for (const OrgLogic::DistrictEntry& d : OrgLogic::DistrictsOfOffice(db, o.code)) {
                const QString key = treeKey(Node::District, d.code.text());
                if (tree->addNode(officeKey, key, d.name.trimmed(), OrgLogic::DistrictPicture(d.typeName))) last = key;
            }
        }
    });
    tree->expandNode(kRootKey);
    // When the last node is a district this opens its office; when it is an office without
    // districts, the parent is the root, which is open already.
    tree->expandNode(tree->parentKey(last));
    return last;
}
