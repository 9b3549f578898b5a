/*
 * Runs a window of four tabs beside a network tree: customer list, district, customer and meter. A
 * tree click goes through ArchiveNodeClicked(), which fills the record sets for that kind of node
 * and brings its tab to the front; a search ends in showCustomer() instead. Customers and meters
 * are changed in two separate edit modes that exclude each other, and setBrowsing() locks the tree
 * and search during either. A change of district is only noted in m_moveTo while editing; the move
 * itself happens inside the editor's save, and CustomerEditEnded() then brings the tree and the
 * record back in line.
 */
#include "frmYHDAGL.h"
#include "Sql.h"
#include "CustomerNumbers.h"
#include "WindowPeriod.h"
#include "Session.h"
#include "SessionStart.h"
#include "ArchiveLogic.h"
#include "CustomerFields.h"
#include "CustomerLogic.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "MeterLogic.h"
#include "MeterPane.h"
#include "OrgCode.h"
#include "NetworkTables.h"
#include "Prompt.h"
#include "RecordSources.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include "StationTree.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using OrgCode::Node;
using schema::Customers;
using schema::DistrictMeters;
using schema::Districts;

namespace {
// Kept as text because setValue() and originalValue() are called with a column name.
const QString kDistrictMeter = Customers::districtMeter.name();
const QString kBrowse = QStringLiteral("用户浏览");

QComboBox* fixedList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = Form::control<QComboBox>(parent, name);
    c->addItems(items);
    return c;
}

// A read-only list bound to a data control, showing the columns as they come.
EditGrid* listGrid(QWidget* parent, const char* name, Recordset* rs)
{
    auto* g = Form::control<EditGrid>(parent, name);
    g->bind(rs);
    g->setWholeRowSelection(true);
    g->setStripes(true);
    return g;
}
} // namespace

