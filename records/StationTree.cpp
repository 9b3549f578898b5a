/*
 * Fills a tree with offices and their districts, adds customers and meters below them on request,
 * and finds customers in it. Node keys carry both the kind and the code, so a key alone tells what
 * to load beneath it. A search keeps its result list, the row reached in it and the tree position
 * to go on from; find() sets all three and findNext() moves them forward, so find() has to come
 * first. The functions at the end build the search boxes and connect them to these two calls. The
 * connection must be set before the tree is built or searched.
 */
#include "StationTree.h"
#include "CustomerChooser.h"
#include "DbErrors.h"
#include "CustomerLogic.h"
#include "KeyedTree.h"
#include "MeterLogic.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "Session.h"
#include "Form.h"
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTreeWidgetItemIterator>

// The names registered here are the ones the station entries and MeterPicture hand to addNode, so
// a name changed here must be changed there too.
void InstallStationPictures(KeyedTree* tree)
{
    tree->setPicture(QStringLiteral("yyz"), KeyedTree::letterPicture(QColor(40, 110, 180), QStringLiteral("站")));
    tree->setPicture(QStringLiteral("gb"), KeyedTree::letterPicture(QColor(40, 150, 70), QStringLiteral("公")));
    tree->setPicture(QStringLiteral("zb"), KeyedTree::letterPicture(QColor(170, 50, 50), QStringLiteral("专")));
    tree->setPicture(QStringLiteral("yh"), KeyedTree::letterPicture(QColor(120, 90, 170), QStringLiteral("户")));
    tree->setPicture(QStringLiteral("db"), KeyedTree::letterPicture(QColor(0, 140, 150), QStringLiteral("表")));
    tree->setPicture(QStringLiteral("ty"), KeyedTree::letterPicture(QColor(140, 140, 140), QStringLiteral("停")));
    tree->setPicture(QStringLiteral("cc"), KeyedTree::letterPicture(QColor(200, 120, 0), QStringLiteral("拆")));
}

void BuildStationTree(KeyedTree* tree, QSqlDatabase db)
{
    using OrgCode::Node;
    // Clearing first makes a repeated call a fresh build; customers and meters loaded earlier go
    // with the old nodes.
    tree->clearNodes();
    // The root is added outside the guarded read, so it exists even when the offices cannot be
    // read and build() can still select it.
    tree->addNode({}, OrgCode::kRootKey, session().SupplyOfficeName);
    // A failed read shows what the tree got so far and says so.
    DbErrors::attempt(QStringLiteral("读取营业站和台区"), [&] {
        for (const StationEntry& o : StationOffices(db)) {
            const QString officeKey = OrgCode::treeKey(Node::Office, o.code);
            // The office goes in before its districts because they name it as their parent by key.
            tree->addNode(OrgCode::kRootKey, officeKey, o.name, o.picture);
            for (const StationEntry& d : StationDistricts(db, o.code))
                tree->addNode(officeKey, OrgCode::treeKey(Node::District, d.code), d.name, d.picture);
        }
    });
}

namespace {
// Every key of the tree in display order (depth first).
QStringList keysInOrder(const KeyedTree* tree)
{
    QStringList out;
    // The iterator takes a non-const tree, hence the cast; the loop just reads keys.
    for (QTreeWidgetItemIterator it(const_cast<KeyedTree*>(tree)); *it; ++it) out << tree->keyOf(*it);
    return out;
}
} // namespace

StationTree::StationTree(KeyedTree* tree, Levels levels, QObject* parent)
    : QObject(parent), m_tree(tree), m_levels(levels)
{
    InstallStationPictures(tree);
}

// The window is also the parent of the new object, so Qt deletes it together with the window and
// the caller need not.
StationTree* StationTree::inWindow(QWidget* window, Levels levels)
{
    return new StationTree(Form::control<KeyedTree>(window, "TreeView1"), levels, window);
}

void StationTree::build(const QString& selectKey)
{
    BuildStationTree(m_tree, m_db);
    QString key = selectKey;
    // With no key given the first office is selected, or the root when there are no offices, so
    // there is a key to select either way.
    if (key.isEmpty()) {
        const QStringList offices = m_tree->childKeys(OrgCode::kRootKey);
        key = offices.isEmpty() ? OrgCode::kRootKey : offices.first();
    }
    m_tree->expandNode(OrgCode::kRootKey);
    m_tree->selectNode(key);
    m_tree->expandNode(key);
}

