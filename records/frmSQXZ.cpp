#include "frmSQXZ.h"
#include "ApplicationLogic.h"
#include "CustomerLogic.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "Form.h"
#include "Recordset.h"
#include "Schema.h"
#include "Session.h"
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QString kApplications = QStringLiteral("yk_yhsq");

// 用户容量 of a customer taken from an application: approved lighting plus
// approved power; empty when either is empty.
QVariant approvedCapacity(const QVariant& lighting, const QVariant& power)
{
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
    if (const Schema::Table* t = Schema::find(kApplications))
        for (const Schema::Column& c : t->columns)
            if (c.type == Schema::Type::Decimal) m_applications->setFieldType(c.name, c.type);

    VS = Form::control<EditGrid>(this, "VS");
    VS->setWholeRowSelection(true);
    Command3 = Form::button(this, "Command3", QStringLiteral("确定(&O)"));
    Command2 = Form::button(this, "Command2", QStringLiteral("取消(&C)"));
    Command1 = Form::button(this, "Command1", QStringLiteral("帮助(&H)"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Command3, Command2, Command1}) {
        b->setMinimumWidth(twips(1100));
        buttons->addWidget(b);
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(VS, 1);
    l->addLayout(buttons);
    resize(twips(9000), twips(4800));

    connect(Command3, &QPushButton::clicked, this, &frmSQXZ::TakeApplication);
    connect(VS, &EditGrid::gridDoubleClick, this, &frmSQXZ::TakeApplication);
    connect(Command2, &QPushButton::clicked, this, &frmSQXZ::CancelApplicationPick);

    LoadPendingApplications();
}

void frmSQXZ::LoadPendingApplications()
{
    DbErrors::attempt(QStringLiteral("读取用户申请"), [this] {
        m_applications->setConnection(m_customer->connection());
        m_applications->setQuery(kPendingApplicationsQuery);
        m_applications->requery();
    });
    VS->bind(m_applications);
    layoutBoundGrid(VS);
    VS->widenColumnsToContents();
}

void frmSQXZ::TakeApplication()
{
    if (m_applications->eof()) {
        session().CurrentApplicationNo.clear();
        accept();
        return;
    }
    if (!DbErrors::attempt(QStringLiteral("选择用户申请"), [this] { copyIntoCustomer(); })) return;
    session().CurrentApplicationNo = m_applications->value(QStringLiteral("申请编号")).toString();
    accept();
}

void frmSQXZ::copyIntoCustomer()
{
    if (m_customer->eof()) return;
    const auto from = [this](const char* field) { return m_applications->value(QString::fromUtf8(field)); };
    const QList<std::pair<QString, QVariant>> copy{
        {Customer::kName, from("用户名称")},
        {QStringLiteral("联系地址"), from("用户地址")},
        {QStringLiteral("计量方式"), from("计量方式")},
        {QStringLiteral("计费方式"), from("计费方式")},
        {QStringLiteral("负荷等级"), from("负荷等级")},
        {QStringLiteral("用户容量"), approvedCapacity(from("核准照明"), from("核准动力"))},
        {QStringLiteral("行业类型"), from("行业代码")},
        // The application's own voltage is not taken over.
        {QStringLiteral("供电电压"), Customer::kDefaultVoltage},
    };
    for (const auto& [field, value] : copy) m_customer->setValue(field, value);
}

void frmSQXZ::CancelApplicationPick()
{
    session().CurrentApplicationNo.clear();
    QDialog::reject();
}

void frmSQXZ::reject() { CancelApplicationPick(); }