frmYHDAGL::frmYHDAGL(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYHDAGL"));
    setWindowTitle(QStringLiteral("用电客户档案管理"));

    m_tree = StationTree::inWindow(this, StationTree::Levels::CustomersAndMeters);
    customerTree = m_tree->tree();
    m_tree->setMeterPictures(StationTree::MeterPictures::Archive);

    m_customer = Form::control<Recordset>(this, "Adodc3");
    m_customer->setLocking(Recordset::Locking::BatchOptimistic);
    m_customer->setTable(Customers::table());
    m_customerList = Form::control<Recordset>(this, "Adodc4");
    m_customerList->setTable(Customers::table()); // typed as the register; the list never writes
    // Typed as their tables, so that amounts show in units; read only.
    m_transformer = Form::control<Recordset>(this, "adotq");
    m_transformer->setTable(Districts::table());
    m_totalMeters = Form::control<Recordset>(this, "adotb");
    m_totalMeters->setTable(DistrictMeters::table());
    m_natures = Form::control<Recordset>(this, "Adodc5");
    m_areas = Form::control<Recordset>(this, "Adodc12");
    // m_industries is read once in load(), while the choices in m_districts and m_districtMeters
    // are read again for each customer shown, as they depend on that customer's office and
    // district.
    m_industries = new Recordset(this);
    m_districts = new Recordset(this);
    m_districtMeters = new Recordset(this);

    m_search = makeSearchFrame(this, m_tree);

    archiveTabs = Form::control<QTabWidget>(this, "SSTab1");
    const QStringList captions{QStringLiteral("基本概况"), QStringLiteral("台区档案"), QStringLiteral("用户档案"),
                               QStringLiteral("电表档案")};
    // The pages get their index from the order of the captions, and ListPage, DistrictPage,
    // CustomerPage and MeterPage are used as those indexes, so the two orders must stay the same.
    for (const QString& c : captions) archiveTabs->addTab(new QWidget(archiveTabs), c);
    buildListPage(archiveTabs->widget(ListPage));
    buildDistrictPage(archiveTabs->widget(DistrictPage));
    buildCustomerPage(archiveTabs->widget(CustomerPage));
    buildMeterPage(archiveTabs->widget(MeterPage));

    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出(&X)"));

    auto* leftCol = treeAboveSearch(customerTree, m_search.frame, 2300);
    auto* exitRow = new QHBoxLayout;
    exitRow->addWidget(cmdhelp);
    exitRow->addWidget(cmdexit);
    leftCol->addLayout(exitRow);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addLayout(leftCol, 0);
    l->addWidget(archiveTabs, 1);
    EnterToTab(this);

    connect(customerTree, &KeyedTree::nodeClick, this, &frmYHDAGL::ArchiveNodeClicked);
    connect(m_search.cmdfind, &QPushButton::clicked, this, [this] { find(false); });
    connect(m_search.cmdnextfind, &QPushButton::clicked, this, [this] { find(true); });
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmYHDAGL::buildListPage(QWidget* page)
{
    lbtqll = Form::control<QLabel>(page, "lbtqll");
    lbtqll->setText(QStringLiteral("台区用户浏览表"));
    lbtqll->setAlignment(Qt::AlignCenter);
    customerListGrid = listGrid(page, "VS2", m_customerList);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(lbtqll);
    l->addWidget(customerListGrid, 1);
}

namespace {
// The district page's boxes of 变压器类型 and 所属线路 (by their place).
constexpr int kDistrictTypeBox = 2;
// Both places count from 0 in the field list of buildDistrictPage(), where the type is the third
// entry and the line the fourth. They also form the object names txtTQ2 and txtTQ3, so a field
// inserted before them means changing both numbers.
constexpr int kDistrictLineBox = 3;
}

void frmYHDAGL::buildDistrictPage(QWidget* page)
{
    districtFrame = Form::control<QGroupBox>(page, "Frame4");
    auto* g = new QGridLayout(districtFrame);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(1);
    m_districtBinder = new FieldBinder(m_transformer, this);
    const QList<std::pair<QString, const Schema::ColumnInfo*>> fields{
        {"台区编号:", &Districts::code},          {"台区名称:", &Districts::name},
        {"变压器类型:", &Districts::kind},        {"所属线路:", &Districts::line},
        {"台区电工:", &Districts::electrician},   {"变压器型号:", &Districts::model},
        {"安装地点:", &Districts::site},          {"制造厂家:", &Districts::maker},
        {"出厂日期:", &Districts::madeOn},        {"安装日期:", &Districts::installedOn},
        {"出厂编号:", &Districts::serialNumber},  {"运行年限:", &Districts::serviceYears},
        {"线圈连接组别:", &Districts::windingGroup}, {"额定电压:", &Districts::ratedVoltage},
        {"额定电流:", &Districts::ratedCurrent},  {"阻抗电压:", &Districts::impedanceVoltage},
        {"额定容量(kVA):", &Districts::ratedCapacity}, {"变压器用油:", &Districts::oil},
        {"相数:", &Districts::phases},            {"周率:", &Districts::frequency},
        {"低压侧电压:", &Districts::lowVoltage},  {"高压侧电流:", &Districts::highCurrent},
        {"低压侧电流:", &Districts::lowCurrent},  {"自重:", &Districts::ownWeight},
        {"油重:", &Districts::oilWeight},         {"总重量:", &Districts::totalWeight}};
    for (int i = 0; i < fields.size(); ++i) {
        // The number in the object name is how ArchiveNodeClicked() finds the type and line boxes
        // again.
        auto* box = Form::box(districtFrame, QStringLiteral("txtTQ%1").arg(i).toLatin1().constData());
        box->setReadOnly(true);
        box->setMinimumWidth(40);
        // The type and the line show their names, filled with the district.
        if (i != kDistrictTypeBox && i != kDistrictLineBox) m_districtBinder->bind(box, fields[i].second->name());
        Form::place(g, i / 3, i % 3, fields[i].first, box);
    }
    // A combo box has no read-only switch as the line edits have; disabling the whole frame
    // further down is what keeps the ownership from being changed here.
    cboProperty = fixedList(districtFrame, "cboProperty", {QStringLiteral("公有"), QStringLiteral("私有")});
    m_districtBinder->bind(cboProperty, Districts::ownership.name());
    // Takes the next free place after the fields: with 26 of them that is row 26 / 3 = 8 and place
    // 26 % 3 = 2, the last one in the row.
    Form::place(g, int(fields.size()) / 3, int(fields.size()) % 3, QStringLiteral("产权:"), cboProperty);
    for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);
    // The district page is for viewing only.
    districtFrame->setEnabled(false);
    totalMeterGrid = listGrid(page, "VS1", m_totalMeters);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(districtFrame);
    l->addWidget(new QLabel(QStringLiteral("台区总表"), page));
    l->addWidget(totalMeterGrid, 1);
}

