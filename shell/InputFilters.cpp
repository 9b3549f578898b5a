/*
 * Two event filters that act on key presses before the fields see them. One watches the whole
 * application and turns Enter inside its window into a focus move; the other sits on a single line
 * edit and swallows characters outside a range. Each is a child of the widget it serves, so it
 * lives as long as that widget and needs no handle.
 */
#include "InputFilters.h"
#include "EditGrid.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace {
class EnterFilter : public QObject {
public:
    explicit EnterFilter(QWidget* window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }
    ~EnterFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::KeyPress || !m_window) return false;
        auto* ke = static_cast<QKeyEvent*>(ev);
        if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
        auto* w = qobject_cast<QWidget*>(obj);
        // Needed because the filter sees key presses for the whole application. The window itself
        // does not count as its own ancestor, so Enter sent to it passes on.
        if (!w || !m_window->isAncestorOf(w)) return false;
        // The grid and its cell editor handle Enter themselves.
        for (QWidget* p = w; p && p != m_window; p = p->parentWidget())
            if (qobject_cast<EditGrid*>(p)) return false;
        // A button pressed with Enter keeps working as a button.
        if (w->inherits("QAbstractButton")) return false;
        QWidget* next = w->nextInFocusChain();
        // The focus chain is a ring, so coming back to w ends the search. A field that takes focus
        // by click only is skipped.
        while (next && next != w && (!m_window->isAncestorOf(next) || !next->isEnabled() || !next->isVisible()
                                     || next->focusPolicy() == Qt::NoFocus || !(next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        if (next && next != w) next->setFocus(Qt::TabFocusReason);
        // Enter is swallowed even when no other field can take the focus.
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

class NumericFilter : public QObject {
public:
    NumericFilter(QLineEdit* box, int lowest) : QObject(box), m_lowest(lowest) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(ev);
        if (ke->key() == Qt::Key_Backspace) return false;
        const QString t = ke->text();
        if (t.isEmpty()) return false; // arrows, Delete, Home ... are not characters
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        const ushort c = t.at(0).unicode();
        if (c < KeyCode::Space) return false; // Tab, Enter, Escape: focus and window keys
        // One unbroken run of character codes: from '.' it holds '.', '/' and the ten digits, and
        // from '-' also '-'.
        if (c >= m_lowest && c <= KeyCode::Nine) return false;
        return true; // refused
    }

private:
    int m_lowest;
};
} // namespace

void EnterToTab(QWidget* window) { new EnterFilter(window); }

// The box must not be null. A second call adds a second filter, and a key must then pass both, so
// the narrower range wins.
void NumericKeyFilter(QLineEdit* box, int lowest) { new NumericFilter(box, lowest); }
