/*
 * Keeps the applications for electricity supply: a tree lists them by office, and four tabs show
 * one application from acceptance through survey and fees to the supply plan. m_editor runs
 * adding, saving and undoing through the hooks set in the constructor, while the window's own
 * methods handle the modify/save button and deletion. The recordset m_applications is shared by
 * the tabs, the tree clicks and the search, which replace its query. m_addedKey links an unsaved
 * application to its provisional node, and m_nextIndex tells the search where to go on. The date
 * pickers are not bound, so they are copied from and to the record by hand.
 */
#include "frmYKBZ.h"
#include "CustomerNumbers.h"
#include "ApplicationLogic.h"
#include "Clock.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "RecordSources.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include "Session.h"
#include "frmTFSJ.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using schema::Applications;
using schema::IndustryKinds;

namespace {
// Dates are written, shown in the pickers and parsed back with this one format; storedDate would
// not recognise dates saved in another.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// The order counts: SumConnectionFees passes the values on by position and OpenFeeReceipt copies
// them to the receipt by index.
const Schema::ColumnOf<Decimal>* const kFeeColumns[5] = {&Applications::distributionFee, &Applications::supplyFee,
                                                         &Applications::extraFee, &Applications::meterDeposit,
                                                         &Applications::billDeposit};
const QString kTotal = Applications::feesTotal.name();

// Gives a picker a usable date. Surrounding blanks are ignored; an empty text or an impossible
// date such as 2024-02-30 becomes today.
QDate storedDate(const QString& v)
{
    const QDate d = QDate::fromString(v.trimmed(), kDateFormat);
    return d.isValid() ? d : Clock::today();
}
} // namespace