// Adds one level below the given node. Office nodes need nothing, as their districts came with the
// build, and customer nodes get meters just when the level setting asks for them. A database error
// is reported here and not passed on.
void StationTree::loadChildren(const QString& key)
{
    using OrgCode::Node;
    const auto d = OrgCode::decodeTreeKey(key);
    if (!d) return;
    try {
        if (d->kind == Node::District) {
            for (const StationEntry& c : CustomersOfDistrict(m_db, d->code))
                m_tree->addNode(key, OrgCode::treeKey(Node::Customer, c.code), c.name, c.picture);
        } else if (d->kind == Node::Customer && m_levels == Levels::CustomersAndMeters) {
            for (const MeterEntry& m : MetersOfCustomer(m_db, d->code))
                m_tree->addNode(key, OrgCode::treeKey(Node::Meter, m.number), MeterCaption(m.number),
                                MeterPicture(m.removalFlag, m.state, m_meterPictures == MeterPictures::Archive));
        }
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取用户"));
    }
}

// Returns the index of the match in display order, so that the caller can go on behind it, or -1
// with the selection untouched. Customers not yet loaded into the tree have no node and cannot
// match.
int StationTree::matchFrom(int from, const QString& customerNumber)
{
    // Only customer nodes match, by the whole number: a short number that
    // two offices share finds each office's customer at its own node.
    const QStringList keys = keysInOrder(m_tree);
    // The key list was taken before the loop. Expanding a node may change the tree, but the
    // function returns right after, so old indexes are not used again.
    for (int i = qMax(0, from); i < keys.size(); ++i) {
        if (OrgCode::codeOfKey(keys[i], OrgCode::Node::Customer) == customerNumber) {
            m_tree->selectNode(keys[i]);
            m_tree->expandNode(keys[i]);
            return i;
        }
    }
    return -1;
}

// Keeps the flag and the signal together; the signal is what enables the 继续查找 button made in
// makeSearchFrame.
void StationTree::setCanFindNext(bool on)
{
    m_canFindNext = on;
    emit findNextEnabled(on);
}

// A number without a name goes through the customer chooser; otherwise both texts go to
// FindCustomers. The returned number is the first result even when the tree has no node for it, so
// the window can still show that customer. Empty means cancelled or nothing found.
QString StationTree::find(const QString& shortNumber, const QString& name)
{
    try {
        if (name.trimmed().isEmpty() && !shortNumber.trimmed().isEmpty()) {
            // A number names one customer: the operator chooses when several
            // business offices share the short number.
            QList<CustomerNumbers::Candidate> present;
            for (const auto& c : CustomerNumbers::Candidates(m_db, shortNumber))
                if (!c.closed) present << c;
            const CustomerChoice chosen = chooseCustomer(present);
            // Leaves before the results are touched, so after a cancel the previous search can
            // still be continued.
            if (chosen.cancelled) return {};
            m_results.clear();
            if (chosen.found()) m_results << chosen.number;
        } else if (auto found = FindCustomers(m_db, shortNumber, name)) {
            m_results = *found;
        }
    } catch (const DbError&) {
        m_results.clear();
    }
    setCanFindNext(false);
    if (m_results.isEmpty()) {
        // Row -1 marks that there is no search to continue; findNext() returns at once on it.
        m_resultRow = -1;
        Prompt::show(kNoSuchCustomer);
        return {};
    }
    m_resultRow = 0;
    const int at = matchFrom(0, m_results.first());
    if (at < 0) {
        // The first customer has no node, so the next match starts again from the top of the tree.
        m_position = 0;
        const QStringList offices = m_tree->childKeys(OrgCode::kRootKey);
        if (!offices.isEmpty()) m_tree->selectNode(offices.first());
        Prompt::show(kCustomerNotLoaded);
    } else {
        // Continues behind the match: found at index 7, the next search starts at 8.
        m_position = at + 1;
    }
    m_tree->setFocus();
    if (m_results.size() >= 2) setCanFindNext(true);
    return m_results.first();
}

