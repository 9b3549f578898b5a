#include "WindowRegistry.h"
#include "FormWindow.h"
#include <QLabel>
#include <QVBoxLayout>

namespace {
QList<WindowEntry>& entries()
{
    static QList<WindowEntry> e;
    return e;
}

class PlaceholderWindow : public FormWindow {
public:
    explicit PlaceholderWindow(const QString& caption)
    {
        setWindowTitle(caption);
        auto* l = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("此功能尚未开放。"), this);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
        resize(360, 160);
    }
};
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

void addPlaceholder(const QString& name, const QString& caption)
{
    add(name, [name, caption] {
        auto* w = new PlaceholderWindow(caption);
        w->setObjectName(name);
        return w;
    });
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