frmYKBZ::frmYKBZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYKBZ"));
    setWindowTitle(QStringLiteral("业扩报装管理"));

    // The picture names registered here are the ones given when nodes are added, such as "yh" for
    // an application.
    applicationTree = Form::control<KeyedTree>(this, "TreeView1");
    applicationTree->setPicture(QStringLiteral("yyz"), KeyedTree::letterPicture(QColor(0, 96, 160), QStringLiteral("站")));
    applicationTree->setPicture(QStringLiteral("yh"), KeyedTree::letterPicture(QColor(0, 128, 64), QStringLiteral("申")));
    m_applications = Form::control<Recordset>(this, "Adodc1");
    m_applications->setTable(Applications::table());
    m_industries = new Recordset(this);

    applicationTabs = Form::control<QTabWidget>(this, "SSTab1");
    acceptanceFrame = Form::control<QGroupBox>(this, "Frame3");
    surveyFrame = Form::control<QGroupBox>(this, "Frame4");
    feeFrame = Form::control<QGroupBox>(this, "Frame5");
    supplyPlanFrame = Form::control<QGroupBox>(this, "Frame2");
    applicationTabs->addTab(acceptanceFrame, QStringLiteral("用户申请受理"));
    applicationTabs->addTab(surveyFrame, QStringLiteral("现场勘察"));
    applicationTabs->addTab(feeFrame, QStringLiteral("收取贴费"));
    applicationTabs->addTab(supplyPlanFrame, QStringLiteral("供电方案"));

    // The number is both the control's name and its array index: box(feeFrame, 13) makes "Text13"
    // and keeps it in Text[13]. The bindings, key filters and signal connections below use the
    // same numbers.
    auto box = [this](QWidget* frame, int i) {
        // The bytes behind constData() last until the end of this statement, so the pointer is
        // good just for the call.
        Text[i] = Form::box(frame, QStringLiteral("Text%1").arg(i).toLatin1().constData());
        return Text[i];
    };
    auto combo = [this](QWidget* frame, int i, const QStringList& items) {
        Combo[i] = Form::control<QComboBox>(frame, QStringLiteral("Combo%1").arg(i).toLatin1().constData());
        Combo[i]->addItems(items);
        // Filling an empty combo box selects its first item; -1 undoes that, so no choice is shown
        // that nobody made.
        Combo[i]->setCurrentIndex(-1);
        return Combo[i];
    };
    // A date box with its picker laid over it: the picker shows while editing.
    auto dated = [this, &box](QWidget* frame, int textIndex, QDateEdit*& picker, const char* pickerName) {
        auto* holder = new QWidget(frame);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        QLineEdit* t = box(holder, textIndex);
        picker = Form::control<QDateEdit>(holder, pickerName);
        picker->setDisplayFormat(kDateFormat);
        picker->setCalendarPopup(true);
        picker->setDate(Clock::today());
        // Hidden at first, as the window opens outside edit mode; editModeChanged swaps picker and
        // text box.
        picker->hide();
        row->addWidget(t);
        row->addWidget(picker);
        return holder;
    };

    // The box numbers do not follow the screen order: 申请照明 is Text7 and 申请动力 beside it is Text1.
    auto* g3 = new QGridLayout(acceptanceFrame);
    Form::place(g3, 0, 0, QStringLiteral("申请编号"), box(acceptanceFrame, 2));
    Form::place(g3, 0, 1, QStringLiteral("用户名称"), box(acceptanceFrame, 3));
    Form::place(g3, 1, 0, QStringLiteral("联系人"), box(acceptanceFrame, 4));
    Form::place(g3, 1, 1, QStringLiteral("联系电话"), box(acceptanceFrame, 6));
    Form::place(g3, 2, 0, QStringLiteral("用户地址"), box(acceptanceFrame, 5), 2);
    Form::place(g3, 3, 0, QStringLiteral("申请类别"),
                combo(acceptanceFrame, 1, {"新装", "增容", "减容", "暂停", "恢复", "暂换", "迁址", "移表", "暂拆", "过户", "芬户",
                                           "并户", "销户", "改压", "改类"}));
    Form::place(g3, 3, 1, QStringLiteral("电力用途"), combo(acceptanceFrame, 2, {"照明", "动力", "农业", "趸售"}));
    Form::place(g3, 4, 0, QStringLiteral("申请照明"), box(acceptanceFrame, 7));
    Form::place(g3, 4, 1, QStringLiteral("申请动力"), box(acceptanceFrame, 1));
    Form::place(g3, 5, 0, QStringLiteral("用电时间"), box(acceptanceFrame, 8));
    Form::place(g3, 5, 1, QStringLiteral("技术要求"), box(acceptanceFrame, 9));
    // Stays without rows until load() reads the industries.
    industryList = Form::control<DataCombo>(acceptanceFrame, "DataCombo1");
    Form::place(g3, 6, 0, QStringLiteral("行业代码"), industryList);
    Form::place(g3, 6, 1, QStringLiteral("申请日期"), dated(acceptanceFrame, 25, appliedPicker, "DTPicker3"));
    g3->setRowStretch(7, 1);
    Text[2]->setReadOnly(true); // given by the system

    auto* g4 = new QGridLayout(surveyFrame);
    Form::place(g4, 0, 0, QStringLiteral("勘察人"), box(surveyFrame, 10));
    Form::place(g4, 0, 1, QStringLiteral("勘察日期"), dated(surveyFrame, 26, surveyedPicker, "DTPicker1"));
    Form::place(g4, 1, 0, QStringLiteral("勘察结果"), combo(surveyFrame, 4, {"同意", "不同意"}));
    Form::place(g4, 2, 0, QStringLiteral("现场勘察意见"), box(surveyFrame, 11), 2);
    g4->setRowStretch(3, 1);

    auto* g5 = new QGridLayout(feeFrame);
    Form::place(g5, 0, 0, QStringLiteral("票据编号"), box(feeFrame, 12));
    Form::place(g5, 0, 1, QStringLiteral("收款日期"), dated(feeFrame, 27, paidPicker, "DTPicker2"));
    Form::place(g5, 1, 0, QStringLiteral("配电贴费"), box(feeFrame, 13));
    Form::place(g5, 1, 1, QStringLiteral("供电贴费"), box(feeFrame, 14));
    Form::place(g5, 2, 0, QStringLiteral("补充贴费"), box(feeFrame, 15));
    Form::place(g5, 2, 1, QStringLiteral("电表保证"), box(feeFrame, 16));
    Form::place(g5, 3, 0, QStringLiteral("电费保证"), box(feeFrame, 17));
    Form::place(g5, 3, 1, QStringLiteral("贴费合计"), box(feeFrame, 18));
    receiptButton = Form::button(feeFrame, "Command6", QStringLiteral("打印收据"));
    g5->addWidget(receiptButton, 4, 3);
    g5->setRowStretch(5, 1);

    auto* g2 = new QGridLayout(supplyPlanFrame);
    Form::place(g2, 0, 0, QStringLiteral("计量方式"), combo(supplyPlanFrame, 9, {"低供低计", "高供低计", "高供高计"}));
    Form::place(g2, 0, 1, QStringLiteral("力率标准"), combo(supplyPlanFrame, 8, {"0.00", "0.80", "0.85", "0.90"}));
    Form::place(g2, 1, 0, QStringLiteral("计费方式"), combo(supplyPlanFrame, 7, {"单一制", "最大容量", "最大需量"}));
    Form::place(g2, 1, 1, QStringLiteral("收费方式"), combo(supplyPlanFrame, 6, {"现金", "托收", "储蓄"}));
    Form::place(g2, 2, 0, QStringLiteral("核准动力"), box(supplyPlanFrame, 24));
    Form::place(g2, 2, 1, QStringLiteral("核准照明"), box(supplyPlanFrame, 23));
    Form::place(g2, 3, 0, QStringLiteral("供电电压"), box(supplyPlanFrame, 22));
    Form::place(g2, 3, 1, QStringLiteral("进线保护"), box(supplyPlanFrame, 21));
    Form::place(g2, 4, 0, QStringLiteral("计量点"), box(supplyPlanFrame, 20));
    Form::place(g2, 4, 1, QStringLiteral("负荷等级"), combo(supplyPlanFrame, 5, {"一级", "二级", "三级", "四级"}));
    Form::place(g2, 5, 0, QStringLiteral("是否专线"), combo(supplyPlanFrame, 3, {"专用线", "非专线"}));
    Form::place(g2, 5, 1, QStringLiteral("抄表日期"), box(supplyPlanFrame, 19));
    g2->setRowStretch(6, 1);

    // 修改 turns into 保存 while editing: one button for both.
    m_buttons = makeRecordButtons(this, {.add = "Command1", .modify = "Command2", .undo = "Command3",
                                         .remove = "Command11", .help = "Command4", .close = "Command5"});
    m_buttons.add->setText(QStringLiteral("新增申请"));
    findButton = Form::button(this, "Command9", QStringLiteral("查找"));
    findNextButton = Form::button(this, "Command10", QStringLiteral("继续查找"));
    txthh = Form::box(this, "txthh");
    txthm = Form::box(this, "txthm");

    for (QLineEdit* e : {txthh, txthm}) e->setMinimumWidth(twips(1100));
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("申请编号"), this));
    search->addWidget(txthh);
    search->addWidget(new QLabel(QStringLiteral("用户名称"), this));
    search->addWidget(txthm);
    search->addWidget(findButton);
    search->addWidget(findNextButton);
    auto* right = new QVBoxLayout;
    right->addWidget(applicationTabs, 1);
    right->addLayout(search);
    right->addLayout(m_buttons.row());
    auto* l = new QHBoxLayout(this);
    applicationTree->setMinimumWidth(twips(1800));
    l->addWidget(applicationTree, 1);
    l->addLayout(right, 3);

    m_binder = new FieldBinder(m_applications, this);
    using A = Applications;
    // Maps each box number to its column; Text1 to Text27 have one entry apiece. A new box needs
    // an entry here to be shown and saved.
    const QList<QPair<int, const Schema::ColumnInfo*>> boxes = {
        {2, &A::number},           {3, &A::name},          {4, &A::contact},          {5, &A::address},
        {6, &A::phone},            {7, &A::lighting},      {1, &A::power},            {8, &A::hours},
        {9, &A::requirements},     {25, &A::appliedOn},    {10, &A::surveyor},        {26, &A::surveyedOn},
        {11, &A::surveyOpinion},   {12, &A::receipt},      {13, &A::distributionFee}, {14, &A::supplyFee},
        {15, &A::extraFee},        {16, &A::meterDeposit}, {17, &A::billDeposit},     {18, &A::feesTotal},
        {27, &A::paidOn},          {24, &A::grantedPower}, {23, &A::grantedLighting}, {22, &A::voltage},
        {21, &A::protection},      {20, &A::meteringPoint}, {19, &A::readOn}};
    // Binding uses the pointers stored by box() and combo(), so it has to come after the four
    // pages are built.
    for (const auto& [i, column] : boxes) m_binder->bind(Text[i], column->name());
    const QList<QPair<int, const Schema::ColumnInfo*>> combos = {
        {1, &A::kind},     {2, &A::purpose},    {4, &A::surveyResult}, {9, &A::metering},     {8, &A::powerFactorStandard},
        {7, &A::charging}, {6, &A::collecting}, {5, &A::loadClass},    {3, &A::dedicatedLine}};
    for (const auto& [i, column] : combos) m_binder->bind(Combo[i], column->name());
    m_binder->bind(industryList, A::industry.name());
    // These hold numbers: requested power and lighting, the five fees with their total, and the
    // granted lighting and power.
    for (int i : {1, 7, 13, 14, 15, 16, 17, 18, 23, 24}) NumericKeyFilter(Text[i]);
    EnterToTab(this);

    // 修改/保存 and 删除 are the window's own (one button for both; the
    // delete asks first and keeps applications with a customer).
    FieldEditorWithGrid::Buttons driven = m_buttons.forEditor();
    // EditOrSaveApplication and DeleteApplication are connected to these two buttons below, so the
    // editor is not given them.
    driven.modify = nullptr;
    driven.remove = nullptr;
    // The editor is given the acceptance frame alone. Fees and plans can be typed outside edit
    // mode, which is why other methods look for pending changes.
    m_editor = new FieldEditorWithGrid(this, m_applications, acceptanceFrame, nullptr, FieldEditorWithGrid::GridShows::MasterRows, driven);
    m_editor->addBinder(m_binder);
    // afterSave reads the saved application again through showApplication, so a second query here
    // is not needed.
    m_editor->setRequeryAfterSave(false);
    // False from NewApplication means that no office could be found for the new application.
    m_editor->onAdd = [this] { return NewApplication(); };
    // The date columns are bound to text boxes that are hidden while editing, so without this copy
    // a date picked by the operator would not reach the record.
    m_editor->prepareSave = [this] {
        // The dates are those the pickers show.
        m_applications->set(Applications::appliedOn, appliedPicker->date().toString(kDateFormat));
        m_applications->set(Applications::surveyedOn, surveyedPicker->date().toString(kDateFormat));
        m_applications->set(Applications::paidOn, paidPicker->date().toString(kDateFormat));
    };
    // Settles the number at save time. An application being modified keeps the number it has.
    m_editor->claimKeys = [this](QSqlDatabase db) {
        if (!m_editor->isAdding()) return;
        const QString proposed = m_applications->get(Applications::number);
        const QString no = ClaimApplicationNumber(db, proposed);
        // Getting the same number back means that the proposal was still free.
        if (no == proposed) return;
        // Another workstation saved this number meanwhile: the application
        // takes the next free one, and its receipt number follows unless it was typed.
        m_applications->set(Applications::number, no);
        if (m_applications->get(Applications::receipt) == ReceiptNumberFor(proposed))
            m_applications->set(Applications::receipt, ReceiptNumberFor(no));
    };
    m_editor->afterSave = [this] {
        const QString no = m_applications->get(Applications::number);
        const QString name = m_applications->get(Applications::name).trimmed();
        // m_addedKey is empty after a plain modification. After an addition it holds the proposed
        // number; if claimKeys changed that, the provisional node is replaced by one under the new
        // number, in the office that number belongs to.
        if (!m_addedKey.isEmpty() && m_addedKey != no) {
            applicationTree->removeNode(m_addedKey);
            applicationTree->addNode(OrgCode::treeKey(OrgCode::Node::Office, OfficeOfApplication(no)), no, name,
                                     QStringLiteral("yh"));
        }
        m_addedKey.clear();
        // By now the node exists under the final number, whether it was kept or replaced.
        applicationTree->selectNode(no);
        showApplication(no);
    };
    // An undone addition loses its provisional node. An undone modification gets its node text
    // back from the name box, because RenameApplicationNode changed it with each keystroke.
    m_editor->afterUndo = [this] {
        const QString selected = applicationTree->selectedKey();
        if (m_editor->isAdding() && !m_addedKey.isEmpty()) {
            applicationTree->removeNode(m_addedKey);
        } else if (IsApplicationNumber(selected)) {
            if (QTreeWidgetItem* n = applicationTree->node(selected)) n->setText(0, Text[3]->text().trimmed());
        }
        m_addedKey.clear();
        // The undo does not reach the unbound pickers, so they are set again.
        setPickersFromRecord();
    };
    connect(m_editor, &FieldEditorWithGrid::editModeChanged, this, &frmYKBZ::editModeChanged);

    connect(m_buttons.modify, &QPushButton::clicked, this, &frmYKBZ::EditOrSaveApplication);
    connect(m_buttons.remove, &QPushButton::clicked, this, &frmYKBZ::DeleteApplication);
    connect(findButton, &QPushButton::clicked, this, &frmYKBZ::FindApplication);
    connect(findNextButton, &QPushButton::clicked, this, &frmYKBZ::FindNextApplication);
    connect(receiptButton, &QPushButton::clicked, this, &frmYKBZ::OpenFeeReceipt);
    connect(applicationTree, &KeyedTree::nodeClick, this, &frmYKBZ::ApplicationNodeClicked);
    // Follows the name while it is typed, and also fires when a record is loaded; the slot tells
    // the two apart by edit mode.
    connect(Text[3], &QLineEdit::textChanged, this, &frmYKBZ::RenameApplicationNode);
    // Boxes 13 to 17 are the five fees. The total is worked out when a box is left or Enter is
    // pressed, not at each key; Text18 holds the result and is not watched.
    for (int i = 13; i <= 17; ++i) connect(Text[i], &QLineEdit::editingFinished, this, &frmYKBZ::SumConnectionFees);
    // Turned on by FindApplication when a search has several hits.
    findNextButton->setEnabled(false);
}

