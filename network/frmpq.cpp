/*
 * Keeps the reading areas in a grid with fields for the one shown, and offers the meter readers in
 * a list. The areas' recordset is shared by grid, binder and editor; a second one only feeds the
 * reader list. The area code is typed by hand, so the callbacks tell the typed code from the
 * stored one: saving checks the first, while locking and deleting go by the second. load() must
 * fill both recordsets before the fields are refreshed.
 */
#include "frmpq.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "NetworkTables.h"
#include "OrgLogic.h"
#include "ShellTables.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
using schema::Areas;
// Shared by the binding and storedCode(), so that both speak of the same column.
const QString kAreaCode = Areas::code.name();
}

frmpq::frmpq(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmpq"));
    setWindowTitle(QStringLiteral("片区设置"));

    m_areas = Form::control<Recordset>(this, "Adodc1");
    m_areas->setTable(Areas::table());
    // Only a source of names for the list; no table is set, as nothing is edited through it.
    m_readers = Form::control<Recordset>(this, "Adodc2");
    areaGrid = Form::control<EditGrid>(this, "VS");
    areaGrid->setWholeRowSelection(true);

    areaFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(areaFrame);
    codeBox = Form::box(areaFrame, "Text1");
    nameBox = Form::box(areaFrame, "Text2");
    descriptionBox = Form::box(areaFrame, "Text3");
    readerList = Form::control<DataCombo>(areaFrame, "DataCombo1");
    Form::place(grid, 0, 0, QStringLiteral("片区编号"), codeBox);
    Form::place(grid, 0, 1, QStringLiteral("片区名称"), nameBox);
    Form::place(grid, 1, 0, QStringLiteral("片区描述"), descriptionBox);
    Form::place(grid, 1, 1, QStringLiteral("抄表员"), readerList);

    m_buttons = makeRecordButtons(this, {.add = "Command1", .modify = "Command2", .save = "Command3",
                                  .undo = "Command4", .remove = "Command7", .close = "Command6"});

    auto* l = new QVBoxLayout(this);
    l->addWidget(areaGrid, 1);
    l->addWidget(areaFrame);
    l->addLayout(m_buttons.row());

    m_binder = new FieldBinder(m_areas, this);
    m_binder->bind(codeBox, kAreaCode);
    m_binder->bind(nameBox, Areas::name.name());
    m_binder->bind(descriptionBox, Areas::description.name());
    // The chosen reader's name goes into the area's 抄表员.
    m_binder->bind(readerList, Areas::reader.name());

    m_editor = new FieldEditorWithGrid(this, m_areas, areaFrame, areaGrid, FieldEditorWithGrid::GridShows::MasterRows,
                                       m_buttons.forEditor());
    m_editor->addBinder(m_binder);
    m_editor->setRequeryAfterSave(false);
    // No code is proposed here; the new row stays without one until the user types it, and
    // prepareSave refuses it if still empty.
    m_editor->onAdd = [this] {
        m_areas->addNew();
        return true;
    };
    m_editor->prepareSave = [this] {
        // The code is typed by the user and is what customers carry as their area.
        const QString code = m_areas->get(Areas::code).trimmed();
        // Trimmed beforehand, so a code of nothing but blanks is refused too.
        if (code.isEmpty()) throw SaveRefused(QStringLiteral("片区编号不能为空！"));
    };
    m_editor->claimKeys = [this](QSqlDatabase db) {
        // Customers keep the code they carry: it cannot change under them,
        // nor a customer come into the area while it changes.
        const QString code = m_areas->get(Areas::code).trimmed();
        const QString stored = storedCode();
        // With 01 stored and 02 typed, the lock is taken on 01, the code the customers carry. An
        // unchanged code needs no lock, and a new area has no stored code to lock.
        if (!m_editor->isAdding() && code != stored) OrgLogic::LockAreaForNewCode(db, stored);
    };
    // The guard and the deletion both go by the stored code, whatever the box shows.
    m_editor->deleteCode = [this] { return storedCode(); };
    // An early answer; the delete asks again under the area's lock.
    m_editor->hasChildren = [](QSqlDatabase db, const QString& code) { return OrgLogic::AreaHasCustomers(db, code); };
    m_editor->childrenMessage = OrgLogic::kAreaInUse;
    // DeleteArea gets the row's deletion as a step to run; the list is read again only once it has
    // returned without throwing.
    m_editor->deleteRecord = [this](const QString& code) {
        OrgLogic::DeleteArea(m_areas->connection(), code, [this](QSqlDatabase) { m_areas->deleteCurrent(); });
        m_areas->requery();
    };
}

void frmpq::load()
{
    setClientSizeTwips(7800, 6000);
    DbErrors::attempt(QStringLiteral("读取片区"), [this] {
        const OrgLogic::Rows rows = OrgLogic::AreaRows();
        m_areas->setQuery(rows.statement, rows.binds);
        m_areas->requery();
    });
    areaGrid->bind(m_areas);
    DbErrors::attempt(QStringLiteral("读取抄表员"), [this] {
        const OrgLogic::Rows rows = OrgLogic::ReaderNames();
        m_readers->setQuery(rows.statement, rows.binds);
        m_readers->requery();
    });
    readerList->setRowSource(m_readers, schema::OperatorAccounts::name.name());
    // Comes after the reader list has its rows, so that the area's reader is put into a filled
    // list.
    m_binder->refresh();
    placeAt(2000, 200);
}

QString frmpq::storedCode() const
{
    // The end is tested first, since there is then no current record to ask about. An added row
    // has nothing stored yet, so it gives an empty code as well.
    if (m_areas->eof() || m_areas->isRecordAdded(m_areas->position())) return {};
    // The original value, not the edited one: if 05 is stored and the user has typed 06, get()
    // gives 06 and this still gives 05. Trimmed like the typed code in claimKeys, so that padding
    // does not count as a change.
    return m_areas->originalValue(kAreaCode).toString().trimmed();
}
