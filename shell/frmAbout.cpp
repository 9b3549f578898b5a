#include "Form.h"
#include "frmAbout.h"
#include "Looks.h"
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于我的应用程序"));
    auto* icon = Form::control<QLabel>(this, "picIcon");
    icon->setPixmap(Shell::programIcon().pixmap(48, 48));
    auto* title = new QLabel(QStringLiteral("Quorvane（C/S版）"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    auto* version = new QLabel(QStringLiteral("版本V 4.40"), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* g = new QGridLayout(this);
    g->addWidget(icon, 0, 0, 2, 1);
    g->addWidget(title, 0, 1);
    g->addWidget(version, 1, 1);
    g->addWidget(ok, 2, 1, Qt::AlignRight);
}
