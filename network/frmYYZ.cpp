/*
 * Lists the business offices in a grid and edits one of them in a frame of fields. Grid, fields
 * and editor work on one recordset, m_stations: a binder ties the framed fields to its columns,
 * and the editor gets this form's rules for adding, claiming a code and deleting as callbacks. The
 * constructor only builds and wires; the rows come in load(), which sets the query before it binds
 * the grid. A new record starts with a proposed code that is settled in claimKeys.
 */
#include "frmYYZ.h"
#include "Clock.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "InputFilters.h"
#include "Form.h"
#include "NetworkTables.h"
#include "OrgLogic.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Session.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using schema::BusinessOffices;

frmYYZ::frmYYZ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYYZ"));
    setWindowTitle(QStringLiteral("营业站信息维护"));

    m_stations = Form::control<Recordset>(this, "Adodc1");
    m_stations->setTable(BusinessOffices::table());
    stationGrid = Form::control<EditGrid>(this, "VS");
    stationGrid->setWholeRowSelection(true);

    stationFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(stationFrame);
    // The index is the number in the control's name, so slot 0 is empty and names[i] belongs to
    // Text[i].
    static const char* const names[] = {nullptr, "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8",
                                        "Text9", "Text10", "Text11", "Text12", "Text13", "Text14", "Text15"};
    for (int i = 1; i <= 15; ++i) {
        // Box 4 gets the form as its parent below; made here as well, the frame would hold a
        // second box of that name.
        if (i == 4) continue;
        Text[i] = Form::box(stationFrame, names[i]);
    }
    // The business period: the session's, whatever office is shown; outside the frame and never typed.
    Text[4] = Form::box(this, "Text4");
    Text[4]->setEnabled(false);
    Text[1]->setReadOnly(true); // given by the system
    Form::place(grid, 0, 0, QStringLiteral("营业站编号"), Text[1]);
    Form::place(grid, 0, 1, QStringLiteral("营业站名称"), Text[2]);
    Form::place(grid, 0, 2, QStringLiteral("建立日期"), Text[3]);
    Form::place(grid, 1, 0, QStringLiteral("负责人"), Text[5]);
    Form::place(grid, 1, 1, QStringLiteral("联系电话"), Text[6]);
    Form::place(grid, 1, 2, QStringLiteral("正式职工"), Text[7]);
    Form::place(grid, 2, 0, QStringLiteral("临时职工"), Text[8]);
    Form::place(grid, 2, 1, QStringLiteral("所辖台区数"), Text[9]);
    Form::place(grid, 2, 2, QStringLiteral("容    量"), Text[10]);
    Form::place(grid, 3, 0, QStringLiteral("所辖户数"), Text[11]);
    Form::place(grid, 3, 1, QStringLiteral("所辖电表数"), Text[12]);
    Form::place(grid, 3, 2, QStringLiteral("塔杆数"), Text[13]);
    Form::place(grid, 4, 0, QStringLiteral("线路里程"), Text[14]);
    Form::place(grid, 4, 1, QStringLiteral("备     注"), Text[15], 2);

    m_buttons = makeRecordButtons(this, {.add = "Command1", .modify = "Command2", .save = "Command3",
                                  .undo = "Command4", .remove = "Command7", .help = "Command5",
                                  .close = "Command6"});

    auto* period = new QHBoxLayout;
    auto* periodLabel = new QLabel(QStringLiteral("营业期"), this);
    periodLabel->setBuddy(Text[4]);
    period->addWidget(periodLabel);
    period->addWidget(Text[4]);
    period->addStretch();
    auto* l = new QVBoxLayout(this);
    // The grid alone has a stretch factor, so it takes the spare height when the window grows.
    l->addWidget(stationGrid, 1);
    l->addLayout(period);
    l->addWidget(stationFrame);
    l->addLayout(m_buttons.row());

    m_binder = new FieldBinder(m_stations, this);
    // Runs parallel to Text: columns[7] is staff, and Text[7] is the box labelled 正式职工. Null slots
    // have no column. A change of order here without the same change in the boxes would store
    // values in the wrong columns.
    static const Schema::ColumnInfo* const columns[] = {
        nullptr,                     &BusinessOffices::code,      &BusinessOffices::name,     &BusinessOffices::founded,
        nullptr,                     &BusinessOffices::head,      &BusinessOffices::phone,    &BusinessOffices::staff,
        &BusinessOffices::temporaryStaff, &BusinessOffices::districts, &BusinessOffices::capacity, &BusinessOffices::customers,
        &BusinessOffices::meters,    &BusinessOffices::poles,     &BusinessOffices::lineLength, &BusinessOffices::remark};
    // Slot 4 is passed over for want of a column, slot 3 because the date has its own binding
    // below; the other 13 boxes are bound as they are.
    for (int i = 1; i <= 15; ++i)
        if (columns[i] && i != 3) m_binder->bind(Text[i], columns[i]->name());
    m_binder->bindDate(Text[3], columns[3]->name());
    // Boxes 7 to 14 run from 正式职工 to 线路里程, the counts and measures; the phone (6) and the remark
    // (15) stay out of the range.
    for (int i = 7; i <= 14; ++i) NumericKeyFilter(Text[i]);
    EnterToTab(this);

    m_editor = new FieldEditorWithGrid(this, m_stations, stationFrame, stationGrid, FieldEditorWithGrid::GridShows::MasterRows,
                                       m_buttons.forEditor());
    m_editor->addBinder(m_binder);
    // The code is fetched before addNew(), so a lookup that throws leaves no half-made row behind.
    m_editor->onAdd = [this] {
        const QString code = OrgLogic::NextOfficeCode(m_stations->connection());
        m_stations->addNew();
        m_stations->set(BusinessOffices::code, code);
        m_stations->set(BusinessOffices::founded, Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
        return true;
    };
    // An existing office keeps its code. For a new one the claim may return a code other than the
    // proposal, and the record must then take the claimed one before it is written.
    m_editor->claimKeys = [this](QSqlDatabase db) {
        if (!m_editor->isAdding()) return;
        const QString proposed = m_stations->get(BusinessOffices::code);
        const QString code = OrgLogic::ClaimOfficeCode(db, proposed);
        if (code != proposed) m_stations->set(BusinessOffices::code, code);
    };
    m_editor->deleteCode = [this] { return Text[1]->text().trimmed(); };
    // An early answer; the delete asks again under the office's lock.
    m_editor->hasChildren = [](QSqlDatabase db, const QString& code) { return OrgLogic::OfficeHasDistricts(db, code); };
    m_editor->childrenMessage = OrgLogic::kOfficeInUse;
    // The row's deletion is handed over as a step for DeleteOffice to run, not done beforehand.
    // The requery comes after it, so it is skipped if DeleteOffice throws.
    m_editor->deleteRecord = [this](const QString& code) {
        OrgLogic::DeleteOffice(m_stations->connection(), code, [this](QSqlDatabase) { m_stations->deleteCurrent(); });
        m_stations->requery();
    };
}

void frmYYZ::load()
{
    setClientSizeTwips(9600, 6600);
    DbErrors::attempt(QStringLiteral("读取营业站"), [this] {
        const OrgLogic::Rows rows = OrgLogic::OfficeRows();
        m_stations->setQuery(rows.statement, rows.binds);
        m_stations->requery();
    });
    stationGrid->bind(m_stations);
    // Set once here: this box has no binding, so moving between offices leaves it alone.
    Text[4]->setText(session().period().text());
}
