/*
 * Maintains transformer districts: a click in the tree reads one district into the fields and its
 * total meters into the grid, each from its own recordset. Changes wait in the recordsets until
 * the shared editor saves them. An add passes through addDistrict, which proposes codes and a
 * first meter, then prepareSave, which fills in derived values, then claimKeys, which settles the
 * codes, and afterSave, which reads the result back. The buttons follow setButtons, and m_addedKey
 * remembers the tree node of a district not yet saved.
 */
#include "frmTQ.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "Form.h"
#include "NetworkTables.h"
#include "OrgEditors.h"
#include "OrgLogic.h"
#include "OrgTrees.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OrgLogic;
using OrgCode::Node;
using OrgCode::treeKey;

namespace {
using schema::DistrictMeters;
using schema::Districts;

// The district of the record shown.
DistrictCode storedCode(const Recordset* districts)
{
    // Taken from the recordset and not from Text[1], so after a save it is the code claimKeys
    // settled on, even where that differs from the one first proposed.
    return districts->get(Districts::code);
}
}

frmTQ::frmTQ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmTQ"));
    setWindowTitle(QStringLiteral("台区信息维护"));

    districtTree = makeOrgTree(this);
    m_districts = tableControl(this, "Adodc1", Districts::table());
    // With batch locking a delete takes two steps, as in deleteRecord below: deleteCurrent marks
    // the row and writeBatch sends it.
    m_districts->setLocking(Recordset::Locking::BatchOptimistic);
    m_districtMeters = tableControl(this, "Adodc2", DistrictMeters::table());
    m_districtMeters->setLocking(Recordset::Locking::BatchOptimistic);
    meterGrid = Form::control<EditGrid>(this, "VS");
    m_types = new Recordset(this);
    m_models = new Recordset(this);
    m_lines = new Recordset(this);
    m_electricians = new Recordset(this);

    districtFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(districtFrame);
    // The box numbers do not follow the layout: Text[12] is the rated capacity and Text[3] the
    // date of manufacture. Look a box up in the binding list below before using its number. Slot 0
    // stays null.
    for (int i = 1; i <= 22; ++i) Text[i] = Form::box(districtFrame, QStringLiteral("Text%1").arg(i).toLatin1().constData());
    Text[1]->setReadOnly(true); // given by the system
    auto dataCombo = [this](const char* name) {
        auto* c = new DataCombo(districtFrame);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    modelList = dataCombo("DataCombo1");
    electricianList = dataCombo("DataCombo2");
    lineList = dataCombo("DataCombo3");
    kindList = dataCombo("DataCombo4");
    ownershipList = Form::control<QComboBox>(districtFrame, "Combo1");
    ownershipList->addItems({QStringLiteral("公有"), QStringLiteral("私有")});

    // The capacity shares its grid cell with a unit label, so box 12 moves into a small container,
    // and the container is what gets placed below.
    auto* capacity = new QWidget(districtFrame);
    auto* capacityRow = new QHBoxLayout(capacity);
    capacityRow->setContentsMargins(0, 0, 0, 0);
    Text[12]->setParent(capacity);
    capacityRow->addWidget(Text[12]);
    capacityRow->addWidget(new QLabel(QStringLiteral("KVA"), capacity));

    // The third field of each row carries row++: it is placed in the current row and the counter
    // moves on afterwards. The first three fields land in row 0, columns 0 to 2, and the next one
    // starts row 1.
    int row = 0;
    Form::place(grid, row, 0, QStringLiteral("台区编号"), Text[1]);
    Form::place(grid, row, 1, QStringLiteral("台区名称"), Text[2]);
    Form::place(grid, row++, 2, QStringLiteral("产权"), ownershipList);
    Form::place(grid, row, 0, QStringLiteral("变压器类型"), kindList);
    Form::place(grid, row, 1, QStringLiteral("变压器型号"), modelList);
    Form::place(grid, row++, 2, QStringLiteral("额定容量"), capacity);
    Form::place(grid, row, 0, QStringLiteral("所属线路"), lineList);
    Form::place(grid, row, 1, QStringLiteral("台区电工"), electricianList);
    Form::place(grid, row++, 2, QStringLiteral("额定电压"), Text[8]);
    Form::place(grid, row, 0, QStringLiteral("额定电流"), Text[14]);
    Form::place(grid, row, 1, QStringLiteral("阻抗电压"), Text[11]);
    Form::place(grid, row++, 2, QStringLiteral("相数"), Text[15]);
    Form::place(grid, row, 0, QStringLiteral("周率"), Text[16]);
    Form::place(grid, row, 1, QStringLiteral("低压侧电压"), Text[17]);
    Form::place(grid, row++, 2, QStringLiteral("高压侧电流"), Text[18]);
    Form::place(grid, row, 0, QStringLiteral("低压侧电流"), Text[19]);
    Form::place(grid, row, 1, QStringLiteral("自重"), Text[20]);
    Form::place(grid, row++, 2, QStringLiteral("油重"), Text[21]);
    Form::place(grid, row, 0, QStringLiteral("总重量"), Text[22]);
    Form::place(grid, row, 1, QStringLiteral("变压器用油"), Text[13]);
    Form::place(grid, row++, 2, QStringLiteral("线圈连接组别"), Text[7]);
    Form::place(grid, row, 0, QStringLiteral("出厂编号"), Text[9]);
    Form::place(grid, row, 1, QStringLiteral("运行年限"), Text[10]);
    Form::place(grid, row++, 2, QStringLiteral("出厂日期"), Text[3]);
    Form::place(grid, row, 0, QStringLiteral("安装日期"), Text[6]);
    Form::place(grid, row, 1, QStringLiteral("安装地点"), Text[4]);
    Form::place(grid, row++, 2, QStringLiteral("制造厂家"), Text[5]);
    districtFrame->setEnabled(false);

    m_buttons = makeRecordButtons(this, {.add = "Command1", .modify = "Command2", .save = "Command3",
                                  .undo = "Command4", .remove = "Command7", .help = "Command9",
                                  .close = "Command6"});
    // These two buttons are not part of m_buttons, so the editor does not know them and setButtons
    // has to switch them.
    addMeterButton = Form::button(this, "Command5", QStringLiteral("新增电表"));
    deleteMeterButton = Form::button(this, "Command8", QStringLiteral("删除电表"));

    auto* l = new QVBoxLayout(this);
    l->addLayout(treeBesideFields(districtTree, districtFrame, meterGrid, 4), 1);
    l->addLayout(buttonRow({m_buttons.add, m_buttons.modify, m_buttons.save, m_buttons.undo, m_buttons.remove}));
    l->addLayout(buttonRow({addMeterButton, deleteMeterButton, m_buttons.help, m_buttons.close}));

    m_binder = new FieldBinder(m_districts, this);
    m_binder->bind(Text[1], Districts::code.name());
    m_binder->bind(Text[2], Districts::name.name());
    m_binder->bind(kindList, Districts::kind.name());
    m_binder->bind(modelList, Districts::model.name());
    m_binder->bind(lineList, Districts::line.name());
    m_binder->bind(electricianList, Districts::electrician.name());
    m_binder->bind(Text[12], Districts::ratedCapacity.name(), QStringLiteral("0"));
    m_binder->bind(Text[8], Districts::ratedVoltage.name());
    m_binder->bind(Text[14], Districts::ratedCurrent.name());
    m_binder->bind(Text[11], Districts::impedanceVoltage.name(), QStringLiteral("0"));
    m_binder->bind(Text[15], Districts::phases.name());
    m_binder->bind(Text[16], Districts::frequency.name());
    m_binder->bind(Text[17], Districts::lowVoltage.name());
    m_binder->bind(Text[18], Districts::highCurrent.name());
    m_binder->bind(Text[19], Districts::lowCurrent.name());
    m_binder->bind(Text[20], Districts::ownWeight.name());
    m_binder->bind(Text[21], Districts::oilWeight.name());
    m_binder->bind(Text[22], Districts::totalWeight.name());
    m_binder->bind(Text[13], Districts::oil.name());
    m_binder->bind(Text[7], Districts::windingGroup.name(), QStringLiteral("0.00"));
    m_binder->bind(Text[9], Districts::serialNumber.name(), QStringLiteral("0"));
    m_binder->bind(Text[10], Districts::serviceYears.name(), QStringLiteral("0"));
    m_binder->bindDate(Text[3], Districts::madeOn.name());
    m_binder->bindDate(Text[6], Districts::installedOn.name());
    m_binder->bind(Text[4], Districts::site.name());
    m_binder->bind(Text[5], Districts::maker.name());
    m_binder->bind(ownershipList, Districts::ownership.name());
    EnterToTab(this);

    m_editor = new FieldEditorWithGrid(this, m_districts, districtFrame, meterGrid, FieldEditorWithGrid::GridShows::ChildRows,
                                       m_buttons.forEditor());
    GridRules rules;
    rules.clickEdits = GridRules::fromColumn(1); // every meter column but the code
    m_editor->applyGridRules(rules.withFormatErrorMessage());
    // The order matters: the meters are written before their district.
    m_editor->setDataControls({m_districtMeters, m_districts});
    m_editor->addBinder(m_binder);
    m_editor->setRequeryAfterSave(false);
    m_editor->setSaveFailureMessage(QStringLiteral("数据输入有误，请核对后重新输入！"), QStringLiteral("提示"));
    m_editor->onAdd = [this] { return addDistrict(); };
    m_editor->afterAdd = [this] { setButtons(State::Adding); };
    m_editor->afterModify = [this] { setButtons(State::Modifying); };
    m_editor->prepareSave = [this] {
        // The meter current in the grid is named after the district; without
        // one the save cannot go on.
        if (!m_districtMeters->hasCurrent()) throw DbError(QStringLiteral("没有台区总表"));
        // The name comes from the box as it stands at the save, so renaming a district renames the
        // current meter in the same save. Other rows of the grid keep their names.
        m_districtMeters->set(DistrictMeters::name, TotalMeterName(Text[2]->text()));
        m_districts->set(Districts::ownership, ownershipList->currentText());
    };
    m_editor->claimKeys = [this](QSqlDatabase db) { claimKeys(db); };
    m_editor->afterSave = [this] {
        // Copied before anything is read again, because showDistrict replaces the rows of
        // m_districts.
        const DistrictCode code = storedCode(m_districts);
        // The node now stands for a saved district, so no key may be left for an undo to remove.
        m_addedKey.clear();
        setButtons(State::Browsing);
        // The tree comes first: the node of a new or renamed district must exist under its final
        // code before it can be expanded to and selected.
        rebuildTree();
        showDistrict(code);
        districtTree->expandNode(districtTree->parentKey(treeKey(Node::District, code.text())));
        districtTree->selectNode(treeKey(Node::District, code.text()));
    };
    m_editor->afterUndo = [this] {
        setButtons(State::Browsing);
        // The grid may still hold an unsaved meter or typed values; reading the meters again
        // replaces them with the stored rows.
        readMetersOfCurrentDistrict();
        // Needs the editor to still report an add at this point. Undoing a change to a stored
        // district leaves the tree alone, since no node was put in for it.
        if (m_editor->isAdding() && !m_addedKey.isEmpty()) districtTree->removeNode(m_addedKey);
        m_addedKey.clear();
    };
    m_editor->deleteCode = [this] { return Text[1]->text().trimmed(); };
    // An early answer; the delete checks again under the district's lock.
    m_editor->hasChildren = [](QSqlDatabase db, const QString& code) {
        return DistrictHasCustomers(db, DistrictCode::fromStored(code));
    };
    m_editor->childrenMessage = kDistrictInUse;
    m_editor->deleteRecord = [this](const QString& code) {
        // No code means no district is shown, so there is nothing to delete.
        if (code.isEmpty()) return;
        // The district goes with all its total meters, in one transaction,
        // and only as the window read it.
        DeleteDistrict(m_districts->connection(), DistrictCode::fromStored(code), [this](QSqlDatabase) {
            // Both calls run inside DeleteDistrict, so the district's row is sent within the same
            // transaction as the delete of its meters.
            m_districts->deleteCurrent();
            m_districts->writeBatch();
        });
        // Reached only when DeleteDistrict has returned. If it throws, the recordsets and the tree
        // node stay as they were.
        m_districts->cancelBatch();
        m_districtMeters->cancelBatch();
        // The district is already gone from the database here, so a failed reading is handled on
        // its own and the node is still taken out of the tree.
        DbErrors::attempt(QStringLiteral("读取台区"), [this] {
            m_districts->requery();
            m_districtMeters->requery();
        });
        districtTree->removeNode(treeKey(Node::District, code));
    };
    m_editor->afterDelete = [this] { setButtons(State::Browsing); };

    // Connected last because the handlers use m_buttons and m_editor, which must exist before a
    // signal can arrive.
    connect(Text[1], &QLineEdit::textChanged, this, &frmTQ::codeChanged);
    connect(addMeterButton, &QPushButton::clicked, this, &frmTQ::addMeter);
    connect(deleteMeterButton, &QPushButton::clicked, this, &frmTQ::deleteMeter);
    connect(districtTree, &KeyedTree::nodeClick, this, &frmTQ::nodeClicked);
}

