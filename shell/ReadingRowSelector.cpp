#include "ReadingRowSelector.h"
#include "CustomerChooser.h"
#include "CycleTables.h"
#include "DbErrors.h"
#include "Dictionaries.h"
#include "EditGrid.h"
#include "Form.h"
#include "Sql.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {
// The reading rows' columns the choices select by.
const auto& kDistrictColumn = schema::Readings::districtMeter;
const auto& kRouteColumn = schema::Readings::route;
}

ReadingRowSelector::ReadingRowSelector(QWidget* parent, Options options) : QWidget(parent), m_options(options)
{
    setObjectName(QStringLiteral("readingRows"));
    m_all = Form::control<QRadioButton>(this, options.allName);
    m_all->setText(QStringLiteral("全部"));
    Opttq = Form::control<QRadioButton>(this, "Opttq");
    Opttq->setText(QStringLiteral("台区"));
    DataComTQ = Form::control<QComboBox>(this, "DataComTQ");
    // A long district name does not push the other choices out of the window.
    DataComTQ->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DataComTQ->setMinimumContentsLength(10);
    Optxh = Form::control<QRadioButton>(this, "Optxh");
    Optxh->setText(QStringLiteral("抄表序号"));
    routeList = Form::control<QComboBox>(this, "Combo1");
    for (int i = 1; i <= 999; ++i) routeList->addItem(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    customerBox = Form::box(this, "Text1");
    customerBox->setMaximumWidth(90);
    m_searchCaption = new QLabel(QStringLiteral("编号查询"), this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_all);
    row->addWidget(Opttq);
    row->addWidget(DataComTQ, 1);
    row->addWidget(Optxh);
    row->addWidget(routeList);

    connect(m_all, &QRadioButton::clicked, this, [this] { pick(Rows::All); });
    connect(Opttq, &QRadioButton::clicked, this, [this] { pick(Rows::District); });
    connect(DataComTQ, &QComboBox::activated, this, [this] { pick(Rows::District); });
    connect(routeList, &QComboBox::activated, this, [this] { pick(Rows::Route); });
    connect(customerBox, &QLineEdit::returnPressed, this, &ReadingRowSelector::findCustomerRow);
}

void ReadingRowSelector::loadDistricts(QSqlDatabase db)
{
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        const QList<Dictionaries::DistrictChoice> rows = Dictionaries::districtChoices(db);
        DataComTQ->clear();
        for (const Dictionaries::DistrictChoice& r : rows) DataComTQ->addItem(r.name, r.code.text());
    });
}

void ReadingRowSelector::choose(Rows which)
{
    m_rows = which;
    (which == Rows::All ? m_all : which == Rows::District ? Opttq : Optxh)->setChecked(true);
    DataComTQ->setEnabled(which == Rows::District || (which == Rows::Route && m_options.districtWithRoute));
}

void ReadingRowSelector::pick(Rows which)
{
    choose(which);
    emit rowsChosen(which);
}

QString ReadingRowSelector::district() const { return DataComTQ->currentData().toString(); }

QString ReadingRowSelector::route() const { return routeList->currentText(); }

OrgCode::Condition ReadingRowSelector::condition() const
{
    switch (m_rows) {
    case Rows::All: return {QStringLiteral("1=1"), {}};
    case Rows::District:
        if (DataComTQ->currentIndex() < 0) return {QStringLiteral("1=0"), {}};
        return OrgCode::startsWith(kDistrictColumn.sql(), district());
    case Rows::Route: return {kRouteColumn.sql() + QStringLiteral(" = ?"), {route()}};
    }
    return {QStringLiteral("1=0"), {}};
}

OrgCode::Condition ReadingRowSelector::districtCondition() const
{
    if (m_rows == Rows::All) return {QStringLiteral("1=1"), {}};
    return OrgCode::startsWith(kDistrictColumn.sql(), district());
}

QRadioButton* ReadingRowSelector::addChoice(const char* name, const QString& text)
{
    auto* choice = Form::control<QRadioButton>(this, name);
    choice->setText(text);
    layout()->addWidget(choice);
    connect(choice, &QRadioButton::clicked, this, [this] { DataComTQ->setEnabled(false); });
    return choice;
}

void ReadingRowSelector::searchIn(EditGrid* grid, int customerColumn)
{
    m_grid = grid;
    m_customerColumn = customerColumn;
}

void ReadingRowSelector::findCustomerRow()
{
    if (!m_grid) return;
    // The whole number, or the last seven characters of it; a short number
    // that customers of several business offices in the list share names the
    // one the operator chooses.
    const auto typed = CustomerNumbers::typedNumber(customerBox->text());
    if (!typed) return;
    QStringList listed;
    for (int r = 1; r < m_grid->rows(); ++r) {
        const QString c = m_grid->text(r, m_customerColumn).trimmed();
        if (c.endsWith(*typed) && !listed.contains(c)) listed << c;
    }
    if (listed.isEmpty()) return;
    QString customer = listed.first();
    if (listed.size() > 1) {
        QList<CustomerNumbers::Candidate> candidates;
        if (!DbErrors::attempt(QStringLiteral("查找用户"), [&] {
                for (const auto& c : CustomerNumbers::Candidates(Sql::db(), *typed))
                    if (listed.contains(c.number)) candidates << c;
            }))
            return;
        const CustomerChoice chosen = chooseCustomer(candidates);
        if (!chosen.found()) return;
        customer = chosen.number;
    }
    for (int r = 1; r < m_grid->rows(); ++r) {
        if (m_grid->text(r, m_customerColumn).trimmed() == customer) {
            m_grid->selectCell(r, m_customerColumn);
            m_grid->showCell(r, m_customerColumn);
            return;
        }
    }
}
