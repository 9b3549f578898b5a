/*
 * Keeps a hash from text key to tree item beside the items themselves, so nodes are reached by key
 * without searching the tree. The hash holds plain pointers: nodes must be added and removed
 * through addNode, removeNode and clearNodes, or it would point at deleted items. A parent has to
 * be added before its children, and pictures before the nodes that name them. Mouse clicks,
 * keyboard moves and clickNode all end in the nodeClick signal, while selectNode does not emit it.
 */
#include "KeyedTree.h"
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;
}

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);            // lines at the root
    setIndentation(14);                  // the least the tree allows
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Names are shown whole: the column takes the widest node and the tree
    // scrolls sideways when that is wider than the tree.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The only column is also the last one; stretching it would override the width taken from its
    // contents.
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item) emit nodeClick(keyOf(item));
    });
}

void KeyedTree::setPicture(const QString& name, const QIcon& icon) { m_pictures.insert(name, icon); }

QIcon KeyedTree::letterPicture(const QColor& ground, const QString& letter, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ground.darker(150));
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    QFont f = p.font();
    // The letter's height follows the picture: 16 gives 11 pixels, 32 gives 22.
    f.setPixelSize(size * 11 / 16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

QTreeWidgetItem* KeyedTree::addNode(const QString& parentKey, const QString& key, const QString& text,
                                    const QString& picture)
{
    // All refusals come before the item is created, so a failed call leaves the tree unchanged.
    // The empty key is barred because it stands for "no node" in the lookups and for the top level
    // as a parent.
    if (key.isEmpty() || m_nodes.contains(key)) return nullptr;
    QTreeWidgetItem* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = m_nodes.value(parentKey);
        if (!parent) return nullptr;
    }
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, kKeyRole, key);
    item->setData(0, kPictureRole, picture);
    // The icon is copied now, so a later setPicture under this name does not change the node. An
    // unknown name gives an empty icon, yet the name is still stored.
    if (!picture.isEmpty()) item->setIcon(0, m_pictures.value(picture));
    m_nodes.insert(key, item);
    return item;
}

QTreeWidgetItem* KeyedTree::node(const QString& key) const { return m_nodes.value(key); }

QString KeyedTree::keyOf(const QTreeWidgetItem* item) const
{
    return item ? item->data(0, kKeyRole).toString() : QString();
}

QString KeyedTree::nodeText(const QString& key) const
{
    QTreeWidgetItem* i = node(key);
    return i ? i->text(0) : QString();
}

QString KeyedTree::nodePicture(const QString& key) const
{
    QTreeWidgetItem* i = node(key);
    return i ? i->data(0, kPictureRole).toString() : QString();
}

void KeyedTree::setNodePicture(const QString& key, const QString& picture)
{
    QTreeWidgetItem* i = node(key);
    if (!i) return;
    i->setData(0, kPictureRole, picture);
    i->setIcon(0, picture.isEmpty() ? QIcon() : m_pictures.value(picture));
}

QString KeyedTree::parentKey(const QString& key) const
{
    QTreeWidgetItem* i = node(key);
    // Empty for a top-level node as well as for an unknown key; hasNode tells the two apart.
    return i ? keyOf(i->parent()) : QString();
}

QStringList KeyedTree::childKeys(const QString& key) const
{
    QStringList out;
    QTreeWidgetItem* i = node(key);
    if (!i) return out;
    for (int c = 0; c < i->childCount(); ++c) out << keyOf(i->child(c));
    return out;
}

void KeyedTree::forget(QTreeWidgetItem* item)
{
    // Works down the whole subtree and must run while the items still exist, since the keys are
    // read from them.
    for (int c = 0; c < item->childCount(); ++c) forget(item->child(c));
    m_nodes.remove(keyOf(item));
}

void KeyedTree::removeNode(const QString& key)
{
    QTreeWidgetItem* i = node(key);
    if (!i) return;
    forget(i);
    // Deleting an item takes it out of the tree and deletes its children too.
    delete i;
}

void KeyedTree::clearNodes()
{
    // Emptied first, so that a handler run by a signal during clear() cannot look up an item being
    // deleted.
    m_nodes.clear();
    clear();
}

void KeyedTree::expandNode(const QString& key)
{
    if (QTreeWidgetItem* i = node(key)) i->setExpanded(true);
}

bool KeyedTree::isNodeExpanded(const QString& key) const
{
    QTreeWidgetItem* i = node(key);
    return i && i->isExpanded();
}

QString KeyedTree::selectedKey() const
{
    const QList<QTreeWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? QString() : keyOf(sel.first());
}

void KeyedTree::selectNode(const QString& key)
{
    QTreeWidgetItem* i = node(key);
    if (!i) {
        // An unknown key drops the selection instead of leaving the old node selected.
        clearSelection();
        return;
    }
    setCurrentItem(i);
    i->setSelected(true);
    scrollToItem(i);
}

void KeyedTree::clickNode(const QString& key)
{
    // Without this check an unknown key would clear the selection and still be announced.
    if (!hasNode(key)) return;
    selectNode(key);
    emit nodeClick(key);
}

void KeyedTree::keyPressEvent(QKeyEvent* e)
{
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(e);
    QTreeWidgetItem* after = currentItem();
    // The base class has already moved the current item, so comparing the two tells whether the
    // key changed nodes. Up on the first node, or a key that merely expands one, emits nothing.
    if (after && after != before) emit nodeClick(keyOf(after));
}
