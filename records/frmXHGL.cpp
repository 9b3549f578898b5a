/*
 * Shows customers from the network tree in read-only boxes and closes the account of the one
 * selected. A click in the tree runs ArchiveNodeClicked(), which either loads a district's
 * children or points the customer record set at a number; the binder carries that record into the
 * boxes. CloseAccount() works from the selected node instead of the record, checks for meters,
 * asks, and then drops the node. The tree reads on the record set's connection, so load() must set
 * that one first.
 */
#include "frmXHGL.h"
#include "WindowPeriod.h"
#include "ArchiveLogic.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "KeyedTree.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "RecordSources.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include "Session.h"
#include "StationTree.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using OrgCode::Node;

using schema::Customers;

namespace {
const QString kTip = QStringLiteral("提示");
}

frmXHGL::frmXHGL(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmXHGL"));
    setWindowTitle(QStringLiteral("销户管理"));
    m_tree = StationTree::inWindow(this, StationTree::Levels::Customers);
    customerTree = m_tree->tree();
    m_customer = Form::control<Recordset>(this, "Adodc3");
    m_customer->setTable(Customers::table()); // typed as the register; nothing is written through it

    customerFrame = Form::control<QGroupBox>(this, "Frame1");
    customerFrame->setTitle(QStringLiteral("用户基本信息"));
    auto* g = new QGridLayout(customerFrame);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(3);
    m_binder = new FieldBinder(m_customer, this);
    const QList<std::tuple<const char*, QString, const Schema::ColumnInfo*>> fields{
        {"txtFields7", "用户编号:", &Customers::number},      {"txtFields9", "用户名称:", &Customers::name},
        {"DataCombo11", "所属台区:", &Customers::district},   {"DataCombo9", "台区电表编号:", &Customers::districtMeter},
        {"cbody", "供电电压:", &Customers::voltage},          {"txtFields25", "用户容量:", &Customers::capacity},
        {"DataCombo10", "行业类型:", &Customers::industry},   {"cboJLFS", "计量方式:", &Customers::metering},
        {"cboLLBZ", "力率标准:", &Customers::powerFactorStandard}, {"Combo4", "计费方式:", &Customers::charging},
        {"Combo3", "负荷等级:", &Customers::loadClass},       {"txtFields24", "税   号:", &Customers::taxNumber},
        {"txtFields23", "预交费余额:", &Customers::prepaid},  {"txtFields22", "银行账号:", &Customers::account},
        {"txtFields21", "开户银行:", &Customers::bank},       {"txtFields20", "联系电话:", &Customers::phone},
        {"txtFields19", "联系地址:", &Customers::address},    {"txtFields18", "自编号:", &Customers::area},
        {"txtFields17", "法人代表:", &Customers::legalPerson}, {"Text23", "抄表时间:", &Customers::readOn}};
    // The record is only shown: every field is a read-only box.
    for (int i = 0; i < fields.size(); ++i) {
        const auto& [name, caption, column] = fields[i];
        auto* box = Form::box(customerFrame, name);
        box->setReadOnly(true);
        box->setMinimumWidth(60);
        // The entries hold the addresses of the schema's column objects, so comparing addresses is
        // enough to pick out the prepaid balance, the one box with a number format.
        m_binder->bind(box, column->name(), column == &Customers::prepaid ? QStringLiteral("0.00") : QString());
        // Two fields go to a row: i = 5 gives row 2, second place.
        Form::place(g, i / 2, i % 2, caption, box);
    }
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    closeAccountButton = Form::button(this, "Command1", QStringLiteral("销户"));
    helpButton = Form::button(this, "Command2", QStringLiteral("帮助"));
    closeButton = Form::button(this, "Command3", QStringLiteral("关闭"));
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(customerFrame, 1);
    rightCol->addLayout(buttonRow({closeAccountButton, helpButton, closeButton}));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(customerTree, 0);
    l->addLayout(rightCol, 1);
    customerTree->setFixedWidth(twips(2500));

    connect(customerTree, &KeyedTree::nodeClick, this, &frmXHGL::ArchiveNodeClicked);
    connect(closeAccountButton, &QPushButton::clicked, this, &frmXHGL::CloseAccount);
    connect(closeButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmXHGL::load()
{
    setClientSizeTwips(9800, 6400);
    placeAt(1000, 0);
    // CloseAccount() works with this copy, not with the session's period at the time of the click.
    m_period = session().period();
    m_customer->setConnection(Sql::db());
    m_tree->setConnection(m_customer->connection());
    // An empty number matches no customer, so the pane starts blank.
    showCustomer({});
    m_tree->build(OrgCode::kRootKey);
}

void frmXHGL::showCustomer(const QString& number)
{
    DbErrors::attempt(QStringLiteral("读取用户"), [&] {
        const Records::Query customer = Records::customer(number);
        m_customer->setQuery(customer.sql, customer.binds);
        m_customer->requery();
    });
}

void frmXHGL::ArchiveNodeClicked(const QString& key)
{
    const auto d = OrgCode::decodeTreeKey(key);
    if (d && d->kind == Node::Customer) {
        showCustomer(d->code);
    } else if (d && d->kind == Node::District) {
        // A district's customers are loaded when it is clicked. The pane is left alone here, so it
        // can still show a customer from elsewhere while a district is selected.
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
    } else {
        showCustomer({});
    }
}

void frmXHGL::CloseAccount()
{
    // The customer is the chosen node's, whatever the pane shows.
    const QString key = customerTree->selectedKey();
    // A selected node that is not a customer gives an empty code, and the button then does
    // nothing.
    const QString number = OrgCode::codeOfKey(key, Node::Customer);
    if (number.isEmpty()) return;
    // Starts as true so that only a completed read can open the way to closing.
    bool hasMeters = true;
    if (!DbErrors::attempt(QStringLiteral("读取电表"), [&] { hasMeters = CustomerHasMeters(m_customer->connection(), number); }))
        return;
    if (hasMeters) {
        Prompt::show(Archive::kMetersLeft, kTip, Prompt::Icon::Information);
        return;
    }
    if (!Prompt::yesNo(Archive::kConfirmClose, kTip)) return;
    // The leading :: is needed: without it the name would find this window's own CloseAccount(),
    // which takes no arguments, instead of the free function.
    if (!DbErrors::attempt(QStringLiteral("销户"),
                           [&] { ::CloseAccount(m_customer->connection(), number, session().OperatorName, m_period); })) {
        // After a failed closing the tree and the pane stay as they are, and the window's period
        // is handed to followPeriod().
        followPeriod(m_customer->connection(), m_period);
        return;
    }
    // The parent's key has to be read before the node is removed, since it is looked up through
    // the node's own key. The selection then moves up to that parent.
    const QString parent = customerTree->parentKey(key);
    customerTree->removeNode(key);
    customerTree->selectNode(parent);
    showCustomer({});
}