void frmTQ::load()
{
    setClientSizeTwips(9900, 6900);
    // Each list is read in its own attempt, so one that fails leaves the others usable. The box
    // gets its row source only after its rows were read.
    auto list = [](Recordset* rs, DataCombo* box, const OrgLogic::Rows& rows, const QString& shown, const QString& bound) {
        DbErrors::attempt(QStringLiteral("读取列表"), [&] {
            readInto(rs, rows);
            box->setRowSource(rs, shown, bound);
        });
    };
    using namespace schema;
    // The last two arguments are the column shown and the column stored. Kinds, lines and
    // electricians show a name but store a code or number; a model is stored under its name.
    list(m_types, kindList, TransformerKindRows(), TransformerKinds::name.name(), TransformerKinds::code.name());
    list(m_models, modelList, TransformerModelRows(), TransformerModels::name.name(), TransformerModels::name.name());
    list(m_lines, lineList, LineRows(), Lines::name.name(), Lines::code.name());
    list(m_electricians, electricianList, ElectricianRows(), ElectricianCards::name.name(), ElectricianCards::number.name());
    // The editor starts empty: a district is chosen in the tree.
    DbErrors::attempt(QStringLiteral("读取台区"), [this] {
        // These queries leave both recordsets open but empty, so that addDistrict can call addNew
        // before any district has been chosen.
        readInto(m_districts, NoDistrict());
        readInto(m_districtMeters, NoDistrictMeters());
    });
    meterGrid->bind(m_districtMeters);
    placeAt(2000, 0);
    setButtons(State::Browsing);
    rebuildTree();
    // The districts' names are read whole.
    growToShow(districtTree);
}