void frmYHDAGL::buildCustomerPage(QWidget* page)
{
    customerFrame = Form::control<QGroupBox>(page, "Frame5");
    customerFrame->setTitle(QStringLiteral("用户基本信息"));
    m_customerBinder = new FieldBinder(m_customer, this);
    // The form builder makes and binds the boxes; only those this window fills with choices or
    // listens to are kept as members.
    const CustomerForm::Boxes fields = CustomerForm::build(customerFrame, CustomerForm::Window::Archive, m_customerBinder, m_customer);
    txtName = fields.text(Customers::name);
    districtMeterList = fields.keyed(Customers::districtMeter);
    industryList = fields.keyed(Customers::industry);
    districtList = fields.keyed(Customers::district);
    areaList = fields.keyed(Customers::area);
    kindList = fields.keyed(Customers::kind);

    cmdxg = Form::button(page, "cmdxg", QStringLiteral("修改"));
    cmdbc = Form::button(page, "cmdbc", QStringLiteral("保存"));
    cmdcx = Form::button(page, "cmdcx", QStringLiteral("撤消"));
    // 修改 passes the paid-edit lock first, so the editor gets no 修改 of its own.
    m_customerEditor = new FieldEditorWithGrid(this, m_customer, customerFrame, nullptr, FieldEditorWithGrid::GridShows::MasterRows,
                                               {.save = cmdbc, .undo = cmdcx});
    m_customerEditor->addBinder(m_customerBinder);
    // CustomerEditEnded() reads the customer again by itself, and it first needs the record as
    // just saved to learn which number it now has.
    m_customerEditor->setRequeryAfterSave(false);
    // Runs as part of the editor's save. A SaveRefused thrown in here carries the message for the
    // operator, and m_moveTo is empty unless another district was confirmed.
    m_customerEditor->claimKeys = [this](QSqlDatabase db) {
        // The move first (the month held before anything), then the area.
        if (!m_moveTo.isEmpty()) {
            try {
                MoveCustomer(
                    db, m_editNumber, m_moveTo,
                    [this](QSqlDatabase, const QString& number) {
                        // The move hands back the customer's number in the new district. Putting
                        // it and the district into the record lets the save go to the moved
                        // customer, and CustomerEditEnded() later recognises the move by the
                        // changed number.
                        m_customer->set(Customers::number, CustomerNumber::fromStored(number));
                        m_customer->set(Customers::district, DistrictCode::fromStored(m_moveTo));
                    },
                    m_period);
            } catch (const SaveRefused&) {
                // Refused for a reason of its own (paid meanwhile, the month closed): said as it is.
                throw;
            } catch (const DbError& e) {
                // Any other database error is logged with its cause, while the operator gets the
                // one general message about the move. The handler for SaveRefused must stay in
                // front, because handlers are tried in order.
                DbErrors::logFailure(e, QStringLiteral("改变用户所属台区"));
                throw SaveRefused(Archive::kMoveFailed);
            }
        }
        HoldCustomerArea(db, *m_customer, *m_areas);
    };
    // Saving and undoing end the edit through the same method, which tells a completed move from
    // the rest by the record's number.
    m_customerEditor->afterSave = [this] { CustomerEditEnded(); };
    m_customerEditor->afterUndo = [this] { CustomerEditEnded(); };

    connect(cmdxg, &QPushButton::clicked, this, &frmYHDAGL::ModifyCustomer);
    // The editor was given this button above, and Qt calls slots in the order they were connected.
    // This line must stay below the making of the editor so that SaveCustomer() runs after the
    // editor's own save.
    connect(cmdbc, &QPushButton::clicked, this, &frmYHDAGL::SaveCustomer);
    connect(districtList, &DataCombo::chosen, this, &frmYHDAGL::DistrictChosen);
    // textChanged also fires when the program fills the box, for instance when another customer is
    // shown, which is why RenameCustomerNode() checks for a running edit.
    connect(txtName, &QLineEdit::textChanged, this, &frmYHDAGL::RenameCustomerNode);

    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(customerFrame, 1);
    l->addLayout(buttonRow({cmdxg, cmdbc, cmdcx}));
}

