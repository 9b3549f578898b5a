#include "frmJLLR.h"
#include "Prompt.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "GridSupport.h"
#include "InspectionBooks.h"
#include "Recordset.h"
#include "Sql.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

frmJLLR::frmJLLR(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmJLLR"));
    setWindowTitle(QStringLiteral("计量信息录入"));

    SSTab1 = InspectionGrid::makePageTabs(this);
    VS = Form::control<EditGrid>(this, "VS");
    VS->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Adodc1 = Form::control<Recordset>(this, "Adodc1");
    VS->bind(Adodc1);

    cmdadd = Form::button(this, "cmdadd", QStringLiteral("增加"));
    cmddel = Form::button(this, "cmddel", QStringLiteral("删除"));
    cmdsave = Form::button(this, "cmdsave", QStringLiteral("保存"));
    cmdfirst = Form::button(this, "cmdfirst", QStringLiteral("到首记录"));
    cmdup = Form::button(this, "cmdup", QStringLiteral("上条记录"));
    cmddown = Form::button(this, "cmddown", QStringLiteral("下条记录"));
    cmdlast = Form::button(this, "cmdlast", QStringLiteral("到尾记录"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出"));
    cmdadd->setEnabled(false);
    cmddel->setEnabled(false);

    connect(SSTab1, &QTabBar::currentChanged, this, &frmJLLR::pageChanged);
    connect(cmdadd, &QPushButton::clicked, this, &frmJLLR::addClicked);
    connect(cmddel, &QPushButton::clicked, this, &frmJLLR::deleteClicked);
    connect(cmdsave, &QPushButton::clicked, this, [this] { InspectionGrid::save(VS, Adodc1); });
    connect(cmdfirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    connect(cmdlast, &QPushButton::clicked, this, [this] { moveTo(Adodc1->recordCount() - 1); });
    connect(cmddown, &QPushButton::clicked, this, [this] { moveTo(Adodc1->position() + 1); });
    connect(cmdup, &QPushButton::clicked, this, [this] { moveTo(Adodc1->position() - 1); });
    connect(cmdexit, &QPushButton::clicked, this, [this] { closeForm(); });
    // The buttons follow the current record however it moved.
    connect(Adodc1, &Recordset::currentChanged, this, &frmJLLR::updateNavButtons);
    connect(Adodc1, &Recordset::reset, this, &frmJLLR::updateNavButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addWidget(VS, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdadd, cmddel, cmdsave}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {cmdfirst, cmdup, cmddown, cmdlast}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdexit);
    layout->addLayout(buttons);

    // The register pages are always open for editing: a click opens every
    // column but the first, a typed character any column. The meter list
    // opens nothing.
    GridRules rules;
    rules.editMode = [this] { return onRegisterPage(); };
    rules.clickEdits = GridRules::fromColumn(1);
    rules.typing = GridRules::Typing::ReplaceText;
    rules.typeEdits = GridRules::any();
    rules.enterMovesNext = false;
    rules.dataErrors = GridRules::DataErrors::Silent;
    applyGridRules(VS, rules);
}

bool frmJLLR::onRegisterPage() const { return m_page > 0; }

void frmJLLR::load()
{
    InspectionGrid::placeWide(this, 5600);
    loadPage();
}

void frmJLLR::loadPage()
{
    const Inspection::RegisterPage& page = Inspection::registerPages().at(m_page);
    cmdadd->setEnabled(onRegisterPage());
    cmddel->setEnabled(onRegisterPage());
    DbErrors::attempt(QStringLiteral("读取数据"), [this, &page] {
        Adodc1->setTable(page.table);
        for (const QString& c : Inspection::meterListDecimalColumns()) Adodc1->setFieldType(c, Schema::Type::Decimal);
        Adodc1->setQuery(Inspection::pageStatement(page));
        Adodc1->requery();
    });
    updateNavButtons();
}

void frmJLLR::pageChanged(int index)
{
    if (index == m_page) return;
    // The page left keeps its changes only when they are written.
    if (!InspectionGrid::settlePending(VS, Adodc1)) {
        QSignalBlocker block(SSTab1);
        SSTab1->setCurrentIndex(m_page);
        return;
    }
    m_page = index;
    loadPage();
}

void frmJLLR::updateNavButtons()
{
    const int count = Adodc1->recordCount();
    const int pos = Adodc1->position();
    const bool on = count > 0 && pos >= 0 && pos < count;
    cmdfirst->setEnabled(on && pos > 0);
    cmdup->setEnabled(on && pos > 0);
    cmddown->setEnabled(on && pos < count - 1);
    cmdlast->setEnabled(on && pos < count - 1);
}

void frmJLLR::moveTo(int record)
{
    if (record < 0 || record >= Adodc1->recordCount()) return;
    VS->commitEditor();
    DbErrors::attempt(QStringLiteral("保存"), [this, record] { Adodc1->move(record); });
    updateNavButtons();
}

void frmJLLR::addClicked()
{
    if (!onRegisterPage()) return;
    VS->commitEditor();
    if (!DbErrors::attempt(QStringLiteral("增加"), [this] { Adodc1->addNew(); })) return;
    VS->showCell(VS->rows() - 1, 0);
}

void frmJLLR::deleteClicked()
{
    if (!onRegisterPage() || !ConfirmDelete()) return;
    VS->discardEditor();
    DbErrors::attempt(QStringLiteral("删除"), [this] { Adodc1->deleteCurrent(); });
}

void frmJLLR::closeEvent(QCloseEvent* e)
{
    if (!InspectionGrid::settlePending(VS, Adodc1)) {
        e->ignore();
        return;
    }
    FormWindow::closeEvent(e);
}
