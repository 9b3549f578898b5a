/*
 * Shows and edits one supply-office record in fifteen text boxes. A binder ties the boxes to a
 * single recordset, and the shared editor runs modify, save and undo over both through the
 * callbacks set in the constructor. load() runs the query afterwards, so the bindings are already
 * in place when the row arrives. Adding fills in the code, start date and period, and a saved new
 * row makes the session read the office again.
 */
#include "frmGDS.h"
#include "Clock.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "Form.h"
#include "NetworkTables.h"
#include "OrgLogic.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Session.h"
#include "SessionStart.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using schema::SupplyOffices;

frmGDS::frmGDS(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmGDS"));
    setWindowTitle(QStringLiteral("供电所信息维护"));

    m_offices = Form::control<Recordset>(this, "Adodc1");
    m_offices->setTable(SupplyOffices::table());

    officeFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(officeFrame);
    // Index 0 is an empty filler, so that names[i], Text[i] and columns[i] further down share the
    // number of the box. Index 4, for example, is "Text4", Text[4] and the period column.
    static const char* const names[] = {nullptr, "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8",
                                        "Text9", "Text10", "Text11", "Text12", "Text13", "Text14", "Text15"};
    for (int i = 1; i <= 15; ++i) Text[i] = Form::box(officeFrame, names[i]);
    Form::place(grid, 0, 0, QStringLiteral("供电所代号"), Text[1]);
    Form::place(grid, 0, 1, QStringLiteral("供电所名称"), Text[2]);
    Form::place(grid, 1, 0, QStringLiteral("启用日期"), Text[3]);
    Form::place(grid, 1, 1, QStringLiteral("营业期"), Text[4]);
    Form::place(grid, 2, 0, QStringLiteral("负责人"), Text[5]);
    Form::place(grid, 2, 1, QStringLiteral("联系电话"), Text[6]);
    Form::place(grid, 3, 0, QStringLiteral("正式职工"), Text[7]);
    Form::place(grid, 3, 1, QStringLiteral("临时职工"), Text[8]);
    Form::place(grid, 4, 0, QStringLiteral("所辖台区数"), Text[9]);
    Form::place(grid, 4, 1, QStringLiteral("容    量"), Text[10]);
    Form::place(grid, 5, 0, QStringLiteral("所辖户数"), Text[11]);
    Form::place(grid, 5, 1, QStringLiteral("所辖电表数"), Text[12]);
    Form::place(grid, 6, 0, QStringLiteral("线路条数"), Text[13]);
    Form::place(grid, 6, 1, QStringLiteral("线路里程"), Text[14]);
    Form::place(grid, 7, 0, QStringLiteral("备     注"), Text[15], 2);
    // The business period is shown, never typed: the period initialisation moves it on.
    Text[4]->setReadOnly(true);

    officePicture = Form::control<QLabel>(this, "Picture1");
    officePicture->setPixmap(KeyedTree::letterPicture(QColor(40, 110, 180), QStringLiteral("电"), 48).pixmap(48, 48));
    officePicture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_buttons = makeRecordButtons(
        this, {.modify = "Command1", .save = "Command2", .undo = "Command3", .help = "Command4", .close = "Command5"});

    auto* top = new QHBoxLayout;
    top->addWidget(officePicture);
    top->addWidget(officeFrame, 1);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addLayout(m_buttons.row());

    m_binder = new FieldBinder(m_offices, this);
    // This list follows the numbering of Text. A column put in at the wrong place shifts the later
    // bindings by one, and those boxes would show and save their neighbour's value.
    static const Schema::ColumnInfo* const columns[] = {
        nullptr,          &SupplyOffices::code,     &SupplyOffices::name,      &SupplyOffices::startDate,
        &SupplyOffices::period,    &SupplyOffices::head,      &SupplyOffices::phone,     &SupplyOffices::staff,
        &SupplyOffices::temporaryStaff, &SupplyOffices::districts, &SupplyOffices::capacity, &SupplyOffices::customers,
        &SupplyOffices::meters,    &SupplyOffices::lines,     &SupplyOffices::lineKilometres, &SupplyOffices::remark};
    // Box 3 is left out because bindDate takes it below; otherwise the start date would be bound
    // twice.
    for (int i = 1; i <= 15; ++i)
        if (i != 3) m_binder->bind(Text[i], columns[i]->name());
    m_binder->bindDate(Text[3], columns[3]->name());
    // Boxes 7 to 14 hold counts, capacity and line length; the telephone number in box 6 and the
    // remark in box 15 stay free text.
    for (int i = 7; i <= 14; ++i) NumericKeyFilter(Text[i]);
    EnterToTab(this);

    // The null stands where the other windows pass their grid of meters: an office has no child
    // rows.
    m_editor = new FieldEditorWithGrid(this, m_offices, officeFrame, nullptr, FieldEditorWithGrid::GridShows::MasterRows,
                                       m_buttons.forEditor());
    m_editor->setSingleRecord(true);
    m_editor->addBinder(m_binder);
    m_editor->setRequeryAfterSave(false);
    m_editor->onAdd = [this] {
        m_offices->addNew();
        // Read once, so the start date and the period cannot fall on two sides of midnight. On 15
        // March 2024 they become "2024-03-15" and the period of year 2024, month 3.
        const QDate today = Clock::today();
        // The code is fixed, with no search for a free one, because the table holds a single
        // office.
        m_offices->set(SupplyOffices::code, QStringLiteral("D001"));
        m_offices->set(SupplyOffices::startDate, today.toString(QStringLiteral("yyyy-MM-dd")));
        m_offices->set(SupplyOffices::period, Period(today.year(), today.month()));
        return true;
    };
    // The session takes the new office's name and business period; a later
    // change of the name waits for the next login.
    m_editor->afterSave = [this] {
        // Relies on the editor still reporting an add while this callback runs. After a change to
        // the existing row it returns here and the session keeps its values.
        if (!m_editor->isAdding()) return;
        DbErrors::attempt(QStringLiteral("读取供电所"), [] { reloadSupplyOffice(Sql::db()); });
    };
}

void frmGDS::load()
{
    setClientSizeTwips(8400, 4800);
    // A failed read is dealt with inside attempt, and the window is still placed afterwards.
    DbErrors::attempt(QStringLiteral("读取供电所"), [this] {
        const OrgLogic::Rows rows = OrgLogic::SupplyOfficeRows();
        m_offices->setQuery(rows.statement, rows.binds);
        m_offices->requery();
    });
    placeAt(2000, 200);
}