// Walks the results once without wrapping. With three results the row goes 0, 1, 2, and the next
// call reaches 3, tells the end and returns an empty number.
QString StationTree::findNext()
{
    if (m_resultRow < 0) return {};
    ++m_resultRow;
    if (m_resultRow >= m_results.size()) {
        // Held at the size, so further calls end here again instead of counting on.
        m_resultRow = m_results.size();
        setCanFindNext(false);
        m_position = 0;
        Prompt::info(kEndOfResults);
        return {};
    }
    const int at = matchFrom(m_position, m_results[m_resultRow]);
    // A result without a node behind the current position leaves the position as it was, yet its
    // number is still returned for the window to show.
    if (at >= 0) m_position = at + 1;
    m_tree->setFocus();
    return m_results[m_resultRow];
}

namespace {
// Empties the other search box when its own is pressed with the mouse; reaching a box by keyboard
// clears nothing. Returning false lets the press go on to the box, which still gets its cursor.
class ClearOnClick : public QObject {
public:
    ClearOnClick(QLineEdit* other, QObject* parent) : QObject(parent), m_other(other) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) m_other->clear();
        return false;
    }

private:
    QLineEdit* m_other;
};
} // namespace

void ClearOtherSearchFields(QLineEdit* numberBox, QLineEdit* nameBox)
{
    // Each filter is a child of the box it watches and is deleted with it. Clearing the name on a
    // click in the number box also matters to find(), which takes the number route just when the
    // name is blank.
    numberBox->installEventFilter(new ClearOnClick(nameBox, numberBox));
    nameBox->installEventFilter(new ClearOnClick(numberBox, nameBox));
}

SearchFrame makeSearchFrame(QWidget* parent, StationTree* tree)
{
    SearchFrame f;
    f.frame = Form::control<QGroupBox>(parent, "Frame6");
    f.frame->setTitle(QStringLiteral("查询"));
    f.txtid = Form::box(f.frame, "txtid");
    f.txtname = Form::box(f.frame, "txtname");
    f.cmdfind = Form::button(f.frame, "cmdfind", QStringLiteral("查找"));
    f.cmdnextfind = Form::button(f.frame, "cmdnextfind", QStringLiteral("继续查找"));
    // Off until a search with at least two results reports findNextEnabled(true).
    f.cmdnextfind->setEnabled(false);
    auto* sg = new QGridLayout(f.frame);
    sg->setContentsMargins(4, 2, 4, 2);
    Form::place(sg, 0, 0, QStringLiteral("用户编号"), f.txtid);
    Form::place(sg, 1, 0, QStringLiteral("用户名称"), f.txtname);
    auto* sb = new QHBoxLayout;
    sb->addWidget(f.cmdfind);
    sb->addWidget(f.cmdnextfind);
    sg->addLayout(sb, 2, 0, 1, 2);
    ClearOtherSearchFields(f.txtid, f.txtname);
    QObject::connect(tree, &StationTree::findNextEnabled, f.cmdnextfind, &QWidget::setEnabled);
    return f;
}

// The search frame is captured by value, which copies its pointers, so the caller's struct may go
// away; the widgets may not. The connections end when the context object is deleted. An empty
// number calls nothing, so the window keeps what it shows.
void showFoundCustomers(const SearchFrame& search, StationTree* tree, QObject* context,
                        std::function<void(const QString& number)> show)
{
    QObject::connect(search.cmdfind, &QPushButton::clicked, context, [search, tree, show] {
        const QString number = tree->find(search.txtid->text(), search.txtname->text());
        if (!number.isEmpty()) show(number);
    });
    QObject::connect(search.cmdnextfind, &QPushButton::clicked, context, [tree, show] {
        const QString number = tree->findNext();
        if (!number.isEmpty()) show(number);
    });
}

// The stretch of 1 gives spare height to the tree while the search frame keeps its own. The layout
// is returned without a parent, so the caller has to put it into a widget or another layout.
QVBoxLayout* treeAboveSearch(KeyedTree* tree, QGroupBox* searchFrame, int widthTwips)
{
    auto* column = new QVBoxLayout;
    column->addWidget(tree, 1);
    column->addWidget(searchFrame);
    tree->setFixedWidth(twips(widthTwips));
    searchFrame->setFixedWidth(twips(widthTwips));
    return column;
}