// Each read reports its own error, so the tree is still built when the industries cannot be read.
void frmYKBZ::load()
{
    setClientSizeTwips(9600, 6900);
    DbErrors::attempt(QStringLiteral("读取报装申请"), [this] {
        const Records::Query all = Records::allApplications();
        m_applications->setQuery(all.sql, all.binds);
        m_applications->requery();
    });
    DbErrors::attempt(QStringLiteral("读取行业分类"), [this] {
        const Records::Query kinds = Records::industryKinds();
        m_industries->setQuery(kinds.sql, kinds.binds);
        m_industries->requery();
        industryList->setRowSource(m_industries, IndustryKinds::name.name(), IndustryKinds::code.name());
    });
    // Follows the industry list, so that the bound box can show the name for a stored code.
    m_binder->refresh();
    setPickersFromRecord();
    placeAt(2200, 200);
    BuildApplicationTree();
}

bool frmYKBZ::hasRecord() const { return m_applications->hasCurrent(); }

// Rebuilds the tree from the root: offices below it, applications below their office. After a
// failed read the root still stands alone.
void frmYKBZ::BuildApplicationTree()
{
    applicationTree->clearNodes();
    applicationTree->addNode({}, OrgCode::kRootKey, session().SupplyOfficeName);
    DbErrors::attempt(QStringLiteral("读取报装申请"), [this] {
        for (const Records::OfficeApplications& office : Records::ApplicationTree(m_applications->connection())) {
            // Office nodes get an encoded key, while an application's key is its bare number. The
            // other methods tell them apart with IsApplicationNumber.
            const QString officeKey = OrgCode::treeKey(OrgCode::Node::Office, office.office.code);
            applicationTree->addNode(OrgCode::kRootKey, officeKey, office.office.name, office.office.picture);
            for (const StationEntry& app : office.applications)
                applicationTree->addNode(officeKey, app.code, app.name, app.picture);
        }
    });
    applicationTree->expandNode(OrgCode::kRootKey);
}

