#include "Form.h"
#include "frmXTCS.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "Recordset.h"
#include "SessionStart.h"
#include <QGroupBox>
#include <QTabWidget>

namespace {
DictionarySettings parameters()
{
    DictionarySettings s;
    s.name = QStringLiteral("frmXTCS");
    s.caption = QStringLiteral("系统参数维护");
    // No row is added or deleted here: the parameters come with the database.
    s.load = {QStringLiteral("select * from xtcs order by 编号"), {}, QStringLiteral("xtcs")};
    s.buttons = DictionarySettings::ButtonSet::ModifyUndoSave;
    s.newKey = DictionarySettings::NewKey::None;
    s.firstEditedColumn = 2; // 编号 and 名称 are fixed
    s.dataErrorMessage = QStringLiteral("你输入的数据不合法,请重新输入!");
    s.gridPage = QStringLiteral("电量电费参数设置");
    s.helpButton = QStringLiteral("cmdhelp");
    s.left = 3000, s.top = 400, s.width = 7800, s.height = 5400;
    return s;
}
} // namespace

frmXTCS::frmXTCS(QWidget* parent) : DictionaryGridEditor(parameters(), parent)
{
    Adodc2 = Form::control<Recordset>(this, "Adodc2");
    Adodc2->setTable(QStringLiteral("zd_xj"));
    Adodc2->setLocking(Recordset::Locking::BatchOptimistic);
    Adodc3 = Form::control<Recordset>(this, "Adodc3");
    Adodc3->setTable(QStringLiteral("pjbh"));
    Adodc3->setLocking(Recordset::Locking::BatchOptimistic);

    auto* page = new QWidget(SSTab1);
    Frame3 = Form::control<QGroupBox>(page, "Frame3");
    auto* outer = new QVBoxLayout(page);
    outer->addWidget(Frame3);
    outer->addStretch();
    auto* grid = new QGridLayout(Frame3);
    Text1 = Form::box(Frame3, "Text1");
    Text2 = Form::box(Frame3, "Text2");
    Text3 = Form::box(Frame3, "Text3");
    Text4 = Form::box(Frame3, "Text4");
    Form::place(grid, 0, 0, QStringLiteral("县局名称"), Text1);
    Form::place(grid, 1, 0, QStringLiteral("发票编号"), Text2);
    Form::place(grid, 2, 0, QStringLiteral("预交费票号"), Text3);
    Form::place(grid, 3, 0, QStringLiteral("贴费票号"), Text4);
    SSTab1->addTab(page, QStringLiteral("杂项"));

    m_bureau = new FieldBinder(Adodc2, this);
    m_bureau->bind(Text1, QStringLiteral("县局名称"));
    m_numbers = new FieldBinder(Adodc3, this);
    m_numbers->bind(Text2, QStringLiteral("发票编号"));
    m_numbers->bind(Text3, QStringLiteral("预交费编号"));
    m_numbers->bind(Text4, QStringLiteral("贴费编号"));
    addDataControl(Adodc2, m_bureau);
    addDataControl(Adodc3, m_numbers);
    enableInEditMode(Frame3);
}

void frmXTCS::load()
{
    DictionaryGridEditor::load();
    DbErrors::attempt(QStringLiteral("读取县局名称"), [this] {
        Adodc2->setQuery(QStringLiteral("select * from zd_xj"));
        Adodc2->requery();
        Adodc2->moveFirst();
    });
    DbErrors::attempt(QStringLiteral("读取票据编号"), [this] {
        Adodc3->setQuery(QStringLiteral("select * from pjbh"));
        Adodc3->requery();
        Adodc3->moveFirst();
    });
    m_bureau->refresh();
    m_numbers->refresh();
}

void frmXTCS::saved()
{
    // The session's parameters follow the save at once (even one that
    // changed nothing).
    DbErrors::attempt(QStringLiteral("读取系统参数"), [this] { loadSystemParameters(Adodc1->connection()); });
}
