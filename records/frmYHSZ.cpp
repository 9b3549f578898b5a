/*
 * Creates a customer in a chosen district, lets the operator fill in its fields, then keeps or
 * withdraws it. CreateCustomer stores the row, adds and selects its node, and setCreating opens
 * the fields; SaveNewCustomer or UndoNewCustomer ends that state, and closeEvent leads to one of
 * them. m_adding, m_newKey and the session's CurrentApplicationNo carry the pending creation
 * between these calls. The fields are bound to the batch recordset m_customer, so typed values
 * wait there until writeBatch. Outside a creation, tree clicks and searches just show customers in
 * the disabled frame.
 */
#include "frmYHSZ.h"
#include <QCloseEvent>
#include "ApplicationLogic.h"
#include "CustomerFields.h"
#include "CustomerLogic.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "Form.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "OrgCode.h"
#include "NetworkTables.h"
#include "Prompt.h"
#include "RecordSources.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include "Session.h"
#include "StationTree.h"
#include "frmSQXZ.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using OrgCode::Node;
using schema::Customers;

namespace {
// Shown alone when the database refuses a save; when one field does not fit its column, the
// field's name is appended to it.
const QString kSaveFailed = QStringLiteral("数据类型错误，请检查！");
const QString kApplicationTaken = QStringLiteral("该申请已建立用户档案，请重新选择！");

} // namespace

frmYHSZ::frmYHSZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYHSZ"));
    setWindowTitle(QStringLiteral("新建用户信息"));

    // The tree gets its connection and its nodes in load(), not here.
    m_tree = StationTree::inWindow(this, StationTree::Levels::Customers);
    customerTree = m_tree->tree();
    m_customer = Form::control<Recordset>(this, "Adodc1");
    // Batch locking holds the edits in the recordset, so cancelBatch can still drop them and a
    // failed save leaves them in the fields.
    m_customer->setLocking(Recordset::Locking::BatchOptimistic);
    m_customer->setTable(Customers::table());
    // load() fills the first three lists once. The district meters are read again by showCustomer,
    // as they depend on the customer's district.
    m_areas = new Recordset(this);
    m_industries = new Recordset(this);
    m_natures = new Recordset(this);
    m_districtMeters = new Recordset(this);

    m_search = makeSearchFrame(this, m_tree);

    // The customer's fields.
    customerFrame = Form::control<QGroupBox>(this, "Frame1");
    customerFrame->setTitle(QStringLiteral("用户基本信息"));
    m_binder = new FieldBinder(m_customer, this);
    // The boxes are looked up by column; the window keeps pointers just to those it fills or
    // watches itself.
    const CustomerForm::Boxes fields = CustomerForm::build(customerFrame, CustomerForm::Window::NewCustomer, m_binder, m_customer);
    txtName = fields.text(Customers::name);
    fields.text(Customers::number)->setStyleSheet(QStringLiteral("color: red"));
    cboArea = fields.keyed(Customers::area);
    cboIndustry = fields.keyed(Customers::industry);
    cboNature = fields.keyed(Customers::kind);
    cboDistrictMeter = fields.keyed(Customers::districtMeter);
    // "↓" beside the name takes a pending application, only while a customer
    // is being created.
    auto* nameRow = new QWidget(txtName->parentWidget());
    // The row must take over the grid cell while the name box still sits in it, because the layout
    // finds the cell by its widget. The box is moved into the row afterwards.
    fields.grid->replaceWidget(txtName, nameRow);
    applicationButton = Form::button(nameRow, "Command1", QStringLiteral("↓"));
    applicationButton->setFixedWidth(22);
    applicationButton->setEnabled(false);
    auto* nl = new QHBoxLayout(nameRow);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(1);
    txtName->setParent(nameRow);
    nl->addWidget(txtName);
    nl->addWidget(applicationButton);
    // The row inherits the box's minimum width, so name and button together need no more room than
    // the box did. The box may then shrink to make way for the button.
    nameRow->setMinimumWidth(txtName->minimumWidth());
    txtName->setMinimumWidth(0);
    QWidget::setTabOrder(txtName, applicationButton);
    // Customers picked in the tree are for reading; setCreating opens the frame.
    customerFrame->setEnabled(false);

    cmdadd = Form::button(this, "cmdadd", QStringLiteral("新建(&N)"));
    cmdundo = Form::button(this, "cmdundo", QStringLiteral("撤消(&U)"));
    cmdundo->setEnabled(false);
    cmdsave = Form::button(this, "cmdsave", QStringLiteral("保存"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出(&X)"));
    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)"));

    auto* leftCol = treeAboveSearch(customerTree, m_search.frame, 2300);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdadd, cmdundo, cmdsave, cmdexit, cmdhelp}) {
        b->setMinimumWidth(60);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(customerFrame, 1);
    rightCol->addLayout(buttons);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addLayout(leftCol, 0);
    l->addLayout(rightCol, 1);

    EnterToTab(this);


    // textChanged also fires when a record is loaded into the box, so the slot checks which node
    // it may rename.
    connect(txtName, &QLineEdit::textChanged, this, &frmYHSZ::RenameCustomerNode);
    connect(cmdadd, &QPushButton::clicked, this, &frmYHSZ::CreateCustomer);
    // The result is of use to closeEvent, which keeps the window open after a failed save; the
    // button ignores it.
    connect(cmdsave, &QPushButton::clicked, this, [this] { SaveNewCustomer(); });
    connect(cmdundo, &QPushButton::clicked, this, &frmYHSZ::UndoNewCustomer);
    connect(applicationButton, &QPushButton::clicked, this, &frmYHSZ::OpenApplicationPicker);
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
    connect(customerTree, &KeyedTree::nodeClick, this, &frmYHSZ::ArchiveNodeClicked);
    showFoundCustomers(m_search, m_tree, this, [this](const QString& number) { showCustomer(number); });
}