// Narrows the recordset to one application, so a result list left by a search is gone afterwards.
void frmYKBZ::showApplication(const QString& no)
{
    DbErrors::attempt(QStringLiteral("读取报装申请"), [&] {
        const Records::Query one = Records::application(no);
        m_applications->setQuery(one.sql, one.binds);
        m_applications->requery();
    });
    setPickersFromRecord();
}

void frmYKBZ::setPickersFromRecord()
{
    // With no record the pickers keep the dates they had.
    if (!hasRecord()) return;
    surveyedPicker->setDate(storedDate(m_applications->get(Applications::surveyedOn)));
    paidPicker->setDate(storedDate(m_applications->get(Applications::paidOn)));
    appliedPicker->setDate(storedDate(m_applications->get(Applications::appliedOn)));
}

// An application's node shows that application; the root or an office empties the pages.
void frmYKBZ::ApplicationNodeClicked(const QString& key)
{
    // Fees and plans typed outside edit mode are written before another
    // application is shown, as the record is left.
    if (!m_editor->isEditing() && m_applications->hasPendingChanges()) {
        try {
            // Must come before the query is replaced, since the pending values live in the
            // recordset.
            m_applications->updateBatch();
        } catch (const DbError& e) {
            // Leaving here keeps the record and its typed values on the pages, so they can be
            // corrected and tried again.
            ShowSaveFailure(e);
            return;
        }
    }
    if (IsApplicationNumber(key)) {
        showApplication(key);
        return;
    }
    DbErrors::attempt(QStringLiteral("读取报装申请"), [this] {
        // A query meant to return no rows clears the bound fields.
        const Records::Query none = Records::noApplication();
        m_applications->setQuery(none.sql, none.binds);
        m_applications->requery();
    });
}