void frmYHDAGL::buildMeterPage(QWidget* page)
{
    m_pane = new MeterPane(MeterPane::Layout::Archive, page);
    cmdgl = Form::button(page, "cmdgl", QStringLiteral("修改"));
    cmdsave = Form::button(page, "cmdsave", QStringLiteral("保存"));
    cmdcancel = Form::button(page, "cmdcancel", QStringLiteral("撤消"));
    // Matches the state outside an edit; from here on setMeterEditing() switches both buttons.
    cmdsave->setEnabled(false);
    cmdcancel->setEnabled(false);
    connect(cmdgl, &QPushButton::clicked, this, &frmYHDAGL::ModifyMeter);
    connect(cmdsave, &QPushButton::clicked, this, &frmYHDAGL::SaveMeter);
    connect(cmdcancel, &QPushButton::clicked, this, &frmYHDAGL::CancelMeterEdit);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(2);
    l->addWidget(m_pane, 1);
    l->addLayout(buttonRow({cmdgl, cmdsave, cmdcancel}));
}

// The window's queries share the customer record set's connection, which is set in load(), so this
// is of use only after that.
QSqlDatabase frmYHDAGL::db() const { return m_customer->connection(); }

bool frmYHDAGL::isEditingCustomer() const { return m_customerEditor->isEditing(); }

// Gives an empty string when no record is current, which the callers treat as no customer.
QString frmYHDAGL::shownCustomer() const
{
    return m_customer->hasCurrent() ? m_customer->get(Customers::number).text() : QString();
}

void frmYHDAGL::load()
{
    setClientSizeTwips(11900, 7000);
    placeAt(0, 0);
    m_period = session().period();
    // The order matters: the pane gets its connection first, the record sets take theirs from the
    // pane, and db() for the tree then reads it from m_customer.
    m_pane->setConnection(Sql::db());
    for (Recordset* rs : {m_customer, m_customerList, m_transformer, m_totalMeters, m_natures, m_areas, m_industries, m_districts, m_districtMeters})
        rs->setConnection(m_pane->connection());
    m_tree->setConnection(db());
    // Each list is read in its own attempt, so one that fails does not keep the others from being
    // filled. The box gets its source only after the query has run; it shows one column and stores
    // the other, here the name and the code.
    auto list = [](Recordset* rs, DataCombo* box, const Records::Query& query, const QString& shown, const QString& bound) {
        DbErrors::attempt(QStringLiteral("读取选择项"), [&] {
            rs->setQuery(query.sql, query.binds);
            rs->requery();
            box->setRowSource(rs, shown, bound);
        });
    };
    using schema::Areas;
    using schema::CustomerKinds;
    using schema::IndustryKinds;
    list(m_industries, industryList, Records::industryKinds(), IndustryKinds::name.name(), IndustryKinds::code.name());
    list(m_natures, kindList, Records::customerKinds(), CustomerKinds::name.name(), CustomerKinds::code.name());
    list(m_areas, areaList, Records::areas(), Areas::name.name(), Areas::code.name());
    // Gives the four record sets a query that matches nothing. They share one attempt, so the
    // first failure skips those after it.
    DbErrors::attempt(QStringLiteral("读取数据"), [this] {
        // Nothing shown until something is chosen.
        const QList<std::pair<Recordset*, Records::Query>> none{{m_customer, Records::customer({})},
                                                                {m_customerList, Records::customer({})},
                                                                {m_transformer, Records::district({})},
                                                                {m_totalMeters, Records::districtMeters({})}};
        for (const auto& [rs, query] : none) {
            rs->setQuery(query.sql, query.binds);
            rs->requery();
        }
    });
    m_tree->build(OrgCode::kRootKey);
    m_pane->showRatioItems();
    archiveTabs->setCurrentIndex(ListPage);
}

// The prefix is a district code or an office code. Customer numbers begin with both, so one query
// serves either level, and the caption is the text of the node the list belongs to.
void frmYHDAGL::listCustomers(const QString& prefix, const QString& caption)
{
    const Records::Query customers = Records::customersUnder(prefix);
    DbErrors::attempt(QStringLiteral("读取用户"), [&] {
        m_customerList->setQuery(customers.sql, customers.binds);
        m_customerList->requery();
    });
    lbtqll->setText(caption + kBrowse);
}

