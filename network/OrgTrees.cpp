#include "OrgTrees.h"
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

namespace {
const QString kRoot = QStringLiteral("root");
}

void BuildLineTree(KeyedTree* tree, QSqlDatabase db)
{
    tree->clearNodes();
    tree->addNode({}, kRoot, session().SupplyOfficeName);
    try {
        for (const CodeName& l : Lines(db))
            tree->addNode(kRoot, QStringLiteral("x") + l.code, l.name.trimmed(), QStringLiteral("xl"));
    } catch (const DbError&) {
    }
    tree->expandNode(kRoot);
}

QString BuildDistrictTree(KeyedTree* tree, QSqlDatabase db)
{
    tree->clearNodes();
    tree->addNode({}, kRoot, session().SupplyOfficeName);
    QString last = kRoot;
    try {
        for (const CodeName& o : Offices(db)) {
            const QString officeKey = QStringLiteral("z") + o.code;
            if (tree->addNode(kRoot, officeKey, o.name.trimmed(), QStringLiteral("yyz"))) last = officeKey;
            try {
                for (const DistrictEntry& d : DistrictsOfOffice(db, o.code)) {
                    const QString key = QStringLiteral("t") + d.code;
                    if (tree->addNode(officeKey, key, d.name.trimmed(), DistrictPicture(d.typeName))) last = key;
                }
            } catch (const DbError&) {
            }
        }
    } catch (const DbError&) {
    }
    tree->expandNode(kRoot);
    tree->expandNode(tree->parentKey(last));
    return last;
}
