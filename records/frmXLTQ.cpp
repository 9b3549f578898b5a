/*
 * Lists the feeder lines in a tree and, on a click on one, adds its districts below it and shows
 * their number. load() builds the lines once; ShowLineDistricts() reads the districts at each
 * click.
 */
#include "frmXLTQ.h"
#include "ArchiveLogic.h"
#include "DbErrors.h"
#include "Form.h"
#include "KeyedTree.h"
#include "OrgCode.h"
#include "OrgTrees.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using OrgCode::Node;

frmXLTQ::frmXLTQ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmXLTQ"));
    setWindowTitle(QStringLiteral("线路台区对照表"));
    lineTree = Form::control<KeyedTree>(this, "TreeView1");
    InstallOrgPictures(lineTree);
    lineTree->setPicture(QStringLiteral("tq"), KeyedTree::letterPicture(QColor(40, 150, 70), QStringLiteral("台")));
    auto* districtCountLabel = new QLabel(QStringLiteral("包含台区数"), this);
    districtCountLabel->setObjectName(QStringLiteral("Label1"));
    districtCountBox = Form::box(this, "Text1");
    districtCountBox->setReadOnly(true);
    districtCountBox->setFixedWidth(60);
    closeButton = Form::button(this, "Command1", QStringLiteral("关闭(&C)"));

    auto* row = new QHBoxLayout;
    row->addWidget(districtCountLabel);
    row->addWidget(districtCountBox);
    row->addStretch();
    row->addWidget(closeButton);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(lineTree, 1);
    l->addLayout(row);

    connect(lineTree, &KeyedTree::nodeClick, this, &frmXLTQ::ShowLineDistricts);
    connect(closeButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmXLTQ::load()
{
    setClientSizeTwips(4500, 5400);
    placeAt(3000, 300);
    BuildLineTree(lineTree, Sql::db());
}

void frmXLTQ::ShowLineDistricts(const QString& key)
{
    // The whole code after the letter names the line.
    const QString line = OrgCode::codeOfKey(key, Node::Line);
    // Clicks on the root or on a district end here, so the box keeps the count of the line clicked
    // last.
    if (line.isEmpty()) return;
    // Stays empty when the read fails: no node is added and the count shows 0.
    QList<StationEntry> districts;
    DbErrors::attempt(QStringLiteral("读取台区"), [&] { districts = DistrictsOfLine(Sql::db(), line); });
    for (const StationEntry& d : districts)
        lineTree->addNode(key, OrgCode::treeKey(Node::District, d.code), d.name, d.picture);
    lineTree->expandNode(OrgCode::kRootKey);
    // The count comes from the list just read, not from the nodes in the tree, so it does not
    // depend on what earlier clicks added.
    districtCountBox->setText(QString::number(districts.size()));
    // repaint() draws the box at once instead of waiting for the event loop.
    districtCountBox->repaint();
}
