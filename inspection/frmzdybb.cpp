/*
 * Lets the user build a query by choosing a table, columns and conditions, then shows the result
 * in a read-only grid. Choosing a table sets m_table and refills both column lists; picking
 * columns sets m_display; each added condition goes into m_conditions and, as text, into a
 * read-only box. RunAdHocQuery hands these three to AdHocQuery::compose, runs the statement and
 * shows its rows. The gathered conditions serve one run only, while the table and the columns stay
 * for the next.
 */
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

// Builds one radio button per query source and then the remaining controls. load() chooses the
// first table only after this, when the lists and the grid that tableChosen fills exist.
frmzdybb::frmzdybb(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmzdybb"));
    setWindowTitle(QStringLiteral("用户自定义报表"));

    // Radio buttons with the same parent exclude each other unless grouped. Separate groups keep
    // the choice of table independent of the choice between 和 and 或.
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
        // toggled fires for the button switched off as well as the one switched on; only the
        // latter loads its table. The name is captured by value, since the lambda outlives the
        // loop.
        connect(o, &QRadioButton::toggled, this, [this, table](bool on) {
            if (on) tableChosen(table);
        });
    }
    // Relies on sources() giving at least three entries, in the order readings, meters, customers.
    readingsOption = options[0];
    metersOption = options[1];
    customersOption = options[2];

    displayColumnList = Form::control<QComboBox>(this, "Combo2");
    displayColumnsBox = Form::box(this, "Text1");
    conditionColumnList = Form::control<QComboBox>(this, "Combo3");
    operatorList = Form::control<QComboBox>(this, "Combo1");
    operatorList->addItems(AdHocQuery::operators());
    valueBox = Form::box(this, "Text2");
    // Limits typing to the longest value AdHocQuery accepts.
    valueBox->setMaxLength(AdHocQuery::kMaxValueLength);
    andOption = new QRadioButton(QStringLiteral("和"), this);
    andOption->setObjectName(QStringLiteral("Option1"));
    orOption = new QRadioButton(QStringLiteral("或"), this);
    orOption->setObjectName(QStringLiteral("Option2"));
    auto* connectors = new QButtonGroup(this);
    connectors->addButton(andOption);
    connectors->addButton(orOption);
    // One connector is always set, so addCondition needs to look at orOption alone.
    andOption->setChecked(true);
    addConditionButton = Form::button(this, "Command1", QStringLiteral("添加条件"));
    // The conditions are gathered by 添加条件 only; the box lists them.
    conditionsBox = Form::box(this, "Text3");
    conditionsBox->setReadOnly(true);
    runButton = Form::button(this, "Command2", QStringLiteral("执行查询"));
    printButton = Form::button(this, "Command3", QStringLiteral("打印结果"));
    closeButton = Form::button(this, "Command4", QStringLiteral("关闭"));
    resultGrid = Form::control<QTableView>(this, "VS");
    m_rows = new QStandardItemModel(this);
    resultGrid->setModel(m_rows);
    InspectionGrid::makeReadOnly(resultGrid);

    // activated is sent only when the user picks an item, even the same one again. Refilling the
    // lists in LoadFieldLists therefore adds no column to the display box.
    connect(displayColumnList, &QComboBox::activated, this, &frmzdybb::displayColumnChosen);
    connect(addConditionButton, &QPushButton::clicked, this, &frmzdybb::addCondition);
    connect(runButton, &QPushButton::clicked, this, &frmzdybb::RunAdHocQuery);
    connect(printButton, &QPushButton::clicked, this, &frmzdybb::printResult);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeForm(); });

    auto* picks = new QGridLayout;
    auto* tableLabel = new QLabel(QStringLiteral("查询数据库表"), this);
    tableLabel->setObjectName(QStringLiteral("Label3"));
    picks->addWidget(tableLabel, 0, 0);
    auto* tableRow = new QHBoxLayout;
    for (QRadioButton* o : options) tableRow->addWidget(o);
    tableRow->addStretch();
    picks->addLayout(tableRow, 0, 1);
    auto* displayLabel = new QLabel(QStringLiteral("显示字段"), this);
    displayLabel->setObjectName(QStringLiteral("Label1"));
    picks->addWidget(displayLabel, 1, 0);
    auto* displayRow = new QHBoxLayout;
    displayRow->addWidget(displayColumnList);
    displayRow->addWidget(displayColumnsBox, 1);
    picks->addLayout(displayRow, 1, 1);
    auto* conditionLabel = new QLabel(QStringLiteral("查询条件"), this);
    conditionLabel->setObjectName(QStringLiteral("Label2"));
    picks->addWidget(conditionLabel, 2, 0);
    auto* conditionRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{conditionColumnList, operatorList}) conditionRow->addWidget(w);
    conditionRow->addWidget(valueBox, 1);
    // The element type is spelled out because the pointers are of different classes, and a plain
    // braced list would not compile.
    for (QWidget* w : std::initializer_list<QWidget*>{andOption, orOption, addConditionButton}) conditionRow->addWidget(w);
    picks->addLayout(conditionRow, 2, 1);
    picks->addWidget(conditionsBox, 3, 1);
    picks->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(picks);
    layout->addWidget(resultGrid, 1);
    layout->addLayout(buttonRow({runButton, printButton, closeButton}));
    EnterToTab(this);
}

