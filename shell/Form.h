#pragma once
// Small helpers every window builds its controls with: each control gets its
// name as objectName, fields sit in a grid of label/field pairs.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <type_traits>

// Twips (1/15 pixel at 96 dpi) to pixels: the windows keep their designed layout in twips.
constexpr int twips(int t) { return (t + (t >= 0 ? 7 : -7)) / 15; }
// Pixels at 96 dpi back to twips.
constexpr int twipsOfPixels(int pixels) { return pixels * 15; }
// Twips to the dots of a device of `dpi` dots an inch (a printer's page): 1440 twips an inch.
constexpr double twipsAt(int t, double dpi) { return t * dpi / 1440.0; }

namespace Form {

// A control (or data control) named `name`, owned by `parent`.
template <typename T>
T* control(QObject* parent, const char* name)
{
    T* c;
    if constexpr (std::is_base_of_v<QWidget, T>) c = new T(qobject_cast<QWidget*>(parent));
    else c = new T(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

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