// Prepares a new application for the editor: finds its office, proposes a number, adds a
// provisional node and fills in the defaults. Returning false, when no office is selected, comes
// before anything has been changed.
bool frmYKBZ::NewApplication()
{
    const QString key = applicationTree->selectedKey();
    // With an application selected, the new one goes into the same office, found through the
    // parent node.
    const QString officeKey = IsApplicationNumber(key) ? applicationTree->parentKey(key) : key;
    const QString office = OrgCode::codeOfKey(officeKey, OrgCode::Node::Office);
    if (office.isEmpty()) return false;
    // Fees or plans typed for the application shown are written before addNew moves to another
    // row.
    if (m_applications->hasPendingChanges()) m_applications->updateBatch();
    // Just a proposal: until the save, another workstation may take the number, and claimKeys
    // settles that.
    const QString no = NextApplicationNumber(m_applications->connection(), office);

    // Lets afterSave and afterUndo find the provisional node again.
    m_addedKey = no;
    applicationTree->addNode(officeKey, no, QStringLiteral("新用户"), QStringLiteral("yh"));
    applicationTree->expandNode(officeKey);
    // RenameApplicationNode changes the selected node, so the new one must be selected before the
    // name is typed.
    applicationTree->selectNode(no);

    m_applications->addNew();
    m_applications->set(Applications::number, no);
    m_applications->set(Applications::name, QStringLiteral("新用户"));
    m_applications->setValue(QStringLiteral("收据编号"), ReceiptNumberFor(no));
    m_applications->set(Applications::appliedOn, Clock::today().toString(kDateFormat));
    // A new application starts from today, not from the application shown before.
    surveyedPicker->setDate(Clock::today());
    paidPicker->setDate(Clock::today());
    appliedPicker->setDate(Clock::today());
    return true;
}