// Fills the choices only; whether a choice leads to a move is decided in DistrictChosen().
void frmYHDAGL::fillDistrictChoices(const QString& officeCode)
{
    // A customer moves only within its business office.
    const Records::Query districts = Records::districtsOfOffice(officeCode);
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        m_districts->setQuery(districts.sql, districts.binds);
        m_districts->requery();
        districtList->setRowSource(m_districts, Districts::name.name(), Districts::code.name());
    });
}

void frmYHDAGL::fillDistrictMeters(const QString& districtCode)
{
    const Records::Query meters = Records::districtMeters(districtCode);
    DbErrors::attempt(QStringLiteral("读取台区电表"), [&] {
        m_districtMeters->setQuery(meters.sql, meters.binds);
        m_districtMeters->requery();
        // The meter number is both what the list shows and what the record stores.
        districtMeterList->setRowSource(m_districtMeters, DistrictMeters::number.name(), DistrictMeters::number.name());
    });
    // The choices have just been replaced, so the boxes are filled from the record again to show
    // its value against the new list.
    m_customerBinder->refresh();
}

// The record must be read before the lists, since the district meters follow the district stored
// in it. Without a record, the district is taken from the number itself. The binder refresh at the
// end of fillDistrictMeters() then updates the boxes.
void frmYHDAGL::showCustomer(const QString& number)
{
    DbErrors::attempt(QStringLiteral("读取用户"), [&] {
        const Records::Query customer = Records::customer(number);
        m_customer->setQuery(customer.sql, customer.binds);
        m_customer->requery();
    });
    fillDistrictChoices(OrgCode::officeOf(number));
    fillDistrictMeters(m_customer->hasCurrent() ? m_customer->get(Customers::district).text() : OrgCode::districtOf(number));
}

void frmYHDAGL::ArchiveNodeClicked(const QString& key)
{
    const auto d = OrgCode::decodeTreeKey(key);
    // A key that cannot be decoded is treated like the root: the list page comes forward with
    // whatever it last showed.
    if (!d || d->kind == Node::Root) {
        archiveTabs->setCurrentIndex(ListPage);
        return;
    }
    switch (d->kind) {
    case Node::Meter: {
        // A meter hangs below its customer and the customer below the district, so the district is
        // two steps up; the customer case below needs only one.
        const QString districtKey = customerTree->parentKey(customerTree->parentKey(key));
        // Only the meter pane and the list are filled here. The customer page keeps the customer
        // it had, so ModifyCustomer() has to compare that one with the selected node.
        m_pane->showMeter(d->code);
        listCustomers(OrgCode::districtOf(d->code), customerTree->nodeText(districtKey));
        m_pane->loadTariffChoices(OrgCode::customerOf(d->code));
        m_pane->showRatioItems();
        archiveTabs->setCurrentIndex(MeterPage);
        break;
    }
    case Node::Customer:
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
        showCustomer(d->code);
        listCustomers(OrgCode::districtOf(d->code), customerTree->nodeText(customerTree->parentKey(key)));
        archiveTabs->setCurrentIndex(CustomerPage);
        break;
    case Node::District: {
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
        // The district, its total meters and the two names are read in one attempt, so a failure
        // at one step leaves the later ones undone.
        DbErrors::attempt(QStringLiteral("读取台区"), [&] {
            const Records::Query district = Records::district(d->code);
            m_transformer->setQuery(district.sql, district.binds);
            m_transformer->requery();
            const Records::Query meters = Records::districtMeters(d->code);
            m_totalMeters->setQuery(meters.sql, meters.binds);
            m_totalMeters->requery();
            // The record holds codes for type and line, and their names are looked up for the two
            // unbound boxes. With no district row the codes are empty.
            const QString type = m_transformer->recordCount() > 0 ? m_transformer->get(Districts::kind).trimmed() : QString();
            const QString line = m_transformer->recordCount() > 0 ? m_transformer->get(Districts::line).trimmed() : QString();
            districtFrame->findChild<QLineEdit*>(QStringLiteral("txtTQ%1").arg(kDistrictTypeBox))
                ->setText(Records::DistrictKindName(db(), type));
            districtFrame->findChild<QLineEdit*>(QStringLiteral("txtTQ%1").arg(kDistrictLineBox))
                ->setText(Records::LineName(db(), line));
        });
        listCustomers(d->code, customerTree->nodeText(key));
        archiveTabs->setCurrentIndex(DistrictPage);
        break;
    }
    case Node::Office:
        listCustomers(d->code, customerTree->nodeText(key));
        archiveTabs->setCurrentIndex(ListPage);
        break;
    // Other kinds of node, such as a line, only bring the list page forward; its contents stay.
    default:
        archiveTabs->setCurrentIndex(ListPage);
    }
}