// Box 1 is read-only, so its text changes through the binding when another record is shown. An
// empty or blank code turns both buttons off. The edit state is not looked at here; setButtons has
// to settle that.
void frmTQ::codeChanged()
{
    const bool shown = !Text[1]->text().trimmed().isEmpty();
    m_buttons.modify->setEnabled(shown);
    m_buttons.remove->setEnabled(shown);
}

// Each case switches only the buttons it names and the rest keep what the previous state gave
// them, so the result depends on the order of the states.
void frmTQ::setButtons(State s)
{
    switch (s) {
    case State::Browsing:
        m_buttons.add->setEnabled(true);
        m_buttons.modify->setEnabled(true);
        m_buttons.remove->setEnabled(true);
        addMeterButton->setEnabled(false);
        deleteMeterButton->setEnabled(false);
        districtTree->setEnabled(true);
        codeChanged(); // 修改 and 删除 only while a district is shown
        break;
    case State::Adding:
        // Has to run after addDistrict, because the new code in box 1 makes codeChanged switch 修改
        // and 删除 on. The meter buttons stay off as Browsing left them, so a new district is saved
        // with its first meter and gets further ones through 修改.
        m_buttons.add->setEnabled(false);
        m_buttons.modify->setEnabled(false);
        m_buttons.remove->setEnabled(false);
        // A click in the tree would undo the add, see nodeClicked; the tree is locked until 保存 or
        // 撤消.
        districtTree->setEnabled(false);
        break;
    case State::Modifying:
        // The tree is left open here, unlike in an add: choosing another node is a way to abandon
        // the changes.
        m_buttons.add->setEnabled(false);
        m_buttons.modify->setEnabled(false);
        addMeterButton->setEnabled(true);
        deleteMeterButton->setEnabled(true);
        break;
    case State::AddingMeter:
        // Nothing to switch: a meter is added while modifying, and the buttons stay as that state
        // set them.
        break;
    }
    // 保存, 撤消 and the frame follow the editor's edit mode.
}