// Called at both ends of an edit. While editing, the tree, the search, adding and deleting are
// locked, so the record in m_applications is not replaced under the operator.
void frmYKBZ::editModeChanged(bool editing)
{
    m_buttons.modify->setText(editing ? QStringLiteral("保存") : QStringLiteral("修改"));
    m_buttons.add->setEnabled(!editing);
    findButton->setEnabled(!editing);
    m_buttons.remove->setEnabled(!editing);
    // Goes off in both directions; a successful save turns it on again in EditOrSaveApplication.
    findNextButton->setEnabled(false);
    applicationTree->setEnabled(!editing);
    // Pickers and date boxes trade places: 25, 26 and 27 are the boxes of the application, survey
    // and payment dates.
    for (QDateEdit* p : {surveyedPicker, paidPicker, appliedPicker}) p->setVisible(editing);
    for (int i : {25, 26, 27}) Text[i]->setVisible(!editing);
}

// One button serves both purposes, and the edit mode decides: it saves while editing and otherwise
// starts an edit, provided there is a record.
void frmYKBZ::EditOrSaveApplication()
{
    if (m_editor->isEditing()) {
        // Set after save() returns, because leaving edit mode switches this button off.
        if (m_editor->save()) findNextButton->setEnabled(true);
        return;
    }
    if (!hasRecord()) return;
    m_editor->modify();
}

