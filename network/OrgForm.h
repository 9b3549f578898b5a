#pragma once
// Small helpers the organisation windows build their controls with: every
// control gets its name as objectName, fields sit in a grid of label/field
// pairs.
#include "Communal.h"
#include "FormWindow.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace OrgForm {

inline QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

inline QLineEdit* box(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Put `field` with its caption at (row, pair) of a grid of label/field pairs.
inline void place(QGridLayout* grid, int row, int pair, const QString& caption, QWidget* field, int span = 1)
{
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, pair * 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(field, row, pair * 2 + 1, 1, span * 2 - 1);
}


}