// With next set, the tree carries on with the last search and the two input boxes are not read
// again. The check of the typed number applies only when the name is blank.
void frmYHDAGL::find(bool next)
{
    QString number;
    if (next) {
        number = m_tree->findNext();
    } else {
        // A number search takes the whole number or the seven digits of a short one.
        if (m_search.txtname->text().trimmed().isEmpty() && !m_search.txtid->text().trimmed().isEmpty()
            && !CustomerNumbers::typedNumber(m_search.txtid->text())) {
            Prompt::show(kNoSuchCustomer);
            return;
        }
        number = m_tree->find(m_search.txtid->text(), m_search.txtname->text());
    }
    if (number.isEmpty()) return;
    showCustomer(number);
    archiveTabs->setCurrentIndex(CustomerPage);
}

// ---------------------------------------------------------------- customer page

void frmYHDAGL::setBrowsing(bool on)
{
    customerTree->setEnabled(on);
    m_search.frame->setEnabled(on);
    cmdxg->setEnabled(on);
    cmdgl->setEnabled(on);
}

void frmYHDAGL::ModifyCustomer()
{
    if (isEditingCustomer() || m_meterEditing) return;
    const QString number = shownCustomer();
    // Only the customer chosen in the tree is edited.
    if (number.isEmpty() || customerTree->selectedKey() != OrgCode::treeKey(Node::Customer, number)) return;
    bool paid = false;
    // Both a failed read and a paid bill stop here, before anything is changed: without an answer
    // to whether rows are paid, no edit starts.
    if (!DbErrors::attempt(QStringLiteral("读取本期电费"), [&] { paid = CustomerHasPaidRows(db(), number); })) return;
    if (paid) {
        Prompt::show(Archive::kPaidRefusal);
        return;
    }
    // These three must be set before modify(): once the editor reports an edit, DistrictChosen()
    // and RenameCustomerNode() work with them. m_editNumber keeps the old number through the whole
    // edit, even when a move changes the record's.
    m_editNumber = number;
    m_moveTo.clear();
    m_districtBefore = m_customer->get(Customers::district).text();
    m_customerEditor->modify();
    setBrowsing(false);
}

// After a successful save the edit is over and nothing happens here. After a failed one the move
// may already have written its new number into the record; the old one is put back, and m_moveTo
// stays set, so the next save tries the move again.
void frmYHDAGL::SaveCustomer()
{
    // The editor's 保存 ran first; when it failed, the record keeps its own
    // number for the next try.
    if (isEditingCustomer() && m_customer->hasCurrent() && shownCustomer() != m_editNumber)
        m_customer->set(Customers::number, CustomerNumber::fromStored(m_editNumber));
}

void frmYHDAGL::CustomerEditEnded()
{
    const QString oldKey = OrgCode::treeKey(Node::Customer, m_editNumber);
    const QString number = shownCustomer();
    // A move counts as done only when the record carries another number. A district chosen and
    // then undone leaves the number as it was and goes to the branch below.
    if (!m_moveTo.isEmpty() && !number.isEmpty() && number != m_editNumber) {
        // The moved customer leaves its old district; it shows under the new
        // one at the next click there.
        const QString parent = customerTree->parentKey(oldKey);
        customerTree->removeNode(oldKey);
        if (!parent.isEmpty()) customerTree->selectNode(parent);
        showCustomer(number);
    } else if (!m_editNumber.isEmpty()) {
        // Reads the customer again, so the boxes and the lists of districts and meters match the
        // stored row after a save as well as after an undo.
        showCustomer(m_editNumber);
    }
    // Cleared last, because both branches above depend on them.
    m_moveTo.clear();
    m_editNumber.clear();
    setBrowsing(true);
}