// Works in a fixed order: look for a customer made from the application, ask the operator, delete,
// then read the list again.
void frmYKBZ::DeleteApplication()
{
    if (!hasRecord()) return;
    // The record shown is the one deleted, with its own node.
    const QString no = m_applications->get(Applications::number);
    QSqlDatabase db = m_applications->connection();
    bool hasCustomer = false;
    // A failed lookup ends the deletion. hasCustomer would still be false then, which must not
    // pass for an answer.
    if (!DbErrors::attempt(QStringLiteral("删除"), [&] { hasCustomer = ApplicationHasCustomer(db, no); })) return;
    if (hasCustomer) {
        Prompt::info(kApplicationHasCustomer);
        return;
    }
    if (!Prompt::yesNo(QStringLiteral("确信要删除此份申请吗?"), QStringLiteral("提示"))) return;
    if (!DbErrors::attempt(QStringLiteral("删除"), [&] { DeletePendingApplication(db, no); })) return;
    // The row is gone whatever the list shows next.
    DbErrors::attempt(QStringLiteral("读取报装申请"), [this] {
        // Drops pending edits first, as they may belong to the row just deleted.
        m_applications->cancelBatch();
        m_applications->requery();
    });
    applicationTree->removeNode(no);
    setPickersFromRecord();
}

// Walks the tree from top to bottom, collapsed branches included, counting nodes from 1. With the
// root as 1, an office as 2 and its applications as 3 and 4, a hit on 3 sets m_nextIndex to 4, so
// the next call goes on behind it. Without a hit, selection and indexes stay as they are.
bool frmYKBZ::selectMatchingNode(int fromIndex, const QString& name, const QString& number)
{
    int i = 0;
    for (QTreeWidgetItemIterator it(applicationTree); *it; ++it) {
        ++i;
        // Skipped nodes are counted too, so an index means the same node in each call as long as
        // the tree is unchanged.
        if (i < fromIndex) continue;
        const QString key = applicationTree->keyOf(*it);
        // Either criterion is enough, and the match is exact. The empty checks keep a blank search
        // box from matching a node without text.
        if ((!name.isEmpty() && (*it)->text(0).trimmed() == name) || (!number.isEmpty() && key == number)) {
            applicationTree->selectNode(key);
            m_foundIndex = i;
            m_nextIndex = i + 1;
            return true;
        }
    }
    return false;
}