void frmTQ::rebuildTree() { BuildDistrictTree(districtTree, m_districts->connection()); }

void frmTQ::readMetersOfCurrentDistrict()
{
    // Without a current row there is no code to ask for, and the grid is left as it is.
    if (!m_districts->hasCurrent()) return;
    showMeters(storedCode(m_districts));
}

// Handles no errors itself: showDistrict calls it inside an attempt, while
// readMetersOfCurrentDistrict passes an error on to its own caller.
void frmTQ::showMeters(const DistrictCode& district) { readInto(m_districtMeters, DistrictMetersOf(district)); }

void frmTQ::showDistrict(const DistrictCode& code)
{
    // Both reads share one attempt. If the district cannot be read, the meters are not read
    // either, so the new meters never appear beside the old district.
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        readInto(m_districts, DistrictRow(code));
        showMeters(code);
    });
}

void frmTQ::nodeClicked(const QString& key)
{
    // The code is empty when the key is not a district's, for example an office's; the district
    // shown then stays.
    const QString code = OrgCode::codeOfKey(key, Node::District);
    // The chosen district is read before the undo below, so afterUndo fetches the meters of the
    // district just clicked. The undo also runs when an office is clicked.
    if (!code.isEmpty()) showDistrict(DistrictCode::fromStored(code));
    // A click while modifying drops the unsaved changes.
    if (m_editor->isEditing()) m_editor->undo();
}