QSqlDatabase frmYHSZ::db() const { return m_customer->connection(); }

void frmYHSZ::load()
{
    setClientSizeTwips(9800, 7000);
    m_tree->setConnection(db());
    // Reads one choice list and ties it to its box, showing one column and storing the other. The
    // error is caught inside, so one unreadable list does not stop the ones after it.
    auto list = [](Recordset* rs, DataCombo* box, const Records::Query& query, const QString& shown, const QString& bound) {
        try {
            rs->setQuery(query.sql, query.binds);
            rs->requery();
            box->setRowSource(rs, shown, bound);
        } catch (const DbError& e) {
            DbErrors::report(e, QStringLiteral("读取用户资料"));
        }
    };
    using schema::Areas;
    using schema::CustomerKinds;
    using schema::IndustryKinds;
    list(m_industries, cboIndustry, Records::industryKinds(), IndustryKinds::name.name(), IndustryKinds::code.name());
    list(m_areas, cboArea, Records::areas(), Areas::name.name(), Areas::code.name());
    list(m_natures, cboNature, Records::customerKinds(), CustomerKinds::name.name(), CustomerKinds::code.name());
    try {
        // Nothing is shown until a customer is chosen (the register can be large).
        const Records::Query none = Records::customer({});
        m_customer->setQuery(none.sql, none.binds);
        m_customer->requery();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取用户资料"));
    }
    // An application number left in the session would otherwise be attached to the next customer
    // saved here.
    session().CurrentApplicationNo.clear();
    m_adding = false;
    // Needs the connection set above.
    m_tree->build();
    placeAt(2000, 200);
}

void frmYHSZ::fillDistrictMeters(const QString& districtCode)
{
    try {
        const Records::Query meters = Records::districtMeters(districtCode);
        m_districtMeters->setQuery(meters.sql, meters.binds);
        m_districtMeters->requery();
        const QString number = schema::DistrictMeters::number.name();
        // The meter number is both the text shown and the value stored.
        cboDistrictMeter->setRowSource(m_districtMeters, number, number);
        // The list has just been replaced, so the bound box has to be matched to the record's
        // value again.
        m_binder->refresh();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取用户资料"));
    }
}

// Replaces the shown record. An empty number empties the fields and leaves the meter list as it
// was; otherwise the district is derived from the number itself and its meters are listed.
void frmYHSZ::showCustomer(const QString& number)
{
    try {
        const Records::Query customer = Records::customer(number);
        m_customer->setQuery(customer.sql, customer.binds);
        m_customer->requery();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取用户资料"));
    }
    if (!number.isEmpty()) fillDistrictMeters(OrgCode::districtOf(number));
}

// A customer's node shows the customer; a district, an office or an undecodable key clears the
// fields. A district's children are loaded on the click.
void frmYHSZ::ArchiveNodeClicked(const QString& key)
{
    const auto d = OrgCode::decodeTreeKey(key);
    if (d && d->kind == Node::District) {
        // Loading comes before expanding, so that there is something to open.
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
        showCustomer({});
    } else if (d && d->kind == Node::Customer) {
        showCustomer(d->code);
    } else {
        showCustomer({});
    }
}

// Keeps the tree in step with the name being typed. It changes the node's text and not the stored
// row, which waits for the save.
void frmYHSZ::RenameCustomerNode(const QString& name)
{
    if (!m_customer->hasCurrent()) return;
    const QString key = customerTree->selectedKey();
    // Only the shown customer's own node follows the name.
    if (key != OrgCode::treeKey(Node::Customer, m_customer->get(Customers::number).text())) return;
    if (QTreeWidgetItem* item = customerTree->node(key)) item->setText(0, name);
}

// Switches between browsing and creating. Tree and search are locked during a creation because
// either could replace the record in m_customer while it holds unsaved input.
void frmYHSZ::setCreating(bool on)
{
    m_adding = on;
    cmdadd->setEnabled(!on);
    m_search.frame->setEnabled(!on);
    customerTree->setEnabled(!on);
    cmdundo->setEnabled(on);
    customerFrame->setEnabled(on);
    applicationButton->setEnabled(on);
}

void frmYHSZ::OpenApplicationPicker()
{
    if (!m_adding || !m_customer->hasCurrent()) return;
    // The picker works on the same recordset as the fields, and exec() blocks until it is closed.
    frmSQXZ picker(m_customer, this);
    picker.exec();
}

