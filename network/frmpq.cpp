#include "frmpq.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "OrgLogic.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

frmpq::frmpq(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmpq"));
    setWindowTitle(QStringLiteral("片区设置"));

    Adodc1 = Form::control<Recordset>(this, "Adodc1");
    Adodc1->setTable(QStringLiteral("zd_pq"));
    Adodc2 = Form::control<Recordset>(this, "Adodc2");
    VS = Form::control<EditGrid>(this, "VS");
    VS->setWholeRowSelection(true);

    Frame1 = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(Frame1);
    Text1 = Form::box(Frame1, "Text1");
    Text2 = Form::box(Frame1, "Text2");
    Text3 = Form::box(Frame1, "Text3");
    DataCombo1 = Form::control<DataCombo>(Frame1, "DataCombo1");
    Form::place(grid, 0, 0, QStringLiteral("片区编号"), Text1);
    Form::place(grid, 0, 1, QStringLiteral("片区名称"), Text2);
    Form::place(grid, 1, 0, QStringLiteral("片区描述"), Text3);
    Form::place(grid, 1, 1, QStringLiteral("抄表员"), DataCombo1);

    Command1 = Form::button(this, "Command1", QStringLiteral("增加"));
    Command2 = Form::button(this, "Command2", QStringLiteral("修改"));
    Command3 = Form::button(this, "Command3", QStringLiteral("保存"));
    Command4 = Form::button(this, "Command4", QStringLiteral("撤消"));
    Command7 = Form::button(this, "Command7", QStringLiteral("删除"));
    Command6 = Form::button(this, "Command6", QStringLiteral("关闭"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command7, Command6}) buttons->addWidget(b);
    auto* l = new QVBoxLayout(this);
    l->addWidget(VS, 1);
    l->addWidget(Frame1);
    l->addLayout(buttons);

    m_binder = new FieldBinder(Adodc1, this);
    m_binder->bind(Text1, QStringLiteral("片区编号"));
    m_binder->bind(Text2, QStringLiteral("片区名称"));
    m_binder->bind(Text3, QStringLiteral("片区描述"));
    // The chosen reader's name goes into the area's 抄表员.
    m_binder->bind(DataCombo1, QStringLiteral("抄表员"));

    m_editor = new FieldEditorWithGrid(this, Adodc1, Frame1, VS, FieldEditorWithGrid::GridShows::MasterRows,
                                       {Command1, Command2, Command3, Command4, Command7, Command6});
    m_editor->addBinder(m_binder);
    m_editor->setRequeryAfterSave(false);
    m_editor->onAdd = [this] {
        Adodc1->addNew();
        return true;
    };
    m_editor->prepareSave = [this] {
        // The code is typed by the user and is what customers carry in 自编号.
        if (Adodc1->value(QStringLiteral("片区编号")).toString().trimmed().isEmpty())
            throw SaveRefused(QStringLiteral("片区编号不能为空！"));
    };
    m_editor->deleteCode = [this] { return Text1->text().trimmed(); };
    m_editor->hasChildren = [](QSqlDatabase db, const QString& code) { return AreaHasCustomers(db, code); };
    m_editor->childrenMessage = kAreaInUse;
}

void frmpq::load()
{
    setClientSizeTwips(7800, 6000);
    try {
        Adodc1->setQuery(QStringLiteral("select * from zd_pq order by 片区编号"));
        Adodc1->requery();
        VS->bind(Adodc1);
    } catch (const DbError&) {
    }
    try {
        Adodc2->setQuery(QStringLiteral("select 名称 from czy where 角色='c' or 角色='C' order by 名称"));
        Adodc2->requery();
        DataCombo1->setRowSource(Adodc2, QStringLiteral("名称"));
        m_binder->refresh();
    } catch (const DbError&) {
    }
    placeAt(2000, 200);
}
