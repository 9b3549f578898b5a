#pragma once
// The windows that menus and toolbar open, by name. The program fills it from
// one table (app/WindowTable.cpp).
#include <QList>
#include <QString>
#include <functional>

class FormWindow;

struct WindowEntry {
    QString name;
    std::function<FormWindow*()> create;
};

namespace WindowRegistry {
void add(const QString& name, std::function<FormWindow*()> create);
bool contains(const QString& name);
// A new window of that name, or nullptr.
FormWindow* create(const QString& name);
QStringList names();
}
