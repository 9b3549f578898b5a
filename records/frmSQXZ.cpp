/*
 * Lets the user pick a pending application and copies its data into the customer record handed to
 * the constructor. The list is read during construction over that record's own connection, so the
 * record must be connected beforehand. Taking a row only sets field values; nothing is written to
 * the database here. The outcome also travels through session().CurrentApplicationNo, which holds
 * the number taken, or is empty after a cancel or an empty list.
 */
#include "frmSQXZ.h"
#include "ApplicationLogic.h"
#include "CustomerLogic.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include "Schema.h"
#include "Session.h"
#include <QHBoxLayout>
#include <QVBoxLayout>

using schema::Applications;
using schema::Customers;

namespace {

// 用户容量 of a customer taken from an application: approved lighting plus
// approved power; empty when either is empty.
QVariant approvedCapacity(const QVariant& lighting, const QVariant& power)
{
    // Text that does not parse counts as missing. Lighting 4 and power 6 give 10, while lighting 4
    // and a blank power give an empty value, not 4.
    const auto l = Decimal::parse(lighting.toString().trimmed());
    const auto p = Decimal::parse(power.toString().trimmed());
    if (!l || !p) return QVariant();
    return (*l + *p).toString();
}
} // namespace

frmSQXZ::frmSQXZ(Recordset* customer, QWidget* parent) : QDialog(parent), m_customer(customer)
{
    setObjectName(QStringLiteral("frmSQXZ"));
    setWindowTitle(QStringLiteral("用户申请选择"));
    setModal(true);

    m_applications = Form::control<Recordset>(this, "Adodc1");
    // A list only: nothing is written from here. The amounts show in units.
    if (const Schema::Table* t = Schema::find(Applications::table()))
        for (const Schema::Column& c : t->columns)
            if (c.type == Schema::Type::Decimal) m_applications->setFieldType(c.name, c.type);

    applicationGrid = Form::control<EditGrid>(this, "VS");
    applicationGrid->setWholeRowSelection(true);
    okButton = Form::button(this, "Command3", QStringLiteral("确定(&O)"));
    cancelButton = Form::button(this, "Command2", QStringLiteral("取消(&C)"));
    helpButton = Form::button(this, "Command1", QStringLiteral("帮助(&H)"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {okButton, cancelButton, helpButton}) {
        b->setMinimumWidth(twips(1100));
        buttons->addWidget(b);
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(applicationGrid, 1);
    l->addLayout(buttons);
    resize(twips(9000), twips(4800));

    connect(okButton, &QPushButton::clicked, this, &frmSQXZ::TakeApplication);
    connect(applicationGrid, &EditGrid::gridDoubleClick, this, &frmSQXZ::TakeApplication);
    connect(cancelButton, &QPushButton::clicked, this, &frmSQXZ::CancelApplicationPick);

    // Comes last because it fills the recordset and the grid created above.
    LoadPendingApplications();
}

void frmSQXZ::LoadPendingApplications()
{
    DbErrors::attempt(QStringLiteral("读取用户申请"), [this] {
        m_applications->setConnection(m_customer->connection());
        m_applications->setQuery(PendingApplicationsQuery());
        m_applications->requery();
    });
    // Bound after the query has run, so that the columns are widened to the rows just read.
    applicationGrid->bind(m_applications);
    layoutBoundGrid(applicationGrid);
    applicationGrid->widenColumnsToContents();
}

void frmSQXZ::TakeApplication()
{
    // With no application to take, confirming still accepts the dialog, but the customer stays
    // untouched and no number is passed on.
    if (m_applications->eof()) {
        session().CurrentApplicationNo.clear();
        accept();
        return;
    }
    // If the copy fails, the dialog stays open and the session keeps its earlier number; the
    // number is set only after the copy went through.
    if (!DbErrors::attempt(QStringLiteral("选择用户申请"), [this] { copyIntoCustomer(); })) return;
    session().CurrentApplicationNo = m_applications->get(Applications::number);
    accept();
}

void frmSQXZ::copyIntoCustomer()
{
    if (m_customer->eof()) return;
    const auto from = [this](const Schema::ColumnInfo& field) { return m_applications->value(field.name()); };
    // All values are read from the application before the first one is set, so a failure while
    // reading leaves the customer unchanged. An empty capacity is copied too and replaces what the
    // customer had.
    const QList<std::pair<const Schema::ColumnInfo*, QVariant>> copy{
        {&Customers::name, from(Applications::name)},
        {&Customers::address, from(Applications::address)},
        {&Customers::metering, from(Applications::metering)},
        {&Customers::charging, from(Applications::charging)},
        {&Customers::loadClass, from(Applications::loadClass)},
        {&Customers::capacity, approvedCapacity(from(Applications::grantedLighting), from(Applications::grantedPower))},
        {&Customers::industry, from(Applications::industry)},
        // The application's own voltage is not taken over.
        {&Customers::voltage, Customer::kDefaultVoltage},
    };
    for (const auto& [field, value] : copy) m_customer->setValue(field->name(), value);
}

void frmSQXZ::CancelApplicationPick()
{
    session().CurrentApplicationNo.clear();
    // The base class is called by name because the reject() of this class leads back here and
    // would recurse without end.
    QDialog::reject();
}

// Qt also calls reject() for Escape and for closing the dialog by its title bar, so those ways out
// clear the session's number as well.
void frmSQXZ::reject() { CancelApplicationPick(); }
