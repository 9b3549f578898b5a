// The organisation trees: the district and line trees built from the
// register, and the keyed tree widget they stand on.
#include "KeyedTree.h"
#include "OrgTrees.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include "TestSupport.h"
#include <QSignalSpy>

// Builds the trees from planted rows and checks node keys, texts, pictures, order and expansion,
// then tries the keyed widget by itself. A key is a letter and the record's code: z for an office,
// t for a district, x for a line, all under root. Both tree tests call startAt first, because the
// root's text is the supply office's name.
class tst_orgtrees : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void districtTree();
    void lineTree();
    void keyedTreeFindsAndForgetsByKey();

private:
    // A session on the office whose name heads the trees.
    void startAt(const QString& office)
    {
        // Both rows have to be stored before startSession is called. The QVERIFY below returns
        // from startAt only: if it fails, the calling test is marked failed but runs on.
        insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", office, "202601"});
        insertRow("czy", {"名称", "密码", "角色"}, {"op", "", "g"});
        QVERIFY(startSession(Sql::db(), "op"));
    }
    std::unique_ptr<TestDatabase> m_db;
};

void tst_orgtrees::districtTree()
{
    // Records go in out of order and with spaces round some names; the tree must come out sorted
    // by code and trimmed.
    startAt("城关供电所");
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "西站 "});
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "东站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01002", "二号变", "03"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", " 一号变 ", "01"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01003", "三号变", "99"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"02001", "西变", "01"});
    KeyedTree tree;
    BuildDistrictTree(&tree, Sql::db());
    QCOMPARE(tree.nodeText("root"), QString("城关供电所"));
    QCOMPARE(tree.childKeys("root"), (QStringList{"z01", "z02"}));
    QCOMPARE(tree.nodeText("z02"), QString("西站"));
    QCOMPARE(tree.nodePicture("z01"), QString("yyz"));
    QCOMPARE(tree.childKeys("z01"), (QStringList{"t01001", "t01002", "t01003"}));
    QCOMPARE(tree.nodeText("t01001"), QString("一号变"));
    QCOMPARE(tree.nodePicture("t01001"), QString("gb"));
    QCOMPARE(tree.nodePicture("t01002"), QString("zb")); // type 03 is 专用变
    QCOMPARE(tree.nodePicture("t01003"), QString("gb")); // an unknown type
    QCOMPARE(tree.childKeys("z02"), QStringList{"t02001"});
    QVERIFY(tree.isNodeExpanded("root"));
    QVERIFY(tree.isNodeExpanded("z02")); // the office of the last district added
    QVERIFY(!tree.isNodeExpanded("z01"));
}

void tst_orgtrees::lineTree()
{
    startAt("城关供电所");
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"02", " 西线 "});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    KeyedTree tree;
    BuildLineTree(&tree, Sql::db());
    QCOMPARE(tree.childKeys("root"), (QStringList{"x01", "x02"}));
    QCOMPARE(tree.nodeText("x02"), QString("西线"));
    QCOMPARE(tree.nodePicture("x01"), QString("xl"));
    QVERIFY(tree.isNodeExpanded("root"));
    // A rebuild starts afresh.
    Sql::exec("delete from zd_xl where 线路编号='01'");
    // The same widget is filled again. A key can be used only once, so the old nodes have to be
    // cleared before x02 is added anew.
    BuildLineTree(&tree, Sql::db());
    QCOMPARE(tree.childKeys("root"), QStringList{"x02"});
}

void tst_orgtrees::keyedTreeFindsAndForgetsByKey()
{
    KeyedTree tree;
    QVERIFY(tree.addNode({}, "root", "所"));
    QVERIFY(tree.addNode("root", "z01", "站"));
    QVERIFY(tree.addNode("z01", "t01001", "变"));
    QVERIFY(!tree.addNode("root", "z01", "again"));   // a key is used once
    QVERIFY(!tree.addNode("z09", "t09001", "orphan")); // no such parent
    QCOMPARE(tree.parentKey("t01001"), QString("z01"));
    // The spy counts emissions of nodeClick: one from clickNode, none from selectNode, and one
    // more from a real mouse click.
    QSignalSpy clicks(&tree, &KeyedTree::nodeClick);
    tree.clickNode("t01001");
    QCOMPARE(tree.selectedKey(), QString("t01001"));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toString(), QString("t01001"));
    tree.selectNode("z01"); // selecting is not clicking
    QCOMPARE(clicks.count(), 1);
    tree.expandNode("root");
    // The mouse click is aimed by the item's rectangle in the viewport, which needs a window that
    // is shown and laid out.
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.node("root")).center());
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.last().first().toString(), QString("root"));
    // A node takes its descendants with it, and their keys are forgotten as well, so z01 can be
    // added again.
    tree.removeNode("z01");
    QVERIFY(!tree.hasNode("z01"));
    QVERIFY(!tree.hasNode("t01001"));
    QVERIFY(tree.addNode("root", "z01", "站")); // the key is free again
}

QTEST_MAIN(tst_orgtrees)
#include "tst_orgtrees.moc"
