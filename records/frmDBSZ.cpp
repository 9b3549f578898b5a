/*
 * Adds a new meter to a customer picked in the tree, while the pane holds the record being typed.
 * Each tree click is kept in m_lastKey, and lastCustomer() derives from it whom the next meter
 * belongs to. AddMeter gives the new meter a node at once and keeps its key in m_newKey; SaveMeter
 * or CancelMeterEdit then settles that node and clears the key. In between, setAdding(true)
 * disables the tree and the search, so the customer cannot be changed midway.
 */
#include "DbErrors.h"
#include "frmDBSZ.h"
#include "Form.h"
#include "KeyedTree.h"
#include "MeterLogic.h"
#include "MeterPane.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "Sql.h"
#include "StationTree.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using OrgCode::Node;

frmDBSZ::frmDBSZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDBSZ"));
    setWindowTitle(QStringLiteral("新增电表信息管理"));

    m_tree = StationTree::inWindow(this, StationTree::Levels::CustomersAndMeters);
    customerTree = m_tree->tree();
    m_pane = new MeterPane(this);

    m_search = makeSearchFrame(this, m_tree);

    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)"));
    cmdcancel = Form::button(this, "cmdcancel", QStringLiteral("撤消"));
    cmdcancel->setEnabled(false);
    cmddadd = Form::button(this, "cmddadd", QStringLiteral("增加电表"));
    cmdsave = Form::button(this, "cmdsave", QStringLiteral("保存"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出"));

    auto* leftCol = treeAboveSearch(customerTree, m_search.frame, 2500);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmddadd, cmdsave, cmdcancel, cmdhelp, cmdexit}) buttons->addWidget(b);
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(m_pane, 1);
    rightCol->addLayout(buttons);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addLayout(leftCol, 0);
    l->addLayout(rightCol, 1);

    connect(customerTree, &KeyedTree::nodeClick, this, &frmDBSZ::ArchiveNodeClicked);
    connect(cmddadd, &QPushButton::clicked, this, &frmDBSZ::AddMeter);
    connect(cmdsave, &QPushButton::clicked, this, &frmDBSZ::SaveMeter);
    connect(cmdcancel, &QPushButton::clicked, this, &frmDBSZ::CancelMeterEdit);
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
    // A found customer's meters show in the pane; the tariff lists stay with
    // the last clicked customer, to whom 增加电表 adds.
    showFoundCustomers(m_search, m_tree, this, [this](const QString& number) {
        m_pane->showCustomerMeters(number);
        m_pane->showRatioItems();
    });
}

void frmDBSZ::load()
{
    setClientSizeTwips(11900, 7000);
    placeAt(0, 0);
    // The pane gets its connection first because the tree takes over the pane's, and build()
    // already reads offices and districts through it.
    m_pane->setConnection(Sql::db());
    m_tree->setConnection(m_pane->connection());
    m_tree->build(OrgCode::kRootKey);
    m_pane->showRatioItems();
}

// A meter key is cut back to its customer, so adding works from either kind of node. Other keys
// give an empty string, on which AddMeter does nothing.
QString frmDBSZ::lastCustomer() const
{
    const auto d = OrgCode::decodeTreeKey(m_lastKey);
    if (!d) return {};
    if (d->kind == Node::Customer) return d->code;
    if (d->kind == Node::Meter) return OrgCode::customerOf(d->code);
    return {};
}

void frmDBSZ::ArchiveNodeClicked(const QString& key)
{
    // Set before the rest, because lastCustomer() below reads it.
    m_lastKey = key;
    const auto d = OrgCode::decodeTreeKey(key);
    if (d && d->kind == Node::District) {
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
    } else if (d && d->kind == Node::Customer) {
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
        m_pane->showCustomerMeters(d->code);
    } else if (d && d->kind == Node::Meter) {
        m_pane->showMeter(d->code);
    }
    const QString customer = lastCustomer();
    // A district or office click yields no customer, so the tariff lists keep what they held.
    if (!customer.isEmpty()) m_pane->loadTariffChoices(customer);
    m_pane->showRatioItems();
}

void frmDBSZ::setAdding(bool on)
{
    m_pane->setEditing(on);
    // A search hit would put another customer's meters into the pane over the one being typed.
    m_search.frame->setEnabled(!on);
    cmddadd->setEnabled(!on);
    customerTree->setEnabled(!on);
    cmdcancel->setEnabled(on);
}

void frmDBSZ::AddMeter()
{
    const QString customer = lastCustomer();
    if (customer.isEmpty()) return;
    // After a click on a meter this is the key of its customer, so the new node becomes a sibling
    // of the clicked one.
    const QString customerKey = OrgCode::treeKey(Node::Customer, customer);
    QString number;
    try {
        // The number is drawn before the tree is touched: after either exception no node has been
        // added and no control locked.
        number = m_pane->addMeter(customer);
    } catch (const Numbering::RangeFull&) {
        Prompt::show(Numbering::kRangeFullMessage, QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("增加电表"));
        return;
    }
    m_pane->loadTariffChoices(customer);
    customerTree->expandNode(customerKey);
    m_newKey = OrgCode::treeKey(Node::Meter, number);
    customerTree->addNode(customerKey, m_newKey, AddedMeterCaption(number), QStringLiteral("db"));
    customerTree->expandNode(customerKey);
    customerTree->selectNode(m_newKey);
    setAdding(true);
}

void frmDBSZ::SaveMeter()
{
    // A failed save keeps m_newKey and the locked tree, so the entry can be corrected and saved
    // again, or cancelled.
    if (!m_pane->saveMeter()) return;
    // The stored number may differ from the one the node was made for: a node added for meter A
    // but saved as B is replaced by one for B. An empty m_newKey means no meter was being added,
    // and the nodes stay as they are.
    const QString saved = OrgCode::treeKey(Node::Meter, m_pane->savedNumber());
    if (!m_newKey.isEmpty() && m_newKey != saved) {
        // Saved under the next free number: the node follows it.
        const QString parent = customerTree->parentKey(m_newKey);
        customerTree->removeNode(m_newKey);
        customerTree->addNode(parent, saved, AddedMeterCaption(m_pane->savedNumber()), QStringLiteral("db"));
        customerTree->selectNode(saved);
    }
    m_newKey.clear();
    setAdding(false);
    customerTree->setFocus();
}

void frmDBSZ::CancelMeterEdit()
{
    m_pane->cancelMeterEdit();
    // The node stood only for the unsaved meter. It is removed while m_newKey still names it.
    if (!m_newKey.isEmpty()) customerTree->removeNode(m_newKey);
    m_newKey.clear();
    setAdding(false);
}