// Sets the starting state: all columns, no conditions, the first operator. Hidden options are
// recognised by isHidden, which tells whether the option itself was hidden; isVisible would also
// be false while the window is not yet on screen.
void frmzdybb::load()
{
    setClientSizeTwips(11400, 6600);
    placeAt(0, 0);
    m_display = QStringLiteral("*");
    m_conditions.clear();
    operatorList->setCurrentIndex(0);
    // The first table the program has, 电量电费 when it is there.
    for (QRadioButton* o : {readingsOption, metersOption, customersOption})
        if (!o->isHidden()) {
            // Checking the option sends toggled, which runs tableChosen and so fills the lists and
            // the grid headings.
            o->setChecked(true);
            break;
        }
}

// m_table must be set before LoadFieldLists, which reads it. Replacing the grid's content also
// removes the rows of an earlier query, so they do not stand under another table's choice.
void frmzdybb::tableChosen(const QString& table)
{
    m_table = table;
    LoadFieldLists();
    // The grid shows the table's columns and no row until a query runs.
    Inspection::Rows empty;
    empty.fields = AdHocQuery::columnsOf(table);
    InspectionGrid::show(resultGrid, m_rows, empty);
}

void frmzdybb::LoadFieldLists()
{
    const QStringList columns = AdHocQuery::columnsOf(m_table);
    for (QComboBox* box : {displayColumnList, conditionColumnList}) {
        box->clear();
        box->addItems(columns);
        // Index -1 marks a table without columns; addCondition tests for it and then adds nothing.
        box->setCurrentIndex(columns.isEmpty() ? -1 : 0);
    }
}

// chooseColumn works out the new column text from the present text and the picked name. The box is
// set first and m_display is read back from it, so the query uses what the box shows.
void frmzdybb::displayColumnChosen(int index)
{
    displayColumnsBox->setText(AdHocQuery::chooseColumn(displayColumnsBox->text(), displayColumnList->itemText(index)));
    m_display = displayColumnsBox->text();
}

// Stores the column, operator, value and connector as they stand at the click; later changes to
// the controls do not alter a condition already added. The text is appended in the same order, so
// the box and m_conditions stay in step, and RunAdHocQuery empties both together.
void frmzdybb::addCondition()
{
    if (conditionColumnList->currentIndex() < 0) return;
    AdHocQuery::Condition c{conditionColumnList->currentText(), operatorList->currentText(), valueBox->text(), orOption->isChecked()};
    m_conditions << c;
    conditionsBox->setText(conditionsBox->text() + AdHocQuery::conditionText(c));
}

// The grid is changed only after compose and run have both returned. If either throws a DbError,
// the error is reported and the earlier result stays on view, but the conditions are already gone
// and must be added again for another try.
void frmzdybb::RunAdHocQuery()
{
    // A copy, because the member is emptied before compose reads the conditions.
    const QList<AdHocQuery::Condition> conditions = m_conditions;
    // The conditions are used once, whatever comes of them.
    m_conditions.clear();
    conditionsBox->clear();
    try {
        const AdHocQuery::Statement s = AdHocQuery::compose(m_table, m_display, conditions);
        const AdHocQuery::Rows rows = AdHocQuery::run(Sql::db(), s);
        InspectionGrid::show(resultGrid, m_rows, rows);
        // The rows are already in the grid when the message tells the user that the result was cut
        // at kRowCap.
        if (rows.capped)
            Prompt::info(QStringLiteral("查询结果超过 %1 行，只显示前 %1 行。").arg(AdHocQuery::kRowCap));
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("查询"));
    }
}

// Works from the grid and runs no query, so conditions added since the last run have no effect on
// it.
void frmzdybb::printResult() { InspectionGrid::print(resultGrid); }