// With a district selected the customer goes there; with a customer selected it goes into that
// customer's district, taken from the parent node. Any other selection yields no district code and
// nothing happens.
void frmYHSZ::CreateCustomer()
{
    const QString selected = customerTree->selectedKey();
    const auto d = OrgCode::decodeTreeKey(selected);
    QString districtKey;
    if (d && d->kind == Node::District) districtKey = selected;
    else if (d && d->kind == Node::Customer) districtKey = customerTree->parentKey(selected);
    const QString district = OrgCode::codeOfKey(districtKey, Node::District);
    if (district.isEmpty()) return;

    QString number;
    try {
        // The leading :: reaches the free function; the bare name would find this method. The tree
        // is touched after it succeeds, so a failure leaves no stray node.
        number = ::CreateCustomer(db(), district);
    } catch (const Numbering::RangeFull&) {
        Prompt::show(Numbering::kRangeFullMessage, QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("新建用户"));
        return;
    }
    // Remembered so that UndoNewCustomer can remove exactly this node.
    m_newKey = OrgCode::treeKey(Node::Customer, number);
    customerTree->addNode(districtKey, m_newKey, Customer::kNewName, QStringLiteral("yh"));
    customerTree->expandNode(districtKey);
    // The node must be selected for RenameCustomerNode to follow the typing, and the tree is
    // disabled a few lines below.
    customerTree->selectNode(m_newKey);
    showCustomer(number);
    setCreating(true);
    txtName->setFocus();
    txtName->selectAll();
}

// Checks the fields, then lets StoreNewCustomer run the write through the callback. On failure it
// returns false and the window stays in the creating state.
bool frmYHSZ::SaveNewCustomer()
{
    if (!m_customer->hasCurrent()) return false;
    const QString number = m_customer->get(Customers::number).text();
    const QString application = session().CurrentApplicationNo;
    try {
        m_binder->check();
        StoreNewCustomer(
            db(),
            [this](QSqlDatabase db) {
                // Runs on the connection StoreNewCustomer hands in, ahead of the batch write.
                HoldCustomerArea(db, *m_customer, *m_areas);
                m_customer->writeBatch();
            },
            application, number);
        // Reached when StoreNewCustomer has not thrown, so edits count as stored only after the
        // whole save succeeded.
        m_customer->acceptBatch();
    } catch (const SaveRefused& e) {
        // Changed or removed on another workstation meanwhile: the fields show
        // the customer as it now stands, and the refusal says so.
        DbErrors::report(e);
        return false;
    } catch (const DataFormatError& e) {
        // A field its column cannot take: the sentence names it.
        Prompt::show(kSaveFailed + e.field());
        return false;
    } catch (const DbError&) {
        // Nothing was written: the fields keep what was typed for another try.
        // An application another workstation made a customer from meanwhile
        // is not taken twice: the operator picks another or none.
        const bool taken = !application.isEmpty()
            && DbErrors::orDefault(QStringLiteral("读取用户申请"), false,
                                   [&] { return ApplicationHasCustomer(db(), application); });
        // When the lookup itself fails, the application counts as not taken and the general
        // message appears.
        Prompt::show(taken ? kApplicationTaken : kSaveFailed);
        return false;
    }
    // Cleared on success alone, so a second try after a failure still carries the chosen
    // application.
    session().CurrentApplicationNo.clear();
    m_newKey.clear();
    setCreating(false);
    customerTree->setFocus();
    return true;
}

void frmYHSZ::closeEvent(QCloseEvent* e)
{
    // A customer half made is saved or taken back, never left behind as a
    // "新用户" row holding its number.
    if (m_adding) {
        const Prompt::Answer a =
            Prompt::show(kLeaveNewCustomer, QStringLiteral("提示"), Prompt::Icon::Question, Prompt::Buttons::YesNoCancel);
        // The save runs just for Yes. Cancel, or Yes with a failed save, keeps the window open;
        // Yes with a good save goes on to close.
        if (a == Prompt::Answer::Cancel || (a == Prompt::Answer::Yes && !SaveNewCustomer())) {
            e->ignore();
            return;
        }
        if (a == Prompt::Answer::No) UndoNewCustomer();
    }
    FormWindow::closeEvent(e);
}

void frmYHSZ::UndoNewCustomer()
{
    if (!m_customer->hasCurrent()) return;
    // Drops the typed values first; the row stored by CreateCustomer is dealt with below.
    m_customer->cancelBatch();
    if (m_adding) {
        // The number was stored at 新建; the customer has no meters yet, so
        // taking it back deletes its row.
        const QString number = m_customer->get(Customers::number).text();
        try {
            DiscardNewCustomer(db(), number);
        } catch (const DbError& e) {
            DbErrors::report(e, QStringLiteral("读取用户资料"));
        }
        customerTree->removeNode(m_newKey);
        m_newKey.clear();
        // Empties the fields, which still show the withdrawn customer. The number had to be read
        // before this.
        showCustomer({});
    }
    session().CurrentApplicationNo.clear();
    setCreating(false);
    customerTree->expandNode(OrgCode::kRootKey);
    customerTree->setFocus();
}
