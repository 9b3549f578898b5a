#include "frmGDS.h"
#include "Clock.h"
#include "Communal.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "Form.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Session.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QString kAdd = QStringLiteral("增加");
const QString kModify = QStringLiteral("修改");
}

frmGDS::frmGDS(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmGDS"));
    setWindowTitle(QStringLiteral("供电所信息维护"));

    Adodc1 = Form::control<Recordset>(this, "Adodc1");
    Adodc1->setTable(QStringLiteral("zd_gds"));

    Frame1 = Form::control<QGroupBox>(this, "Frame1");
    auto* grid = new QGridLayout(Frame1);
    static const char* const names[] = {nullptr, "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8",
                                        "Text9", "Text10", "Text11", "Text12", "Text13", "Text14", "Text15"};
    for (int i = 1; i <= 15; ++i) Text[i] = Form::box(Frame1, names[i]);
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
    Frame1->setEnabled(false);

    Picture1 = Form::control<QLabel>(this, "Picture1");
    Picture1->setPixmap(KeyedTree::letterPicture(QColor(40, 110, 180), QStringLiteral("电"), 48).pixmap(48, 48));
    Picture1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Command1 = Form::button(this, "Command1", kModify);
    Command2 = Form::button(this, "Command2", QStringLiteral("保存"));
    Command3 = Form::button(this, "Command3", QStringLiteral("撤消"));
    Command4 = Form::button(this, "Command4", QStringLiteral("帮助"));
    Command5 = Form::button(this, "Command5", QStringLiteral("关闭"));
    Command2->setEnabled(false);
    Command3->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(Picture1);
    top->addWidget(Frame1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5}) buttons->addWidget(b);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addLayout(buttons);

    m_binder = new FieldBinder(Adodc1, this);
    static const char* const columns[] = {nullptr, "供电所编号", "供电所名称", "启用日期", "营业期", "负责人",
                                          "联系电话", "正式职工数", "临时职工数", "所辖台区数", "容量",
                                          "所辖用户数", "所辖电表数", "线路条数", "线路公里数", "备注"};
    for (int i = 1; i <= 15; ++i) m_binder->bind(Text[i], QString::fromUtf8(columns[i]));
    for (int i = 7; i <= 14; ++i) NumericKeyFilter(Text[i]);
    EnterToTab(this);

    connect(Command1, &QPushButton::clicked, this, &frmGDS::addOrModify);
    connect(Command2, &QPushButton::clicked, this, &frmGDS::save);
    connect(Command3, &QPushButton::clicked, this, &frmGDS::undo);
    connect(Command5, &QPushButton::clicked, this, &frmGDS::closeForm);
}

void frmGDS::load()
{
    setClientSizeTwips(8400, 4800);
    int count = 0;
    try {
        count = GetScalar(QStringLiteral("select count(*) from zd_gds")).toInt();
        Adodc1->setQuery(QStringLiteral("select * from zd_gds"));
        Adodc1->requery();
    } catch (const DbError& e) {
        Prompt::error(e.message());
    }
    Command1->setText(count != 1 ? kAdd : kModify);
    placeAt(2000, 200);
}

void frmGDS::setEditing(bool on)
{
    Frame1->setEnabled(on);
    Command2->setEnabled(on);
    Command3->setEnabled(on);
}

void frmGDS::addOrModify()
{
    if (Command2->isEnabled()) return; // already adding or editing
    if (Command1->text() == kAdd) {
        try {
            Adodc1->addNew();
            const QDate today = Clock::today();
            Adodc1->setValue(0, QStringLiteral("D001"));
            Adodc1->setValue(QStringLiteral("启用日期"), today.toString(QStringLiteral("yyyy-MM-dd")));
            Adodc1->setValue(QStringLiteral("营业期"), today.toString(QStringLiteral("yyyyMM")));
        } catch (const DbError& e) {
            Prompt::error(e.message());
            return;
        }
    }
    setEditing(true);
}

void frmGDS::save()
{
    try {
        m_binder->check();
        Adodc1->updateBatch();
    } catch (const DbError& e) {
        ShowSaveFailure(e); // the edit stays open with everything typed
        return;
    }
    if (Command1->text() == kAdd) {
        session().SupplyOfficeName = Adodc1->value(1).toString();
        session().BusinessPeriod = Adodc1->value(QStringLiteral("营业期")).toString();
    }
    Command1->setText(kModify);
    setEditing(false);
}

void frmGDS::undo()
{
    Adodc1->cancelBatch();
    try {
        Adodc1->requery();
    } catch (const DbError&) {
    }
    setEditing(false);
}
