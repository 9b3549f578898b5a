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
    TreeView1 = Form::control<KeyedTree>(this, "TreeView1");
    InstallOrgPictures(TreeView1);
    TreeView1->setPicture(QStringLiteral("tq"), KeyedTree::letterPicture(QColor(40, 150, 70), QStringLiteral("台")));
    auto* Label1 = new QLabel(QStringLiteral("包含台区数"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = Form::box(this, "Text1");
    Text1->setReadOnly(true);
    Text1->setFixedWidth(60);
    Command1 = Form::button(this, "Command1", QStringLiteral("关闭(&C)"));

    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Text1);
    row->addStretch();
    row->addWidget(Command1);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(TreeView1, 1);
    l->addLayout(row);

    connect(TreeView1, &KeyedTree::nodeClick, this, &frmXLTQ::ShowLineDistricts);
    connect(Command1, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmXLTQ::load()
{
    setClientSizeTwips(4500, 5400);
    placeAt(3000, 300);
    BuildLineTree(TreeView1, Sql::db());
}

void frmXLTQ::ShowLineDistricts(const QString& key)
{
    // The whole code after the letter names the line.
    const QString line = OrgCode::codeOfKey(key, Node::Line);
    if (line.isEmpty()) return;
    QList<StationEntry> districts;
    DbErrors::attempt(QStringLiteral("读取台区"), [&] { districts = DistrictsOfLine(Sql::db(), line); });
    for (const StationEntry& d : districts)
        TreeView1->addNode(key, OrgCode::treeKey(Node::District, d.code), d.name, d.picture);
    TreeView1->expandNode(OrgCode::kRootKey);
    Text1->setText(QString::number(districts.size()));
    Text1->repaint();
}
