#pragma once
// A tree whose nodes are found by a text key ("root", "z01", "t01001" ...),
// as the organisation and customer windows build them: each node has a key,
// a text and a picture from the tree's own picture list, and hangs under the
// node of its parent key (none for the top level).
#include <QHash>
#include <QIcon>
#include <QTreeWidget>

class KeyedTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit KeyedTree(QWidget* parent = nullptr);

    // The picture list: a node names its picture by key ("xl", "yyz" ...).
    void setPicture(const QString& name, const QIcon& icon);
    // A small square picture with a letter on a coloured ground.
    static QIcon letterPicture(const QColor& ground, const QString& letter, int size = 16);

    // Add a node; nullptr when the key is already taken or the parent key is
    // unknown (nothing is added then).
    QTreeWidgetItem* addNode(const QString& parentKey, const QString& key, const QString& text,
                             const QString& picture = {});
    QTreeWidgetItem* node(const QString& key) const;
    bool hasNode(const QString& key) const { return m_nodes.contains(key); }
    QString keyOf(const QTreeWidgetItem* item) const;
    QString nodeText(const QString& key) const;
    QString nodePicture(const QString& key) const;
    // Give a node another picture of the list (removed, replaced ...).
    void setNodePicture(const QString& key, const QString& picture);
    QString parentKey(const QString& key) const;
    QStringList childKeys(const QString& key) const;
    // Remove a node with everything under it.
    void removeNode(const QString& key);
    void clearNodes();
    void expandNode(const QString& key);
    bool isNodeExpanded(const QString& key) const;

    // The selected node's key; empty when none is selected.
    QString selectedKey() const;
    void selectNode(const QString& key);
    // Select the node and act as if the user had clicked it.
    void clickNode(const QString& key);

signals:
    // The user clicked a node or moved to it with the keyboard.
    void nodeClick(const QString& key);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void forget(QTreeWidgetItem* item);
    QHash<QString, QTreeWidgetItem*> m_nodes;
    QHash<QString, QIcon> m_pictures;
};