// Searches twice: the database gives the rows to show, then the tree is walked for the node to
// select.
void frmYKBZ::FindApplication()
{
    const QString name = txthm->text().trimmed();
    const QString number = txthh->text().trimmed();
    const bool read = DbErrors::attempt(QStringLiteral("查找"), [&] {
        if (!name.isEmpty() || !number.isEmpty()) {
            // A name takes precedence over a number in the query. With both boxes blank the
            // current query is simply run again.
            const Records::Query found = !name.isEmpty() ? Records::applicationsNamed(name) : Records::application(number);
            m_applications->setQuery(found.sql, found.binds);
        }
        m_applications->requery();
    });
    // After a failed read there is no new result to show or count, so the tree selection stays.
    if (!read) return;
    setPickersFromRecord();
    if (m_applications->recordCount() == 0) {
        Prompt::show(QStringLiteral("没有该用户!"));
        return;
    }
    // If no node matches below, 继续查找 starts from the top of the tree.
    m_nextIndex = 1;
    selectMatchingNode(1, name, number);
    // value(0) yields null when nothing is selected, where indexing an empty list would be
    // invalid.
    if (QTreeWidgetItem* n = applicationTree->selectedItems().value(0)) applicationTree->expandItem(n);
    applicationTree->setFocus();
    // One hit leaves nothing to step to, so the button stays off.
    if (m_applications->recordCount() > 1) findNextButton->setEnabled(true);
}

// Moves two positions forward side by side: the recordset to its next row, and the tree to the
// next matching node from m_nextIndex. Running past the last row ends the search and switches the
// button off.
void frmYKBZ::FindNextApplication()
{
    m_applications->moveNext();
    setPickersFromRecord();
    selectMatchingNode(m_nextIndex, txthm->text().trimmed(), txthh->text().trimmed());
    applicationTree->setFocus();
    if (m_applications->eof()) {
        findNextButton->setEnabled(false);
        Prompt::info(QStringLiteral("已到文件未！"));
    }
}

// Outside edit mode the name box changes because another record is loaded, and the selected node
// must not take that text.
void frmYKBZ::RenameApplicationNode(const QString& text)
{
    if (!m_editor->isEditing() || !hasRecord()) return;
    const QString key = applicationTree->selectedKey();
    // Keys starting with A are treated as applications; an office or root node keeps its name.
    if (!key.startsWith(u'A')) return;
    if (QTreeWidgetItem* n = applicationTree->node(key)) n->setText(0, text);
}

// Takes the fees from the record rather than from the boxes and writes the total back to the
// record, where Text18 is bound to it.
void frmYKBZ::SumConnectionFees()
{
    if (!hasRecord()) return;
    Decimal f[5];
    for (int i = 0; i < 5; ++i) f[i] = Decimal::fromVariant(m_applications->value(kFeeColumns[i]->name()));
    DbErrors::attempt(kTotal, [&] {
        // The :: reaches the free function of the same name; without it the call would look to
        // this method, which takes no arguments.
        m_applications->set(Applications::feesTotal, ::SumConnectionFees(f[0], f[1], f[2], f[3], f[4]));
    });
}

// Hands the receipt the applicant, the five fees and the total as the record holds them. Without a
// record it opens with the defaults of FeeReceiptData.
void frmYKBZ::OpenFeeReceipt()
{
    FeeReceiptData data;
    if (hasRecord()) {
        data.applicantName = m_applications->get(Applications::name);
        for (int i = 0; i < 5; ++i) data.fees[i] = Decimal::fromVariant(m_applications->value(kFeeColumns[i]->name()));
        data.total = m_applications->get(Applications::feesTotal);
    }
    // The receipt is modal: this window waits until it is closed.
    m_receipt = new frmTFSJ(data);
    // Has to be set before show(), since changing the modality of a visible window has no effect.
    m_receipt->setWindowModality(Qt::ApplicationModal);
    m_receipt->show();
}
