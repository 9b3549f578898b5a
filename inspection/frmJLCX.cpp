/*
 * Shows the metering pages read-only and searches the list of meters in service. Rows go from the
 * database into m_rows, and the grid sees them through the proxy m_filter, so a search hides rows
 * without another kind of statement. Every display goes through showPage, which clears the filter
 * before it reads. A search must therefore load the page first and set its filter afterwards.
 */
#include "frmJLCX.h"
#include "DbErrors.h"
#include "Form.h"
#include "GridSupport.h"
#include "InspectionBooks.h"
#include "Sql.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

frmJLCX::frmJLCX(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmJLCX"));
    setWindowTitle(QStringLiteral("计量信息查询"));

    pageTabs = InspectionGrid::makePageTabs(this);
    pageGrid = Form::control<QTableView>(this, "VS");
    m_rows = new QStandardItemModel(this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_rows);
    pageGrid->setModel(m_filter);
    InspectionGrid::makeReadOnly(pageGrid);

    txtname = Form::box(this, "txtname");
    txtxh = Form::box(this, "txtxh");
    cbolx = Form::control<QComboBox>(this, "cbolx");
    // Editable, so a type can be typed as well as picked; findClicked reads the text, not the
    // index.
    cbolx->setEditable(true);
    cmdfind = Form::button(this, "cmdfind", QStringLiteral("查 询"));
    cmdback = Form::button(this, "cmdback", QStringLiteral("恢 复"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("关闭&C)"));
    cmdHELP = Form::button(this, "cmdHELP", QStringLiteral("帮助&H)")); // no action

    connect(pageTabs, &QTabBar::currentChanged, this, &frmJLCX::pageChanged);
    connect(cmdfind, &QPushButton::clicked, this, &frmJLCX::findClicked);
    connect(cmdback, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(cmdclose, &QPushButton::clicked, this, [this] { closeForm(); });

    auto* criteria = new QGridLayout;
    Form::place(criteria, 0, 0, QStringLiteral("姓 名"), txtname);
    Form::place(criteria, 0, 1, QStringLiteral("型  号"), txtxh);
    Form::place(criteria, 0, 2, QStringLiteral("电表类型"), cbolx);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(criteria, 1);
    for (QPushButton* b : {cmdfind, cmdback, cmdHELP, cmdclose}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTabs);
    layout->addWidget(pageGrid, 1);
    layout->addLayout(buttons);
}

// Filling an empty combo box makes Qt select its first item. The selection and text are cleared
// afterwards, because otherwise the first type would count as a criterion and override the name
// and the model.
void frmJLCX::load()
{
    InspectionGrid::placeWide(this, 5600);
    showPage(0);
    DbErrors::attempt(QStringLiteral("读取电表类型"), [this] { cbolx->addItems(Inspection::meterTypeNames(Sql::db())); });
    cbolx->setCurrentIndex(-1);
    cbolx->setEditText(QString());
}

// Index is a position in registerPages(), which the tabs must follow. When reading fails, rows
// stays empty and the grid is shown empty, so rows of the page shown before do not remain under
// the new tab.
void frmJLCX::showPage(int index)
{
    m_filter->setFilterRegularExpression(QRegularExpression());
    Inspection::Rows rows;
    DbErrors::attempt(QStringLiteral("读取数据"), [&] {
        rows = Inspection::readPage(Sql::db(), Inspection::registerPages().at(index));
    });
    InspectionGrid::show(pageGrid, m_rows, rows);
}

void frmJLCX::pageChanged(int index) { showPage(index); }

// Searches the meter list, whichever page is in front. With the name and the type both filled in,
// the loop first takes the name, then replaces it with the type, and the name is not used.
void frmJLCX::findClicked()
{
    showPage(0);
    // The last criterion given wins: the type, else the model, else the name.
    using Inspection::MeterListCriterion;
    struct Criterion {
        // Stays unset when all three boxes are blank; then no filter is set and the whole list
        // shows.
        std::optional<MeterListCriterion> column;
        QString text;
    };
    Criterion in;
    for (const Criterion& c : {Criterion{MeterListCriterion::CustomerName, txtname->text()},
                               Criterion{MeterListCriterion::Model, txtxh->text()},
                               Criterion{MeterListCriterion::Kind, cbolx->currentText()}})
        if (!c.text.trimmed().isEmpty()) in = c;
    if (in.column) {
        m_filter->setFilterKeyColumn(Inspection::meterListColumn(*in.column));
        // Escaping makes characters such as "." or "(" match themselves, and anchoring demands the
        // whole cell text. For example, " AB1 " is trimmed to "AB1", which finds "AB1" but not
        // "AB12".
        m_filter->setFilterRegularExpression(
            QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(in.text.trimmed()))));
    }
    // The meter page shows the filtered list as it stands.
    QSignalBlocker block(pageTabs);
    // Signals are blocked because a tab change would call pageChanged, and showPage would then
    // clear the filter just set.
    pageTabs->setCurrentIndex(0);
}