// Puts a new district, its tree node and its first total meter in place without saving them. The
// code is only a proposal: two workstations can be shown the same one, and claimKeys decides at
// the save. Returns false, with nothing changed, when neither an office nor a district is
// selected.
bool frmTQ::addDistrict()
{
    // Either kind of node leads to an office: an office node gives its own code, and a district
    // node gives the office its code belongs to, so the new district becomes its neighbour.
    const auto node = OrgCode::decodeTreeKey(districtTree->selectedKey());
    QString office;
    if (node && node->kind == Node::Office) office = node->code;
    else if (node && node->kind == Node::District) office = OrgCode::officeOf(node->code);
    else {
        Prompt::show(QStringLiteral("请先在左边选择营业站或台区，再增加台区！"), QStringLiteral("提示"), Prompt::Icon::Information);
        return false;
    }
    const DistrictCode code = NextDistrictCode(m_districts->connection(), office);
    m_districts->addNew();
    m_districts->set(Districts::code, code);
    m_districts->set(Districts::name, NewDistrictDefaults::name);
    m_districts->set(Districts::kind, NewDistrictDefaults::type);
    m_districts->set(Districts::model, NewDistrictDefaults::model);
    m_districts->set(Districts::ratedCapacity, Decimal(NewDistrictDefaults::capacity));
    m_districts->set(Districts::line, NewDistrictDefaults::line);
    m_districts->set(Districts::ownership, NewDistrictDefaults::ownership);

    const QString officeKey = treeKey(Node::Office, office);
    // Kept so that afterUndo can find and remove this node if the add is given up.
    m_addedKey = treeKey(Node::District, code.text());
    // The label and the picture are read from bound controls, so the defaults must be set in the
    // recordset before this.
    districtTree->addNode(officeKey, m_addedKey, Text[2]->text().trimmed(),
                       DistrictPicture(kindList->currentText()));
    districtTree->expandNode(officeKey);
    districtTree->selectNode(m_addedKey);

    // Clears out the meters of the district shown before. Otherwise they would stand in the grid
    // beside the new district's meter.
    readInto(m_districtMeters, NoDistrictMeters());
    m_districtMeters->addNew();
    // The meter's number is built from the proposed district code, so it has to change with it;
    // claimKeys takes care of that.
    m_districtMeters->set(DistrictMeters::number, DistrictMeterNumber::fromStored(FirstDistrictMeterCode(code)));
    newMeterDefaults();
    return true;
}

void frmTQ::addMeter()
{
    const bool added = DbErrors::attempt(QStringLiteral("新增电表"), [this] {
        // The number is looked up before the grid is emptied: if the lookup fails, the meters
        // shown stay where they are.
        const QString code =
            NextDistrictMeterCode(m_districtMeters->connection(), DistrictCode::fromStored(Text[1]->text()));
        // The stored meters leave the grid while the new one is typed in; after the save
        // showDistrict reads them back together with it.
        readInto(m_districtMeters, NoDistrictMeters());
        m_districtMeters->addNew();
        m_districtMeters->set(DistrictMeters::number, DistrictMeterNumber::fromStored(code));
        newMeterDefaults();
    });
    // After a failure the window remains in the Modifying state and the button can be pressed
    // again.
    if (!added) return;
    // 产权 keeps what the district has or the user chose: a new meter does not
    // change who owns the transformer.
    setButtons(State::AddingMeter);
}

