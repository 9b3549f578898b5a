#include "frmzdybb.h"
#include "DbErrors.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "GridSupport.h"
#include "InputFilters.h"
#include "Prompt.h"
#include "Sql.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

frmzdybb::frmzdybb(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmzdybb"));
    setWindowTitle(QStringLiteral("用户自定义报表"));

    auto* tables = new QButtonGroup(this);
    QList<QRadioButton*> options;
    for (const AdHocQuery::Source& s : AdHocQuery::sources()) {
        auto* o = new QRadioButton(s.caption, this);
        o->setObjectName(s.option);
        tables->addButton(o);
        options << o;
        // A table the program does not have is not offered.
        o->setVisible(!AdHocQuery::columnsOf(s.table).isEmpty());
        const QString table = s.table;
        connect(o, &QRadioButton::toggled, this, [this, table](bool on) {
            if (on) tableChosen(table);
        });
    }
    Option3 = options[0];
    Option4 = options[1];
    Option5 = options[2];

    Combo2 = Form::control<QComboBox>(this, "Combo2");
    Text1 = Form::box(this, "Text1");
    Combo3 = Form::control<QComboBox>(this, "Combo3");
    Combo1 = Form::control<QComboBox>(this, "Combo1");
    Combo1->addItems(AdHocQuery::operators());
    Text2 = Form::box(this, "Text2");
    Text2->setMaxLength(AdHocQuery::kMaxValueLength);
    Option1 = new QRadioButton(QStringLiteral("和"), this);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("或"), this);
    Option2->setObjectName(QStringLiteral("Option2"));
    auto* connectors = new QButtonGroup(this);
    connectors->addButton(Option1);
    connectors->addButton(Option2);
    Option1->setChecked(true);
    Command1 = Form::button(this, "Command1", QStringLiteral("添加条件"));
    // The conditions are gathered by 添加条件 only; the box lists them.
    Text3 = Form::box(this, "Text3");
    Text3->setReadOnly(true);
    Command2 = Form::button(this, "Command2", QStringLiteral("执行查询"));
    Command3 = Form::button(this, "Command3", QStringLiteral("打印结果"));
    Command4 = Form::button(this, "Command4", QStringLiteral("关闭"));
    VS = Form::control<QTableView>(this, "VS");
    m_rows = new QStandardItemModel(this);
    VS->setModel(m_rows);
    InspectionGrid::makeReadOnly(VS);

    connect(Combo2, &QComboBox::activated, this, &frmzdybb::displayColumnChosen);
    connect(Command1, &QPushButton::clicked, this, &frmzdybb::addCondition);
    connect(Command2, &QPushButton::clicked, this, &frmzdybb::RunAdHocQuery);
    connect(Command3, &QPushButton::clicked, this, &frmzdybb::printResult);
    connect(Command4, &QPushButton::clicked, this, [this] { closeForm(); });

    auto* picks = new QGridLayout;
    auto* Label3 = new QLabel(QStringLiteral("查询数据库表"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    picks->addWidget(Label3, 0, 0);
    auto* tableRow = new QHBoxLayout;
    for (QRadioButton* o : options) tableRow->addWidget(o);
    tableRow->addStretch();
    picks->addLayout(tableRow, 0, 1);
    auto* Label1 = new QLabel(QStringLiteral("显示字段"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    picks->addWidget(Label1, 1, 0);
    auto* displayRow = new QHBoxLayout;
    displayRow->addWidget(Combo2);
    displayRow->addWidget(Text1, 1);
    picks->addLayout(displayRow, 1, 1);
    auto* Label2 = new QLabel(QStringLiteral("查询条件"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    picks->addWidget(Label2, 2, 0);
    auto* conditionRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Combo3, Combo1}) conditionRow->addWidget(w);
    conditionRow->addWidget(Text2, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{Option1, Option2, Command1}) conditionRow->addWidget(w);
    picks->addLayout(conditionRow, 2, 1);
    picks->addWidget(Text3, 3, 1);
    picks->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(picks);
    layout->addWidget(VS, 1);
    layout->addLayout(buttonRow({Command2, Command3, Command4}));
    EnterToTab(this);
}

void frmzdybb::load()
{
    setClientSizeTwips(11400, 6600);
    placeAt(0, 0);
    m_display = QStringLiteral("*");
    m_conditions.clear();
    Combo1->setCurrentIndex(0);
    // The first table the program has, 电量电费 when it is there.
    for (QRadioButton* o : {Option3, Option4, Option5})
        if (!o->isHidden()) {
            o->setChecked(true);
            break;
        }
}

void frmzdybb::tableChosen(const QString& table)
{
    m_table = table;
    LoadFieldLists();
    // The grid shows the table's columns and no row until a query runs.
    Inspection::Rows empty;
    empty.fields = AdHocQuery::columnsOf(table);
    InspectionGrid::show(VS, m_rows, empty);
}

void frmzdybb::LoadFieldLists()
{
    const QStringList columns = AdHocQuery::columnsOf(m_table);
    for (QComboBox* box : {Combo2, Combo3}) {
        box->clear();
        box->addItems(columns);
        box->setCurrentIndex(columns.isEmpty() ? -1 : 0);
    }
}

void frmzdybb::displayColumnChosen(int index)
{
    Text1->setText(AdHocQuery::chooseColumn(Text1->text(), Combo2->itemText(index)));
    m_display = Text1->text();
}

void frmzdybb::addCondition()
{
    if (Combo3->currentIndex() < 0) return;
    AdHocQuery::Condition c{Combo3->currentText(), Combo1->currentText(), Text2->text(), Option2->isChecked()};
    m_conditions << c;
    Text3->setText(Text3->text() + AdHocQuery::conditionText(c));
}

void frmzdybb::RunAdHocQuery()
{
    const QList<AdHocQuery::Condition> conditions = m_conditions;
    // The conditions are used once, whatever comes of them.
    m_conditions.clear();
    Text3->clear();
    try {
        const AdHocQuery::Statement s = AdHocQuery::compose(m_table, m_display, conditions);
        const AdHocQuery::Rows rows = AdHocQuery::run(Sql::db(), s);
        InspectionGrid::show(VS, m_rows, rows);
        if (rows.capped)
            Prompt::info(QStringLiteral("查询结果超过 %1 行，只显示前 %1 行。").arg(AdHocQuery::kRowCap));
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("查询"));
    }
}

void frmzdybb::printResult() { InspectionGrid::print(VS); }
