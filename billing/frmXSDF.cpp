/*
 * Shows one customer's bill lines in a modal dialog with buttons to move between them. The
 * constructor connects the face, the buttons and the record set, then runs the customer's query.
 * The face is filled from that record set again whenever the dialog is shown or becomes active;
 * the query itself is not repeated.
 */
#include "frmXSDF.h"
#include "DbErrors.h"
#include "OrgCode.h"
#include "Recordset.h"
#include "BillCalculator.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

frmXSDF::frmXSDF(const QString& number, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXSDF"));
    setWindowTitle(QStringLiteral("单户电费计算结果"));
    setModal(true);
    billFace = new BillFace(BillFace::Variant::Calculation, this);
    m_bills = new Recordset(this);
    m_bills->setObjectName(QStringLiteral("bills"));
    typeBillFields(*m_bills);
    m_nav = makeBillNavButtons(this);
    cmdclose = new QPushButton(QStringLiteral("关闭(&X)"), this);
    cmdclose->setObjectName(QStringLiteral("cmdclose"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then close the
    // window.
    cmdclose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_nav.first);
    buttons->addWidget(m_nav.previous);
    buttons->addWidget(m_nav.next);
    buttons->addWidget(m_nav.last);
    buttons->addStretch(1);
    buttons->addWidget(cmdclose);
    auto* l = new QVBoxLayout(this);
    l->addWidget(billFace, 0, Qt::AlignHCenter);
    l->addLayout(buttons);

    connectBillNavButtons(*billFace, *m_bills, m_nav);
    connect(cmdclose, &QPushButton::clicked, this, &QDialog::accept);

    // The customer's lines: characters 3 to 9 of the meter number are the
    // number as typed.
    const Count::LinesQuery lines = Count::customerLines(number);
    m_bills->setQuery(lines.statement, lines.binds);
    DbErrors::attempt(QStringLiteral("读取电费"), [this] { m_bills->requery(); });
    FillBillFace(*billFace, *m_bills, m_nav);
}

void frmXSDF::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FillBillFace(*billFace, *m_bills, m_nav);
}

void frmXSDF::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // ActivationChange arrives on losing activation as well as on gaining it; only gaining it
    // refills the face.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) FillBillFace(*billFace, *m_bills, m_nav);
}