// Keeps m_moveTo and m_districtBefore in step with the list. Take a customer of district A:
// choosing B and agreeing sets both to B; refusing C next puts the list back to B; choosing A
// again clears m_moveTo without a question.
void frmYHDAGL::DistrictChosen(const QString& district)
{
    if (!isEditingCustomer()) {
        m_moveTo.clear();
        return;
    }
    const QString chosen = district.trimmed();
    // The district already accepted is chosen again, so there is nothing to ask and the meter
    // picked for it stays.
    if (chosen == m_districtBefore) return;
    if (chosen == OrgCode::districtOf(m_editNumber)) {
        // Back in its own district: no move.
        m_moveTo.clear();
        m_districtBefore = chosen;
        // Choosing the other district had replaced the total meter, so the one the record came
        // with is put back.
        m_customer->setValue(kDistrictMeter, m_customer->originalValue(kDistrictMeter));
        fillDistrictMeters(chosen);
        return;
    }
    if (!Prompt::yesNo(Archive::kConfirmMove, QStringLiteral("提示"))) {
        // The list goes back to the district the record had.
        m_customer->set(Customers::district, DistrictCode::fromStored(m_districtBefore));
        m_customerBinder->refresh();
        return;
    }
    m_moveTo = chosen;
    m_districtBefore = chosen;
    // Must come before the first meter is looked up, since it loads the rows the next statement
    // reads. If the district has no total meter, its code with a 1 added stands in: district 1234
    // would give 12341.
    fillDistrictMeters(chosen);
    // The new district's first total meter, until another one is chosen.
    const QString first = m_districtMeters->recordCount() > 0 ? m_districtMeters->textAt(0, m_districtMeters->fieldIndex(DistrictMeters::number.name())).trimmed()
                                                               : chosen + QStringLiteral("1");
    m_customer->set(Customers::districtMeter, DistrictMeterNumber::fromStored(first));
    // fillDistrictMeters() refreshed the boxes before the new meter was set, so they need a second
    // refresh to show it.
    m_customerBinder->refresh();
}

void frmYHDAGL::RenameCustomerNode(const QString& name)
{
    // Only while the customer is edited, and only its own node.
    if (!isEditingCustomer() || m_editNumber.isEmpty()) return;
    const QString key = OrgCode::treeKey(Node::Customer, m_editNumber);
    if (customerTree->selectedKey() != key) return;
    // Only the text in the tree follows the typing; the name itself is stored by the editor's
    // save.
    if (QTreeWidgetItem* item = customerTree->node(key)) item->setText(0, name);
}

// ---------------------------------------------------------------- meter page

void frmYHDAGL::setMeterEditing(bool on)
{
    m_meterEditing = on;
    m_pane->setEditing(on);
    cmdsave->setEnabled(on);
    cmdcancel->setEnabled(on);
    setBrowsing(!on);
}

void frmYHDAGL::ModifyMeter()
{
    // Only one edit can run at a time, and a meter must be shown in the pane.
    if (m_meterEditing || isEditingCustomer() || !m_pane->hasMeter()) return;
    bool paid = false;
    const QString number = m_pane->meterNumber();
    if (!DbErrors::attempt(QStringLiteral("读取本期电费"), [&] { paid = MeterHasPaidRows(db(), number); })) return;
    if (paid) {
        Prompt::show(Archive::kPaidRefusal);
        return;
    }
    setMeterEditing(true);
    m_pane->showRatioItems();
}

void frmYHDAGL::SaveMeter()
{
    // When the pane does not save, the edit stays open with its entries, and the operator can
    // correct them or undo.
    if (!m_meterEditing || !m_pane->saveMeter()) return;
    // The node shows the meter as it was stored.
    const QString number = m_pane->meterNumber();
    // The picture depends on the meter's removed and state fields, which the edit may have
    // changed, so it is worked out again from the pane's records after the save.
    customerTree->setNodePicture(OrgCode::treeKey(Node::Meter, number),
                                 MeterPicture(m_pane->meterRecords()->get(schema::Meters::removed),
                                              m_pane->meterRecords()->get(schema::Meters::state), true));
    setMeterEditing(false);
}

void frmYHDAGL::CancelMeterEdit()
{
    if (!m_meterEditing) return;
    // The node needs no new picture here, as it is only changed after a save.
    m_pane->cancelMeterEdit();
    setMeterEditing(false);
}