// Shared by addDistrict and addMeter. It writes to the current row, so addNew must come first.
void frmTQ::newMeterDefaults()
{
    // 倍率 and 有功初值 are required: a new meter starts as a meter's record
    // does, at 1 and 0, for the clerk to type over.
    m_districtMeters->set(DistrictMeters::multiplier, Decimal(1));
    m_districtMeters->set(DistrictMeters::activeStart, Decimal());
}

void frmTQ::deleteMeter()
{
    if (!m_districtMeters->hasCurrent()) return;
    const QString code = m_districtMeters->get(DistrictMeters::number).text();
    if (!Prompt::yesNo(QStringLiteral("确定要删除编号为") + code + QStringLiteral("的台区电表吗?"), QStringLiteral("提示")))
        return;
    try {
        // A meter added but not yet saved exists only in the recordset, so no delete is sent for
        // it and the requery below drops it. A stored meter is deleted right here, not with the
        // next save, so 撤消 does not bring it back.
        if (!m_districtMeters->isRecordAdded(m_districtMeters->position())) DeleteDistrictMeter(m_districtMeters->connection(), code);
        m_districtMeters->requery();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("删除电表"));
    }
}

// Searches the list as read when the window opened, not the database. claimKeys needs just that: a
// line that was offered but can no longer be held has been deleted since, while one never offered
// is a default. An empty list gives false.
bool frmTQ::listsLine(const QString& lineCode) const
{
    const int field = m_lines->fieldIndex(schema::Lines::code.name());
    for (int r = 0; r < m_lines->recordCount(); ++r)
        if (m_lines->textAt(r, field) == lineCode) return true;
    return false;
}

// Settles the keys in a fixed order: line, office, district code, meter codes. The meters come
// last because their codes are built on the district's. SaveRefused ends the save at the first key
// that cannot be kept.
void frmTQ::claimKeys(QSqlDatabase db)
{
    const int meterField = m_districtMeters->fieldIndex(DistrictMeters::number);
    // A new district keeps its office, and a district put on a line keeps
    // the line, from being deleted until it is saved; one deleted meanwhile
    // refuses the save. (A line the list never offered, the default of an
    // office without lines, is kept as it is.)
    const QString line = m_districts->get(Districts::line);
    // A stored district that keeps its line is not checked. If it moves from line A to line B,
    // only B is held, and the save is refused when B cannot be held although the list offers it.
    if (m_editor->isAdding() || line != m_districts->originalValue(Districts::line.name()).toString()) {
        if (!HoldLineForDistricts(db, line) && listsLine(line)) throw SaveRefused(kLineGone);
    }
    if (m_editor->isAdding()) {
        // The office is worked out from the proposed district code, so it is held before a code
        // under it is claimed.
        if (!HoldOfficeForDistricts(db, OrgCode::officeOf(storedCode(m_districts).text())))
            throw SaveRefused(kOfficeGone);
        const DistrictCode proposed = storedCode(m_districts);
        const DistrictCode code = ClaimDistrictCode(db, proposed);
        if (code != proposed) {
            // Another workstation took the code meanwhile: the district and
            // its new meters move on to the next free code.
            m_districts->set(Districts::code, code);
            // Has to run before the loop below, which would otherwise claim meter codes under the
            // district code just given up.
            for (int r = 0; r < m_districtMeters->recordCount(); ++r)
                if (m_districtMeters->isRecordAdded(r))
                    m_districtMeters->setValueAt(r, meterField,
                                                 MeterCodeForDistrict(m_districtMeters->textAt(r, meterField), code));
        }
    }
    // Runs for a modified district as well, since addMeter may have put in a new row. Stored
    // meters are passed over and keep their codes; a new one is written back only if the claim
    // returned another code than the one proposed.
    for (int r = 0; r < m_districtMeters->recordCount(); ++r) {
        if (!m_districtMeters->isRecordAdded(r)) continue;
        const QString proposed = m_districtMeters->textAt(r, meterField);
        const QString code = ClaimDistrictMeterCode(db, proposed);
        if (code != proposed) m_districtMeters->setValueAt(r, meterField, code);
    }
}
