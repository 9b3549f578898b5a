#include "Form.h"
#include "frmClock.h"
#include "Clock.h"
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

frmClock::frmClock(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmClock"));
    setWindowTitle(QStringLiteral("附件箱"));
    auto* l = new QVBoxLayout(this);
    m_time = Form::control<QLabel>(this, "lblTime");
    m_time->setAlignment(Qt::AlignCenter);
    QFont f = m_time->font();
    f.setPointSize(f.pointSize() + 6);
    m_time->setFont(f);
    l->addWidget(m_time);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this,
            [this] { m_time->setText(Clock::now().toString(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"))); });
    m_timer->start(1000);
    m_time->setText(Clock::now().toString(QStringLiteral("yyyy-MM-dd\nhh:mm:ss")));
    resize(150, 80);
}
