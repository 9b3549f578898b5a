#include "WindowRegistry.h"
#include "FormWindow.h"

namespace {
QList<WindowEntry>& entries()
{
    static QList<WindowEntry> e;
    return e;
}

} // namespace

namespace WindowRegistry {

void add(const QString& name, std::function<FormWindow*()> create)
{
    for (WindowEntry& e : entries())
        if (e.name == name) {
            e.create = std::move(create);
            return;
        }
    entries() << WindowEntry{name, std::move(create)};
}

bool contains(const QString& name)
{
    for (const WindowEntry& e : entries())
        if (e.name == name) return true;
    return false;
}

FormWindow* create(const QString& name)
{
    for (const WindowEntry& e : entries())
        if (e.name == name) {
            FormWindow* w = e.create();
            if (w && w->objectName().isEmpty()) w->setObjectName(name);
            return w;
        }
    return nullptr;
}

QStringList names()
{
    QStringList out;
    for (const WindowEntry& e : entries()) out << e.name;
    return out;
}

} // namespace WindowRegistry
